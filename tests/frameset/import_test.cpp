/*
 * Checks how a bitmap sheet is cut into equal tiles that become the frames of a frame set. The
 * fixture writes a generated BMP into a temporary directory, and BeginImport loads it into Child
 * as a pending picture with the tile grid drawn on it. ApplyImportValues and Spin turn the texts
 * in Import.Fields into numbers stored in Child and redraw the grid, and Confirm cuts the frames
 * and ends the pending state. The typed texts and the stored numbers can differ in between, and
 * several tests depend on that gap. Expected pictures are built from the file as read back, using
 * the plain helpers below, and compared pixel by pixel.
 */
#include "frameset/import.h"

#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "tests/support/recording_host.h"
#include "tests/support/thrown_message.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A picture whose every pixel differs from its neighbours, so a tile cut
// from the wrong place or an outline left behind shows at once.
Bitmap Pattern(int w, int h)
{
    // Green is the low byte of x and blue that of y, so within 256 by 256 pixels no colour
    // repeats. Pixel (10, 2) gets red 7 * 10 + 13 * 2 = 96, green 10 and blue 2.
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, 0xFF000000u | uint32_t((x * 7 + y * 13) & 0xFF) << 16 | uint32_t(x & 0xFF) << 8 |
                                 uint32_t(y & 0xFF));
    return b;
}

// The picture with the grid drawn the plain way: every tile's outline.
Bitmap WithGrid(Bitmap b, int x0, int y0, int tw, int th, int cols, int rows)
{
    // The bitmap is taken by value, so the caller's original stays without a grid and can still
    // serve as the source of expected tiles.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < cols; ++c)
            b.DrawFocusRect(Bounds(x0 + c * tw, y0 + r * th, tw, th));
    return b;
}

// Copies one rectangle pixel by pixel, without range checks: the callers pass rectangles that lie
// wholly inside the source.
Bitmap Tile(const Bitmap& src, int x, int y, int w, int h)
{
    Bitmap t(w, h);
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i)
            t.SetPixel(i, j, src.Pixel(x + i, y + j));
    return t;
}

// Child is built from the addresses of Host and Env, and Import works on Child, so the members
// must be constructed in the order they are declared and destroyed in reverse.
class ImportTest : public ::testing::Test {
protected:
    // Clearing the calls drops whatever building the child recorded, so a test starts with an
    // empty list.
    ImportTest() : Child(&Host, &Env, "NONAME1"), Import(Child) { Host.Calls.clear(); }

    // Writes the pattern as a BMP file and returns the picture as read back.
    Bitmap WriteBmp(const QString& name, int w, int h)
    {
        // The expected picture takes the same trip through the file format as the imported one, so
        // anything saving or loading changes affects both sides alike.
        Pattern(w, h).SaveToFile(Dir.filePath(name));
        Bitmap read;
        read.LoadFromFile(Dir.filePath(name));
        return read;
    }

    // Returns the picture without the grid. A test that expects BeginImport to throw, or that must
    // set fields beforehand, uses WriteBmp and calls BeginImport itself.
    Bitmap Begin(const QString& name, int w, int h)
    {
        Bitmap original = WriteBmp(name, w, h);
        Import.BeginImport(Dir.filePath(name));
        return original;
    }

    // Groups the six numbers so that one comparison covers them all, and a change to a value the
    // test did not aim at is noticed too.
    struct Stored {
        int32_t X, Y, Width, Height, NoInRow, NoOfRows;
        bool operator==(const Stored&) const = default;
    };
    // Reads the numbers held by Child, not the texts in Import.Fields. A typed text shows up here
    // once ApplyImportValues or a spin has read it.
    Stored Values() const
    {
        return {Child.ImportX(), Child.ImportY(), Child.ImportWidth(), Child.ImportHeight(), Child.ImportNoInRow(),
                Child.ImportNoOfRows()};
    }

    QTemporaryDir Dir;
    RecordingHost Host;
    TEnvironment Env;
    TChild Child;
    TImport Import;
};

