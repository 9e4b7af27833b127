/*
 * Checks the image readers and writers, mainly through ReadImageBytes, which takes a whole file as
 * bytes and gives a sequence of frames. Good files come from the fixtures or the program's own
 * encoders, and the frames read back are compared with pictures computed by formula, exactly for
 * lossless cases and within a tolerance for JPEG and for GIF gradients. Bad files are good ones
 * cut or altered at a known byte, plus a few typed in by hand, and must fail with a set message.
 * The PNG forms and the bad files are tables run as parameterised tests, so a new case is a new
 * row.
 */
#include "image_fixtures.h"

#include "frameset/bmp_codec.h"
#include "frameset/formats/format_rows.h"
#include "frameset/formats/image_formats.h"
#include "frameset/formats/png_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <zlib.h>

using fixtures::Bytes;

namespace {

uint32_t Argb(int a, int r, int g, int b) { return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

Bitmap Pattern(int w, int h, const std::function<uint32_t(int x, int y)>& f)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            b.SetPixel(x, y, f(x, y));
    return b;
}

// The default name has an extension that is not in the program's list of image files, so it gives
// a reader no hint.
TImageSequence Read(const Bytes& bytes, const QString& name = "t.img")
{
    return ReadImageBytes(bytes.data(), bytes.size(), name);
}

// Gives the exception's text, or "read" when the file loads, so a bad file that is accepted shows
// up as a wrong message.
QString ReadError(const Bytes& bytes, const QString& name)
{
    try {
        Read(bytes, name);
    } catch (const Exception& e) {
        return e.Message();
    }
    return "read";
}

// ---------------------------------------------------------------- PNG forms

// Each form stores the same kind of picture its own way; the reader must
// give the pixels the form means, as 0xAARRGGBB.
struct PngCase {
    const char* Label;
    fixtures::PngForm Form;
    // The bytes of row y, and the pixel they stand for at (x, y).
    std::function<Bytes(int y, int w)> Row;
    std::function<uint32_t(int x, int y)> Pixel;
};

// GoogleTest finds this through the argument's type and prints the label for a failing case
// instead of the raw bytes of the struct.
void PrintTo(const PngCase& c, std::ostream* os) { *os << c.Label; }

constexpr int W = 19, H = 11;  // odd sizes: partial bytes and Adam7 passes

// Values wrap at 256, so G(18, 10) is 304 - 256 = 48. Row and Pixel of a case draw on the same
// formulas, which keeps the file and the expected picture in step.
uint8_t G(int x, int y) { return uint8_t(x * 13 + y * 7); }
uint8_t A(int x, int y) { return uint8_t((x * 29 + y * 3) ^ 0x55); }

// The samples of one pixel lie together, channel after channel, as PNG stores them.
Bytes Samples(int w, int channels, const std::function<uint8_t(int x, int c)>& f)
{
    Bytes r;
    for (int x = 0; x < w; ++x)
        for (int c = 0; c < channels; ++c)
            r.push_back(f(x, c));
    return r;
}

fixtures::PngForm Form(int type, int depth, bool interlaced = false)
{
    fixtures::PngForm f;
    f.Width = W;
    f.Height = H;
    f.ColorType = type;
    f.BitDepth = depth;
    f.Interlaced = interlaced;
    return f;
}

// Red is G(x, y), green x * 5 and blue 255 - y * 9, so swapped channels, rows or columns show up
// as wrong pixels.
uint32_t RgbaPixel(int x, int y) { return Argb(A(x, y), G(x, y), uint8_t(x * 5), uint8_t(255 - y * 9)); }
Bytes RgbaRow(int y, int w)
{
    // The shift takes R, G and B from bits 16, 8 and 0 for c = 0, 1 and 2. Alpha comes last in PNG
    // although it is the top byte of the word.
    return Samples(w, 4, [y](int x, int c) {
        const uint32_t p = RgbaPixel(x, y);
        return uint8_t(c == 3 ? p >> 24 : p >> (16 - 8 * c));
    });
}

fixtures::PngForm PaletteForm()
{
    fixtures::PngForm f = Form(PNG_COLOR_TYPE_PALETTE, 8);
    f.Palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {10, 20, 30}};
    f.Trns = {0, 128, 255};  // the fourth entry has none: opaque
    return f;
}

