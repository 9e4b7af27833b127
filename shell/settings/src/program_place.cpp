/*
 * Checks for the marker file and from that picks the program's data folder and the start folder of
 * its dialogs; nothing is created on disk here.
 */
#include "settings/program_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

QString WithSlash(QString folder)
{
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

}  // namespace

TProgramPlace ResolveProgramPlace(const QString& executableFolder, const QString& home, const QString& xdgDataHome)
{
    TProgramPlace place;
    // For "/usr/bin" this looks for "/usr/bin/../share/Quarn/installed", so the whole tree can be
    // moved to another prefix.
    place.Installed = QFileInfo::exists(QDir(executableFolder).filePath(kInstalledMarker));
    if (!place.Installed) {
        place.DataFolder = place.FirstRunFolder = WithSlash(executableFolder);
        return place;
    }
    const QString dataHome = !xdgDataHome.isEmpty() && QDir::isAbsolutePath(xdgDataHome)
                                 ? xdgDataHome
                                 : QDir(home).filePath(QStringLiteral(".local/share"));
    // cleanPath drops a trailing slash, so WithSlash comes last. With home "/home/u" and no
    // XDG_DATA_HOME the result is "/home/u/.local/share/Quarn/".
    place.DataFolder = WithSlash(QDir::cleanPath(QDir(dataHome).filePath(QStringLiteral("Quarn"))));
    place.FirstRunFolder = WithSlash(home);
    return place;
}

TProgramPlace RunningProgramPlace()
{
    return ResolveProgramPlace(QCoreApplication::applicationDirPath(), QDir::homePath(),
                               qEnvironmentVariable("XDG_DATA_HOME"));
}
