#include "frameset/import.h"

#include "frame_set_command.h"

#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "frameset/field_rules.h"
#include "frameset/formats/image_formats.h"
#include "frameset/parallel.h"
#include "frameset/project_file.h"
#include "frameset/utilities.h"

#include <QScopeGuard>
#include <algorithm>

namespace {

QString Num(int64_t v) { return QString::number(v); }

// A tile count typed below 1 has not been checked yet (a spin click does
// not leave the field): it counts as 1, like the check would make it.
int32_t AtLeastOne(int32_t v) { return v < 1 ? 1 : v; }

// Range of tile indexes whose tiles [origin + i*size, origin + (i+1)*size)
// reach into [0, extent); size >= 1.
struct TSpan {
    int64_t First, Last;  // inclusive; empty when First > Last
};

TSpan VisibleTiles(int64_t origin, int64_t size, int64_t count, int64_t extent)
{
    // First tile whose right edge passes 0, last whose left edge is before extent.
    int64_t first = 0;
    if (origin + size <= 0)
        first = (-origin - size) / size + 1;
    int64_t last = count - 1;
    if (origin >= extent)
        last = -1;
    else
        last = std::min(last, (extent - 1 - origin) / size);
    return {first, last};
}

}  // namespace

void TImport::ImageChanged() { FChild.NotifyImage(); }

void TImport::RequireBitmap() const
{
    if (!FLoaded)
        throw Exception(QStringLiteral("There is no bitmap to import"));
}

// ---------------------------------------------------------------- begin

void TImport::BeginImport(const QString& path)
{
    FChild.FImportPending = true;
    FChild.SetFileName(path);

    // An animated file is imported by its first picture.
    FChild.FImage = std::move(ReadImageFile(path).Frames.front().Image);
    // The new picture carries no outlines yet.
    FChild.FOutlinesShown = false;
    FLoaded = true;
    ImageChanged();

    Fields.Width = Num(FChild.FImage.Width());
    Fields.Height = Num(FChild.FImage.Height());
    ReadImportValues();
    ApplyImportValues();
}

// ---------------------------------------------------------------- values

TImport::TValues TImport::ParseImportValues() const
{
    TValues v{};
    v.X = StrToInt(Fields.X);
    v.Y = StrToInt(Fields.Y);
    v.Width = StrToInt(Fields.Width);
    v.Height = StrToInt(Fields.Height);
    v.NoInRow = AtLeastOne(StrToInt(Fields.NoInRow));
    v.NoOfRows = AtLeastOne(StrToInt(Fields.NoOfRows));

    const int32_t tileWidth = v.Width / v.NoInRow;
    const int32_t tileHeight = v.Height / v.NoOfRows;
    if (tileWidth < 1)
        throw Exception(QString("Width %1 is too small for %2 tiles in a row").arg(v.Width).arg(v.NoInRow));
    if (tileHeight < 1)
        throw Exception(QString("Height %1 is too small for %2 rows").arg(v.Height).arg(v.NoOfRows));
    v.Width = tileWidth * v.NoInRow;
    v.Height = tileHeight * v.NoOfRows;
    return v;
}

void TImport::StoreImportValues(const TValues& v)
{
    FChild.FImportX = v.X;
    FChild.FImportY = v.Y;
    FChild.FImportWidth = v.Width;
    FChild.FImportHeight = v.Height;
    FChild.FImportNoInRow = v.NoInRow;
    FChild.FImportNoOfRows = v.NoOfRows;
    Fields.Width = Num(v.Width);
    Fields.Height = Num(v.Height);
    // Only a count that was read as 1 changes its text.
    if (StrToInt(Fields.NoInRow) != v.NoInRow)
        Fields.NoInRow = Num(v.NoInRow);
    if (StrToInt(Fields.NoOfRows) != v.NoOfRows)
        Fields.NoOfRows = Num(v.NoOfRows);
}

void TImport::ReadImportValues() { StoreImportValues(ParseImportValues()); }

void TImport::ApplyImportValues()
{
    RequireBitmap();
    // Parsed before anything is erased, so a bad text leaves the old grid.
    const TValues v = ParseImportValues();
    if (FChild.FOutlinesShown)
        DrawImportOutlines();
    StoreImportValues(v);
    DrawImportOutlines();
    FChild.FOutlinesShown = true;
    ImageChanged();
}

