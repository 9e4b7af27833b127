/*
 * Saves and loads project files through TChild and holds the results against bytes and pictures
 * built by hand. The fixture owns one temporary folder, host and environment, which its windows
 * share. AddFrames fills a window with frames whose pixels tell where they belong, SaveBytes or
 * WriteProjectFile turns it into a file, and LoadFromFile cuts the stored picture back into
 * frames. A saved file is a 52 byte header, a view record around a BMP, then the frame names as
 * lines of text. The failure cases damage such a file, or its writing, and look at the message and
 * at what stayed unchanged.
 */
#include "frameset/project_file.h"
#include "tests/support/child_test_access.h"

#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Stands in for the main window: it counts the toolbox transfers by direction and reports the same
// scroll position for whichever child asks. The scroll values end up negated as Left and Top of
// the view record.
class TestHost : public ChildHost {
public:
    void TransferData(bool apply) override { ++(apply ? Applies : Fills); }
    int ScrollX(const TChild*) const override { return ScrollXValue; }
    int ScrollY(const TChild*) const override { return ScrollYValue; }

    int Fills = 0;
    int Applies = 0;
    int ScrollXValue = 0;
    int ScrollYValue = 0;
};

// A frame whose every pixel tells frame, x and y apart.
uint32_t PixelOf(int frame, int x, int y) { return 0xFF000000u | uint32_t(frame) << 16 | uint32_t(y) << 8 | uint32_t(x); }

// Works on the window's fields directly, so list, count and frame size have to be kept in step
// here. The size is taken from the first call only; later calls must pass the same w and h. A
// frame's pixels carry the list count before it was added, so a second call goes on numbering
// where the first ended. PixelOf gives x, y and frame eight bits each, so values above 255 would
// run into the neighbouring field.
void AddFrames(TChild& child, const QStringList& names, int w, int h)
{
    if (child.FrameCount() == 0) {
        Internals(child).FFrameWidth = w;
        Internals(child).FFrameHeight = h;
    }
    for (const QString& name : names) {
        auto frame = TXBitmap::CreateNamed(&child, name);
        frame->SetSize(w, h);
        const int id = child.List().Count();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                frame->SetPixel(x, y, PixelOf(id, x, y));
        Internals(child).FList.Add(std::move(frame));
        ++Internals(child).FFrameCount;
    }
    // The view is drawn once after the last frame, with the frames per row set at that moment. A
    // test that changes FNoInRow afterwards must render again.
    child.RenderView();
}

// Two digits give each name three characters, so with CR LF a name takes 5 bytes in the file.
// BadFilesFailAndLeaveTheWindowAsItWas counts on that when it steps back over 50 bytes for ten
// names.
QStringList Numbered(int n)
{
    QStringList names;
    for (int i = 0; i < n; ++i)
        names << QString("f%1").arg(i, 2, 10, QChar('0'));
    return names;
}

Bytes ReadBytes(const QString& path)
{
    QFile f(path);
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a function
    // that returns bytes. A file that did not open gives an empty result.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray a = f.readAll();
    return Bytes(a.begin(), a.end());
}

// The ASSERTs end only this helper; the calling test runs on, with the failure recorded.
void WriteBytes(const QString& path, const Bytes& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())), qint64(bytes.size()));
}

// Low byte first, as the file stores integers: 46341 is 0xB505 and gives 05 B5 00 00. The cast to
// unsigned comes before the shifts so that negative values give their two's complement bytes, -1
// being four times FF.
Bytes Int32(int32_t v) { return {uint8_t(v), uint8_t(uint32_t(v) >> 8), uint8_t(uint32_t(v) >> 16), uint8_t(uint32_t(v) >> 24)}; }

Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Nothing is checked here: from + count must not pass the end of b. Tests that slice by fixed
// offsets rely on the file being at least that long.
Bytes Slice(const Bytes& b, size_t from, size_t count) { return Bytes(b.begin() + from, b.begin() + from + count); }

// The view record as the writer gives it, built by hand around a BMP.
Bytes RecordBytes(int left, int top, int width, int height, const Bytes& bmp)
{
    const QByteArray r = ViewRecordBytes(left, top, width, height, bmp.data(), bmp.size());
    return Bytes(r.begin(), r.end());
}

// The tiled picture of n frames made by AddFrames, frames per row k.
Bitmap TiledImage(int n, int w, int h, int k)
{
    // A picture is only as wide as its fullest row: 3 frames at 7 per row take 3 columns, while 10
    // frames take 7 columns and (10 - 1) / 7 + 1 = 2 rows. Cells after the last frame keep the
    // colour a new Bitmap starts with. k must be above 0.
    const int cols = n < k ? n : k;
    Bitmap image(w * cols, h * ((n - 1) / k + 1));
    for (int i = 0; i < n; ++i)
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                image.SetPixel(i % k * w + x, i / k * h + y, PixelOf(i, x, y));
    return image;
}

// Dir, Host and Env are members, and the windows are locals of the tests, so the windows are gone
// before the host and environment they point to.
class ProjectFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.filePath(name); }
    std::unique_ptr<TChild> NewChild(const QString& caption = "NONAME1")
    {
        auto child = std::make_unique<TChild>(&Host, &Env, caption);
        // Whatever the constructor did to the toolbox is taken out of the counts, so Fills and
        // Applies tell only what happens after this call. As the host is shared, making a second
        // window also clears the counts of the first.
        Host.Fills = Host.Applies = 0;
        return child;
    }

    // Saves the child and returns the file's bytes.
    Bytes SaveBytes(TChild& child, const QString& name = "set.qrn")
    {
        child.SaveToFile(Path(name));
        return ReadBytes(Path(name));
    }

    // Loads into a new window; the message of the failure, or "" on success.
    std::string LoadError(const Bytes& bytes, std::unique_ptr<TChild>* loaded = nullptr)
    {
        // The fixed name shows in results: a loaded window gets the title "in", and frames without
        // a stored name are called after it.
        WriteBytes(Path("in.qrn"), bytes);
        auto child = NewChild();
        std::string message;
        try {
            child->LoadFromFile(Path("in.qrn"));
        } catch (const Exception& e) {
            message = e.Message().toStdString();
        }
        // The window is handed over after a failure too, so that a test can check that the failed
        // load changed nothing in it.
        if (loaded)
            *loaded = std::move(child);
        return message;
    }

    QTemporaryDir Dir;
    TestHost Host;
    TEnvironment Env;
};

