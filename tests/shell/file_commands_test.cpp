/*
 * Runs the file commands of TFileCommands against a fake main window, with scripted dialog answers
 * and files in a temporary folder. A test queues its dialog answers first, because the command
 * takes them while it runs, then calls the click handler or the drop entry point directly.
 * Afterwards it compares what the run left behind: recorded dialog requests and messages, window
 * captions and flags, the folders in Main.Env, and files on disk. Dialog requests and messages
 * pile up in Script during a test, so a test with several commands picks a request by its index or
 * clears the lists between runs.
 */
#include "tests/support/fake_main_window.h"
#include "tests/support/child_test_access.h"
#include "frameset/bitmap.h"
#include "frameset/exception.h"
#include "shell/file_commands.h"

#include "tests/support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Opening a list reports skipped names with this text once, after the list is done. The text below
// it refuses a single name chosen for Save As, Export or Export Animation.
const QString Unknown = QStringLiteral("Some files had unknown file extensions.");
const QString UnknownExt = QStringLiteral("Unknown file extension.");
// Compared as text and never written to. It differs from the temporary folder, so a folder setting
// still equal to it shows that a command left that setting alone.
const QString Start = QStringLiteral("/opt/quarn/");

class FileCommandsTest : public ::testing::Test {
protected:
    FileCommandsTest() : Scope(&Script), Commands(Main)
    {
        // The four folders start equal, so a test can tell which of them a command moved by
        // looking for the one that changed.
        Main.Env.AddDir = Main.Env.ExportDir = Main.Env.ImportDir = Main.Env.QuarnDir = Start;
        // With this on, New would ask for bitmaps and use up a queued answer. NewWithAutomaticLoad
        // turns it on for itself.
        Main.Env.AutomaticLoadOnNew = false;
    }

    QString Path(const QString& name) const { return Dir.filePath(name); }
    // Ends in a slash because the folder settings do, and they are compared as exact strings:
    // choosing out/walk2.qrn must leave QuarnDir ending in "out/".
    QString Folder() const { return Dir.path() + QLatin1Char('/'); }

    // A 4 by 4 frame file in one colour.
    QString BitmapFile(const QString& name, uint32_t colour = 0xFF112233u)
    {
        // The files are really written, so the loading code under test reads them from disk. The
        // default colour is looked for again in ExportKeepsModifiedAndWritesBitmap.
        const QString path = Path(name);
        Bitmap(4, 4, colour).SaveToFile(path);
        return path;
    }
    // A project file with one frame, written by a frame set of its own.
    QString ProjectFile(const QString& name)
    {
        // A second main window keeps this helper's child out of Main, whose window list, captions
        // and counters the tests compare. It is gone when the function returns, leaving the
        // project file and its source bitmap: "a.qrn" also creates "a.qrn-frame.bmp" in the same
        // folder.
        FakeMainWindow other;
        TChild* c = other.CreateChild(QStringLiteral("NONAME1"));
        c->AddBitmapFiles({BitmapFile(name + QStringLiteral("-frame.bmp"))});
        const QString path = Path(name);
        c->SaveToFile(path);
        return path;
    }
    // A window with one frame, modified, as after Add.
    TChild* ModifiedChild(const QString& caption)
    {
        TChild* c = Main.CreateChild(caption);
        // Adding the frame is what sets the modified flag. The bitmap lands in the top temporary
        // folder, "walk" giving walk.bmp there, so tests that look at written files use a
        // subfolder to keep the two apart.
        c->AddBitmapFiles({BitmapFile(caption + QStringLiteral(".bmp"))});
        return c;
    }

    // Answers are taken in the order they were queued, one for each dialog shown. The first value
    // tells whether the dialog was accepted; Cancel queues false with no files.
    void Answer(QStringList files) { Script.FileAnswers.push_back({true, std::move(files)}); }
    void Cancel() { Script.FileAnswers.push_back({false, {}}); }

    QStringList Captions() const
    {
        // Follows the order of Main.Children(), so comparing the result with a list checks the
        // order of the windows as well as their names.
        QStringList out;
        for (TChild* c : Main.Children())
            out << c->Caption();
        return out;
    }
    QStringList MessageTexts() const
    {
        QStringList out;
        for (const ScriptedDialogs::Message& m : Script.Messages) {
            // Title and type are checked while the texts are collected, so a test that compares
            // the texts also proves that each message was an error box with the program's title.
            EXPECT_EQ(m.Title, QStringLiteral("Quarn 2.0"));
            EXPECT_EQ(m.Type, TMsgDlgType::Error);
            out << m.Text;
        }
        return out;
    }

