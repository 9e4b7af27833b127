// Cutting and tiling run on several threads over a view that is not
// cleared first where every cell gets written. These tests hold them to a
// plain pixel-by-pixel reference and to the one-thread result, on random
// sets and on the cases where a cell could be left partly unwritten.
#include "tests/support/frame_fixtures.h"

#include "tests/support/child_test_access.h"
#include "frameset/import.h"
#include "frameset/parallel.h"

#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

// Sets the global thread pool's limit for the life of the object and puts the old limit back in
// the destructor, also when an ASSERT leaves the test early. The limit is process-wide, so nested
// objects must end in reverse order, as scopes do.
class ThreadCount {
public:
    explicit ThreadCount(int threads) : FOld(QThreadPool::globalInstance()->maxThreadCount())
    {
        QThreadPool::globalInstance()->setMaxThreadCount(threads);
    }
    ~ThreadCount() { QThreadPool::globalInstance()->setMaxThreadCount(FOld); }

private:
    int FOld;
};

// The engine comes by reference and moves on with every pixel, so frames differ from each other
// while the same seed repeats a whole set.
std::unique_ptr<TXBitmap> RandomFrame(TChild& child, std::mt19937& random, int index, int w, int h)
{
    auto frame = TXBitmap::CreateNamed(&child, QString("r%1").arg(index));
    frame->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame->SetPixel(x, y, random());
    return frame;
}

struct Size {
    int W, H;
};

struct SetCase {
    std::string Name;
    int Frames;
    int PerRow;
    std::vector<Size> Sizes;  // cycled through; the first is the set's size
    int Placeholder = -1;     // a drag's frameless row before this one
};

// UseBorder picks which half counts, Border or the rectangle. The last two numbers of Crop are a
// size: {1, 2, 6, 5} is 6 wide and 5 high from (1, 2).
struct CropCase {
    std::string Name;
    bool UseBorder;
    int Border;
    TRect Crop;  // Left, Top, Width, Height as typed
};

// Builds the set by writing the child's fields and list directly, without drawing. Sizes repeat in
// a cycle, so with four sizes frame 5 gets the second one, while the set's own size stays that of
// the first.
void Fill(TChild& child, const SetCase& c, uint32_t seed)
{
    std::mt19937 random(seed);
    Internals(child).FFrameWidth = c.Sizes[0].W;
    Internals(child).FFrameHeight = c.Sizes[0].H;
    Internals(child).FNoInRow = c.PerRow;
    for (int i = 0; i < c.Frames; ++i) {
        const Size s = c.Sizes[size_t(i) % c.Sizes.size()];
        auto frame = RandomFrame(child, random, i, s.W, s.H);
        Internals(child).FList.Add(std::move(frame));
    }
    Internals(child).FFrameCount = c.Frames;
    // The null row goes in last and is not counted: the case with 2000 frames ends with 2001 rows.
    if (c.Placeholder >= 0)
        Internals(child).FList.Insert(c.Placeholder, nullptr);
}

void Apply(TChild& child, const CropCase& c)
{
    Internals(child).FUseBorder = c.UseBorder;
    Internals(child).FBorder = c.Border;
    Internals(child).FCropX = c.Crop.Left;
    Internals(child).FCropY = c.Crop.Top;
    Internals(child).FCropWidth = c.Crop.Right;
    Internals(child).FCropHeight = c.Crop.Bottom;
}

// Dropping the old picture first rules out leftover pixels. The result is returned by value, so it
// can be compared with later renders of the same child, and the thread limit goes back on return.
Bitmap RenderFromNothing(TChild& child, int threads)
{
    ThreadCount count(threads);
    Internals(child).FImage = Bitmap();
    child.RenderTiledView();
    return child.Image();
}