// With 8 tiles in a row and 3 rows, a 256 by 96 sheet gives tiles of 256 / 8 = 32 by 96 / 3 = 32
// pixels, with nothing left over.
TEST_F(ImportTest, DefaultsOn256By96GiveAGridOf8By3AndOkCuts24NamedFrames)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("walk.bmp", 256, 96);

    EXPECT_TRUE(Child.ImportPending());
    EXPECT_EQ(Child.Title(), "walk");
    // The frame set gets a file name beside the bitmap, with the extension replaced, before any
    // frame exists.
    EXPECT_EQ(Child.FilePath(), Dir.filePath("walk.qrn"));
    EXPECT_TRUE(Child.HasFileName());
    // A picture that merely waits for OK does not count as a change to the document.
    EXPECT_FALSE(Child.Modified());
    EXPECT_EQ(Import.Fields.Width, "256");
    EXPECT_EQ(Import.Fields.Height, "96");
    EXPECT_EQ(Values(), (Stored{0, 0, 256, 96, 8, 3}));
    EXPECT_TRUE(Child.OutlinesShown());
    EXPECT_EQ(Child.Image(), WithGrid(original, 0, 0, 32, 32, 8, 3));

    // BeginImport may have recorded calls of its own; without this the list compared below would
    // not be Confirm's alone.
    Host.Calls.clear();
    Import.Confirm();
    EXPECT_FALSE(Child.ImportPending());
    EXPECT_TRUE(Child.Modified());
    EXPECT_EQ(Child.FrameCount(), 24);
    EXPECT_EQ(Child.FrameWidth(), 32);
    EXPECT_EQ(Child.FrameHeight(), 32);
    EXPECT_EQ(Child.RowCount(), 3);
    EXPECT_EQ(Child.NoInRow(), 8);
    // An assertion that stops the test, because the loop below reads 24 entries by index.
    ASSERT_EQ(Child.List().Count(), 24);
    for (int i = 0; i < 24; ++i) {
        SCOPED_TRACE(i);
        // The index is padded with zeros to three digits: frame 7 is named walk-007.
        EXPECT_EQ(Child.List().Text(i), QString("walk-%1").arg(i, 3, 10, QChar('0')));
        // Cut from the picture without a single outline pixel.
        EXPECT_EQ(static_cast<const Bitmap&>(*Child.List().Frame(i)),
                  Tile(original, (i % 8) * 32, (i / 8) * 32, 32, 32));
    }
    // The main window hears of the new frame set before the toolbox applies.
    EXPECT_EQ(Host.Calls, QStringList({"UpdateMenuItems", "Apply"}));
    // The view now shows the tiled frames.
    EXPECT_EQ(Child.Image().Width(), 8 * 32);
    // 24 frames at 8 in a row fill 3 rows, so the view is again as large as the sheet was.
    EXPECT_EQ(Child.Image().Height(), 3 * 32);
}

// The region shrinks to a multiple of the counts: 250 / 8 = 31 whole pixels per tile gives 248,
// and 100 / 3 = 33 gives 99. The last 2 columns and the last row stay outside the grid, and the
// texts show the rounded size.
TEST_F(ImportTest, RegionRoundsDownToWholeTiles)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("odd.bmp", 250, 100);
    EXPECT_EQ(Import.Fields.Width, "248");
    EXPECT_EQ(Import.Fields.Height, "99");
    EXPECT_EQ(Values(), (Stored{0, 0, 248, 99, 8, 3}));
    EXPECT_EQ(Child.Image(), WithGrid(original, 0, 0, 31, 33, 8, 3));
}

