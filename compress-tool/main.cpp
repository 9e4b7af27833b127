/*
 * Handles the command line first: help, version and bad options print their message and leave
 * before any GUI object exists. Otherwise it sets up the application, its icon and Qt's
 * translation, then shows the main window and runs the event loop.
 */
#include "zlib_window.h"
#include "tool_command_line.h"
#include "tool_dialogs.h"
#include "tool_icon.h"

#include <QApplication>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QStringList>
#include <QTranslator>
#include <cstdio>

int main(int argc, char** argv)
{
    // Read before QApplication, which needs a display.
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const ToolCommandLine commandLine = ParseToolCommandLine(arguments);
    if (commandLine.What != ToolCommandLine::Action::Run) {
        std::fputs(commandLine.Message.toLocal8Bit().constData(),
                   commandLine.What == ToolCommandLine::Action::Error ? stderr : stdout);
        return commandLine.ExitCode();
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZLib"));
    QApplication::setWindowIcon(ToolIcon());

    // The window speaks German; let Qt's own dialogs and buttons do so too.
    QTranslator qtGerman;
    // The result is ignored, as a missing translation is no reason to stop. The translator is
    // declared before the window and so outlives it.
    InstallQtGerman(qtGerman);

    frmMain window(QtToolDialogs::Instance());
    if (!commandLine.File.isEmpty())
        window.OpenFromCommandLine(QFileInfo(commandLine.File).absoluteFilePath());
    window.show();
    return app.exec();
}
