/*
 * Drives the frame-set model TChild through its public calls and checks the rows, sizes, flags and
 * rendered picture it ends up with. Most tests write small BMP files to a temporary folder, add
 * them to a fresh child, and compare the row texts with the frame count, which the model reports
 * separately. The recording host logs the calls the child makes to its surroundings, so their
 * order can be compared as text. Settings such as AutomaticSort come from the shared environment
 * and are set before the step that depends on them. Where a test must see whether a step touches
 * the modified flag, it first sets that flag directly through Internals.
 */
#include "tests/support/frame_fixtures.h"
#include "tests/support/child_test_access.h"
#include "tests/support/recording_host.h"

#include "frameset/exception.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Googletest builds a new fixture for each test, so files and recorded calls don't carry over.
// Children take the addresses of host and env; as locals of the test body they are destroyed
// before these members.
class ChildModel : public ::testing::Test {
protected:
    // Writes a w by h BMP named `name` into the test folder, every pixel `colour`.
    QString WriteBmp(const QString& name, int w, int h, uint32_t colour = 0xFF336699)
    {
        Bitmap b(w, h, colour);
        const QString path = dir.filePath(name);
        b.SaveToFile(path);
        return path;
    }
    QStringList Rows(const TChild& c) { return RowTexts(c.List()); }

    QTemporaryDir dir;
    RecordingHost host;
    TEnvironment env;
};
}  // namespace

TEST_F(ChildModel, NewWindowDefaults)
{
    TChild c(&host, &env, "NONAME1");
    EXPECT_EQ(c.List().Count(), 0);
    EXPECT_EQ(c.FrameCount(), 0);
    EXPECT_EQ(c.NoInRow(), 7);
    EXPECT_TRUE(c.UseBorder());
    EXPECT_EQ(c.Border(), 0);
    // The outer parentheses keep the commas inside the braces from being read as separators of the
    // macro's arguments.
    EXPECT_EQ((TRect{c.CropX(), c.CropY(), c.CropWidth(), c.CropHeight()}), (TRect{0, 0, 1, 1}));
    EXPECT_EQ(c.Interval(), 25);
    EXPECT_TRUE(c.Loop());
    EXPECT_EQ(c.ViewMode(), 0);
    EXPECT_FALSE(c.Modified());
    EXPECT_FALSE(c.HasFileName());
    EXPECT_EQ(c.Placeholder(), -1);
    EXPECT_EQ(c.Title(), "NONAME1");
    EXPECT_EQ(c.FilePath(), "NONAME1");
    EXPECT_EQ(c.Caption(), "NONAME1");
    EXPECT_FALSE(c.AnimationTimer().Enabled());
    EXPECT_EQ(c.AnimationTimer().Interval(), 25);
    EXPECT_EQ(host.Calls.last(), "Fill");  // the toolbox fills itself last
}

TEST_F(ChildModel, FrameSizeComesFromRowZeroSortedOrNot)
{
    const QString b = WriteBmp("b.bmp", 16, 16);
    const QString a = WriteBmp("a.bmp", 32, 32);
    // The files go in as b, a, so the two settings give different first rows: sorted puts a (32
    // wide) in row 0, unsorted leaves b (16 wide) there. The differing sizes show which row set
    // the width.
    for (bool sorted : {true, false}) {
        env.AutomaticSort = sorted;
        TChild c(&host, &env, "x");
        c.AddBitmapFiles({b, a});
        EXPECT_EQ(Rows(c), sorted ? QStringList({"a", "b"}) : QStringList({"b", "a"}));
        EXPECT_EQ(c.FrameWidth(), sorted ? 32 : 16);
        EXPECT_EQ(c.FrameCount(), 2);
        EXPECT_TRUE(c.Modified());
    }
}