// Row i must hold the frame made as number i, so this fits lists still in the order of AddFrames.
// Sorted windows need their own comparison. The pixel loops stop at the first difference, which
// gives one failure per frame and not one per pixel.
void ExpectFramesMatch(const TChild& child, const QStringList& names, int w, int h)
{
    ASSERT_EQ(child.FrameCount(), names.size());
    ASSERT_EQ(child.List().Count(), names.size());
    for (int i = 0; i < names.size(); ++i) {
        EXPECT_EQ(child.List().Text(i), names[i]) << i;
        const TXBitmap* f = child.List().Frame(i);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->FName, names[i]);
        ASSERT_EQ(f->Width(), w);
        ASSERT_EQ(f->Height(), h);
        bool same = true;
        for (int y = 0; y < h && same; ++y)
            for (int x = 0; x < w && same; ++x)
                same = f->Pixel(x, y) == PixelOf(i, x, y);
        EXPECT_TRUE(same) << "pixels of frame " << i;
    }
}

// ---------------------------------------------------------------- bytes

TEST_F(ProjectFileTest, NewWindowSavedAtOnce)
{
    auto child = NewChild();
    const Bytes file = SaveBytes(*child);
    // The offsets used by later tests come from this layout: border at 6, use border at 10, the
    // crop rectangle at 11, 15, 19 and 23, interval at 27, loop at 31, then frame count, frame
    // width, frame height, frames per row and row count at 32, 36, 40, 44 and 48. That makes 52
    // bytes.
    const Bytes header = Cat({{0x82, 0, 0, 0, 0, 0},  // 2.0
                              Int32(0), {1},           // border, use border
                              Int32(0), Int32(0), Int32(1), Int32(1),
                              Int32(25), {1},          // interval, loop
                              Int32(0), Int32(0), Int32(0), Int32(7), Int32(1)});
    ASSERT_EQ(header.size(), 52u);
    ASSERT_GT(file.size(), 52u);
    EXPECT_EQ(Slice(file, 0, 52), header);

    const Bytes bmp = Bitmap(1, 1).SaveToBytes();
    // Even without frames the view is a 1 by 1 picture, so a record is written, and the row count
    // in the header is 1 and not 0.
    EXPECT_EQ(Slice(file, 52, file.size() - 52), RecordBytes(0, 0, 1, 1, bmp));  // and no names
    EXPECT_EQ(Slice(bmp, 0, 2), (Bytes{'B', 'M'}));
    // Bytes 2 to 5 of a BMP hold its whole length, which has to agree with the number of bytes
    // written.
    EXPECT_EQ(Slice(bmp, 2, 4), Int32(int32_t(bmp.size())));
    EXPECT_EQ(file.back(), 0);
    EXPECT_EQ(child->RowCount(), 1);
    EXPECT_TRUE(child->HasFileName());
    EXPECT_EQ(child->Title(), "set");
    EXPECT_FALSE(child->Modified());
}

TEST_F(ProjectFileTest, TenFramesOfThirtyTwoAtSevenPerRow)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(10), 32, 32);
    const Bytes file = SaveBytes(*child);
    EXPECT_EQ(Slice(file, 32, 20), Cat({Int32(10), Int32(32), Int32(32), Int32(7), Int32(2)}));
    EXPECT_EQ(child->RowCount(), 2);

    const Bytes record = Slice(file, 52, file.size() - 52);
    // Integers take the shortest form that holds them with their sign. The width 7 * 32 = 224 is
    // past 127 and needs two bytes, E0 00 after the mark 03; the height 2 * 32 = 64 fits in one,
    // 40 after the mark 02. The record's length therefore changes with the picture's size.
    const Bytes geometry = {5, 'W', 'i', 'd', 't', 'h', 0x03, 0xE0, 0x00, 6, 'H', 'e', 'i', 'g', 'h', 't', 0x02, 0x40};
    EXPECT_EQ(Slice(record, 30, geometry.size()), geometry);

    const Bitmap tiled = TiledImage(10, 32, 32, 7);
    const Bytes bmp = tiled.SaveToBytes();
    const Bytes names = {'f', '0', '0', '\r', '\n', 'f', '0', '1', '\r', '\n', 'f', '0', '2', '\r', '\n', 'f', '0', '3',
                         '\r', '\n', 'f', '0', '4', '\r', '\n', 'f', '0', '5', '\r', '\n', 'f', '0', '6', '\r', '\n',
                         'f', '0', '7', '\r', '\n', 'f', '0', '8', '\r', '\n', 'f', '0', '9', '\r', '\n'};
    EXPECT_EQ(record, Cat({RecordBytes(0, 0, 224, 64, bmp), names}));
}