// X and Y move by one pixel, while Width moves by the number of tiles in a row and Height by the
// number of rows, so that the tiles keep whole pixel sizes. A step that would leave the image or
// empty the region returns false and changes nothing.
TEST_F(ImportTest, SpinStepsMoveFromTheStoredValuesWithinTheImage)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = WriteBmp("walk.bmp", 256, 96);
    struct Case {
        const char* Name;
        QString X, Width;
        TImportSpin Spin;
        bool Up;
        bool Taken;
        Stored After;
    };
    // Width 96 goes to 104 or 88, a step of 8. At X 160 the region already ends at 160 + 96 = 256,
    // so one pixel more of X or 8 more of Width is refused. Width 8 cannot go down, as that would
    // leave 0. Height 96 goes down by 3 to 93, but 99 would exceed the 96 rows of the image.
    const Case cases[] = {
        {"width up one column", "0", "96", TImportSpin::Width, true, true, {0, 0, 104, 96, 8, 3}},
        {"width down one column", "0", "96", TImportSpin::Width, false, true, {0, 0, 88, 96, 8, 3}},
        {"width up past the edge", "160", "96", TImportSpin::Width, true, false, {160, 0, 96, 96, 8, 3}},
        {"width down to nothing", "0", "8", TImportSpin::Width, false, false, {0, 0, 8, 96, 8, 3}},
        {"x up", "10", "96", TImportSpin::X, true, true, {11, 0, 96, 96, 8, 3}},
        {"x down below 0", "0", "96", TImportSpin::X, false, false, {0, 0, 96, 96, 8, 3}},
        {"x up past the edge", "160", "96", TImportSpin::X, true, false, {160, 0, 96, 96, 8, 3}},
        {"y down below 0", "0", "96", TImportSpin::Y, false, false, {0, 0, 96, 96, 8, 3}},
        {"height down one row", "0", "96", TImportSpin::Height, false, true, {0, 0, 96, 93, 8, 3}},
        {"height up past the edge", "0", "96", TImportSpin::Height, true, false, {0, 0, 96, 96, 8, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // A fresh child and import per case, so that no case starts from the values or the grid
        // another one left.
        TChild child(&Host, &Env, "NONAME1");
        TImport import(child);
        import.BeginImport(Dir.filePath("walk.bmp"));
        import.Fields.X = c.X;
        import.Fields.Width = c.Width;
        import.ApplyImportValues();

        EXPECT_EQ(import.Spin(c.Spin, c.Up), c.Taken);
        EXPECT_EQ((Stored{child.ImportX(), child.ImportY(), child.ImportWidth(), child.ImportHeight(),
                          child.ImportNoInRow(), child.ImportNoOfRows()}),
                  c.After);
        // The texts must agree with the stored values after a refused step as well as after one
        // that was taken.
        EXPECT_EQ(import.Fields.Width, QString::number(c.After.Width));
        EXPECT_EQ(import.Fields.X, QString::number(c.After.X));
        // Exactly one grid, that of the values now stored.
        EXPECT_EQ(child.Image(), WithGrid(original, c.After.X, c.After.Y, c.After.Width / 8, c.After.Height / 3, 8, 3));
    }
}

// CheckField brings one text into range, measured against the other texts as typed and not against
// the stored values. The exception is the frame count, whose limit is the stored 8 * 3 = 24.
TEST_F(ImportTest, FieldChecks)
{
    ASSERT_TRUE(Dir.isValid());
    Begin("walk.bmp", 256, 96);
    struct Case {
        TImportField Field;
        QString Text;
        // An empty entry stands in the place of the field under test and is overwritten with Text
        // before the check runs.
        QString X, Y, Width, Height;  // partner texts
        QString After;
    };
    // The upper limit is the image size minus the partner: X at most 256 - 96 = 160, Y at most 96
    // - 48 = 48, Width at most 256 - 100 = 156, Height at most 96 - 10 = 86. With Width 300 the
    // limit for X is 256 - 300 = -44, and -5 lies above it, so the result is -44 and not 0. A text
    // within its limits is left as typed, which is why $18 does not become 24.
    const Case cases[] = {
        {TImportField::X, "300", "", "0", "96", "96", "160"},
        {TImportField::X, "-5", "", "0", "96", "96", "0"},
        {TImportField::X, "20", "", "0", "96", "96", "20"},
        // Too large comes first, even when the result is negative.
        {TImportField::X, "-5", "", "0", "300", "96", "-44"},
        {TImportField::Y, "90", "0", "", "96", "48", "48"},
        {TImportField::Y, "-1", "0", "", "96", "48", "0"},
        {TImportField::Width, "300", "100", "0", "", "96", "156"},
        {TImportField::Width, "0", "0", "0", "", "96", "1"},
        {TImportField::Width, "-3", "0", "0", "", "96", "1"},
        {TImportField::Height, "100", "0", "10", "96", "", "86"},
        {TImportField::Height, "0", "0", "0", "96", "", "1"},
        {TImportField::NoInRow, "0", "0", "0", "96", "96", "1"},
        {TImportField::NoInRow, "-2", "0", "0", "96", "96", "1"},
        {TImportField::NoInRow, "5", "0", "0", "96", "96", "5"},
        {TImportField::NoOfRows, "0", "0", "0", "96", "96", "1"},
        {TImportField::NoOfFrames, "100", "0", "0", "96", "96", "24"},
        {TImportField::NoOfFrames, "0", "0", "0", "96", "96", "1"},
        {TImportField::NoOfFrames, "10", "0", "0", "96", "96", "10"},
        {TImportField::NoOfFrames, "$18", "0", "0", "96", "96", "$18"},  // 24 in hex: within the limit
    };
    // Returns a reference, so the same lookup serves to type the text before the check and to read
    // it afterwards.
    auto text = [this](TImportField f) -> QString& {
        switch (f) {
        case TImportField::NoInRow: return Import.Fields.NoInRow;
        case TImportField::NoOfRows: return Import.Fields.NoOfRows;
        case TImportField::X: return Import.Fields.X;
        case TImportField::Y: return Import.Fields.Y;
        case TImportField::Width: return Import.Fields.Width;
        case TImportField::Height: return Import.Fields.Height;
        case TImportField::NoOfFrames: break;
        }
        return Import.Fields.NoOfFrames;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Text.toStdString() + " -> " + c.After.toStdString());
        Import.Fields.X = c.X;
        Import.Fields.Y = c.Y;
        Import.Fields.Width = c.Width;
        Import.Fields.Height = c.Height;
        // Must come after the four partner texts are set, or the empty entry in the table would
        // replace the text under test.
        text(c.Field) = c.Text;
        Import.CheckField(c.Field);
        EXPECT_EQ(text(c.Field), c.After);
    }

    // A text that is no number stops the check and stays as typed.
    Import.Fields.X = "12a";
    EXPECT_EQ(ThrownMessage([&] { Import.CheckField(TImportField::X); }), "'12a' is not a valid integer value");
    EXPECT_EQ(Import.Fields.X, "12a");
    Import.Fields.X = "0";
    Import.Fields.Width = "wide";
    // X itself is valid here. Its check still fails because the limit for X needs the Width text
    // as a number.
    EXPECT_EQ(ThrownMessage([&] { Import.CheckField(TImportField::X); }), "'wide' is not a valid integer value");
}