void TImport::DrawImportOutlines()
{
    const TChild& c = FChild;
    DrawOutlines(FChild.FImage, TImportGrid{c.FImportX, c.FImportY, c.FImportWidth, c.FImportHeight, c.FImportNoInRow,
                                           c.FImportNoOfRows});
}

void TImport::DrawOutlines(Bitmap& image, const TImportGrid& g, int64_t firstTile, int64_t lastTile)
{
    if (g.NoInRow < 1 || g.NoOfRows < 1)
        return;
    const int64_t tw = g.Width / g.NoInRow;
    const int64_t th = g.Height / g.NoOfRows;
    if (tw < 1 || th < 1)
        return;
    // Tiles wholly outside the image draw nothing; skipping them keeps
    // huge typed counts from taking forever.
    const TSpan cols = VisibleTiles(g.X, tw, g.NoInRow, image.Width());
    TSpan rows = VisibleTiles(g.Y, th, g.NoOfRows, image.Height());
    if (lastTile <= firstTile)
        return;
    firstTile = std::max<int64_t>(firstTile, 0);
    rows.First = std::max(rows.First, firstTile / g.NoInRow);
    rows.Last = std::min(rows.Last, (lastTile - 1) / g.NoInRow);
    if (rows.First > rows.Last || cols.First > cols.Last)
        return;
    // Each outline lies inside its own tile: rows of tiles are drawn on all
    // cores, a few thousand outline pixels at least to a part.
    const int64_t perRowPixels = (cols.Last - cols.First + 1) * std::min<int64_t>(tw + th, 1 << 20);
    ParallelFor(rows.Last - rows.First + 1, std::max<int64_t>(1, 8192 / perRowPixels), [&](int64_t from, int64_t to) {
        for (int64_t r = rows.First + from; r < rows.First + to; ++r) {
            const int64_t rowStart = r * g.NoInRow;
            const int64_t last = std::min(cols.Last, lastTile - 1 - rowStart);
            for (int64_t col = std::max(cols.First, firstTile - rowStart); col <= last; ++col) {
                const int64_t left = g.X + col * tw;
                const int64_t top = g.Y + r * th;
                image.DrawFocusRect(TRect{Saturate(left), Saturate(top), Saturate(left + tw), Saturate(top + th)});
            }
        }
    });
}

// ---------------------------------------------------------------- field checks

void TImport::CheckField(TImportField field)
{
    const int64_t imageWidth = FChild.FImage.Width();
    const int64_t imageHeight = FChild.FImage.Height();

    // The first rule that holds acts; an extent too large is pulled back
    // even when the result is negative.
    // Pulled back into the image first, then raised to the least: unlike
    // the toolbox, whose rule raises first.
    auto extent = [](QString& text, const QString& partnerText, int64_t image, int64_t least) {
        const int64_t v = StrToInt(text);
        const int64_t partner = StrToInt(partnerText);
        if (const auto fit = FieldRule::EndsWithin(v, partner, image))
            text = Num(*fit);
        else if (const auto raised = FieldRule::AtLeast(v, least))
            text = Num(*raised);
    };
    auto count = [](QString& text) {
        if (FieldRule::AtLeast(StrToInt(text), 1))
            text = QStringLiteral("1");
    };

    switch (field) {
    case TImportField::NoInRow:
        count(Fields.NoInRow);
        break;
    case TImportField::NoOfRows:
        count(Fields.NoOfRows);
        break;
    case TImportField::X:
        extent(Fields.X, Fields.Width, imageWidth, 0);
        break;
    case TImportField::Y:
        extent(Fields.Y, Fields.Height, imageHeight, 0);
        break;
    case TImportField::Width:
        extent(Fields.Width, Fields.X, imageWidth, 1);
        break;
    case TImportField::Height:
        extent(Fields.Height, Fields.Y, imageHeight, 1);
        break;
    case TImportField::NoOfFrames: {
        // Limited by the counts last read, not by the texts of their edits.
        const int64_t v = StrToInt(Fields.NoOfFrames);
        const int64_t tiles = std::min<int64_t>(int64_t(FChild.FImportNoInRow) * FChild.FImportNoOfRows, INT32_MAX);
        if (v < 1)
            Fields.NoOfFrames = QStringLiteral("1");
        else if (v > tiles)
            Fields.NoOfFrames = Num(tiles);
        break;
    }
    }
}