TEST_F(ProjectFileTest, ScrolledViewGivesNegativeLeftAndTop)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(3), 8, 8);
    Host.ScrollXValue = 30;
    Host.ScrollYValue = 200;
    const Bytes file = SaveBytes(*child);
    // Left is -30, one byte E2. Top is -200, below the -128 that one byte can hold, so it takes
    // two: 38 FF, low byte first. The properties start 17 bytes into the record.
    const Bytes place = {4, 'L', 'e', 'f', 't', 0x02, 0xE2, 3, 'T', 'o', 'p', 0x03, 0x38, 0xFF};
    EXPECT_EQ(Slice(file, 52 + 17, place.size()), place);
}

// ---------------------------------------------------------------- round trips

TEST_F(ProjectFileTest, FramesNamesAndSettingsSurvive)
{
    auto child = NewChild();
    // The names cover plain ASCII, letters of two and three UTF-8 bytes, an empty name and one
    // with a space. The empty one must keep its own line, or the names after it would move up by
    // one frame.
    const QStringList names = {"walk", "größe", "日本", "", "a b"};
    AddFrames(*child, names, 5, 3);
    Internals(*child).FNoInRow = 2;
    Internals(*child).FBorder = 3;
    Internals(*child).FUseBorder = false;
    Internals(*child).FCropX = 1;
    Internals(*child).FCropY = 2;
    Internals(*child).FCropWidth = 3;
    Internals(*child).FCropHeight = 1;
    Internals(*child).FInterval = 40;
    Internals(*child).FLoop = false;
    Internals(*child).FModified = true;
    // AddFrames has drawn the view at the default of 7 per row. With 2 per row the five frames
    // need 3 rows, so the view is drawn anew before it is saved.
    child->RenderView();
    const Bytes file = SaveBytes(*child, "round.qrn");
    EXPECT_TRUE(child->Modified());  // left to the caller

    // Non-ASCII names are stored as UTF-8.
    const std::string lines = "walk\r\ngröße\r\n日本\r\n\r\na b\r\n";
    EXPECT_EQ(std::string(file.end() - qsizetype(lines.size()), file.end()), lines);

    auto loaded = NewChild("NONAME2");
    loaded->LoadFromFile(Path("round.qrn"));
    ExpectFramesMatch(*loaded, names, 5, 3);
    EXPECT_EQ(loaded->NoInRow(), 2);
    EXPECT_EQ(loaded->RowCount(), 3);
    EXPECT_EQ(loaded->Border(), 3);
    EXPECT_FALSE(loaded->UseBorder());
    EXPECT_EQ(loaded->CropX(), 1);
    EXPECT_EQ(loaded->CropY(), 2);
    EXPECT_EQ(loaded->CropWidth(), 3);
    EXPECT_EQ(loaded->CropHeight(), 1);
    EXPECT_EQ(loaded->Interval(), 40);
    EXPECT_FALSE(loaded->Loop());
    EXPECT_EQ(loaded->Names(), names);
    EXPECT_TRUE(loaded->HasFileName());
    EXPECT_EQ(loaded->FilePath(), Path("round.qrn"));
    EXPECT_EQ(loaded->Title(), "round");
    EXPECT_FALSE(loaded->Modified());
    EXPECT_EQ(loaded->Image(), TiledImage(5, 5, 3, 2));
    EXPECT_EQ(Host.Fills, 1);  // the toolbox fills itself once
    EXPECT_EQ(Host.Applies, 0);

    // Saved again, the file is the same byte for byte.
    EXPECT_EQ(SaveBytes(*loaded, "round.qrn"), file);
}

TEST_F(ProjectFileTest, CroppedOrPreviewWindowStoresTheUncroppedImage)
{
    for (uint8_t mode : {uint8_t(1), uint8_t(2)}) {
        auto child = NewChild();
        AddFrames(*child, Numbered(9), 10, 10);
        Internals(*child).FBorder = 2;
        child->SetViewMode(mode);
        const Bitmap shown = child->Image();
        // If the shown picture were the plain tiled one, the rest would pass without the save
        // having to switch modes at all.
        ASSERT_NE(shown, TiledImage(9, 10, 10, 7));  // cropped, or with outlines

        SaveBytes(*child);
        EXPECT_EQ(child->ViewMode(), mode);
        EXPECT_EQ(child->Image(), shown) << "the window shows its own mode again";

        // The view mode is not part of the file: the new window opens in mode 0 whatever the saved
        // one showed, and frames cut from a cropped or outlined picture would fail the pixel
        // check.
        auto loaded = NewChild();
        loaded->LoadFromFile(Path("set.qrn"));
        ExpectFramesMatch(*loaded, Numbered(9), 10, 10);
        EXPECT_EQ(loaded->ViewMode(), 0);
    }
}

TEST_F(ProjectFileTest, SavingDuringTheAnimationStoresTheTiledView)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(4), 6, 6);
    // The animation has to be running while the file is written, and still be running afterwards.
    // The frames read back show that the stored picture holds all four tiles.
    child->SetAnimating(true);
    SaveBytes(*child);
    EXPECT_TRUE(child->Animating());
    child->SetAnimating(false);

    auto loaded = NewChild();
    loaded->LoadFromFile(Path("set.qrn"));
    ExpectFramesMatch(*loaded, Numbered(4), 6, 6);
}

TEST_F(ProjectFileTest, SortedWindowLoadsInAlphabeticalOrderKeepingPictures)
{
    auto child = NewChild();
    AddFrames(*child, {"c", "A", "b"}, 4, 4);
    SaveBytes(*child);

    // Set before the window is made, so that it is in force for both the construction and the
    // load.
    Env.AutomaticSort = true;
    auto loaded = NewChild();
    loaded->LoadFromFile(Path("set.qrn"));
    ASSERT_EQ(loaded->List().Count(), 3);
    const QString expected[] = {"A", "b", "c"};
    // The file holds c, A, b as frames 0, 1, 2, so row 0 with "A" must show the pixels of frame 1.
    // Sorting the names without their pictures, or cutting by sorted row, would give row 0 the
    // pixels of frame 0.
    const int fileIndex[] = {1, 2, 0};  // where each was cut from
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(loaded->List().Text(row), expected[row]);
        EXPECT_EQ(loaded->List().Frame(row)->Pixel(3, 2), PixelOf(fileIndex[row], 3, 2));
    }
}