// The stored counts are still 8 and 3, so 100 is lowered to 24. Had the typed 2 been used, the
// limit would have been 2 * 3 = 6.
TEST_F(ImportTest, NoFramesLimitComesFromTheStoredCounts)
{
    ASSERT_TRUE(Dir.isValid());
    Begin("walk.bmp", 256, 96);
    Import.Fields.NoInRow = "2";  // typed, not yet read
    Import.Fields.NoOfFrames = "100";
    Import.CheckField(TImportField::NoOfFrames);
    EXPECT_EQ(Import.Fields.NoOfFrames, "24");
}

TEST_F(ImportTest, OkWithTenFramesTakesTheFirstRowAndTwoOfTheSecond)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("walk.bmp", 256, 96);
    // With this off, Confirm takes the frame count from the No Frames text instead of working it
    // out from the grid.
    Import.Fields.LetQuarnCalculate = false;
    Import.Fields.NoOfFrames = "10";
    Import.Confirm();
    ASSERT_EQ(Child.FrameCount(), 10);
    ASSERT_EQ(Child.List().Count(), 10);
    // Tiles are cut row by row: frame 7 is the last of the first row at x = 7 * 32 = 224, and
    // frame 8 starts again at x = 0 in the row at y = 32.
    EXPECT_EQ(static_cast<const Bitmap&>(*Child.List().Frame(7)), Tile(original, 224, 0, 32, 32));
    EXPECT_EQ(static_cast<const Bitmap&>(*Child.List().Frame(8)), Tile(original, 0, 32, 32, 32));
    EXPECT_EQ(static_cast<const Bitmap&>(*Child.List().Frame(9)), Tile(original, 32, 32, 32, 32));
    EXPECT_EQ(Child.List().Text(9), "walk-009");
}

// CheckField would raise 0 or -3 to 1, but it is not called here, and Confirm takes a count below
// one as no frames. Such an import still completes: nothing is pending any more and the document
// counts as modified.
TEST_F(ImportTest, OkWithoutLetQuarnCalculateCutsTheTypedCount)
{
    ASSERT_TRUE(Dir.isValid());
    WriteBmp("walk.bmp", 256, 96);
    const struct {
        const char* Typed;
        int Frames;
    } cases[] = {
        {"0", 0},  // no frames at all, not one
        {"-3", 0},
        {"1", 1},
        {"10", 10},
        {"24", 24},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Typed);
        TChild child(&Host, &Env, "NONAME1");
        TImport import(child);
        import.BeginImport(Dir.filePath("walk.bmp"));
        import.Fields.LetQuarnCalculate = false;
        import.Fields.NoOfFrames = c.Typed;
        import.Confirm();
        EXPECT_EQ(child.FrameCount(), c.Frames);
        EXPECT_EQ(child.List().Count(), c.Frames);
        EXPECT_FALSE(child.ImportPending());
        EXPECT_TRUE(child.Modified());
    }
}

TEST_F(ImportTest, OkNeverCutsMoreFramesThanTheRegionHolds)
{
    ASSERT_TRUE(Dir.isValid());
    Begin("walk.bmp", 256, 96);
    Import.Fields.LetQuarnCalculate = false;
    Import.Fields.NoOfFrames = "24";
    // 24 passes this check because the stored grid is still 8 by 3. Lowering the counts afterwards
    // does not check the text again, so Confirm has to apply the limit of 2 * 2 = 4 itself.
    Import.CheckField(TImportField::NoOfFrames);
    // The counts are lowered after No Frames was checked.
    Import.Fields.NoInRow = "2";
    Import.Fields.NoOfRows = "2";
    Import.ApplyImportValues();
    Import.Confirm();
    EXPECT_EQ(Child.FrameCount(), 4);
    EXPECT_EQ(Child.List().Count(), 4);
    // The region is still 256 by 96, so two tiles each way measure 256 / 2 = 128 by 96 / 2 = 48.
    EXPECT_EQ(Child.FrameWidth(), 128);
    EXPECT_EQ(Child.FrameHeight(), 48);
}

TEST_F(ImportTest, NamesKeepThreeDigitsSoTheThousandthRepeatsTheFirst)
{
    ASSERT_TRUE(Dir.isValid());
    WriteBmp("strip.bmp", 1001, 1);
    // The counts are set before BeginImport, which applies them at once. With the default of 3
    // rows, a picture one pixel high would be refused.
    Import.Fields.NoInRow = "1001";
    Import.Fields.NoOfRows = "1";
    Import.BeginImport(Dir.filePath("strip.bmp"));
    Import.Confirm();
    ASSERT_EQ(Child.List().Count(), 1001);
    EXPECT_EQ(Child.List().Text(0), "strip-000");
    EXPECT_EQ(Child.List().Text(999), "strip-999");
    // Index 1000 keeps its last three digits, so list names are not unique and cannot identify a
    // frame.
    EXPECT_EQ(Child.List().Text(1000), "strip-000");
}

