/*
 * Turns option texts into whole numbers, and throws a UsageError naming the option when a text
 * does not fit. The parsers share one strict conversion; ParsePair goes through ParseInt and so
 * keeps its lower bound, while ParseList sets none.
 */
#include "cli_args.h"

#include <QRegularExpression>

namespace CliArgs {

namespace {

bool ToInt(const QString& text, int& value)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    if (!number.match(text).hasMatch())
        return false;
    // The pattern has no limit on length, so toInt still has to catch overflow: "3000000000"
    // matches but does not fit an int.
    bool ok = false;
    value = text.toInt(&ok);
    return ok;
}

}  // namespace

int ParseInt(const QString& text, const QString& what, int least)
{
    int value = 0;
    if (!ToInt(text.trimmed(), value))
        throw UsageError(QString("%1 must be a whole number, not '%2'").arg(what, text));
    if (value < least)
        throw UsageError(QString("%1 must be at least %2, not %3").arg(what).arg(least).arg(value));
    return value;
}

void ParsePair(const QString& text, const QString& what, int least, int& a, int& b)
{
    const QStringList parts = text.split(QRegularExpression(QStringLiteral("[xX]")));
    if (parts.size() != 2)
        throw UsageError(QString("%1 must be written as AxB, not '%2'").arg(what, text));
    a = ParseInt(parts[0], what, least);
    b = ParseInt(parts[1], what, least);
}

QList<int> ParseList(const QString& text, const QString& what, int count)
{
    // Empty parts are kept, so "1,2,,4" counts as four and then fails on the third.
    const QStringList parts = text.split(',');
    if (parts.size() != count)
        throw UsageError(QString("%1 takes %2 numbers separated by commas, not '%3'").arg(what).arg(count).arg(text));
    QList<int> values;
    for (const QString& p : parts) {
        int v = 0;
        if (!ToInt(p.trimmed(), v))
            throw UsageError(QString("%1 must be whole numbers, not '%2'").arg(what, text));
        values << v;
    }
    return values;
}

}  // namespace CliArgs
