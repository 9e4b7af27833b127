#pragma once

#include <cstdint>

// Left/Top inclusive, Right/Bottom just outside: width = Right - Left.
struct TRect {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Right = 0;
    int32_t Bottom = 0;

    // 64-bit: edges anywhere in the 32-bit range never overflow.
    int64_t Width() const { return int64_t(Right) - Left; }
    int64_t Height() const { return int64_t(Bottom) - Top; }
    bool IsEmpty() const { return Right <= Left || Bottom <= Top; }
    bool operator==(const TRect&) const = default;
};

// Clamps a 64-bit coordinate into the 32-bit range.
inline int32_t Saturate(int64_t v)
{
    return v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : int32_t(v);
}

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
