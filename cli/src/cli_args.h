#pragma once

#include <QString>
#include <QStringList>
#include <stdexcept>

// A command line that cannot be run as written: exit code 2, with the
// message and a hint to --help on stderr.
class UsageError : public std::runtime_error {
public:
    explicit UsageError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

namespace CliArgs {

// A whole decimal number of at least `least`; `what` names it in the message.
int ParseInt(const QString& text, const QString& what, int least);
// "AxB" (the separator is 'x' or 'X') into two whole numbers of at least `least`.
void ParsePair(const QString& text, const QString& what, int least, int& a, int& b);
// "n1,n2,..." with exactly `count` whole numbers (any sign).
QList<int> ParseList(const QString& text, const QString& what, int count);

}  // namespace CliArgs
