// quarn-cli run as a process, its outputs compared with what the windows
// make of the same frames.

#include "frameset/bitmap.h"
#include "tests/support/child_test_access.h"
#include "frameset/environment.h"
#include "frameset/formats/image_formats.h"
#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/import_panel.h"
#include "shell/main_window.h"
#include "toolbox/toolbox.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QLineEdit>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// What one run of the tool gave. Code stays -1 when the process did not end normally, which no
// expected exit code matches.
struct TRun {
    int Code = -1;
    QByteArray Out, Err;
};

// Gives each test a temporary folder of its own, filled with five 16 x 12 frames, f0.bmp to
// f4.bmp, and a 64 x 48 sheet.bmp. Tests run the tool through Cli and compare its files with what
// the window classes write into the same folder, or with values worked out by hand. The folder is
// a member, so it exists before the constructor's body writes into it.
class CliTest : public ::testing::Test {
protected:
    CliTest()
    {
        for (int i = 0; i < 5; ++i)
            Frame(QString("f%1.bmp").arg(i), 16, 12, i);
        // Red grows with x up to 252 and green with y up to 235, so no two pixels are alike and a
        // tile cut from the wrong place is noticed.
        Bitmap sheet(64, 48);
        for (int y = 0; y < 48; ++y)
            for (int x = 0; x < 64; ++x)
                sheet.SetPixel(x, y, 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 5) << 8 | 0x80u);
        sheet.SaveToFile(Path("sheet.bmp"));
    }

    QString Path(const QString& name) const { return dir.filePath(name); }

    // A frame whose pixels tell frame, x and y apart, with some alpha.
    void Frame(const QString& name, int w, int h, int seed)
    {
        Bitmap b(w, h);
        // With seed 2, pixel (3, 5) is 0xFF500503: red 80 for the frame, green for y, blue for x.
        // Column 0 has alpha 0x80, so a lost or changed alpha channel shows up.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, (x == 0 ? 0x80000000u : 0xFF000000u) | uint32_t(seed * 40) << 16 | uint32_t(y) << 8 |
                                     uint32_t(x));
        b.SaveToFile(Path(name));
    }
    QStringList Frames() const
    {
        QStringList files;
        for (int i = 0; i < 5; ++i)
            files << Path(QString("f%1.bmp").arg(i));
        return files;
    }

    // Runs the tool to its end and collects both outputs. The working folder is the test's own, so
    // relative names in args, such as "f0.bmp", are found there and relative outputs land there.
    TRun Cli(const QStringList& args)
    {
        QProcess p;
        p.setWorkingDirectory(dir.path());
        p.start(QUARN_CLI, args);
        EXPECT_TRUE(p.waitForFinished(60000));
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1, p.readAllStandardOutput(),
                p.readAllStandardError()};
    }

    // Gives an empty array for a file that cannot be opened. Two missing files would thus compare
    // equal, so check the exit code or the size before relying on a comparison.
    static QByteArray Bytes(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // What File, Export writes for these frames and settings.
    QByteArray WindowExport(const QStringList& files, const std::function<void(TChild&)>& settings)
    {
        // env is declared before child, which holds a pointer to it, so it outlives the child. The
        // settings are applied after the frames are added and before RenderView, so the view is
        // drawn with them. Each call overwrites the same file, and the bytes are returned for that
        // reason.
        TEnvironment env;
        TChild child(nullptr, &env, "NONAME1");
        child.AddBitmapFiles(files);
        settings(child);
        child.RenderView();
        child.ExportImage(Path("window_export.bmp"));
        return Bytes(Path("window_export.bmp"));
    }

    QTemporaryDir dir;
};

Bitmap FromBmp(const QByteArray& bytes)
{
    Bitmap b;
    b.LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
    return b;
}

