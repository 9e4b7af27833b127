/*
 * Turns the argument list into a TCommandLine in one pass from left to right. Each argument is
 * tested as a file, then as the end-of-options mark, then as help or version, then as one of Qt's
 * options, and what is left over is an error. Help, version and an error return at once, so the
 * first of them decides and later arguments are not looked at. Qt's options are stepped over
 * without being recorded in the result.
 */
#include "settings/command_line.h"

#include "frameset/names.h"

#include <algorithm>
#include <array>

namespace {

const QString Usage = QStringLiteral(
    "Usage: Quarn [OPTION]... [FILE]...\n"
    "Opens each project file (.qrn) in a window of its own, in the given order,\n"
    "and adds all other files (BMP pictures) as frames to one new window.\n"
    "Without files Quarn starts as usual.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "  --             end of options: every later argument is a file\n"
    "\n"
    "Qt's own options, such as -platform NAME or -style NAME, are accepted too.\n");

const QString Version = kApplicationTitle + '\n';

// Options that QApplication takes out of the command line itself.
constexpr std::array QtOptionsWithValue = {
    "platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
    "qwindowtitle", "session", "display", "geometry", "style", "stylesheet", "name", "title"};
constexpr std::array QtFlags = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

bool IsOneOf(const QString& name, const auto& list)
{
    return std::any_of(list.begin(), list.end(), [&](const char* o) { return name == QLatin1String(o); });
}

}  // namespace

TCommandLine ParseCommandLine(const QStringList& arguments)
{
    TCommandLine result;
    bool optionsEnded = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // An empty argument and a lone "-" are shorter than two characters, so they count as
        // files.
        if (optionsEnded || arg.size() < 2 || !arg.startsWith(QLatin1Char('-'))) {
            result.Files << arg;
            continue;
        }
        if (arg == QLatin1String("--")) {
            optionsEnded = true;
            continue;
        }
        if (arg == QLatin1String("-h") || arg == QLatin1String("--help")) {
            result.Action = TCommandLine::TAction::Help;
            result.Message = Usage;
            return result;
        }
        if (arg == QLatin1String("-v") || arg == QLatin1String("--version")) {
            result.Action = TCommandLine::TAction::Version;
            result.Message = Version;
            return result;
        }
        // Qt reads its options with one dash or two, the value either
        // attached with '=' or as the next argument.
        QString name = arg.mid(arg.startsWith(QLatin1String("--")) ? 2 : 1);
        const bool attached = name.contains(QLatin1Char('='));
        name = name.section(QLatin1Char('='), 0, 0);
        // A separate value is skipped with its option, so in "-title --help" the second word is a
        // title and shows no help. With no value attached and no argument left, the option falls
        // through to the error.
        if (IsOneOf(name, QtOptionsWithValue) && (attached || i + 1 < arguments.size())) {
            if (!attached)
                ++i;
            continue;
        }
        if (IsOneOf(name, QtFlags) && !attached)
            continue;
        result.Action = TCommandLine::TAction::Error;
        result.Message = QStringLiteral("Quarn: unknown option '%1'\nTry 'Quarn --help' for more information.\n").arg(arg);
        // Files seen before the bad option are dropped, so an Error result carries none.
        result.Files.clear();
        return result;
    }
    return result;
}
