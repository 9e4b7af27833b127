/*
 * Draws small sets of marked frames into a child's picture and checks its size, tile positions and
 * pixels. A test writes settings straight into the child's fields through Internals, which redraws
 * nothing, and then calls RenderView or SetViewMode to rebuild the picture. View mode 0 shows
 * whole frames, 1 the cropped frames, and 2 whole frames with the crop outlined. Marked gives the
 * colour expected at one position of one frame, so a shifted tile fails the comparison. Later
 * tests compare two rebuilds with each other, or check what a refused view or failed export leaves
 * behind.
 */
#include "tests/support/frame_fixtures.h"
#include "tests/support/child_test_access.h"

#include "frameset/exception.h"

#include <QDir>
#include <functional>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
class Render : public ::testing::Test {
protected:
    // The child is given pointers to host and env, so both are declared before it: they are built
    // first and destroyed last.
    ChildHost host;
    TEnvironment env;
    TChild child{&host, &env, "NONAME1"};
};

// True when every pixel of r in the view is white.
bool AllWhite(const Bitmap& image, const TRect& r)
{
    for (int y = r.Top; y < r.Bottom; ++y)
        for (int x = r.Left; x < r.Right; ++x)
            if (image.Pixel(x, y) != Bitmap::White)
                return false;
    return true;
}

// The tile at (tx, ty) shows pixels (sx, sy).. of frame f, w by h of them.
void ExpectTile(const Bitmap& image, int tx, int ty, int f, int sx, int sy, int w, int h)
{
    // A failed ASSERT leaves this helper at its first wrong pixel but not the calling test, which
    // goes on to the next tile.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            ASSERT_EQ(image.Pixel(tx + x, ty + y), Marked(f, sx + x, sy + y))
                << "frame " << f << " at " << x << "," << y;
}
}  // namespace

TEST_F(Render, NoFramesGiveOneWhitePixel)
{
    child.RenderView();
    EXPECT_EQ(child.Image().Width(), 1);
    EXPECT_EQ(child.Image().Height(), 1);
    EXPECT_EQ(child.Image().Pixel(0, 0), Bitmap::White);
}

TEST_F(Render, UncroppedLayoutSevenPerRow)
{
    AddMarkedFrames(child, 10, 32, 32);
    child.RenderView();
    ASSERT_EQ(child.Image().Width(), 224);
    ASSERT_EQ(child.Image().Height(), 64);
    for (int i = 0; i < 10; ++i)
        ExpectTile(child.Image(), 32 * (i % 7), 32 * (i / 7), i, 0, 0, 32, 32);
    // Frame 9 stands in column 9 % 7 = 2 of row 9 / 7 = 1, so its corner is (64, 32). The four
    // cells to its right stay white.
    EXPECT_EQ(child.List().Frame(9)->TileRect(child, 9), (TRect{64, 32, 96, 64}));
    EXPECT_TRUE(AllWhite(child.Image(), TRect{96, 32, 224, 64}));
}

TEST_F(Render, ViewSizes)
{
    // The width follows the fullest row: 5 frames at 7 per row give 5 * 32 = 160, while 8 give 7 *
    // 32 = 224 and a second row.
    const struct {
        int frames, perRow;
        int width, height;
    } cases[] = {{5, 7, 160, 32}, {7, 7, 224, 32}, {8, 7, 224, 64}, {3, 1, 32, 96}, {1, 7, 32, 32}};
    for (const auto& c : cases) {
        TChild fresh(&host, &env, "x");
        AddMarkedFrames(fresh, c.frames, 32, 32);
        Internals(fresh).FNoInRow = c.perRow;
        fresh.RenderView();
        EXPECT_EQ(fresh.Image().Width(), c.width) << c.frames << "/" << c.perRow;
        EXPECT_EQ(fresh.Image().Height(), c.height) << c.frames << "/" << c.perRow;
    }
}

TEST_F(Render, CroppedByBorder)
{
    AddMarkedFrames(child, 10, 32, 32);
    Internals(child).FBorder = 4;
    child.SetViewMode(1);
    // The border comes off both sides, leaving 32 - 2 * 4 = 24 pixels, and the tiles close up to
    // that size.
    ASSERT_EQ(child.Image().Width(), 7 * 24);
    ASSERT_EQ(child.Image().Height(), 2 * 24);
    for (int i = 0; i < 10; ++i)
        ExpectTile(child.Image(), 24 * (i % 7), 24 * (i / 7), i, 4, 4, 24, 24);
}

