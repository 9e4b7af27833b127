// Every kind of step, undone and redone with one allocation after another
// failing: a step that fails throws with the set and its stack as they
// were (the Edit menu still offers the same step), and a plain undo or redo
// afterwards gives the state it always did. A failure after the change
// itself (a redraw) leaves the step done and the error kept.
#include "tests/support/failing_new.h"
#include "tests/support/child_test_access.h"
#include "frameset/exception.h"
#include "tests/support/frame_fixtures.h"

#include "frameset/import.h"

#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <exception>
#include <functional>
#include <new>

namespace {

struct TState {
    int Index = 0;
    bool CanUndo = false, CanRedo = false;
    QString UndoText, RedoText;
    std::vector<const TXBitmap*> Rows;
    std::vector<bool> Selected;
    bool Sorted = false;
    int32_t FrameCount = 0, FrameWidth = 0, FrameHeight = 0, RowCount = 0;
    TFrameSetSettings Settings;
    bool ImportPending = false, Modified = false;
    Bitmap Image;
    bool operator==(const TState&) const = default;
};

void PrintTo(const TState& s, std::ostream* out)
{
    *out << "index " << s.Index << " undo \"" << s.UndoText.toStdString() << "\" redo \""
         << s.RedoText.toStdString() << "\" |";
    for (size_t i = 0; i < s.Rows.size(); ++i)
        *out << " " << (s.Rows[i] ? s.Rows[i]->FName.toStdString() : "-") << (s.Selected[i] ? "*" : "");
    *out << " | count " << s.FrameCount << ", " << s.FrameWidth << "x" << s.FrameHeight << ", per row "
         << s.Settings.NoInRow << ", mode " << int(s.Settings.ViewMode) << ", pending " << s.ImportPending
         << ", modified " << s.Modified << ", view " << s.Image.Width() << "x" << s.Image.Height();
}

TState StateOf(const TChild& c)
{
    TState s;
    const TUndoStack& stack = *c.UndoStack();
    s.Index = stack.index();
    s.CanUndo = stack.canUndo();
    s.CanRedo = stack.canRedo();
    s.UndoText = stack.undoText();
    s.RedoText = stack.redoText();
    for (int i = 0; i < c.List().Count(); ++i) {
        s.Rows.push_back(c.List().Frame(i));
        s.Selected.push_back(c.List().Selected(i));
    }
    s.Sorted = c.List().Sorted();
    s.FrameCount = c.FrameCount();
    s.FrameWidth = c.FrameWidth();
    s.FrameHeight = c.FrameHeight();
    s.RowCount = c.RowCount();
    s.Settings = c.Settings();
    s.ImportPending = c.ImportPending();
    s.Modified = c.Modified();
    s.Image = c.Image();
    return s;
}

// Frames of 4 by 3 named as given, the given rows selected, no step and no
// modified flag left from building them.
void Build(TChild& c, const std::vector<QString>& names, const std::vector<int>& selected)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (size_t i = 0; i < names.size(); ++i)
        frames.push_back(Renamed(MarkedFrame(c, int(i), 4, 3), names[i]));
    c.AddFrames(std::move(frames));
    for (int row : selected)
        c.SelectRow(row, true);
    c.UndoStack()->clear();
    c.MarkSaved();
    c.RenderView();
}

std::vector<std::unique_ptr<TXBitmap>> NewFrames(TChild& c, int n)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    for (int i = 0; i < n; ++i)
        frames.push_back(Renamed(MarkedFrame(c, 40 + i, 4, 3), QString("new%1").arg(i)));
    return frames;
}

// Runs `run` with allocation number `failing` failing, and keeps what it
// throws in `error`. Returns whether that allocation came.
template <class F> bool FailingRun(long failing, std::exception_ptr& error, F&& run)
{
    error = nullptr;
    return FailingAllocation(failing, [&] {
        try {
            run();
        } catch (...) {
            error = std::current_exception();
        }
    });
}

// Records what the set shows each time a step refreshes the menus: a
// group's children each do once their change is made.
struct TMenuRecorder : ChildHost {
    void UpdateMenuItems(TChild* c) override
    {
        if (c)
            Seen.push_back(c->FrameOrder());
    }
    std::vector<std::vector<const TXBitmap*>> Seen;
};