    // The order of these members matters. Scope is given the address of Script and Commands is
    // given Main, so each must be declared after the object it uses; destruction runs the other
    // way round. Dir comes first, so the temporary folder is removed last.
    QTemporaryDir Dir;
    ScriptedDialogs Script;
    ScopedDialogs Scope;
    FakeMainWindow Main;
    TFileCommands Commands;
};

// ---------------------------------------------------------------- Open

struct OpenCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and hold no
    // spaces or punctuation.
    const char* Label;
    // Bare names. The test creates a file for each one in the temporary folder and hands the full
    // paths to the dialog.
    QStringList Chosen;
    QStringList Captions;  // windows opened, in order
    bool Reported;         // the unknown-extension message once, after
};

// GoogleTest finds this by argument type and uses it to describe a parameter. Without it a failing
// case would be shown as the raw bytes of the struct.
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.Label; }

class OpenTest : public FileCommandsTest, public ::testing::WithParamInterface<OpenCase> {};

TEST_P(OpenTest, OpensProjectFilesOnly)
{
    const OpenCase& c = GetParam();
    QStringList chosen;
    for (const QString& name : c.Chosen) {
        // Taken from the last dot on, so "old.qrn.bak" gives ".bak" and "A.QRN" gives ".QRN". Both
        // are written as bitmaps, which does no harm: the command is expected to turn them down by
        // name before reading them.
        const QString ext = name.mid(name.lastIndexOf(QLatin1Char('.')));
        chosen << (ext == QStringLiteral(".qrn") ? ProjectFile(name) : BitmapFile(name));
    }
    // Set to a folder other than Start, so the InitialDir check below shows that Open begins in
    // QuarnDir and not in one of the other three folders.
    Main.Env.QuarnDir = Folder();
    Answer(chosen);
    Commands.IDMB_OpenClick();

    ASSERT_EQ(Script.FileRequests.size(), 1u);
    const TFileDialogOptions& o = Script.FileRequests[0].Options;
    EXPECT_FALSE(Script.FileRequests[0].Save);
    EXPECT_EQ(o.Title, QStringLiteral("Open"));
    EXPECT_EQ(o.Filter, QStringLiteral("Quarn files (*.qrn)"));
    EXPECT_EQ(o.DefaultExt, QStringLiteral("qrn"));
    EXPECT_EQ(o.InitialDir, Folder());
    EXPECT_TRUE(o.MultiSelect);
    // Open lets a name through that does not exist; the load then throws, as the last check of
    // FailingLoadStopsTheList shows. Add, in contrast, asks for existing files.
    EXPECT_FALSE(o.MustExist);

    EXPECT_EQ(Captions(), c.Captions);
    for (TChild* child : Main.Children()) {
        EXPECT_FALSE(child->Modified()) << child->Caption().toStdString();
        EXPECT_TRUE(child->HasFileName());
        EXPECT_EQ(child->FrameCount(), 1);
    }
    // An unknown extension does not stop the list. In MixedList b.bmp is passed over, c.qrn is
    // still opened after it, and one message follows.
    EXPECT_EQ(MessageTexts(), c.Reported ? QStringList{Unknown} : QStringList{});
    EXPECT_EQ(Main.Env.QuarnDir, Folder()) << "Open changes no folder";
    EXPECT_EQ(Main.Env.AddDir, Start);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OpenTest,
    ::testing::Values(OpenCase{"MixedList", {"a.qrn", "b.bmp", "c.qrn"}, {"a", "c"}, true},
                      OpenCase{"UpperCaseExtension", {"A.QRN"}, {}, true},
                      OpenCase{"ThreeProjects", {"x.qrn", "y.qrn", "z.qrn"}, {"x", "y", "z"}, false},
                      OpenCase{"DoubleExtension", {"old.qrn.bak"}, {}, true}),
    [](const ::testing::TestParamInfo<OpenCase>& info) { return std::string(info.param.Label); });

