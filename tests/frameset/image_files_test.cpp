/*
 * Checks that frame sets survive the trip through real image files in both directions. Pictures
 * are built in memory by Sprite, encoded and written to a temporary folder, then added to the
 * fixture's child or read back with ReadImageFile and compared pixel by pixel. The parameterised
 * AnimationExport suite fills the child's fields directly instead, so that each case fixes view
 * mode, selection, loop and interval before a single export. The failure tests compare exact
 * messages and then check that nothing half-done is left in the set or the folder.
 */
#include "tests/support/frame_fixtures.h"
#include "tests/support/child_test_access.h"
#include "image_fixtures.h"
#include "tests/support/recording_host.h"
#include "tests/support/thrown_message.h"

#include "frameset/bmp_codec.h"
#include "frameset/exception.h"
#include "frameset/formats/file_bytes.h"
#include "frameset/formats/image_formats.h"
#include "frameset/formats/png_format.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Frame sets meet image files: Add and Import read every format by content,
// Export writes PNG, Export Animation writes animated GIF and WebP.

using fixtures::Bytes;

namespace {

// Child is built from the addresses of Host and Env, so it has to be declared after them: members
// are built in this order and destroyed in reverse.
class ImageFiles : public ::testing::Test {
protected:
    // The name and the bytes are independent, which lets a test give a file an extension that
    // doesn't match its format.
    QString Write(const QString& name, const Bytes& bytes)
    {
        const QString path = Dir.filePath(name);
        WriteFileBytes(path, bytes);
        return path;
    }
    QStringList Rows() const { return RowTexts(Child.List()); }