// Reads the picture through Qt and brings it to ARGB32, whatever format the reader chose, so that
// each pixel is a 0xAARRGGBB value as SetPixel takes it and can be compared with a Bitmap.
Bitmap FromPng(const QString& path)
{
    QImage image(path);
    image = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap b(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            b.SetPixel(x, y, image.pixel(x, y));
    return b;
}

TEST_F(CliTest, SheetEqualsTheWindowsExportOfTheSameSet)
{
    // Each case states the same settings twice, once as options of the tool and once as fields of
    // the window. A new option is covered by adding a case with both forms.
    struct Case {
        const char* Name;
        QStringList Options;
        std::function<void(TChild&)> Settings;
    };
    // An explicit crop also turns FUseBorder off on the window's side, since the border and the
    // crop rectangle are two ways to say what is cut.
    const std::vector<Case> cases = {
        {"defaults", {}, [](TChild&) {}},
        {"per row and border", {"--per-row", "3", "--border", "2"},
         [](TChild& c) {
             Internals(c).FNoInRow = 3;
             Internals(c).FBorder = 2;
         }},
        {"explicit crop", {"--crop", "1,2,10,7", "--per-row", "2"},
         [](TChild& c) {
             Internals(c).FNoInRow = 2;
             Internals(c).FUseBorder = false;
             Internals(c).FCropX = 1;
             Internals(c).FCropY = 2;
             Internals(c).FCropWidth = 10;
             Internals(c).FCropHeight = 7;
         }},
        {"crop reaching outside", {"--crop", "10,8,10,10"},
         [](TChild& c) {
             // A 10 x 10 crop from (10, 8) ends at x 20 and y 18, which is 4 columns and 6 rows
             // past the 16 x 12 frame. The tool has to fill that part as the window does.
             Internals(c).FUseBorder = false;
             Internals(c).FCropX = 10;
             Internals(c).FCropY = 8;
             Internals(c).FCropWidth = 10;
             Internals(c).FCropHeight = 10;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray expected = WindowExport(Frames(), c.Settings);
        TRun bmp = Cli(QStringList{"sheet"} + Frames() + QStringList{"-o", Path("s.bmp")} + c.Options);
        ASSERT_EQ(bmp.Code, 0) << bmp.Err.toStdString();
        // BMP output must match byte for byte, header included. The PNG is compared by its decoded
        // pixels, as its bytes cannot equal those of a BMP.
        EXPECT_TRUE(Bytes(Path("s.bmp")) == expected);
        TRun png = Cli(QStringList{"sheet"} + Frames() + QStringList{"-o", Path("s.png")} + c.Options);
        ASSERT_EQ(png.Code, 0) << png.Err.toStdString();
        EXPECT_TRUE(FromPng(Path("s.png")) == FromBmp(expected));
    }
}

TEST_F(CliTest, SheetOfOneProjectTakesItsSettingsAndStandardOutputWorks)
{
    TEnvironment env;
    TChild child(nullptr, &env, "NONAME1");
    child.AddBitmapFiles(Frames());
    // Values set in the project and not on the command line: the run below gives no layout
    // options, so the sheet can match only if the tool takes them from the file.
    Internals(child).FNoInRow = 2;
    Internals(child).FBorder = 3;
    child.RenderView();
    child.SaveToFile(Path("p.qrn"));
    child.ExportImage(Path("expected.bmp"));

    // Standard output has no file ending to tell the format, so --type names it.
    TRun run = Cli({"sheet", Path("p.qrn"), "-o", "-", "--type", "bmp"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out == Bytes(Path("expected.bmp")));
    // --mode overrides the project's crop.
    run = Cli({"sheet", Path("p.qrn"), "-o", Path("u.bmp"), "--mode", "uncropped"});
    ASSERT_EQ(run.Code, 0);
    // Two frames per row of the full 16 pixels make 32. The row length still comes from the
    // project; only the crop is replaced.
    EXPECT_EQ(FromBmp(Bytes(Path("u.bmp"))).Width(), 32);
}

TEST_F(CliTest, PaddingIsTransparentAndExtrusionRepeatsTheEdges)
{
    // Five frames at two per row fill three rows and leave the sixth cell empty. Each frame gets 2
    // repeated pixels on every side, and 3 transparent ones lie between cells and around the
    // sheet.
    TRun run = Cli(QStringList{"sheet"} + Frames() +
                  QStringList{"-o", Path("p.png"), "--per-row", "2", "--padding", "3", "--extrude", "2", "--data",
                              Path("p.json")});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const Bitmap sheet = FromPng(Path("p.png"));
    // 2 columns of 16 + 2*2 + 3, 3 rows of 12 + 2*2 + 3, plus 3 around.
    EXPECT_EQ(sheet.Width(), 3 + 2 * 23);
    EXPECT_EQ(sheet.Height(), 3 + 3 * 19);
    const Bitmap f1 = FromBmp(Bytes(Path("f1.bmp")));
    // The second frame starts after the outer padding of 3, one whole cell of 23 and its own
    // extrusion of 2, at x 28; in the first row that leaves 3 + 2 = 5 for y.
    const int left = 3 + 23 + 2, top = 3 + 2;  // cell 1
    for (int y = 0; y < 12; ++y)
        for (int x = 0; x < 16; ++x)
            ASSERT_EQ(sheet.Pixel(left + x, top + y), f1.Pixel(x, y));
    // Goes outward through both extruded pixels. On each side they repeat the nearest edge pixel
    // of the same row or column, and at the corner the corner pixel.
    for (int k = 1; k <= 2; ++k) {
        EXPECT_EQ(sheet.Pixel(left - k, top + 5), f1.Pixel(0, 5));
        EXPECT_EQ(sheet.Pixel(left + 15 + k, top + 5), f1.Pixel(15, 5));
        EXPECT_EQ(sheet.Pixel(left + 7, top - k), f1.Pixel(7, 0));
        EXPECT_EQ(sheet.Pixel(left + 7, top + 11 + k), f1.Pixel(7, 11));
        EXPECT_EQ(sheet.Pixel(left - k, top - k), f1.Pixel(0, 0));
    }
    EXPECT_EQ(sheet.Pixel(0, 0), 0u);
    // The extrusion of this cell covers x 26 and 27, so x 25 is the last padding column before it.
    EXPECT_EQ(sheet.Pixel(left - 3, top), 0u);     // padding between cells
    EXPECT_EQ(sheet.Pixel(sheet.Width() - 1, sheet.Height() - 1), 0u);  // the empty sixth cell
    const QJsonObject json = QJsonDocument::fromJson(Bytes(Path("p.json"))).object();
    const QJsonObject frame = json["frames"].toArray()[1].toObject()["frame"].toObject();
    // The data points at the frame itself and not at its extruded edge: 28 and 5, where the cell
    // begins at 26 and 3.
    EXPECT_EQ(frame["x"].toInt(), left);
    EXPECT_EQ(frame["y"].toInt(), top);
}

TEST_F(CliTest, SheetDataHoldsEveryFieldInBothLayouts)
{
    // A name with a blank in it, to see that it reaches the data unchanged.
    Frame("f1 copy.bmp", 16, 12, 9);
    QStringList files = Frames();
    files << Path("f1 copy.bmp");
    QFile::copy(Path("f1.bmp"), Path("dup/f1.bmp"));
    QDir().mkpath(Path("dup"));
    QFile::copy(Path("f1.bmp"), Path("dup/f1.bmp"));
    files << Path("dup/f1.bmp");  // a second frame named f1

    TRun run = Cli(QStringList{"sheet"} + files +
                  QStringList{"-o", Path("d.png"), "--crop", "2,1,12,10", "--per-row", "4", "--data", Path("a.json")});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const QJsonObject a = QJsonDocument::fromJson(Bytes(Path("a.json"))).object();
    const QJsonArray frames = a["frames"].toArray();
    ASSERT_EQ(frames.size(), 7);
    const QJsonObject f5 = frames[5].toObject();
    EXPECT_EQ(f5["filename"].toString(), "f1 copy");
    // Frame 5 at four per row is in column 1 of row 1. With cells as large as the 12 x 10 crop
    // that is x 12 and y 10.
    EXPECT_EQ(f5["frame"].toObject(), (QJsonObject{{"x", 12}, {"y", 10}, {"w", 12}, {"h", 10}}));
    EXPECT_EQ(f5["rotated"], QJsonValue(false));
    EXPECT_EQ(f5["trimmed"], QJsonValue(false));
    // The place of the crop within the source frame, whose full 16 x 12 size is given by
    // sourceSize.
    EXPECT_EQ(f5["spriteSourceSize"].toObject(), (QJsonObject{{"x", 2}, {"y", 1}, {"w", 12}, {"h", 10}}));
    EXPECT_EQ(f5["sourceSize"].toObject(), (QJsonObject{{"w", 16}, {"h", 12}}));
    EXPECT_EQ(f5["duration"].toInt(), 25);
    const QJsonObject meta = a["meta"].toObject();
    EXPECT_EQ(meta["app"].toString(), "quarn-cli");
    EXPECT_EQ(meta["image"].toString(), "d.png");
    EXPECT_EQ(meta["format"].toString(), "RGBA8888");
    // Four columns of 12 and two rows of 10; the second row holds only three of the seven frames.
    EXPECT_EQ(meta["size"].toObject(), (QJsonObject{{"w", 48}, {"h", 20}}));
    EXPECT_EQ(meta["scale"].toString(), "1");

    run = Cli(QStringList{"sheet"} + files +
              QStringList{"-o", Path("d.png"), "--data", Path("h.json"), "--format", "json-hash"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    // The raw text is kept beside the parsed object because QJsonObject sorts its keys and so
    // cannot show the order in which they were written.
    const QByteArray text = Bytes(Path("h.json"));
    const QJsonObject h = QJsonDocument::fromJson(text).object()["frames"].toObject();
    EXPECT_EQ(h.size(), 7);
    // Two frames are named f1. The first keeps the plain key and the later one gets "-2", while
    // the filename field stays "f1" in both.
    EXPECT_EQ(h["f1"].toObject()["filename"].toString(), "f1");
    EXPECT_EQ(h["f1-2"].toObject()["filename"].toString(), "f1");
    // Seven frames fit the default row of seven, so frame 6 is in the last column, at x 96.
    EXPECT_EQ(h["f1-2"].toObject()["frame"].toObject()["x"].toInt(), 6 * 16 % (7 * 16));
    // The keys come in frame order, as an engine will play them.
    EXPECT_LT(text.indexOf("\"f4\""), text.indexOf("\"f1 copy\""));
    // These two and "f4" are frames 5, 6 and 4. Sorted by name, "f4" would come last, so the pair
    // of checks tells frame order from key order.
    EXPECT_LT(text.indexOf("\"f1 copy\""), text.indexOf("\"f1-2\""));
}

// Import through the real windows: a fresh main window, the panel's fields,
// OK and Save, with the toolbox left alone.
QByteArray WindowSlice(const QString& sheet, const QString& project,
                       const std::vector<std::pair<TImportField, QString>>& typed, const QString& frames)
{
    TMainForm form;
    // Set before the window is shown, so that the start-up hints are already off by then.
    form.Environment().ShowHints = false;
    // As at start-up: the toolbox belongs to the main window.
    form.SetToolBox(new TToolBox(&form));
    form.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    QCoreApplication::processEvents();
    TChild* child = form.CreateChild("NONAME1");
    QCoreApplication::processEvents();
    TChildWindow* window = form.WindowOf(child);
    window->BeginImport(sheet);
    TImportPanel* panel = window->ImportPanelWidget();
    // Fields are filled in the order of the list, each followed by FieldExit as when the user
    // leaves it, because setText alone does not call that handler. Keep the order when adding
    // entries, as one field's exit may act on the others.
    for (const auto& [field, text] : typed) {
        panel->Edit(field)->setText(text);
        panel->FieldExit(field);
    }
    if (!frames.isEmpty()) {
        // setChecked does not emit clicked, so the click handler is called by hand. Only then is
        // the frame count typed; with an empty frames argument the check box is left as the panel
        // set it.
        panel->IDCH_ImportLetQuarnCalculate->setChecked(false);
        panel->IDCH_ImportLetQuarnCalculateClick();
        panel->Edit(TImportField::NoOfFrames)->setText(frames);
        panel->FieldExit(TImportField::NoOfFrames);
    }
    panel->IDED_ImportOKClick();
    child->SaveToFile(project);
    // The project has just been saved; the flag is cleared before form goes out of scope and is
    // destroyed.
    Internals(*child).FModified = false;
    QFile f(project);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST_F(CliTest, SliceWritesTheProjectTheWindowWrites)
{
    struct Case {
        const char* Name;
        QStringList Options;
        std::vector<std::pair<TImportField, QString>> Typed;
        QString Frames;
    };
    // The window is given numbers the tool has to work out. From origin (10, 4) the rest of the 64
    // x 48 sheet is 54 x 44, which the window needs typed in. Tiles of 16 x 16 are entered there
    // as 4 in a row and 3 rows.
    const std::vector<Case> cases = {
        {"defaults", {}, {}, {}},
        {"grid", {"--grid", "4x3"}, {{TImportField::NoInRow, "4"}, {TImportField::NoOfRows, "3"}}, {}},
        {"origin and count",
         {"--grid", "2x2", "--origin", "10,4", "--count", "3"},
         {{TImportField::NoInRow, "2"},
          {TImportField::NoOfRows, "2"},
          {TImportField::Width, "54"},
          {TImportField::Height, "44"},
          {TImportField::X, "10"},
          {TImportField::Y, "4"}},
         "3"},
        {"tile size", {"--tile", "16x16"},
         {{TImportField::NoInRow, "4"}, {TImportField::NoOfRows, "3"}}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray expected = WindowSlice(Path("sheet.bmp"), Path("w.qrn"), c.Typed, c.Frames);
        // WindowSlice returns an empty array when the project cannot be read, and comparing with
        // that would prove nothing.
        ASSERT_FALSE(expected.isEmpty());
        TRun run = Cli(QStringList{"slice", Path("sheet.bmp"), "-o", Path("c.qrn")} + c.Options);
        ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
        EXPECT_TRUE(Bytes(Path("c.qrn")) == expected);
    }
}

TEST_F(CliTest, SliceToAFolderNamesEveryFrameApart)
{
    // One row of 1010 pixels cut into 1 x 1 tiles gives more than 1000 files, so three digits are
    // not enough. Each pixel holds its own column number as its colour.
    Bitmap big(1010, 1);
    for (int x = 0; x < 1010; ++x)
        big.SetPixel(x, 0, 0xFF000000u | uint32_t(x));
    big.SaveToFile(Path("row.bmp"));
    TRun run = Cli({"slice", Path("row.bmp"), "-o", Path("tiles"), "--tile", "1x1", "--type", "bmp"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const QStringList files = QDir(Path("tiles")).entryList(QDir::Files);
    ASSERT_EQ(files.size(), 1010);
    // entryList sorts by name, and this matches tile order only because all numbers have the same
    // width. The last number, 1009, calls for four digits, so the first is 0000.
    EXPECT_EQ(files.front(), "row-0000.bmp");
    EXPECT_EQ(files.back(), "row-1009.bmp");
    // The last file has to hold the pixel of column 1009, which shows that names and tiles were
    // not shifted against each other.
    EXPECT_EQ(FromBmp(Bytes(Path("tiles/row-1009.bmp"))).Pixel(0, 0), 0xFF000000u | 1009u);

    // Without --type the tiles are written as PNG, and --name takes the place of the sheet's own
    // name. Twelve tiles need no more than the usual three digits.
    run = Cli({"slice", Path("sheet.bmp"), "-o", Path("named"), "--grid", "4x3", "--name", "hero"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_EQ(QDir(Path("named")).entryList(QDir::Files).size(), 12);
    const Bitmap tile = FromPng(Path("named/hero-005.png"));
    const Bitmap sheet = FromBmp(Bytes(Path("sheet.bmp")));
    // Tile 5 in rows of four is column 1 of row 1. Tiles are 16 x 16 here, so its corner is at
    // (16, 16) of the sheet.
    EXPECT_EQ(tile.Pixel(3, 2), sheet.Pixel(16 + 3, 16 + 2));
}

// Output onto a named pipe, as the project or as one of a folder's frames,
// is refused and the pipe stays a pipe: a file renamed over it would take
// its place, as it would a device's.
TEST_F(CliTest, OutputOntoANamedPipeIsRefusedAndThePipeStays)
{
    // The folder must exist beforehand, since the second case puts its pipe inside it, under the
    // name of the first frame.
    ASSERT_TRUE(QDir().mkpath(Path("tiles")));
    struct {
        QString Out, Pipe;
    } cases[] = {{Path("p.qrn"), Path("p.qrn")}, {Path("tiles"), Path("tiles/sheet-000.png")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Pipe.toStdString());
        ASSERT_EQ(::mkfifo(QFile::encodeName(c.Pipe).constData(), 0644), 0);
        const TRun run = Cli({"slice", Path("sheet.bmp"), "-o", c.Out, "--grid", "4x3"});
        // Exit code 1 stands for work that failed; the command line itself is in order, or it
        // would be 2.
        EXPECT_EQ(run.Code, 1);
        EXPECT_TRUE(run.Err.contains("Cannot create file " + QFile::encodeName(c.Pipe))) << run.Err.toStdString();
        struct stat st{};
        // lstat looks at the name itself and does not follow a link, so only a pipe still in its
        // place passes.
        ASSERT_EQ(::lstat(QFile::encodeName(c.Pipe).constData(), &st), 0);
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    }
    // QDir::Files leaves out pipes, so the pipe itself is not listed. An empty list means that
    // neither a frame nor a temporary file, hidden or not, was left there.
    EXPECT_EQ(QDir(Path("tiles")).entryList(QDir::Files | QDir::Hidden), QStringList{}) << "nothing left beside it";
}

// A sheet whose name is near the system's limit gives frame names near it
// too: the temporary file beside each must fit the limit as well.
TEST_F(CliTest, SliceToAFolderWritesNamesNearTheSystemsLimit)
{
    // 244 letters and "-000.png" make 252 bytes, three below the common limit of 255 for a file
    // name. A temporary name made by adding a longer ending to it would not fit.
    const QString title(244, QLatin1Char('b'));
    ASSERT_TRUE(QFile::copy(Path("sheet.bmp"), Path(title + ".bmp")));
    const TRun run = Cli({"slice", Path(title + ".bmp"), "-o", Path("long"), "--grid", "4x3"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const QStringList files = QDir(Path("long")).entryList(QDir::Files | QDir::Hidden);
    // Hidden files are listed as well, so a temporary file with a leading dot would raise the
    // count above 12.
    ASSERT_EQ(files.size(), 12) << "no temporary file left";
    EXPECT_EQ(files.front(), title + "-000.png");
    EXPECT_EQ(QFile::encodeName(files.back()).size(), 252);
}

TEST_F(CliTest, SheetWithTilesEqualsSliceThenSheet)
{
    // The long way in two steps, with a project in between. Both steps are asserted, because the
    // comparison below needs two.bmp.
    ASSERT_EQ(Cli({"slice", Path("sheet.bmp"), "-o", Path("t.qrn"), "--tile", "16x12"}).Code, 0);
    ASSERT_EQ(Cli({"sheet", Path("t.qrn"), "-o", Path("two.bmp"), "--border", "2", "--per-row", "5"}).Code, 0);
    // The same work in one step: --tile cuts the input before the layout options are applied.
    // Tiles of 16 x 12 divide the 64 x 48 sheet into 4 x 4 frames.
    TRun run = Cli({"sheet", Path("sheet.bmp"), "-o", Path("one.bmp"), "--tile", "16x12", "--border", "2",
                    "--per-row", "5", "--data", Path("one.json")});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(Bytes(Path("one.bmp")) == Bytes(Path("two.bmp")));
    const QJsonArray frames = QJsonDocument::fromJson(Bytes(Path("one.json"))).object()["frames"].toArray();
    ASSERT_EQ(frames.size(), 16);
    // Frames cut on the way get the names a slice would give them: the sheet's name and a number
    // of three digits, counted from 0.
    EXPECT_EQ(frames[15].toObject()["filename"].toString(), "sheet-015");
}

TEST_F(CliTest, InfoShowsWhatTheProjectHolds)
{
    ASSERT_EQ(Cli({"slice", Path("sheet.bmp"), "-o", Path("i.qrn"), "--grid", "4x3"}).Code, 0);
    TRun run = Cli({"info", Path("i.qrn"), "--json"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    const QJsonObject o = QJsonDocument::fromJson(run.Out).object();
    EXPECT_EQ(o["frames"].toInt(), 12);
    EXPECT_EQ(o["frameSize"].toObject(), (QJsonObject{{"w", 16}, {"h", 16}}));
    // Not the 4 of the grid: how the sheet was cut does not become the project's own row length,
    // which stays at the default of 7.
    EXPECT_EQ(o["perRow"].toInt(), 7);
    EXPECT_EQ(o["interval"].toInt(), 25);
    EXPECT_TRUE(o["loop"].toBool());
    EXPECT_EQ(o["names"].toArray().size(), 12);
    EXPECT_EQ(o["names"].toArray()[11].toString(), "sheet-011");
    run = Cli({"info", Path("i.qrn")});
    // The plain form is checked by one line, with its label padded to the column of the values.
    EXPECT_TRUE(run.Out.contains("Frames:         12\n"));
}

TEST_F(CliTest, FailuresGiveTheirExitCodeAndAMessageNamingTheProblem)
{
    // Has the ending of a picture but not its content, so the failure has to come from reading it.
    // It is closed before the runs, so its bytes are on disk when the tool opens it.
    QFile bad(Path("bad.bmp"));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("not a bitmap at all");
    bad.close();
    struct Case {
        QStringList Args;
        int Code;
        const char* Message;
    };
    // Code 2 is for a command line that is wrong in itself, 1 for a valid one whose work fails. So
    // "--grid 3" gives 2, while "--grid 100x3" gives 1, because only the picture's width of 64
    // shows that it cannot be done. The messages are fragments, so text around them may change.
    const std::vector<Case> cases = {
        {{}, 2, "COMMAND"},
        {{"pack"}, 2, "'pack' is not a command"},
        {{"sheet", "-o", "x.png"}, 2, "no input files"},
        {{"sheet", "f0.bmp"}, 2, "no output"},
        {{"sheet", "f0.bmp", "-o", "x.gif"}, 2, "must end in .png or .bmp"},
        {{"sheet", "f0.bmp", "-o", "x.png", "--per-row", "two"}, 2, "--per-row must be a whole number"},
        {{"sheet", "f0.bmp", "-o", "x.png", "--per-row", "0"}, 2, "--per-row must be at least 1"},
        {{"sheet", "f0.bmp", "-o", "x.png", "--border", "1", "--crop", "0,0,2,2"}, 2, "cannot be given together"},
        {{"sheet", "f0.bmp", "-o", "x.png", "--crop", "0,0,2"}, 2, "--crop takes 4 numbers"},
        {{"sheet", "f0.bmp", "-o", "x.png", "--frobnicate"}, 2, "Unknown option 'frobnicate'"},
        {{"sheet", "missing.bmp", "-o", "x.png"}, 1, "missing.bmp: no such file"},
        {{"sheet", "f0.bmp", "bad.bmp", "-o", "x.png"}, 1, "bad.bmp: Bitmap image is not valid"},
        {{"sheet", "f0.bmp", "-o", "/nonexistent/folder/x.png"}, 1, "/nonexistent/folder/x.png"},
        {{"slice", "bad.bmp", "-o", "x.qrn"}, 1, "bad.bmp: Bitmap image is not valid"},
        {{"slice", "sheet.bmp", "-o", "x.qrn", "--grid", "3"}, 2, "--grid must be written as AxB"},
        {{"slice", "sheet.bmp", "-o", "x.qrn", "--grid", "100x3"}, 1, "Width 64 is too small for 100 tiles"},
        {{"info", "f0.bmp"}, 1, "f0.bmp: "},
        {{"info"}, 2, "no project given"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Args.join(' ').toStdString());
        const TRun run = Cli(c.Args);
        EXPECT_EQ(run.Code, c.Code);
        EXPECT_TRUE(run.Err.contains(c.Message)) << run.Err.toStdString();
        // Errors go to standard error alone; with "-o -" anything else on standard output would
        // end up in the picture data.
        EXPECT_TRUE(run.Out.isEmpty());
    }
    // A failed run leaves nothing under the output's name.
    EXPECT_FALSE(QFile::exists(Path("x.png")));
    // The names were given as relative ones, which Cli's working folder turns into files of this
    // folder, so this is where a leftover would be.
    EXPECT_FALSE(QFile::exists(Path("x.qrn")));
}

TEST_F(CliTest, AnimWritesWhatExportAnimationWrites)
{
    struct Case {
        const char* Name;
        QString File;
        QStringList Options;
        std::function<void(TChild&)> Settings;
        int Plays;
    };
    // Plays is the count stored in the file: 0 for an endless loop, 1 for --no-loop. On the
    // window's side the border case also needs FViewMode 1, the view in which the border is cut
    // off.
    const std::vector<Case> cases = {
        {"gif, interval", "a.gif", {"--interval", "80"}, [](TChild& c) { c.SetInterval(80); }, 0},
        {"webp, once, border", "a.webp", {"--no-loop", "--border", "2"},
         [](TChild& c) {
             Internals(c).FLoop = false;
             Internals(c).FBorder = 2;
             Internals(c).FViewMode = 1;
         },
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        TEnvironment env;
        TChild child(nullptr, &env, "NONAME1");
        child.AddBitmapFiles(Frames());
        c.Settings(child);
        // The name keeps its ending, which tells the format.
        child.ExportAnimation(Path("window_" + c.File));

        TRun run = Cli(QStringList{"anim"} + Frames() + QStringList{"-o", Path(c.File)} + c.Options);
        ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
        EXPECT_TRUE(Bytes(Path(c.File)) == Bytes(Path("window_" + c.File)));
        // Equal bytes show only that tool and window agree. Reading the file back checks that it
        // also holds five frames, the right play count and the right size.
        const TImageSequence read = ReadImageFile(Path(c.File));
        ASSERT_EQ(read.Frames.size(), 5u);
        EXPECT_EQ(read.Plays, c.Plays);
        // A border of 2 is taken off both sides, so 16 - 2 * 2 leaves 12; without it the frame
        // keeps its full width.
        EXPECT_EQ(read.Frames[0].Image.Width(), child.ViewMode() == 1 ? 12 : 16);
    }
    // Standard output takes the same bytes.
    TRun run = Cli(QStringList{"anim"} + Frames() + QStringList{"-o", "-", "--interval", "80"});
    ASSERT_EQ(run.Code, 0) << run.Err.toStdString();
    EXPECT_TRUE(run.Out == Bytes(Path("a.gif")));
    run = Cli(QStringList{"anim"} + Frames() + QStringList{"-o", Path("a.png")});
    EXPECT_EQ(run.Code, 2);
    EXPECT_TRUE(run.Err.contains("must end in .gif or .webp"));
}

// The README's worked examples, run as written, in the folder they describe.
TEST_F(CliTest, TheReadmeExamplesRunAsWritten)
{
    QFile readme(QUARN_README);
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // The two marks enclose the examples in the README. If either is missing or they are in the
    // wrong order, the asserts below stop the test.
    const qsizetype begin = text.indexOf("<!-- cli-examples -->");
    const qsizetype end = text.indexOf("<!-- /cli-examples -->");
    ASSERT_GE(begin, 0);
    ASSERT_GT(end, begin);
    QStringList commands;
    // Only lines indented by exactly four blanks and starting with the tool's name are commands.
    // An example continued on a second line would be cut short.
    for (const QString& line : text.mid(begin, end - begin).split('\n'))
        if (line.startsWith("    quarn-cli "))
            commands << line.trimmed();
    // Change this count together with the examples; it catches one that the line filter above no
    // longer recognises.
    ASSERT_EQ(commands.size(), 3);

    QDir().mkpath(Path("frames"));
    // Eight frames of 24 x 20, walk-0.png to walk-7.png, since the checks at the end count eight
    // and look for "walk-7". The factors keep each colour within its byte: 7 * 30 = 210, 19 * 12 =
    // 228 and 23 * 10 = 230.
    for (int i = 0; i < 8; ++i) {
        Bitmap b(24, 20);
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 24; ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t(i * 30) << 16 | uint32_t(y * 12) << 8 | uint32_t(x * 10));
        WriteImageFile(Path(QString("frames/walk-%1.png").arg(i)), Still(b), *FormatForExtension(".png"));
    }
    Bitmap hero(96, 64, 0xFF336699u);
    WriteImageFile(Path("hero_sheet.png"), Still(hero), *FormatForExtension(".png"));

    const QString tool = QFileInfo(QUARN_CLI).absolutePath();
    for (const QString& command : commands) {
        SCOPED_TRACE(command.toStdString());
        QProcess shell;
        shell.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // The folder of the built tool comes first, so the bare name quarn-cli in the examples
        // runs this build and not one installed on the system.
        env.insert("PATH", tool + ":" + env.value("PATH"));
        shell.setProcessEnvironment(env);
        // A shell runs the line, so wildcards and quotes in it work as they do for a reader who
        // types it.
        shell.start("/bin/sh", {"-c", command});
        ASSERT_TRUE(shell.waitForFinished(60000));
        EXPECT_EQ(shell.exitCode(), 0) << shell.readAllStandardError().toStdString();
    }
    const QJsonObject data = QJsonDocument::fromJson(Bytes(Path("walk_sheet.json"))).object();
    EXPECT_EQ(data["frames"].toObject().size(), 8);
    // Frame 7 at four per row is column 3 of row 1. Each cell is one pixel larger than the 24 x 20
    // frame and one pixel lies around the sheet, so x is 1 + 3 * 25 = 76 and y is 1 + 21 = 22.
    EXPECT_EQ(data["frames"].toObject()["walk-7"].toObject()["frame"].toObject(),
              (QJsonObject{{"x", 1 + 3 * 25}, {"y", 1 + 25 - 4}, {"w", 24}, {"h", 20}}));
    EXPECT_EQ(FromPng(Path("walk_sheet.png")).Width(), 1 + 4 * 25);
    // Six tiles are numbered from 000, which makes hero-005.png the last one.
    EXPECT_EQ(QDir(Path("hero")).entryList(QDir::Files).size(), 6);
    EXPECT_TRUE(QFile::exists(Path("hero/hero-005.png")));
    const TImageSequence gif = ReadImageFile(Path("walk.gif"));
    EXPECT_EQ(gif.Frames.size(), 8u);
    EXPECT_EQ(gif.Frames[0].DelayMs, 80);
}

TEST_F(CliTest, HelpAndVersionPrintAndSucceed)
{
    for (const char* command : {"sheet", "slice", "anim", "info"}) {
        const TRun run = Cli({command, "--help"});
        EXPECT_EQ(run.Code, 0);
        // The usage line has to name the command itself, so general help printed in its place
        // would fail.
        EXPECT_TRUE(run.Out.startsWith(QByteArray("Usage: quarn-cli ") + command)) << run.Out.toStdString();
    }
    TRun run = Cli({"--version"});
    EXPECT_EQ(run.Code, 0);
    // Only the beginning is compared, so whatever follows the version's first two numbers may
    // change.
    EXPECT_TRUE(run.Out.startsWith("quarn-cli 2.0"));
    // One call prints the help of all four commands, so each usage line is searched for within the
    // text and not at its start.
    run = Cli({"--help-all"});
    EXPECT_EQ(run.Code, 0);
    for (const char* text : {"Usage: quarn-cli sheet", "Usage: quarn-cli slice", "Usage: quarn-cli anim", "Usage: quarn-cli info"})
        EXPECT_TRUE(run.Out.contains(text));
}

}  // namespace
