/*
 * Checks the BMP decoder and encoder against files assembled in memory. BmpWriter turns plain
 * fields into file bytes; small helper functions return a preset for one pixel form, and a test
 * adjusts the fields before it calls Build. Readable files are compared with a Bitmap of known
 * pixels, while broken ones go through ExpectInvalid, which compares the exception's message. The
 * size tests also open a MemoryMeter scope before decoding, to see how large a request was made.
 * The last part sends each file through both DecodeBmp and DecodeBmpFile and requires the same
 * image or the same error.
 */
#include "frameset/bmp_codec.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

namespace {

// Pixels are 0xAARRGGBB with alpha in the top byte, unlike palette entries, which leave that byte
// 0.
constexpr uint32_t Red = 0xFFFF0000u, Green = 0xFF00FF00u, Blue = 0xFF0000FFu;
constexpr uint32_t Black = 0xFF000000u, White = 0xFFFFFFFFu;

// Builds BMP files the way other writers do, field by field, so each test
// can state the form it reads and break exactly one thing.
struct BmpWriter {
    // Selects the header layout: 12 is the core header with 16-bit sizes and 3-byte palette
    // entries, other values use the 40-byte field order and 4-byte entries.
    uint32_t InfoSize = 40;
    int32_t Width = 0;
    int32_t Height = 0; // rows given top first; stored bottom-up unless TopDown
    bool TopDown = false;
    uint16_t Planes = 1;
    uint16_t BitCount = 24;
    // The tests use 0 for plain pixels, 1 for RLE8, 2 for RLE4 and 3 for bit fields; 4 to 6 appear
    // only in files that must be refused.
    uint32_t Compression = 0;
    uint32_t ImageSize = 0;
    // With 0 the decoder expects a full table, so an 8-bit file then needs 256 palette entries.
    uint32_t ColoursUsed = 0;
    std::vector<uint32_t> Masks;   // written after a 40-byte header, else inside it
    std::vector<uint32_t> Palette; // 0x00RRGGBB
    std::vector<std::vector<uint8_t>> Rows; // unpadded row bytes, top row first
    std::vector<uint8_t> Data; // used instead of Rows when not empty (RLE)
    // Added to the true pixel offset when it is stored. The pixels themselves do not move, so a
    // non-zero value makes the header lie about where they start.
    int64_t OffsetAdjust = 0;

