/*
 * Turns the argument list into one ToolCommandLine, scanning left to right. Help, version and the
 * first error end the scan at once, so later arguments are not looked at; Qt's options are
 * skipped, and a single file name is kept. It also picks the folder for the first open dialog.
 */
#include "tool_command_line.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

namespace {

const char* const Usage =
    "Aufruf: ZLib [OPTION]... [DATEI]\n"
    "Komprimiert eine Datei mit zlib oder stellt sie wieder her. Eine angegebene\n"
    "DATEI steht beim Start als Quell- und als Zieldatei im Fenster.\n"
    "\n"
    "  -h, --help     diese Hilfe zeigen und beenden\n"
    "  -v, --version  die Version zeigen und beenden\n"
    "  --             Ende der Optionen: das folgende Argument ist die Datei\n"
    "\n"
    "Qts eigene Optionen wie -platform NAME oder -style NAME gelten ebenfalls.\n";

// Names stand without dashes, so one entry matches both -style and --style.
const char* const QtOptionsWithValue[] = {"platform", "platformpluginpath", "platformtheme", "plugin",
                                          "qwindowgeometry", "qwindowicon", "qwindowtitle", "session",
                                          "display", "geometry", "style", "stylesheet", "name", "title"};
const char* const QtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

template <std::size_t N>
bool IsOneOf(const QString& name, const char* const (&list)[N])
{
    for (const char* o : list)
        if (name == QLatin1String(o))
            return true;
    return false;
}

ToolCommandLine Failure(const QString& text)
{
    ToolCommandLine r;
    r.What = ToolCommandLine::Action::Error;
    r.Message = QStringLiteral("ZLib: %1\n").arg(text) +
                QString::fromUtf8("Mehr dazu mit „ZLib --help“.\n");
    return r;
}

}  // namespace

ToolCommandLine ParseToolCommandLine(const QStringList& arguments)
{
    ToolCommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // A lone "-" is shorter than two characters and so counts as a file name, as does
        // everything after "--".
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            if (!result.File.isEmpty())
                return Failure(QString::fromUtf8("nur eine Datei möglich, „%1“ ist zu viel").arg(arg));
            result.File = arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            result.What = ToolCommandLine::Action::Help;
            result.Message = QString::fromUtf8(Usage);
            return result;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            result.What = ToolCommandLine::Action::Version;
            result.Message = QStringLiteral("ZLib " ZLIB_TOOL_VERSION "\n");
            return result;
        }
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        // For "--style=fusion" the name is first "style=fusion", which marks the value as
        // attached, and is then cut to "style".
        const bool attached = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        // A separate value is skipped along with its option, or it would be taken for the file. An
        // option at the very end with no value falls through to the unknown-option error.
        if (IsOneOf(name, QtOptionsWithValue) && (attached || i + 1 < arguments.size())) {
            if (!attached)
                ++i;
            continue;
        }
        // Flags take no value, so "-sync=1" is rejected.
        if (IsOneOf(name, QtFlags) && !attached)
            continue;
        return Failure(QString::fromUtf8("unbekannte Option „%1“").arg(arg));
    }
    return result;
}

QString FirstDialogFolder(const QString& executableFolder, const QString& home)
{
    // The marker is looked up relative to the executable: from /usr/bin it is
    // /usr/share/ZLib/installed.
    const bool installed = QFileInfo::exists(QDir(executableFolder).filePath(QStringLiteral("../share/ZLib/installed")));
    return installed ? home : executableFolder;
}