void TImport::FieldDone(TImportField field)
{
    // Without a bitmap there is nothing to check a field against; leaving
    // it must not stop the user's click with a message.
    if (!FLoaded)
        return;
    CheckField(field);
    ApplyImportValues();
}

// ---------------------------------------------------------------- spin steps

bool TImport::Spin(TImportSpin which, bool up)
{
    RequireBitmap();
    const TChild& c = FChild;
    const int64_t sign = up ? 1 : -1;
    const int64_t imageWidth = FChild.FImage.Width();
    const int64_t imageHeight = FChild.FImage.Height();
    int64_t v = 0;
    bool ok = false;
    QString* text = nullptr;
    switch (which) {
    case TImportSpin::X:
        v = int64_t(c.FImportX) + sign;
        ok = v >= 0 && v + c.FImportWidth <= imageWidth;
        text = &Fields.X;
        break;
    case TImportSpin::Y:
        v = int64_t(c.FImportY) + sign;
        ok = v >= 0 && v + c.FImportHeight <= imageHeight;
        text = &Fields.Y;
        break;
    case TImportSpin::Width:
        v = int64_t(c.FImportWidth) + sign * c.FImportNoInRow;
        ok = v >= 1 && c.FImportX + v <= imageWidth;
        text = &Fields.Width;
        break;
    case TImportSpin::Height:
        v = int64_t(c.FImportHeight) + sign * c.FImportNoOfRows;
        ok = v >= 1 && c.FImportY + v <= imageHeight;
        text = &Fields.Height;
        break;
    }
    if (!ok)
        return false;
    *text = Num(v);
    ApplyImportValues();  // what Set does
    return true;
}

// ---------------------------------------------------------------- OK

void TImport::Confirm()
{
    TChild& c = FChild;
    if (!c.FImportPending)
        return;
    RequireBitmap();
    // Only ApplyImportValues stores values, and only whole tiles of at
    // least one pixel; before it has run there is no grid to cut.
    if (!c.FOutlinesShown)
        throw Exception(QStringLiteral("There are no valid tiling values to import with"));

    const int64_t tiles = int64_t(c.FImportNoInRow) * c.FImportNoOfRows;
    int64_t count = tiles;
    if (!Fields.LetQuarnCalculate) {
        // Limited again here: the counts may have been lowered after No
        // Frames was checked, and frames beyond the region would be blank.
        // 0 (or less, which counts as 0) asks for no frames at all.
        count = std::clamp<int64_t>(StrToInt(Fields.NoOfFrames), 0, tiles);
    }
    const int32_t frameWidth = c.FImportWidth / c.FImportNoInRow;
    const int32_t frameHeight = c.FImportHeight / c.FImportNoOfRows;
    const int64_t framePixels = int64_t(frameWidth) * frameHeight;
    if (count > MaxProjectFrames || framePixels > kMaxImagePixels || count * framePixels > kMaxImagePixels)
        throw Exception(
            QString("%1 frames of %2 by %3 pixels are too large").arg(count).arg(frameWidth).arg(frameHeight));

    // The command erases the grid: no outline pixel may reach the frames,
    // and an undo draws them again.
    auto command = std::make_unique<TImportCommand>(
        c,
        TImportCommand::TCut{int32_t(count), frameWidth, frameHeight, c.FImportNoOfRows, c.FImportNoInRow, c.FImportX,
                             c.FImportY});

    // The toolbox's apply after the cut belongs to the same undo step.
    c.BeginChanges(QStringLiteral("Import"));
    const auto endChanges = qScopeGuard([&c] { c.EndChanges(); });
    try {
        c.Execute(std::move(command));
    } catch (...) {
        // Nothing was cut: the command put the picture with its grid back
        // (the cut gives the picture's memory back as it goes).
        ImageChanged();
        throw;
    }
    try {
        c.Host()->TransferData(true);
    } catch (...) {
        // The frames exist; the view must show them whatever the toolbox says.
        c.RenderViewAfterCut();
        throw;
    }
    c.RenderViewAfterCut();
}
