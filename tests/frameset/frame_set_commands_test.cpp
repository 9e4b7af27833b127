// Every change a user can take back: applied, undone and redone, the frame
// set must be exactly as it was each time (the same frame objects, their
// pixels and names, the order, the selection, the settings and the view),
// and the change must mark the set modified exactly as the command always
// has.
#include "tests/support/frame_fixtures.h"

#include "frameset/exception.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// The state compared before and after each step. Frames holds addresses, so a copy with equal
// pixels does not pass for the original frame, while Pixels holds the contents, so a frame changed
// in place is noticed too. The defaulted comparison takes in each member, so a field added here is
// compared without further work.
struct TSnapshot {
    std::vector<const TXBitmap*> Frames;
    std::vector<QString> Texts, Names;
    std::vector<bool> Selected;
    std::vector<std::vector<uint32_t>> Pixels;
    bool Sorted = false;
    int32_t FrameCount = 0, FrameWidth = 0, FrameHeight = 0;
    TFrameSetSettings Settings;
    int ViewWidth = 0, ViewHeight = 0;
    std::vector<uint32_t> View;
    bool operator==(const TSnapshot&) const = default;
};

// googletest finds this by its name and argument type and prints both snapshots with it when a
// comparison fails. Pixels, addresses, the crop and the sorted flag are left out, so two snapshots
// that differ in those alone print the same text.
void PrintTo(const TSnapshot& s, std::ostream* out)
{
    for (size_t i = 0; i < s.Texts.size(); ++i)
        *out << s.Texts[i].toStdString() << (s.Selected[i] ? "* " : " ");
    *out << "| count " << s.FrameCount << ", " << s.FrameWidth << "x" << s.FrameHeight << ", per row "
         << s.Settings.NoInRow << ", mode " << int(s.Settings.ViewMode) << ", interval " << s.Settings.Interval
         << ", view " << s.ViewWidth << "x" << s.ViewHeight;
}

// Reads the view as it stands, without redrawing it, so a command that leaves the redraw to its
// caller must be followed by RenderView before this is called.
TSnapshot Take(const TChild& c)
{
    TSnapshot s;
    const FrameList& list = c.List();
    for (int i = 0; i < list.Count(); ++i) {
        s.Frames.push_back(list.Frame(i));
        s.Texts.push_back(list.Text(i));
        s.Selected.push_back(list.Selected(i));
        // A row without a frame gets an empty name and no pixels, which keeps the vectors at one
        // entry per row.
        s.Names.push_back(list.Frame(i) ? list.Frame(i)->FName : QString());
        s.Pixels.push_back(list.Frame(i) ? list.Frame(i)->Pixels() : std::vector<uint32_t>());
    }
    s.Sorted = list.Sorted();
    s.FrameCount = c.FrameCount();
    s.FrameWidth = c.FrameWidth();
    s.FrameHeight = c.FrameHeight();
    s.Settings = c.Settings();
    s.ViewWidth = c.Image().Width();
    s.ViewHeight = c.Image().Height();
    s.View = c.Image().Pixels();
    return s;
}

// Frames of 4 by 3 named as given, with the given rows selected; no undo
// step and no modified flag left from building them.
void Build(TChild& c, const std::vector<QString>& names, std::vector<int> selected = {1, 2})
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (size_t i = 0; i < names.size(); ++i) {
        frames.push_back(MarkedFrame(c, int(i), 4, 3));
        frames.back()->FName = names[i];
    }
    c.AddFrames(std::move(frames));
    // Rows past the end are skipped, so the default of rows 1 and 2 selects nothing in a set of
    // one frame.
    for (int row : selected)
        if (row < c.List().Count())
            c.SelectRow(row, true);
    // Adding the frames was itself an undoable, marking change. Both traces go here, so that a
    // test counting one step or finding the set modified sees its own command's doing.
    c.UndoStack()->clear();
    c.MarkSaved();
    // Draws the view with the final rows and selection, so the first snapshot holds the picture an
    // undo has to come back to.
    c.RenderView();
}

// The marks start at 40 where Build counts from 0, so added frames are numbered apart from the
// ones already in the set.
std::vector<std::unique_ptr<TXBitmap>> NewFrames(TChild& c, std::vector<QString> names)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (size_t i = 0; i < names.size(); ++i) {
        frames.push_back(MarkedFrame(c, 40 + int(i), 4, 3));
        frames.back()->FName = names[i];
    }
    return frames;
}

// One command with the set it starts from. Rows names the frames in order, SelectedRows is
// selected before the command runs, and Text is the exact undo text expected, counts included.
struct TCommandCase {
    const char* Name;
    bool AutomaticSort;
    std::vector<QString> Rows;
    std::vector<int> SelectedRows;
    std::function<void(TChild&)> Command;
    const char* Text;
    bool Marks;  // the command marks the set modified
};

