#pragma once

#include "frameset/rect.h"

#include <cstdint>

// Where the pointer is relative to the rectangle; decides what a press and
// a drag do. The ordinals are fixed.
enum TCropZone : uint8_t {
    czNone,
    czTopLeft,
    czTopRight,
    czBottomLeft,
    czBottomRight,
    czTop,
    czBottom,
    czLeft,
    czRight,
    czMove,
};

// The geometry of outlining a crop rectangle with the mouse on one frame:
// the rectangle, the zone under the pointer, and what a press, a drag and
// a release do to them. Points are frame pixels. The crop dialog draws
// what this leaves and shows its numbers. The frame may be shown enlarged
// (SetZoom): the 3-pixel tolerance of the zones and of a press past the
// frame's edge is then counted in screen pixels, at the pointer's screen
// point (the At forms); the plain forms take a pixel's top left.
class TCropOutline {
public:
    static constexpr int HitTolerance = 3;

    // A new showing on a frame of w by h; the default rectangle (0, 0, 1,
    // 1) stands for none. The size shown is kept from before then.
    void Prepare(int frameWidth, int frameHeight, const TRect& rect);
    // A press: true when it started a new rectangle at the point. Off the
    // frame (more than 3 pixels past its right or bottom edge) it starts
    // nothing, and without a rectangle its drag changes nothing.
    bool Press(int x, int y);
    bool PressAt(int x, int y, int64_t screenX, int64_t screenY);
    // A move with the left button held: true when the rectangle changed.
    bool Drag(int x, int y);
    // A move without the left button: the zone under the pointer, when a
    // rectangle exists; true when the zone was looked up.
    bool Hover(int x, int y);
    bool HoverAt(int64_t screenX, int64_t screenY);
    // A release: true when the press made a rectangle that now exists.
    bool Release();
    // Back to no rectangle; a drag under way ends.
    void Clear();

    TCropZone HitTest(int x, int y) const;
    TCropZone HitTestScreen(int64_t screenX, int64_t screenY) const;

    // Screen pixels per frame pixel, 1 or more; kept across Prepare.
    void SetZoom(int zoom) { FZoom = zoom < 1 ? 1 : zoom; }
    int Zoom() const { return FZoom; }

    const TRect& Rect() const { return FRect.Rect; }
    bool IsDefault() const { return FRect.IsDefault(); }
    bool HasRect() const { return FHasRect; }
    TCropZone Zone() const { return FZone; }
    // The rectangle's size as last recomputed: kept while it is moved.
    int32_t RectWidth() const { return FRectWidth; }
    int32_t RectHeight() const { return FRectHeight; }

private:
    // Screen points: the rectangle's edges lie at FZoom times their frame
    // coordinates.
    bool NearTop(int64_t x, int64_t y) const;
    bool NearBottom(int64_t x, int64_t y) const;
    bool NearLeft(int64_t x, int64_t y) const;
    bool NearRight(int64_t x, int64_t y) const;
    bool IsInside(int64_t x, int64_t y) const;
    void DragEdges(int64_t x, int64_t y);
    void DragMove(int64_t x, int64_t y);

    TXRect FRect;
    bool FHasRect = false;
    TCropZone FZone = czNone;
    int32_t FGrabX = 0, FGrabY = 0;
    int32_t FRectWidth = 0, FRectHeight = 0;
    int FFrameW = 0, FFrameH = 0;
    int FZoom = 1;
    // The press in progress starts no drag: it was off the picture while no
    // rectangle was on it, or Clear ended its drag.
    bool FDragDropped = false;
};
