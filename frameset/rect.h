#pragma once

#include <cstdint>

// Left/Top inclusive, Right/Bottom just outside: width = Right - Left.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    int32_t Width() const { return Right - Left; }
    int32_t Height() const { return Bottom - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

inline TRect Bounds(int32_t x, int32_t y, int32_t w, int32_t h) { return TRect{x, y, x + w, y + h}; }

// Holder of one rectangle; (0, 0, 1, 1) stands for "no rectangle at all".
class TXRect {
public:
    TXRect() = default;
    explicit TXRect(const TRect& r) : Rect(r) {}
    void SetRect(const TRect& r) { Rect = r; }
    bool IsDefault() const { return Rect == TRect{0, 0, 1, 1}; }

    TRect Rect;
};
