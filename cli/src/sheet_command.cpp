// quarn-cli sheet: frames from images and projects laid out as the window's
// tiled view, written as one image, with the frame rectangles as JSON.

#include "cli_args.h"
#include "cli_host.h"
#include "command_parser.h"
#include "commands.h"
#include "frame_inputs.h"
#include "output_file.h"
#include "sheet_data.h"
#include "sheet_layout.h"
#include "tiled_import.h"

#include "frameset/environment.h"
#include "frameset/exception.h"
#include "frameset/frame_set.h"

#include <QFileInfo>
#include <memory>

namespace {

// The command line after checking, with nothing loaded yet. Border, Crop and Tile are kept apart
// from their numbers so that a given value can be told from a default: --border 0 is still a
// border that was asked for, and it selects the cropped view.
struct TSheetOptions {
    QStringList Inputs;
    QString Output;
    QString Type;  // "png" or "bmp"
    QString Data;
    TSheetDataFormat DataFormat = TSheetDataFormat::Array;
    int PerRow = 0;  // 0: from the project or a new window
    bool Border = false;
    int BorderWidth = 0;
    bool Crop = false;
    QList<int> CropRect;
    QString Mode;  // "", "uncropped" or "cropped"
    bool Sort = false;
    bool Tile = false;
    int TileWidth = 0, TileHeight = 0;
    int Padding = 0;
    int Extrude = 0;
};

// Both the command and SheetHelp build their parser here, so the help text and the accepted
// options cannot drift apart.
std::unique_ptr<CommandParser> MakeParser()
{
    auto made = std::make_unique<CommandParser>("sheet", "Lays frames out as one sheet image, as a frame-set window's tiled view shows them.",
                    "INPUT...", "Image files (one frame each, all frames of an animated file) or .qrn projects.");
    CommandParser& p = *made;
    p.Add({{"o", "output"}, "The sheet: a .png or .bmp file, or - for standard output.", "SHEET"});
    p.Add({"type", "Image kind written to standard output: png (default) or bmp.", "KIND"});
    p.Add({"per-row", "Frames per row (default: the project's, or 7).", "N"});
    p.Add({"border", "Crop a border of B pixels off every frame.", "B"});
    p.Add({"crop", "Crop every frame to this rectangle.", "X,Y,W,H"});
    p.Add({"mode", "uncropped or cropped (default: cropped when a crop is given or the project has one).", "MODE"});
    p.Add({"tile", "Cut every input into tiles of W by H first, as slice --tile does (a retile in one step).",
           "WxH"});
    p.Add({"sort", "Sort the frames by name first, as the Sort button does."});
    p.Add({"padding", "Transparent pixels between the cells and around the sheet (default 0).", "N"});
    p.Add({"extrude", "Repeat each cell's edge pixels N times outward (default 0).", "N"});
    p.Add({"data", "Also write the frame rectangles as JSON to FILE (- for standard output).", "FILE.json"});
    p.Add({"format", "Layout of the JSON: json-array (default) or json-hash.", "FORMAT"});
    return made;
}

// Turns the parsed options into TSheetOptions and throws UsageError on the first one that does not
// fit. It runs before any input is opened or output written, so a mistyped command changes nothing
// on disk.
TSheetOptions ReadOptions(CommandParser& p)
{
    TSheetOptions o;
    o.Inputs = p.Positional();
    if (o.Inputs.isEmpty())
        throw UsageError("no input files");
    if (!p.IsSet("output"))
        throw UsageError("no output: give -o SHEET");
    o.Output = p.Value("output");
    if (o.Output == "-") {
        // Standard output has no extension to go by, so the kind comes from --type here. For a
        // file the extension alone decides and --type is not looked at.
        o.Type = p.IsSet("type") ? p.Value("type") : QString("png");
        if (o.Type != "png" && o.Type != "bmp")
            throw UsageError(QString("--type must be png or bmp, not '%1'").arg(o.Type));
    } else {
        o.Type = Output::WrittenKind(o.Output, false);
        if (o.Type.isEmpty())
            throw UsageError(QString("%1: the sheet must end in .png or .bmp").arg(o.Output));
    }
    // The minimum of 1 keeps 0 free to mean that the option was not given.
    if (p.IsSet("per-row"))
        o.PerRow = CliArgs::ParseInt(p.Value("per-row"), "--per-row", 1);
    if (p.IsSet("border") && p.IsSet("crop"))
        throw UsageError("--border and --crop cannot be given together");
    if (p.IsSet("border")) {
        o.Border = true;
        o.BorderWidth = CliArgs::ParseInt(p.Value("border"), "--border", 0);
    }
    if (p.IsSet("crop")) {
        o.Crop = true;
        o.CropRect = CliArgs::ParseList(p.Value("crop"), "--crop", 4);
        // Only the size is limited here; X and Y are passed on as they were parsed.
        if (o.CropRect[2] < 1 || o.CropRect[3] < 1)
            throw UsageError("--crop needs a width and height of at least 1");
    }
    if (p.IsSet("mode")) {
        o.Mode = p.Value("mode");
        if (o.Mode != "uncropped" && o.Mode != "cropped")
            throw UsageError(QString("--mode must be uncropped or cropped, not '%1'").arg(o.Mode));
    }
    o.Sort = p.IsSet("sort");
    if (p.IsSet("tile")) {
        o.Tile = true;
        // Both sides must be at least 1, because ImportTiles divides the image size by them before
        // the import's own field checks run.
        CliArgs::ParsePair(p.Value("tile"), "--tile", 1, o.TileWidth, o.TileHeight);
    }
    if (p.IsSet("padding"))
        o.Padding = CliArgs::ParseInt(p.Value("padding"), "--padding", 0);
    if (p.IsSet("extrude"))
        o.Extrude = CliArgs::ParseInt(p.Value("extrude"), "--extrude", 0);
    if (p.IsSet("format") && !p.IsSet("data"))
        throw UsageError("--format goes with --data");
    if (p.IsSet("data")) {
        o.Data = p.Value("data");
        // Two outputs on one stream would run together and neither could be read back.
        if (o.Data == "-" && o.Output == "-")
            throw UsageError("the sheet and its data cannot both go to standard output");
    }
    if (p.IsSet("format")) {
        const QString f = p.Value("format");
        if (f == "json-array")
            o.DataFormat = TSheetDataFormat::Array;
        else if (f == "json-hash")
            o.DataFormat = TSheetDataFormat::Hash;
        else
            throw UsageError(QString("--format must be json-array or json-hash, not '%1'").arg(f));
    }
    return o;
}

// A new window's crop: a border of 0 over the whole frame.
bool HasDefaultCrop(const TChild& c)
{
    // Compares the whole crop with a freshly constructed one, so a difference in any compared
    // field counts as a crop of the project's own.
    return c.Settings().Crop == TCropSettings();
}

}  // namespace