// Rows are those under the pointer at each step, the placeholder counted.
void Drag(TChild& c, int from, int hover, int drop)
{
    // A failed assertion here leaves this helper alone; the calling test goes on.
    ASSERT_TRUE(c.DragPress(from));
    c.DragMove(hover);
    c.DragDrop(drop);
}

// Switches the border off so that the rectangle given is what the crop goes by.
TCropSettings Rect(int x, int y, int w, int h)
{
    TCropSettings crop;
    crop.UseBorder = false;
    crop.X = x, crop.Y = y, crop.Width = w, crop.Height = h;
    return crop;
}

// Has to stay above kCommands: objects of one source file are initialised from top to bottom, and
// the cases copy this vector.
const std::vector<QString> kPQRS = {"P", "Q", "R", "S"};

// Steps are taken modulo the number of frames: 6 back among 4 frames is "Back 2 steps", while 3
// forward stays 3. A row of -1 in a drag stands for the place past the last row. Sorting a sorted
// list still leaves a step, since the selection it clears must come back, but does not mark the
// set modified. The two deletes differ just in that mark.
const TCommandCase kCommands[] = {
    {"sort", false, {"c", "A", "b", "d"}, {1, 2}, [](TChild& c) { c.SortFrames(); }, "Sort", true},
    {"sort of a sorted list only clears the selection", false, {"a", "b", "c", "d"}, {1, 2},
     [](TChild& c) { c.SortFrames(); }, "Sort", false},
    {"reverse", false, kPQRS, {1, 2}, [](TChild& c) { c.ReverseFrames(); }, "Reverse", true},
    {"back one", false, kPQRS, {1, 2}, [](TChild& c) { c.RotateOne(true); }, "Back one", true},
    {"forward one", false, kPQRS, {1, 2}, [](TChild& c) { c.RotateOne(false); }, "Forward one", true},
    {"back by steps", false, kPQRS, {1, 2}, [](TChild& c) { c.RotateBySteps(true, 6); }, "Back 2 steps", true},
    {"forward by steps", false, kPQRS, {1, 2}, [](TChild& c) { c.RotateBySteps(false, 3); }, "Forward 3 steps", true},
    {"drag down", false, kPQRS, {1, 2}, [](TChild& c) { Drag(c, 1, 3, 4); }, "Move frames", true},
    {"drag to the end", false, kPQRS, {1, 2}, [](TChild& c) { Drag(c, 1, -1, -1); }, "Move frames", true},
    {"clear selection", false, kPQRS, {1, 2}, [](TChild& c) { c.ClearSelection(); }, "Clear selection", false},
    {"delete command", false, kPQRS, {1, 2}, [](TChild& c) { c.DeleteSelection(); }, "Delete 2 frames", true},
    {"delete of the model", false, kPQRS, {1, 2}, [](TChild& c) { c.DeleteSelected(); }, "Delete 2 frames", false},
    {"delete of one frame", false, kPQRS, {2}, [](TChild& c) { c.DeleteSelection(); }, "Delete 1 frame", true},
    {"delete of every frame", false, {"P", "Q"}, {0, 1}, [](TChild& c) { c.DeleteSelection(); }, "Delete 2 frames",
     true},
    {"add", false, kPQRS, {1, 2}, [](TChild& c) { c.AddFrames(NewFrames(c, {"B", "T", "A"})); }, "Add 3 frames", true},
    {"add in sorted mode", true, {"a", "c", "e"}, {1}, [](TChild& c) { c.AddFrames(NewFrames(c, {"d", "b", "z"})); },
     "Add 3 frames", true},
    {"add to an empty set", false, {}, {}, [](TChild& c) { c.AddFrames(NewFrames(c, {"A"})); }, "Add 1 frame", true},
    {"crop", false, kPQRS, {1, 2}, [](TChild& c) { c.SetCrop(Rect(1, 1, 2, 1)); }, "Crop", false},
    {"border", false, kPQRS, {1, 2},
     [](TChild& c) {
         TCropSettings crop;
         crop.Border = 1;
         c.SetCrop(crop);
     },
     "Crop", false},
    {"frames per row", false, kPQRS, {1, 2}, [](TChild& c) {
         // Four frames at 2 a row fill two rows. The undo and redo redraw by themselves, so
         // without the RenderView below the later snapshot would hold the old view and not match
         // the one after the redo.
         c.SetNoInRow(2);
         c.RenderView();  // as Set does after it
     }, "Frames per row", false},
    {"interval", false, kPQRS, {1, 2}, [](TChild& c) { c.SetInterval(80); }, "Interval", false},
    {"loop", false, kPQRS, {1, 2}, [](TChild& c) { c.SetLoop(false); }, "Loop", false},
    {"cropped view", false, kPQRS, {1, 2}, [](TChild& c) { c.SetViewMode(1); }, "View mode", false},
    {"preview", false, kPQRS, {1, 2},
     [](TChild& c) { c.SetViewMode(2); },
     "View mode", false},
    {"several settings at once", false, kPQRS, {1, 2},
     [](TChild& c) {
         // Starts from the current settings, so the three changed below are the ones that differ,
         // and the step's text names just those.
         TFrameSetSettings s = c.Settings();
         s.Crop = Rect(0, 1, 3, 2);
         s.Interval = 40;
         s.ViewMode = 1;
         c.ApplySettings(s);
     },
     "Crop, Interval, View mode", false},
    {"a group of changes", false, kPQRS, {1, 2},
     [](TChild& c) {
         // Both changes inside the group become one step under the group's name, where each alone
         // would have left its own.
         c.BeginChanges("Outline crop");
         c.SetCrop(Rect(1, 1, 2, 2));
         c.SetViewMode(2);
         c.EndChanges();
     },
     "Outline crop", false},
};

