#include "frameset/frame_set.h"

#include "frame_set_command.h"
#include "frameset/exception.h"
#include "frameset/formats/image_formats.h"
#include "frameset/names.h"
#include "frameset/parallel.h"
#include "frameset/utilities.h"

#include <QScopeGuard>
#include <algorithm>

namespace {
// The frames of an exported animation are held at once: they obey the
// limit of a decoded file.
void CheckAnimationSize(int64_t width, int64_t height, int64_t frames)
{
    if (width > kMaxImagePixels || height > kMaxImagePixels / width || frames > kMaxImagePixels / (width * height))
        throw Exception(QString("An animation of %1 frames of %2 by %3 pixels is too large").arg(frames).arg(width).arg(height));
}
}  // namespace

// ---------------------------------------------------------------- TSelected

void TSelected::Clear()
{
    Frames.clear();
    Count = 0;
}

// ---------------------------------------------------------------- TChild

TChild::TChild(ChildHost* host, const TEnvironment* environment, const QString& caption)
    : FHost(host), FEnvironment(environment), FUndoStack(std::make_unique<TUndoStack>())
{
    static const ChildHost kNoHost;
    static const TEnvironment kDefaults;
    if (!FHost)
        FHost = const_cast<ChildHost*>(&kNoHost);
    if (!FEnvironment)
        FEnvironment = &kDefaults;

    // Each step holds the rows' order, or frames taken out: a bound keeps
    // a long session on a large set from growing without end.
    FImage.SetSize(1, 1);
    FAnimationTimer.SetEnabled(false);
    FAnimationTimer.SetInterval(25);
    FAnimationTimer.ConnectTimeout(&FNotices, [this] { emit FNotices.AnimationTick(); });

    FList.SetSorted(FEnvironment->AutomaticSort);
    FTitle = caption;
    FFilePath = caption;
    FSelected = std::make_unique<TSelected>();
    FNames.clear();
    SetCaption(caption);
    FPlaceholder = -1;
    FHasFileName = false;
    FNoInRow = 7;
    FBorder = 0;
    FUseBorder = true;
    FInterval = 25;
    FLoop = true;
    FCropX = 0;
    FCropY = 0;
    FCropWidth = 1;
    FCropHeight = 1;
    FHost->TransferData(false);
}

TChild::~TChild()
{
    // The commands hold frames of this set: they go first.
    FUndoStack.reset();
    FAnimationTimer.SetEnabled(false);
}

void TChild::SetCaption(const QString& caption)
{
    FCaption = caption;
    emit FNotices.CaptionChanged();
}

void TChild::NotifyImage() { emit FNotices.ImageChanged(); }

void TChild::NotifyImportState() { emit FNotices.ImportStateChanged(); }

void TChild::AddBitmapFiles(const QStringList& fileNames)
{
    // The frames are loaded first and go into the list together: in sorted
    // mode one merge instead of one sorted insert per frame.
    std::vector<std::unique_ptr<TXBitmap>> frames;
    frames.reserve(size_t(fileNames.size()));
    {
        // A file that fails ends the command, but the frames loaded before it
        // stay: each is complete, and the set stays consistent.
        FHost->ProgressStart("Loading... Please wait!", int(fileNames.size()));
        const auto closeProgress = qScopeGuard([this] { FHost->ProgressFinish(); });
        try {
            for (const QString& name : fileNames) {
                // An animated file gives one frame per picture.
                for (std::unique_ptr<TXBitmap>& frame : TXBitmap::CreateFramesFromFile(name))
                    frames.push_back(std::move(frame));
                FHost->ProgressStep();
            }
        } catch (...) {
            if (!frames.empty())
                AddFrames(std::move(frames));
            throw;
        }
    }
    AddFrames(std::move(frames));
}

void TChild::AddFrames(std::vector<std::unique_ptr<TXBitmap>> frames)
{
    // The toolbox's apply that follows belongs to the same undo step.
    BeginChanges(TAddFramesCommand::Caption(frames.size()));
    const auto endGroup = qScopeGuard([this] { EndChanges(); });
    Execute(std::make_unique<TAddFramesCommand>(*this, std::move(frames)));
    FHost->TransferData(true);
    RenderView();
}

