// The JPEG reader against Qt's: for every form of file, the same pixels
// as QImageReader gives (orientation applied, as ARGB32), or a refusal
// where Qt refuses too. The files are made here with libjpeg's compressor.

#include "frameset/formats/format_rows.h"
#include "frameset/formats/image_formats.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------- making files

struct JpegForm {
    // At the default 2 by 2 sampling a coding block covers 16 by 16 pixels, so 48 by 32 is exactly
    // 3 by 2 blocks with no padding; the odd sizes further down cover partial blocks.
    int Width = 48, Height = 32;
    J_COLOR_SPACE In = JCS_RGB;  // what the pixels given are
    int Components = 3;
    std::optional<J_COLOR_SPACE> Stored;  // what the file holds, when not libjpeg's default
    int H0 = 2, V0 = 2;                   // the first component's sampling, 2 by 2 is 4:2:0
    bool Progressive = false;
    bool Arithmetic = false;
    bool Adobe = true;  // libjpeg writes its Adobe segment for CMYK and RGB
    int RestartRows = 0, RestartMcus = 0;
    Bytes App1;  // written as an APP1 segment when not empty
};

// Mgr must stay the first member: libjpeg only holds a pointer to it, and CompressFailed casts
// that pointer back to the whole struct to reach Jump and Message.
struct CompressError {
    jpeg_error_mgr Mgr;
    std::jmp_buf Jump;
    char Message[JMSG_LENGTH_MAX];
};

// libjpeg requires that error_exit does not return, so this jumps back into Compress. The text is
// formatted first, because the jump leads straight to destroying the compressor that holds the
// message's parameters.
void CompressFailed(j_common_ptr c)
{
    auto* e = reinterpret_cast<CompressError*>(c->err);
    c->err->format_message(c, e->Message);
    std::longjmp(e->Jump, 1);
}

// Plain C data only between setjmp and the jump. The caller frees *out.
bool Compress(const JpegForm* f, const uint8_t* pixels, unsigned char** out, unsigned long* size, CompressError* err)
{
    jpeg_compress_struct c;
    // Zeroed before setjmp, so that the failure branch can call jpeg_destroy_compress even when
    // jpeg_create_compress itself fails: a null memory manager makes the destroy do nothing.
    std::memset(&c, 0, sizeof c);
    c.err = jpeg_std_error(&err->Mgr);
    // Set after jpeg_std_error, which fills in every handler and would put back the default one
    // that exits the process.
    err->Mgr.error_exit = CompressFailed;
    if (setjmp(err->Jump)) {
        jpeg_destroy_compress(&c);
        return false;
    }
    jpeg_create_compress(&c);
    // With *out null and *size zero, libjpeg allocates the buffer itself with malloc and grows it
    // as needed; the final pointer and length are stored by jpeg_finish_compress.
    jpeg_mem_dest(&c, out, size);
    c.image_width = JDIMENSION(f->Width);
    c.image_height = JDIMENSION(f->Height);
    c.input_components = f->Components;
    c.in_color_space = f->In;
    // Reads in_color_space, so that is set above. It also resets the stored color space, sampling,
    // restart and arithmetic settings, so every override has to follow it.
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 85, TRUE);
    if (f->Stored)
        jpeg_set_colorspace(&c, *f->Stored);
    // Follows jpeg_set_colorspace, which rewrites the sampling of all components. Only the first
    // one is changed here; the others keep what the color space gave them.
    c.comp_info[0].h_samp_factor = f->H0;
    c.comp_info[0].v_samp_factor = f->V0;
    // The form can only turn the segment off. With Adobe true, libjpeg's own choice for the stored
    // color space stands, so a YCbCr file still gets none.
    c.write_Adobe_marker = f->Adobe ? c.write_Adobe_marker : FALSE;
    c.arith_code = f->Arithmetic ? TRUE : FALSE;
    // A nonzero row count wins over restart_interval: libjpeg recomputes the interval from the
    // rows when a scan starts.
    c.restart_in_rows = f->RestartRows;
    c.restart_interval = unsigned(f->RestartMcus);
    // The scan script depends on the number of components and the stored color space, so it is
    // built once both are final.
    if (f->Progressive)
        jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    // Extra segments are only accepted between jpeg_start_compress and the first scanline.
    if (!f->App1.empty())
        jpeg_write_marker(&c, JPEG_APP0 + 1, f->App1.data(), unsigned(f->App1.size()));
    // jpeg_write_scanlines advances next_scanline, which both ends the loop and selects the next
    // row.
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + size_t(c.next_scanline) * size_t(f->Width * f->Components));
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    return true;
}