TEST_F(FileCommandsTest, OpenCancelledOpensNothing)
{
    Cancel();
    Commands.IDMB_OpenClick();
    EXPECT_TRUE(Main.Children().empty());
    EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(FileCommandsTest, FailingLoadStopsTheList)
{
    const QString a = ProjectFile(QStringLiteral("a.qrn"));
    const QString broken = Path(QStringLiteral("broken.qrn"));
    {
        // The inner block closes the file, so its bytes are on disk before the load reads them.
        // The file exists and is not empty, which makes its content the cause of the failure; a
        // missing file is tried separately at the end.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a project file at all, but long enough to be read as one............");
    }
    const QString c = ProjectFile(QStringLiteral("c.qrn"));
    const QString d = BitmapFile(QStringLiteral("d.bmp"));

    // The bitmap d stands before the broken file on purpose. Its unknown extension has been met by
    // the time the load throws, yet the message belongs after the whole list and the exception
    // skips it.
    EXPECT_THROW(Commands.OpenFiles({a, d, broken, c}), Exception);
    // The window made for the failing file stays; c is not opened and the
    // message about d is not shown.
    EXPECT_EQ(Captions(), (QStringList{"a", "broken"}));
    EXPECT_TRUE(Script.Messages.empty());

    EXPECT_THROW(Commands.OpenFiles({Path(QStringLiteral("missing.qrn"))}), Exception);
}

// ---------------------------------------------------------------- Export Animation

TEST_F(FileCommandsTest, ExportAnimationOffersGifAndWebpAndRefusesOtherNames)
{
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    // A folder of its own gives ExportDir a value that differs from Start when a name is accepted.
    QDir(Dir.path()).mkdir(QStringLiteral("anim"));
    const QString folder = Folder() + QStringLiteral("anim/");
    struct Row {
        const char* Name;
        bool Accepted;
    };
    // The extension is compared with case: walk.gif passes and walk.GIF does not. A still format
    // such as PNG is refused here although Export Image takes it.
    for (const Row& r : {Row{"walk.gif", true}, Row{"walk.webp", true}, Row{"walk.png", false}, Row{"walk.GIF", false}}) {
        SCOPED_TRACE(r.Name);
        // The requests and messages of the previous row must go, since the checks below expect
        // exactly one request and look at index 0.
        Script.FileRequests.clear();
        Script.Messages.clear();
        // An accepted row moves ExportDir to "anim/". Without this reset the second row would find
        // its dialog starting there and fail the InitialDir check.
        Main.Env.ExportDir = Start;
        Answer({folder + QLatin1String(r.Name)});
        Commands.IDMB_ExportAnimationClick();
        ASSERT_EQ(Script.FileRequests.size(), 1u);
        const TFileDialogOptions& o = Script.FileRequests[0].Options;
        EXPECT_TRUE(Script.FileRequests[0].Save);
        EXPECT_EQ(o.Title, QStringLiteral("Export Animation"));
        EXPECT_EQ(o.Filter, QStringLiteral("Animated GIF (*.gif);;Animated WebP (*.webp)"));
        EXPECT_EQ(o.DefaultExt, QStringLiteral("gif"));
        EXPECT_EQ(o.FileName, QStringLiteral("walk.gif"));
        EXPECT_EQ(o.InitialDir, Start);
        EXPECT_EQ(QFileInfo::exists(folder + QLatin1String(r.Name)), r.Accepted);
        EXPECT_EQ(MessageTexts(), r.Accepted ? QStringList{} : QStringList{UnknownExt});
        EXPECT_EQ(Main.Env.ExportDir, r.Accepted ? folder : Start);
        EXPECT_TRUE(child->Modified());
    }
}

// ---------------------------------------------------------------- Save As, Export

struct SaveCase {
    const char* Label;
    // Chooses the command: true runs Export, false runs Save As. It also selects which dialog
    // options and which folder rules are checked.
    bool Export;
    const char* Name;  // chosen in the dialog, in the temporary folder
    bool Accepted;
};

void PrintTo(const SaveCase& c, std::ostream* os) { *os << c.Label; }

class SaveExportTest : public FileCommandsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveExportTest, ExtensionTest)
{
    const SaveCase& c = GetParam();
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    // The source bitmap walk.bmp lies one level up. In this empty subfolder, whatever turns up was
    // written by the command.
    QDir(Dir.path()).mkdir(QStringLiteral("out"));
    const QString outFolder = Folder() + QStringLiteral("out/");
    const QString chosen = outFolder + QLatin1String(c.Name);
    Answer({chosen});