// Form, Row and Pixel of a case must agree: Row has to give as many bytes as the colour type and
// bit depth call for. The interlaced case uses RgbaRow unchanged because libpng splits full rows
// into passes.
const PngCase PngCases[] = {
    {"Gray8", Form(PNG_COLOR_TYPE_GRAY, 8), [](int y, int w) { return Samples(w, 1, [y](int x, int) { return G(x, y); }); },
     [](int x, int y) { return Argb(255, G(x, y), G(x, y), G(x, y)); }},
    {"GrayAlpha8", Form(PNG_COLOR_TYPE_GRAY_ALPHA, 8),
     [](int y, int w) { return Samples(w, 2, [y](int x, int c) { return c == 0 ? G(x, y) : A(x, y); }); },
     [](int x, int y) { return Argb(A(x, y), G(x, y), G(x, y), G(x, y)); }},
    {"Rgb8", Form(PNG_COLOR_TYPE_RGB, 8),
     [](int y, int w) { return Samples(w, 3, [y](int x, int c) { return uint8_t(RgbaPixel(x, y) >> (16 - 8 * c)); }); },
     [](int x, int y) { return RgbaPixel(x, y) | 0xFF000000u; }},
    {"Rgba8", Form(PNG_COLOR_TYPE_RGB_ALPHA, 8), RgbaRow, RgbaPixel},
    {"PaletteWithTrns", PaletteForm(),
     [](int y, int w) { return Samples(w, 1, [y](int x, int) { return uint8_t((x + y) % 4); }); },
     [](int x, int y) {
         // Entry 0 has alpha 0 but its red must survive: the expected pixel is 0x00FF0000, not 0.
         const uint32_t colours[4] = {Argb(0, 255, 0, 0), Argb(128, 0, 255, 0), Argb(255, 0, 0, 255), Argb(255, 10, 20, 30)};
         return colours[(x + y) % 4];
     }},
    {"Rgba16ReducedTo8", Form(PNG_COLOR_TYPE_RGB_ALPHA, 16),
     [](int y, int w) {
         // Each 16-bit sample is v * 257 plus a low byte that must not
         // change the 8-bit result.
         const Bytes eight = RgbaRow(y, w);
         Bytes r;
         // Storing v twice makes the big-endian sample v * 257, so 0xAB becomes 0xABAB. Taking the
         // high byte and scaling by 255 / 65535 both give v back.
         for (uint8_t v : eight) {
             r.push_back(v);
             r.push_back(v);
         }
         return r;
     },
     RgbaPixel},
    {"Rgba8Interlaced", Form(PNG_COLOR_TYPE_RGB_ALPHA, 8, true), RgbaRow, RgbaPixel},
    {"Gray1Bit", Form(PNG_COLOR_TYPE_GRAY, 1),
     [](int y, int w) {
         Bytes r(size_t((w + 7) / 8), 0);
         // Bits fill from the top: pixel 0 is 0x80 of byte 0 and pixel 18 is 0x20 of byte 2. In
         // row 0 the pixels 0, 2, 5 and 7 are set, so the first byte is 0xA5. The condition is
         // repeated in the Pixel function below and the two must change together.
         for (int x = 0; x < w; ++x)
             if ((x * 3 + y) % 5 < 2)
                 r[size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
         return r;
     },
     [](int x, int y) { return (x * 3 + y) % 5 < 2 ? 0xFFFFFFFFu : 0xFF000000u; }},
};

class PngForms : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngForms, ReadToThePixelsTheFormMeans)
{
    const PngCase& c = GetParam();
    std::vector<Bytes> rows;
    for (int y = 0; y < H; ++y)
        rows.push_back(c.Row(y, W));
    const Bytes png = fixtures::MakePng(c.Form, rows);
    // Name is a C string, so the texts are compared, not the pointers.
    EXPECT_STREQ(FormatOfContent(png.data(), png.size()).Name, PngFormat().Name);
    const TImageSequence images = Read(png);
    // ASSERT ends the test here, as indexing an empty Frames below would be undefined.
    ASSERT_EQ(images.Frames.size(), 1u);
    EXPECT_EQ(images.Frames[0].Image, Pattern(W, H, c.Pixel));
}