// Smooth gradients with a sharp diagonal and a corner mark, different in
// every channel and in every quadrant, so a turned, mirrored or
// differently upsampled picture shows.
uint8_t Sample(int x, int y, int channel)
{
    // Channel 1 can go negative, and the mask in the return wraps it into a byte: at x = 299, y =
    // 0 the base is -299, the diagonal adds 70 * 2, and -159 becomes 97.
    const int base = channel == 0 ? x * 9 + y * 2 : channel == 1 ? y * 11 - x : channel == 2 ? (x * y) % 200 : 40 + x * 3;
    // The corner mark covers 3 by 2 pixels, unequal sides on purpose of telling a turn from a
    // mirror; at (0, 0) channel 0 gets 0 + 120 and channel 1 gets 0 + 240.
    const int edge = (x > y ? 70 : 0) + (x < 3 && y < 2 ? 120 : 0);
    return uint8_t((base + edge * (channel + 1)) & 0xFF);
}

// Fills interleaved pixels from Sample and compresses them. If libjpeg fails, the running test is
// marked failed and the result is empty, which the table test checks before it reads anything.
Bytes MakeJpeg(const JpegForm& f)
{
    std::vector<uint8_t> pixels(size_t(f.Width) * size_t(f.Height) * size_t(f.Components));
    for (int y = 0; y < f.Height; ++y)
        for (int x = 0; x < f.Width; ++x)
            for (int c = 0; c < f.Components; ++c)
                pixels[(size_t(y) * size_t(f.Width) + size_t(x)) * size_t(f.Components) + size_t(c)] = Sample(x, y, c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    CompressError err{};
    const bool ok = Compress(&f, pixels.data(), &out, &size, &err);
    Bytes bytes;
    if (ok)
        bytes.assign(out, out + size);
    else
        ADD_FAILURE() << "libjpeg: " << err.Message;
    // The buffer came from libjpeg's malloc, hence free; it may still be null if compression
    // failed early.
    std::free(out);
    return bytes;
}

// An Exif segment's body whose first directory holds the orientation tag
// (and a tag before it, so the reader must walk the entries).
Bytes Exif(int orientation, bool bigEndian = false, uint16_t type = 3)
{
    // These six bytes precede the TIFF header, and offsets inside the directory data count from
    // after them: the offset 8 written below means byte 14 of the segment.
    Bytes b{'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](uint32_t v) {
        if (bigEndian)
            b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
        else
            b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
    };
    // Both the order of the halves and the bytes within each follow the byte order: 8 becomes 08
    // 00 00 00 or 00 00 00 08.
    auto u32 = [&](uint32_t v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b.insert(b.end(), bigEndian ? std::initializer_list<uint8_t>{'M', 'M'} : std::initializer_list<uint8_t>{'I', 'I'});
    u16(42);
    u32(8);
    u16(2);
    u16(0x010F);  // maker, ASCII, 4 bytes in the entry
    u16(2);
    u32(4);
    b.insert(b.end(), {'c', 'a', 'm', 0});
    u16(0x0112);  // orientation
    u16(type);
    u32(1);
    // A two-byte value sits at the start of the four-byte value field, with zeros after it. In
    // little-endian order the same four bytes also read as the long 6, which is what the case with
    // type 4 relies on.
    u16(uint32_t(orientation));
    u16(0);
    u32(0);
    // 44 bytes in all, with the orientation entry at byte 28. Cutting the segment to 30 therefore
    // keeps that entry's tag number but loses its type, count and value.
    return b;
}

// The change may replace the whole form with another preset, but must do so before setting single
// fields, or the assignment wipes them out.
JpegForm Form(std::function<void(JpegForm&)> change)
{
    JpegForm f;
    change(f);
    return f;
}

JpegForm Gray(int w, int h)
{
    return Form([&](JpegForm& f) {
        f.Width = w;
        f.Height = h;
        f.In = JCS_GRAYSCALE;
        f.Components = 1;
        f.H0 = f.V0 = 1;
    });
}

// The 2 by 2 sampling of the default form stays in force, so in plain CMYK the first component has
// full resolution and the other three half of it each way. Without a stored color space libjpeg
// keeps CMYK as it is.
JpegForm Cmyk(std::optional<J_COLOR_SPACE> stored, bool adobe)
{
    return Form([&](JpegForm& f) {
        f.In = JCS_CMYK;
        f.Components = 4;
        f.Stored = stored;
        f.Adobe = adobe;
    });
}

// Offset of the first byte after the start-of-scan segment.
size_t ScanStart(const Bytes& b)
{
    // The search starts after the two-byte start-of-image marker. The segment's big-endian length
    // counts its own two bytes but not the marker, so a length of 12 puts the scan data at i + 14.
    for (size_t i = 2; i + 3 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xDA)
            return i + 2 + size_t(b[i + 2] << 8 | b[i + 3]);
    ADD_FAILURE() << "no scan";
    return b.size();
}

// Never lengthens the data: a keep beyond the end returns it unchanged, where resize alone would
// append zeros.
Bytes Cut(Bytes b, size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

// ---------------------------------------------------------------- the table

struct JpegCase {
    // Null for the orientation cases added in a loop; LabelOf builds their names from their
    // position.
    const char* Label;
    std::function<Bytes()> File;
};

const JpegForm Rgb420 = JpegForm{};
// Neither side is a multiple of 16, so the blocks at the edges are padded and the half-size color
// planes round up to 9 by 7. The unequal sides also make a quarter turn visible in the picture's
// size.
const JpegForm Odd420 = Form([](JpegForm& f) { f.Width = 17; f.Height = 13; });

Bytes Oriented(int orientation, bool bigEndian = false)
{
    return MakeJpeg(Form([&](JpegForm& f) { f = Odd420; f.App1 = Exif(orientation, bigEndian); }));
}

// Only the functions that make the files are built here; nothing is compressed until File is
// called. Calling this again for the count or for a label is therefore cheap.
std::vector<JpegCase> Cases()
{
    std::vector<JpegCase> cases = {
        {"Baseline444", [] { return MakeJpeg(Form([](JpegForm& f) { f.H0 = f.V0 = 1; })); }},
        {"Baseline422", [] { return MakeJpeg(Form([](JpegForm& f) { f.H0 = 2; f.V0 = 1; })); }},
        {"Baseline440", [] { return MakeJpeg(Form([](JpegForm& f) { f.H0 = 1; f.V0 = 2; })); }},
        {"Baseline420", [] { return MakeJpeg(Rgb420); }},
        {"Progressive420", [] { return MakeJpeg(Form([](JpegForm& f) { f.Progressive = true; })); }},
        {"Progressive444", [] { return MakeJpeg(Form([](JpegForm& f) { f.Progressive = true; f.H0 = f.V0 = 1; })); }},
        {"Arithmetic", [] { return MakeJpeg(Form([](JpegForm& f) { f.Arithmetic = true; })); }},
        {"StoredAsRgb", [] { return MakeJpeg(Form([](JpegForm& f) { f.Stored = JCS_RGB; f.H0 = f.V0 = 1; })); }},
        {"Gray", [] { return MakeJpeg(Gray(48, 32)); }},
        {"GrayProgressive", [] { return MakeJpeg(Form([](JpegForm& f) { f = Gray(33, 21); f.Progressive = true; })); }},
        {"Gray1x1", [] { return MakeJpeg(Gray(1, 1)); }},
        {"CmykAdobe", [] { return MakeJpeg(Cmyk(std::nullopt, true)); }},
        {"CmykPlain", [] { return MakeJpeg(Cmyk(std::nullopt, false)); }},
        {"Ycck", [] { return MakeJpeg(Cmyk(JCS_YCCK, true)); }},
        {"RestartEveryRow", [] { return MakeJpeg(Form([](JpegForm& f) { f.RestartRows = 1; })); }},
        {"RestartEvery3Mcus", [] { return MakeJpeg(Form([](JpegForm& f) { f.RestartMcus = 3; f.Progressive = true; })); }},
        {"Rgb1x1", [] { return MakeJpeg(Form([](JpegForm& f) { f.Width = f.Height = 1; })); }},
        {"Odd420", [] { return MakeJpeg(Odd420); }},
        {"Odd444", [] { return MakeJpeg(Form([](JpegForm& f) { f = Odd420; f.H0 = f.V0 = 1; })); }},
        {"Wide", [] { return MakeJpeg(Form([](JpegForm& f) { f.Width = 300; f.Height = 3; f.App1 = Exif(6); })); }},
        {"ExifBigEndian6", [] { return Oriented(6, true); }},
        {"ExifBigEndian3", [] { return Oriented(3, true); }},
        {"ExifOrientation0", [] { return Oriented(0); }},
        {"ExifOrientation9", [] { return Oriented(9); }},
        {"ExifOrientationAsLong", [] { return MakeJpeg(Form([](JpegForm& f) { f = Odd420; f.App1 = Exif(6, false, 4); })); }},
        {"ExifDirectoryPastEnd", [] {
             // Byte 10 is the low byte of the little-endian directory offset, so 8 becomes 240,
             // far beyond the 44-byte segment.
             return MakeJpeg(Form([](JpegForm& f) { f = Odd420; f.App1 = Exif(6); f.App1[10] = 0xF0; }));
         }},
        {"ExifCut", [] { return MakeJpeg(Form([](JpegForm& f) { f = Odd420; f.App1 = Cut(Exif(6), 30); })); }},
        {"NotExif", [] { return MakeJpeg(Form([](JpegForm& f) { f = Odd420; f.App1 = Exif(6); f.App1[0] = 'X'; })); }},
        {"GrayTurned", [] { return MakeJpeg(Form([](JpegForm& f) { f = Gray(17, 13); f.App1 = Exif(5); })); }},
        {"CmykTurned", [] { return MakeJpeg(Form([](JpegForm& f) { f = Cmyk(std::nullopt, true); f.App1 = Exif(8); })); }},
        {"CmykMirrored", [] { return MakeJpeg(Form([](JpegForm& f) { f = Cmyk(std::nullopt, false); f.App1 = Exif(2); })); }},
        {"TwoComponents", [] {
             return MakeJpeg(Form([](JpegForm& f) { f.In = JCS_UNKNOWN; f.Components = 2; f.H0 = f.V0 = 1; }));
         }},
        // Cut and damaged files.
        {"OnlySoi", [] { return Bytes{0xFF, 0xD8}; }},
        {"GarbageAfterSoi", [] { return Bytes{0xFF, 0xD8, 0xFF, 0x17, 0x42, 0x99, 0x00, 0xFF, 0xFF, 0x12}; }},
        {"NoiseAfterSoi", [] {
             Bytes b{0xFF, 0xD8, 0xFF};
             // 151 is odd, so the bytes run through all 256 values before repeating: 7, 158, 53
             // and so on. The noise is the same in every run.
             for (int i = 0; i < 400; ++i)
                 b.push_back(uint8_t(i * 151 + 7));
             return b;
         }},
        {"CutInHeader", [] { return Cut(MakeJpeg(Rgb420), 40); }},
        {"CutBeforeScan", [] { Bytes b = MakeJpeg(Rgb420); return Cut(b, ScanStart(b) - 4); }},
        {"CutAtScan", [] { Bytes b = MakeJpeg(Rgb420); return Cut(b, ScanStart(b)); }},
        {"CutInScan", [] { Bytes b = MakeJpeg(Rgb420); return Cut(b, ScanStart(b) + (b.size() - ScanStart(b)) / 3); }},
        {"CutBeforeEnd", [] { Bytes b = MakeJpeg(Rgb420); return Cut(b, b.size() - 2); }},
        {"CutProgressive", [] {
             Bytes b = MakeJpeg(Form([](JpegForm& f) { f.Progressive = true; }));
             return Cut(b, b.size() * 2 / 3);
         }},
        {"CutGrayTurned", [] {
             Bytes b = MakeJpeg(Form([](JpegForm& f) { f = Gray(17, 13); f.App1 = Exif(7); }));
             return Cut(b, ScanStart(b) + 20);
         }},
        {"CutCmyk", [] { Bytes b = MakeJpeg(Cmyk(std::nullopt, true)); return Cut(b, ScanStart(b) + 100); }},
        {"DamagedScan", [] {
             Bytes b = MakeJpeg(Rgb420);
             for (size_t i = ScanStart(b) + 30; i < ScanStart(b) + 60; ++i)
                 b[i] = uint8_t(i * 37);
             return b;
         }},
        {"BitErrorsInScan", [] {
             // Wrong bits but no marker: decoded on, the picture damaged.
             Bytes b = MakeJpeg(Rgb420);
             // Changes four bytes, every second one. 0xFE is sent to 0x01 because adding one would
             // make 0xFF, the byte that begins a marker.
             for (size_t i = ScanStart(b) + 40; i < ScanStart(b) + 48; i += 2)
                 b[i] = b[i] == 0xFE ? 0x01 : uint8_t(b[i] + 1);
             return b;
         }},
        {"BadSegmentAfterScan", [] {
             // The picture is whole; a table segment with a bogus length
             // stands before the end marker.
             Bytes b = MakeJpeg(Rgb420);
             // Inserted in front of the two-byte end marker. The length of 1 is impossible, since
             // the length field counts its own two bytes.
             b.insert(b.end() - 2, {0xFF, 0xC4, 0x00, 0x01});
             return b;
         }},
        {"ZeroWidth", [] {
             Bytes b = MakeJpeg(Rgb420);
             for (size_t i = 2; i + 8 < b.size(); ++i)
                 if (b[i] == 0xFF && b[i + 1] == 0xC0) {
                     // In a baseline frame header the height is at i + 5 and the width at i + 7,
                     // both big-endian, so this clears the width alone.
                     b[i + 7] = b[i + 8] = 0;
                     break;
                 }
             return b;
         }},
    };
    // These eight must stay last in the list, since LabelOf counts back from its end. The
    // orientation is captured by value because the functions run after the loop is over.
    for (int o = 1; o <= 8; ++o)
        cases.push_back({nullptr, [o] { return Oriented(o); }});
    return cases;
}

std::string LabelOf(const ::testing::TestParamInfo<size_t>& info)
{
    const JpegCase c = Cases()[info.param];
    // The last eight indexes map to 1 through 8: size - 8 gives 1 and size - 1 gives 8. The
    // table's own labels for 0 and 9 do not clash with them, as test names must be unique.
    return c.Label ? std::string(c.Label) : "ExifOrientation" + std::to_string(info.param - Cases().size() + 9);
}

// Qt's reader as the program used it: the named format, turned upright.
QImage ReadWithQt(const Bytes& bytes)
{
    QByteArray data(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    // Keeps Qt to the JPEG handler named above, so damaged data is not tried as another format.
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // Every picture, gray ones included, ends up as 32-bit ARGB, which lets the test read its rows
    // as uint32_t. A null image passes through as the sign of a refusal.
    return image.isNull() ? image : image.convertToFormat(QImage::Format_ARGB32);
}

// The parameter is an index into Cases(), so each test makes only its own file.
class JpegReader : public ::testing::TestWithParam<size_t> {};

TEST_P(JpegReader, GivesQtsPixelsOrRefusesWithIt)
{
    const Bytes file = Cases()[GetParam()].File();
    ASSERT_FALSE(file.empty());
    const QImage expected = ReadWithQt(file);
    if (expected.isNull()) {
        EXPECT_THROW(JpegFormat().Read(file.data(), file.size()), EInvalidImage);
        return;
    }
    TImageSequence read;
    ASSERT_NO_THROW(read = JpegFormat().Read(file.data(), file.size()));
    ASSERT_EQ(read.Frames.size(), 1u);
    const Bitmap& image = read.Frames[0].Image;
    // The sizes must match before the loop, which uses the reader's width and height to index Qt's
    // rows.
    ASSERT_EQ(image.Width(), expected.width());
    ASSERT_EQ(image.Height(), expected.height());
    int wrong = 0;
    for (int y = 0; y < image.Height(); ++y)
        for (int x = 0; x < image.Width(); ++x) {
            const uint32_t want = reinterpret_cast<const uint32_t*>(expected.constScanLine(y))[x];
            // The counter goes up only on a mismatch. The first three are reported in detail, and
            // the check after the loop gives the total.
            if (image.Pixel(x, y) != want && ++wrong <= 3)
                ADD_FAILURE() << "pixel " << x << "," << y << ": " << std::hex << image.Pixel(x, y) << " instead of "
                              << want;
        }
    EXPECT_EQ(wrong, 0);
}

INSTANTIATE_TEST_SUITE_P(Files, JpegReader, ::testing::Range(size_t(0), Cases().size()), LabelOf);

// The fixtures are what they claim: Qt itself sees the orientation, the
// gray and the cut, so an agreement above is not one of two blind readers.
TEST(JpegFixtures, DifferWhereTheReaderMustTellThemApart)
{
    const QImage upright = ReadWithQt(Oriented(1));
    const QImage turned = ReadWithQt(Oriented(6));
    ASSERT_EQ(upright.size(), QSize(17, 13));
    ASSERT_EQ(turned.size(), QSize(13, 17));
    // Orientation 6 is a quarter turn clockwise, so the upper left pixel lands in the upper right
    // corner, x = 12 of a picture 13 wide.
    EXPECT_EQ(turned.pixel(12, 0), upright.pixel(0, 0));
    EXPECT_NE(ReadWithQt(Oriented(2)), upright);

    const QImage gray = ReadWithQt(MakeJpeg(Gray(48, 32)));
    ASSERT_FALSE(gray.isNull());
    EXPECT_EQ(qRed(gray.pixel(20, 3)), qBlue(gray.pixel(20, 3)));
    // The two points mirror each other across the diagonal and were given the values 0 and 67
    // before compression, so swapped axes would show.
    EXPECT_NE(gray.pixel(20, 3), gray.pixel(3, 20));

    const Bytes whole = MakeJpeg(Rgb420);
    const QImage cut = ReadWithQt(Cut(whole, ScanStart(whole) + (whole.size() - ScanStart(whole)) / 3));
    ASSERT_FALSE(cut.isNull());
    EXPECT_NE(cut, ReadWithQt(whole));
}

// A declared size past the limit is refused from the header alone.
TEST(JpegReaderLimits, RefusesAHugeDeclaredSizeBeforeDecoding)
{
    Bytes b = MakeJpeg(Rgb420);
    for (size_t i = 2; i + 8 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == 0xC0) {
            // 0x7530 is 30000. At four bytes a pixel, such a picture would take 3.6 GB.
            b[i + 5] = b[i + 7] = 0x75;  // 30000 by 30000
            b[i + 6] = b[i + 8] = 0x30;
            break;
        }
    // Only ten bytes of scan data remain, so the expected exception has to come from the declared
    // size and not from decoding.
    b.resize(ScanStart(b) + 10);
    EXPECT_THROW(JpegFormat().Read(b.data(), b.size()), EImageTooLarge);
}

// Every scan is a pass over the whole picture: a file repeating its last
// scan hundreds of times decodes at most 500 of them, then is refused.
TEST(JpegReaderLimits, RefusesAFileOfMoreThan500Scans)
{
    const Bytes whole = MakeJpeg(Form([](JpegForm& f) { f.Progressive = true; }));
    size_t lastScan = 0;
    // Each hit overwrites the one before, so the offset of the last scan's marker is left.
    for (size_t i = 2; i + 1 < whole.size(); ++i)
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA)
            lastScan = i;
    const size_t end = whole.size() - 2;  // the end-of-image marker
    ASSERT_GT(lastScan, 0u);
    ASSERT_EQ(whole[end + 1], 0xD9);
    int scans = 0;
    for (size_t i = 2; i + 1 < whole.size(); ++i)
        scans += whole[i] == 0xFF && whole[i + 1] == 0xDA;
    const auto repeated = [&](int times) {
        Bytes b(whole.begin(), whole.begin() + ptrdiff_t(end));
        // Each copy runs from the last scan's marker up to the end marker. Its tables are not
        // copied: they stand earlier in the file and remain in force.
        for (int k = 0; k < times; ++k)
            b.insert(b.end(), whole.begin() + ptrdiff_t(lastScan), whole.begin() + ptrdiff_t(end));
        b.insert(b.end(), whole.begin() + ptrdiff_t(end), whole.end());
        return b;
    };
    // The scans already in the file count towards the limit: with 10 of them, 490 repeats make 500
    // and 491 make 501.
    const Bytes atLimit = repeated(500 - scans), past = repeated(501 - scans);
    const TImageSequence read = JpegFormat().Read(atLimit.data(), atLimit.size());
    ASSERT_EQ(read.Frames.size(), 1u);
    EXPECT_EQ(read.Frames[0].Image.Width(), JpegForm{}.Width);
    EXPECT_THROW(JpegFormat().Read(past.data(), past.size()), EInvalidImage);
}

} // namespace