TEST_F(ImportTest, InvalidTextLeavesValuesAndOutlinesAsTheyWere)
{
    ASSERT_TRUE(Dir.isValid());
    Begin("walk.bmp", 256, 96);
    // Moves the state away from the defaults, to tiles of 128 / 8 = 16 pixels, so that a silent
    // return to the default values would be noticed.
    Import.Fields.Width = "128";
    Import.ApplyImportValues();
    const Stored before = Values();
    const Bitmap shown = Child.Image();

    // Each of the six texts, also the last one read.
    for (QString TImportFields::*field : {&TImportFields::X, &TImportFields::Y, &TImportFields::Width,
                                          &TImportFields::Height, &TImportFields::NoInRow, &TImportFields::NoOfRows}) {
        const QString good = Import.Fields.*field;
        // X 64 with Width 128 ends at 192, inside the image, so it would be accepted by itself. If
        // the texts were stored one at a time, it would show up in Values even though a later text
        // fails. When X is the field under test, the next line replaces it.
        Import.Fields.X = "64";  // a valid change in another field must not half-apply
        Import.Fields.*field = "x1";
        EXPECT_EQ(ThrownMessage([&] { Import.ApplyImportValues(); }), "'x1' is not a valid integer value");
        EXPECT_EQ(Values(), before);
        EXPECT_EQ(Child.Image(), shown);
        Import.Fields.*field = good;
        Import.Fields.X = "0";
    }

    // OK with a No Frames text that is no number cuts nothing.
    Import.Fields.LetQuarnCalculate = false;
    // The count has to be read before anything is cut or the outlines are removed, because a
    // failure must leave the import pending with its grid still shown.
    Import.Fields.NoOfFrames = "ten";
    EXPECT_EQ(ThrownMessage([&] { Import.Confirm(); }), "'ten' is not a valid integer value");
    EXPECT_TRUE(Child.ImportPending());
    EXPECT_EQ(Child.FrameCount(), 0);
    EXPECT_EQ(Child.List().Count(), 0);
    EXPECT_EQ(Child.Image(), shown);
    EXPECT_FALSE(Child.Modified());
}

// A tile needs at least one pixel each way. Here 5 / 8 and 2 / 3 both come to 0, and the width is
// the one reported.
TEST_F(ImportTest, TilesOfNoSizeAreRefused)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = WriteBmp("tiny.bmp", 5, 2);
    EXPECT_EQ(ThrownMessage([&] { Import.BeginImport(Dir.filePath("tiny.bmp")); }),
              "Width 5 is too small for 8 tiles in a row");
    // The bitmap waits, without a grid, and OK has nothing to cut with.
    EXPECT_TRUE(Child.ImportPending());
    // The picture is already in place when the values are refused, so better counts can still be
    // applied without loading the file again.
    EXPECT_EQ(Child.Image(), original);
    EXPECT_FALSE(Child.OutlinesShown());
    EXPECT_EQ(ThrownMessage([&] { Import.Confirm(); }), "There are no valid tiling values to import with");
    EXPECT_EQ(Child.List().Count(), 0);

    Import.Fields.NoInRow = "5";
    EXPECT_EQ(ThrownMessage([&] { Import.ApplyImportValues(); }), "Height 2 is too small for 3 rows");
    Import.Fields.NoOfRows = "2";
    Import.ApplyImportValues();
    // Five tiles in a row and two rows fit 5 by 2 pixels exactly, with tiles of a single pixel.
    EXPECT_EQ(Child.Image(), WithGrid(original, 0, 0, 1, 1, 5, 2));
    Import.Confirm();
    EXPECT_EQ(Child.FrameCount(), 10);
    EXPECT_EQ(Child.FrameWidth(), 1);
}

// Spin reads the count texts even though nothing has applied them. 0 and -4 both become 1, so the
// whole 96 by 96 region is one tile; X then moves from 0 to 1, and the corrected counts are
// written back to the texts.
TEST_F(ImportTest, SpinWithAnUncheckedCountBelowOneReadsItAsOne)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("walk.bmp", 256, 96);
    Import.Fields.Width = "96";
    Import.ApplyImportValues();
    Import.Fields.NoInRow = "0";
    Import.Fields.NoOfRows = "-4";
    EXPECT_TRUE(Import.Spin(TImportSpin::X, true));
    EXPECT_EQ(Values(), (Stored{1, 0, 96, 96, 1, 1}));
    EXPECT_EQ(Import.Fields.NoInRow, "1");
    EXPECT_EQ(Import.Fields.NoOfRows, "1");
    EXPECT_EQ(Child.Image(), WithGrid(original, 1, 0, 96, 96, 1, 1));
}

