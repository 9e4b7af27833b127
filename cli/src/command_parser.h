#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// A command's options parsed with Qt's parser, with its own --help. Errors
// become a UsageError (exit code 2); --help prints and reports Help().
class CommandParser {
public:
    CommandParser(const QString& command, const QString& summary, const QString& positional,
                  const QString& positionalHelp);

    QCommandLineParser& Parser() { return FParser; }
    void Add(const QCommandLineOption& option) { FParser.addOption(option); }
    // False when --help was asked for (its text is then printed).
    bool Parse(const QStringList& args);
    QString HelpText() const;

    bool IsSet(const QString& name) const { return FParser.isSet(name); }
    QString Value(const QString& name) const { return FParser.value(name); }
    QStringList Positional() const { return FParser.positionalArguments(); }
    // The one positional argument a command takes; a UsageError with
    // `missing` or `tooMany` otherwise.
    QString OnlyPositional(const QString& missing, const QString& tooMany) const;

private:
    QString FCommand;
    QString FSummary;
    QCommandLineParser FParser;
};