TEST_F(Render, CroppedByRectangle)
{
    AddMarkedFrames(child, 3, 32, 32);
    Internals(child).FUseBorder = false;
    Internals(child).FCropX = 8;
    Internals(child).FCropY = 8;
    Internals(child).FCropWidth = 16;
    Internals(child).FCropHeight = 16;
    child.SetViewMode(1);
    ASSERT_EQ(child.Image().Width(), 48);
    ASSERT_EQ(child.Image().Height(), 16);
    for (int i = 0; i < 3; ++i)
        ExpectTile(child.Image(), 16 * i, 0, i, 8, 8, 16, 16);
}

TEST_F(Render, DefaultRectangleGivesOnePixelTiles)
{
    AddMarkedFrames(child, 7, 32, 32);
    Internals(child).FUseBorder = false;  // explicit values are still 0, 0, 1, 1
    child.SetViewMode(1);
    ASSERT_EQ(child.Image().Width(), 7);
    ASSERT_EQ(child.Image().Height(), 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(child.Image().Pixel(i, 0), Marked(i, 0, 0));
}

TEST_F(Render, PreviewOutlinesToggleWithoutResidue)
{
    AddMarkedFrames(child, 10, 32, 32);
    Internals(child).FBorder = 4;
    child.RenderView();
    const Bitmap plain = child.Image();

    child.SetViewMode(2);
    const Bitmap preview = child.Image();
    EXPECT_NE(preview, plain);
    // Outline lies on the inner edge of (4,4)-(28,28) in every tile; the
    // pixels inside it and outside it are untouched.
    for (int i = 0; i < 10; ++i) {
        const int tx = 32 * (i % 7), ty = 32 * (i / 7);
        // One changed pixel along the top edge is enough, so the test does not depend on the
        // outline's colour or pattern.
        bool onEdge = false;
        for (int x = 4; x < 28; ++x)
            onEdge |= preview.Pixel(tx + x, ty + 4) != plain.Pixel(tx + x, ty + 4);
        EXPECT_TRUE(onEdge) << "no outline in tile " << i;
        EXPECT_EQ(preview.Pixel(tx + 3, ty + 3), plain.Pixel(tx + 3, ty + 3));
        EXPECT_EQ(preview.Pixel(tx + 16, ty + 16), plain.Pixel(tx + 16, ty + 16));
        EXPECT_EQ(preview.Pixel(tx + 28, ty + 28), plain.Pixel(tx + 28, ty + 28));
    }
    // A full rebuild in preview mode draws exactly one outline per tile.
    child.RenderView();
    EXPECT_EQ(child.Image(), preview);

    child.SetViewMode(0);
    EXPECT_EQ(child.Image(), plain);
}

TEST_F(Render, LargerFrameIsPlacedBySizeAndScaledWhenCropped)
{
    AddMarkedFrames(child, 1, 32, 32);
    AddMarkedFrames(child, 1, 40, 40);  // set size stays 32 by 32
    AddMarkedFrames(child, 1, 32, 32);
    child.RenderView();
    EXPECT_EQ(child.Image().Width(), 96);
    // A frame's left edge is its column times its own width, here 1 * 40 and not 32. It reaches to
    // 80 and so lies partly under frame 2, which starts at 64.
    EXPECT_EQ(child.List().Frame(1)->TileRect(child, 1), (TRect{40, 0, 80, 40}));
    EXPECT_EQ(child.Image().Pixel(40, 0), Marked(1, 0, 0));
    EXPECT_EQ(child.Image().Pixel(64, 31), Marked(2, 0, 31));  // frame 2 drawn last, on top

    Internals(child).FBorder = 4;
    child.SetViewMode(1);
    // Cropped tiles share one size, so the larger frame returns to the 24 pixel step: its 40 - 2 *
    // 4 = 32 pixels shrink to 24.
    const TRect tile = child.List().Frame(1)->TileRect(child, 1);
    EXPECT_EQ(tile, (TRect{24, 0, 48, 24}));
    EXPECT_EQ(child.Image().Pixel(24, 0), Marked(1, 4, 4));  // (4,4)-(36,36) scaled into 24 by 24
}

TEST_F(Render, DegenerateCropsNeverTouchOutsideAnImage)
{
    AddMarkedFrames(child, 4, 16, 16);
    Internals(child).FBorder = 8;  // 2 * border == frame width: no area
    child.SetViewMode(1);
    EXPECT_EQ(child.Image().Width(), 1);
    EXPECT_EQ(child.Image().Height(), 1);
    EXPECT_EQ(child.Image().Pixel(0, 0), Bitmap::White);

    Internals(child).FBorder = 12;  // negative size
    child.RenderView();
    EXPECT_EQ(child.Image().Width(), 1);

    // A rectangle reaching outside the frame shows white beyond the frame.
    Internals(child).FUseBorder = false;
    Internals(child).FCropX = 12;
    Internals(child).FCropY = -2;
    Internals(child).FCropWidth = 8;
    Internals(child).FCropHeight = 4;
    child.RenderView();
    // Four tiles of 8 by 4. Each takes x 12 to 19 and y -2 to 1 of a 16 by 16 frame, so just its
    // columns 0 to 3 in rows 2 and 3 hold frame pixels.
    ASSERT_EQ(child.Image().Width(), 32);
    ASSERT_EQ(child.Image().Height(), 4);
    EXPECT_EQ(child.Image().Pixel(0, 0), Bitmap::White);       // y = -2
    EXPECT_EQ(child.Image().Pixel(0, 2), Marked(0, 12, 0));    // y = 0
    EXPECT_EQ(child.Image().Pixel(4, 2), Bitmap::White);       // x = 16
    child.SetViewMode(0);
    const Bitmap plain = child.Image();
    child.SetViewMode(2);  // outlines reaching outside every tile
    EXPECT_NE(child.Image(), plain);
    child.SetViewMode(0);
    EXPECT_EQ(child.Image(), plain);
}

// A rebuild over the previous picture must give exactly what a rebuild from
// nothing gives, whatever changed in between.
TEST_F(Render, RebuildOverOldPictureEqualsFreshRebuild)
{
    AddMarkedFrames(child, 8, 16, 16);
    Internals(child).FBorder = 2;
    // The edits build on each other: each one runs on the row order, border and mode that the
    // earlier ones left.
    const std::vector<std::function<void()>> edits = {
        [&] { Internals(child).FList.Move(0, 7); },
        [&] { child.SetViewMode(2); },
        [&] { Internals(child).FList.Move(3, 1); },
        [&] { Internals(child).FBorder = 5; },
        [&] { child.SetViewMode(1); },
        [&] { Internals(child).FList.Move(7, 0); },
        [&] { child.SetViewMode(0); },
        [&] {
            AddMarkedFrames(child, 1, 20, 12);  // a frame of another size
        },
        [&] { child.SetViewMode(2); },
    };
    child.RenderView();
    for (size_t step = 0; step < edits.size(); ++step) {
        edits[step]();
        child.RenderView();
        // The picture after the edit is copied first; emptying FImage then makes the second render
        // start without old pixels.
        const Bitmap incremental = child.Image();
        Internals(child).FImage.SetSize(0, 0);
        child.RenderView();
        EXPECT_EQ(incremental, child.Image()) << "after edit " << step;
    }
}

TEST_F(Render, PerRowBelowOneIsTreatedAsOne)
{
    AddMarkedFrames(child, 3, 8, 8);
    // Both count as one column, 8 wide and 3 * 8 = 24 high. Used as it stands, 0 would be a
    // divisor when a frame number is split into row and column.
    for (int perRow : {0, -5}) {
        Internals(child).FNoInRow = perRow;
        child.RenderView();
        EXPECT_EQ(child.Image().Width(), 8);
        EXPECT_EQ(child.Image().Height(), 24);
    }
}

TEST_F(Render, AbsurdCropSizeIsRefusedNotAllocated)
{
    AddMarkedFrames(child, 7, 8, 8);
    Internals(child).FUseBorder = false;
    Internals(child).FCropWidth = 1 << 20;
    Internals(child).FCropHeight = 1 << 20;
    // Mode 0 does not use the crop size, so this render succeeds and leaves a 7 * 8 = 56 by 8
    // picture to fall back on.
    child.RenderView();
    EXPECT_THROW(child.SetViewMode(1), Exception);
    // Nothing was allocated: the view keeps its last picture.
    EXPECT_EQ(child.Image().Width(), 56);
    EXPECT_EQ(child.Image().Height(), 8);
}

TEST_F(Render, ExportWritesCroppedViewWithoutOutlinesAndKeepsPreview)
{
    QTemporaryDir dir;
    AddMarkedFrames(child, 10, 32, 32);
    Internals(child).FBorder = 4;
    child.RenderView();
    child.SetViewMode(2);
    const Bitmap preview = child.Image();

    const QString path = dir.filePath("sheet.bmp");
    child.ExportImage(path);
    EXPECT_EQ(child.ViewMode(), 2);
    EXPECT_EQ(child.Image(), preview);

    Bitmap written;
    written.LoadFromFile(path);
    // The outline runs along the inner edge of the crop, so comparing whole 24 by 24 tiles would
    // catch one that got into the file.
    ASSERT_EQ(written.Width(), 7 * 24);
    ASSERT_EQ(written.Height(), 2 * 24);
    for (int i = 0; i < 10; ++i)
        ExpectTile(written, 24 * (i % 7), 24 * (i / 7), i, 4, 4, 24, 24);
}

TEST_F(Render, FailedExportRestoresTheViewAndReportsTheFile)
{
    AddMarkedFrames(child, 2, 8, 8);
    child.RenderView();
    child.SetViewMode(2);
    const Bitmap preview = child.Image();
    const QString path = "/nonexistent-folder/x.bmp";
    try {
        child.ExportImage(path);
        FAIL() << "export to a missing folder succeeded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + path);
    }
    EXPECT_EQ(child.ViewMode(), 2);
    EXPECT_EQ(child.Image(), preview);
}

// Crop values typed anywhere in the 32-bit range must not overflow: the
// view either shows what fits or refuses a picture that would be too large.
TEST_F(Render, ExtremeCropValuesNeverOverflow)
{
    AddMarkedFrames(child, 3, 1, 1);
    // These would overflow 32-bit arithmetic: a border of INT32_MIN makes a tile 1 + 2 *
    // 2147483648 = 4294967297 wide, and INT32_MAX for both x and width puts the right edge at
    // 4294967294.
    const int32_t values[] = {INT32_MIN, INT32_MIN + 1, -0x0D000000, 0x0D000000, INT32_MAX};
    for (bool useBorder : {true, false}) {
        for (int32_t v : values) {
            Internals(child).FUseBorder = useBorder;
            Internals(child).FBorder = v;
            Internals(child).FCropX = v;
            Internals(child).FCropWidth = v;
            for (uint8_t mode : {uint8_t(1), uint8_t(2), uint8_t(0)}) {
                try {
                    child.SetViewMode(mode);
                    child.RenderView();
                } catch (const Exception& e) {
                    // Refusing a view as too large is the one Exception accepted here; a different
                    // message fails the test.
                    EXPECT_TRUE(e.Message().startsWith("A view of")) << e.what();
                }
                EXPECT_GE(child.Image().Width(), 1);
            }
        }
    }
}

// Export and save put the window's mode back when they are done. When that
// mode's view cannot be built (too large), the program must go on, the
// export must report its own failure and a written project must count as
// saved; the window keeps the picture it had.
TEST_F(Render, PuttingBackAModeThatCannotBeShownFailsNothing)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    AddMarkedFrames(child, 3, 8, 8);
    Internals(child).FUseBorder = false;
    Internals(child).FCropWidth = 100000;
    Internals(child).FCropHeight = 100000;
    child.RenderView();
    EXPECT_THROW(child.SetViewMode(1), Exception);  // the "too large" box
    // The new mode stays set although its view could not be built, so from here on the window is
    // in mode 1 but shows the uncropped picture.
    ASSERT_EQ(child.ViewMode(), 1);
    const Bitmap shown = child.Image();

    const QString bmp = dir.filePath("sheet.bmp");
    try {
        child.ExportImage(bmp);
        ADD_FAILURE() << "a view of 300000 by 100000 was exported";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "A view of 300000 by 100000 pixels is too large");
    }
    EXPECT_FALSE(QFile::exists(bmp));
    EXPECT_EQ(child.ViewMode(), 1);
    EXPECT_EQ(child.Image(), shown);

    const QString qrn = dir.filePath("set.qrn");
    // Saving must succeed although the view of mode 1 cannot be rebuilt; loading into a second
    // child shows that the frames and crop size reached the file.
    EXPECT_NO_THROW(child.SaveToFile(qrn));
    EXPECT_EQ(child.ViewMode(), 1);
    EXPECT_EQ(child.Image(), shown);
    TChild loaded(&host, &env, "y");
    loaded.LoadFromFile(qrn);
    EXPECT_EQ(loaded.FrameCount(), 3);
    EXPECT_EQ(loaded.CropWidth(), 100000);
}

