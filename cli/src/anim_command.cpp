// quarn-cli anim: the frames as one animated GIF or WebP, as File, "Export
// Animation..." writes them.

#include "cli_args.h"
#include "cli_host.h"
#include "command_parser.h"
#include "commands.h"
#include "frame_inputs.h"
#include "output_file.h"

#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame_set.h"

#include <QFile>
#include <QTemporaryDir>
#include <memory>

namespace {

// Each caller gets a parser of its own, Anim to read the arguments and AnimHelp to print the text,
// so the help and the accepted options cannot drift apart. It is returned by pointer because
// CommandParser holds a QCommandLineParser, which can be neither copied nor moved.
std::unique_ptr<CommandParser> MakeParser()
{
    auto made = std::make_unique<CommandParser>(
        "anim", "Writes the frames as one animated GIF or WebP, as Export Animation does.", "INPUT...",
        "Image files (one frame each, all frames of an animated file) or .qrn projects.");
    CommandParser& p = *made;
    p.Add({{"o", "output"}, "The animation: a .gif or .webp file, or - for standard output.", "ANIM"});
    p.Add({"type", "Kind written to standard output: gif (default) or webp.", "KIND"});
    p.Add({"interval", "Milliseconds each frame shows (default: the project's, or 25).", "MS"});
    p.Add({"no-loop", "Play once instead of for ever."});
    p.Add({"border", "Crop a border of B pixels off every frame.", "B"});
    p.Add({"crop", "Crop every frame to this rectangle.", "X,Y,W,H"});
    p.Add({"sort", "Sort the frames by name first, as the Sort button does."});
    return made;
}

}  // namespace

// The options are checked before a frame set exists, so a command line that is wrong ends in a
// UsageError before an input is loaded.
int Commands::Anim(const QStringList& args)
{
    auto made = MakeParser();
    CommandParser& p = *made;
    if (!p.Parse(args))
        return 0;
    const QStringList inputs = p.Positional();
    if (inputs.isEmpty())
        throw UsageError("no input files");
    if (!p.IsSet("output"))
        throw UsageError("no output: give -o ANIM");
    const QString out = p.Value("output");
    QString kind;
    if (out == "-") {
        // Standard output has no file ending to tell the kind, so --type decides it here.
        kind = p.IsSet("type") ? p.Value("type") : QString("gif");
        if (kind != "gif" && kind != "webp")
            throw UsageError(QString("--type must be gif or webp, not '%1'").arg(kind));
    } else {
        kind = Output::WrittenKind(out, true);
        if (kind.isEmpty())
            throw UsageError(QString("%1: the animation must end in .gif or .webp").arg(out));
    }
    // Zero means the option was not given; the least value accepted is 1, so the two cannot be
    // confused.
    int interval = 0;
    if (p.IsSet("interval"))
        interval = CliArgs::ParseInt(p.Value("interval"), "--interval", 1);
    if (p.IsSet("border") && p.IsSet("crop"))
        throw UsageError("--border and --crop cannot be given together");
    int border = 0;
    QList<int> crop;
    if (p.IsSet("border"))
        border = CliArgs::ParseInt(p.Value("border"), "--border", 0);
    if (p.IsSet("crop")) {
        // X and Y may be negative: "-4,0,32,32" passes, while "0,0,0,32" is refused for its width
        // of 0.
        crop = CliArgs::ParseList(p.Value("crop"), "--crop", 4);
        if (crop[2] < 1 || crop[3] < 1)
            throw UsageError("--crop needs a width and height of at least 1");
    }

    // The child is declared last and so is destroyed first, before the host and the environment
    // whose pointers it was given.
    TEnvironment environment;
    CliHost host;
    TChild child(&host, &environment, "NONAME1");
    host.Bind(&child);
    LoadInputs(child, host, inputs);
    if (p.IsSet("sort")) {
        child.SetAutoSort(true);
        child.SetAutoSort(false);
    }
    if (interval > 0)
        child.SetInterval(interval);
    // Copied only after the inputs and the interval are in: LoadSettings gets a whole settings
    // object back, and an earlier copy would carry the old values.
    TFrameSetSettings settings = child.Settings();
    if (p.IsSet("no-loop"))
        settings.Loop = false;
    if (p.IsSet("border")) {
        settings.Crop.UseBorder = true;
        settings.Crop.Border = border;
        settings.ViewMode = 1;
    }
    if (p.IsSet("crop")) {
        settings.Crop.UseBorder = false;
        settings.Crop.X = crop[0];
        settings.Crop.Y = crop[1];
        settings.Crop.Width = crop[2];
        settings.Crop.Height = crop[3];
        settings.ViewMode = 1;
    }
    child.LoadSettings(settings);
    if (child.FrameCount() == 0)
        throw Exception("there are no frames to animate");

    if (out != "-") {
        child.ExportAnimation(out);
        return 0;
    }
    // Standard output: the same file, made beside nothing the user owns.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        throw Exception("Cannot create a temporary folder");
    // ExportAnimation is given only a path, so the kind goes into the ending, as in
    // "animation.webp". The folder is deleted when scratch goes out of scope, after the bytes have
    // been read back and written.
    const QString file = scratch.filePath("animation." + kind);
    child.ExportAnimation(file);
    QFile made_file(file);
    if (!made_file.open(QIODevice::ReadOnly))
        throw Exception(QString("Cannot open file %1").arg(file));
    Output::Write("-", made_file.readAll());
    return 0;
}

QString AnimHelp() { return MakeParser()->HelpText(); }