void TChild::TakeFrames(TChild& from)
{
    // Both sets change outside their commands: none of those fits any more.
    FUndoStack->clear();
    from.FUndoStack->clear();
    if (FFrameCount == 0) {
        FFrameWidth = from.FFrameWidth;
        FFrameHeight = from.FFrameHeight;
    }
    std::vector<std::unique_ptr<TXBitmap>> frames;
    from.FList.BeginUpdate();
    for (int i = 0; i < from.FList.Count(); ++i)
        from.FList.SetSelected(i, true);
    from.FList.TakeSelected(frames);
    from.FList.EndUpdate();
    from.FFrameCount = 0;
    const int32_t added = int32_t(frames.size());
    // As one Add per row: appended, or in sorted mode at the sorted place.
    FList.AddRows(frames);
    FFrameCount += added;
}

int TChild::DeleteSelected()
{
    const int32_t before = FFrameCount;
    Execute(std::make_unique<TDeleteFramesCommand>(*this, false));
    return before - FFrameCount;
}

FrameList::TakenRows TChild::TakeFrameRows(const std::vector<const TXBitmap*>* frames)
{
    bool timerWasEnabled = FAnimationTimer.Enabled();
    FAnimationTimer.SetEnabled(false);
    const auto restoreTimer = qScopeGuard([&] { FAnimationTimer.SetEnabled(timerWasEnabled); });

    FrameList::TakenRows removed =
        frames ? FList.RemoveFrames(*frames) : FList.RemoveSelected();
    FFrameCount -= int32_t(removed.size());
    // The next tick must never show a frame that is gone: an empty set
    // ends the animation, otherwise it goes on within the remaining frames.
    if (FAnimating) {
        if (FFrameCount <= 0) {
            FAnimating = false;
            FAnimIndex = 0;
            timerWasEnabled = false;
        } else {
            FAnimIndex %= FFrameCount;
        }
    }
    return removed;
}

void TChild::AfterRowsChanged()
{
    RenderView();
    FHost->UpdateMenuItems(this);
    UpdateButtons();
}

void TChild::UpdateButtons()
{
    const bool several = FFrameCount > 1;
    const bool selection = FList.SelCount() > 0;
    FButtons.Sort = FButtons.Reverse = FButtons.BackOne = FButtons.BackX = several;
    FButtons.ForwardX = FButtons.ForwardOne = several;
    FButtons.Delete = FButtons.ClearSelection = selection;
    emit FNotices.ButtonsChanged();
}

void TChild::SetFileName(const QString& path)
{
    FFilePath = ChangeFileExt(path, kProjectExt);
    FTitle = NameWithoutExt(FFilePath);
    FHasFileName = true;
    SetCaption(FEnvironment->DisplayFullPath ? FFilePath : FTitle);
}

// ---------------------------------------------------------------- view

TRect TChild::GetCropRect()
{
    const TRect r = CurrentCropRect();
    // Written only when it changes: frames drawn on several threads call
    // this at once after the render has stored it.
    if (!(FCropRect == r))
        FCropRect = r;
    return r;
}

TRect TChild::CurrentCropRect() const
{
    // Typed values may lie anywhere in the 32-bit range: saturate, never wrap.
    if (FUseBorder)
        return TRect{FBorder, FBorder, Saturate(int64_t(FFrameWidth) - FBorder),
                     Saturate(int64_t(FFrameHeight) - FBorder)};
    return TRect{FCropX, FCropY, Saturate(int64_t(FCropX) + FCropWidth), Saturate(int64_t(FCropY) + FCropHeight)};
}

void TChild::RenderView()
{
    if (FAnimating) {
        // The animation shows one frame-sized picture, also after a save or
        // an export has drawn the tiled view into it.
        ShowAnimationView();
        FAnimationTimer.SetInterval(FInterval);
        return;
    }
    RenderTiledView();
}

void TChild::RenderViewAfterCut()
{
    const bool drawn = CutViewCurrent();
    FCutView.Drawn = false;
    if (!drawn) {
        RenderView();
        return;
    }
    GetCropRect();  // as a render leaves it
    NotifyImage();
}