// The cropped view of a set whose frames all have its size, pixel by pixel.
Bitmap CroppedReference(TChild& child)
{
    const TRect crop = child.GetCropRect();
    const int64_t tw = crop.Width(), th = crop.Height(), n = child.FrameCount(), k = child.TilesPerRow();
    if (n == 0 || tw <= 0 || th <= 0)
        return Bitmap(1, 1);
    // The row count rounds up: 2500 frames at 64 per row give 2499 / 64 + 1 = 40 rows. The last
    // holds 2500 - 39 * 64 = 4 tiles, and its other 60 cells keep the colour a new Bitmap starts
    // with.
    Bitmap view(int(n >= k ? tw * k : tw * n), int(th * ((n - 1) / k + 1)));
    for (int64_t i = 0; i < n; ++i) {
        const TXBitmap& frame = *child.List().Frame(int(i));
        for (int64_t y = 0; y < th; ++y)
            for (int64_t x = 0; x < tw; ++x) {
                // The crop may start left of or above the frame, so sx and sy can be negative;
                // such pixels, like those past the far edges, are white.
                const int64_t sx = crop.Left + x, sy = crop.Top + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < frame.Width() && sy < frame.Height();
                view.SetPixel(int(i % k * tw + x), int(i / k * th + y),
                              inside ? frame.Pixel(int(sx), int(sy)) : Bitmap::White);
            }
    }
    return view;
}

const std::vector<SetCase> kSets = {
    {"empty set", 0, 8, {{16, 16}}},
    {"one frame", 1, 8, {{16, 16}}},
    {"last row partial", 2500, 64, {{12, 12}}},
    {"rows full", 2048, 32, {{10, 10}}},
    {"one per row", 600, 1, {{16, 16}}},
    {"mixed sizes", 1500, 40, {{16, 16}, {20, 12}, {8, 8}, {16, 16}}},
    {"drag placeholder", 2000, 50, {{12, 12}}, 777},
};

// Border 5 leaves 2 by 2 of a 12 by 12 frame but nothing of an 8 by 8 one; border 11 leaves
// nothing even of the 20 wide frames. The rectangle at (30, 30) lies past every frame, so its
// tiles are 4 by 4 and white.
const std::vector<CropCase> kCrops = {
    {"border 2", true, 2, {}},
    {"no border", true, 0, {}},
    {"border leaving nothing of small frames", true, 5, {}},
    {"border leaving nothing at all", true, 11, {}},
    {"rectangle inside", false, 0, {1, 2, 6, 5}},
    {"rectangle reaching outside", false, 0, {-3, -2, 19, 17}},
    {"rectangle wholly outside", false, 0, {30, 30, 4, 4}},
};

// One thread drawing from nothing gives the expected picture. Four threads must match it from
// nothing, over a larger picture of one odd colour, and over their own result.
TEST(ThreadedTiles, EveryModeEqualsOneThreadFromNothingAndOverAStalePicture)
{
    uint32_t seed = 1;
    for (const SetCase& set : kSets) {
        ChildHost host;
        TEnvironment env;
        TChild child(&host, &env, "NONAME1");
        Fill(child, set, seed++);
        for (const CropCase& crop : kCrops) {
            Apply(child, crop);
            for (uint8_t mode : {0, 1, 2}) {
                SCOPED_TRACE(set.Name + ", " + crop.Name + ", mode " + std::to_string(mode));
                Internals(child).FViewMode = mode;
                const Bitmap expected = RenderFromNothing(child, 1);
                EXPECT_EQ(RenderFromNothing(child, 4), expected);

                // Over a larger picture of other pixels, whose memory the
                // new view takes without clearing it.
                ThreadCount threads(4);
                // A cell that the threads leave unwritten would keep this fill and differ from the
                // expected picture.
                Internals(child).FImage.SetSize(expected.Width() + 40, expected.Height() + 40, 0x5A5A5A5Au);
                child.RenderTiledView();
                EXPECT_EQ(child.Image(), expected);
                // And over itself at the same size.
                child.RenderTiledView();
                EXPECT_EQ(child.Image(), expected);

                // The plain reference knows neither scaling nor frameless rows, hence sets of one
                // size without a placeholder. It catches an error that one and four threads have
                // in common.
                const bool uniform = set.Sizes.size() == 1 && set.Placeholder < 0;
                if (mode == 1 && uniform) {
                    EXPECT_EQ(expected, CroppedReference(child));
                }
            }
        }
    }
}

