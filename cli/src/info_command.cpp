// quarn-cli info: what a project holds, as text or JSON.

#include "cli_args.h"
#include "command_parser.h"
#include "commands.h"
#include "output_file.h"

#include "frameset/exception.h"
#include "frameset/project_file.h"

#include <QFile>
#include <memory>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cstdio>

namespace {

// Info and InfoHelp both build their parser here, so the printed help matches the options that are
// accepted.
std::unique_ptr<CommandParser> MakeParser()
{
    auto made = std::make_unique<CommandParser>("info", "Shows what a project file holds.", "FILE.qrn", "The project.");
    CommandParser& p = *made;
    p.Add({"json", "Write it as JSON."});
    return made;
}

}  // namespace

// Wrong arguments leave as a UsageError, and a file that cannot be opened or read as an Exception;
// main turns these into exit codes 2 and 1. The report is built whole before it is written, so a
// project that fails to load leaves no partial output.
int Commands::Info(const QStringList& args)
{
    auto made = MakeParser();
    CommandParser& p = *made;
    if (!p.Parse(args))
        return 0;
    const QString path = p.OnlyPositional("no project given", "info takes one project");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QString("%1: %2").arg(path, file.errorString()));
    TProjectFile project;
    try {
        project = ReadProjectFile(file.readAll());
    } catch (const Exception& e) {
        // The reader is handed only bytes and not the path, so the path is added here. Both values
        // go into a single arg call, which keeps a "%2" inside the path from being taken for a
        // placeholder.
        throw Exception(QString("%1: %2").arg(path, e.Message()));
    }
    // At most FrameCount names are kept; mid returns fewer when the list is shorter.
    const QStringList names = project.Names.mid(0, project.FrameCount);

    QByteArray text;
    if (p.IsSet("json")) {
        // JSON carries the border and the rectangle together, with useBorder telling them apart,
        // while the text form prints only the one that useBorder selects.
        QJsonObject crop{{"useBorder", project.UseBorder},
                         {"border", project.Border},
                         {"x", project.CropX},
                         {"y", project.CropY},
                         {"w", project.CropWidth},
                         {"h", project.CropHeight}};
        QJsonObject o{{"file", path},
                      {"layout", project.CurrentLayout ? "current" : "older"},
                      {"frames", project.FrameCount},
                      {"frameSize", QJsonObject{{"w", project.FrameWidth}, {"h", project.FrameHeight}}},
                      {"perRow", project.NoInRow},
                      {"crop", crop},
                      {"interval", project.Interval},
                      {"loop", project.Loop},
                      {"names", QJsonArray::fromStringList(names)}};
        text = QJsonDocument(o).toJson(QJsonDocument::Indented);
    } else {
        QString s;
        s += QString("File:           %1\n").arg(path);
        s += QString("Frames:         %1\n").arg(project.FrameCount);
        s += QString("Frame size:     %1 x %2\n").arg(project.FrameWidth).arg(project.FrameHeight);
        s += QString("Frames per row: %1\n").arg(project.NoInRow);
        if (project.UseBorder)
            s += QString("Crop:           border of %1\n").arg(project.Border);
        else
            s += QString("Crop:           %1,%2 size %3 x %4\n")
                     .arg(project.CropX)
                     .arg(project.CropY)
                     .arg(project.CropWidth)
                     .arg(project.CropHeight);
        s += QString("Interval:       %1 ms\n").arg(project.Interval);
        s += QString("Loop:           %1\n").arg(project.Loop ? "yes" : "no");
        // The crop, interval and loop lines above are printed for an older layout too, so this
        // line tells the reader that their values were not stored in the project.
        if (!project.CurrentLayout)
            s += "Layout:         older (no crop, interval or loop stored)\n";
        s += "Names:\n";
        for (const QString& n : names)
            s += "  " + n + "\n";
        text = s.toUtf8();
    }
    Output::Write("-", text);
    return 0;
}

QString InfoHelp() { return MakeParser()->HelpText(); }