class FrameSetCommandTest : public ::testing::TestWithParam<TCommandCase> {};

TEST_P(FrameSetCommandTest, UndoAndRedoReturnToTheSameState)
{
    const TCommandCase& c = GetParam();
    // Declared before the set, which is given its address, so that it is destroyed after it.
    TEnvironment env;
    env.AutomaticSort = c.AutomaticSort;
    TChild child(nullptr, &env, "NONAME1");
    Build(child, c.Rows, c.SelectedRows);
    const TSnapshot before = Take(child);

    c.Command(child);
    EXPECT_EQ(child.Modified(), c.Marks);
    // Stops here if the count is wrong, since the undo and redo below would then not act on the
    // command alone.
    ASSERT_EQ(child.UndoStack()->count(), 1) << "one command, one undo step";
    EXPECT_EQ(child.UndoStack()->undoText(), c.Text);
    const TSnapshot after = Take(child);
    // Guards the checks that follow: if the command had changed nothing, an undo that does nothing
    // would pass as well.
    EXPECT_NE(after, before);

    child.UndoStack()->undo();
    EXPECT_EQ(Take(child), before);
    EXPECT_FALSE(child.Modified());
    // The set's own frame count is kept apart from the list's row count, and the two must agree
    // again.
    EXPECT_EQ(child.FrameCount(), child.List().Count());

    child.UndoStack()->redo();
    EXPECT_EQ(Take(child), after);
    EXPECT_EQ(child.Modified(), c.Marks);

    // A second undo catches a step that works once but loses its frames or its old state on the
    // way through the redo.
    child.UndoStack()->undo();
    EXPECT_EQ(Take(child), before);
    // An undo or redo keeps a redraw error instead of throwing it, so it has to be asked for.
    EXPECT_FALSE(child.TakeCommandError());
}

