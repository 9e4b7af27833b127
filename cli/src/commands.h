#pragma once

#include <QStringList>

// Each command takes the arguments that follow its name and returns the
// exit code: 0 done, 1 the operation failed (an
// Exception), 2 the command line was wrong (a UsageError).
namespace Commands {

int Sheet(const QStringList& args);
int Slice(const QStringList& args);
int Anim(const QStringList& args);
int Info(const QStringList& args);

// The help of every command, for --help-all.
QString HelpAll();

}  // namespace Commands