bool TChild::CutViewCurrent() const
{
    const TCutView& v = FCutView;
    if (!v.Drawn || FViewMode != 1 || FAnimating || !(CurrentCropRect() == v.Crop) || FFrameCount != v.Count ||
        FList.Count() != v.Count || FList.Sorted() || FFrameWidth != v.Width || FFrameHeight != v.Height ||
        TilesPerRow() != v.PerRow || v.Count <= 0)
        return false;
    const int64_t k = v.PerRow;
    return FImage.Width() == int64_t(v.Crop.Width()) * std::min<int64_t>(v.Count, k) &&
           FImage.Height() == int64_t(v.Crop.Height()) * ((v.Count - 1) / k + 1);
}

void TChild::ShowAnimationView()
{
    FImage.SetSize(std::max(FFrameWidth, 1), std::max(FFrameHeight, 1));  // white
    NotifyImage();
}

void TChild::RestoreViewMode(uint8_t mode, bool render) noexcept
{
    FViewMode = mode;
    if (!render)
        return;
    try {
        RenderView();
    } catch (...) {
        // The mode cannot be shown (its view would be too large, say): the
        // window keeps the picture it has, as after choosing that mode.
        // What the command wrote or reported stands.
    }
}

void TChild::RenderTiledView()
{
    const TRect crop = GetCropRect();
    int64_t tw = FFrameWidth;
    int64_t th = FFrameHeight;
    if (FViewMode == 1) {
        tw = crop.Width();
        th = crop.Height();
    }
    const int64_t n = FFrameCount;
    const int64_t k = TilesPerRow();
    int64_t height = n > 0 ? th * ((n - 1) / k + 1) : 1;
    int64_t width = n >= k ? tw * k : n > 0 ? tw * n : 1;
    // A crop of no area leaves nothing to show: a white pixel stands for it.
    const bool nothingToDraw = width <= 0 || height <= 0;
    if (nothingToDraw)
        width = height = 1;
    // Beyond the image limit a crop or layout value is surely a typing slip.
    if (width > kMaxImagePixels || height > kMaxImagePixels || width * height > kMaxImagePixels)
        throw Exception(QString("A view of %1 by %2 pixels is too large").arg(width).arg(height));

    // When every frame has the set's size (or the view is cropped), each
    // tile overwrites all of its own cell and nothing else.
    bool uniform = n > 0 && tw > 0 && th > 0;
    for (int i = 0; uniform && FViewMode != 1 && i < FList.Count(); ++i) {
        const TXBitmap* frame = FList.Frame(i);
        uniform = frame && frame->Width() == FFrameWidth && frame->Height() == FFrameHeight;
    }
    // A view that keeps its size is cleared only where no frame writes its
    // whole cell, which equals a clear of the whole image: every other
    // pixel is drawn again, in the same order.
    // A view of a new size is not cleared first either (its memory may hold
    // an older picture): the same cells are, and the frames draw every
    // other pixel. Without frames the view is one white pixel.
    if (!nothingToDraw && n > 0) {
        if (FImage.Width() != width || FImage.Height() != height)
            FImage.SetSizeUninitialized(int(width), int(height));
        ClearUnwrittenCells(tw, th);
    } else {
        FImage.SetSize(int(width), int(height));  // clears to the background
    }

    // An outline inside its own tile can be drawn while the tile is still in
    // the cache: no later tile covers it. Outlines reaching outside their
    // tile are drawn after all tiles, so none is covered by a neighbour.
    const bool outlineInTile = FViewMode == 2 && uniform && crop.Left >= 0 && crop.Top >= 0 &&
                               crop.Right <= FFrameWidth && crop.Bottom <= FFrameHeight;
    const int count = nothingToDraw ? 0 : FList.Count();
    auto drawFrames = [&](int64_t first, int64_t last) {
        for (int64_t i = first; i < last; ++i) {
            PrefetchPixels(int(std::min<int64_t>(i + PrefetchAhead, last)));
            if (const TXBitmap* frame = FList.Frame(int(i))) {
                const TRect tile = frame->Draw(*this, false, int(i));
                if (outlineInTile)
                    TXBitmap::DrawOutline(*this, tile, crop);
            }
        }
    };
    if (count > 0 && (FViewMode == 1 || uniform)) {
        // Every frame writes its own cell and nothing else: whole rows of
        // tiles go to the cores, and the pixels are those of one pass. With
        // something to draw, a row of tiles is within the view's size.
        const int64_t tileRows = (int64_t(count) + k - 1) / k;
        const int64_t rowPixels = std::max<int64_t>(width * th, 1);
        ParallelFor(tileRows, std::max<int64_t>(1, 65536 / rowPixels), [&](int64_t first, int64_t last) {
            drawFrames(first * k, std::min<int64_t>(last * k, count));
        });
    } else {
        // Frames of other sizes may reach into later cells: in list order.
        drawFrames(0, count);
    }
    if (FViewMode == 2 && !outlineInTile && !nothingToDraw)
        DrawCropOutlines(true, false);
    else
        NotifyImage();
}

