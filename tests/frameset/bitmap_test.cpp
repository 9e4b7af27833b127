/*
 * Checks the pixel image against results worked out independently: sizes, rectangle copies with
 * clipping and scaling, fills, the dotted focus outline, BMP files and pixel memory shared between
 * images. Most tests fill a picture with seeded random pixels, run one operation and compare it
 * with an untouched copy or with a slow rule applied pixel by pixel. Rectangles include their left
 * and top edges and exclude the right and bottom ones, and several span the whole int range to
 * catch overflow in widths and offsets. The shared memory tests follow who holds a block after
 * copies, moves, resizes and destruction.
 */
#include "frameset/bitmap.h"
#include "frameset/exception.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <random>

namespace {

// Every pixel different, alpha included, so a misplaced copy shows.
Bitmap Numbered(int w, int h, uint32_t seed = 1)
{
    // The generator is started from the seed on each call, so equal sizes and seeds give equal
    // pictures and a failure can be repeated.
    Bitmap b(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, rng());
    return b;
}

// Pixels of `after` that differ from `before`, as (x, y).
std::vector<std::pair<int, int>> Changed(const Bitmap& before, const Bitmap& after)
{
    // Walks the size of the first image, so the second must be at least as large.
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < before.Height(); ++y)
        for (int x = 0; x < before.Width(); ++x)
            if (before.Pixel(x, y) != after.Pixel(x, y))
                out.emplace_back(x, y);
    return out;
}

TEST(Bitmap, SizeAndFill)
{
    Bitmap b(3, 2, 0x11223344u);
    EXPECT_EQ(b.Width(), 3);
    EXPECT_EQ(b.Height(), 2);
    EXPECT_EQ(b.Pixels(), std::vector<uint32_t>(6, 0x11223344u));
    EXPECT_EQ(Bitmap(2, 2).Pixel(1, 1), Bitmap::White);

    // A negative width becomes 0 while the height is kept, and one zero side is enough to make the
    // image empty.
    b.SetSize(-4, 5);
    EXPECT_EQ(b.Width(), 0);
    EXPECT_EQ(b.Height(), 5);
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.Pixels().empty());
}

TEST(BitmapCopyRect, SameSizeCopiesThePixelsAtTheirPlace)
{
    const Bitmap src = Numbered(8, 6);
    Bitmap dst(10, 10, 0xFF000000u);
    dst.CopyRect(Bounds(3, 4, 5, 2), src, Bounds(2, 1, 5, 2));
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) {
            const bool inside = x >= 3 && x < 8 && y >= 4 && y < 6;
            // The copy moves pixels by (3 - 2, 4 - 1) = (1, 3), so the source pixel is found by
            // taking that off again.
            const uint32_t want = inside ? src.Pixel(x - 1, y - 3) : 0xFF000000u;
            ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
        }
}

