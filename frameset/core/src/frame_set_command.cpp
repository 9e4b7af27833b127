// The commands that change a frame set, each with its way back.
#include "frame_set_command.h"

#include "frameset/frame_set.h"
#include "frameset/import.h"
#include "frameset/parallel.h"

#include <algorithm>
#include <unordered_map>

#ifdef __GLIBC__
#include <malloc.h>
#endif

// ---------------------------------------------------------------- the document's side

void TChild::Execute(std::unique_ptr<TFrameSetCommand> command)
{
    // A failure in showing a change already made is kept by the step and
    // thrown once the step is on the stack, so the change can be undone.
    const std::exception_ptr earlier = TakeCommandError();
    try {
        Push(std::move(command));
    } catch (...) {
        FCommandError = earlier;
        throw;
    }
    const std::exception_ptr failed = TakeCommandError();
    FCommandError = earlier;
    if (failed)
        std::rethrow_exception(failed);
}

void TChild::Push(std::unique_ptr<TFrameSetCommand> command)
{
    command->FModifiedBefore = FModified;
    // Whether the change itself marks the set shows only from a clear flag.
    WriteModified(false);
    bool changed = false;
    try {
        changed = command->Apply();
    } catch (...) {
        // A failure leaves here before anything is pushed.
        WriteModified(command->FModifiedBefore || FModified);
        throw;
    }
    command->FMarks = FModified;
    WriteModified(command->FModifiedBefore || command->FMarks);
    command->FModifiedAfter = FModified;
    if (!changed)
        return;
    command->FPushing = true;
    std::unique_ptr<TUndoStep> step = std::move(command);
    try {
        if (FGroupDepth > 0 && !FGroupOpen) {
            FUndoStack->beginMacro(FGroupText);
            FGroupOpen = true;
        }
        FUndoStack->push(std::move(step));
    } catch (...) {
        // No room for the step (the stack holds it only once it has some):
        // the change is taken back, so nothing is done that cannot be
        // undone, and a delete's frames are not lost with the step.
        if (step) {
            auto* made = static_cast<TFrameSetCommand*>(step.get());
            made->FPushing = false;
            try {
                made->undo();
            } catch (...) {
            }
        }
        throw;
    }
}

namespace {

// A step marks the set when it, or any step of its group, did; a step
// that is not one of the document's own counts as a change.
bool StepMarks(const TUndoStep* step)
{
    if (auto* c = dynamic_cast<const TFrameSetCommand*>(step)) {
        if (c->Marks())
            return true;
    } else if (step->childCount() == 0) {
        return true;
    }
    for (int i = 0; i < step->childCount(); ++i)
        if (StepMarks(step->child(i)))
            return true;
    return false;
}

}  // namespace

bool TChild::ModifiedByStack() const
{
    const int clean = FUndoStack->cleanIndex();
    const int index = FUndoStack->index();
    if (clean < 0)
        return true;
    for (int i = std::min(clean, index); i < std::max(clean, index); ++i)
        if (StepMarks(FUndoStack->command(i)))
            return true;
    return false;
}

void TChild::BeginChanges(const QString& text)
{
    if (FGroupDepth++ == 0)
        FGroupText = text;
}

void TChild::EndChanges()
{
    if (FGroupDepth == 0 || --FGroupDepth > 0)
        return;
    if (FGroupOpen) {
        FGroupOpen = false;
        FUndoStack->endMacro();
    }
}

void TChild::KeepCommandError(std::exception_ptr error)
{
    if (!FCommandError)
        FCommandError = error;
}

std::exception_ptr TChild::TakeCommandError()
{
    std::exception_ptr error = FCommandError;
    FCommandError = nullptr;
    return error;
}

// ---------------------------------------------------------------- TFrameSetCommand

void TFrameSetCommand::Run(void (TFrameSetCommand::*step)(), bool modified)
{
    // Rows held by a drag would be no frame of either state.
    if (FChild.Dragging())
        FChild.DragCancel();
    // A failure leaves the set as it was and reaches the stack.
    (this->*step)();
    FChild.WriteModified(modified);
    After([this] { FChild.Host()->UpdateMenuItems(&FChild); });
}

void TFrameSetCommand::AfterRowsShown()
{
    After([this] { FChild.RenderView(); });
    After([this] { FChild.UpdateButtons(); });
}

void TFrameSetCommand::redo()
{
    if (FPushing) {
        FPushing = false;
        return;
    }
    Run(&TFrameSetCommand::Reapply, FModifiedAfter);
}