    // Writes the header fields at fixed positions, cuts the header to InfoSize, then appends
    // masks, palette and pixels in file order. The two fields that depend on lengths, pixel offset
    // and file size, are filled in once those lengths are known. Nothing is validated, so broken
    // values reach the file as given.
    std::vector<uint8_t> Build() const
    {
        // Room for every field of a 40-byte header, cut back for shorter ones.
        std::vector<uint8_t> out(14 + std::max<uint32_t>(InfoSize, 40), 0);
        // Both helpers store little-endian and index into out on each call, so they stay usable
        // after out has grown or been reallocated.
        auto put16 = [&](size_t at, uint32_t v) { out[at] = uint8_t(v); out[at + 1] = uint8_t(v >> 8); };
        auto put32 = [&](size_t at, uint32_t v) { for (int i = 0; i < 4; ++i) out[at + i] = uint8_t(v >> (8 * i)); };
        out[0] = 'B';
        out[1] = 'M';
        put32(14, InfoSize);
        // The core layout holds width and height in 16 bits and has no place for compression,
        // colour count or a row direction, so TopDown is not recorded here.
        if (InfoSize == 12) {
            put16(18, uint32_t(Width));
            put16(20, uint32_t(Height));
            put16(22, Planes);
            put16(24, BitCount);
        } else {
            put32(18, uint32_t(Width));
            // A negative height marks rows stored from the top; the 3x2 file gets -2 here when
            // TopDown is set.
            put32(22, uint32_t(TopDown ? -Height : Height));
            put16(26, Planes);
            put16(28, BitCount);
            put32(30, Compression);
            put32(34, ImageSize);
            put32(38, 2835);
            put32(42, 2835);
            put32(46, ColoursUsed);
            // Masks inside the header start at byte 54, so three of them need an InfoSize of at
            // least 52 and four need 56. A longer list would write past the buffer.
            for (size_t i = 0; i < Masks.size() && InfoSize > 40; ++i)
                put32(54 + 4 * i, Masks[i]);
        }
        // Drops whatever a shorter header has no room for: InfoSize 12 leaves 26 bytes, and 20
        // leaves 34, which cuts off the later fields.
        out.resize(14 + InfoSize);
        if (InfoSize == 40)
            for (uint32_t m : Masks)
                for (int i = 0; i < 4; ++i)
                    out.push_back(uint8_t(m >> (8 * i)));
        // Entries are stored blue, green, red, plus a zero byte except in the core layout. The top
        // byte of the value is never written.
        for (uint32_t c : Palette) {
            out.push_back(uint8_t(c));
            out.push_back(uint8_t(c >> 8));
            out.push_back(uint8_t(c >> 16));
            if (InfoSize != 12)
                out.push_back(0);
        }
        // At this point out ends where the pixels will begin, so its size is the true offset. For
        // a plain 24-bit file that is 54, and an OffsetAdjust of -54 stores 0. This must stay
        // ahead of the pixel data.
        put32(10, uint32_t(int64_t(out.size()) + OffsetAdjust));
        if (!Data.empty()) {
            out.insert(out.end(), Data.begin(), Data.end());
        } else {
            // Rows are listed top first, so a bottom-up file takes them from the back: with two
            // rows, i = 0 picks row 1.
            for (size_t i = 0; i < Rows.size(); ++i) {
                std::vector<uint8_t> row = Rows[TopDown ? i : Rows.size() - 1 - i];
                // Rounds the row up to a multiple of four bytes: a 3-pixel 24-bit row grows from 9
                // to 12. The filler is not zero, so a decoder that took padding for pixels would
                // give wrong colours.
                row.resize((row.size() + 3) & ~size_t(3), 0xEE); // padding must be ignored
                out.insert(out.end(), row.begin(), row.end());
            }
        }
        // Has to come last, because the stored file size covers the pixel data too.
        put32(2, uint32_t(out.size()));
        return out;
    }
};

Bitmap Decode(const std::vector<uint8_t>& bytes)
{
    return DecodeBmp(bytes.data(), bytes.size());
}

// Builds the wanted image from a flat list, top row first. With w = 3, entry 4 lands at column 1,
// row 1. The list must hold at least w * h pixels.
Bitmap Expected(int w, int h, const std::vector<uint32_t>& pixels)
{
    Bitmap b(w, h);
    for (int i = 0; i < w * h; ++i)
        b.SetPixel(i % w, i / w, pixels[size_t(i)]);
    return b;
}

// A valid 3x2 24-bit file; many tests break one field of it.
BmpWriter Rgb24()
{
    BmpWriter w;
    w.Width = 3;
    w.Height = 2;
    w.BitCount = 24;
    // Bytes run blue, green, red, so {0, 0, 255} is Red and {0x56, 0x34, 0x12} is 0xFF123456. Each
    // 9-byte row also needs padding, which makes this file cover that case.
    w.Rows = {{0, 0, 255, 0, 255, 0, 255, 0, 0}, {0, 0, 0, 255, 255, 255, 0x56, 0x34, 0x12}};
    return w;
}
const Bitmap Rgb24Pixels = Expected(3, 2, {Red, Green, Blue, Black, White, 0xFF123456u});

// Rows hold indices already packed for the given depth, highest bits first. One-bit files keep
// only the first two colours, since an index there can only be 0 or 1.
BmpWriter Indexed(uint16_t bits, std::vector<std::vector<uint8_t>> rows)
{
    BmpWriter w;
    w.Width = 3;
    w.Height = 2;
    w.BitCount = bits;
    w.Palette = {0xFF0000, 0x00FF00, 0x0000FF, 0x123456};
    w.ColoursUsed = bits == 1 ? 2 : 4;
    if (bits == 1)
        w.Palette.resize(2);
    w.Rows = std::move(rows);
    return w;
}

// Spells pixel values as little-endian bytes, so 0x7C00 becomes 0x00, 0x7C. Tests can then state
// whole 16-bit pixels instead of byte pairs.
std::vector<uint8_t> Le16(std::initializer_list<uint16_t> values)
{
    std::vector<uint8_t> out;
    for (uint16_t v : values) {
        out.push_back(uint8_t(v));
        out.push_back(uint8_t(v >> 8));
    }
    return out;
}

std::vector<uint8_t> Le32(std::initializer_list<uint32_t> values)
{
    std::vector<uint8_t> out;
    for (uint32_t v : values)
        for (int i = 0; i < 4; ++i)
            out.push_back(uint8_t(v >> (8 * i)));
    return out;
}

// One readable form: the writer is made when the test runs, and want holds the pixels for both row
// orders.
struct FormCase {
    const char* name;
    std::function<BmpWriter()> make;
    Bitmap want;
};

class BmpForms : public testing::TestWithParam<FormCase> {};

// Decodes the file as made, then again with the rows stored top first. The image must not change,
// because the row order and the sign of the height change together.
TEST_P(BmpForms, ReadsTheKnownPixels)
{
    const BmpWriter w = GetParam().make();
    EXPECT_EQ(Decode(w.Build()), GetParam().want);
    // The writer cannot state a row direction in a core header, so a top-down variant would only
    // be an upside-down image.
    if (w.InfoSize != 12) {
        BmpWriter topDown = w;
        topDown.TopDown = true;
        EXPECT_EQ(Decode(topDown.Build()), GetParam().want) << "top-down";
    }
}

// Changes only the header size. Headers longer than 40 bytes carry zeros in the added part, which
// must not disturb a plain 24-bit file.
BmpWriter WithHeader(uint32_t size)
{
    BmpWriter w = Rgb24();
    w.InfoSize = size;
    return w;
}

// Three pixels of two bytes make 6-byte rows, padded to 8. Passing masks switches the file to bit
// fields; an empty list leaves the plain 5-5-5 form.
BmpWriter Bits16(std::vector<uint32_t> masks, std::initializer_list<uint16_t> top, std::initializer_list<uint16_t> bottom,
                 uint32_t header = 40)
{
    BmpWriter w;
    w.InfoSize = header;
    w.Width = 3;
    w.Height = 2;
    w.BitCount = 16;
    // Must be read before masks is moved from on the next line; afterwards the list may be empty
    // and the choice would be wrong.
    w.Compression = masks.empty() ? 0 : 3;
    w.Masks = std::move(masks);
    w.Rows = {Le16(top), Le16(bottom)};
    return w;
}

// Compression is passed in rather than derived from the masks. Rows are 12 bytes long and so need
// no padding.
BmpWriter Bits32(uint32_t compression, std::vector<uint32_t> masks, std::initializer_list<uint32_t> top,
                 std::initializer_list<uint32_t> bottom, uint32_t header = 40)
{
    BmpWriter w;
    w.InfoSize = header;
    w.Width = 3;
    w.Height = 2;
    w.BitCount = 32;
    w.Compression = compression;
    w.Masks = std::move(masks);
    w.Rows = {Le32(top), Le32(bottom)};
    return w;
}

// Indices 0 1 2 over 3 0 1. At four bits the top row is 0x01, 0x20: three nibbles are pixels and
// the last one is unused.
const Bitmap IndexedPixels = Expected(3, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF123456u, 0xFFFF0000u, 0xFF00FF00u});