// The label becomes part of the test's name, so it must be unique and hold just letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, PngForms, ::testing::ValuesIn(PngCases),
                         [](const auto& info) { return std::string(info.param.Label); });

// ---------------------------------------------------------------- PNG writing

TEST(PngWriting, ReadsBackToTheSamePixelsRgbWhenOpaqueRgbaOtherwise)
{
    const Bitmap opaque = Pattern(37, 23, [](int x, int y) { return RgbaPixel(x, y) | 0xFF000000u; });
    const Bitmap translucent = Pattern(37, 23, RgbaPixel);
    for (const Bitmap* image : {&opaque, &translucent}) {
        // Level 0 stores the data uncompressed and 9 is zlib's strongest; the pixels must not
        // depend on the choice.
        for (int level : {0, kPngWriteLevel, 9}) {
            const Bytes png = EncodePng(*image, level);
            ASSERT_GT(png.size(), 26u);
            // Byte 25 is the colour type in IHDR: before it come 8 signature bytes, 4 of length, 4
            // of chunk type, 4 of width, 4 of height and 1 of bit depth.
            EXPECT_EQ(png[25], image == &opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGB_ALPHA) << "level " << level;
            const TImageSequence back = Read(png);
            ASSERT_EQ(back.Frames.size(), 1u);
            EXPECT_EQ(back.Frames[0].Image, *image) << "level " << level;
        }
    }
}

// ---------------------------------------------------------------- GIF reading

TEST(GifReading, ComposesFramesAsAViewerShowsThem)
{
    // Palette: 0 red, 1 green, 2 blue, 3 white, 4 black.
    const std::vector<GifColorType> palette = {{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {255, 255, 255}, {0, 0, 0}};
    const uint32_t R = 0xFFFF0000, Gr = 0xFF00FF00, B = 0xFF0000FF, Wh = 0xFFFFFFFF, K = 0xFF000000, T = 0;
    std::vector<fixtures::GifFrame> frames(4);
    // Full screen, interlaced, one colour per row; kept for the next frame.
    frames[0] = {0, 0, 4, 5, {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4}, DISPOSE_DO_NOT, NO_TRANSPARENT_COLOR, 10, true};
    // 2 by 2 at (2, 3) with a transparent pixel, then restored to before it.
    frames[1] = {2, 3, 2, 2, {1, 1, 1, 0}, DISPOSE_PREVIOUS, 0, 20, false};
    // One pixel at (0, 0), then cleared to transparent.
    frames[2] = {0, 0, 1, 1, {2}, DISPOSE_BACKGROUND, NO_TRANSPARENT_COLOR, 0, false};
    frames[3] = {3, 4, 1, 1, {3}, DISPOSAL_UNSPECIFIED, NO_TRANSPARENT_COLOR, 7, false};
    const Bytes gif = fixtures::MakeGif(4, 5, palette, frames, 3);

    const std::vector<uint32_t> rows = {R, Gr, B, Wh, K};
    auto base = [&](int, int y) { return rows[size_t(y)]; };
    Bitmap f0 = Pattern(4, 5, base);
    Bitmap f1 = f0;
    f1.SetPixel(2, 3, Gr);
    f1.SetPixel(3, 3, Gr);
    f1.SetPixel(2, 4, Gr);  // (3, 4) transparent: black shows through
    // Frame 1 is taken back before frame 2 draws, so f2 starts from f0, not from f1.
    Bitmap f2 = f0;
    f2.SetPixel(0, 0, B);
    // Disposing of frame 2 clears its pixel to alpha 0, not to the screen's background colour,
    // which is index 0 and so red. The red that lay under the blue does not come back either.
    Bitmap f3 = f0;
    f3.SetPixel(0, 0, T);
    f3.SetPixel(3, 4, Wh);

    const TImageSequence images = Read(gif);
    ASSERT_EQ(images.Frames.size(), 4u);
    const Bitmap* expected[] = {&f0, &f1, &f2, &f3};
    // Hundredths of a second become milliseconds: 10, 20, 0 and 7 give 100, 200, 0 and 70.
    const int delays[] = {100, 200, 0, 70};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(images.Frames[i].Image, *expected[i]) << "frame " << i;
        EXPECT_EQ(images.Frames[i].DelayMs, delays[i]) << "frame " << i;
    }
    EXPECT_EQ(images.Plays, 4);  // three repeats after the first play
}

