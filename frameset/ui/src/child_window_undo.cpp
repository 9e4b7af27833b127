// The frame-set window's side of undo and redo: when a step may be taken,
// and the modified flag kept in line with the document's undo stack.

#include "frameset/ui/child_window.h"

#include "frameset/ui/error_edge.h"

#include <QUndoStack>

void TChildWindow::ConnectUndoStack()
{
    QUndoStack* stack = FChild->UndoStack();
    // Back at the state last saved or loaded, the set is unmodified again;
    // away from it, the steps themselves say whether they modified it (a
    // view-mode change does not), so nothing is set here then. A step
    // done, undone or redone also changes what the Edit commands show.
    connect(stack, &QUndoStack::indexChanged, this, Guard([this] {
        if (FChild->UndoStack()->isClean())
            FChild->FModified = false;
        UpdateMenuItems(FChild.get());
    }));
}

bool TChildWindow::StepsAllowed() const
{
    // A pending import owns the view image and waits for its own OK or
    // Cancel; a drag holds frames outside the list. Both must finish first.
    return !FChild->FImportPending && !FChild->FDragging;
}

bool TChildWindow::CanUndo() const { return StepsAllowed() && FChild->UndoStack()->canUndo(); }

bool TChildWindow::CanRedo() const { return StepsAllowed() && FChild->UndoStack()->canRedo(); }

bool TChildWindow::Undo()
{
    if (!CanUndo())
        return false;
    // The animation shows the set as it is; the step changes what it shows.
    if (FChild->FAnimating)
        FChild->SetAnimating(false);
    FChild->UndoStack()->undo();
    return true;
}

bool TChildWindow::Redo()
{
    if (!CanRedo())
        return false;
    if (FChild->FAnimating)
        FChild->SetAnimating(false);
    FChild->UndoStack()->redo();
    return true;
}