// Each entry pairs a file form with its pixels, and its name becomes part of the test name, so it
// must be unique and made of letters, digits or underscores. In the one-bit entry, 0b01000000
// reads from the top bit as 0 1 0 and 0b10100000 as 1 0 1; the other five bits are not pixels.
INSTANTIATE_TEST_SUITE_P(
    AllForms, BmpForms,
    testing::Values(
        FormCase{"Rgb24", Rgb24, Rgb24Pixels},
        FormCase{"Header52", [] { return WithHeader(52); }, Rgb24Pixels},
        FormCase{"Header56", [] { return WithHeader(56); }, Rgb24Pixels},
        FormCase{"Header108", [] { return WithHeader(108); }, Rgb24Pixels},
        FormCase{"Header124", [] { return WithHeader(124); }, Rgb24Pixels},
        FormCase{"CoreHeader24", [] { return WithHeader(12); }, Rgb24Pixels},
        FormCase{"Indexed1",
                 [] { return Indexed(1, {{0b01000000}, {0b10100000}}); },
                 Expected(3, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u, 0xFFFF0000u, 0xFF00FF00u})},
        FormCase{"Indexed4", [] { return Indexed(4, {{0x01, 0x20}, {0x30, 0x10}}); }, IndexedPixels},
        FormCase{"Indexed8", [] { return Indexed(8, {{0, 1, 2}, {3, 0, 1}}); }, IndexedPixels},
        FormCase{"Indexed8FullTable",
                 [] {
                     // Index 255 reaches the last entry of a full table, which shows that a colour
                     // count of 0 is read as 256 and not as no table.
                     BmpWriter w = Indexed(8, {{0, 1, 2}, {3, 0, 255}});
                     w.ColoursUsed = 0;
                     // Keeps the four colours already there and fills the other 252 entries with
                     // grey, so index 255 expects 0xFF777777.
                     w.Palette.resize(256, 0x777777);
                     return w;
                 },
                 Expected(3, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF123456u, 0xFFFF0000u, 0xFF777777u})},
        FormCase{"Indexed8IndexBeyondTableIsBlack", [] { return Indexed(8, {{0, 1, 2}, {3, 4, 200}}); },
                 Expected(3, 2, {0xFFFF0000u, 0xFF00FF00u, 0xFF0000FFu, 0xFF123456u, Black, Black})},
        FormCase{"CoreHeader8",
                 [] {
                     BmpWriter w = Indexed(8, {{0, 1, 2}, {3, 0, 1}});
                     w.InfoSize = 12;
                     // The core header cannot state a colour count, so the file has to carry 256
                     // entries of 3 bytes, 768 in total.
                     w.Palette.resize(256, 0);
                     return w;
                 },
                 IndexedPixels},
        // 5-5-5 scaled, not shifted: 31 -> 255 (a shift gives 248), 16 -> 132, 1 -> 8.
        FormCase{"Rgb16", [] { return Bits16({}, {0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0xC210, 0x0421}); },
                 Expected(3, 2, {Red, Green, Blue, White, 0xFF848484u, 0xFF080808u})},
        FormCase{"BitFields565",
                 [] { return Bits16({0xF800, 0x07E0, 0x001F}, {0xF800, 0x07E0, 0x001F}, {0x0800, 0x0020, 0x8410}); },
                 Expected(3, 2, {Red, Green, Blue, 0xFF080000u, 0xFF000400u, 0xFF848284u})},
        FormCase{"BitFields555",
                 [] { return Bits16({0x7C00, 0x03E0, 0x001F}, {0x7C00, 0x03E0, 0x001F}, {0x7FFF, 0x4210, 0x0000}); },
                 Expected(3, 2, {Red, Green, Blue, White, 0xFF848484u, Black})},
        FormCase{"BitFields565InV5Header",
                 [] {
                     // Here the masks sit inside the 124-byte header and the fourth, for alpha, is
                     // 0, so pixels come out opaque. Channels scale with rounding: 0x8410 holds
                     // red 16 of 31, giving 132, and green 32 of 63, giving 130 (0x82).
                     return Bits16({0xF800, 0x07E0, 0x001F, 0}, {0xF800, 0x07E0, 0x001F}, {0x0800, 0x0020, 0x8410}, 124);
                 },
                 Expected(3, 2, {Red, Green, Blue, 0xFF080000u, 0xFF000400u, 0xFF848284u})},
        FormCase{"BitFields4444WithAlpha",
                 [] {
                     // A 56-byte header is the shortest with room for an alpha mask. Four bits
                     // scale by 17, so 0x7123 becomes 0x77112233 and the alpha 8 in 0x80F0 becomes
                     // 0x88.
                     return Bits16({0x0F00, 0x00F0, 0x000F, 0xF000}, {0xFF00, 0x80F0, 0x100F}, {0xFFFF, 0x0000, 0x7123}, 56);
                 },
                 Expected(3, 2, {Red, 0x8800FF00u, 0x110000FFu, White, 0x00000000u, 0x77112233u})},
        FormCase{"Rgb32KeepsAlpha",
                 [] { return Bits32(0, {}, {0xFFFF0000, 0x8000FF00, 0x000000FF}, {0x01000000, 0x7F123456, 0xFFFFFFFF}); },
                 Expected(3, 2, {Red, 0x8000FF00u, 0x000000FFu, 0x01000000u, 0x7F123456u, White})},
        FormCase{"Rgb32WithoutAlphaIsOpaque",
                 [] { return Bits32(0, {}, {0x00FF0000, 0x0000FF00, 0x000000FF}, {0x00000000, 0x00123456, 0x00FFFFFF}); },
                 Expected(3, 2, {Red, Green, Blue, Black, 0xFF123456u, White})},
        FormCase{"BitFields32",
                 [] {
                     // Red is in the lowest byte here, so 0x00563412 reads as 0xFF123456. No mask
                     // covers the top byte, so the 0xAA in the first pixel must not turn into
                     // alpha.
                     return Bits32(3, {0x000000FF, 0x0000FF00, 0x00FF0000}, {0xAA0000FF, 0x0000FF00, 0x00FF0000},
                                   {0, 0x00563412, 0x00FFFFFF});
                 },
                 Expected(3, 2, {Red, Green, Blue, Black, 0xFF123456u, White})},
        FormCase{"BitFields32TenBits",
                 [] {
                     // Ten-bit channels are scaled down to eight: 0x20080200 holds 512 in each
                     // channel, and 512 * 255 / 1023 rounds to 128, or 0x80.
                     return Bits32(3, {0x3FF00000, 0x000FFC00, 0x000003FF}, {0x3FF00000, 0x000FFC00, 0x000003FF},
                                   {0x20080200, 0, 0x3FFFFFFF});
                 },
                 Expected(3, 2, {Red, Green, Blue, 0xFF808080u, Black, White})},
        FormCase{"BitFields32WithAlphaInV5Header",
                 [] {
                     // With an alpha mask the stored alpha is kept as it is, even the 0 of the
                     // third pixel, since other pixels in the file have alpha.
                     return Bits32(3, {0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000},
                                   {0xFFFF0000, 0x8000FF00, 0x000000FF}, {0x01000000, 0x7F123456, 0xFFFFFFFF}, 124);
                 },
                 Expected(3, 2, {Red, 0x8000FF00u, 0x000000FFu, 0x01000000u, 0x7F123456u, White})}),
    [](const testing::TestParamInfo<FormCase>& info) { return std::string(info.param.name); });

