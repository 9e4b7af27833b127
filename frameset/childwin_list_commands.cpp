// The frame list's commands: sort, reverse, rotate, clear the selection,
// delete, and moving the selected frames with the right button.
#include "frameset/childwin.h"

#include "frameset/dialogs.h"
#include "frameset/frame_list_view.h"
#include "frameset/nodlg.h"
#include "frameset/utilities.h"

#include <QLineEdit>
#include <vector>

namespace {

// The frames in row order: tells whether a list command changed anything.
// A drag's placeholder row holds no frame and is no part of the order.
std::vector<const TXBitmap*> FrameOrder(const FrameList& list)
{
    std::vector<const TXBitmap*> order;
    order.reserve(size_t(list.Count()));
    for (int i = 0; i < list.Count(); ++i)
        if (const TXBitmap* frame = list.Frame(i))
            order.push_back(frame);
    return order;
}

}  // namespace

// ---------------------------------------------------------------- frame list commands

// Reordering or deleting frames is a change worth saving: it marks the set
// modified, so closing asks about it.
void TChildWindow::RefreshAfterReorder()
{
    FChild->RenderView();
    FChild->UpdateButtons();
}

void TChildWindow::IDTB_SortClick()
{
    FrameList& list = FChild->IDLB_Bitmaps;
    const auto before = FrameOrder(list);
    list.BeginUpdate();
    list.SetSorted(true);
    list.SetSorted(false);
    // A list that kept itself sorted is rebuilt all the same: no row stays selected.
    list.ClearSelection();
    list.EndUpdate();
    if (FrameOrder(list) != before) {
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    RefreshAfterReorder();
}

void TChildWindow::IDTB_ReverseClick()
{
    FrameList& list = FChild->IDLB_Bitmaps;
    const int n = list.Count();
    list.BeginUpdate();
    for (int k = n - 1; k >= 1; --k)
        list.Move(0, k);
    list.EndUpdate();
    if (n > 1) {
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    RefreshAfterReorder();
}

void TChildWindow::IDTB_BackOneClick()
{
    FrameList& list = FChild->IDLB_Bitmaps;
    if (list.Count() >= 2) {
        list.Move(0, list.Count() - 1);
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    RefreshAfterReorder();
}

void TChildWindow::IDTB_ForwardOneClick()
{
    FrameList& list = FChild->IDLB_Bitmaps;
    if (list.Count() >= 2) {
        list.Move(list.Count() - 1, 0);
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    RefreshAfterReorder();
}

void TChildWindow::IDTB_BackXClick() { RotateBySteps(true); }

void TChildWindow::IDTB_ForwardXClick() { RotateBySteps(false); }

// Back by k moves the first k frames, in their order, to the end; Forward
// by k the last k to the front. Counts go modulo the frame count; zero and
// negative counts move nothing. A count that is no number ends the command
// with the conversion error, before anything changes.
void TChildWindow::RotateBySteps(bool back)
{
    if (!back && FChild->FFrameCount < 2)
        return;
    TNoForm& form = TNoForm::Instance();
    form.setWindowTitle(back ? "Back..." : "Forward...");
    form.IDED_NoSteps->setText("2");
    if (form.ShowModal() != TModalResult::Ok)
        return;
    const int32_t x = StrToInt(form.IDED_NoSteps->text());
    const int32_t n = FChild->FFrameCount;
    const int32_t k = n > 0 ? x % n : 0;
    FrameList& list = FChild->IDLB_Bitmaps;
    if (k > 0 && list.Count() >= 2) {
        if (back)
            list.RotateBack(k);
        else
            list.RotateForward(k);
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    RefreshAfterReorder();
}

void TChildWindow::IDTB_ClearSelectionClick()
{
    FChild->IDLB_Bitmaps.ClearSelection();
    FChild->UpdateButtons();
}

void TChildWindow::IDTB_DeleteClick()
{
    if (FChild->Environment().ConfirmOnDelete &&
        Dialogs::Current().MessageDlg(ConfirmTitle, "Are you sure you want to delete?", TMsgDlgType::Confirmation) !=
            TModalResult::Yes)
        return;
    const bool any = FChild->IDLB_Bitmaps.SelCount() > 0;
    FChild->DeleteSelected();
    if (any) {
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    FChild->UpdateButtons();
}

void TChildWindow::IDLB_BitmapsClick() { FChild->UpdateButtons(); }

void TChildWindow::IDLB_BitmapsKeyDown()
{
    if (FChild->IDLB_Bitmaps.SelCount() == 0)
        return;
    if (Dialogs::Current().MessageDlg(ConfirmTitle, "Are you sure?", TMsgDlgType::Confirmation) != TModalResult::Yes)
        return;
    FChild->DeleteSelected();
    FChild->FModified = true;
    UpdateMenuItems(FChild.get());
}

// ---------------------------------------------------------------- moving frames with the right button

void TChildWindow::IDLB_BitmapsMouseDown(Qt::MouseButton button, int row)
{
    if (button != Qt::RightButton)
        return;
    if (FChild->DragPress(row))
        IDLB_Bitmaps->SetDragCursor(true);
}

void TChildWindow::IDLB_BitmapsMouseMove(Qt::MouseButtons buttons, int row)
{
    if (!(buttons & Qt::RightButton) || !FChild->FDragging)
        return;
    FChild->DragMove(row);
}

void TChildWindow::IDLB_BitmapsMouseUp(Qt::MouseButton button, int row)
{
    if (button != Qt::RightButton || !FChild->FDragging)
        return;
    const auto before = FrameOrder(FChild->IDLB_Bitmaps);
    try {
        FChild->DragDrop(row);
    } catch (...) {
        IDLB_Bitmaps->SetDragCursor(false);
        throw;
    }
    IDLB_Bitmaps->SetDragCursor(false);
    if (FrameOrder(FChild->IDLB_Bitmaps) != before) {
        FChild->FModified = true;
        UpdateMenuItems(FChild.get());
    }
    FChild->UpdateButtons();
}