TEST(BitmapCopyRect, ClipsToBothImagesAndReadsWhiteOutsideTheSource)
{
    const Bitmap src = Numbered(4, 4);
    struct Case {
        const char* name;
        TRect dst;
        TRect srcRect;
    };
    // The plain cases clip one side at a time, the scaled ones show that clipping must not shift
    // the mapping, and the last two have widths of 2^32 - 1, which no int holds.
    const Case cases[] = {
        {"source sticks out left and top", Bounds(0, 0, 4, 4), Bounds(-2, -1, 4, 4)},
        {"source sticks out right and bottom", Bounds(1, 1, 4, 4), Bounds(2, 3, 4, 4)},
        {"destination sticks out", Bounds(-2, 3, 4, 4), Bounds(0, 0, 4, 4)},
        {"source entirely outside", Bounds(0, 0, 3, 3), Bounds(10, 10, 3, 3)},
        {"scaled, source sticks out", Bounds(0, 0, 5, 5), Bounds(-1, -1, 3, 2)},
        {"scaled, destination sticks out", Bounds(-3, -3, 8, 8), Bounds(0, 0, 4, 4)},
        {"huge rectangles", TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, TRect{INT_MIN, 0, INT_MAX, 4}},
        {"huge source into small", Bounds(0, 0, 5, 5), TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bitmap dst(5, 5, 0xFF123456u);
        dst.CopyRect(c.dst, src, c.srcRect);
        // Reference: the same nearest-pixel mapping, pixel by pixel.
        const int64_t dw = int64_t(c.dst.Right) - c.dst.Left, dh = int64_t(c.dst.Bottom) - c.dst.Top;
        const int64_t sw = int64_t(c.srcRect.Right) - c.srcRect.Left, sh = int64_t(c.srcRect.Bottom) - c.srcRect.Top;
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 5; ++x) {
                uint32_t want = 0xFF123456u;
                if (x >= c.dst.Left && x < c.dst.Right && y >= c.dst.Top && y < c.dst.Bottom) {
                    // With a left edge of INT_MIN the offset is about 2^31, and doubled and
                    // multiplied by a width near 2^32 it passes 64 bits, so the product needs 128.
                    const __int128 ix = x - int64_t(c.dst.Left), iy = y - int64_t(c.dst.Top);
                    // Takes the source pixel under the centre of the target pixel. For 3 source
                    // columns from -1 spread over 5, columns 0 to 4 give 3/10, 9/10, 15/10, 21/10
                    // and 27/10, cut to 0, 0, 1, 2, 2, so they read source columns -1, -1, 0, 1, 1
                    // and the first two come out white.
                    const int64_t sx = c.srcRect.Left + int64_t((2 * ix + 1) * sw / (2 * dw));
                    const int64_t sy = c.srcRect.Top + int64_t((2 * iy + 1) * sh / (2 * dh));
                    want = (sx >= 0 && sx < 4 && sy >= 0 && sy < 4) ? src.Pixel(int(sx), int(sy)) : Bitmap::White;
                }
                ASSERT_EQ(dst.Pixel(x, y), want) << x << "," << y;
            }
    }
}

TEST(BitmapCopyRect, ScalesByNearestPixel)
{
    Bitmap src(2, 2);
    src.SetPixel(0, 0, 1);
    src.SetPixel(1, 0, 2);
    src.SetPixel(0, 1, 3);
    src.SetPixel(1, 1, 4);
    Bitmap up(4, 4, 0);
    up.CopyRect(Bounds(0, 0, 4, 4), src, Bounds(0, 0, 2, 2));
    // Going from 2 to 4 pixels, the centres give 2/8, 6/8, 10/8 and 14/8, cut to 0, 0, 1, 1: each
    // source pixel appears twice in both directions.
    EXPECT_EQ(up.Pixels(), (std::vector<uint32_t>{1, 1, 2, 2, 1, 1, 2, 2, 3, 3, 4, 4, 3, 3, 4, 4}));

    const Bitmap big = Numbered(4, 4);
    Bitmap down(2, 2, 0);
    down.CopyRect(Bounds(0, 0, 2, 2), big, Bounds(0, 0, 4, 4));
    // Going from 4 to 2, the centres give 4/4 = 1 and 12/4 = 3. A centre on the border of two
    // pixels takes the later one, hence 1 and 3 and not 0 and 2.
    EXPECT_EQ(down.Pixel(0, 0), big.Pixel(1, 1));
    EXPECT_EQ(down.Pixel(1, 0), big.Pixel(3, 1));
    EXPECT_EQ(down.Pixel(0, 1), big.Pixel(1, 3));
    EXPECT_EQ(down.Pixel(1, 1), big.Pixel(3, 3));
}

TEST(BitmapCopyRect, EmptyOrInvertedRectanglesCopyNothing)
{
    const Bitmap src = Numbered(4, 4);
    // No width, no height, then left and right swapped, then top and bottom swapped. A swapped
    // rectangle counts as empty and does not mirror the picture.
    const TRect rects[] = {TRect{2, 0, 2, 4}, TRect{0, 3, 4, 3}, TRect{3, 0, 1, 4}, TRect{0, 4, 4, 0}};
    for (const TRect& r : rects) {
        Bitmap dst(4, 4, 0);
        dst.CopyRect(r, src, Bounds(0, 0, 4, 4));
        dst.CopyRect(Bounds(0, 0, 4, 4), src, r);
        EXPECT_EQ(dst, Bitmap(4, 4, 0));
    }
}