void TFrameSetCommand::undo() { Run(&TFrameSetCommand::Revert, FModifiedBefore); }

// ---------------------------------------------------------------- reorder

namespace {

// The rows as they stand, a drag's placeholder left out.
FrameList::TArrangement FramesOnly(const FrameList& list)
{
    FrameList::TArrangement a = list.Arrangement();
    for (size_t i = a.Frames.size(); i-- > 0;) {
        if (!a.Frames[i]) {
            a.Frames.erase(a.Frames.begin() + ptrdiff_t(i));
            a.Selected.erase(a.Selected.begin() + ptrdiff_t(i));
        }
    }
    return a;
}

}  // namespace

bool TReorderCommand::Apply()
{
    FBefore = FramesOnly(FChild.FList);
    // Room for the rows after, made before anything moves, so recording
    // them cannot fail once they have (a drag's placeholder may go).
    const FrameList& list = FChild.FList;
    FAfter.Frames.reserve(size_t(list.Count()) + 1);
    FAfter.Selected.reserve(size_t(list.Count()) + 1);
    std::exception_ptr failed;
    try {
        FChange();
    } catch (...) {
        failed = std::current_exception();
    }
    list.Arrangement(FAfter);
    if (failed) {
        // Failed before the rows moved: nothing was done.
        if (FAfter == FBefore)
            std::rethrow_exception(failed);
        // Failed after (in the redraw): the move is kept as a step that can
        // be undone, and marks the set as a move does; the error is thrown
        // once the step is on the stack.
        FChild.KeepCommandError(failed);
        if (FAfter.Frames != FBefore.Frames)
            After([this] { FChild.MarkModified(); });
    }
    return FAfter != FBefore;
}

void TReorderCommand::Show(const FrameList::TArrangement& rows)
{
    FChild.FList.Arrange(rows);
    AfterRowsShown();
}

void TReorderCommand::Reapply() { Show(FAfter); }

void TReorderCommand::Revert() { Show(FBefore); }

// ---------------------------------------------------------------- delete

namespace {

QString DeleteText(size_t frames)
{
    return frames == 1 ? QStringLiteral("Delete 1 frame") : QString("Delete %1 frames").arg(frames);
}

}  // namespace

bool TDeleteFramesCommand::Apply()
{
    // Everything that may fail comes before the rows are taken or after
    // they are held here: once taken, the frames stay with the step.
    const size_t selected = size_t(FChild.FList.SelCount());
    FFrames.clear();
    FFrames.reserve(selected);
    setText(DeleteText(selected));
    FRows = FChild.TakeFrameRows(nullptr);
    for (const std::unique_ptr<TXBitmap>& frame : FRows.Frames)
        FFrames.push_back(frame.get());
    if (FRows.size() != selected)
        After([this] { setText(DeleteText(FRows.size())); });
    if (FMarks && !FRows.empty())
        After([this] { FChild.MarkModified(); });
    After([this] { FChild.AfterRowsChanged(); });
    return !FRows.empty();
}

void TDeleteFramesCommand::Reapply()
{
    FrameList::TakenRows taken = FChild.TakeFrameRows(&FFrames);
    // Redone twice (a group's put-back that failed): the rows stay held.
    if (FRows.empty())
        FRows = std::move(taken);
    AfterRowsShown();
}

void TDeleteFramesCommand::Revert()
{
    const int32_t n = int32_t(FRows.size());
    FChild.FList.PutBack(FRows, true);
    FChild.FFrameCount += n;
    AfterRowsShown();
}

// ---------------------------------------------------------------- add

QString TAddFramesCommand::Caption(size_t count)
{
    return count == 1 ? QStringLiteral("Add 1 frame") : QString("Add %1 frames").arg(count);
}

TAddFramesCommand::TAddFramesCommand(TChild& child, std::vector<std::unique_ptr<TXBitmap>> frames)
    : TFrameSetCommand(child, Caption(frames.size())), FHeld(std::move(frames))
{
    for (const std::unique_ptr<TXBitmap>& frame : FHeld)
        FFrames.push_back(frame.get());
}

void TAddFramesCommand::Insert()
{
    const int32_t added = int32_t(FHeld.size());
    // All or none; on failure the frames stay held.
    FChild.FList.AddRows(FHeld);
    FHeld.clear();
    if (FWasEmpty && FChild.FList.Count() > 0) {
        FChild.FFrameWidth = FChild.FList.Frame(0)->Width();
        FChild.FFrameHeight = FChild.FList.Frame(0)->Height();
    }
    FChild.FFrameCount += added;
}