bool TChild::WritesWholeCell(int row, int64_t tw, int64_t th) const
{
    const TXBitmap* frame = row < FList.Count() ? FList.Frame(row) : nullptr;
    if (!frame || frame->IsEmpty())
        return false;  // a missing row, a drag's placeholder or an empty frame
    if (FViewMode == 1) {
        // Its part (scaled when of another size) fills the tile, unless the
        // border leaves nothing of this frame. The explicit crop rectangle
        // has the tile's size.
        if (!FUseBorder)
            return true;
        const int32_t b = FBorder;
        return !TRect{b, b, Saturate(int64_t(frame->Width()) - b), Saturate(int64_t(frame->Height()) - b)}.IsEmpty();
    }
    // Uncropped, a frame is placed by its own size: only the set's size
    // lands exactly on its cell.
    return frame->Width() == tw && frame->Height() == th;
}

void TChild::ClearUnwrittenCells(int64_t tw, int64_t th)
{
    const int64_t n = FFrameCount;
    const int64_t k = TilesPerRow();
    for (int64_t i = 0; i < n; ++i) {
        if (!WritesWholeCell(int(i), tw, th)) {
            const int64_t x = i % k * tw, y = i / k * th;
            FImage.FillRect(TRect{Saturate(x), Saturate(y), Saturate(x + tw), Saturate(y + th)}, Bitmap::White);
        }
    }
    // The empty cells of the last row.
    if (n % k != 0)
        FImage.FillRect(TRect{Saturate(n % k * tw), Saturate((n - 1) / k * th), FImage.Width(), FImage.Height()},
                       Bitmap::White);
}

// After a sort or a drag the rows no longer follow the frames' places in
// memory: asking for a coming frame's pixels early keeps the drawing from
// waiting on each frame in turn. Small frames only; large ones stream.
void TChild::PrefetchPixels(int row) const
{
    if (row >= FList.Count())
        return;
    const TXBitmap* frame = FList.Frame(row);
    if (!frame || frame->PixelCount() == 0)
        return;
    const char* bytes = reinterpret_cast<const char*>(frame->Bits());
    const size_t size = std::min<size_t>(frame->PixelCount() * sizeof(uint32_t), 4096);
    for (size_t at = 0; at < size; at += 64)
        __builtin_prefetch(bytes + at);
}

void TChild::ClearImage()
{
    FImage.FillRect(TRect{0, 0, FImage.Width(), FImage.Height()}, Bitmap::White);
    NotifyImage();
}

void TChild::SwitchViewMode(uint8_t mode)
{
    if (mode == FViewMode)
        return;
    if (FViewMode == 1 || mode == 1) {
        FViewMode = mode;
        RenderView();
    } else {
        FViewMode = mode;
        if (!FAnimating)  // the animation view carries no outlines
            DrawCropOutlines(true, false);
    }
}

void TChild::DrawCropOutlines(bool refresh, bool useLast)
{
    const TRect r = useLast ? FCropRect : GetCropRect();
    for (int i = 0; i < FList.Count(); ++i) {
        if (const TXBitmap* frame = FList.Frame(i))
            TXBitmap::DrawOutline(*this, frame->TileRect(*this, i), r);
    }
    if (refresh)
        NotifyImage();
}

void TChild::ExportImage(const QString& path)
{
    // The file holds the cropped tiled view without outlines, whatever the
    // window shows (the animation included); the window shows its own mode
    // again afterwards, also when writing fails.
    if (FDragging)
        DragCancel();  // a drag's placeholder row is no frame
    const uint8_t oldMode = FViewMode;
    // Cropped outside the animation, the image already is the view.
    const auto restore = qScopeGuard([&] { RestoreViewMode(oldMode, oldMode != 1 || FAnimating); });
    FViewMode = 1;
    RenderTiledView();
    // A name ending in ".png" gets a PNG file, every other one BMP.
    const TImageFormat* format = FormatForExtension(ExtractFileExt(path));
    if (format && !format->WritesAnimation && format != &ImageFormats().back())
        WriteImageFile(path, Still(FImage), *format);
    else
        FImage.SaveToFile(path);
}