// ApplyImportValues accepts these numbers: 2147483647 / 1000000000 gives tiles 2 pixels wide, and
// 2000000000 / 2000000000 gives them 1 high. The grid then has 2 * 10^18 tiles, far more than 32
// bits can count, so drawing must not visit each tile and Confirm must refuse before cutting.
TEST_F(ImportTest, HugeTypedValuesNeitherHangNorLeaveOutlines)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("walk.bmp", 256, 96);
    // Set without leaving the fields: nothing checked them.
    Import.Fields.X = "-100";
    Import.Fields.Width = "2147483647";
    Import.Fields.NoInRow = "1000000000";
    Import.Fields.Height = "2000000000";
    Import.Fields.NoOfRows = "2000000000";
    Import.ApplyImportValues();
    const Bitmap shown = Child.Image();
    EXPECT_EQ(ThrownMessage([&] { Import.Confirm(); }).contains("too large"), true);
    EXPECT_TRUE(Child.ImportPending());
    EXPECT_EQ(Child.Image(), shown);

    // Going back to an ordinary grid shows that the outlines of the huge one were removed
    // completely, since a leftover pixel would make the pictures differ.
    Import.Fields = TImportFields();
    Import.Fields.Width = "256";
    Import.Fields.Height = "96";
    Import.ApplyImportValues();
    EXPECT_EQ(Child.Image(), WithGrid(original, 0, 0, 32, 32, 8, 3));
}

// The tile begins 16 pixels left of the image, so its columns 0 to 15 have no source and turn
// white, and column 16 is column 0 of the image.
TEST_F(ImportTest, RegionPartlyOutsideTheImageCutsBackgroundThere)
{
    ASSERT_TRUE(Dir.isValid());
    const Bitmap original = Begin("walk.bmp", 256, 96);
    Import.Fields.X = "-16";
    Import.Fields.NoInRow = "1";
    Import.Fields.NoOfRows = "1";
    Import.Fields.Width = "32";
    Import.Fields.Height = "32";
    Import.ApplyImportValues();
    EXPECT_EQ(Child.Image(), WithGrid(original, -16, 0, 32, 32, 1, 1));
    Import.Confirm();
    const Bitmap& frame = *Child.List().Frame(0);
    EXPECT_EQ(frame.Pixel(15, 5), Bitmap::White);
    EXPECT_EQ(frame.Pixel(16, 5), original.Pixel(0, 5));
}

// BeginImport sets the title and the pending state before the load fails, so the child is left
// pending with a 1 by 1 placeholder picture. The import has to cope with that state: leaving a
// field stays quiet, while applying, spinning and OK throw.
TEST_F(ImportTest, ALoadErrorLeavesThePendingImportWithNothingToCut)
{
    ASSERT_TRUE(Dir.isValid());
    QFile junk(Dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a bitmap at all");
    junk.close();
    // Bitmaps 0 pixels wide or high hold no tile either.
    Bitmap(0, 96).SaveToFile(Dir.filePath("narrow.bmp"));
    Bitmap(256, 0).SaveToFile(Dir.filePath("flat.bmp"));

    for (const char* name : {"junk.bmp", "narrow.bmp", "flat.bmp"}) {
        SCOPED_TRACE(name);
        TChild child(&Host, &Env, "NONAME1");
        TImport import(child);
        EXPECT_EQ(ThrownMessage([&] { import.BeginImport(Dir.filePath(name)); }), "Bitmap image is not valid");
        EXPECT_TRUE(child.ImportPending());
        // Dropping the last four characters removes the extension, so junk.bmp gives the title
        // junk.
        EXPECT_EQ(child.Title(), QString(name).chopped(4));
        EXPECT_FALSE(child.Modified());
        EXPECT_FALSE(import.Loaded());
        EXPECT_EQ(child.Image(), Bitmap(1, 1));

        // Leaving a field says nothing and changes no text: no message about
        // fields the user did not touch.
        const TImportFields before = import.Fields;
        for (TImportField f : {TImportField::NoInRow, TImportField::NoOfRows, TImportField::X, TImportField::Y,
                               TImportField::Width, TImportField::Height, TImportField::NoOfFrames}) {
            // ThrownMessage gives this marker text when the call returns normally, so a quiet call
            // can be compared like a failing one.
            EXPECT_EQ(ThrownMessage([&] { import.FieldDone(f); }), "<nothing thrown>");
        }
        EXPECT_EQ(import.Fields.Width, before.Width);
        EXPECT_EQ(import.Fields.NoInRow, before.NoInRow);
        EXPECT_EQ(import.Fields.X, before.X);

        // Everything that would apply or cut says why it cannot.
        const std::pair<const char*, std::function<void()>> acts[] = {
            {"Set", [&] { import.ApplyImportValues(); }},
            {"spin X", [&] { import.Spin(TImportSpin::X, true); }},
            {"spin Width", [&] { import.Spin(TImportSpin::Width, false); }},
            {"OK", [&] { import.Confirm(); }},
        };
        for (const auto& [what, act] : acts)
            EXPECT_EQ(ThrownMessage(act), "There is no bitmap to import") << what;
        EXPECT_EQ(child.List().Count(), 0);
        EXPECT_TRUE(child.ImportPending());
        EXPECT_EQ(child.Image(), Bitmap(1, 1));
    }

    // A file that cannot be opened is reported with its path, unlike one that opens but holds no
    // usable bitmap.
    EXPECT_EQ(ThrownMessage([&] { Import.BeginImport(Dir.filePath("missing.bmp")); }),
              "Cannot open file " + Dir.filePath("missing.bmp"));
}

}  // namespace

