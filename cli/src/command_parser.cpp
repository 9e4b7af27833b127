#include "command_parser.h"

#include "cli_args.h"

#include <QRegularExpression>
#include <cstdio>

CommandParser::CommandParser(const QString& command, const QString& summary, const QString& positional,
                             const QString& positionalHelp)
    : FCommand(command), FSummary(summary)
{
    FParser.setApplicationDescription(summary);
    FParser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    // Its own help option: Qt's would also offer a --help-all of Qt's options.
    FParser.addOption(QCommandLineOption({"h", "help"}, "Shows this help."));
    FParser.addPositionalArgument(positional, positionalHelp, positional);
}

bool CommandParser::Parse(const QStringList& args)
{
    // Qt's parser takes the program's name first.
    QStringList all = args;
    all.prepend(QStringLiteral("quarn-cli"));
    if (!FParser.parse(all))
        throw UsageError(FParser.errorText());
    if (FParser.isSet("help")) {
        std::fputs(qPrintable(HelpText()), stdout);
        return false;
    }
    return true;
}

QString CommandParser::HelpText() const
{
    // Qt's own text names only the program; the command goes after it.
    QString text = FParser.helpText();
    text.replace(QRegularExpression(QStringLiteral("^Usage: \\S+")), QStringLiteral("Usage: quarn-cli ") + FCommand);
    return text;
}

QString CommandParser::OnlyPositional(const QString& missing, const QString& tooMany) const
{
    const QStringList positional = Positional();
    if (positional.size() != 1)
        throw UsageError(positional.isEmpty() ? missing : tooMany);
    return positional[0];
}