class UndoFailure : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pixels are drawn on the calling thread alone: the failures counted
        // are all the step's.
        Threads = QThreadPool::globalInstance()->maxThreadCount();
        QThreadPool::globalInstance()->setMaxThreadCount(1);
        ASSERT_TRUE(Dir.isValid());
        // A 64 by 32 sheet for an import into 8 by 4 tiles of 8 by 8.
        Bitmap sheet = Bitmap::FromRows(64, 32, [](int y, uint32_t* row) {
            for (int x = 0; x < 64; ++x)
                row[x] = 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
        });
        sheet.SaveToFile(Dir.filePath("sheet.bmp"));
    }
    void TearDown() override { QThreadPool::globalInstance()->setMaxThreadCount(Threads); }

    void Import(TChild& c)
    {
        TImport& import = c.Import();
        import.BeginImport(Dir.filePath("sheet.bmp"));
        import.Fields.NoInRow = "8";
        import.Fields.NoOfRows = "4";
        import.Fields.Width = "64";
        import.Fields.Height = "32";
        import.ApplyImportValues();
        ASSERT_TRUE(c.ImportPending());
        import.Confirm();
        ASSERT_EQ(c.FrameCount(), 32);
    }

    // Undoes (or redoes) the set's newest (or next) step with each
    // allocation failing in turn, until one undo or redo makes none fail.
    // After a failure that threw, everything is as before the call; after
    // one kept (a redraw, once the change was made) the step is done. A
    // plain undo or redo then gives the state of `done`, and the opposite
    // call brings the state before back for the next round. Returns how
    // many failures threw.
    int FailEachAllocation(TChild& c, bool redo, TState* done = nullptr)
    {
        TUndoStack& stack = *c.UndoStack();
        auto step = [&](bool forward) { forward ? stack.redo() : stack.undo(); };
        const TState before = StateOf(c);
        // The state a plain call gives, and back.
        step(redo);
        EXPECT_FALSE(c.TakeCommandError());
        const TState after = StateOf(c);
        EXPECT_NE(after, before);
        step(!redo);
        EXPECT_FALSE(c.TakeCommandError());
        EXPECT_EQ(StateOf(c), before) << "the step is not taken back whole";
        if (done)
            *done = after;

        int thrown = 0;
        for (long failing = 0; failing < 10000; ++failing) {
            SCOPED_TRACE(failing);
            std::exception_ptr error;
            const bool failed = FailingRun(failing, error, [&] { step(redo); });
            if (!failed) {
                EXPECT_FALSE(error);
                EXPECT_FALSE(c.TakeCommandError());
                const bool ok = StateOf(c) == after;
                EXPECT_TRUE(ok) << "the call no allocation failed in";
                step(!redo);
                return thrown;
            }
            if (error) {
                ++thrown;
                EXPECT_THROW(std::rethrow_exception(error), std::bad_alloc);
                EXPECT_FALSE(c.TakeCommandError()) << "a kept error besides the thrown one";
                const TState now = StateOf(c);
                EXPECT_EQ(now, before);
                if (now != before)
                    return thrown;
                // The same step again, as the Edit menu still offers it.
                step(redo);
                EXPECT_FALSE(c.TakeCommandError());
                EXPECT_EQ(StateOf(c), after);
            } else {
                // Failed only in showing the change: done, the error kept.
                EXPECT_TRUE(c.TakeCommandError());
                EXPECT_EQ(StateOf(c).Rows, after.Rows);
                EXPECT_EQ(StateOf(c).Index, after.Index);
                c.RenderView();
                EXPECT_EQ(StateOf(c), after);
            }
            step(!redo);
            EXPECT_FALSE(c.TakeCommandError());
            const TState back = StateOf(c);
            EXPECT_EQ(back, before);
            if (back != before)
                return thrown;
        }
        ADD_FAILURE() << "no undo or redo without a failure";
        return thrown;
    }

    TEnvironment Env;
    QTemporaryDir Dir;
    int Threads = 0;
};