TEST_F(ProjectFileTest, NameLinesEndInAnyOfTheirForms)
{
    auto child = NewChild();
    AddFrames(*child, {"one", "two", "three"}, 2, 2);
    const Bytes file = SaveBytes(*child);
    const size_t namesAt = file.size() - std::string("one\r\ntwo\r\nthree\r\n").size();
    // The last text needs its length given, because the literal holds a zero character: 5 + 4 + 7
    // bytes of names, the zero and 4 bytes of junk make 21. What follows the zero must not become
    // a name.
    const std::string endings[] = {"one\r\ntwo\r\nthree\r\n", "one\ntwo\nthree\n", "one\ntwo\nthree",
                                   "one\rtwo\rthree\r", std::string("one\r\ntwo\nthree\r\n\0junk", 21)};
    for (const std::string& text : endings) {
        Bytes b = Slice(file, 0, namesAt);
        b.insert(b.end(), text.begin(), text.end());
        std::unique_ptr<TChild> loaded;
        ASSERT_EQ(LoadError(b, &loaded), "");
        EXPECT_EQ(loaded->Names(), QStringList({"one", "two", "three"}));
        ExpectFramesMatch(*loaded, {"one", "two", "three"}, 2, 2);
    }
}

TEST(NameLines, DecodeTable)
{
    struct Case {
        std::string bytes;
        QStringList lines;
    };
    // A final line end adds no empty line, but an empty line before it counts. CR LF is one end
    // while LF CR is two, so "a\n\rb" has an empty line in the middle. A zero ends the text: of
    // the 8 bytes given, "c" is dropped. Bytes that are not valid UTF-8 turn the whole text into
    // Windows-1252, and a byte order mark is not part of the first name.
    const Case cases[] = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\n", {"a"}},
        {"a\r\n\r\n", {"a", ""}},
        {"\r\n", {""}},
        {"a\n\rb", {"a", "", "b"}},
        {std::string("a\r\nb\0c\r\n", 8), {"a", "b"}},
        {"caf\xC3\xA9\r\n", {"café"}},                        // UTF-8
        {"caf\xE9\r\n\x80 \x8A\x9F\r\n", {"café", "€ ŠŸ"}},  // Windows-1252
        {"\xEF\xBB\xBFx", {"x"}},                             // byte order mark
    };
    for (const Case& c : cases) {
        const QStringList got = DecodeNameLines(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

TEST(NameLines, OnlyTheLinesAskedForAreRead)
{
    struct Case {
        std::string bytes;
        qsizetype maxLines;
        QStringList lines;
    };
    // The limit is an upper bound: 0 gives no lines, and 5 gives the single line there is without
    // filling up the rest.
    const Case cases[] = {
        {"a\r\nb\r\nc", 2, {"a", "b"}},
        {"a\r\nb", 0, {}},
        {"a\n", 5, {"a"}},
        // The encoding is still the whole text's: a byte that is not UTF-8
        // after the kept lines makes them Windows-1252.
        {"\xC3\xA9\r\n\xE9", 1, {"Ã©"}},
    };
    for (const Case& c : cases) {
        const QStringList got =
            DecodeNameLines(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), c.maxLines);
        EXPECT_EQ(got, c.lines) << c.bytes;
    }
}

// Equal lines come back as one string (an opened set then holds each name
// once); lines equal only with case ignored, or only as bytes of another
// encoding, stay apart.
TEST(NameLines, EqualLinesShareOneString)
{
    struct Case {
        std::string bytes;
        QStringList lines;
        std::vector<std::pair<int, int>> shared;
    };
    const Case cases[] = {
        {"a\r\nb\r\na\nA\r\n\r\n\n", {"a", "b", "a", "A", "", ""}, {{0, 2}, {4, 5}}},
        {"caf\xC3\xA9\r\ncaf\xC3\xA9", {"café", "café"}, {{0, 1}}},  // UTF-8
        {"caf\xE9\ncaf\xE9\n\x80", {"café", "café", "€"}, {{0, 1}}},   // Windows-1252
    };
    for (const Case& c : cases) {
        const QStringList got = DecodeNameLines(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
        ASSERT_EQ(got, c.lines) << c.bytes;
        // Comparing the constData pointers shows whether two strings use one buffer, which
        // comparing the text cannot. Qt's constData does not detach a shared string, so looking at
        // it does not undo what is checked.
        for (auto [a, b] : c.shared)
            EXPECT_EQ(got[a].constData(), got[b].constData()) << c.bytes << " lines " << a << ", " << b;
    }
    const QStringList distinct = DecodeNameLines(reinterpret_cast<const uint8_t*>("a\nA"), 3);
    EXPECT_NE(distinct[0].constData(), distinct[1].constData());
}

TEST(NameLines, EncodingKeepsOneLinePerName)
{
    // CR or LF inside a name would be read back as a line end and shift every later name by one
    // frame. Each becomes a space, so "b\nc" is stored as "b c" and four names stay four lines.
    const QByteArray bytes = EncodeNameLines({"a", "b\nc", "x\ry", "é"});
    EXPECT_EQ(bytes, QByteArray("a\r\nb c\r\nx y\r\n\xC3\xA9\r\n"));
    EXPECT_EQ(DecodeNameLines(reinterpret_cast<const uint8_t*>(bytes.data()), size_t(bytes.size())),
              QStringList({"a", "b c", "x y", "é"}));
}

// An opened set holds its names in its frames and rows only, each equal
// name once; what a save writes follows the list as it is now.
TEST_F(ProjectFileTest, OpenedNamesAreHeldOnceAndSavedInListOrder)
{
    auto child = NewChild();
    const QStringList names = {"x", "größe", "x", "", "größe", ""};
    AddFrames(*child, names, 2, 2);
    SaveBytes(*child, "names.qrn");

    auto loaded = NewChild("NONAME2");
    loaded->LoadFromFile(Path("names.qrn"));
    ExpectFramesMatch(*loaded, names, 2, 2);
    // With the field empty, the names returned next must come from the list. That is why reversing
    // the list below is enough to change both Names and the saved file.
    EXPECT_TRUE(Internals(*loaded).FNames.isEmpty());
    EXPECT_EQ(loaded->Names(), names);
    const FrameList& list = loaded->List();
    EXPECT_EQ(list.Text(0).constData(), list.Text(2).constData());
    // Row 1 and frame 4 are both called "größe": the string is shared between rows and frames as
    // well as between equal names.
    EXPECT_EQ(list.Text(1).constData(), list.Frame(4)->FName.constData());

    Internals(*loaded).FList.Reverse();
    const QStringList reversed = {"", "größe", "", "x", "größe", "x"};
    EXPECT_EQ(loaded->Names(), reversed);
    const Bytes file = SaveBytes(*loaded, "names.qrn");
    const std::string lines = "\r\ngröße\r\n\r\nx\r\ngröße\r\nx\r\n";
    EXPECT_EQ(std::string(file.end() - qsizetype(lines.size()), file.end()), lines);
}

TEST_F(ProjectFileTest, OlderLayoutIsRead)
{
    // Three frames of 4 by 4 at 2 per row make an 8 by 8 picture with one empty cell. The header
    // here is just five integers, 20 bytes: frame count, width, height, frames per row and rows.
    const Bytes bmp = TiledImage(3, 4, 4, 2).SaveToBytes();
    const Bytes file = Cat({Int32(3), Int32(4), Int32(4), Int32(2), Int32(2), RecordBytes(0, 0, 8, 8, bmp),
                            {'x', '\r', '\n', 'y', '\r', '\n', 'z', '\r', '\n'}});
    std::unique_ptr<TChild> loaded;
    // LoadError makes its own window, but here the fields must be set between making the window
    // and loading, so the steps are written out.
    WriteBytes(Path("old.qrn"), file);
    loaded = NewChild();
    Internals(*loaded).FBorder = 6;  // the older layout leaves these as they are
    Internals(*loaded).FInterval = 99;
    Internals(*loaded).FCropWidth = 5;
    loaded->LoadFromFile(Path("old.qrn"));
    ExpectFramesMatch(*loaded, {"x", "y", "z"}, 4, 4);
    EXPECT_EQ(loaded->NoInRow(), 2);
    EXPECT_EQ(loaded->RowCount(), 2);
    EXPECT_EQ(loaded->Border(), 6);
    EXPECT_EQ(loaded->Interval(), 99);
    EXPECT_EQ(loaded->CropWidth(), 5);
    EXPECT_TRUE(loaded->UseBorder());
    EXPECT_TRUE(loaded->Loop());
    EXPECT_EQ(loaded->Title(), "old");
}

TEST_F(ProjectFileTest, FewerNamesThanFramesNamesTheRestAfterTheTitle)
{
    const Bytes bmp = TiledImage(3, 2, 2, 7).SaveToBytes();
    const Bytes file = Cat({Int32(3), Int32(2), Int32(2), Int32(7), Int32(1), RecordBytes(0, 0, 6, 2, bmp), {'x', '\n'}});
    std::unique_ptr<TChild> loaded;
    ASSERT_EQ(LoadError(file, &loaded), "");
    // A missing name is the title, a dash and the frame's index from 0 in three digits. Frame 0
    // has its name from the file, so the first made up one is in-001.
    ExpectFramesMatch(*loaded, {"x", "in-001", "in-002"}, 2, 2);
}

// A project of one 1 by 1 frame whose picture is an RLE8 BMP claiming
// width by height pixels: its stream ends at once and zeros pad it to
// bmpBytes, so the picture's bytes seem enough for its size.
Bytes ProjectWithRlePicture(int32_t width, int32_t height, size_t bmpBytes)
{
    // The pixel data starts at 14 + 40 + 4 = 58, after the two headers and a palette of one
    // colour. The pair 0, 1 at that place is the RLE code for the end of the bitmap. That is 60
    // bytes in all, so bmpBytes must be at least 60, or the resize below would cut into them.
    Bytes bmp = Cat({{'B', 'M'}, Int32(int32_t(bmpBytes)), Int32(0), Int32(14 + 40 + 4), Int32(40), Int32(width),
                     Int32(height), {1, 0, 8, 0}, Int32(1), Int32(0), Int32(0), Int32(0), Int32(1), Int32(0),
                     {0, 0, 0, 0}, {0, 1}});
    bmp.resize(bmpBytes, 0);
    return Cat({Int32(1), Int32(1), Int32(1), Int32(7), Int32(1), RecordBytes(0, 0, width, height, bmp), {'a', '\n'}});
}

TEST_F(ProjectFileTest, PicturePastThePixelLimitIsRefusedBeforeItsPixels)
{
    // 46341 squared is 2147488281, just past the largest 32-bit signed integer, 2147483647; 46340
    // squared is still below it. A size check multiplying in 32 bits would see a negative number
    // here.
    const Bytes file = ProjectWithRlePicture(46341, 46341, 8'400'000);
    // Opened after the file's bytes are built, so that only the load is measured against the
    // file's size.
    MemoryMeter::Scope meter;
    std::unique_ptr<TChild> child;
    EXPECT_EQ(LoadError(file, &child), "A bitmap of 46341 by 46341 pixels is too large");
    EXPECT_EQ(child->FrameCount(), 0);
    // The file itself is read, and the new window has its 1 by 1 view; no
    // pixel of the claimed picture is asked for.
    EXPECT_LT(meter.Total(), file.size() + 4096);
}

TEST_F(ProjectFileTest, NamesPastTheFramesAreNotKept)
{
    // One frame, its name, then 50 million blank lines.
    Bytes file = ProjectWithRlePicture(1, 1, 100);
    // The line end after "a" goes, and the first of the 50 million new ones ends the name in its
    // place.
    file.pop_back();
    file.resize(file.size() + 50'000'000, '\n');
    MemoryMeter::Scope meter;
    std::unique_ptr<TChild> child;
    ASSERT_EQ(LoadError(file, &child), "");
    EXPECT_EQ(child->Names(), QStringList{"a"});
    ExpectFramesMatch(*child, {"a"}, 1, 1);
    // A string object for each blank line would go past this bound many times over, so the lines
    // must be dropped while reading and not after.
    EXPECT_LT(meter.Total(), file.size() + 4096);
}

TEST_F(ProjectFileTest, SliceImageForATiledImport)
{
    auto child = NewChild("walk");
    Internals(*child).FImage = TiledImage(8, 3, 3, 4);  // 12 by 6, frames 0..7
    Internals(*child).FImportPending = true;
    Internals(*child).FFrameCount = 2;
    Internals(*child).FFrameWidth = 3;
    Internals(*child).FFrameHeight = 3;
    Internals(*child).FNoInRow = 2;
    child->SetAutoSort(true);
    // At 4 per row, frame 6 sits in column 2 of row 1, which is x = 2 * 3 = 6 and y = 3. FNoInRow
    // is 2 here, so the two tiles are taken at x = 6 and x = 9.
    child->SliceImage(6, 3);  // the region's origin: frames 6 and 7 of the picture
    ASSERT_EQ(child->List().Count(), 2);
    EXPECT_EQ(child->List().Text(0), "walk-000");
    EXPECT_EQ(child->List().Text(1), "walk-001");
    EXPECT_EQ(child->List().Frame(0)->Pixel(2, 1), PixelOf(6, 2, 1));
    EXPECT_EQ(child->List().Frame(1)->Pixel(0, 2), PixelOf(7, 0, 2));

    // A tile reaching past the image keeps the background there.
    Internals(*child).FList.Clear();
    // One tile from (10, 4) starts one pixel right of and below the corner of frame 7, which is at
    // (9, 3). Its last column falls on x = 12 and its last row on y = 6, both just outside the 12
    // by 6 picture.
    Internals(*child).FFrameCount = 1;
    child->SliceImage(10, 4);
    const TXBitmap* f = child->List().Frame(0);
    EXPECT_EQ(f->Pixel(0, 0), PixelOf(7, 1, 1));
    EXPECT_EQ(f->Pixel(2, 0), Bitmap::White);
    EXPECT_EQ(f->Pixel(0, 2), Bitmap::White);
}

// ---------------------------------------------------------------- failures

TEST_F(ProjectFileTest, BadFilesFailAndLeaveTheWindowAsItWas)
{
    auto good = NewChild();
    AddFrames(*good, Numbered(10), 8, 8);
    const Bytes file = SaveBytes(*good);
    // The 87 holds for this picture only: 56 and 16 each fit in one byte in the record. A width
    // above 127 would take a byte more and move all offsets behind it.
    const size_t bmpAt = 52 + 87;  // after the record's 87 bytes up to the BMP
    // Overwrites in place and keeps the length, so a case differs from the good file in just the
    // bytes named. The replacement must end within the file.
    auto with = [&](size_t at, const Bytes& replacement) {
        Bytes b = file;
        std::copy(replacement.begin(), replacement.end(), b.begin() + at);
        return b;
    };
    auto cut = [&](size_t n) { return Slice(file, 0, n); };
    // A whole, well formed string property is put in front of Left, so that the only thing wrong
    // is its name.
    const Bytes unknownProperty =
        Cat({Slice(file, 0, 52 + 17), {7, 'C', 'a', 'p', 't', 'i', 'o', 'n', 0x06, 1, 'x'}, Slice(file, 52 + 17, file.size() - 52 - 17)});

    struct Case {
        const char* what;
        Bytes bytes;
        std::string message;
    };
    // Offsets are from the start of the file, those in the record written as 52 plus their place
    // in it. The good picture is 56 by 16, 7 columns and 2 rows of 8 by 8. 15 frames would need a
    // third row, a width of 9 needs 63 pixels, and 3 per row needs 4 rows. The absurd frame size
    // must be refused for its view, 7 * 100000 by 2 * 100000, before it is held against the
    // picture.
    const Case cases[] = {
        {"empty", {}, "Stream read error"},
        {"5 bytes", cut(5), "Stream read error"},
        {"in the header", cut(40), "Stream read error"},
        {"after the header", cut(52), "Stream read error"},
        {"in the record", cut(60), "Stream read error"},
        {"in the BMP", cut(bmpAt + 100), "Stream read error"},
        {"before the closing zeros", cut(file.size() - 50 - 2), "Stream read error"},
        {"wrong signature", with(52, {'T', 'P', 'F', '1'}), "Invalid stream format"},
        {"a property the control lacks", unknownProperty, "Property does not exist"},
        {"AutoSize as integer", with(52 + 56, {0x02}), "Invalid property value"},
        {"invalid BMP", with(bmpAt, {'X', 'X'}), "Bitmap image is not valid"},
        {"huge record length", with(52 + 71, Int32(0x7FFFFFF0)), "Stream read error"},
        {"huge BMP length", with(52 + 83, Int32(0x7FFFFFF0)), "Stream read error"},
        {"negative frame count", with(32, Int32(-1)), "Invalid number of frames (-1)"},
        {"absurd frame count", with(32, Int32(2000000000)), "Invalid number of frames (2000000000)"},
        {"more frames than the image holds", with(32, Int32(15)),
         "The stored image of 56 by 16 pixels cannot hold 15 frames of 8 by 8"},
        {"frames larger than the image", with(36, Int32(9)),
         "The stored image of 56 by 16 pixels cannot hold 10 frames of 9 by 8"},
        {"no frames per row", with(44, Int32(0)), "Invalid number of frames per row (0)"},
        {"negative frames per row", with(44, Int32(-7)), "Invalid number of frames per row (-7)"},
        {"fewer per row than the image has", with(44, Int32(3)),
         "The stored image of 56 by 16 pixels cannot hold 10 frames of 8 by 8"},
        {"zero frame width", with(36, Int32(0)), "Invalid frame size (0 by 8)"},
        {"absurd border", with(6, Int32(INT32_MIN)), "Invalid crop settings"},
        {"absurd crop width", with(19, Int32(INT32_MAX)), "Invalid crop settings"},
        {"absurd frame size", with(36, Cat({Int32(100000), Int32(100000)})), "A view of 700000 by 200000 pixels is too large"},
    };
    for (const Case& c : cases) {
        std::unique_ptr<TChild> child;
        EXPECT_EQ(LoadError(c.bytes, &child), c.message) << c.what;
        // The defaults of a new window are what must be left: a load that fails late, in the
        // record or the picture, may not have stored any of the header values it had already read.
        EXPECT_EQ(child->FrameCount(), 0) << c.what;
        EXPECT_EQ(child->List().Count(), 0) << c.what;
        EXPECT_FALSE(child->HasFileName()) << c.what;
        EXPECT_EQ(child->Title(), "NONAME1") << c.what;
        EXPECT_EQ(child->NoInRow(), 7) << c.what;
        EXPECT_EQ(child->FrameWidth(), 0) << c.what;
        EXPECT_EQ(child->Image(), Bitmap(1, 1)) << c.what;
        EXPECT_EQ(Host.Fills, 0) << c.what;
    }
    // The good file itself loads, so the cases above fail for their flaw.
    std::unique_ptr<TChild> child;
    EXPECT_EQ(LoadError(file, &child), "");
    EXPECT_EQ(child->FrameCount(), 10);
}

TEST_F(ProjectFileTest, MissingFileOrFolderCannotBeOpened)
{
    // The second path is the temporary folder itself, which exists but is no file; both must give
    // the same message.
    for (const QString& path : {Path("none.qrn"), Dir.path()}) {
        auto child = NewChild();
        try {
            child->LoadFromFile(path);
            ADD_FAILURE() << "no error for " << path.toStdString();
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Cannot open file " + path);
        }
        EXPECT_FALSE(child->HasFileName());
    }
}

TEST_F(ProjectFileTest, FileThatCannotBeCreated)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(2), 4, 4);
    // Outlines on, so that the failed save has a view mode to bring back.
    child->SetViewMode(2);
    const QString path = Path("no/such/folder/x.qrn");
    try {
        child->SaveToFile(path);
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + path);
    }
    // The name changes before the write; the view mode comes back.
    EXPECT_EQ(child->Title(), "x");
    EXPECT_EQ(child->ViewMode(), 2);
}

