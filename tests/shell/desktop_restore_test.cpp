/*
 * Takes real main windows through whole program runs, to check that closing records the named
 * child windows in the desktop file and that the next start reopens them. The runs of a test share
 * one temporary program folder, so what one TMainForm writes is what the next one reads, and one
 * dialog script collects the messages of both. Several tests first make their project files with a
 * short-lived form that has desktop saving off, then write the desktop bytes themselves. Settings
 * for the start must be made before show(), because restoring takes place in the events processed
 * after it.
 */
#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"
#include "frameset/ui/child_window.h"
#include "frameset/frame.h"
#include "shell/desktop_file.h"
#include "shell/hints_dialog.h"
#include "shell/main_window.h"
#include "tests/support/scripted_dialogs.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>

using namespace DesktopFile;

namespace {

// Fills the child's fields directly instead of importing pictures. Nothing else keeps them in step
// here, so the frame size set first must match the 8 by 6 bitmaps. Names continue from the present
// count: two calls with n = 2 give frame0 to frame3.
void AddFrames(TChild& child, int n)
{
    Internals(child).FFrameWidth = 8;
    Internals(child).FFrameHeight = 6;
    for (int i = 0; i < n; ++i) {
        const QString name = QString("frame%1").arg(child.FrameCount());
        auto frame = TXBitmap::CreateNamed(&child, name);
        frame->SetSize(8, 6, 0xFF3366CCu);
        // The list takes over the frame, while the count is a field of its own and has to be
        // raised separately.
        Internals(child).FList.Add(std::move(frame));
        ++Internals(child).FFrameCount;
    }
}

// Each test runs one or two "program runs": main windows sharing a program
// folder, as one installation started twice.
class DesktopRestoreTest : public ::testing::Test {
protected:
    DesktopRestoreTest() : scoped(&dialogs) {}
    ~DesktopRestoreTest() override
    {
        // Either form may be null: some tests use only one, and others reset the first before they
        // start the second. Clearing the flags keeps the forms from asking about unsaved windows
        // as they go.
        for (auto* form : {first.get(), second.get()})
            if (form)
                for (TChild* c : form->Children())
                    Internals(*c).FModified = false;
    }

    // A program run with the setting as given. A first run starts with it
    // off (there is no desktop file yet) and turns it on before exit.
    std::unique_ptr<TMainForm> FirstRun()
    {
        auto form = Run(false);
        // Counts from here on for closing, where the setting decides whether the file is written.
        // Set before the start, it would have led to a message about the missing file.
        form->Environment().SaveDesktop = true;
        return form;
    }
    std::unique_ptr<TMainForm> Run(bool saveDesktop)
    {
        auto form = std::make_unique<TMainForm>();
        form->SetProgramFolder(folder.path() + "/");
        form->Environment().SaveDesktop = saveDesktop;
        form->Environment().ShowHints = false;
        form->show();
        // EXPECT and not ASSERT, since a fatal assertion can only be used in a function that
        // returns void.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        QCoreApplication::processEvents();  // the step after the first showing
        return form;
    }

    // A saved project with two frames, in its own window.
    TChild* Project(TMainForm& form, const QString& name)
    {
        TChild* c = form.CreateChild("NONAME");
        AddFrames(*c, 2);
        // Saving gives the window its file name, and with it a place in the desktop file; a window
        // that was only created is not recorded.
        c->SaveToFile(Path(name));
        Internals(*c).FModified = false;
        return c;
    }

