// The frame list's commands: sort, reverse, rotate, clear the selection,
// delete, and moving the selected frames with the right button.
#include "frameset/ui/child_window.h"

#include "frameset/ui/dialogs.h"
#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/steps_dialog.h"
#include "frameset/utilities.h"

#include <QLineEdit>

// ---------------------------------------------------------------- frame list commands

void TChildWindow::IDTB_SortClick() { FChild->SortFrames(); }

void TChildWindow::IDTB_ReverseClick() { FChild->ReverseFrames(); }

void TChildWindow::IDTB_BackOneClick() { FChild->RotateOne(true); }

void TChildWindow::IDTB_ForwardOneClick() { FChild->RotateOne(false); }

void TChildWindow::IDTB_BackXClick() { RotateBySteps(true); }

void TChildWindow::IDTB_ForwardXClick() { RotateBySteps(false); }

// A count that is no number ends the command with the conversion error,
// before anything changes.
void TChildWindow::RotateBySteps(bool back)
{
    // With fewer than two frames Forward X ends before the dialog appears; Back X is not tested
    // here.
    if (!back && FChild->FrameCount() < 2)
        return;
    TNoForm& form = TNoForm::Instance();
    form.setWindowTitle(back ? "Back..." : "Forward...");
    form.IDED_NoSteps->setText("2");
    if (form.ShowModal() != TModalResult::Ok)
        return;
    // The text is converted before the core is called, and a failure travels up to the Guard that
    // AddListButton put around the click.
    FChild->RotateBySteps(back, StrToInt(form.IDED_NoSteps->text()));
}

void TChildWindow::IDTB_ClearSelectionClick() { FChild->ClearSelection(); }

void TChildWindow::IDTB_DeleteClick()
{
    // The question depends on the ConfirmOnDelete setting; when that is off, the selection is
    // deleted at once.
    if (FChild->Environment().ConfirmOnDelete &&
        Dialogs::Current().MessageDlg(ConfirmTitle, "Are you sure you want to delete?", TMsgDlgType::Confirmation) !=
            TModalResult::Yes)
        return;
    // The removed frames are dropped here.
    FChild->DeleteSelection();
    FChild->UpdateButtons();
}

void TChildWindow::IDLB_BitmapsClick() { FChild->UpdateButtons(); }

void TChildWindow::IDLB_BitmapsKeyDown()
{
    // The Delete key asks regardless of ConfirmOnDelete, but not when nothing is selected.
    if (FChild->List().SelCount() == 0)
        return;
    if (Dialogs::Current().MessageDlg(ConfirmTitle, "Are you sure?", TMsgDlgType::Confirmation) != TModalResult::Yes)
        return;
    FChild->DeleteSelection();
}

// ---------------------------------------------------------------- moving frames with the right button

void TChildWindow::IDLB_BitmapsMouseDown(Qt::MouseButton button, int row)
{
    if (button != Qt::RightButton)
        return;
    // The core decides whether a drag starts from this row, and the cursor changes only if it
    // does.
    if (FChild->DragPress(row))
        IDLB_Bitmaps->SetDragCursor(true);
}

void TChildWindow::IDLB_BitmapsMouseMove(Qt::MouseButtons buttons, int row)
{
    // The button alone is not enough, since a right press may have started no drag.
    if (!(buttons & Qt::RightButton) || !FChild->Dragging())
        return;
    FChild->DragMove(row);
}

void TChildWindow::IDLB_BitmapsMouseUp(Qt::MouseButton button, int row)
{
    if (button != Qt::RightButton || !FChild->Dragging())
        return;
    // The cursor has to be put back on both paths, or a failed drop would leave the drag cursor
    // over the list. The error is passed on to the Guard around the signal, and the buttons are
    // updated only after a drop that succeeded.
    try {
        FChild->DragDrop(row);
    } catch (...) {
        IDLB_Bitmaps->SetDragCursor(false);
        throw;
    }
    IDLB_Bitmaps->SetDragCursor(false);
    FChild->UpdateButtons();
}