namespace {

// OK is one undo step: undone, the picture waits again with its grid and no
// frame is left; redone, the same frames come back.
TEST_F(ImportTest, UndoOfOkPutsTheImportBackPending)
{
    ASSERT_TRUE(Dir.isValid());
    Begin("walk.bmp", 64, 32);
    // The default grid of 8 by 3 on 64 by 32 pixels has tiles of 8 by 10, and the region height
    // becomes 30.
    const std::vector<uint32_t> withGrid = Child.Image().Pixels();
    Import.Fields.NoInRow = "4";
    Import.Fields.NoOfRows = "2";
    Import.ApplyImportValues();
    const std::vector<uint32_t> shown = Child.Image().Pixels();
    // The two grids must look different, or the comparison after the undo could not tell which of
    // them came back.
    ASSERT_NE(shown, withGrid);
    Import.Confirm();
    ASSERT_EQ(Child.FrameCount(), 8);
    // These are pointers, so the comparison after the redo requires the very same frame objects
    // and not equal copies.
    const std::vector<const TXBitmap*> frames = Child.FrameOrder();
    ASSERT_EQ(Child.UndoStack()->count(), 1);
    EXPECT_EQ(Child.UndoStack()->undoText(), "Import");

    Child.UndoStack()->undo();
    EXPECT_TRUE(Child.ImportPending());
    EXPECT_FALSE(Child.Modified());
    EXPECT_EQ(Child.FrameCount(), 0);
    EXPECT_EQ(Child.List().Count(), 0);
    EXPECT_EQ(Child.FrameWidth(), 0);
    // The row length returns to its value from before the import instead of keeping the 4 of the
    // grid.
    EXPECT_EQ(Child.NoInRow(), 7);
    EXPECT_EQ(Child.Image().Pixels(), shown);
    EXPECT_EQ(Child.Image().Width(), 64);

    Child.UndoStack()->redo();
    EXPECT_FALSE(Child.ImportPending());
    EXPECT_TRUE(Child.Modified());
    EXPECT_EQ(Child.FrameOrder(), frames);
    EXPECT_EQ(Child.FrameWidth(), 16);
    EXPECT_EQ(Child.FrameHeight(), 15);  // the height was rounded to 30 for 3 rows
    EXPECT_EQ(Child.List().Text(7), "walk-007");
    EXPECT_FALSE(Child.TakeCommandError());

    // And OK again after the undo cuts afresh.
    Child.UndoStack()->undo();
    Import.Confirm();
    EXPECT_EQ(Child.FrameCount(), 8);
    // A new command pushed after an undo replaces the undone one on the stack, so the count stays
    // at one.
    EXPECT_EQ(Child.UndoStack()->count(), 1);
}

}  // namespace

