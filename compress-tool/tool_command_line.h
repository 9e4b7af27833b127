#pragma once

#include <QString>

// ZLib's command line: ZLib [FILE]. Read before the application object
// exists, so --help and --version work without a display; Qt's own options
// (-platform, -style, ...) are let through for QApplication.
struct ToolCommandLine {
    enum class Action { Run, Help, Version, Error };
    Action What = Action::Run;
    QString File;     // empty: none given
    QString Message;  // Help/Version: for stdout; Error: for stderr
    int ExitCode() const { return What == Action::Error ? 2 : 0; }
};

// arguments: without the program's name.
ToolCommandLine ParseToolCommandLine(const QStringList& arguments);

// Where the open dialog starts on a first run: the executable's folder for
// a local build, the home folder for an installed copy (recognised by the
// marker the install puts into <prefix>/share/ZLib/, not by writability).
QString FirstDialogFolder(const QString& executableFolder, const QString& home);