// A rebuild into a picture that keeps its size must leave no pixel of the
// previous picture behind: it must equal a rebuild from nothing.
TEST_F(Render, RebuildKeepingTheSizeLeavesNoStalePixels)
{
    // Setup leads to a first picture and Edit changes what it shows but not its size, so the
    // second render works over cells that already hold pixels.
    struct Case {
        const char* Name;
        std::function<void(TChild&)> Setup;  // rendered once after it
        std::function<void(TChild&)> Edit;   // keeps the view's size
    };
    const Case cases[] = {
        {"cropped by a border that leaves nothing of a smaller frame, which moves",
         [](TChild& c) {
             // The tile is 32 - 2 * 10 = 12 pixels, but the 16 by 16 frame has 16 - 20 = -4 left.
             // Its cell gets no frame pixels and must be cleared where another tile stood.
             AddMarkedFrames(c, 3, 32, 32);
             Internals(c).FList.Add(Renamed(MarkedFrame(c, 9, 16, 16), "small"));
             ++Internals(c).FFrameCount;
             Internals(c).FBorder = 10;
             c.SetViewMode(1);
         },
         [](TChild& c) { Internals(c).FList.Move(3, 1); }},
        {"cropped, a drag's placeholder row",
         [](TChild& c) {
             AddMarkedFrames(c, 5, 16, 16);
             Internals(c).FBorder = 2;
             c.SetViewMode(1);
         },
         [](TChild& c) {
             // The drag puts a row without a frame into the list, and that row's cell must not
             // keep the tile drawn there before. A failed ASSERT leaves just this lambda.
             ASSERT_TRUE(c.DragPress(4));
             c.DragMove(1);
         }},
        {"uncropped, a larger frame overlapping its neighbours moves",
         [](TChild& c) {
             AddMarkedFrames(c, 4, 16, 16);
             // Placed by its own width, the large frame spans x 20 to 40 in column 1, over parts
             // of two 16 pixel cells that must be repainted when it moves away.
             Internals(c).FList.Add(Renamed(MarkedFrame(c, 9, 20, 20), "large"));
             ++Internals(c).FFrameCount;
             Internals(c).FNoInRow = 3;
         },
         [](TChild& c) { Internals(c).FList.Move(4, 1); }},
        {"preview, a smaller frame moves",
         [](TChild& c) {
             AddMarkedFrames(c, 3, 16, 16);
             // At row 3 the small frame covers x 24 to 32, over frame 1, and leaves the cell from
             // 48 uncovered. At row 0 it fills just part of the first cell, and the rest must turn
             // white.
             Internals(c).FList.Add(Renamed(MarkedFrame(c, 9, 8, 8), "small"));
             ++Internals(c).FFrameCount;
             Internals(c).FBorder = 2;
             c.SetViewMode(2);
         },
         [](TChild& c) { Internals(c).FList.Move(3, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TChild w(&host, &env, "x");
        c.Setup(w);
        w.RenderView();
        const int width = w.Image().Width(), height = w.Image().Height();
        c.Edit(w);
        w.RenderView();
        ASSERT_EQ(w.Image().Width(), width);
        ASSERT_EQ(w.Image().Height(), height);
        const Bitmap kept = w.Image();
        Internals(w).FImage.SetSize(0, 0);
        w.RenderView();
        EXPECT_EQ(kept, w.Image());
    }
}
