#include "frameset/crop_outline.h"

#include "frameset/utilities.h"

#include <algorithm>

namespace {
const TRect kNoRect{0, 0, 1, 1};

// The rectangle's edges on the enlarged frame.
struct ScreenEdges {
    int64_t Left, Top, Right, Bottom;
};

ScreenEdges OnScreen(const TRect& r, int zoom)
{
    return {int64_t(r.Left) * zoom, int64_t(r.Top) * zoom, int64_t(r.Right) * zoom, int64_t(r.Bottom) * zoom};
}
}  // namespace

void TCropOutline::Prepare(int frameWidth, int frameHeight, const TRect& rect)
{
    FRect.SetRect(rect);
    FZone = czNone;
    FDragDropped = false;
    FFrameW = frameWidth;
    FFrameH = frameHeight;
    FHasRect = !FRect.IsDefault();
    if (FHasRect) {
        FRectWidth = Saturate(FRect.Rect.Width());
        FRectHeight = Saturate(FRect.Rect.Height());
    }
}

bool TCropOutline::Press(int x, int y) { return PressAt(x, y, int64_t(x) * FZoom, int64_t(y) * FZoom); }

bool TCropOutline::PressAt(int x, int y, int64_t screenX, int64_t screenY)
{
    if (screenX > int64_t(FFrameW) * FZoom + HitTolerance || screenY > int64_t(FFrameH) * FZoom + HitTolerance) {
        // Off the frame a press starts nothing. Without a rectangle its drag
        // would build one from a point that was never set; with one, the
        // drag changes it by the zone's rule like any other.
        FDragDropped = !FHasRect;
        return false;
    }
    FDragDropped = false;
    if (FZone == czNone) {
        // A new rectangle starts on the frame: a press just beyond its right
        // or bottom edge starts in the last column or row.
        const int32_t cx = std::clamp(x, 0, std::max(FFrameW - 1, 0));
        const int32_t cy = std::clamp(y, 0, std::max(FFrameH - 1, 0));
        FRect.SetRect(TRect{cx, cy, cx, cy});
        FRectWidth = 0;
        FRectHeight = 0;
        return true;
    }
    if (FZone == czMove) {
        FGrabX = Saturate(int64_t(x) - FRect.Rect.Left);
        FGrabY = Saturate(int64_t(y) - FRect.Rect.Top);
    }
    return false;
}

bool TCropOutline::Drag(int x, int y)
{
    if (FDragDropped)
        return false;
    if (FZone == czMove)
        DragMove(x, y);
    else
        DragEdges(x, y);
    FRectWidth = Saturate(FRect.Rect.Width());
    FRectHeight = Saturate(FRect.Rect.Height());
    return true;
}

bool TCropOutline::Hover(int x, int y) { return HoverAt(int64_t(x) * FZoom, int64_t(y) * FZoom); }

bool TCropOutline::HoverAt(int64_t screenX, int64_t screenY)
{
    if (!FHasRect)
        return false;
    FZone = HitTestScreen(screenX, screenY);
    return true;
}

bool TCropOutline::Release()
{
    if (FDragDropped) {
        FDragDropped = false;
        return false;
    }
    if (FZone != czNone)
        return false;
    FHasRect = true;
    return true;
}

void TCropOutline::Clear()
{
    FHasRect = false;
    FZone = czNone;
    FRect.SetRect(kNoRect);
    FRectWidth = 1;
    FRectHeight = 1;
    // A drag still under way (Clear by its key) ends here.
    FDragDropped = true;
}

void TCropOutline::DragEdges(int64_t x, int64_t y)
{
    TRect& r = FRect.Rect;
    const int64_t w = FFrameW;
    const int64_t h = FFrameH;
    // Each edge stays on the frame and 1 pixel from the opposite one; at the
    // right and bottom the frame's edge wins.
    auto left = [&] { r.Left = Saturate(x > r.Right - 1LL ? r.Right - 1LL : x < 0 ? 0 : x); };
    auto top = [&] { r.Top = Saturate(y > r.Bottom - 1LL ? r.Bottom - 1LL : y < 0 ? 0 : y); };
    auto right = [&] { r.Right = Saturate(x > w ? w : x < r.Left + 1LL ? r.Left + 1LL : x); };
    auto bottom = [&] { r.Bottom = Saturate(y > h ? h : y < r.Top + 1LL ? r.Top + 1LL : y); };
    switch (FZone) {
    case czNone:
    case czBottomRight: right(); bottom(); break;
    case czTopLeft: left(); top(); break;
    case czTopRight: right(); top(); break;
    case czBottomLeft: left(); bottom(); break;
    case czTop: top(); break;
    case czBottom: bottom(); break;
    case czLeft: left(); break;
    case czRight: right(); break;
    case czMove: break;
    }
}

void TCropOutline::DragMove(int64_t x, int64_t y)
{
    TRect& r = FRect.Rect;
    // One axis: the rectangle keeps its size and stays on the frame.
    auto axis = [](int64_t pos, int64_t grab, int64_t size, int64_t limit, int32_t& lo, int32_t& hi) {
        if (pos < lo + grab) {
            if (pos - grab < 0) {
                lo = 0;
                hi = Saturate(size);
            } else {
                lo = Saturate(pos - grab);
                hi = Saturate(lo + size);
            }
        } else if (pos > lo + grab) {
            if (pos - grab + size > limit) {
                lo = Saturate(limit - size);
                hi = Saturate(limit);
            } else {
                lo = Saturate(pos - grab);
                hi = Saturate(lo + size);
            }
        }
    };
    axis(x, FGrabX, FRectWidth, FFrameW, r.Left, r.Right);
    axis(y, FGrabY, FRectHeight, FFrameH, r.Top, r.Bottom);
}

// --- zones

bool TCropOutline::NearTop(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Right + 3LL && r.Top - 3LL <= y && y <= r.Top + 3LL;
}

bool TCropOutline::NearBottom(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Right + 3LL && r.Bottom - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropOutline::NearRight(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Right - 3LL <= x && x <= r.Right + 3LL && r.Top - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropOutline::NearLeft(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Left + 3LL && r.Top - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropOutline::IsInside(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}

TCropZone TCropOutline::HitTest(int x, int y) const { return HitTestScreen(int64_t(x) * FZoom, int64_t(y) * FZoom); }

TCropZone TCropOutline::HitTestScreen(int64_t x, int64_t y) const
{
    // On a small rectangle the zones overlap; this order decides.
    if (NearTop(x, y))
        return NearLeft(x, y) ? czTopLeft : NearRight(x, y) ? czTopRight : czTop;
    if (NearRight(x, y))
        return NearBottom(x, y) ? czBottomRight : czRight;
    if (NearBottom(x, y))
        return NearLeft(x, y) ? czBottomLeft : czBottom;
    if (NearLeft(x, y))
        return czLeft;
    if (IsInside(x, y))
        return czMove;
    return czNone;
}