// Wide 24-bit rows go through the block-wise path; every width checks its
// tail, and the file ends right after the last row.
TEST(BmpWideRows, Rgb24EveryWidth)
{
    // The fixed seed repeats the same pixels on each run, so a failing width can be reproduced.
    std::mt19937 rng(3);
    // Widths 1 to 21 go through each padding length several times: width 1 needs one byte, 2 needs
    // two, 3 needs three and 4 none.
    for (int width = 1; width <= 21; ++width) {
        BmpWriter w;
        w.Width = width;
        w.Height = 3;
        Bitmap want(width, 3);
        for (int y = 0; y < 3; ++y) {
            std::vector<uint8_t> row;
            for (int x = 0; x < width; ++x) {
                const uint8_t b = uint8_t(rng()), g = uint8_t(rng()), r = uint8_t(rng());
                row.insert(row.end(), {b, g, r});
                want.SetPixel(x, y, 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b);
            }
            w.Rows.push_back(row);
        }
        const std::vector<uint8_t> bytes = w.Build();
        // Build grows its vector step by step, so its buffer may be larger than the file, and a
        // read beyond the last row could land in that spare room unnoticed.
        const std::vector<uint8_t> exact(bytes.begin(), bytes.end()); // no slack past the end
        EXPECT_EQ(DecodeBmp(exact.data(), exact.size()), want) << "width " << width;
    }
}

// RLE8 4x3 (rows from the bottom): run, absolute run with pad byte, delta,
// end of line, end of bitmap. Skipped pixels show colour 0.
BmpWriter Rle8()
{
    BmpWriter w;
    w.Width = 4;
    w.Height = 3;
    w.BitCount = 8;
    w.Compression = 1;
    w.ColoursUsed = 4;
    // Colour 0 is white and no run draws it, so a white pixel in the result is one the stream
    // skipped.
    w.Palette = {0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF};
    w.Data = {
        4, 1,             // bottom row: four of colour 1
        0, 0,             // end of line
        0, 3, 2, 3, 1, 0, // absolute: 2 3 1, padded
        0, 0,             // end of line (fourth pixel skipped)
        0, 2, 1, 0,       // delta: one to the right, same row
        2, 3,             // two of colour 3
        0, 1,             // end of bitmap
    };
    return w;
}
// Top row first, the reverse of the stream. The delta leaves column 0 white, the run of two fills
// columns 1 and 2, and the end marker leaves column 3 white.
const Bitmap Rle8Pixels = Expected(4, 3, {White, Blue, Blue, White, Green, Blue, Red, White, Red, Red, Red, Red});

// Keeps the size and palette of Rle8 and replaces the stream. A run byte holds two colours that
// alternate, so 4, 0x12 draws 1 2 1 2.
BmpWriter Rle4()
{
    BmpWriter w = Rle8();
    w.Compression = 2;
    w.BitCount = 4;
    w.Data = {
        4, 0x12,       // bottom row: 1 2 1 2
        0, 0,          // end of line
        0, 3, 0x23, 0x10, // absolute: 2 3 1, three nibbles in two bytes, no pad needed
        0, 2, 0, 1,    // delta: one row up, still at column 3 of the top row
        1, 0x30,       // one of colour 3
        0, 1,          // end of bitmap
    };
    return w;
}
// The delta leaves the middle row after three pixels, so its fourth stays white, and the single
// pixel drawn next lands in the last column of the top row.
const Bitmap Rle4Pixels = Expected(4, 3, {White, White, White, Blue, Green, Blue, Red, White, Red, Green, Red, Green});

TEST(BmpRle, Rle8AndRle4)
{
    EXPECT_EQ(Decode(Rle8().Build()), Rle8Pixels);
    EXPECT_EQ(Decode(Rle4().Build()), Rle4Pixels);
}

// Once each row has been closed by an end of line, the missing end marker is accepted. A stream
// that stops inside a row is refused, as the truncation test shows.
TEST(BmpRle, EndOfStreamAfterTheLastLineNeedsNoEndOfBitmap)
{
    BmpWriter w = Rle8();
    w.Height = 1;
    w.Data = {4, 1, 0, 0};
    EXPECT_EQ(Decode(w.Build()), Expected(4, 1, {Red, Red, Red, Red}));
}