TEST(BitmapCopyRect, OverlappingCopyWithinOneImage)
{
    Bitmap b = Numbered(6, 6);
    const Bitmap before = b;
    // The target lies one pixel down and right of the source, so a plain forward copy would read
    // pixels it had already written.
    b.CopyRect(Bounds(1, 1, 4, 4), b, Bounds(0, 0, 4, 4));
    for (int y = 1; y < 5; ++y)
        for (int x = 1; x < 5; ++x)
            ASSERT_EQ(b.Pixel(x, y), before.Pixel(x - 1, y - 1));
    b = before;
    // Enlarging in place overwrites its own source: (2, 2) receives the old (1, 1), yet (5, 5)
    // must still get the old (2, 2), since 11 * 3 / 12 is cut to 2.
    b.CopyRect(Bounds(0, 0, 6, 6), b, Bounds(0, 0, 3, 3));
    EXPECT_EQ(b.Pixel(5, 5), before.Pixel(2, 2));
    EXPECT_EQ(b.Pixel(1, 1), before.Pixel(0, 0));
}

TEST(BitmapFillRect, FillsOnlyTheClippedRectangle)
{
    Bitmap b(4, 3, 0);
    // Clipped to the 4 by 3 image this leaves columns 0 and 1 of rows 1 and 2.
    b.FillRect(TRect{-5, 1, 2, 10}, 7);
    EXPECT_EQ(b.Pixels(), (std::vector<uint32_t>{0, 0, 0, 0, 7, 7, 0, 0, 7, 7, 0, 0}));
    b.FillRect(TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, 9);
    EXPECT_EQ(b.Pixels(), std::vector<uint32_t>(12, 9));
    b.FillRect(TRect{3, 0, 1, 3}, 1); // inverted
    b.FillRect(TRect{10, 10, 20, 20}, 1); // outside
    EXPECT_EQ(b.Pixels(), std::vector<uint32_t>(12, 9));
}

TEST(BitmapFocusRect, LiesOnTheInnerEdgeDottedAndLeavesAlpha)
{
    const Bitmap before(12, 10, 0x80102030u);
    Bitmap b = before;
    const TRect r{2, 3, 9, 8}; // lines at columns 2 and 8, rows 3 and 7
    b.DrawFocusRect(r);
    int toggled = 0;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 12; ++x) {
            const bool onEdge = (x >= 2 && x <= 8 && (y == 3 || y == 7)) || (y >= 3 && y <= 7 && (x == 2 || x == 8));
            const uint32_t p = b.Pixel(x, y);
            if (!onEdge) {
                ASSERT_EQ(p, before.Pixel(x, y)) << x << "," << y;
                continue;
            }
            ASSERT_EQ(p >> 24, 0x80u) << "alpha changed at " << x << "," << y;
            if (p != before.Pixel(x, y)) {
                // Toggling flips the 24 colour bits and keeps the top byte: 10, 20, 30 become EF,
                // DF, CF.
                EXPECT_EQ(p, 0x80EFDFCFu);
                ++toggled;
            }
        }
    // Dotted: every other pixel of the 7x5 outline (20 pixels), the corner included.
    EXPECT_EQ(toggled, 10);
    EXPECT_NE(b.Pixel(2, 3), before.Pixel(2, 3));
    EXPECT_EQ(b.Pixel(3, 3), before.Pixel(3, 3));
}

TEST(BitmapFocusRect, DrawingTwiceRestoresEveryPixel)
{
    const TRect rects[] = {
        Bounds(0, 0, 16, 12), Bounds(3, 2, 7, 5), Bounds(5, 5, 1, 1), Bounds(2, 4, 1, 6), Bounds(1, 3, 9, 1),
        Bounds(2, 2, 2, 2), Bounds(-3, -2, 8, 9), Bounds(10, 8, 20, 20), TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX},
        TRect{INT_MIN, 4, INT_MAX, 5}, Bounds(4, 4, 0, 3), TRect{6, 6, 2, 2}, Bounds(30, 30, 4, 4),
    };
    for (const TRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
        // The edges are made unsigned before the arithmetic, so INT_MIN wraps round instead of
        // overflowing.
        const Bitmap before = Numbered(16, 12, uint32_t(r.Left) * 31u + uint32_t(r.Top));
        Bitmap b = before;
        b.DrawFocusRect(r);
        // The top-left corner is always a drawn dot, so something must change when it lies inside
        // the image. With the corner outside, the visible part may hold no dot, and nothing is
        // demanded.
        if (!r.IsEmpty() && r.Left >= 0 && r.Top >= 0 && r.Left < 16 && r.Top < 12) {
            EXPECT_FALSE(Changed(before, b).empty()) << "nothing drawn";
        }
        b.DrawFocusRect(r);
        EXPECT_TRUE(Changed(before, b).empty());
    }
}

