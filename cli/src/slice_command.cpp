// quarn-cli slice: the tiled import without its panel. The numbers go into
// the import's own fields and pass its own checks, so the frames are those
// that the window cuts from the same values.

#include "cli_args.h"
#include "cli_host.h"
#include "command_parser.h"
#include "commands.h"
#include "output_file.h"

#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame_set.h"
#include "frameset/import.h"
#include "frameset/utilities.h"

#include <QDir>
#include <QFileInfo>
#include <memory>

namespace {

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

// Digits that number every frame apart: at least the import's three.
int DigitsFor(int count)
{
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
    const QStringList positional = p.Positional();
    if (positional.size() != 1)
        throw UsageError(positional.isEmpty() ? QString("no sheet given") : QString("slice takes one sheet"));
    if (!p.IsSet("output"))
        throw UsageError("no output: give -o OUT");
    if (p.IsSet("grid") && p.IsSet("tile"))
        throw UsageError("--grid and --tile cannot be given together");
    const QString sheetPath = positional[0];
    const QString out = p.Value("output");
    const bool toProject = out.endsWith(".qrn");
    const QString kind = p.IsSet("type") ? p.Value("type") : QString("png");
    if (kind != "png" && kind != "bmp")
        throw UsageError(QString("--type must be png or bmp, not '%1'").arg(kind));
    if (out == "-")
        throw UsageError("slice writes a project or a folder, not standard output");

    int cols = 8, rows = 3, tileW = 0, tileH = 0, x = 0, y = 0, count = 0;
    if (p.IsSet("grid"))
        CliArgs::ParsePair(p.Value("grid"), "--grid", INT32_MIN, cols, rows);
    if (p.IsSet("tile"))
        CliArgs::ParsePair(p.Value("tile"), "--tile", 1, tileW, tileH);
    if (p.IsSet("origin")) {
        const QList<int> v = CliArgs::ParseList(p.Value("origin"), "--origin", 2);
        x = v[0];
        y = v[1];
    }
    if (p.IsSet("count"))
        count = CliArgs::ParseInt(p.Value("count"), "--count", INT32_MIN);

    if (!QFileInfo::exists(sheetPath))
        throw Exception(QString("%1: no such file").arg(sheetPath));

    TEnvironment environment;
    CliHost host;
    TChild child(&host, &environment, "NONAME1");
    host.Bind(&child);
    TImport import(child);
    import.Fields.X = QString::number(x);
    import.Fields.Y = QString::number(y);
    // With a tile size the counts follow from the image: one tile until
    // it is known, so no count can be too large for it yet.
    import.Fields.NoInRow = QString::number(p.IsSet("tile") ? 1 : cols);
    import.Fields.NoOfRows = QString::number(p.IsSet("tile") ? 1 : rows);
    try {
        import.BeginImport(sheetPath);
    } catch (const Exception& e) {
        throw Exception(QString("%1: %2").arg(sheetPath, e.Message()));
    }
    const int imageW = child.Image.Width(), imageH = child.Image.Height();

    // The region runs from the origin to the image's edge (or over whole
    // tiles), then every field is checked in the panel's tab order, as
    // leaving each field would.
    if (p.IsSet("tile")) {
        cols = std::max(1, (imageW - x) / tileW);
        rows = std::max(1, (imageH - y) / tileH);
        import.Fields.NoInRow = QString::number(cols);
        import.Fields.NoOfRows = QString::number(rows);
        import.Fields.Width = QString::number(int64_t(cols) * tileW);
        import.Fields.Height = QString::number(int64_t(rows) * tileH);
    } else {
        import.Fields.Width = QString::number(int64_t(imageW) - x);
        import.Fields.Height = QString::number(int64_t(imageH) - y);
    }
    for (TImportField f : {TImportField::NoInRow, TImportField::NoOfRows, TImportField::X, TImportField::Y,
                           TImportField::Width, TImportField::Height})
        import.CheckField(f);
    import.ApplyImportValues();
    if (p.IsSet("count")) {
        import.Fields.LetQuarnCalculate = false;
        import.Fields.NoOfFrames = QString::number(count);
        import.CheckField(TImportField::NoOfFrames);
    }
    if (p.IsSet("name"))
        child.FTitle = p.Value("name");
    import.Confirm();

    if (toProject) {
        child.SaveToFile(out);
        return 0;
    }

    // A folder of frames, named like the import's frames but with as many
    // digits as the count needs, so no two files share a name.
    if (!QDir().mkpath(out))
        throw Exception(QString("%1: cannot create the folder").arg(out));
    const int n = child.IDLB_Bitmaps.Count();
    const int digits = DigitsFor(n);
    Output::FolderBatch batch(out);
    host.Progress().Start("Writing", n);
    for (int i = 0; i < n; ++i) {
        const QString name = child.FTitle + "-" + ZeroPadded(i, digits) + "." + kind;
        batch.Add(name, Output::EncodeImage(*child.IDLB_Bitmaps.Frame(i), kind));
        host.Progress().Step();
    }
    batch.Commit();
    host.Progress().Finish();
    return 0;
}

QString SliceHelp() { return MakeParser()->HelpText(); }