// Fails every write after the first `budget` bytes.
class FailingDevice : public QIODevice {
public:
    explicit FailingDevice(qint64 budget) : FBudget(budget) { open(QIODevice::WriteOnly); }

protected:
    qint64 readData(char*, qint64) override { return -1; }
    qint64 writeData(const char*, qint64 len) override
    {
        // A write is taken whole or refused whole, and a refused one leaves the budget as it was.
        // A shorter write after it could still succeed, so the writer has to notice the first
        // failure itself.
        if (len > FBudget)
            return -1;
        FBudget -= len;
        return len;
    }

private:
    qint64 FBudget;
};

TEST_F(ProjectFileTest, FailedWritesAreStreamWriteErrors)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(3), 4, 4);
    // SaveToFile is not used here, and AddFrames does not set this field, so the names are put in
    // place by hand.
    Internals(*child).FNames = {"f00", "f01", "f02"};
    QBuffer full;
    full.open(QIODevice::WriteOnly);
    WriteProjectFile(full, *child, 0, 0);
    // The budgets end in different parts: at the very first write, inside the 52 byte header,
    // inside the view record, and one byte short of the whole file, where only the last write
    // fails.
    for (qint64 budget : {qint64(0), qint64(30), qint64(60), full.size() - 1}) {
        FailingDevice device(budget);
        try {
            WriteProjectFile(device, *child, 0, 0);
            ADD_FAILURE() << "no error at " << budget;
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "Stream write error");
        }
    }
}