std::vector<int> TChild::AnimationOrder() const
{
    // The frames one lap of the animation shows: selected ones are left
    // out unless the whole sequence is animated.
    std::vector<int> rows;
    const int count = std::min<int>(FFrameCount, FList.Count());
    for (int i = 0; i < count; ++i)
        if (FList.Frame(i) && (FEnvironment->AnimateFullSequence || !FList.Selected(i)))
            rows.push_back(i);
    return rows;
}

void TChild::ExportAnimation(const QString& path)
{
    const TImageFormat* format = FormatForExtension(ExtractFileExt(path));
    if (!format || !format->WritesAnimation)
        throw Exception("Unknown file extension.");
    if (FDragging)
        DragCancel();
    const std::vector<int> rows = AnimationOrder();
    if (rows.empty())
        throw Exception("Every frame is selected: the animation shows none of them");
    // Each frame as its tile of the view mode shows it: the crop
    // rectangle in cropped mode, the whole frame otherwise.
    const TRect crop = GetCropRect();
    const int64_t tw = FViewMode == 1 ? crop.Width() : FFrameWidth;
    const int64_t th = FViewMode == 1 ? crop.Height() : FFrameHeight;
    if (tw <= 0 || th <= 0)
        throw Exception(QString("A frame of %1 by %2 pixels cannot be exported").arg(tw).arg(th));
    CheckAnimationSize(tw, th, int64_t(rows.size()));
    TImageSequence images;
    images.Plays = FLoop ? 0 : 1;
    for (int row : rows) {
        const TXBitmap& frame = *FList.Frame(row);
        TRect source{0, 0, frame.Width(), frame.Height()};
        if (FViewMode == 1)
            source = FUseBorder ? TRect{FBorder, FBorder, Saturate(int64_t(frame.Width()) - FBorder),
                                        Saturate(int64_t(frame.Height()) - FBorder)}
                                : crop;
        Bitmap picture{int(tw), int(th)};
        picture.CopyRect(TRect{0, 0, int32_t(tw), int32_t(th)}, frame, source);
        images.Frames.push_back(TImageFrame{std::move(picture), FInterval});
    }
    WriteImageFile(path, images, *format);
}

// ---------------------------------------------------------------- animation

void TChild::SetAnimating(bool on)
{
    if (on == FAnimating)
        return;
    if (on && FFrameCount <= 0)
        return;  // nothing to play
    FAnimating = on;
    if (on) {
        ShowAnimationView();
        FAnimationTimer.SetInterval(FInterval);
        FAnimationTimer.SetEnabled(true);
    } else {
        FAnimationTimer.SetEnabled(false);
        FAnimIndex = 0;
        RenderView();
    }
}

void TChild::AnimationTimerTimer()
{
    const int count = std::min<int>(FFrameCount, FList.Count());
    if (count <= 0) {
        SetAnimating(false);
        return;
    }
    if (FAnimIndex < 0 || FAnimIndex >= count)
        FAnimIndex = 0;
    if (!FEnvironment->AnimateFullSequence) {
        // Skip selected frames; when all are selected, a full lap brings the
        // index back where it was and nothing is drawn.
        for (int steps = 0; FList.Selected(FAnimIndex); ++steps) {
            if (steps >= count)
                return;
            FAnimIndex = (FAnimIndex + 1) % count;
        }
    }
    if (TXBitmap* frame = FList.Frame(FAnimIndex))
        frame->Draw(*this, true, FAnimIndex);
    NotifyImage();
    FAnimIndex = (FAnimIndex + 1) % count;
}

// ---------------------------------------------------------------- moving frames with the right button

void TChild::DeselectAll() { FList.ClearSelection(); }

void TChild::SelectRow(int32_t row, bool on) { FList.SetSelected(row, on); }