TEST_F(UndoFailure, AStepThatFailsLeavesTheSetAndTheStackAsTheyWere)
{
    const std::vector<QString> names = {"d", "b", "c", "a"};
    const struct {
        const char* Name;
        std::function<void(UndoFailure&, TChild&)> Make;  // the step, done
        bool UndoAllocates, RedoAllocates;  // the change itself does
        bool Sorted = false;  // automatic sort on
    } cases[] = {
        {"sort", [&](UndoFailure&, TChild& c) { Build(c, names, {1, 2}); c.SortFrames(); }, true, true},
        {"reverse", [&](UndoFailure&, TChild& c) { Build(c, names, {0, 3}); c.ReverseFrames(); }, true, true},
        {"delete", [&](UndoFailure&, TChild& c) { Build(c, names, {1, 2}); c.DeleteSelection(); }, true, true},
        // Appended rows fit in the room the rows had: the redo allocates nothing.
        {"add", [&](UndoFailure&, TChild& c) { Build(c, names, {1}); c.AddFrames(NewFrames(c, 2)); }, true, false},
        {"add to an empty set", [](UndoFailure&, TChild& c) { c.AddFrames(NewFrames(c, 3)); }, true, false},
        {"add in sorted mode",
         [&](UndoFailure&, TChild& c) {
             Build(c, names, {1});
             c.AddFrames(NewFrames(c, 2));
         },
         true, true, true},
        {"settings",
         [&](UndoFailure&, TChild& c) {
             Build(c, names, {});
             TFrameSetSettings s = c.Settings();
             s.NoInRow = 2;
             s.Interval = 90;
             s.ViewMode = 1;
             c.ApplySettings(s);
         },
         false, false},
        // The redo's rows fit in the room the list kept, as for an add.
        {"import", [this](UndoFailure&, TChild& c) { Import(c); }, true, false},
        {"import in sorted mode", [this](UndoFailure&, TChild& c) { Import(c); }, true, true, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TEnvironment env;
        env.AutomaticSort = k.Sorted;
        TChild child(nullptr, &env, "NONAME1");
        k.Make(*this, child);
        ASSERT_FALSE(child.TakeCommandError());
        ASSERT_TRUE(child.UndoStack()->canUndo());
        const TState done = StateOf(child);
        TState undone;
        const int undoThrown = FailEachAllocation(child, false, &undone);
        ASSERT_EQ(StateOf(child), done);
        child.UndoStack()->undo();
        ASSERT_EQ(StateOf(child), undone);
        const int redoThrown = FailEachAllocation(child, true);
        ASSERT_EQ(StateOf(child), undone);
        EXPECT_EQ(undoThrown >= 1, k.UndoAllocates) << undoThrown << " undos failed";
        EXPECT_EQ(redoThrown >= 1, k.RedoAllocates) << redoThrown << " redos failed";
        child.UndoStack()->redo();
        EXPECT_EQ(StateOf(child), done);
        EXPECT_FALSE(child.TakeCommandError());
    }
}

// A command's first run, with each allocation failing in turn: it throws,
// and either nothing was done, or the change was made and is a step whose
// undo takes it back. Never is a change made with no way back (a failed
// redraw after the rows moved or went, or no room on the stack for the
// step): a delete would lose its frames, a sort the order before it.
TEST_F(UndoFailure, AFirstRunThatFailsLeavesNoChangeWithoutItsStep)
{
    const struct {
        const char* Name;
        std::function<void(TChild&)> Run;
        const char* UndoText;
    } cases[] = {
        {"delete", [](TChild& c) { c.DeleteSelection(); }, "Delete 2 frames"},
        {"delete in a group (the stack makes room for the group)",
         [](TChild& c) {
             c.BeginChanges("Tidy");
             const auto end = qScopeGuard([&] { c.EndChanges(); });
             c.DeleteSelection();
         },
         "Tidy"},
        {"sort", [](TChild& c) { c.SortFrames(); }, "Sort"},
        {"reverse", [](TChild& c) { c.ReverseFrames(); }, "Reverse"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        const std::vector<QString> names = {"d", "b", "c", "a"};
        // What a plain run gives, by name: each run has frames of its own.
        const auto namesOf = [](const TChild& c) {
            std::vector<QString> out;
            for (int i = 0; i < c.List().Count(); ++i)
                out.push_back(c.List().Frame(i)->FName);
            return out;
        };
        std::vector<QString> doneNames;
        bool doneModified = false;
        {
            TChild plain(nullptr, &Env, "NONAME1");
            Build(plain, names, {1, 2});
            k.Run(plain);
            doneNames = namesOf(plain);
            doneModified = plain.Modified();
        }
        ASSERT_NE(doneNames, names);
        int nothingDone = 0, doneAndUndoable = 0;
        bool finished = false;
        for (long failing = 0; failing < 10000 && !finished; ++failing) {
            SCOPED_TRACE(failing);
            TChild child(nullptr, &Env, "NONAME1");
            Build(child, names, {1, 2});
            const TState before = StateOf(child);
            std::exception_ptr error;
            const bool failed = FailingRun(failing, error, [&] { k.Run(child); });
            EXPECT_FALSE(child.TakeCommandError()) << "an error kept besides the thrown one";
            if (!failed) {
                EXPECT_FALSE(error);
                EXPECT_EQ(namesOf(child), doneNames);
                EXPECT_EQ(child.Modified(), doneModified);
                EXPECT_EQ(child.UndoStack()->undoText(), k.UndoText);
                EXPECT_GT(nothingDone, 0);
                EXPECT_GT(doneAndUndoable, 0) << "no failure came after the change";
                finished = true;
                continue;
            }
            ASSERT_TRUE(error);
            EXPECT_THROW(std::rethrow_exception(error), std::bad_alloc);
            const TState now = StateOf(child);
            if (now.Rows == before.Rows) {
                ++nothingDone;
                EXPECT_EQ(now.Selected, before.Selected);
                EXPECT_EQ(now.FrameCount, before.FrameCount);
                continue;
            }
            ++doneAndUndoable;
            EXPECT_EQ(namesOf(child), doneNames);
            EXPECT_EQ(now.Modified, doneModified) << "a change worth saving marks the set";
            ASSERT_TRUE(child.UndoStack()->canUndo());
            EXPECT_EQ(child.UndoStack()->undoText(), k.UndoText);
            child.UndoStack()->undo();
            EXPECT_FALSE(child.TakeCommandError());
            EXPECT_EQ(StateOf(child).Rows, before.Rows);
            EXPECT_EQ(StateOf(child).Selected, before.Selected);
        }
        EXPECT_TRUE(finished) << "no run without a failure";
    }
}

// The toolbox's settings on their first run (a group of one step per
// setting), with each allocation failing in turn: whatever was changed
// before the failure, a view mode switched before its redraw failed
// included, is on the stack, and one undo gives the settings before back.
TEST_F(UndoFailure, AFirstSettingsChangeThatFailsLeavesNoSettingWithoutItsStep)
{
    const std::vector<QString> names = {"d", "b", "c", "a"};
    // From the one-frame view to the tiled one, two to a row: the switch
    // draws a view of another size.
    const auto prepare = [&](TChild& c) {
        Build(c, names, {});
        c.SetViewMode(1);
        c.UndoStack()->clear();
        c.MarkSaved();
    };
    TFrameSetSettings wanted;
    {
        TChild plain(nullptr, &Env, "NONAME1");
        prepare(plain);
        wanted = plain.Settings();
        wanted.NoInRow = 2;
        wanted.ViewMode = 0;
        plain.ApplySettings(wanted);
        ASSERT_FALSE(plain.TakeCommandError());
        ASSERT_EQ(plain.Settings(), wanted);
    }
    int changedAndUndoable = 0;
    bool finished = false;
    for (long failing = 0; failing < 10000 && !finished; ++failing) {
        SCOPED_TRACE(failing);
        TChild child(nullptr, &Env, "NONAME1");
        prepare(child);
        const TFrameSetSettings before = child.Settings();
        ASSERT_NE(before, wanted);
        std::exception_ptr error;
        const bool failed = FailingRun(failing, error, [&] { child.ApplySettings(wanted); });
        EXPECT_FALSE(child.TakeCommandError()) << "an error kept besides the thrown one";
        if (!failed) {
            EXPECT_FALSE(error);
            EXPECT_EQ(child.Settings(), wanted);
            EXPECT_GT(changedAndUndoable, 0) << "no failure came after a change";
            finished = true;
            continue;
        }
        ASSERT_TRUE(error);
        if (child.Settings() == before)
            continue;
        ++changedAndUndoable;
        ASSERT_TRUE(child.UndoStack()->canUndo());
        child.UndoStack()->undo();
        EXPECT_FALSE(child.TakeCommandError());
        EXPECT_EQ(child.Settings(), before) << "a setting changed with no step to take it back";
    }
    EXPECT_TRUE(finished) << "no run without a failure";
}

// A view mode switched whose redraw fails (a view far too large to build),
// alone and with another setting: the mode is set by then, so it is a step
// on the stack, and one undo takes the whole change back.
TEST_F(UndoFailure, AViewModeWhoseRedrawFailsIsStillAStepToUndo)
{
    for (const int perRow : {7, 2}) {
        SCOPED_TRACE(perRow);
        TChild child(nullptr, &Env, "NONAME1");
        Build(child, {"d", "b", "c", "a"}, {});
        child.SetViewMode(1);
        child.UndoStack()->clear();
        const TFrameSetSettings before = child.Settings();
        ASSERT_EQ(before.NoInRow, 7);
        TFrameSetSettings wanted = before;
        wanted.NoInRow = perRow;
        wanted.ViewMode = 0;
        Internals(child).FFrameWidth = Internals(child).FFrameHeight = 1 << 15;
        EXPECT_THROW(child.ApplySettings(wanted), Exception);
        EXPECT_FALSE(child.TakeCommandError()) << "the error is thrown, not kept";
        EXPECT_EQ(child.Settings(), wanted);
        ASSERT_TRUE(child.UndoStack()->canUndo());
        EXPECT_EQ(child.UndoStack()->undoText(), perRow == 7 ? "View mode" : "Frames per row, View mode");
        child.UndoStack()->undo();
        // Its redraw fails too, and is kept for the error box.
        EXPECT_TRUE(child.TakeCommandError());
        EXPECT_EQ(child.Settings(), before);
    }
}

// A group whose later child fails while the group is undone or redone: the
// children already run go back, so the group is all or nothing.
TEST_F(UndoFailure, AGroupThatFailsMidwayPutsBackTheChildrenAlreadyRun)
{
    TMenuRecorder host;
    TChild child(&host, &Env, "NONAME1");
    Build(child, {"d", "b", "c", "a", "e"}, {});
    child.BeginChanges("Tidy");
    child.SortFrames();
    child.SelectRow(1, true);
    child.SelectRow(3, true);
    child.DeleteSelection();
    child.ReverseFrames();
    child.EndChanges();
    ASSERT_EQ(child.UndoStack()->count(), 1);
    ASSERT_EQ(child.UndoStack()->command(0)->childCount(), 3);
    ASSERT_EQ(child.UndoStack()->undoText(), "Tidy");
    const TState done = StateOf(child);

    for (const bool redo : {false, true}) {
        SCOPED_TRACE(redo ? "redo" : "undo");
        if (redo)
            child.UndoStack()->undo();
        const TState before = StateOf(child);
        int midway = 0;
        for (long failing = 0;; ++failing) {
            SCOPED_TRACE(failing);
            ASSERT_LT(failing, 10000);
            host.Seen.clear();
            bool thrown = false;
            const bool failed = FailingAllocation(failing, [&] {
                try {
                    redo ? child.UndoStack()->redo() : child.UndoStack()->undo();
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            });
            if (!failed)
                break;
            if (!thrown) {
                // Only showing the change failed: done.
                ASSERT_TRUE(child.TakeCommandError());
                redo ? child.UndoStack()->undo() : child.UndoStack()->redo();
                ASSERT_EQ(StateOf(child), before);
                continue;
            }
            // A child had made its change when another failed.
            if (!host.Seen.empty())
                ++midway;
            EXPECT_FALSE(child.TakeCommandError());
            ASSERT_EQ(StateOf(child), before);
        }
        EXPECT_GE(midway, 2) << "failures after a child was run";
        EXPECT_FALSE(child.TakeCommandError());
        if (redo) {
            EXPECT_EQ(StateOf(child), done);
        } else {
            // The rows before the group, and a redo that works.
            EXPECT_EQ(StateOf(child).Index, 0);
            EXPECT_EQ(child.FrameCount(), 5);
            EXPECT_EQ(RowTexts(child.List()), (QStringList{"d", "b", "c", "a", "e"}));
            child.UndoStack()->redo();
            EXPECT_EQ(StateOf(child), done);
        }
    }
}

// When a group's put-back fails too, a child may run twice in the same
// direction: it takes no frame away from the step, and the frames come back
// whole with the next step the other way.
TEST_F(UndoFailure, AStepRunTwiceTheSameWayKeepsItsFrames)
{
    const struct {
        const char* Name;
        std::function<void(UndoFailure&, TChild&)> Make;
        bool Redo;  // runs the redo twice, after an undo
    } cases[] = {
        {"add undone", [](UndoFailure&, TChild& c) { c.AddFrames(NewFrames(c, 3)); }, false},
        {"delete redone", [](UndoFailure&, TChild& c) { Build(c, {"a", "b", "c"}, {0, 2}); c.DeleteSelection(); }, true},
        {"import undone", [this](UndoFailure&, TChild& c) { Import(c); }, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TChild child(nullptr, &Env, "NONAME1");
        k.Make(*this, child);
        TUndoStack& stack = *child.UndoStack();
        if (k.Redo)
            stack.undo();
        const TState before = StateOf(child);
        // The step itself, as a group's put-back reaches it.
        TUndoStep* step = const_cast<TUndoStep*>(stack.command(stack.index() - (k.Redo ? 0 : 1)));
        if (step->childCount() > 0)
            step = const_cast<TUndoStep*>(step->child(0));
        k.Redo ? step->redo() : step->undo();
        const TState once = StateOf(child);
        k.Redo ? step->redo() : step->undo();
        EXPECT_EQ(StateOf(child).Rows, once.Rows);
        EXPECT_EQ(StateOf(child).FrameCount, once.FrameCount);
        k.Redo ? step->undo() : step->redo();
        EXPECT_FALSE(child.TakeCommandError());
        EXPECT_EQ(StateOf(child), before);
    }
}

}  // namespace
