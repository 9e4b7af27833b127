#pragma once

#include <QString>
#include <QStringList>

// Quarn's command line: Quarn [FILE...]. It is read before the application
// object exists, so --help and --version work without a display. Qt's own
// options (-platform, -style, ...) are let through for QApplication.
struct TCommandLine {
    enum class TAction { Run, Help, Version, Error };
    TAction Action = TAction::Run;
    QStringList Files;  // in the given order, as typed
    QString Message;    // Help/Version: the text for stdout; Error: for stderr
    int ExitCode() const { return Action == TAction::Error ? 2 : 0; }
};

// arguments: the command line without the program's name.
TCommandLine ParseCommandLine(const QStringList& arguments);