    if (c.Export)
        Commands.IDMB_ExportClick();
    else
        Commands.IDMB_SaveAsClick();

    ASSERT_EQ(Script.FileRequests.size(), 1u);
    const TFileDialogOptions& o = Script.FileRequests[0].Options;
    EXPECT_TRUE(Script.FileRequests[0].Save);
    EXPECT_FALSE(o.MultiSelect);
    EXPECT_EQ(o.InitialDir, Start);
    if (c.Export) {
        EXPECT_EQ(o.Title, QStringLiteral("Export Image"));
        EXPECT_EQ(o.Filter, QStringLiteral("Bitmap (*.bmp);;PNG image (*.png)"));
        EXPECT_EQ(o.DefaultExt, QStringLiteral("bmp"));
        EXPECT_EQ(o.FileName, QStringLiteral("walk.bmp"));
    } else {
        EXPECT_EQ(o.Title, QStringLiteral("Save"));
        EXPECT_EQ(o.Filter, QStringLiteral("Quarn project files (*.qrn)"));
        EXPECT_EQ(o.DefaultExt, QStringLiteral("qrn"));
        // Save As offers the bare caption, while Export adds its own extension and offers
        // walk.bmp.
        EXPECT_EQ(o.FileName, QStringLiteral("walk"));
    }

    // Lists whatever is there and not just the chosen name, so a file written under a changed
    // name, say walk2.qrn for the chosen walk2, would be noticed.
    const QStringList written = QDir(outFolder).entryList(QDir::Files);
    if (c.Accepted) {
        EXPECT_TRUE(Script.Messages.empty());
        EXPECT_EQ(written, QStringList{QLatin1String(c.Name)});
    } else {
        EXPECT_EQ(MessageTexts(), QStringList{UnknownExt});
        EXPECT_TRUE(written.isEmpty()) << written.join(' ').toStdString();
    }

    if (c.Export) {
        // Export never changes the modified flag, and its folder moves
        // only for an accepted name.
        EXPECT_TRUE(child->Modified());
        EXPECT_EQ(Main.Env.ExportDir, c.Accepted ? outFolder : Start);
        EXPECT_EQ(Main.Env.QuarnDir, Start);
        EXPECT_FALSE(child->HasFileName());
    } else {
        // The project folder moves before the extension test.
        EXPECT_EQ(Main.Env.QuarnDir, outFolder);
        EXPECT_EQ(Main.Env.ExportDir, Start);
        // A refused name leaves the window as it was: still modified, without a file name, and
        // with its old caption. An accepted one clears the flag, and the caption becomes the
        // file's base name, walk2 for walk2.qrn.
        EXPECT_EQ(child->Modified(), !c.Accepted);
        EXPECT_EQ(child->HasFileName(), c.Accepted);
        if (c.Accepted) {
            EXPECT_EQ(child->FilePath(), chosen);
            EXPECT_EQ(child->Caption(), QStringLiteral("walk2"));
        } else {
            EXPECT_EQ(child->Caption(), QStringLiteral("walk"));
        }
    }
}

// A name without an extension is refused, not completed: DefaultExt is passed to the dialog, and
// the command judges the name that comes back. Export Image likewise turns down walk.gif, which
// belongs to Export Animation.
INSTANTIATE_TEST_SUITE_P(
    Cases, SaveExportTest,
    ::testing::Values(SaveCase{"SaveAsProject", false, "walk2.qrn", true},
                      SaveCase{"SaveAsBitmapName", false, "walk2.bmp", false},
                      SaveCase{"SaveAsUpperCase", false, "walk2.QRN", false},
                      SaveCase{"SaveAsNoExtension", false, "walk2", false},
                      SaveCase{"ExportBitmap", true, "walk.bmp", true},
                      SaveCase{"ExportProjectName", true, "walk.qrn", false},
                      SaveCase{"ExportUpperCase", true, "walk.BMP", false},
                      SaveCase{"ExportPng", true, "walk.png", true},
                      SaveCase{"ExportPngUpperCase", true, "walk.PNG", false},
                      SaveCase{"ExportAnimationName", true, "walk.gif", false}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.Label); });