void TChild::ChangeSelection(const std::vector<TRowSpan>& deselected, const std::vector<TRowSpan>& selected)
{
    FList.BeginUpdate();
    const auto endUpdate = qScopeGuard([this] { FList.EndUpdate(); });
    auto mark = [this](const std::vector<TRowSpan>& spans, bool on) {
        for (const TRowSpan& span : spans)
            for (int32_t i = std::max(span.First, 0); i <= span.Last && i < FList.Count(); ++i)
                FList.SetSelected(i, on);
    };
    mark(deselected, false);
    mark(selected, true);
}

void TChild::SetAutoSort(bool on) { FList.SetSorted(on); }

void TChild::TakeSelected(int32_t target)
{
    // As walking the rows and counting down for every taken row above the
    // target, in one pass.
    FDropIndex = target;
    for (int i = 0; i < target && i < FList.Count(); ++i)
        if (FList.Selected(i))
            --FDropIndex;
    FSelected->Clear();
    FList.TakeSelected(FSelected->Frames);
    FSelected->Count = uint16_t(FSelected->Frames.size());
}

// Puts the held rows back at FDropIndex in their order, selected, and lets
// go of them. On failure they stay held.
void TChild::PutBackSelected()
{
    // Count is 16-bit; the lists know how many there are.
    FList.InsertRows(FDropIndex, FSelected->Frames, true);
    FSelected->Clear();
}

// The placeholder is the one row without a frame. It is looked for by that
// when the list changed under the drag, so no frame is ever deleted here.
// Returns the row it stood in, -1 for none.
int TChild::RemovePlaceholder()
{
    if (FPlaceholder < 0)
        return -1;
    int at = FPlaceholder;
    if (at >= FList.Count() || FList.Frame(at)) {
        at = -1;
        for (int i = 0; i < FList.Count() && at < 0; ++i)
            if (!FList.Frame(i))
                at = i;
    }
    FPlaceholder = -1;
    if (at >= 0)
        FList.Delete(at);
    return at;
}

bool TChild::DragPress(int32_t row)
{
    // A drag whose release never came leaves its placeholder: clear it,
    // and take this press as a fresh start only when the rows are intact.
    if (FPlaceholder >= 0) {
        RemovePlaceholder();
        FDragging = false;
        return false;
    }
    if (FAnimating || row < 0 || row >= FList.Count())
        return false;
    if (!FList.Selected(row)) {
        FList.BeginUpdate();
        DeselectAll();
        FList.SetSelected(row, true);
        FList.EndUpdate();
        // Delete and Clear Selection follow the new selection at once.
        UpdateButtons();
    }
    FDragging = true;
    return true;
}

void TChild::DragMove(int32_t row)
{
    if (!FDragging)
        return;
    if (row < 0 || row >= FList.Count()) {
        RemovePlaceholder();
        return;
    }
    if (FList.Selected(row) || row == FPlaceholder)
        return;
    FList.BeginUpdate();
    const auto endUpdate = qScopeGuard([this] { FList.EndUpdate(); });
    const int old = RemovePlaceholder();
    // Above the hovered row, which moved up one when the old placeholder
    // stood above it.
    const int at = old >= 0 && old < row ? row - 1 : row;
    FList.Insert(at, nullptr);
    FPlaceholder = at;
}

void TChild::DragDrop(int32_t row)
{
    if (!FDragging)
        return;
    Execute(std::make_unique<TReorderCommand>(*this, QStringLiteral("Move frames"), [this, row] {
        const auto before = FrameOrder();
        DropSelected(row);
        if (FrameOrder() != before)
            MarkModified();
    }));
}

void TChild::DropSelected(int32_t row)
{
    try {
        FList.BeginUpdate();
        const auto endUpdate = qScopeGuard([this] { FList.EndUpdate(); });
        // The row is the one hovered with the placeholder still in the list.
        RemovePlaceholder();
        TakeSelected(row);
        if (row < 0)
            FDropIndex = FList.Count();
        PutBackSelected();
    } catch (...) {
        // Frames still held go back at the end rather than out of the set.
        try {
            RemovePlaceholder();
            FDropIndex = FList.Count();
            PutBackSelected();
        } catch (...) {
        }
        FDragging = false;
        try {
            RenderView();
        } catch (...) {
        }
        throw;
    }
    FDragging = false;
    RenderView();
}

void TChild::DragCancel()
{
    RemovePlaceholder();
    FDragging = false;
}
