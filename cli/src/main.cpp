// quarn-cli: the frame-set core on the command line, with no display.

#include "cli_args.h"
#include "commands.h"

#include "frameset/exception.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <new>

// These are defined at global scope beside their commands, not in the Commands namespace, so the
// declarations must stay outside it to link.
QString SheetHelp();
QString SliceHelp();
QString InfoHelp();
QString AnimHelp();

namespace {

const char* const Usage =
    "Usage: quarn-cli COMMAND [options] ...\n"
    "\n"
    "Commands:\n"
    "  sheet   lay frames out as one sheet image, with JSON frame data\n"
    "  slice   cut a tiled bitmap into frames (a project or a folder of images)\n"
    "  anim    write the frames as an animated GIF or WebP\n"
    "  info    show what a project holds\n"
    "\n"
    "quarn-cli COMMAND --help shows a command's options; --help-all shows them all.\n"
    "--version shows the version.\n";

struct TCommand {
    const char* Name;
    int (*Run)(const QStringList&);
};

// Name is what the user types and what the --help hint repeats. A new command needs a row here, a
// line in Usage and its help text in HelpAll.
const TCommand Table[] = {
    {"sheet", Commands::Sheet},
    {"slice", Commands::Slice},
    {"anim", Commands::Anim},
    {"info", Commands::Info},
};

// The command is left out when empty: Error("anim", "no input files") prints "quarn-cli anim: no
// input files", and an empty command gives "quarn-cli: ...".
void Error(const QString& command, const QString& message)
{
    std::fprintf(stderr, "quarn-cli%s%s: %s\n", command.isEmpty() ? "" : " ", qPrintable(command),
                 qPrintable(message));
}

}  // namespace

QString Commands::HelpAll()
{
    return QString(Usage) + "\n" + SheetHelp() + "\n" + SliceHelp() + "\n" + AnimHelp() + "\n" + InfoHelp();
}

// Help that was asked for goes to stdout with code 0; the same text after a missing or unknown
// command goes to stderr with code 2, so it cannot mix with piped output.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName("quarn-cli");
    QCoreApplication::setApplicationVersion(QUARN_VERSION);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();

    if (args.isEmpty()) {
        std::fputs(Usage, stderr);
        return 2;
    }
    // Taking the name off leaves only the command's own arguments, which is what the functions in
    // Table expect.
    const QString command = args.takeFirst();
    if (command == "--help" || command == "-h") {
        std::fputs(Usage, stdout);
        return 0;
    }
    if (command == "--help-all") {
        std::fputs(qPrintable(Commands::HelpAll()), stdout);
        return 0;
    }
    if (command == "--version") {
        std::printf("quarn-cli %s\n", QUARN_VERSION);
        return 0;
    }
    for (const TCommand& c : Table) {
        if (command != c.Name)
            continue;
        // The order of the handlers matters: UsageError and bad_alloc both derive from
        // std::exception, so the general handler has to come last or it would take them and lose
        // the code 2 and the hint.
        try {
            return c.Run(args);
        } catch (const UsageError& e) {
            Error(command, QString::fromStdString(e.what()));
            std::fprintf(stderr, "Try 'quarn-cli %s --help'.\n", c.Name);
            return 2;
        } catch (const Exception& e) {
            Error(command, e.Message());
            return 1;
        } catch (const std::bad_alloc&) {
            Error(command, "out of memory");
            return 1;
        } catch (const std::exception& e) {
            Error(command, QString::fromLocal8Bit(e.what()));
            return 1;
        }
    }
    Error({}, QString("'%1' is not a command").arg(command));
    std::fputs(Usage, stderr);
    return 2;
}