TEST_F(FileCommandsTest, RefusedSaveAsFolderIsWhereTheNextDialogsStart)
{
    ModifiedChild(QStringLiteral("walk"));
    // The name is refused and nothing is saved, but QuarnDir has already moved from Start to the
    // temporary folder. Open and Save As share that setting, so both later dialogs begin there,
    // and cancelling does not move it back.
    Answer({Folder() + QStringLiteral("walk.bmp")});
    Commands.IDMB_SaveAsClick();
    Cancel();
    Commands.IDMB_OpenClick();
    Cancel();
    Commands.IDMB_SaveAsClick();
    ASSERT_EQ(Script.FileRequests.size(), 3u);
    EXPECT_EQ(Script.FileRequests[1].Options.InitialDir, Folder());
    EXPECT_EQ(Script.FileRequests[2].Options.InitialDir, Folder());
}

TEST_F(FileCommandsTest, SaveAsCancelledKeepsModified)
{
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    // Read after the window is set up, so that refreshes caused by the setup do not count. A
    // cancelled dialog must add none.
    const int updates = Main.UpdateMenuItemsCalls;
    Cancel();
    Commands.IDMB_SaveAsClick();
    EXPECT_TRUE(child->Modified());
    EXPECT_FALSE(child->HasFileName());
    EXPECT_EQ(Main.Env.QuarnDir, Start);
    EXPECT_EQ(Main.UpdateMenuItemsCalls, updates);
    EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(FileCommandsTest, SaveWithFileNameWritesWithoutDialog)
{
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    const QString path = Path(QStringLiteral("walk.qrn"));
    // Saving directly leaves the path in the child but goes around the command, so the file-name
    // flag is set by hand. The file is then deleted and the window marked modified again: if the
    // file exists later, the Save command wrote it.
    child->SaveToFile(path);
    Internals(*child).FHasFileName = true;
    QFile::remove(path);
    Internals(*child).FModified = true;

    Commands.IDMB_SaveClick();
    EXPECT_TRUE(Script.FileRequests.empty());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(child->Modified());
}

TEST_F(FileCommandsTest, SaveWithoutFileNameAsksLikeSaveAs)
{
    TChild* child = ModifiedChild(QStringLiteral("NONAME1"));
    // Save on a window without a file name takes the Save As path, with the caption as the
    // proposed name. Afterwards the window has a file name and its title follows the file, so
    // NONAME1 becomes run.
    Answer({Path(QStringLiteral("run.qrn"))});
    Commands.IDMB_SaveClick();
    ASSERT_EQ(Script.FileRequests.size(), 1u);
    EXPECT_EQ(Script.FileRequests[0].Options.FileName, QStringLiteral("NONAME1"));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("run.qrn"))));
    EXPECT_FALSE(child->Modified());
    EXPECT_TRUE(child->HasFileName());
    EXPECT_EQ(child->Title(), QStringLiteral("run"));
}

TEST_F(FileCommandsTest, FailedSaveLeavesWindowModified)
{
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    // The extension is fine, so the name passes that test and the failure comes from writing into
    // a folder that does not exist. The modified flag may be cleared only after the write has
    // succeeded; otherwise unsaved work would look saved.
    Answer({Folder() + QStringLiteral("no/such/folder/walk.qrn")});
    EXPECT_THROW(Commands.IDMB_SaveAsClick(), Exception);
    EXPECT_TRUE(child->Modified());
}

TEST_F(FileCommandsTest, SaveAllFromLastToFirst)
{
    TChild* named = ModifiedChild(QStringLiteral("named"));
    const QString namedPath = Path(QStringLiteral("named.qrn"));
    // Same preparation as in SaveWithFileNameWritesWithoutDialog: a known path, the flag set by
    // hand, and no file left on disk.
    named->SaveToFile(namedPath);
    Internals(*named).FHasFileName = true;
    QFile::remove(namedPath);
    Internals(*named).FModified = true;
    TChild* unnamed = ModifiedChild(QStringLiteral("NONAME2"));
    TChild* clean = Main.CreateChild(QStringLiteral("NONAME3"));
    Main.Focus(clean);  // order: clean, named, unnamed
    ASSERT_FALSE(clean->Modified());

    // One answer is enough. The named window is written without a dialog and the unmodified one is
    // not saved at all, which leaves the request for NONAME2 as the single one.
    Answer({Path(QStringLiteral("second.qrn"))});
    Commands.IDMB_SaveAllClick();

    // Every window is made active in turn, even the one with nothing to save. The front window
    // comes last, so it is the active one again when the command ends.
    EXPECT_EQ(Main.ActiveChildLog, (std::vector<TChild*>{unnamed, named, clean}));
    ASSERT_EQ(Script.FileRequests.size(), 1u);
    EXPECT_EQ(Script.FileRequests[0].Options.FileName, QStringLiteral("NONAME2"));
    EXPECT_TRUE(QFileInfo::exists(namedPath));
    EXPECT_TRUE(QFileInfo::exists(Path(QStringLiteral("second.qrn"))));
    EXPECT_FALSE(named->Modified());
    EXPECT_FALSE(unnamed->Modified());
    EXPECT_FALSE(clean->HasFileName());
    EXPECT_EQ(clean->Caption(), QStringLiteral("NONAME3"));
}