TEST_F(ProjectFileTest, FailedSaveKeepsThePreviousFile)
{
    auto before = NewChild();
    AddFrames(*before, Numbered(1), 2, 2);
    const Bytes old = SaveBytes(*before, "keep.qrn");

    auto bigger = NewChild();
    AddFrames(*bigger, Numbered(20), 16, 16);
    // A file size limit makes the write fail part way.
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Writing past the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
    // the write return an error that the save can report. Only the soft limit is lowered, so it
    // can be raised again below.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    std::string message;
    try {
        bigger->SaveToFile(Path("keep.qrn"));
    } catch (const Exception& e) {
        message = e.Message().toStdString();
    }
    // The limit and the signal handler belong to the whole process, so both are put back before
    // the results are checked and the next test runs.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    // The 20 frames make a picture of 112 by 48, 5376 pixels, so the file is over 4096 bytes even
    // at one byte each. The failure comes after part of the data is written, and the old file must
    // still be there unchanged.
    EXPECT_EQ(message, "Stream write error");
    EXPECT_EQ(ReadBytes(Path("keep.qrn")), old);
    EXPECT_EQ(QDir(Dir.path()).entryList(QDir::Files), QStringList({"keep.qrn"})) << "no temporary left";
}

TEST_F(ProjectFileTest, SaveWritesUnderTheWindowsName)
{
    auto child = NewChild();
    AddFrames(*child, Numbered(2), 3, 3);
    child->SaveToFile(Path("first.qrn"));
    AddFrames(*child, {"more"}, 3, 3);
    // Takes no path: the window keeps the one given to SaveToFile. The frame added in between
    // shows that the file was written again.
    child->Save();
    auto loaded = NewChild();
    loaded->LoadFromFile(Path("first.qrn"));
    EXPECT_EQ(loaded->FrameCount(), 3);
}

}  // namespace

