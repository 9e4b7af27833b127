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

bool TChildWindow::CanUndo() const { return StepsAllowed() && FChild->UndoStack()->canUndo(); }

bool TChildWindow::CanRedo() const { return StepsAllowed() && FChild->UndoStack()->canRedo(); }

bool TChildWindow::Undo()
{
    if (!CanUndo())
        return false;
    // The animation shows the set as it is; the step changes what it shows.
    if (FChild->Animating())
        FChild->SetAnimating(false);
    FChild->UndoStack()->undo();
    // The step keeps what went wrong for the caller, outside Qt's code.
    if (std::exception_ptr error = FChild->TakeCommandError())
        std::rethrow_exception(error);
    return true;
}

bool TChildWindow::Redo()
{
    if (!CanRedo())
        return false;
    if (FChild->Animating())
        FChild->SetAnimating(false);
    FChild->UndoStack()->redo();
    if (std::exception_ptr error = FChild->TakeCommandError())
        std::rethrow_exception(error);
    return true;
}