TEST(BitmapFile, SaveAndLoadRoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("frame.jpeg"); // content decides, not the name
    const Bitmap image = Numbered(5, 3);
    image.SaveToFile(path);
    Bitmap loaded;
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded, image);

    // Saving again replaces the file and leaves no temporary beside it.
    Bitmap(2, 2).SaveToFile(path);
    loaded.LoadFromFile(path);
    EXPECT_EQ(loaded, Bitmap(2, 2));
    // Hidden files are listed too, so a leftover temporary with a leading dot would be noticed.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"frame.jpeg"});
}

TEST(BitmapFile, FailuresCarryTheMessages)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing.bmp");
    try {
        Bitmap b;
        b.LoadFromFile(missing);
        FAIL() << "missing file loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }

    const QString garbage = dir.filePath("garbage.bmp");
    {
        // The block closes the file, which writes out its buffer before the load reads it.
        QFile f(garbage);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The text starts with the BMP signature but its 22 bytes are too few for the headers, so
        // the load has to check more than the first two letters.
        f.write("BM not really a bitmap");
    }
    Bitmap kept(3, 3, 5);
    try {
        kept.LoadFromFile(garbage);
        FAIL() << "garbage loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Bitmap image is not valid");
    }
    EXPECT_EQ(kept, Bitmap(3, 3, 5)) << "a failed load changed the image";

    const QString unwritable = dir.filePath("no/such/folder/out.bmp");
    try {
        kept.SaveToFile(unwritable);
        FAIL() << "saved into a missing folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + unwritable);
    }
}

} // namespace

// The outline rule written pixel by pixel: a pixel of the rectangle's inner
// edge inside the image is toggled when its distance from the top-left
// corner (x plus y) is even.
TEST(BitmapFocusRect, MatchesThePixelRuleForRectanglesAnywhere)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> edge(-12, 28);
    std::vector<TRect> rects = {TRect{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, TRect{-5, 3, 30, 4}, TRect{3, -7, 4, 40},
                                Bounds(-1, -1, 2, 2), Bounds(15, 11, 1, 1), Bounds(16, 0, 3, 3)};
    for (int i = 0; i < 400; ++i) {
        const int l = edge(random), t = edge(random);
        // Adding 12 makes width and height run from 0 to 40, so empty rectangles occur among the
        // random ones but swapped ones do not.
        rects.push_back(TRect{l, t, l + edge(random) + 12, t + edge(random) + 12});
    }
    for (const TRect& r : rects) {
        SCOPED_TRACE(testing::Message() << r.Left << "," << r.Top << "," << r.Right << "," << r.Bottom);
        const Bitmap before = Numbered(16, 12, uint32_t(r.Left) * 7u + uint32_t(r.Top));
        Bitmap expected = before;
        if (!r.IsEmpty()) {
            // The last column and row are one less than the excluded edges. All four are 64-bit
            // because x minus a left edge of INT_MIN does not fit an int.
            const int64_t left = r.Left, top = r.Top, right = int64_t(r.Right) - 1, bottom = int64_t(r.Bottom) - 1;
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 16; ++x) {
                    const bool onEdge = x >= left && x <= right && y >= top && y <= bottom &&
                                        (x == left || x == right || y == top || y == bottom);
                    // The distance counts from the true corner even when that is outside the
                    // image: for the one-row rectangle from -5, x + 5 must be even, so columns 1,
                    // 3, 5 and so on are toggled.
                    if (onEdge && ((x - left) + (y - top)) % 2 == 0)
                        expected.SetPixel(x, y, before.Pixel(x, y) ^ 0x00FFFFFFu);
                }
        }
        Bitmap b = before;
        b.DrawFocusRect(r);
        ASSERT_EQ(b, expected);
    }
}