namespace {

// What the window shows after opening must be exactly a render of the
// opened frames from nothing, also where the stored picture could be taken
// as the view as it is.
class OpenedViewTest : public ProjectFileTest {};

TEST_F(OpenedViewTest, EqualsARenderFromNothing)
{
    struct Case {
        const char* Name;
        int Frames, PerRow;
        bool Sorted;
        int ExtraWidth, ExtraHeight;  // stored picture larger than the view
        bool Garbage;                 // stored picture not white where no frame is
    };
    // The frames are 5 by 3. Ten frames at 4 per row leave two empty cells in the third row, which
    // is where a stored picture can differ from a render without any frame being wrong.
    const Case cases[] = {
        {"rows full", 12, 4, false, 0, 0, false},
        {"last row partial", 10, 4, false, 0, 0, false},
        {"last row partial, other pixels in its empty cells", 10, 4, false, 0, 0, true},
        {"one frame", 1, 7, false, 0, 0, false},
        {"one row", 3, 7, false, 0, 0, true},
        {"picture larger than the view", 10, 4, false, 5, 3, true},
        {"sorted window, names out of order", 10, 4, true, 0, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto child = NewChild();
        QStringList names;
        // For 10 frames this gives n0, n7, n4, n1 and so on. 7 shares no factor with 10 or 12, so
        // each name comes up once and a sorted window has to move the tiles.
        for (int i = 0; i < c.Frames; ++i)
            names << QString("n%1").arg((i * 7) % c.Frames);  // not in order
        // Set before AddFrames, which renders with it.
        Internals(*child).FNoInRow = c.PerRow;
        AddFrames(*child, names, 5, 3);
        // The file is written with WriteProjectFile directly, so that the picture made below is
        // the one stored. Names and row count then have to be set here.
        Internals(*child).FNames = names;
        Internals(*child).FRowCount = (c.Frames - 1) / c.PerRow + 1;
        Bitmap stored(child->Image().Width() + c.ExtraWidth, child->Image().Height() + c.ExtraHeight,
                      c.Garbage ? 0xFF123456u : Bitmap::White);
        stored.CopyRect(TRect{0, 0, child->Image().Width(), child->Image().Height()}, child->Image(),
                        TRect{0, 0, child->Image().Width(), child->Image().Height()});
        // The copy above has made the empty cells white again, so they are coloured separately.
        // With 10 frames at 4 per row that starts at x = 2 * 5 = 10 in the last 3 pixel rows and
        // runs to the edges of the stored picture.
        if (c.Garbage && c.Frames % c.PerRow != 0)
            stored.FillRect(TRect{c.Frames % c.PerRow * 5, child->Image().Height() - 3, stored.Width(), stored.Height()},
                            0xFF654321u);
        Internals(*child).FImage = stored;
        QFile file(Path("view.qrn"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        WriteProjectFile(file, *child, 0, 0);
        file.close();

        Env.AutomaticSort = c.Sorted;
        auto loaded = NewChild();
        loaded->LoadFromFile(Path("view.qrn"));
        Env.AutomaticSort = false;
        const Bitmap opened = loaded->Image();
        // The opened picture is kept aside and the window's own is emptied, so nothing of the
        // stored one can get into the render it is compared with.
        Internals(*loaded).FImage = Bitmap();
        loaded->RenderView();
        EXPECT_EQ(opened, loaded->Image());
        // The opened view leaves the crop rectangle as a render does.
        const TRect storedCrop = loaded->CropRect();
        EXPECT_EQ(storedCrop, loaded->CurrentCropRect());

        // Outlines drawn over the opened view go around each tile, as over
        // a rendered one.
        Env.AutomaticSort = c.Sorted;
        // A second window is needed because the first has been rendered anew by now. This one
        // draws its outlines over the view that came from the file.
        auto outlined = NewChild();
        outlined->LoadFromFile(Path("view.qrn"));
        Env.AutomaticSort = false;
        outlined->SetViewMode(2);
        loaded->SetViewMode(2);
        EXPECT_EQ(outlined->Image(), loaded->Image());
        // Makes sure that outlines were drawn at all; two views without any would also be equal.
        EXPECT_NE(outlined->Image(), opened);
    }
}

}  // namespace