// A GIF frame's palette has at most 256 colours, so the test measures the loss instead of asking
// for equal pixels. Each frame's squared error is averaged over its red, green and blue values and
// turned into decibels, then the frames are averaged. For one frame 35 dB is a mean squared error
// of about 20.6, or some 4.5 steps per channel.
TEST(GifWriting, SmoothGradientsKeepMeanPsnrAbove35Db)
{
    // Far more than 256 colours per frame, moving from frame to frame.
    TImageSequence source;
    source.Plays = 0;
    for (int f = 0; f < 4; ++f) {
        Bitmap frame = Pattern(96, 80, [f](int x, int y) {
            return Argb(255, (x * 255) / 95, (y * 255) / 79, ((x + y + f * 20) * 255) / 195);
        });
        source.Frames.push_back(TImageFrame{std::move(frame), 40});
    }
    const Bytes gif = GifFormat().Write(source);
    const TImageSequence back = Read(gif);
    ASSERT_EQ(back.Frames.size(), source.Frames.size());
    double sum = 0;
    for (size_t i = 0; i < back.Frames.size(); ++i) {
        double squared = 0;
        const auto& a = source.Frames[i].Image.Pixels();
        const auto& b = back.Frames[i].Image.Pixels();
        ASSERT_EQ(a.size(), b.size());
        // Shifts 0, 8 and 16 cover blue, green and red; alpha is left out of the measure.
        for (size_t p = 0; p < a.size(); ++p)
            for (int shift : {0, 8, 16}) {
                const double d = double((a[p] >> shift) & 0xFF) - double((b[p] >> shift) & 0xFF);
                squared += d * d;
            }
        const double mse = squared / double(a.size() * 3);
        // The floor keeps an exact frame from dividing by zero: an error of 0 counts as about 138
        // dB instead of infinity.
        sum += 10 * std::log10(255.0 * 255.0 / std::max(mse, 1e-9));
    }
    const double psnr = sum / double(back.Frames.size());
    EXPECT_GE(psnr, 35.0);
    // EXPECT does not stop the test, so the figure is recorded for a failed run too.
    RecordProperty("MeanPsnrDb", std::to_string(psnr));
}

// ---------------------------------------------------------------- other readers