// A sheet cut into frames, pixel by pixel: what lies outside is white.
void ExpectCut(const TChild& child, const Bitmap& sheet, int x0, int y0)
{
    const int fw = child.FrameWidth(), fh = child.FrameHeight(), k = child.NoInRow();
    ASSERT_EQ(child.List().Count(), child.FrameCount());
    for (int i = 0; i < child.FrameCount(); ++i) {
        const TXBitmap& frame = *child.List().Frame(i);
        ASSERT_EQ(frame.Width(), fw);
        ASSERT_EQ(frame.Height(), fh);
        for (int y = 0; y < fh; ++y)
            for (int x = 0; x < fw; ++x) {
                // Frame 51 at 50 per row and 8 by 6 pixels is in column 51 % 50 = 1 and row 51 /
                // 50 = 1, so it starts at x0 + 8, y0 + 6.
                const int sx = x0 + i % k * fw + x, sy = y0 + i / k * fh + y;
                const bool inside = sx >= 0 && sy >= 0 && sx < sheet.Width() && sy < sheet.Height();
                ASSERT_EQ(frame.Pixel(x, y), inside ? sheet.Pixel(sx, sy) : Bitmap::White)
                    << "frame " << i << " at " << x << "," << y;
            }
    }
}

TEST(ThreadedTiles, CuttingMatchesTheSheetPixelByPixel)
{
    struct Case {
        std::string Name;
        int SheetW, SheetH, FrameW, FrameH, PerRow, Frames, X0, Y0;
    };
    // In the second case 51 * 8 = 408 passes the sheet's width of 403, and 51 rows * 6 = 306
    // passes its height of 301. In the last, x starts at 60 on a sheet 50 wide, so the frames come
    // out white.
    const Case cases[] = {
        {"whole tiles", 400, 300, 8, 6, 50, 2500, 0, 0},
        {"reaching past the right and bottom", 403, 301, 8, 6, 51, 2600, 0, 0},
        {"starting left of and above the sheet", 400, 300, 8, 6, 50, 2500, -3, -5},
        {"one pixel frames", 200, 100, 1, 1, 200, 20000, 0, 0},
        {"one frame", 20, 20, 16, 16, 1, 1, 2, 2},
        {"frames wholly outside", 50, 50, 10, 10, 10, 30, 60, 0},
    };
    uint32_t seed = 11;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ThreadCount threads(4);
        std::mt19937 random(seed++);
        Bitmap sheet(c.SheetW, c.SheetH);
        for (int y = 0; y < c.SheetH; ++y)
            for (int x = 0; x < c.SheetW; ++x)
                sheet.SetPixel(x, y, random());
        ChildHost host;
        TEnvironment env;
        TChild child(&host, &env, "NONAME1");
        // SliceImage cuts the child's current picture by the count, size and row length in its
        // fields, so these must be set first. The local sheet remains as the reference.
        Internals(child).FImage = sheet;
        Internals(child).FFrameCount = c.Frames;
        Internals(child).FFrameWidth = c.FrameW;
        Internals(child).FFrameHeight = c.FrameH;
        Internals(child).FNoInRow = c.PerRow;
        Internals(child).FNames = {"first", "second"};  // fewer names than frames
        child.SliceImage(c.X0, c.Y0);
        ExpectCut(child, sheet, c.X0, c.Y0);
        // Named from the list, then after the set and the frame's number.
        ASSERT_EQ(child.List().Text(0), "first");
        // The case with one frame has no row 2. Elsewhere row 2 is past the two given names, so
        // its number is used, padded to three digits.
        if (c.Frames > 2) {
            EXPECT_EQ(child.List().Text(2), "NONAME1-002");
            EXPECT_EQ(child.List().Frame(2)->FName, "NONAME1-002");
        }
        if (c.Frames > 1234) {
            // Names can therefore repeat: rows 234 and 1234 get the same one.
            EXPECT_EQ(child.List().Text(1234), "NONAME1-234");  // the last three digits
        }
    }
}