TEST_F(FileCommandsTest, SaveAllGoesOnAfterCancelledSaveAs)
{
    TChild* first = ModifiedChild(QStringLiteral("NONAME1"));
    TChild* second = ModifiedChild(QStringLiteral("NONAME2"));
    Cancel();  // NONAME2 comes first: it is last in the order
    Answer({Path(QStringLiteral("one.qrn"))});
    Commands.IDMB_SaveAllClick();
    // The cancelled window keeps its changes, and the walk still reaches NONAME1, which takes the
    // second answer.
    EXPECT_TRUE(second->Modified());
    EXPECT_FALSE(first->Modified());
    EXPECT_EQ(Script.FileRequests.size(), 2u);
}

TEST_F(FileCommandsTest, ExportKeepsModifiedAndWritesBitmap)
{
    TChild* child = ModifiedChild(QStringLiteral("walk"));
    // The other export tests start from a modified window. Starting from an unmodified one here
    // shows that Export keeps the flag in both states and does not simply set it.
    Internals(*child).FModified = false;
    Main.Env.ExportDir = Folder();
    Answer({Path(QStringLiteral("sheet.bmp"))});
    Commands.IDMB_ExportClick();
    EXPECT_FALSE(child->Modified());
    Bitmap back;
    back.LoadFromFile(Path(QStringLiteral("sheet.bmp")));
    // One frame of 4 by 4 makes a sheet 4 wide, and its first pixel still has the colour
    // BitmapFile gave it.
    EXPECT_EQ(back.Width(), 4);
    EXPECT_EQ(back.Pixel(0, 0), 0xFF112233u);
    EXPECT_EQ(Script.FileRequests[0].Options.InitialDir, Folder());
}

// ---------------------------------------------------------------- New, Add, Import

TEST_F(FileCommandsTest, NewNumbersByOpenWindows)
{
    Commands.IDMB_NewClick();
    EXPECT_EQ(Captions(), QStringList{"NONAME1"});
    Commands.IDMB_NewClick();
    Commands.IDMB_NewClick();
    EXPECT_EQ(Captions(), (QStringList{"NONAME1", "NONAME2", "NONAME3"}));
    for (TChild* c : Main.Children()) {
        EXPECT_FALSE(c->HasFileName());
        EXPECT_FALSE(c->Modified());
    }
    EXPECT_TRUE(Script.FileRequests.empty()) << "Automatic load on new is off";

    // Numbers can repeat once a window has closed.
    Main.CloseChild(Main.Children()[0]);
    // The number is the count of open windows plus one, not a running counter. After closing one
    // of three, two are left, so the new window is NONAME3 although a NONAME3 is still open.
    // Captions therefore cannot serve as unique keys.
    Commands.IDMB_NewClick();
    EXPECT_EQ(Captions().last(), QStringLiteral("NONAME3"));
}

TEST_F(FileCommandsTest, NewWithAutomaticLoad)
{
    Main.Env.AutomaticLoadOnNew = true;
    // Cancelling the bitmap dialog does not undo New: the window stays, with no frames, and AddDir
    // keeps its value.
    Cancel();
    Commands.IDMB_NewClick();
    ASSERT_EQ(Main.Children().size(), 1u);
    EXPECT_EQ(Main.Children()[0]->FrameCount(), 0);
    ASSERT_EQ(Script.FileRequests.size(), 1u);
    EXPECT_EQ(Script.FileRequests[0].Options.Title, QStringLiteral("Add Bitmaps"));
    EXPECT_EQ(Main.Env.AddDir, Start);

    Answer({BitmapFile(QStringLiteral("w1.bmp")), BitmapFile(QStringLiteral("w2.bmp"))});
    Commands.IDMB_NewClick();
    TChild* second = Main.Children()[1];
    EXPECT_EQ(second->Caption(), QStringLiteral("NONAME2"));
    EXPECT_EQ(second->FrameCount(), 2);
    // Frames loaded by New count as a change, unlike an empty new window, which starts unmodified.
    EXPECT_TRUE(second->Modified());
    EXPECT_FALSE(second->HasFileName());
    EXPECT_EQ(Main.Env.AddDir, Folder());
}

