// Quarn: the command line, then the windows (see RunQuarn).

#include "shell/application.h"
#include "settings/command_line.h"
#include "settings/program_place.h"
#include "shell/startup.h"

#include <QDir>
#include <QFileInfo>
#include <cstdio>

int main(int argc, char** argv)
{
    // Read before QApplication, which needs a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const TCommandLine commandLine = ParseCommandLine(arguments);
    if (commandLine.Action != TCommandLine::TAction::Run) {
        std::fputs(commandLine.Message.toLocal8Bit().constData(),
                   commandLine.Action == TCommandLine::TAction::Error ? stderr : stdout);
        return commandLine.ExitCode();
    }
    QStringList startFiles;
    for (const QString& file : commandLine.Files)
        startFiles << QFileInfo(file).absoluteFilePath();

    TApplication app(argc, argv);  // application title "Quarn 2.0"
    // An installed copy keeps its own files in the user's data folder,
    // which a fresh account does not have yet.
    const TProgramPlace place = RunningProgramPlace();
    if (place.Installed)
        QDir().mkpath(place.DataFolder);
    return RunQuarn(app, startFiles);
}
