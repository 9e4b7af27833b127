#pragma once

#include <QString>

#include <cstdint>

class Bitmap;
class TChild;

// The region of a tiled import and its tile counts, as last applied.
struct TImportGrid {
    int32_t X, Y, Width, Height, NoInRow, NoOfRows;
};

// The texts of the import panel's edits and its check box, with the
// panel's starting values. The core reads and writes them; the panel copies
// them to and from its widgets around every call.
struct TImportFields {
    QString NoInRow = QStringLiteral("8");
    QString NoOfRows = QStringLiteral("3");
    QString X = QStringLiteral("0");
    QString Y = QStringLiteral("0");
    QString Width = QStringLiteral("1");
    QString Height = QStringLiteral("1");
    bool LetQuarnCalculate = true;
    QString NoOfFrames = QStringLiteral("0");
};

enum class TImportField { NoInRow, NoOfRows, X, Y, Width, Height, NoOfFrames };
enum class TImportSpin { X, Y, Width, Height };

// The tiled bitmap import of one frame set: the bitmap waits in the view
// image with a grid of XOR tile outlines until OK cuts it into frames. The
// set holds its own (TChild::Import()); the import state itself (FImportX
// ... FImportPending) lives in the TChild.
//
// Every operation either completes or throws before it changes anything
// the user can see: a text that is no number leaves the stored values and
// the outlines on the image as they were.
class TImport {
public:
    explicit TImport(TChild& child) : FChild(child) {}

    TImportFields Fields;

    // Marks the import pending, names the set after the file, loads the
    // bitmap into the view image and draws the grid. The window shows the
    // panel and records the Import folder before calling this. A load error,
    // or a bitmap 0 pixels wide or high, leaves the import pending with the
    // old (empty) view and no bitmap.
    void BeginImport(const QString& path);
    // The six texts into FImport*, rounded down to whole tiles; Width and
    // Height are written back. Counts below 1 are read as 1 (and written
    // back), so no division ever sees 0. Refuses tiles of no width or
    // height with a message.
    void ReadImportValues();
    // Erases the stored grid, reads the texts, draws the new grid.
    void ApplyImportValues();
    // XOR-draws the grid of the stored values (drawing it twice erases it).
    // Only the tiles that reach into the image are visited.
    void DrawImportOutlines();
    // The same grid of any values on any picture; only the tiles numbered
    // [firstTile, lastTile) row by row, when given.
    static void DrawOutlines(Bitmap& image, const TImportGrid& grid, int64_t firstTile = 0,
                             int64_t lastTile = INT64_MAX);

    // The check made when a field is left or Enter is pressed in it; may
    // replace the field's text.
    void CheckField(TImportField field);
    // Exit and Enter handlers: the field's check, then ApplyImportValues.
    // Without a loaded bitmap they do nothing; Set, the spin buttons and
    // OK say that there is no bitmap to import.
    void FieldDone(TImportField field);
    // One spin step from the stored values; taken only if the region stays
    // inside the image, then applied. Returns whether it was taken.
    bool Spin(TImportSpin which, bool up);
    // OK: erases the grid and cuts the region into named frames; the set
    // becomes an ordinary, modified frame set. The frame count never
    // exceeds the tiles of the region. When the cut fails the import stays
    // pending with its grid; when only the toolbox apply after it fails,
    // the import is still done (FImportPending false) and the view shows
    // the frames.
    void Confirm();

    // A bitmap has been loaded for this import.
    bool Loaded() const { return FLoaded; }

private:
    struct TValues {
        int32_t X, Y, Width, Height, NoInRow, NoOfRows;
    };
    TValues ParseImportValues() const;
    void StoreImportValues(const TValues& v);
    void ImageChanged();
    // Throws "There is no bitmap to import" while no bitmap is loaded.
    void RequireBitmap() const;

    TChild& FChild;
    bool FLoaded = false;
};