TEST_F(FileCommandsTest, AddUsesAddFolderAndRemembersFirstFile)
{
    // The two files lie in different folders, so the value of AddDir afterwards tells which of
    // them it was taken from.
    QDir(Dir.path()).mkdir(QStringLiteral("sub"));
    const QString first = BitmapFile(QStringLiteral("sub/f1.bmp"), 0xFFFF0000u);
    const QString second = BitmapFile(QStringLiteral("f2.bmp"), 0xFF00FF00u);
    TChild* child = Main.CreateChild(QStringLiteral("NONAME1"));

    Cancel();
    Commands.IDTB_AddClick();
    EXPECT_EQ(child->FrameCount(), 0);
    EXPECT_FALSE(child->Modified());
    EXPECT_EQ(Main.Env.AddDir, Start);

    const int updates = Main.UpdateMenuItemsCalls;
    Answer({first, second});
    Commands.IDTB_AddClick();
    ASSERT_EQ(Script.FileRequests.size(), 2u);
    // Index 1, because the cancelled dialog above was recorded as request 0. It still starts in
    // Start, which shows that cancelling moved nothing.
    const TFileDialogOptions& o = Script.FileRequests[1].Options;
    EXPECT_EQ(o.Title, QStringLiteral("Add Bitmaps"));
    EXPECT_EQ(o.Filter, QStringLiteral("All images (*.bmp *.png *.gif *.jpg *.jpeg *.webp *.tga);;PNG images (*.png);;"
                                       "GIF images (*.gif);;JPEG images (*.jpg *.jpeg);;WebP images (*.webp);;"
                                       "TGA images (*.tga);;Bitmap files (*.bmp)"));
    EXPECT_EQ(o.DefaultExt, QStringLiteral("bmp"));
    EXPECT_EQ(o.InitialDir, Start);
    EXPECT_TRUE(o.MultiSelect);
    EXPECT_TRUE(o.MustExist);

    EXPECT_EQ(Main.Env.AddDir, Folder() + QStringLiteral("sub/"));
    EXPECT_EQ(child->FrameCount(), 2);
    EXPECT_EQ(child->List().Text(0), QStringLiteral("f1"));
    EXPECT_TRUE(child->Modified());
    EXPECT_GT(Main.UpdateMenuItemsCalls, updates);
    // The frames stand side by side and are 4 wide, so the first covers x 0 to 3 and x = 5 lies
    // past it. Green there means that the second frame was drawn too.
    EXPECT_EQ(child->Image().Pixel(5, 1), 0xFF00FF00u) << "view drawn with both frames";
}

TEST_F(FileCommandsTest, AddWithFailingFileRaises)
{
    TChild* child = Main.CreateChild(QStringLiteral("NONAME1"));
    Answer({Path(QStringLiteral("missing.bmp"))});
    EXPECT_THROW(Commands.IDTB_AddClick(), Exception);
    // However far the failing call got, the frames and their list entries must still match in
    // number.
    EXPECT_EQ(child->FrameCount(), child->List().Count());
}

TEST_F(FileCommandsTest, ImportMakesWindowAndAsksForBitmap)
{
    // A window is already open, so the one made by Import gets number 2 and cannot be confused
    // with it.
    Commands.IDMB_NewClick();
    const int updates = Main.UpdateMenuItemsCalls;
    Commands.IDMI_ImportClick();
    ASSERT_EQ(Main.Children().size(), 2u);
    EXPECT_EQ(Main.Children()[1]->Caption(), QStringLiteral("NONAME2"));
    // The fake records which window asked for a bitmap. It must be the new one and not the window
    // that was there before.
    EXPECT_EQ(Main.ImportRequests, std::vector<TChild*>{Main.Children()[1]});
    EXPECT_EQ(Main.UpdateMenuItemsCalls, updates + 1);
}