TEST(BmpRle, RunsPastTheRowAndDeltasPastTheImageStayInside)
{
    BmpWriter w = Rle8();
    // The run of 255 fills the four pixels of the bottom row and its excess is dropped, not
    // carried into the next row. The delta then moves 255 right and 255 up, so the run of seven
    // after it draws nothing and the other rows stay white.
    w.Data = {255, 1, 0, 2, 255, 255, 7, 2, 0, 1};
    EXPECT_EQ(Decode(w.Build()), Expected(4, 3, {White, White, White, White, White, White, White, White, Red, Red, Red, Red}));
}

// Passes only if decoding throws an Exception with exactly this message. The default covers
// malformed files; size refusals pass their own text. An exception of another type is not caught
// here and fails the calling test.
void ExpectInvalid(const std::vector<uint8_t>& bytes, const std::string& what,
                   const QString& message = "Bitmap image is not valid")
{
    try {
        DecodeBmp(bytes.data(), bytes.size());
        ADD_FAILURE() << what << ": accepted";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), message) << what;
    }
}

TEST(BmpInvalid, EveryTruncationIsRefused)
{
    struct Named {
        const char* name;
        BmpWriter writer;
    };
    // One file for each layout with parts of its own: colour table, masks after the header, core
    // header and both run-length forms.
    const Named files[] = {{"24-bit", Rgb24()},
                           {"8-bit with table", Indexed(8, {{0, 1, 2}, {3, 0, 1}})},
                           {"bit fields", Bits16({0xF800, 0x07E0, 0x001F}, {1, 2, 3}, {4, 5, 6})},
                           {"core header", WithHeader(12)},
                           {"RLE8", Rle8()},
                           {"RLE4", Rle4()}};
    for (const Named& f : files) {
        const std::vector<uint8_t> whole = f.writer.Build();
        // The full file must decode first; otherwise refusing its shorter versions would prove
        // nothing.
        ASSERT_NO_THROW(Decode(whole)) << f.name;
        // Covers each shorter length, from no bytes to one byte missing. In the 24-bit file the
        // last three bytes are only row padding, yet a file without them must be refused too.
        for (size_t n = 0; n < whole.size(); ++n)
            ExpectInvalid(std::vector<uint8_t>(whole.begin(), whole.begin() + long(n)),
                          std::string(f.name) + " cut to " + std::to_string(n));
    }
    ExpectInvalid({}, "nothing");
    EXPECT_THROW(DecodeBmp(nullptr, 0), Exception);
}

// Claims sizes far beyond what the bytes can hold and expects the refusal before any pixel memory
// is requested. The scope opens ahead of the files and must still read 0 at the end, so the check
// relies on the meter not counting the test's own vectors.
TEST(BmpInvalid, HugeSizesFailBeforeAllocating)
{
    MemoryMeter::Scope meter;
    BmpWriter w = Rgb24();
    w.Width = 60000;
    w.Height = 60000;
    std::vector<uint8_t> bytes = w.Build();
    bytes.resize(100, 0);
    ExpectInvalid(bytes, "60000 x 60000 in 100 bytes", "A bitmap of 60000 by 60000 pixels is too large");
    // At 1, 4 and 8 bits these files also lack their colour table, yet the size message is
    // expected, so the size has to be checked before the table. At this width the bits of one row
    // no longer fit in 32 bits.
    for (uint16_t bits : {1, 4, 8, 16, 32}) {
        w.BitCount = bits;
        w.Width = 0x7FFFFFFF;
        w.Height = 0x7FFFFFFF;
        ExpectInvalid(w.Build(), "2^31 x 2^31 at " + std::to_string(bits) + " bits",
                      "A bitmap of 2147483647 by 2147483647 pixels is too large");
    }
    BmpWriter rle = Rle8();
    rle.Width = 60000;
    rle.Height = 60000;
    ExpectInvalid(rle.Build(), "RLE 60000 x 60000 in a few bytes", "A bitmap of 60000 by 60000 pixels is too large");
    rle = Rle8();
    // The stated data size is larger than the few bytes present. The image itself is small, so the
    // general message is expected instead of the size one.
    rle.ImageSize = 1000;
    ExpectInvalid(rle.Build(), "RLE image size beyond the file");
    // Nothing of the above may have asked for the claimed image.
    EXPECT_EQ(meter.Largest(), 0u);
}

// RLE8 files that end their stream at once (end of bitmap) and are padded
// to look as long as their claimed size needs: the size alone must refuse
// them, before a pixel is asked for.
TEST(BmpLimits, ImagesPastThePixelLimitAskForNoPixels)
{
    struct Case {
        const char* what;
        int32_t width;
        int32_t height;
        size_t fileBytes;
    };
    // The sizes sit near arithmetic edges: 46341 squared is 2147488281, just above the signed
    // 32-bit maximum, and 65535 squared is 4294836225, just below 2^32. The other two exceed 16384
    // squared, 268435456 pixels, by a single row or column.
    const Case cases[] = {
        {"46341 squared in 8.4 MB", 46341, 46341, 8'400'000},
        {"65535 squared in 17 MB", 65535, 65535, 17'000'000},
        {"one row past 16384 squared", 16384, 16385, 1'100'000},
        {"one column past 16384 squared", 16385, 16384, 1'100'000},
    };
    for (const Case& c : cases) {
        BmpWriter w = Rle8();
        w.Width = c.width;
        w.Height = c.height;
        w.Data = {0, 1};  // end of bitmap
        // Building once with the two data bytes measures everything ahead of them: 14 + 40 + 16 =
        // 70. Padding the data by the remainder makes the file exactly fileBytes long.
        const size_t header = w.Build().size() - w.Data.size();
        w.Data.resize(c.fileBytes - header, 0);
        const std::vector<uint8_t> bytes = w.Build();
        // Opened after the file is built, so that only the decode falls within the scope.
        MemoryMeter::Scope meter;
        ExpectInvalid(bytes, c.what, QString("A bitmap of %1 by %2 pixels is too large").arg(c.width).arg(c.height));
        EXPECT_EQ(meter.Largest(), 0u) << c.what;
    }
}