TEST(StillReaders, JpegTgaAndWebpGiveTheirPixels)
{
    // One flat colour has no edges for the JPEG transform to blur, so a tolerance of 3 steps is
    // enough.
    const Bitmap flat(16, 8, 0xFFC86432);
    const TImageSequence jpeg = Read(fixtures::MakeJpeg(flat));
    ASSERT_EQ(jpeg.Frames.size(), 1u);
    ASSERT_EQ(jpeg.Frames[0].Image.Width(), 16);
    ASSERT_EQ(jpeg.Frames[0].Image.Height(), 8);
    for (uint32_t p : jpeg.Frames[0].Image.Pixels()) {
        // Lossy: every channel within a few steps of the source.
        EXPECT_EQ(p >> 24, 0xFFu);
        EXPECT_NEAR(int((p >> 16) & 0xFF), 0xC8, 3);
        EXPECT_NEAR(int((p >> 8) & 0xFF), 0x64, 3);
        EXPECT_NEAR(int(p & 0xFF), 0x32, 3);
    }

    // Alpha runs from 1 to 1 + 12 * 19 = 229 and never reaches 0, where the WebP encoder's
    // defaults need not keep a pixel's colour.
    const Bitmap sprite = Pattern(13, 7, [](int x, int y) { return Argb(1 + x * 19, y * 30, x * 17, 99); });
    const Bytes tga = fixtures::MakeTga(sprite);
    // This TGA carries no signature, so its plain header fields and pixels are what it can be
    // recognised by.
    EXPECT_STREQ(FormatOfContent(tga.data(), tga.size()).Name, TgaFormat().Name);
    EXPECT_EQ(Read(tga).Frames.at(0).Image, sprite);

    const Bytes webp = fixtures::MakeWebpStill(sprite);
    const TImageSequence still = Read(webp);
    ASSERT_EQ(still.Frames.size(), 1u);
    EXPECT_EQ(still.Frames[0].Image, sprite);
}

// ---------------------------------------------------------------- bad and huge files