    QTemporaryDir Dir;
    RecordingHost Host;
    TEnvironment Env;
    TChild Child{&Host, &Env, "NONAME1"};
};

// A sprite with graded alpha and fully transparent corners.
Bitmap Sprite(int w, int h, int seed)
{
    Bitmap b(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Alpha falls from 255 on the left to just over half on the right: with w 12, x 11
            // gives 255 - 2805 / 24 = 139. Pixel 0, 0 is set to 0.
            const uint32_t alpha = (x == 0 && y == 0) ? 0 : uint32_t(255 - (x * 255) / (w * 2));
            // Only the red part is masked to a byte. Green and blue stay within theirs up to a
            // height of 29 (28 * 9 = 252) and a width of 37 (36 * 7 = 252).
            b.SetPixel(x, y, alpha << 24 | uint32_t(seed * 40 & 0xFF) << 16 | uint32_t(y * 9) << 8 | uint32_t(x * 7));
        }
    return b;
}

TEST_F(ImageFiles, PngNamedBmpLoadsByItsContentAndKeepsItsAlpha)
{
    const Bitmap sprite = Sprite(12, 9, 1);
    Child.AddBitmapFiles({Write("walk.bmp", EncodePng(sprite, kPngWriteLevel))});
    ASSERT_EQ(Rows(), QStringList{"walk"});
    EXPECT_EQ(static_cast<const Bitmap&>(*Child.List().Frame(0)), sprite);
    EXPECT_EQ(Child.FrameWidth(), 12);
}

TEST_F(ImageFiles, AnimatedFileGivesOneNumberedFramePerPicture)
{
    TImageSequence animation;
    for (int i = 0; i < 3; ++i)
        animation.Frames.push_back(TImageFrame{Sprite(6, 5, i), 50});
    const QString gif = Write("run.gif", FormatForExtension(".gif")->Write(animation));
    const QString still = Write("stand.png", EncodePng(Sprite(6, 5, 9), 1));
    Child.AddBitmapFiles({still, gif});
    // A file with one picture keeps its plain name; the pictures of an animation get a three-digit
    // number counted from 000.
    EXPECT_EQ(Rows(), (QStringList{"stand", "run-000", "run-001", "run-002"}));
    EXPECT_EQ(Child.FrameCount(), 4);
    EXPECT_EQ(Host.Calls.count("ProgressStep"), 2);  // one step per file
}

TEST_F(ImageFiles, BadFileOfEachFormatAddsNothingOfItAndKeepsEarlierFrames)
{
    const std::pair<const char*, Bytes> bad[] = {
        {"PNG", EncodePng(Sprite(4, 4, 0), 1)},
        {"GIF", FormatForExtension(".gif")->Write(TImageSequence{{TImageFrame{Sprite(4, 4, 0), 10}}, 0})},
        {"JPEG", fixtures::MakeJpeg(Bitmap(8, 8, 0xFF808080))},
        {"WebP", FormatForExtension(".webp")->Write(TImageSequence{{TImageFrame{Sprite(4, 4, 0), 10}}, 0})},
        {"TGA", fixtures::MakeTga(Sprite(4, 4, 0))},
    };
    const QString good = Write("good.png", EncodePng(Sprite(4, 4, 3), 1));
    Child.AddBitmapFiles({good});
    for (const auto& [format, bytes] : bad) {
        // At most 20 bytes, and at least one byte short of the whole file. What is left must still
        // be enough to recognise the format, as the expected message names it.
        const Bytes cut(bytes.begin(), bytes.begin() + std::min<size_t>(bytes.size() - 1, 20));
        const QString path = Write(QString("bad%1.img").arg(format), cut);
        const QString other = Write("other.png", EncodePng(Sprite(4, 4, 4), 1));
        EXPECT_EQ(ThrownMessage([&] { Child.AddBitmapFiles({other, path}); }),
                  QString("%1 is not a valid %2 image").arg(path, format));
        // The file before the bad one stays; nothing of the bad one came.
        ASSERT_EQ(Rows().size(), Child.FrameCount());
        EXPECT_EQ(Rows().last(), "other") << format;
        // Takes "other" out again for the next round. The frame count is a field of its own beside
        // the list, so both have to be lowered or the size check above would fail next time.
        Internals(Child).FList.Delete(Child.List().Count() - 1);
        --Internals(Child).FFrameCount;
        EXPECT_EQ(Rows(), QStringList{"good"}) << format;
    }
}

TEST_F(ImageFiles, ImportTakesAnyFormatAndTheFirstPictureOfAnAnimation)
{
    TImageSequence animation;
    animation.Frames = {TImageFrame{Sprite(10, 6, 1), 10}, TImageFrame{Sprite(10, 6, 2), 10}};
    const QString webp = Write("sheet.webp", FormatForExtension(".webp")->Write(animation));
    Internals(Child).FImportPending = true;
    const TImageSequence read = ReadImageFile(webp);
    ASSERT_EQ(read.Frames.size(), 2u);
    // Compared exactly, partial alpha included, so the WebP writer must not lose anything.
    EXPECT_EQ(read.Frames[0].Image, animation.Frames[0].Image);
}

TEST_F(ImageFiles, PngExportHoldsTheCroppedViewWithItsAlpha)
{
    const Bitmap a = Sprite(8, 6, 1), b = Sprite(8, 6, 2);
    Child.AddBitmapFiles({Write("a.png", EncodePng(a, 1)), Write("b.png", EncodePng(b, 1))});
    // A border of 1 takes a pixel off every side, leaving 6 by 4 of each 8 by 6 frame. Two of them
    // side by side make the 12 by 4 expected below.
    Internals(Child).FBorder = 1;
    const QString path = Dir.filePath("out.png");
    Child.ExportImage(path);
    const Bytes file = ReadFileBytes(path);
    ASSERT_GT(file.size(), 26u);
    // The colour type in a PNG header: 8 bytes of signature, 8 of chunk length and type, 8 of
    // width and height and 1 of bit depth come before it.
    EXPECT_EQ(file[25], 6);  // RGBA: some pixels are not opaque
    Bitmap expected(12, 4);
    expected.CopyRect(TRect{0, 0, 6, 4}, a, TRect{1, 1, 7, 5});
    expected.CopyRect(TRect{6, 0, 12, 4}, b, TRect{1, 1, 7, 5});
    EXPECT_EQ(ReadImageFile(path).Frames.at(0).Image, expected);
    EXPECT_EQ(Child.ViewMode(), 0);  // the window shows its own mode again

    // ".bmp" keeps writing BMP.
    Child.ExportImage(Dir.filePath("out.bmp"));
    const Bytes bmp = ReadFileBytes(Dir.filePath("out.bmp"));
    EXPECT_EQ(bmp, EncodeBmp(expected));
}

// ---------------------------------------------------------------- Export Animation

struct AnimationCase {
    // One export and what must come back from it. ViewMode 1 crops the frames by the border, while
    // 0 and 2 write them whole. Without FullSequence the selected rows are left out.
    const char* Label;
    const char* Extension;
    bool Loop;
    uint8_t ViewMode;
    bool FullSequence;
    int Interval;
    int ExpectedDelay;  // what the file gives back
};

// Googletest finds this by argument-dependent lookup, so it has to stay in the namespace of
// AnimationCase. A failing case then prints its label.
void PrintTo(const AnimationCase& c, std::ostream* os) { *os << c.Label; }

class AnimationExport : public ImageFiles, public ::testing::WithParamInterface<AnimationCase> {};

TEST_P(AnimationExport, WritesOneLapReadBackFrameByFrame)
{
    const AnimationCase& c = GetParam();
    // Four frames of 10 by 8, with transparent corners; row 1 selected.
    std::vector<Bitmap> sources;
    for (int i = 0; i < 4; ++i) {
        Bitmap frame = Sprite(10, 8, i);
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 10; ++x) {
                const uint32_t p = frame.Pixel(x, y);
                // Alpha is made all or nothing beforehand so that the same sources can be compared
                // exactly for GIF and WebP. The 80 pixels of a frame also can't exceed the 256
                // colours of a GIF palette.
                frame.SetPixel(x, y, (p >> 24) < 128 ? 0 : (p | 0xFF000000u));  // GIF keeps one bit of alpha
            }
        sources.push_back(frame);
        const QString name = QString("f%1").arg(i);
        auto x = TXBitmap::CreateNamed(&Child, name);
        // Assigns just the Bitmap part, so the frame keeps the name it was created with.
        static_cast<Bitmap&>(*x) = frame;
        Internals(Child).FList.Add(std::move(x));
    }
    // The frames went straight into the list, so the count and size that an add would have set are
    // filled in by hand.
    Internals(Child).FFrameCount = 4;
    Internals(Child).FFrameWidth = 10;
    Internals(Child).FFrameHeight = 8;
    Child.SelectRow(1, true);
    Env.AnimateFullSequence = c.FullSequence;
    Internals(Child).FViewMode = c.ViewMode;
    Internals(Child).FBorder = 2;
    Internals(Child).FLoop = c.Loop;
    Internals(Child).FInterval = c.Interval;