TEST(BmpLimits, ImageExactlyAtThePixelLimitLoads)
{
    // 16384 rows of 128 runs of 128 pixels, colour by run, then end of line.
    BmpWriter w = Rle8();
    w.Width = 16384;
    w.Height = 16384;
    // The small stream taken over from Rle8 has to go, or its rows would come ahead of the ones
    // added here.
    w.Data.clear();
    for (int y = 0; y < 16384; ++y) {
        // 128 runs of 128 fill the 16384 columns exactly. A file row takes 258 bytes, so the
        // stream is 4227072 bytes for an image of 1 GiB.
        for (int run = 0; run < 128; ++run) {
            w.Data.push_back(128);
            // Yields only colours 1 to 3, so a white pixel, colour 0, would mean a part that was
            // never drawn.
            w.Data.push_back(uint8_t(1 + (run + y) % 3));
        }
        w.Data.push_back(0);
        w.Data.push_back(0);
    }
    const std::vector<uint8_t> bytes = w.Build();
    MemoryMeter::Scope meter;
    const Bitmap image = Decode(bytes);
    ASSERT_EQ(image.Width(), 16384);
    ASSERT_EQ(image.Height(), 16384);
    // 268435456 pixels at 4 bytes each are 1073741824 bytes. A larger request, such as a second
    // buffer joined to the image, would fail here.
    EXPECT_EQ(meter.Largest(), uint64_t(kMaxImagePixels) * 4);  // the image, once
    // The bottom row comes first in the file; run r of file row y has
    // colour 1 + (r + y) % 3 (Red, Green, Blue).
    EXPECT_EQ(image.Pixel(0, 16383), Red);
    // Column 128 is the first pixel of run 1, so this also shows that the first run stopped where
    // it should: 1 + 1 % 3 = 2, Green.
    EXPECT_EQ(image.Pixel(128, 16383), Green);
    EXPECT_EQ(image.Pixel(16383, 16383), Green);  // run 127
    EXPECT_EQ(image.Pixel(0, 16382), Green);      // file row 1
    EXPECT_EQ(image.Pixel(0, 0), Red);            // file row 16383, run 0
}

// Each case changes one aspect of a file known to be readable, so the refusal can be traced to
// that change.
TEST(BmpInvalid, BrokenHeaderFieldsAreRefused)
{
    struct Case {
        const char* name;
        std::function<void(BmpWriter&)> breakIt;
    };
    // The offset cases start from 54 in a 78-byte file: -20 gives 34, inside the header, 1000
    // gives 1054, past the end, and 4 gives 58, which leaves 20 of the 24 row bytes. The colour
    // count is checked even though 24-bit pixels use no table.
    const Case cases[] = {
        {"zero planes", [](BmpWriter& w) { w.Planes = 0; }},
        {"two planes", [](BmpWriter& w) { w.Planes = 2; }},
        {"negative width", [](BmpWriter& w) { w.Width = -3; }},
        {"offset zero", [](BmpWriter& w) { w.OffsetAdjust = -54; }},
        {"offset into the header", [](BmpWriter& w) { w.OffsetAdjust = -20; }},
        {"offset past the end", [](BmpWriter& w) { w.OffsetAdjust = 1000; }},
        {"offset leaves too few rows", [](BmpWriter& w) { w.OffsetAdjust = 4; }},
        {"bit count 0", [](BmpWriter& w) { w.BitCount = 0; }},
        {"bit count 2", [](BmpWriter& w) { w.BitCount = 2; }},
        {"bit count 7", [](BmpWriter& w) { w.BitCount = 7; }},
        {"bit count 64", [](BmpWriter& w) { w.BitCount = 64; }},
        {"bit fields at 24 bits", [](BmpWriter& w) { w.Compression = 3; w.Masks = {0xFF0000, 0xFF00, 0xFF}; }},
        {"RLE8 at 24 bits", [](BmpWriter& w) { w.Compression = 1; }},
        {"JPEG", [](BmpWriter& w) { w.Compression = 4; }},
        {"PNG", [](BmpWriter& w) { w.Compression = 5; }},
        {"alpha bit fields", [](BmpWriter& w) { w.Compression = 6; }},
        {"header size 64", [](BmpWriter& w) { w.InfoSize = 64; }},
        {"header size 20", [](BmpWriter& w) { w.InfoSize = 20; }},
        {"colour count beyond the file", [](BmpWriter& w) { w.ColoursUsed = 0xFFFFFFFFu; }},
    };
    for (const Case& c : cases) {
        BmpWriter w = Rgb24();
        c.breakIt(w);
        ExpectInvalid(w.Build(), c.name);
    }

    std::vector<uint8_t> sig = Rgb24().Build();
    sig[1] = 'A';
    ExpectInvalid(sig, "signature BA");
    std::vector<uint8_t> minHeight = Rgb24().Build();
    // Bytes 22 to 25 hold the height, and these four read as 0x80000000. Its positive counterpart
    // does not fit in 32 signed bits, so it cannot simply be negated. The length is explicit
    // because the text contains zero bytes.
    std::memcpy(minHeight.data() + 22, "\x00\x00\x00\x80", 4);
    ExpectInvalid(minHeight, "height -2^31");
}