Bytes PngHeaderOnly(uint32_t w, uint32_t h)
{
    // A valid IHDR, nothing after it.
    fixtures::PngForm f = Form(PNG_COLOR_TYPE_GRAY, 8);
    // A 1 by 1 file is made first and its size patched afterwards, because a real 65536 by 65536
    // picture would need its rows and libpng refuses to write a width of 0.
    f.Width = 1;
    f.Height = 1;
    Bytes png = fixtures::MakePng(f, {Bytes{0}});
    // The signature takes 8 bytes and the IHDR chunk 25: length 4, type 4, data 13, CRC 4.
    png.resize(33);
    for (int i = 0; i < 4; ++i) {
        // Width starts at byte 16 and height at byte 20, both high byte first.
        png[16 + size_t(i)] = uint8_t(w >> (24 - 8 * i));
        png[20 + size_t(i)] = uint8_t(h >> (24 - 8 * i));
    }
    // The CRC covers the chunk's type and data, bytes 12 to 28. It has to match the new size, or a
    // reader could fail on the checksum instead of on the size.
    const uLong crc = crc32(crc32(0, nullptr, 0), png.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        png[29 + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
    return png;
}

// Each stored frame is a single pixel, so the file stays tiny while a composed frame has side *
// side pixels. Four frames of 8192 by 8192 make 268435456 pixels, exactly the limit, so 5 is the
// first count to pass it.
Bytes ManyFrameGif(int side, int frames)
{
    std::vector<fixtures::GifFrame> list(size_t(frames), fixtures::GifFrame{0, 0, 1, 1, {0}});
    return fixtures::MakeGif(side, side, {{1, 2, 3}, {4, 5, 6}}, list);
}

// min leaves a shorter file as it is; a bare resize would lengthen it with zeros.
Bytes Cut(Bytes b, size_t keep)
{
    b.resize(std::min(keep, b.size()));
    return b;
}

struct BadCase {
    const char* Label;
    // A function, so the file is made when its test runs and not while the table is set up.
    std::function<Bytes()> File;
    const char* Message;  // %1 stands for the file name
};

void PrintTo(const BadCase& c, std::ostream* os) { *os << c.Label; }

const Bitmap Small = Pattern(8, 8, [](int x, int y) { return Argb(255, x * 30, y * 30, 7); });

// PngCut keeps the 33 bytes of signature and IHDR and 27 more; PngBadCrc flips a bit of the IHDR
// checksum, bytes 29 to 32. In ManyFrameGif's file the image descriptor starts at 27 (header 6,
// screen 7, map 6, control extension 8), so 30 cuts into it, and byte 10 holds the colour map
// flag, 0x80. 65536 * 65536 is 2 to the 32nd, which is 0 in 32-bit arithmetic. WebpGarbage states
// a RIFF size that fits its length: 30 + 8 = 38. Unrecognised content gets the BMP message.
const BadCase BadCases[] = {
    {"PngCut", [] { return Cut(EncodePng(Small, 6), 60); }, "%1 is not a valid PNG image"},
    {"PngBadCrc", [] { Bytes b = EncodePng(Small, 6); b[30] ^= 1; return b; }, "%1 is not a valid PNG image"},
    {"PngZeroWidth", [] { return PngHeaderOnly(0, 5); }, "%1 is not a valid PNG image"},
    {"PngHuge", [] { return PngHeaderOnly(65536, 65536); },
     "%1 is too large: 65536 by 65536 pixels pass the limit of 268435456 pixels"},
    {"GifCutInFirstFrame", [] { return Cut(ManyFrameGif(4, 1), 30); }, "%1 is not a valid GIF image"},
    {"GifNoColourMap", [] { Bytes b = ManyFrameGif(4, 1); b[10] &= 0x7F; return b; }, "%1 is not a valid GIF image"},
    {"GifTooManyFullFrames", [] { return ManyFrameGif(8192, 5); },
     "%1 is too large: 8192 by 8192 pixels in 5 frames pass the limit of 268435456 pixels"},
    {"JpegGarbage", [] { return Bytes{0xFF, 0xD8, 0xFF, 0xE0, 1, 2, 3, 4, 5}; }, "%1 is not a valid JPEG image"},
    {"JpegCutHeader", [] { return Cut(fixtures::MakeJpeg(Small), 100); }, "%1 is not a valid JPEG image"},
    {"WebpGarbage", [] { Bytes b{'R', 'I', 'F', 'F', 30, 0, 0, 0, 'W', 'E', 'B', 'P'}; b.resize(38, 7); return b; },
     "%1 is not a valid WebP image"},
    {"WebpCut", [] { return Cut(fixtures::MakeWebpStill(Small), 30); }, "%1 is not a valid WebP image"},
    {"TgaNoPixels", [] { return Cut(fixtures::MakeTga(Small), 18); }, "%1 is not a valid TGA image"},
    {"BmpCut", [] { return Cut(EncodeBmp(Small), 60); }, "Bitmap image is not valid"},
    {"UnknownContent", [] { return Bytes{'h', 'e', 'l', 'l', 'o'}; }, "Bitmap image is not valid"},
};

class BadFiles : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadFiles, AreRefusedWithAMessageNamingTheFile)
{
    const BadCase& c = GetParam();
    // arg puts the path in place of %1; the BMP message has no %1 and stays as it is.
    EXPECT_EQ(ReadError(c.File(), "/art/bad.img"), QString::fromLatin1(c.Message).arg("/art/bad.img"));
}

INSTANTIATE_TEST_SUITE_P(Cases, BadFiles, ::testing::ValuesIn(BadCases),
                         [](const auto& info) { return std::string(info.param.Label); });

TEST(ImageTable, FiltersListEveryFormatAndExtensionsFindTheWriters)
{
    // The order counts: BMP leads the extensions of the first filter, but its own filter comes
    // last.
    EXPECT_EQ(ImageReadFilter(), "All images (*.bmp *.png *.gif *.jpg *.jpeg *.webp *.tga);;PNG images (*.png);;"
                                 "GIF images (*.gif);;JPEG images (*.jpg *.jpeg);;WebP images (*.webp);;"
                                 "TGA images (*.tga);;Bitmap files (*.bmp)");
    // The extension is passed with its dot, and where there is no writer the result is a null
    // pointer, not an exception.
    EXPECT_STREQ(FormatForExtension(".png")->Name, PngFormat().Name);
    EXPECT_STREQ(FormatForExtension(".gif")->Name, GifFormat().Name);
    EXPECT_STREQ(FormatForExtension(".webp")->Name, WebpFormat().Name);
    EXPECT_STREQ(FormatForExtension(".bmp")->Name, BmpFormat().Name);
    EXPECT_EQ(FormatForExtension(".PNG"), nullptr);  // letter case counts
    EXPECT_EQ(FormatForExtension(".jpg"), nullptr);  // read, never written
}

}  // namespace