TEST_F(ChildModel, AddingNeverChangesTheSizeOfANonEmptySetDeletingAllKeepsIt)
{
    TChild c(&host, &env, "x");
    c.AddBitmapFiles({WriteBmp("s.bmp", 16, 16)});
    c.AddBitmapFiles({WriteBmp("l.bmp", 40, 30)});
    EXPECT_EQ(c.FrameWidth(), 16);
    EXPECT_EQ(c.FrameHeight(), 16);

    c.SelectRow(0, true);
    c.SelectRow(1, true);
    // The two adds set the flag. It is cleared here so that the check after the deletion shows
    // what DeleteSelected does by itself.
    Internals(c).FModified = false;
    c.DeleteSelected();
    EXPECT_EQ(c.FrameCount(), 0);
    EXPECT_EQ(c.FrameWidth(), 16);
    EXPECT_FALSE(c.Modified());  // deleting leaves the flag alone

    // The 16 by 16 left over from the deleted frames does not bind the next add: with a count of 0
    // the first new frame sets the size again, here 24 by 20.
    c.AddBitmapFiles({WriteBmp("m.bmp", 24, 20)});
    EXPECT_EQ(c.FrameWidth(), 24);
    EXPECT_EQ(c.FrameHeight(), 20);
}

TEST_F(ChildModel, AddCallsOutInOrderAndRenders)
{
    TChild c(&host, &env, "x");
    // The constructor calls the host too, so its entries are dropped before the order of the add
    // is compared.
    host.Calls.clear();
    c.AddBitmapFiles({WriteBmp("p.bmp", 8, 8), WriteBmp("q.bmp", 8, 8)});
    // The 2 is the number of files, with one step for each. The progress is finished before the
    // menu and the toolbox are brought up to date.
    EXPECT_EQ(host.Calls, QStringList({"ProgressStart Loading... Please wait! 2", "ProgressStep", "ProgressStep",
                                       "ProgressFinish", "UpdateMenuItems", "Apply"}));
    // Two frames 8 wide stand side by side in one row, so the rendered picture is 16 wide.
    EXPECT_EQ(c.Image().Width(), 16);
    EXPECT_EQ(c.Image().Pixel(0, 0), 0xFF336699u);
}

TEST_F(ChildModel, NameDropsTheLastFourCharactersWhateverTheyAre)
{
    TChild c(&host, &env, "x");
    // Four characters go, whatever the extension's length: "x.jpeg" loses "jpeg" and keeps its
    // dot, "walk01.bmp" loses ".bmp". The expected order is the order of adding, not the sorted
    // one.
    c.AddBitmapFiles({WriteBmp("x.jpeg", 4, 4), WriteBmp("walk01.bmp", 4, 4)});
    EXPECT_EQ(Rows(c), QStringList({"x.", "walk01"}));
}

