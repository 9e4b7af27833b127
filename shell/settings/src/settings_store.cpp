#include "settings/settings_store.h"

#include "settings/ini_file.h"
#include "settings/program_place.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace {

const QString DirectoriesSection = QStringLiteral("Directories");
const QString EnvironmentSection = QStringLiteral("Environment Settings");

// The folders and the switches in the order they are read and written.
struct FolderKey {
    const char* Key;
    QString TEnvironment::*Field;
};
const FolderKey FolderKeys[] = {
    {"Add", &TEnvironment::AddDir},
    {"Export", &TEnvironment::ExportDir},
    {"Import", &TEnvironment::ImportDir},
    {"Quarn", &TEnvironment::QuarnDir},
};

struct SwitchKey {
    const char* Key;
    bool TEnvironment::*Field;
};
const SwitchKey SwitchKeys[] = {
    {"Automatic sort", &TEnvironment::AutomaticSort},
    {"Confirm on delete", &TEnvironment::ConfirmOnDelete},
    {"Automatic load on new", &TEnvironment::AutomaticLoadOnNew},
    {"Animate full sequence", &TEnvironment::AnimateFullSequence},
    {"Save desktop on exit", &TEnvironment::SaveDesktop},
    {"Toolbox always on top", &TEnvironment::ToolboxAlwaysOnTop},
    {"Display full path", &TEnvironment::DisplayFullPath},
    {"Show status bar", &TEnvironment::ShowStatusBar},
    {"Show hints at start up", &TEnvironment::ShowHints},
};

constexpr int MaxFolderLength = 1023;

}  // namespace

TSettingsStore::TSettingsStore(QString fileName, QString programFolder)
    : FFileName(std::move(fileName)), FProgramFolder(std::move(programFolder))
{
}

TEnvironment TSettingsStore::Defaults() const
{
    TEnvironment env;  // the switches' defaults are the struct's
    for (const FolderKey& f : FolderKeys)
        env.*f.Field = FProgramFolder;
    return env;
}

TEnvironment TSettingsStore::Read(const TIniFile& ini) const
{
    const TEnvironment def = Defaults();
    TEnvironment env = def;
    for (const FolderKey& f : FolderKeys)
        env.*f.Field = ini.ReadString(DirectoriesSection, QLatin1String(f.Key), def.*f.Field, MaxFolderLength);
    for (const SwitchKey& s : SwitchKeys)
        env.*s.Field = ini.ReadBool(EnvironmentSection, QLatin1String(s.Key), def.*s.Field);
    return env;
}

TEnvironment TSettingsStore::Read(bool* readWhole) const
{
    const TIniFile ini(FFileName);
    if (readWhole)
        *readWhole = ini.ReadWhole();
    return Read(ini);
}

void TSettingsStore::Write(TIniFile& ini, const TEnvironment& environment) const
{
    for (const FolderKey& f : FolderKeys) {
        const QString key = QLatin1String(f.Key);
        // A folder is read only up to its first 1023 characters; a longer
        // one the run left alone stays whole.
        if (ini.Value(DirectoriesSection, key)
            && ini.ReadString(DirectoriesSection, key, QString(), MaxFolderLength) == environment.*f.Field)
            continue;
        ini.WriteString(DirectoriesSection, key, environment.*f.Field);
    }
    for (const SwitchKey& s : SwitchKeys)
        ini.WriteBool(EnvironmentSection, QLatin1String(s.Key), environment.*s.Field);
}

bool TSettingsStore::Write(const TEnvironment& environment) const
{
    // Starting from the file as it is keeps whatever else it holds.
    TIniFile ini(FFileName);
    if (!ini.ReadWhole())
        return false;
    Write(ini, environment);
    // The config folder need not exist on a fresh account.
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    ini.UpdateFile();
    return true;
}

QString DefaultSettingsFileName()
{
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored.
    QString folder = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (folder.isEmpty() || QDir::isRelativePath(folder))
        folder = QDir::homePath() + QStringLiteral("/.config");
    return QDir(folder).filePath(QStringLiteral("Quarn"));
}

QString RunningProgramFolder()
{
    return RunningProgramPlace().DataFolder;
}