// The import's OK gives the picture's memory back while it cuts: the
// frames must still be the picture's tiles, and the view drawn afterwards
// exactly a render from nothing.
TEST(ThreadedTiles, ImportCutsThePictureAndShowsAFreshView)
{
    struct Case {
        std::string Name;
        int SheetW, SheetH;
        QString X, Y, Width, Height, PerRow, Rows, Frames;
        uint8_t Mode;
    };
    // The regions divide evenly: 1000 / 50 and 700 / 35 give 20 by 20 pixels, with 1234 of the 50
    // * 35 = 1750 tiles taken. The last region runs from x = -7 to 1033 on a sheet 1024 wide.
    const Case cases[] = {
        {"whole sheet, uncropped, cut in several bands", 2048, 2048, "0", "0", "2048", "2048", "128", "128", "", 0},
        {"whole sheet, cropped", 1024, 768, "0", "0", "1024", "768", "64", "48", "", 1},
        {"region inside, fewer frames, preview", 1030, 777, "3", "5", "1000", "700", "50", "35", "1234", 2},
        {"region reaching past the edges", 1024, 768, "-7", "-3", "1040", "780", "65", "52", "", 1},
    };
    QTemporaryDir dir;
    uint32_t seed = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        ThreadCount threads(4);
        std::mt19937 random(seed++);
        Bitmap sheet(c.SheetW, c.SheetH);
        for (int y = 0; y < c.SheetH; ++y)
            for (int x = 0; x < c.SheetW; ++x)
                sheet.SetPixel(x, y, 0xFF000000u | random());
        const QString path = dir.filePath("sheet.bmp");
        sheet.SaveToFile(path);

        ChildHost host;
        TEnvironment env;
        TChild child(&host, &env, "NONAME1");
        // Written before the import, so the view it ends with is drawn in this mode and with this
        // border.
        Internals(child).FViewMode = c.Mode;
        Internals(child).FBorder = 2;
        TImport import(child);
        import.BeginImport(path);
        import.Fields.X = c.X;
        import.Fields.Y = c.Y;
        import.Fields.Width = c.Width;
        import.Fields.Height = c.Height;
        import.Fields.NoInRow = c.PerRow;
        import.Fields.NoOfRows = c.Rows;
        if (!c.Frames.isEmpty()) {
            import.Fields.LetQuarnCalculate = false;
            import.Fields.NoOfFrames = c.Frames;
        }
        import.ApplyImportValues();
        import.Confirm();
        // Compared with the local sheet, since the child's own picture is the new view by now.
        ExpectCut(child, sheet, c.X.toInt(), c.Y.toInt());
        const Bitmap shown = child.Image();
        EXPECT_EQ(shown, RenderFromNothing(child, 1));
    }
}

TEST(ThreadedTiles, PartsCoverTheRangeOnceWhateverTheThreads)
{
    for (int threads : {1, 2, 3, 16}) {
        ThreadCount count(threads);
        for (int64_t n : {0, 1, 7, 1000, 100003}) {
            for (int64_t minPerPart : {1, 10, 100000}) {
                // Counts the visits to each index. Parts that do not overlap touch different
                // elements, so no lock is needed.
                std::vector<int> hits(static_cast<size_t>(n));
                ParallelFor(n, minPerPart, [&](int64_t first, int64_t last) {
                    for (int64_t i = first; i < last; ++i)
                        ++hits[size_t(i)];
                });
                // A skipped index holds 0 and a repeated one 2, so n ones mean exact coverage; for
                // n = 0 both sides are 0.
                EXPECT_EQ(std::count(hits.begin(), hits.end(), 1), n)
                    << threads << " threads, " << n << " items, " << minPerPart << " per part";
            }
        }
        // A part that throws ends the call with its exception, after all parts.
        std::atomic<int64_t> done{0};
        // The part starting at 0 adds its share before it throws, so the total reaches 1000 once
        // every part has run. ParallelFor must not return earlier, as the parts refer to the local
        // done.
        EXPECT_THROW(ParallelFor(1000, 1,
                                 [&](int64_t first, int64_t last) {
                                     done += last - first;
                                     if (first == 0)
                                         throw std::runtime_error("part failed");
                                 }),
                     std::runtime_error);
        EXPECT_EQ(done.load(), 1000);
    }
}

}  // namespace