TEST_F(ChildModel, AFailingFileKeepsTheFramesBeforeItAndClosesTheProgress)
{
    const QString good = WriteBmp("good.bmp", 8, 8);
    const QString missing = dir.filePath("missing.bmp");
    QFile junk(dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a bitmap at all");
    junk.close();

    TChild c(&host, &env, "x");
    try {
        // The missing file stands between two good ones. Only "good" may remain afterwards, which
        // shows that the add stops at the first failure and doesn't go on to later.bmp.
        c.AddBitmapFiles({good, missing, WriteBmp("later.bmp", 8, 8)});
        FAIL() << "a missing file loaded";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    EXPECT_EQ(Rows(c), QStringList({"good"}));
    EXPECT_EQ(c.FrameCount(), 1);
    EXPECT_EQ(c.FrameWidth(), 8);
    // The exception leaves the add halfway, yet the progress must be closed and the frames already
    // taken must be rendered: one frame, 8 wide.
    EXPECT_EQ(host.ProgressOpen, 0);
    EXPECT_EQ(c.Image().Width(), 8);

    TChild d(&host, &env, "y");
    Internals(d).FModified = false;
    EXPECT_THROW(d.AddBitmapFiles({junk.fileName()}), Exception);
    EXPECT_EQ(d.FrameCount(), 0);
    EXPECT_EQ(d.List().Count(), 0);
    EXPECT_FALSE(d.Modified());  // nothing was added
    EXPECT_EQ(host.ProgressOpen, 0);
}

// A frame without pixels has no size to give the set, and a project saved
// with it could not be read back.
TEST_F(ChildModel, ABitmapWithoutPixelsIsRefusedOnAdd)
{
    ASSERT_TRUE(dir.isValid());
    const QString good = WriteBmp("a.bmp", 4, 3);
    const struct {
        int W, H;
    } cases[] = {{0, 5}, {5, 0}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.W << " by " << c.H);
        const QString empty = WriteBmp("empty.bmp", c.W, c.H);
        // Each empty size is tried alone and after a good file. Alone, the set must stay without
        // frames at 0 by 0; after the good one it keeps that frame and its 4 by 3.
        for (const QStringList& files : {QStringList{empty}, QStringList{good, empty}}) {
            TChild child(&host, &env, "NONAME1");
            try {
                child.AddBitmapFiles(files);
                ADD_FAILURE() << "added";
            } catch (const Exception& e) {
                EXPECT_EQ(e.Message(), "Bitmap image is not valid");
            }
            const bool withGood = files.size() == 2;
            EXPECT_EQ(Rows(child), withGood ? QStringList{"a"} : QStringList{});
            EXPECT_EQ(child.FrameCount(), withGood ? 1 : 0);
            EXPECT_EQ(child.FrameWidth(), withGood ? 4 : 0);
            EXPECT_EQ(child.FrameHeight(), withGood ? 3 : 0);
        }
    }
}

TEST_F(ChildModel, DeleteSelectedRemovesExactlyTheSelectedRows)
{
    TChild c(&host, &env, "x");
    AddMarkedFrames(c, 6, 4, 4);
    // Rows 2 and 3 are neighbours and row 0 lies before them, so each removal shifts the rows
    // still to go. A loop that ignored the shift would delete the wrong ones.
    for (int i : {0, 2, 3})
        c.SelectRow(i, true);
    host.Calls.clear();
    c.DeleteSelected();
    EXPECT_EQ(Rows(c), QStringList({"f01", "f04", "f05"}));
    EXPECT_EQ(c.FrameCount(), 3);
    EXPECT_EQ(c.Image().Width(), 12);
    // Unlike an add, a deletion reports no progress and no Apply, just the menu update.
    EXPECT_EQ(host.Calls, QStringList({"UpdateMenuItems"}));
}

TEST_F(ChildModel, UpdateButtons)
{
    TChild c(&host, &env, "x");
    AddMarkedFrames(c, 1, 4, 4);
    c.UpdateButtons();
    EXPECT_FALSE(c.Buttons().Sort);
    EXPECT_FALSE(c.Buttons().ForwardOne);
    EXPECT_FALSE(c.Buttons().Delete);
    AddMarkedFrames(c, 1, 4, 4);
    // This is the last of two rows, and the forward buttons are still expected to be on: they
    // don't depend on there being room to move.
    c.SelectRow(1, true);
    c.UpdateButtons();
    EXPECT_TRUE(c.Buttons().Sort && c.Buttons().Reverse && c.Buttons().BackOne && c.Buttons().BackX && c.Buttons().ForwardX &&
                c.Buttons().ForwardOne);
    EXPECT_TRUE(c.Buttons().Delete && c.Buttons().ClearSelection);
}

TEST_F(ChildModel, SetFileName)
{
    // In order: a foreign extension is replaced, a missing one is appended, a dot in the folder
    // name is not taken for an extension, and .qrn is not doubled.
    const struct {
        const char* path;
        const char* filePath;
        const char* title;
    } cases[] = {
        {"/art/walk.bmp", "/art/walk.qrn", "walk"},
        {"/art/walk", "/art/walk.qrn", "walk"},
        {"/art.old/walk", "/art.old/walk.qrn", "walk"},
        {"/art/walk.qrn", "/art/walk.qrn", "walk"},
    };
    for (bool fullPath : {false, true}) {
        env.DisplayFullPath = fullPath;
        for (const auto& k : cases) {
            TChild c(&host, &env, "NONAME1");
            // Set beforehand to show that giving the window a file name does not count as saving
            // it.
            Internals(c).FModified = true;
            c.SetFileName(k.path);
            EXPECT_EQ(c.FilePath(), k.filePath);
            EXPECT_EQ(c.Title(), k.title);
            EXPECT_TRUE(c.HasFileName());
            EXPECT_TRUE(c.Modified());
            EXPECT_EQ(c.Caption(), fullPath ? k.filePath : k.title);
        }
    }
}

TEST_F(ChildModel, SavingOrExportingDuringADragWritesNoPlaceholder)
{
    TChild c(&host, &env, "x");
    AddMarkedFrames(c, 3, 4, 4);
    // The first round saves and the second exports, each in the middle of its own drag from row 0
    // to row 2.
    for (bool save : {true, false}) {
        ASSERT_TRUE(c.DragPress(0));
        c.DragMove(2);
        ASSERT_EQ(c.List().Count(), 4) << "the drag shows its placeholder";
        if (save)
            c.SaveToFile(dir.filePath("drag.qrn"));
        else
            c.ExportImage(dir.filePath("drag.bmp"));
        // Writing ends the drag without dropping the frame: the placeholder is gone, and f00 is
        // back in row 0 instead of at the drag's target.
        EXPECT_FALSE(c.Dragging());
        EXPECT_EQ(c.List().Count(), 3);
        EXPECT_EQ(Rows(c), QStringList({"f00", "f01", "f02"}));
    }
    // The list in memory could be tidy while the file is not, so the saved project is read back as
    // well.
    TChild loaded(&host, &env, "y");
    loaded.LoadFromFile(dir.filePath("drag.qrn"));
    EXPECT_EQ(Rows(loaded), QStringList({"f00", "f01", "f02"}));
}

// A tool that merges sets moves the frames themselves: they belong to the
// new set, append (or go to their sorted place), and the old set is empty.
TEST(FrameSet, TakeFramesMovesTheFramesOfAnotherSet)
{
    for (bool sorted : {false, true}) {
        SCOPED_TRACE(sorted);
        TEnvironment env;
        env.AutomaticSort = sorted;
        TChild to(nullptr, &env, "to");
        TChild from(nullptr, &env, "from");
        AddMarkedFrames(from, 2, 5, 4);
        AddMarkedFrames(to, 1, 0, 0);  // a set with a frame keeps its size, even 0 by 0
        // Kept to compare addresses after the move: the same object must turn up in the new set,
        // not a copy of it.
        const TXBitmap* moved = from.List().Frame(0);
        // Selected in the old set so that the SelCount check below can show that the selection
        // doesn't travel with the frame.
        from.SelectRow(1, true);
        to.TakeFrames(from);
        EXPECT_EQ(from.FrameCount(), 0);
        EXPECT_EQ(from.List().Count(), 0);
        ASSERT_EQ(to.FrameCount(), 3);
        EXPECT_EQ(to.List().Count(), 3);
        EXPECT_EQ(to.FrameWidth(), 0);  // it had a frame: it keeps its size
        // Both sets start with "f00": the one moved in goes after the one there.
        EXPECT_EQ(to.List().Frame(1), moved);
        EXPECT_EQ(to.List().SelCount(), 0);
    }
    // Neither a host nor an environment is needed here. The receiving set is empty this time, so
    // it takes over the 6 by 3 of the incoming frames.
    TChild to(nullptr, nullptr, "to");
    TChild from(nullptr, nullptr, "from");
    AddMarkedFrames(from, 1, 6, 3);
    to.TakeFrames(from);
    EXPECT_EQ(to.FrameWidth(), 6);
    EXPECT_EQ(to.FrameHeight(), 3);
}