TEST(BmpInvalid, BrokenTablesMasksAndRleAreRefused)
{
    BmpWriter w = Indexed(8, {{0, 1, 2}, {3, 0, 1}});
    // Eight bits can only address 256 colours, so one more is refused.
    w.ColoursUsed = 257;
    ExpectInvalid(w.Build(), "257 colours at 8 bits");
    w = Indexed(4, {{0x01, 0x20}, {0x30, 0x10}});
    w.ColoursUsed = 0; // claims 16 entries, only 4 written before the pixels
    ExpectInvalid(w.Build(), "table overlaps the pixels");
    w = Indexed(8, {{0, 1, 2}, {3, 0, 1}});
    w.InfoSize = 12; // core tables always hold 256 entries
    ExpectInvalid(w.Build(), "short core table");

    // Each of these breaks one mask rule: 0xF0F0 has two separate groups of bits, 0x0FE0 shares
    // bit 11 with 0xF800, and 0x1F0000 lies wholly above a 16-bit pixel.
    ExpectInvalid(Bits16({0xF0F0, 0x0F00, 0x000F}, {1, 2, 3}, {4, 5, 6}).Build(), "mask with a gap");
    ExpectInvalid(Bits16({0xF800, 0x0FE0, 0x001F}, {1, 2, 3}, {4, 5, 6}).Build(), "overlapping masks");
    ExpectInvalid(Bits16({0x1F0000, 0x07E0, 0x001F}, {1, 2, 3}, {4, 5, 6}).Build(), "mask beyond 16 bits");
    BmpWriter core16 = Bits16({}, {1, 2, 3}, {4, 5, 6});
    core16.InfoSize = 12;
    ExpectInvalid(core16.Build(), "16 bits in a core header");

    BmpWriter rle = Rle8();
    rle.TopDown = true;
    ExpectInvalid(rle.Build(), "top-down RLE");
    rle = Rle8();
    rle.BitCount = 4;
    ExpectInvalid(rle.Build(), "RLE8 at 4 bits");
    rle = Rle8();
    // The first four bytes are a sound row, so the decoder is already inside the stream when it
    // meets an absolute run of five with two bytes left.
    rle.Data = {4, 1, 0, 0, 0, 5, 1, 2}; // absolute run longer than the data
    ExpectInvalid(rle.Build(), "absolute run past the end");
    rle.Data = {4, 1, 0, 0, 0, 2, 1}; // delta without its offsets
    ExpectInvalid(rle.Build(), "cut delta");
}

TEST(BmpWrite, HeaderBytesOfASmallImage)
{
    // Four different alphas and twelve different colour bytes, so a swapped channel or row, or a
    // dropped alpha, changes the expected bytes.
    Bitmap image(2, 2);
    image.SetPixel(0, 0, 0x80112233u);
    image.SetPixel(1, 0, 0xFF445566u);
    image.SetPixel(0, 1, 0x00778899u);
    image.SetPixel(1, 1, 0x01AABBCCu);
    const std::vector<uint8_t> want = {
        'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, // file header: size 70, offset 54
        40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,           // header size, width, height (bottom-up)
        1, 0, 32, 0, 0, 0, 0, 0, 16, 0, 0, 0,          // planes, 32 bits, BI_RGB, 16 pixel bytes
        0, 0, 0, 0, 0, 0, 0, 0,                        // resolution
        0, 0, 0, 0, 0, 0, 0, 0,                        // colours used, important
        0x99, 0x88, 0x77, 0x00, 0xCC, 0xBB, 0xAA, 0x01, // bottom row: B G R A
        0x33, 0x22, 0x11, 0x80, 0x66, 0x55, 0x44, 0xFF, // top row
    };
    EXPECT_EQ(EncodeBmp(image), want);
    // Saving through the Bitmap must give the same bytes as calling the encoder directly.
    EXPECT_EQ(image.SaveToBytes(), want);
}

TEST(BmpWrite, RoundTripKeepsEveryPixelAndAlpha)
{
    std::mt19937 rng(7);
    for (auto [w, h] : {std::pair{1, 1}, {3, 5}, {17, 2}, {64, 33}}) {
        Bitmap image(w, h);
        // The random pixels get alpha bit 0x01000000 forced on at the top left. Without it a 1x1
        // image could draw alpha 0, be read back as opaque and fail the comparison.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.SetPixel(x, y, rng() | (x == 0 && y == 0 ? 0x01000000u : 0));
        const std::vector<uint8_t> bytes = EncodeBmp(image);
        // Four-byte pixels never need row padding, so the size is exact: 17x2 gives 54 + 136 = 190
        // bytes.
        EXPECT_EQ(bytes.size(), 54 + size_t(w) * size_t(h) * 4);
        EXPECT_EQ(Decode(bytes), image) << w << "x" << h;
        Bitmap loaded;
        loaded.LoadFromBytes(bytes.data(), bytes.size());
        EXPECT_EQ(loaded, image);
    }
    // An image whose alpha is 0 everywhere reads back opaque, like any
    // 32-bit file from a writer that leaves the fourth byte 0.
    EXPECT_EQ(Decode(EncodeBmp(Bitmap(2, 3, 0x00123456u))), Bitmap(2, 3, 0xFF123456u));
    // An empty image writes a valid file that reads back empty.
    EXPECT_EQ(Decode(EncodeBmp(Bitmap())), Bitmap());
}

} // namespace