    QString Path(const QString& name) const { return folder.path() + "/" + name; }
    QString DesktopPath() const { return FileName(folder.path() + "/"); }
    QByteArray DesktopBytes() const
    {
        QFile f(DesktopPath());
        // A file that is missing and one that is empty both give an empty array.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void WriteDesktopBytes(const QByteArray& bytes)
    {
        // Opening for writing drops the old content, and the destructor of f flushes and closes
        // the file before the next form is started.
        QFile f(DesktopPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    std::vector<QString> Titles(const TMainForm& form) const
    {
        // Oldest activation first, as the file holds them.
        std::vector<QString> titles;
        // Children() has the most recently active window first, so it is walked from the back.
        const std::vector<TChild*> children = form.Children();
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            titles.push_back((*it)->Title());
        return titles;
    }
    // Returns null when no window has the title, and the first match if several do.
    QMdiSubWindow* FrameTitled(const TMainForm& form, const QString& title) const
    {
        for (TChild* c : form.Children())
            if (c->Title() == title)
                return form.FrameOf(c);
        return nullptr;
    }

    // Destruction runs from the bottom up: the forms go first, while the temporary folder and the
    // dialog script are still there for them.
    ScriptedDialogs dialogs;
    ScopedDialogs scoped;
    QTemporaryDir folder;
    std::unique_ptr<TMainForm> first, second;
};

}  // namespace

TEST_F(DesktopRestoreTest, ExitRecordsNamedWindowsAndTheNextStartReopensThemInOrder)
{
    first = FirstRun();
    TChild* one = Project(*first, "one.qrn");
    first->CreateChild("NONAME2");  // never saved: not recorded
    TChild* three = Project(*first, "three.qrn");
    first->FrameOf(one)->setGeometry(10, 20, 300, 200);
    first->FrameOf(three)->setGeometry(50, 60, 320, 240);
    // Minimized only after its geometry is set, as the file must hold that place and not the one
    // of the minimized bar.
    first->FrameOf(three)->showMinimized();
    // Activating this window moves it to the front of Children(), and so to the end of the file,
    // although it was created first.
    first->MdiArea()->setActiveSubWindow(first->FrameOf(one));
    ASSERT_EQ(first->Children().front(), one);

    EXPECT_TRUE(first->close());
    EXPECT_TRUE(dialogs.Messages.empty());

    const QByteArray bytes = DesktopBytes();
    // 4 + 2 * 275: two entries for three open windows, because NONAME2 has no file.
    ASSERT_EQ(bytes.size(), 554);
    EXPECT_EQ(bytes.left(4).toHex().toStdString(), "02000000");
    // The window active longest ago first, the active one last; the
    // minimized one with the place it returns to.
    EXPECT_EQ(bytes.mid(4, EntrySize), EncodeEntry({Path("three.qrn"), {50, 60, 320, 240, Minimized}}));
    EXPECT_EQ(bytes.mid(4 + EntrySize, EntrySize), EncodeEntry({Path("one.qrn"), {10, 20, 300, 200, Normal}}));
    first.reset();

    second = Run(true);
    EXPECT_TRUE(dialogs.Messages.empty());
    // The windows are opened in the order of the file, so the last entry ends up active, just as
    // it was at exit.
    ASSERT_EQ(Titles(*second), (std::vector<QString>{"three", "one"}));
    EXPECT_EQ(second->ActiveChild()->Title(), "one");
    EXPECT_EQ(second->ActiveChild()->FrameCount(), 2);
    EXPECT_EQ(FrameTitled(*second, "one")->geometry(), QRect(10, 20, 300, 200));
    QMdiSubWindow* minimized = FrameTitled(*second, "three");
    EXPECT_TRUE(minimized->isMinimized());
    // Only a return to normal shows whether the recorded place was kept behind the minimized
    // state.
    minimized->showNormal();
    EXPECT_EQ(minimized->geometry(), QRect(50, 60, 320, 240));
    // Reopened, not changed.
    for (TChild* c : second->Children())
        EXPECT_FALSE(c->Modified());
}

TEST_F(DesktopRestoreTest, MaximizedWindowIsReopenedMaximized)
{
    first = FirstRun();
    TChild* big = Project(*first, "big.qrn");
    first->FrameOf(big)->setGeometry(5, 6, 250, 150);
    // Back from maximized, the window has its old place and size.
    first->FrameOf(big)->showMaximized();
    first->FrameOf(big)->showNormal();
    EXPECT_EQ(first->FrameOf(big)->geometry(), QRect(5, 6, 250, 150));
    first->FrameOf(big)->showMaximized();
    EXPECT_TRUE(first->close());
    // The recorded place is the one the window returns to, 5,6 with 250 by 150, and not the area
    // it fills while maximized. The four bytes skipped are the count.
    EXPECT_EQ(DesktopBytes().mid(4), EncodeEntry({Path("big.qrn"), {5, 6, 250, 150, Maximized}}));
    first.reset();

    second = Run(true);
    QMdiSubWindow* frame = FrameTitled(*second, "big");
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    EXPECT_EQ(frame->geometry(), QRect(5, 6, 250, 150));
}

TEST_F(DesktopRestoreTest, NoWindowsGiveACountOfZero)
{
    first = FirstRun();
    // Has no file name, so it is open at exit but not recorded.
    first->CreateChild("NONAME1");
    EXPECT_TRUE(first->close());
    EXPECT_EQ(DesktopBytes().toHex().toStdString(), "00000000");
    first.reset();
    // A count of zero is a valid desktop: unlike a missing file, it gives no message at the start.
    second = Run(true);
    EXPECT_TRUE(second->Children().empty());
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(DesktopRestoreTest, SettingOffNeitherWritesNorReads)
{
    // The project named here does not exist, so an attempt to restore it would show up as a window
    // and a message.
    const QByteArray old = Encode({{Path("kept.qrn"), {1, 2, 3, 4, Normal}}});
    WriteDesktopBytes(old);
    first = Run(false);
    EXPECT_TRUE(first->Children().empty());
    // A named window is open at exit, so the old bytes survive only if nothing is written.
    Project(*first, "named.qrn");
    EXPECT_TRUE(first->close());
    EXPECT_EQ(DesktopBytes(), old);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(DesktopRestoreTest, ADesktopThatCannotBeWrittenKeepsTheProgramOpen)
{
    first = FirstRun();
    // Changed after the start to a folder that does not exist, which makes the writing at close
    // fail.
    first->SetProgramFolder(folder.path() + "/missing/");
    TChild* c = Project(*first, "open.qrn");
    // A modified window would bring up a question when asked to close. Finding just the one error
    // shows that the desktop is written before the windows are asked, so a failure leaves them all
    // open.
    Internals(*c).FModified = true;

    EXPECT_FALSE(first->close());
    // Only the error: no window was asked to close.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(dialogs.Messages[0].Title, "Quarn 2.0");
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot create file " + folder.path() + "/missing/Quarn.dsk.");
    EXPECT_EQ(first->Children(), std::vector<TChild*>{c});
    EXPECT_TRUE(first->isVisible());

    // With the setting off the program may close.
    first->Environment().SaveDesktop = false;
    // The window is still modified, so closing can now get as far as asking about it, and this is
    // the answer it gets.
    dialogs.Answers = {TModalResult::No};
    EXPECT_TRUE(first->close());
}

TEST_F(DesktopRestoreTest, APathTooLongForTheFileIsLeftOutAndReported)
{
    first = FirstRun();
    TChild* c = first->CreateChild("deep");
    // 265 bytes with the slash and the extension, above the 254 that fit.
    const QString longPath = "/" + QString(260, 'd') + ".qrn";
    // The path is put in directly, as common file systems do not allow a file name of 264
    // characters and saving under it would fail.
    Internals(*c).FFilePath = longPath;
    Internals(*c).FHasFileName = true;
    Project(*first, "short.qrn");

    EXPECT_TRUE(first->close());
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    // Only a warning: unlike a file that cannot be created, a path left out does not stop the
    // program from closing.
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Warning);
    EXPECT_TRUE(dialogs.Messages[0].Text.contains(longPath));
    // The count is that of the entries that follow.
    const QByteArray bytes = DesktopBytes();
    ASSERT_EQ(bytes.size(), 4 + EntrySize);
    EXPECT_EQ(bytes.left(4).toHex().toStdString(), "01000000");
    QStringList paths;
    ReadFile(DesktopPath(), [&](const QString& path) { paths << path; }, [](const TPlacement&) {});
    EXPECT_EQ(paths, QStringList{Path("short.qrn")});
}

TEST_F(DesktopRestoreTest, AMissingProjectEndsTheRestoringAndItsWindowStaysOpen)
{
    {
        auto maker = Run(false);
        Project(*maker, "present.qrn");
        for (TChild* c : maker->Children())
            Internals(*c).FModified = false;
    }
    // The missing project comes first and a good one follows, so a single window afterwards shows
    // that restoring ended at the first failure.
    WriteDesktopBytes(Encode({{Path("gone.qrn"), {0, 0, 300, 200, Normal}},
                              {Path("present.qrn"), {0, 0, 300, 200, Normal}}}));
    dialogs.Messages.clear();
    second = Run(true);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
    // The message box adds the full stop; the exception's own text ends with the path.
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot open file " + Path("gone.qrn") + ".");
    ASSERT_EQ(second->Children().size(), 1u);
    EXPECT_EQ(second->Children().front()->Caption(), "gone");
}

TEST_F(DesktopRestoreTest, ACountLargerThanTheEntriesOpensThemAllThenReports)
{
    {
        auto maker = Run(false);
        Project(*maker, "a.qrn");
        Project(*maker, "b.qrn");
    }
    QByteArray bytes = Encode({{Path("a.qrn"), {0, 0, 300, 200, Normal}}, {Path("b.qrn"), {0, 0, 300, 200, Normal}}});
    // Changes the low byte of the count from 2 to 5 while only two entries follow, so the read
    // runs out of bytes at the third path.
    bytes[0] = 5;
    WriteDesktopBytes(bytes);
    dialogs.Messages.clear();
    second = Run(true);
    EXPECT_EQ(Titles(*second), (std::vector<QString>{"a", "b"}));
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Stream read error.");
}

TEST_F(DesktopRestoreTest, AMissingDesktopFileIsReportedAndStartUpGoesOn)
{
    // Starts with the setting on in an empty folder, where no earlier run has written a desktop
    // file.
    second = Run(true);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot open file " + DesktopPath() + ".");
    EXPECT_TRUE(second->Children().empty());
    // With no window open there is nothing to cascade.
    EXPECT_FALSE(second->IDMB_Cascade->isEnabled());
}

TEST_F(DesktopRestoreTest, DamagedPlacesStillGiveAWindowThatCanBeReached)
{
    {
        auto maker = Run(false);
        Project(*maker, "odd.qrn");
        Project(*maker, "far.qrn");
    }
    // In the first entry the width of -5 and the height of 0 are both below one pixel, while the
    // slightly negative left edge is acceptable. The second has coordinates far outside any
    // screen. The states 7 and -1 are both unknown.
    WriteDesktopBytes(Encode({{Path("odd.qrn"), {-4, 7, -5, 0, 7}},
                              {Path("far.qrn"), {2000000000, -2000000000, 2000000000, 300, -1}}}));
    dialogs.Messages.clear();
    second = Run(true);
    EXPECT_TRUE(dialogs.Messages.empty());
    QMdiSubWindow* odd = FrameTitled(*second, "odd");
    ASSERT_TRUE(odd);
    // An unknown state is the normal one; sizes below a pixel keep the
    // window's own size.
    EXPECT_FALSE(odd->isMinimized() || odd->isMaximized());
    EXPECT_EQ(odd->geometry(), QRect(-4, 7, TChildWindow::DesignWidth, TChildWindow::DesignHeight));
    QMdiSubWindow* far = FrameTitled(*second, "far");
    ASSERT_TRUE(far);
    EXPECT_FALSE(far->isMinimized() || far->isMaximized());
    // Each number is limited on its own to the range from -32767 to 32767: 2000000000 becomes
    // 32767 and -2000000000 becomes -32767, while the height of 300 is kept.
    EXPECT_EQ(far->geometry(), QRect(32767, -32767, 32767, 300));
}

TEST_F(DesktopRestoreTest, ABitmapEntryIsShownInTheImportPanelOfANewWindow)
{
    Bitmap tiles(16, 12, 0xFF00FF00u);
    tiles.SaveToFile(Path("tiles.bmp"));
    WriteDesktopBytes(Encode({{Path("tiles.bmp"), {3, 4, 400, 300, Normal}}}));
    second = Run(true);
    EXPECT_TRUE(dialogs.Messages.empty());
    ASSERT_EQ(second->Children().size(), 1u);
    TChild* c = second->Children().front();
    EXPECT_TRUE(c->ImportPending());
    EXPECT_EQ(c->Title(), "tiles");
    // The project name is derived from the bitmap's, tiles.bmp giving tiles.qrn. The window thus
    // has a path to record at close although no project was ever saved.
    EXPECT_EQ(c->FilePath(), Path("tiles.qrn"));
    EXPECT_EQ(second->FrameOf(c)->geometry(), QRect(3, 4, 400, 300));
    // Recorded under its project name, which does not exist yet: the next
    // start reports it and keeps the empty window with that title.
    EXPECT_TRUE(second->close());
    // Needed before the next line: the assignment there would build the new form while the old one
    // still existed.
    second.reset();
    second = Run(true);
    // The messages were not cleared after the first start, so a count of one also shows that
    // closing reported nothing.
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot open file " + Path("tiles.qrn") + ".");
    ASSERT_EQ(second->Children().size(), 1u);
    EXPECT_EQ(second->Children().front()->Caption(), "tiles");
}

TEST_F(DesktopRestoreTest, WindowsAreReopenedAfterTheHintsDialogIsShown)
{
    {
        auto maker = Run(false);
        Project(*maker, "a.qrn");
        Project(*maker, "b.qrn");
    }
    WriteDesktopBytes(Encode({{Path("a.qrn"), {0, 0, 300, 200, Normal}}, {Path("b.qrn"), {40, 30, 300, 200, Normal}}}));
    dialogs.Messages.clear();

    // Built by hand and not with Run(), which turns the hints off and shows the form before a
    // dialog could be attached.
    second = std::make_unique<TMainForm>();
    second->SetProgramFolder(folder.path() + "/");
    THintDlg hints(second->Environment(), second.get());
    second->SetHintDlg(&hints);
    second->Environment().SaveDesktop = true;
    second->Environment().ShowHints = true;
    bool hintsFirst = false;
    // Looks at the moment when exactly one child exists, which is when the first window is being
    // reopened, and notes whether the dialog was visible by then. The "or" keeps a hit through
    // later activations, when there are two children. With hints as the context object the
    // connection ends with the dialog, so the lambda is not called while the form is taken down
    // later.
    QObject::connect(second->MdiArea(), &QMdiArea::subWindowActivated, &hints,
                     [&] { hintsFirst = hintsFirst || (second->Children().size() == 1 && hints.isVisible()); });
    second->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second.get()));
    QCoreApplication::processEvents();

    EXPECT_TRUE(hints.isVisible());
    EXPECT_TRUE(hintsFirst);
    EXPECT_EQ(Titles(*second), (std::vector<QString>{"a", "b"}));
    EXPECT_EQ(second->ActiveChild()->Title(), "b");
    EXPECT_EQ(second->FrameOf(second->ActiveChild())->geometry(), QRect(40, 30, 300, 200));
    EXPECT_TRUE(dialogs.Messages.empty());
    hints.hide();
    // The form is a member of the fixture and outlives this local dialog, so its pointer is taken
    // back before hints is destroyed.
    second->SetHintDlg(nullptr);
}
