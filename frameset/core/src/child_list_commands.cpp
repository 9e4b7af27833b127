// The frame list's commands on the document: sort, reverse, rotate, clear
// the selection and delete. Each works on the whole list in one pass (or
// one sort), so a set of tens of thousands of frames stays instant; the
// window only asks its questions and calls these.
#include "frameset/frame_set.h"

// Reordering or deleting frames is a change worth saving: it marks the set
// modified, so closing asks about it.
void TChild::MarkModified()
{
    FModified = true;
    FHost->UpdateMenuItems(this);
}

void TChild::RefreshAfterReorder()
{
    RenderView();
    UpdateButtons();
}

std::vector<const TXBitmap*> TChild::FrameOrder() const
{
    std::vector<const TXBitmap*> order;
    order.reserve(size_t(IDLB_Bitmaps.Count()));
    for (int i = 0; i < IDLB_Bitmaps.Count(); ++i)
        if (const TXBitmap* frame = IDLB_Bitmaps.Frame(i))
            order.push_back(frame);
    return order;
}

void TChild::SortOnName()
{
    const auto before = FrameOrder();
    IDLB_Bitmaps.SortOnName();
    if (FrameOrder() != before)
        MarkModified();
    RefreshAfterReorder();
}

void TChild::ReverseList()
{
    const bool moves = IDLB_Bitmaps.Count() > 1;
    IDLB_Bitmaps.Reverse();
    if (moves)
        MarkModified();
    RefreshAfterReorder();
}

void TChild::RotateOne(bool back)
{
    if (IDLB_Bitmaps.Count() >= 2) {
        if (back)
            IDLB_Bitmaps.RotateBack(1);
        else
            IDLB_Bitmaps.RotateForward(1);
        MarkModified();
    }
    RefreshAfterReorder();
}

void TChild::RotateBySteps(bool back, int32_t steps)
{
    const int32_t n = FFrameCount;
    const int32_t k = n > 0 ? steps % n : 0;
    if (k > 0 && IDLB_Bitmaps.Count() >= 2) {
        if (back)
            IDLB_Bitmaps.RotateBack(k);
        else
            IDLB_Bitmaps.RotateForward(k);
        MarkModified();
    }
    RefreshAfterReorder();
}

void TChild::ClearSelection()
{
    IDLB_Bitmaps.ClearSelection();
    UpdateButtons();
}

std::vector<FrameList::TakenRow> TChild::DeleteSelection()
{
    std::vector<FrameList::TakenRow> removed = DeleteSelected();
    if (!removed.empty())
        MarkModified();
    return removed;
}