bool TAddFramesCommand::Apply()
{
    FWasEmpty = FChild.FFrameCount == 0;
    FOldWidth = FChild.FFrameWidth;
    FOldHeight = FChild.FFrameHeight;
    const bool any = !FHeld.empty();
    Insert();
    FChild.WriteModified(true);
    FChild.Host()->UpdateMenuItems(&FChild);
    FChild.UpdateButtons();
    return any;
}

void TAddFramesCommand::Reapply()
{
    Insert();
    AfterRowsShown();
}

void TAddFramesCommand::Revert()
{
    // Held again in the order they were added, for the same places on
    // redo. The room and each frame's place come first: once the rows are
    // out, nothing may fail, or frames would be lost.
    std::vector<std::unique_ptr<TXBitmap>> held(FFrames.size());
    std::unordered_map<const TXBitmap*, size_t> place;
    place.reserve(FFrames.size());
    for (size_t i = 0; i < FFrames.size(); ++i)
        place.emplace(FFrames[i], i);
    FrameList::TakenRows rows = FChild.TakeFrameRows(&FFrames);
    for (std::unique_ptr<TXBitmap>& frame : rows.Frames)
        held[place.find(frame.get())->second] = std::move(frame);
    // Undone twice (a group's put-back that failed): what is held stays.
    for (size_t i = 0; i < held.size() && FHeld.size() == held.size(); ++i)
        if (!held[i])
            held[i] = std::move(FHeld[i]);
    FHeld = std::move(held);
    if (FWasEmpty) {
        FChild.FFrameWidth = FOldWidth;
        FChild.FFrameHeight = FOldHeight;
    }
    AfterRowsShown();
}

// ---------------------------------------------------------------- settings

bool TSettingsCommand::Apply()
{
    TFrameSetSettings stored = FAfter;
    stored.ViewMode = FChild.FViewMode;
    FChild.StoreSettings(stored);
    // The mode is set before the view is drawn in it: a failed redraw is
    // kept, so the step still goes on the stack and can take it back.
    After([this] { FChild.SwitchViewMode(FAfter.ViewMode); });
    return FBefore != FAfter;
}

void TSettingsCommand::Show(const TFrameSetSettings& s)
{
    FChild.StoreSettings(s);
    After([this] { FChild.RenderView(); });
    // The toolbox shows what the window now holds.
    After([this] { FChild.Host()->TransferData(false); });
}

// ---------------------------------------------------------------- import

void TImportCommand::StoreCounts(const TCut& c)
{
    FChild.FFrameCount = c.Count;
    FChild.FFrameWidth = c.FrameWidth;
    FChild.FFrameHeight = c.FrameHeight;
    FChild.FRowCount = c.Rows;
    FChild.FNoInRow = c.NoInRow;
}

TImportGrid TImportCommand::Grid() const
{
    return TImportGrid{FCut.X, FCut.Y, FCut.FrameWidth * FCut.NoInRow, FCut.FrameHeight * FCut.Rows, FCut.NoInRow,
                       FCut.Rows};
}

std::pair<int64_t, int64_t> TImportCommand::CutColumns(int64_t y) const
{
    const int64_t fh = FCut.FrameHeight, fw = FCut.FrameWidth;
    const int64_t perRow = std::max(FCut.NoInRow, 1);
    if (FCut.Count <= 0 || fh < 1 || y < FCut.Y)
        return {0, 0};
    const int64_t row = (y - FCut.Y) / fh;
    const int64_t full = FCut.Count / perRow;
    const int64_t cells = row < full ? perRow : row == full ? FCut.Count % perRow : 0;
    if (cells == 0)
        return {0, 0};
    const int64_t first = std::clamp<int64_t>(FCut.X, 0, FWidth);
    return {first, std::clamp<int64_t>(FCut.X + cells * fw, first, FWidth)};
}

