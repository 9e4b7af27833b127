// The frame-set window's side of undo and redo: when a step may be taken,
// and the modified flag kept in line with the document's undo stack.

#include "frameset/ui/child_window.h"

#include "frameset/ui/error_edge.h"

#include <exception>

void TChildWindow::ConnectUndoStack()
{
    TUndoStack* stack = FChild->UndoStack();
    // Back at the state last saved or loaded the set is unmodified again,
    // and a step away from it marks it when one of the steps in between
    // marks the set (a view-mode step does not). A step done, undone or
    // redone also changes what the Edit commands show.
    connect(stack, &TUndoStack::indexChanged, this, Guard([this] {
        FChild->TakeModifiedFromStack();
        UpdateMenuItems(FChild.get());
    }));
}

bool TChildWindow::StepsAllowed() const
{
    // A pending import owns the view image and waits for its own OK or
    // Cancel; a drag holds frames outside the list. Both must finish first.
    return !FChild->ImportPending() && !FChild->Dragging();
}

namespace {

// Runs an undo or redo of `child`'s stack. A step that fails throws with
// the set and the index as they were; one that failed only after its
// change (a redraw) is done, and what went wrong was kept for here,
// outside Qt's code. Either way one error leaves, and nothing stays kept.
template <class F> void RunStep(TChild& child, F step)
{
    try {
        step();
    } catch (...) {
        // What a group's put-back kept goes with the failure.
        child.TakeCommandError();
        throw;
    }
    if (std::exception_ptr error = child.TakeCommandError())
        std::rethrow_exception(error);
}

}  // namespace

bool TChildWindow::CanUndo() const { return StepsAllowed() && FChild->UndoStack()->canUndo(); }

bool TChildWindow::CanRedo() const { return StepsAllowed() && FChild->UndoStack()->canRedo(); }

bool TChildWindow::Undo()
{
    if (!CanUndo())
        return false;
    // The animation shows the set as it is; the step changes what it shows.
    if (FChild->Animating())
        FChild->SetAnimating(false);
    RunStep(*FChild, [this] { FChild->UndoStack()->undo(); });
    return true;
}

bool TChildWindow::Redo()
{
    if (!CanRedo())
        return false;
    if (FChild->Animating())
        FChild->SetAnimating(false);
    RunStep(*FChild, [this] { FChild->UndoStack()->redo(); });
    return true;
}