TEST(BitmapSharedBlock, ImagesFromOneBlockAreIndependent)
{
    std::vector<Bitmap> images(5);
    images[2].SetSize(3, 3, 0x12345678u);  // had pixels of its own before
    std::vector<Bitmap*> pointers;
    for (Bitmap& b : images)
        pointers.push_back(&b);
    Bitmap::AllocateTogether(pointers.data(), pointers.size(), 4, 3);
    for (size_t i = 0; i < images.size(); ++i) {
        ASSERT_EQ(images[i].Width(), 4);
        ASSERT_EQ(images[i].Height(), 3);
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                images[i].SetPixel(x, y, uint32_t(i * 100 + y * 4 + x));
    }
    // Checked only after all images are written, so that a write running into a neighbour would
    // show. Pixel numbers end at 11, so the hundreds name the image.
    for (size_t i = 0; i < images.size(); ++i)
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 4; ++x)
                ASSERT_EQ(images[i].Pixel(x, y), uint32_t(i * 100 + y * 4 + x));

    // A copy owns its pixels; writing to it leaves the block alone.
    Bitmap copy = images[1];
    copy.SetPixel(0, 0, 7);
    EXPECT_EQ(images[1].Pixel(0, 0), 100u);
    // Another size leaves the block; the same count stays in it.
    images[0].SetSize(2, 2, 9);
    EXPECT_EQ(images[0].Pixels(), std::vector<uint32_t>(4, 9u));
    // 3 by 4 is 12 pixels like 4 by 3, so the image is refilled where it lies; the last pixel of
    // its neighbour must still be 400 + 11.
    images[3].SetSize(3, 4, 5);
    EXPECT_EQ(images[4].Pixel(3, 2), 411u);
    // The block lives as long as any image in it, moved ones included.
    Bitmap moved = std::move(images[4]);
    EXPECT_TRUE(images[4].IsEmpty());
    images.clear();
    EXPECT_EQ(moved.Pixel(3, 2), 411u);
    EXPECT_EQ(copy.Pixel(1, 0), 101u);
}

// An image lends its own memory: the borrowers see its pixels from the
// offset on, the lender keeps its own, and the memory lives as long as
// any of them. Only memory of its own, and only as much as it has.
TEST(BitmapSharedBlock, LentMemoryOutlivesItsLender)
{
    auto lender = std::make_unique<Bitmap>(4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            lender->SetPixel(x, y, uint32_t(y * 4 + x));
    std::vector<Bitmap> images(2);
    Bitmap* pointers[] = {&images[0], &images[1]};
    EXPECT_FALSE(lender->ShareOwnPixels(pointers, 2, 3, 2, 5)) << "12 pixels from 5 on need 17 of 16";
    EXPECT_TRUE(images[0].IsEmpty());
    // Two images of 6 pixels from offset 2 take 2 to 7 and 8 to 13, which fits the 16. They lie
    // one after the other, with rows of 3 whatever the lender's row length.
    ASSERT_TRUE(lender->ShareOwnPixels(pointers, 2, 3, 2, 2));
    EXPECT_EQ(lender->Pixel(3, 3), 15u);
    EXPECT_EQ(images[0].Pixels(), (std::vector<uint32_t>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(images[1].Pixels(), (std::vector<uint32_t>{8, 9, 10, 11, 12, 13}));
    // Memory that is already shared is not lent again.
    Bitmap other;
    Bitmap* more[] = {&other};
    // Neither a borrower nor the lender itself may lend now, and a refusal leaves the image that
    // asked untouched.
    EXPECT_FALSE(images[0].ShareOwnPixels(more, 1, 1, 1, 0));
    EXPECT_FALSE(lender->ShareOwnPixels(more, 1, 1, 1, 0));
    EXPECT_TRUE(other.IsEmpty());
    // The lender gone, the memory stays with the others.
    lender.reset();
    images[0].SetPixel(0, 0, 42);
    EXPECT_EQ(images[0].Pixel(0, 0), 42u);
    EXPECT_EQ(images[1].Pixel(2, 1), 13u);
}

TEST(BitmapSharedBlock, EmptySizesAndNoImages)
{
    Bitmap::AllocateTogether(nullptr, 0, 4, 4);
    Bitmap a(2, 2), b;
    Bitmap* both[] = {&a, &b};
    // Both images take the new size even though no memory is needed, and the first one loses the
    // pixels it had.
    Bitmap::AllocateTogether(both, 2, 0, 5);
    EXPECT_TRUE(a.IsEmpty());
    EXPECT_EQ(a.Height(), 5);
    EXPECT_EQ(a, b);
    Bitmap::AllocateTogether(both, 2, -3, 2);
    EXPECT_EQ(a.Width(), 0);
}