void TImportCommand::TakeRest(const Bitmap& picture)
{
    FWidth = picture.Width();
    FHeight = picture.Height();
    size_t count = 0;
    for (int y = 0; y < FHeight; ++y) {
        const auto [first, last] = CutColumns(y);
        count += size_t(FWidth - (last - first));
    }
    FRest = std::make_unique_for_overwrite<uint32_t[]>(count);
    uint32_t* out = FRest.get();
    for (int y = 0; y < FHeight; ++y) {
        const auto [first, last] = CutColumns(y);
        const uint32_t* row = picture.ScanLine(y);
        out = std::copy(row, row + first, out);
        out = std::copy(row + last, row + FWidth, out);
    }
}

void TImportCommand::PutRestBack(Bitmap& picture) const
{
    const uint32_t* in = FRest.get();
    for (int y = 0; y < FHeight; ++y) {
        const auto [first, last] = CutColumns(y);
        uint32_t* row = picture.ScanLine(y);
        std::copy(in, in + first, row);
        in += first;
        std::copy(in, in + (FWidth - last), row + last);
        in += FWidth - last;
    }
}

void GiveBackFreeHeap()
{
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

void PasteCells(Bitmap& picture, const TXBitmap::TBlockHold& frames, int64_t x0, int64_t y0, int32_t perRow,
                size_t first)
{
    const int64_t k = std::max(perRow, 1);
    const int64_t begin = int64_t(std::min(first, frames.Count()));
    ParallelFor(int64_t(frames.Count()) - begin, 256, [&](int64_t from, int64_t to) {
        for (int64_t i = begin + from; i < begin + to; ++i) {
            const Bitmap& frame = *frames.Frame(size_t(i));
            const int64_t x = x0 + (i % k) * frame.Width();
            const int64_t y = y0 + (i / k) * frame.Height();
            // Clipped to the picture; a cell whose edges saturate lies outside it.
            picture.CopyRect(TRect{Saturate(x), Saturate(y), Saturate(x + frame.Width()), Saturate(y + frame.Height())},
                             frame, TRect{0, 0, frame.Width(), frame.Height()});
        }
    });
}

bool TImportCommand::Apply()
{
    TChild& c = FChild;
    FOld = TCut{c.FFrameCount, c.FFrameWidth, c.FFrameHeight, c.FRowCount, c.FNoInRow, 0, 0};
    // The grid's outlines go: those of the tiles left over now, those of
    // the cut's cells as they are cut, while their pixels are at hand.
    TImport::DrawOutlines(c.FImage, Grid(), FCut.Count);
    bool cellsOutlined = true;
    try {
        TakeRest(c.FImage);
        StoreCounts(FCut);
        // A failed cut leaves the cells' pixels in place, not always the rest.
        FCutOrder = c.SliceImage(FCut.X, FCut.Y, &cellsOutlined);
        GiveBackFreeHeap();
    } catch (...) {
        StoreCounts(FOld);
        if (FRest)
            PutRestBack(c.FImage);
        // The whole grid as it was before OK.
        TImport::DrawOutlines(c.FImage, Grid(), cellsOutlined ? FCut.Count : 0);
        throw;
    }
    c.FImportPending = false;
    c.WriteModified(true);
    c.Host()->UpdateMenuItems(&c);
    c.UpdateButtons();
    return true;
}

void TImportCommand::Revert()
{
    TChild& c = FChild;
    // The picture as it was before OK, built before anything changes.
    const std::vector<const TXBitmap*> cut = FCutOrder.Frames();
    Bitmap picture;
    picture.SetSizeUninitialized(FWidth, FHeight);
    PasteCells(picture, FCutOrder, FCut.X, FCut.Y, FCut.NoInRow);
    PutRestBack(picture);
    TImport::DrawOutlines(picture, Grid());
    // The rows go all or none; after them only what shows the change may fail.
    FrameList::TakenRows taken = c.TakeFrameRows(&cut);
    // Undone twice (a group's put-back that failed): the rows stay held.
    if (FRows.empty())
        FRows = std::move(taken);
    After([&c] { c.RenderView(); });
    StoreCounts(FOld);
    c.FImportPending = true;
    c.FImage = std::move(picture);
    After([&c] { c.NotifyImage(); });
    After([&c] { c.UpdateButtons(); });
    After([&c] { c.NotifyImportState(); });
}

void TImportCommand::Reapply()
{
    TChild& c = FChild;
    // All or none: on failure the frames stay with the step for its undo.
    c.FList.AddRows(FRows.Frames);
    FRows = {};
    StoreCounts(FCut);
    c.FImportPending = false;
    After([&c] { c.RenderView(); });
    After([&c] { c.UpdateButtons(); });
    After([&c] { c.NotifyImportState(); });
}