namespace {

// Undone, OK gives back the picture that waited before it, pixel for pixel,
// though only what lies outside the cut cells is kept: the frames fill
// their cells again and the grid is drawn anew. Also after a redo, and
// where the list's order is not the order of the cut (names repeat after
// a thousand frames and the list sorts them). Each case is cut for the
// plain and for a cropped view: a grid as wide as the picture is then cut
// in the picture's own memory, which must give the same frames.
TEST_F(ImportTest, UndoneOkGivesBackThePendingPictureExactly)
{
    ASSERT_TRUE(Dir.isValid());
    // Cut is the expected number of frames, normally the tiles in a row times the rows. In the
    // second case, cells of 64 / 4 = 16 by 30 / 3 = 10 leave 6 columns and 7 rows of the sheet
    // outside the grid, which the undo has to bring back as well.
    const struct {
        const char* Name;
        int Width, Height;
        const char *X, *Y, *RegionWidth, *RegionHeight, *NoInRow, *NoOfRows;
        const char* Frames;  // typed count; nullptr lets the import count
        bool Sorted;
        int Cut;
    } cases[] = {
        {"grid covers the sheet", 64, 32, "0", "0", "64", "32", "4", "2", nullptr, false, 8},
        {"rest right and below", 70, 37, "0", "0", "64", "30", "4", "3", nullptr, false, 12},
        {"grid at an offset", 70, 40, "5", "3", "60", "30", "3", "2", nullptr, false, 6},
        {"one tile", 50, 40, "7", "9", "20", "11", "1", "1", nullptr, false, 1},
        {"fewer frames than tiles", 64, 48, "0", "0", "64", "48", "4", "3", "6", false, 6},
        {"no frames", 32, 32, "0", "0", "32", "32", "2", "2", "0", false, 0},
        {"grid past the left and top", 40, 30, "-6", "-4", "30", "20", "2", "2", nullptr, false, 4},
        {"grid past the right and bottom", 40, 30, "30", "25", "20", "10", "2", "1", nullptr, false, 2},
        {"sorted list of repeating names", 40, 30, "0", "0", "40", "30", "40", "30", nullptr, true, 1200},
        {"as wide as the sheet, lower", 64, 40, "0", "3", "64", "30", "4", "3", nullptr, false, 12},
        {"large cells as wide as the sheet", 160, 121, "0", "0", "160", "120", "2", "2", nullptr, false, 4},
        // Enough frames for the cut to draw the cropped view itself.
        {"many small cells as wide as the sheet", 30, 900, "0", "0", "30", "900", "10", "300", nullptr, false, 3000},
    };
    for (const auto& c : cases)
    for (const bool cropped : {false, true}) {
        SCOPED_TRACE(std::string(c.Name) + (cropped ? ", cropped view" : ""));
        const Bitmap original = WriteBmp("sheet.bmp", c.Width, c.Height);
        // Each run has its own environment because the sort setting differs. It is declared before
        // the child, which is given its address.
        TEnvironment env;
        env.AutomaticSort = c.Sorted;
        TChild child(&Host, &env, "NONAME1");
        if (cropped) {
            TFrameSetSettings settings = child.Settings();
            settings.ViewMode = 1;
            settings.Crop.Border = 1;
            child.LoadSettings(settings);
        }
        TImport import(child);
        import.BeginImport(Dir.filePath("sheet.bmp"));
        import.Fields.X = c.X;
        import.Fields.Y = c.Y;
        import.Fields.Width = c.RegionWidth;
        import.Fields.Height = c.RegionHeight;
        import.Fields.NoInRow = c.NoInRow;
        import.Fields.NoOfRows = c.NoOfRows;
        if (c.Frames) {
            import.Fields.LetQuarnCalculate = false;
            import.Fields.NoOfFrames = c.Frames;
        }
        import.ApplyImportValues();
        // Taken after the values are applied, so it includes the grid. This is the picture both
        // undos must reproduce.
        const Bitmap pending = child.Image();
        import.Confirm();
        ASSERT_EQ(child.FrameCount(), c.Cut);
        ASSERT_FALSE(child.ImportPending());
        // The view the cut may have drawn itself is the one a render draws.
        const Bitmap view = child.Image();
        // Draws the view again from the frames, so a difference between this and the picture
        // Confirm left behind shows up here.
        child.RenderView();
        EXPECT_EQ(child.Image(), view);
        const std::vector<const TXBitmap*> frames = child.FrameOrder();
        // The pixels are copied because the last OK cuts anew, and its frames are compared by
        // content and not by address.
        std::vector<std::vector<uint32_t>> pixels;
        for (const TXBitmap* frame : frames)
            pixels.push_back(frame->Pixels());
        // In the list's order the frames are the cells, where nothing sorts.
        const int x0 = child.ImportX(), y0 = child.ImportY(), perRow = child.ImportNoInRow();
        for (size_t i = 0; i < frames.size() && !c.Sorted; ++i) {
            const Bitmap& frame = *frames[i];
            // In the case with the offset, cells are 60 / 3 = 20 by 30 / 2 = 15 pixels. Frame 4 is
            // column 1 of row 1, so it starts at x = 5 + 20 = 25 and y = 3 + 15 = 18.
            const int x = x0 + int(i) % perRow * frame.Width(), y = y0 + int(i) / perRow * frame.Height();
            // Where a cell reaches past the sheet, its pixels keep the fill of a new bitmap, and
            // the cut frame must show the same there.
            Bitmap cell(frame.Width(), frame.Height());
            for (int v = 0; v < cell.Height(); ++v)
                for (int u = 0; u < cell.Width(); ++u)
                    if (x + u >= 0 && x + u < original.Width() && y + v >= 0 && y + v < original.Height())
                        cell.SetPixel(u, v, original.Pixel(x + u, y + v));
            ASSERT_EQ(frame, cell) << "frame " << i;
        }

        child.UndoStack()->undo();
        EXPECT_TRUE(child.ImportPending());
        EXPECT_EQ(child.FrameCount(), 0);
        EXPECT_EQ(child.Image(), pending);
        child.UndoStack()->redo();
        EXPECT_EQ(child.FrameOrder(), frames);
        // The second undo starts from redone frames, so it shows that the redo left the kept rest
        // of the picture intact.
        child.UndoStack()->undo();
        EXPECT_EQ(child.Image(), pending);
        EXPECT_FALSE(child.TakeCommandError());

        // The grid the picture holds again is the one a new OK erases.
        import.Confirm();
        // If the redrawn grid were off by one pixel, erasing it would leave marks inside the
        // cells, and the new frames would differ from the first ones.
        ASSERT_EQ(child.FrameCount(), c.Cut);
        const std::vector<const TXBitmap*> again = child.FrameOrder();
        for (size_t i = 0; i < again.size(); ++i)
            ASSERT_EQ(again[i]->Pixels(), pixels[i]) << i;
    }
}

}  // namespace