INSTANTIATE_TEST_SUITE_P(Commands, FrameSetCommandTest, ::testing::ValuesIn(kCommands),
                         [](const auto& info) {
                             // googletest accepts letters, digits and underscores in these names,
                             // so "back one" becomes "back_one". The results must stay distinct,
                             // also for names that differ in punctuation alone.
                             std::string name = info.param.Name;
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A command that changes nothing leaves no step to take back.
TEST(FrameSetCommands, NoChangeLeavesNoUndoStep)
{
    const std::pair<const char*, std::function<void(TChild&)>> cases[] = {
        {"reverse of one frame", [](TChild& c) {
             c.SelectRow(0, false);
             c.RotateOne(true);
         }},
        {"steps of a multiple of the count", [](TChild& c) { c.RotateBySteps(true, 0); }},
        {"clear without a selection", [](TChild& c) {
             // The loop below selects the row; left selected, clearing it would be a real change.
             c.SelectRow(0, false);
             c.ClearSelection();
         }},
        {"delete without a selection", [](TChild& c) {
             c.SelectRow(0, false);
             c.DeleteSelection();
         }},
        {"the same interval", [](TChild& c) { c.SetInterval(c.Interval()); }},
        {"the same view mode", [](TChild& c) { c.SetViewMode(0); }},
        {"an empty group", [](TChild& c) {
             c.BeginChanges("Outline crop");
             c.SetNoInRow(c.NoInRow());
             c.EndChanges();
         }},
    };
    for (const auto& [name, command] : cases) {
        SCOPED_TRACE(name);
        TChild child(nullptr, nullptr, "NONAME1");
        Build(child, {"P"});
        // Build's default rows lie past this one frame, so it is selected here. The count of 0
        // expected below also shows that selecting a row is no undo step.
        child.SelectRow(0, true);
        command(child);
        EXPECT_EQ(child.UndoStack()->count(), 0);
        EXPECT_FALSE(child.Modified());
    }
}

// No step is dropped however many there are: undoing all of them comes
// back to the first order.
TEST(FrameSetCommands, TheUndoStackKeepsEveryStep)
{
    TChild child(nullptr, nullptr, "NONAME1");
    Build(child, kPQRS);
    const QStringList before = child.Names();
    // The loop makes one rotation more than this. 1000 turns of 4 frames would end in the first
    // order by themselves; 1001 end one place off, so the undos have something to bring back.
    const int steps = 1000;
    for (int i = 0; i < steps + 1; ++i)
        child.RotateOne(true);
    EXPECT_EQ(child.UndoStack()->count(), steps + 1);
    while (child.UndoStack()->canUndo())
        child.UndoStack()->undo();
    EXPECT_EQ(child.Names(), before);
}

// An undo of a delete brings back the frames themselves, at their rows,
// also after the user selected other rows in between.
TEST(FrameSetCommands, RedoOfADeleteTakesTheSameFramesWhateverIsSelected)
{
    TChild child(nullptr, nullptr, "NONAME1");
    Build(child, kPQRS);  // Q and R selected
    const TXBitmap* q = child.List().Frame(1);
    child.DeleteSelection();
    child.UndoStack()->undo();
    EXPECT_EQ(child.List().Frame(1), q);
    // Neither call may push a step, as that would drop the redo. A redo that went by the current
    // selection would delete P and leave three rows, instead of Q and R.
    child.DeselectAll();
    child.SelectRow(0, true);
    child.UndoStack()->redo();
    ASSERT_EQ(child.List().Count(), 2);
    EXPECT_EQ(child.List().Text(0), "P");
    EXPECT_EQ(child.List().Text(1), "S");
}

// Adding frames runs the toolbox's apply; what that changes is part of the
// same undo step.
TEST(FrameSetCommands, TheApplyAfterAnAddIsUndoneWithIt)
{
    // The set needs its host when it is constructed, so the pointer back to the set is filled in
    // afterwards and checked for null until then.
    struct TApplyingHost : ChildHost {
        TChild* Child = nullptr;
        void TransferData(bool apply) override
        {
            if (apply && Child)
                Child->SetNoInRow(3);
        }
    } host;
    TChild child(&host, nullptr, "NONAME1");
    host.Child = &child;
    child.AddFrames(NewFrames(child, {"A", "B"}));
    EXPECT_EQ(child.NoInRow(), 3);
    ASSERT_EQ(child.UndoStack()->count(), 1);
    EXPECT_EQ(child.UndoStack()->undoText(), "Add 2 frames");
    // Stops the host from setting 3 again should it be called during the undo. The 7 expected
    // below is what a new set starts with.
    host.Child = nullptr;
    child.UndoStack()->undo();
    EXPECT_EQ(child.NoInRow(), 7);
    EXPECT_EQ(child.FrameCount(), 0);
}

// A drag in progress when an undo comes ends first: its placeholder row is
// no frame of either state.
TEST(FrameSetCommands, UndoDuringADragCancelsTheDrag)
{
    TChild child(nullptr, nullptr, "NONAME1");
    Build(child, kPQRS);
    child.ReverseFrames();
    ASSERT_TRUE(child.DragPress(0));
    child.DragMove(3);
    // Four frames and the placeholder. Left in place, it would shift the rows the undo puts back.
    ASSERT_EQ(child.List().Count(), 5);
    child.UndoStack()->undo();
    EXPECT_FALSE(child.Dragging());
    ASSERT_EQ(child.List().Count(), 4);
    EXPECT_EQ(child.List().Text(0), "P");
    EXPECT_FALSE(child.TakeCommandError());
}

// A failure while redrawing during an undo cannot pass through Qt: it
// waits for the caller.
TEST(FrameSetCommands, AFailingRedrawDuringUndoIsKeptForTheCaller)
{
    TChild child(nullptr, nullptr, "NONAME1");
    Build(child, kPQRS);
    child.SetNoInRow(2);
    // Written directly, after the step was made, so the undo knows nothing of it. It is 134217728
    // pixels for one frame.
    Internals(child).FFrameWidth = 1 << 27;  // no view of that size can be built
    child.UndoStack()->undo();
    // The setting is back although the redraw failed: the error concerns the view, not the step.
    EXPECT_EQ(child.NoInRow(), 7);
    const std::exception_ptr error = child.TakeCommandError();
    // Has to stop the test when there is no error, because rethrowing a null exception_ptr is
    // undefined.
    ASSERT_TRUE(error);
    EXPECT_THROW(std::rethrow_exception(error), Exception);
    // Taking the error also clears it, so the caller gets it once.
    EXPECT_FALSE(child.TakeCommandError());
}

}  // namespace