namespace {

// The outcome of a decode: the image, or the message it failed with.
struct Outcome {
    Bitmap Image;
    std::string Error;
    bool operator==(const Outcome&) const = default;
};

// The reference result that block reading is measured against. Only Exception becomes an outcome;
// another type would escape and fail the test.
Outcome WholeFile(const std::vector<uint8_t>& bytes)
{
    try {
        return {DecodeBmp(bytes.data(), bytes.size()), {}};
    } catch (const Exception& e) {
        return {Bitmap(), e.Message().toStdString()};
    }
}

// Reads with a reader that copies only what is asked for, and checks that
// nothing is asked for outside the file.
Outcome InBlocks(const std::vector<uint8_t>& bytes, uint64_t* largestRead)
{
    *largestRead = 0;
    try {
        return {DecodeBmpFile(bytes.size(),
                              [&](uint64_t offset, uint8_t* to, size_t count) {
                                  // Testing the offset first keeps the subtraction from wrapping,
                                  // and subtracting avoids an offset + count that could overflow.
                                  // The text matches the decoder's own message, so a file that is
                                  // too short compares equal on both paths.
                                  if (offset > bytes.size() || count > bytes.size() - offset)
                                      throw Exception("Bitmap image is not valid");
                                  std::memcpy(to, bytes.data() + offset, count);
                                  *largestRead = std::max<uint64_t>(*largestRead, count);
                              }),
                {}};
    } catch (const Exception& e) {
        return {Bitmap(), e.Message().toStdString()};
    }
}

// Large files of every form, and broken ones: read in blocks they give what
// the whole-file decoder gives, and the rows of uncompressed 24 and 32 bit
// files are never read all at once.
TEST(BmpFile, BlockReadingEqualsTheWholeFileDecoder)
{
    std::mt19937 random(5);
    // Makes random rows without padding, which Build adds. With alpha false, each fourth byte of a
    // 4-byte pixel is set to 0.
    auto rows = [&](int w, int h, int bytesPerPixel, bool alpha) {
        std::vector<std::vector<uint8_t>> out(size_t(h), std::vector<uint8_t>(size_t(w * bytesPerPixel)));
        for (auto& row : out)
            for (size_t i = 0; i < row.size(); ++i)
                row[i] = (bytesPerPixel == 4 && i % 4 == 3 && !alpha) ? 0 : uint8_t(random());
        return out;
    };
    struct Case {
        std::string Name;
        std::vector<uint8_t> Bytes;
        // True only for files that must decode and whose largest single read is checked; false
        // makes no claim about how the file is read.
        bool Streams;  // rows read in blocks
    };
    std::vector<Case> cases;
    auto add = [&](std::string name, BmpWriter w, bool streams) { cases.push_back({name, w.Build(), streams}); };
    for (bool topDown : {false, true}) {
        for (uint16_t bits : {uint16_t(24), uint16_t(32)}) {
            BmpWriter w;
            // At 24 bits a row is 3303 bytes, padded to 3304, and the whole file is close to 3 MB.
            w.Width = 1101;  // rows padded; several blocks of rows
            w.Height = 903;
            w.BitCount = bits;
            w.TopDown = topDown;
            w.Rows = rows(w.Width, w.Height, bits / 8, true);
            const std::string form = std::to_string(bits) + (topDown ? " bit, top-down" : " bit, bottom-up");
            add(form, w, true);
            BmpWriter v5 = w;
            v5.InfoSize = 124;
            add(form + ", 124-byte header", v5, true);
            BmpWriter cut = w;
            std::vector<uint8_t> bytes = cut.Build();
            // 100 bytes are less than one row, so only the last stored row is short: the bottom
            // one when top-down, the top one when bottom-up. Both readers must report the same
            // error.
            bytes.resize(bytes.size() - 100);
            cases.push_back({form + ", last row cut short", bytes, false});
            BmpWriter farOffset = w;
            // Puts the stated pixel start 1 GiB further on, far beyond these files of a few
            // megabytes.
            farOffset.OffsetAdjust = 1 << 30;
            add(form + ", pixels past the end", farOffset, false);
            BmpWriter colours = w;
            colours.ColoursUsed = 0x7FFFFFFF;
            add(form + ", colour count beyond the file", colours, false);
        }
    }
    // Whether the alpha is 0 everywhere is known only after the last row, so the block reader has
    // to reach the same opaque result across several reads.
    BmpWriter noAlpha;
    noAlpha.Width = 700;
    noAlpha.Height = 800;
    noAlpha.BitCount = 32;
    noAlpha.Rows = rows(700, 800, 4, false);
    add("32 bit, alpha all zero", noAlpha, true);
    // With no columns there are no row bytes at all; the 4000 filler bytes only make the file
    // longer. The test fixes no particular result, only that both readers agree.
    BmpWriter empty;
    empty.Width = 0;
    empty.Height = 5000;
    empty.BitCount = 24;
    empty.Data = std::vector<uint8_t>(4000, 1);
    add("no columns", empty, false);
    BmpWriter small = Rgb24();
    add("smaller than the first block", small, false);
    BmpWriter sixteen;
    sixteen.Width = 400;
    sixteen.Height = 30;
    sixteen.BitCount = 16;
    sixteen.Rows = rows(400, 30, 2, true);
    add("16 bit, read whole", sixteen, false);
    BmpWriter indexed;
    indexed.Width = 500;
    indexed.Height = 40;
    indexed.BitCount = 8;
    indexed.ColoursUsed = 256;
    // The factor is odd, so the 256 entries stay distinct in the 24 bits that Build stores, and a
    // wrong index would show. Only i = 255 exceeds them: 0x10100FD is stored as 0x0100FD.
    for (uint32_t i = 0; i < 256; ++i)
        indexed.Palette.push_back(i * 0x010203u);
    indexed.Rows = rows(500, 40, 1, true);
    add("8 bit, read whole", indexed, false);
    std::vector<uint8_t> notBmp(5000, 'x');
    cases.push_back({"not a bitmap", notBmp, false});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        uint64_t largest = 0;
        const Outcome whole = WholeFile(c.Bytes);
        const Outcome blocks = InBlocks(c.Bytes, &largest);
        EXPECT_EQ(blocks.Error, whole.Error);
        EXPECT_TRUE(blocks.Image == whole.Image);
        if (c.Streams) {
            // Equal errors would satisfy the comparisons above, so files meant to stream must also
            // decode.
            EXPECT_TRUE(whole.Error.empty());
            // A reader that fetched the pixels in one go would ask for nearly the whole file, well
            // over this half.
            EXPECT_LT(largest, c.Bytes.size() / 2);
        }
    }
}

}  // namespace