// Loads the frames into a windowless frame set, applies the options on top of the set's settings,
// renders the tiled view and rearranges that picture into the sheet. The JSON is made last, from
// the same layout object that placed the cells, so its rectangles match the pixels.
int Commands::Sheet(const QStringList& args)
{
    auto made = MakeParser();
    CommandParser& parser = *made;
    if (!parser.Parse(args))
        return 0;
    const TSheetOptions o = ReadOptions(parser);

    TEnvironment environment;
    CliHost host;
    // The frame set is given pointers to the environment and the host, so both are declared before
    // it and outlive it. The host can be bound only once the set exists.
    TChild child(&host, &environment, "NONAME1");
    host.Bind(&child);
    // Stays false for --tile and for several inputs; in those cases a crop counts only when the
    // command line gives one.
    bool oneProject = false;
    if (o.Tile) {
        TTiling tiling;
        tiling.Tile = true;
        tiling.TileWidth = o.TileWidth;
        tiling.TileHeight = o.TileHeight;
        ImportInputTiles(child, o.Inputs, tiling);
    } else {
        LoadInputs(child, host, o.Inputs);
        oneProject = o.Inputs.size() == 1 && IsProject(o.Inputs[0]);
    }

    if (o.Sort) {
        // Switched on and straight off again, so the set is not left in auto-sort mode for the
        // steps below.
        child.SetAutoSort(true);
        child.SetAutoSort(false);
    }
    // A copy: changes to it have no effect on the set until LoadSettings hands them back.
    TFrameSetSettings settings = child.Settings();
    if (o.PerRow > 0)
        settings.NoInRow = o.PerRow;
    if (o.Border) {
        // UseBorder picks which of the two crop forms holds, so each branch sets it explicitly and
        // overrides whatever form a project had stored.
        settings.Crop.UseBorder = true;
        settings.Crop.Border = o.BorderWidth;
    }
    if (o.Crop) {
        settings.Crop.UseBorder = false;
        settings.Crop.X = o.CropRect[0];
        settings.Crop.Y = o.CropRect[1];
        settings.Crop.Width = o.CropRect[2];
        settings.Crop.Height = o.CropRect[3];
    }
    child.LoadSettings(settings);
    // Picks the view when --mode is absent. One project with a crop of its own gives the cropped
    // view; the same project with --mode uncropped gives whole frames, since an explicit mode
    // overrides this result.
    bool cropped = o.Border || o.Crop || (oneProject && !HasDefaultCrop(child));
    if (!o.Mode.isEmpty())
        cropped = o.Mode == "cropped";

    // The same drawing as the window's view and its export.
    settings.ViewMode = cropped ? 1 : 0;
    // Loaded a second time because the view mode depends on the crop decided above. It must be in
    // the set before the view is rendered, or the picture would not match the cell sizes below.
    child.LoadSettings(settings);
    child.RenderTiledView();
    const TRect crop = child.GetCropRect();

    TSheetLayout layout;
    layout.Cells = child.FrameCount();
    // Asked of the set and not of the options, where PerRow may be 0.
    layout.PerRow = child.TilesPerRow();
    // LayOutSheet cuts the rendered view at multiples of these sizes, so they must be those of the
    // view mode just drawn: the crop's size when cropped, the full frame's otherwise.
    layout.CellWidth = cropped ? crop.Width() : child.FrameWidth();
    layout.CellHeight = cropped ? crop.Height() : child.FrameHeight();
    layout.Padding = o.Padding;
    layout.Extrude = o.Extrude;
    const Bitmap sheet = LayOutSheet(child.Image(), layout);

    // The sheet goes out before its data. If it cannot be written, the exception skips the JSON,
    // so no new data file describes a sheet that was not written.
    Output::Write(o.Output, Output::EncodeImage(sheet, o.Type));

    if (!o.Data.isEmpty()) {
        TSheetData data;
        // Only the file name, without its folder, so the JSON does not depend on where the command
        // was run. It stays empty when the sheet went to standard output and has no name.
        data.Image = o.Output == "-" ? QString() : QFileInfo(o.Output).fileName();
        data.Width = sheet.Width();
        data.Height = sheet.Height();
        data.Duration = child.Interval();
        // One rectangle serves all frames, because the set has a single crop.
        const TRect inSource = cropped ? crop : TRect{0, 0, child.FrameWidth(), child.FrameHeight()};
        for (int i = 0; i < child.List().Count(); ++i) {
            TSheetFrame f;
            f.Name = child.List().Text(i);
            f.OnSheet = layout.CellOnSheet(i);
            f.InSource = inSource;
            const TXBitmap* frame = child.List().Frame(i);
            // A list entry may have no bitmap; it then reports the set's frame size, so every
            // entry in the JSON has a source size.
            f.SourceWidth = frame ? frame->Width() : child.FrameWidth();
            f.SourceHeight = frame ? frame->Height() : child.FrameHeight();
            data.Frames.push_back(f);
        }
        Output::Write(o.Data, SheetDataJson(data, o.DataFormat));
    }
    return 0;
}

QString SheetHelp() { return MakeParser()->HelpText(); }