    const QString path = Dir.filePath(QString("anim") + c.Extension);
    Child.ExportAnimation(path);
    const TImageSequence back = ReadImageFile(path);

    // Row 1 is selected, so it is missing unless the full sequence is asked for.
    const std::vector<int> order = c.FullSequence ? std::vector<int>{0, 1, 2, 3} : std::vector<int>{0, 2, 3};
    ASSERT_EQ(back.Frames.size(), order.size());
    // A play count of 0 stands for endless looping.
    EXPECT_EQ(back.Plays, c.Loop ? 0 : 1);
    for (size_t i = 0; i < order.size(); ++i) {
        const Bitmap& src = sources[size_t(order[i])];
        Bitmap expected = src;
        if (c.ViewMode == 1) {
            // The border of 2 on each side leaves 6 by 4 of the 10 by 8 frame, starting at 2, 2.
            expected = Bitmap(6, 4);
            expected.CopyRect(TRect{0, 0, 6, 4}, src, TRect{2, 2, 8, 6});
        }
        EXPECT_EQ(back.Frames[i].Image, expected) << "frame " << i;
        EXPECT_EQ(back.Frames[i].DelayMs, c.ExpectedDelay) << "frame " << i;
    }
}

// The labels become part of the test names, so they must be unique and hold only letters and
// digits. The WebP cases expect 25 and 33 ms back unchanged, since that format stores whole
// milliseconds.
INSTANTIATE_TEST_SUITE_P(
    Cases, AnimationExport,
    ::testing::Values(AnimationCase{"GifLoopUncropped", ".gif", true, 0, false, 40, 40},
                      AnimationCase{"GifOnceCropped", ".gif", false, 1, false, 40, 40},
                      // Hundredths: 25 ms rounds to 30, 4 ms to the shortest, 20.
                      AnimationCase{"GifRoundsToHundredths", ".gif", true, 2, true, 25, 30},
                      AnimationCase{"GifShortestDelay", ".gif", true, 0, true, 4, 20},
                      AnimationCase{"WebpLoopCropped", ".webp", true, 1, false, 25, 25},
                      AnimationCase{"WebpOnceFullSequence", ".webp", false, 0, true, 33, 33}),
    [](const auto& info) { return std::string(info.param.Label); });

TEST_F(ImageFiles, AnimationExportRefusesWhatItCannotWrite)
{
    AddMarkedFrames(Child, 2, 4, 4);
    // Nothing is selected yet, so the extension alone causes this refusal, although ExportImage
    // does accept .png.
    EXPECT_EQ(ThrownMessage([&] { Child.ExportAnimation(Dir.filePath("a.png")); }), "Unknown file extension.");
    Child.SelectRow(0, true);
    Child.SelectRow(1, true);
    EXPECT_EQ(ThrownMessage([&] { Child.ExportAnimation(Dir.filePath("a.gif")); }),
              "Every frame is selected: the animation shows none of them");
    // Both refusals must come before the output file is created; the marked frames themselves put
    // no files in the folder.
    EXPECT_TRUE(QDir(Dir.path()).entryList(QDir::Files).isEmpty());
}

}  // namespace