TEST_F(FileCommandsTest, CommandsWithoutActiveChildDoNothing)
{
    // No answers are queued. A command that went on without a window would leave a dialog request,
    // a message or a new window behind, and the three checks look for these.
    Commands.IDTB_AddClick();
    Commands.IDMB_SaveClick();
    Commands.IDMB_SaveAsClick();
    Commands.IDMB_ExportClick();
    Commands.IDMB_SaveAllClick();
    EXPECT_TRUE(Script.FileRequests.empty());
    EXPECT_TRUE(Script.Messages.empty());
    EXPECT_TRUE(Main.Children().empty());
}

// ---------------------------------------------------------------- drops

TEST_F(FileCommandsTest, DroppedBitmapsBecomeOneWindowInReverseOrder)
{
    Commands.IDMB_NewClick();
    const QString x = BitmapFile(QStringLiteral("x.bmp"));
    const QString y = BitmapFile(QStringLiteral("y.bmp"));
    const QString z = BitmapFile(QStringLiteral("z.bmp"));
    // The paths are taken from last to first, so x, y, z become frames z, y, x. They go into a new
    // window, although one is already open.
    Commands.FilesDropped({x, y, z});
    ASSERT_EQ(Main.Children().size(), 2u);
    TChild* child = Main.Children()[1];
    EXPECT_EQ(child->Caption(), QStringLiteral("NONAME2"));
    ASSERT_EQ(child->FrameCount(), 3);
    EXPECT_EQ(child->List().Text(0), QStringLiteral("z"));
    EXPECT_EQ(child->List().Text(1), QStringLiteral("y"));
    EXPECT_EQ(child->List().Text(2), QStringLiteral("x"));
    EXPECT_TRUE(child->Modified());
    EXPECT_TRUE(Script.FileRequests.empty());
    EXPECT_EQ(Main.Env.AddDir, Start) << "drops change no folder";
}

TEST_F(FileCommandsTest, DropEndingInProjectFileGoesToOpenFiles)
{
    const QString q = BitmapFile(QStringLiteral("q.bmp"));
    const QString p = ProjectFile(QStringLiteral("p.qrn"));
    // Turned round, the list starts with p.qrn, and that first name decides: the whole list is
    // opened as projects. p gets its window and q.bmp is reported as unknown.
    Commands.FilesDropped({q, p});  // p reported last
    EXPECT_EQ(Captions(), QStringList{"p"});
    EXPECT_FALSE(Main.Children()[0]->Modified());
    EXPECT_EQ(MessageTexts(), QStringList{Unknown});
    EXPECT_EQ(Main.Env.QuarnDir, Start);
}

TEST_F(FileCommandsTest, DropStartingWithProjectFileTreatsAllAsBitmaps)
{
    // Reported first, the project file ends the reversed list: every path
    // goes to the new window's frames, and the project file fails to load.
    const QString p = ProjectFile(QStringLiteral("p.qrn"));
    const QString q = BitmapFile(QStringLiteral("q.bmp"));
    EXPECT_THROW(Commands.FilesDropped({p, q}), Exception);
    ASSERT_EQ(Main.Children().size(), 1u);
    EXPECT_EQ(Main.Children()[0]->Caption(), QStringLiteral("NONAME1"));
    // In the reversed list q comes before p, so its frame is already in the window when p throws.
    // The window and that frame stay.
    EXPECT_EQ(Main.Children()[0]->List().Text(0), QStringLiteral("q"));
}

TEST(Extension, ComparedExactly)
{
    EXPECT_TRUE(HasExtension(QStringLiteral("/a/b.qrn"), QStringLiteral(".qrn")));
    EXPECT_FALSE(HasExtension(QStringLiteral("/a/b.QRN"), QStringLiteral(".qrn")));
    EXPECT_FALSE(HasExtension(QStringLiteral("/a/b.qrn.bak"), QStringLiteral(".qrn")));
    // A dot in a folder name does not count, and in the next check a name that equals the
    // extension without its dot does not either.
    EXPECT_FALSE(HasExtension(QStringLiteral("/a.qrn/b"), QStringLiteral(".qrn")));
    EXPECT_FALSE(HasExtension(QStringLiteral("/a/qrn"), QStringLiteral(".qrn")));
}

}  // namespace
