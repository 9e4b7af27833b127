// quarn-cli slice: the tiled import without its panel. The numbers go into
// the import's own fields and pass its own checks, so the frames are those
// that the window cuts from the same values.

#include "cli_args.h"
#include "cli_host.h"
#include "command_parser.h"
#include "commands.h"
#include "output_file.h"
#include "tiled_import.h"

#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame_set.h"
#include "frameset/utilities.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

// Shared by the command and SliceHelp, so both work from one list of options.
std::unique_ptr<CommandParser> MakeParser()
{
    auto made = std::make_unique<CommandParser>("slice", "Cuts a tiled bitmap into frames, as the Import command does.", "SHEET",
                    "The tiled bitmap.");
    CommandParser& p = *made;
    p.Add({{"o", "output"},
           "A .qrn project, or a folder that receives one image file per frame.", "OUT"});
    p.Add({"grid", "Tiles per row and rows (default 8x3).", "COLSxROWS"});
    p.Add({"tile", "Size of one tile; the grid is as many whole tiles as fit.", "WxH"});
    p.Add({"origin", "Top left corner of the tiled region (default 0,0).", "X,Y"});
    p.Add({"count", "Number of frames to cut, row by row (default: every tile).", "N"});
    p.Add({"name", "Frame names begin with TITLE (default: the sheet's file name).", "TITLE"});
    p.Add({"type", "Image kind of the frame files in a folder: png (default) or bmp.", "KIND"});
    return made;
}

// Collects the cutting options into a TTiling whose defaults stand for whatever was not given. It
// rejects only what the import could not judge for itself.
TTiling ReadTiling(CommandParser& p)
{
    TTiling t;
    if (p.IsSet("grid") && p.IsSet("tile"))
        throw UsageError("--grid and --tile cannot be given together");
    if (p.IsSet("grid")) {
        t.Grid = true;
        // INT32_MIN lets zero and negative numbers through on purpose: they become the import's
        // field values and meet its own checks, as typed numbers would. The count below is treated
        // the same way.
        CliArgs::ParsePair(p.Value("grid"), "--grid", INT32_MIN, t.Columns, t.Rows);
    }
    if (p.IsSet("tile")) {
        t.Tile = true;
        // The tile size needs a real minimum here, since it is used as a divisor before those
        // checks run.
        CliArgs::ParsePair(p.Value("tile"), "--tile", 1, t.TileWidth, t.TileHeight);
    }
    if (p.IsSet("origin")) {
        const QList<int> v = CliArgs::ParseList(p.Value("origin"), "--origin", 2);
        t.X = v[0];
        t.Y = v[1];
    }
    if (p.IsSet("count")) {
        t.Count = true;
        t.Frames = CliArgs::ParseInt(p.Value("count"), "--count", INT32_MIN);
    }
    if (p.IsSet("name"))
        t.Name = p.Value("name");
    return t;
}

// Digits that number every frame apart: at least the import's three.
int DigitsFor(int count)
{
    // Frame numbers start at 0, so 1000 frames end at 999 and fit in three digits, while 1001
    // frames need four. The limit is 64-bit because for the largest counts it grows past the range
    // of an int.
    int digits = 3;
    for (int64_t limit = 1000; limit < count; limit *= 10)
        ++digits;
    return digits;
}

}  // namespace

int Commands::Slice(const QStringList& args)
{
    auto made = MakeParser();
    CommandParser& p = *made;
    if (!p.Parse(args))
        return 0;
    const QString sheetPath = p.OnlyPositional("no sheet given", "slice takes one sheet");
    if (!p.IsSet("output"))
        throw UsageError("no output: give -o OUT");
    const QString out = p.Value("output");
    // The ending is matched in lower case only; any other output name is taken as a folder.
    const bool toProject = out.endsWith(".qrn");
    // Checked even when a project is written, where it is not used.
    const QString kind = p.IsSet("type") ? p.Value("type") : QString("png");
    if (kind != "png" && kind != "bmp")
        throw UsageError(QString("--type must be png or bmp, not '%1'").arg(kind));
    if (out == "-")
        throw UsageError("slice writes a project or a folder, not standard output");

    // Read before the frame set is built, so a usage error is reported before the sheet is opened.
    const TTiling tiling = ReadTiling(p);
    TEnvironment environment;
    CliHost host;
    TChild child(&host, &environment, "NONAME1");
    host.Bind(&child);
    // Done before anything is written, so a sheet that cannot be cut leaves neither a project nor
    // a new folder behind.
    ImportTiles(child, sheetPath, tiling);

    if (toProject) {
        child.SaveToFile(out);
        return 0;
    }

    // A folder of frames, named like the import's frames but with as many
    // digits as the count needs, so no two files share a name.
    if (!QDir().mkpath(out))
        throw Exception(QString("%1: cannot create the folder").arg(out));
    const int n = child.List().Count();
    const int digits = DigitsFor(n);
    // Lives until the end of the function: if encoding or adding a frame throws, its destructor
    // removes the temporary files written so far.
    Output::FolderBatch batch(out);
    host.Progress().Start("Writing", n);
    for (int i = 0; i < n; ++i) {
        // With the title hero and 1200 frames, frame 7 becomes hero-0007.png.
        const QString name = child.Title() + "-" + ZeroPadded(i, digits) + "." + kind;
        // Frames are encoded and handed over one at a time, so the encoded bytes of the whole set
        // are never in memory together.
        batch.Add(name, Output::EncodeImage(*child.List().Frame(i), kind));
        host.Progress().Step();
    }
    // The frame files get their names only here, so this must follow the last Add. Progress is
    // finished afterwards, once the renames have succeeded.
    batch.Commit();
    host.Progress().Finish();
    return 0;
}

QString SliceHelp() { return MakeParser()->HelpText(); }
