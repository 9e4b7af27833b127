// The frame list's commands on the document: sort, reverse, rotate, clear
// the selection and delete. Each works on the whole list in one pass (or
// one sort), so a set of tens of thousands of frames stays instant; the
// window only asks its questions and calls these. Each is one command that
// an undo takes back.
#include "frameset/frame_set.h"

#include "frame_set_command.h"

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
    order.reserve(size_t(FList.Count()));
    for (int i = 0; i < FList.Count(); ++i)
        if (const TXBitmap* frame = FList.Frame(i))
            order.push_back(frame);
    return order;
}

void TChild::SortFrames()
{
    Execute(std::make_unique<TReorderCommand>(*this, QStringLiteral("Sort"), [this] {
        const auto before = FrameOrder();
        FList.SortOnName();
        if (FrameOrder() != before)
            MarkModified();
        RefreshAfterReorder();
    }));
}

void TChild::ReverseFrames()
{
    Execute(std::make_unique<TReorderCommand>(*this, QStringLiteral("Reverse"), [this] {
        const bool moves = FList.Count() > 1;
        FList.Reverse();
        if (moves)
            MarkModified();
        RefreshAfterReorder();
    }));
}

void TChild::RotateOne(bool back)
{
    Execute(std::make_unique<TReorderCommand>(*this, back ? QStringLiteral("Back one") : QStringLiteral("Forward one"),
                                              [this, back] {
                                                  if (FList.Count() >= 2) {
                                                      if (back)
                                                          FList.RotateBack(1);
                                                      else
                                                          FList.RotateForward(1);
                                                      MarkModified();
                                                  }
                                                  RefreshAfterReorder();
                                              }));
}

void TChild::RotateBySteps(bool back, int32_t steps)
{
    const int32_t n = FFrameCount;
    const int32_t k = n > 0 ? steps % n : 0;
    const QString text = QString(back ? (k == 1 ? "Back %1 step" : "Back %1 steps")
                                      : (k == 1 ? "Forward %1 step" : "Forward %1 steps"))
                             .arg(k);
    Execute(std::make_unique<TReorderCommand>(*this, text, [this, back, k] {
        if (k > 0 && FList.Count() >= 2) {
            if (back)
                FList.RotateBack(k);
            else
                FList.RotateForward(k);
            MarkModified();
        }
        RefreshAfterReorder();
    }));
}

void TChild::ClearSelection()
{
    Execute(std::make_unique<TReorderCommand>(*this, QStringLiteral("Clear selection"), [this] {
        FList.ClearSelection();
        UpdateButtons();
    }));
}

int TChild::DeleteSelection()
{
    const int32_t before = FFrameCount;
    Execute(std::make_unique<TDeleteFramesCommand>(*this, true));
    return before - FFrameCount;
}
