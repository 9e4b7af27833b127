#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <array>

class QPainter;

// Display magnification of a picture: whole factors only, every picture
// pixel a square of factor by factor screen pixels, never smoothed. What
// is stored or exported stays in picture pixels.
namespace Zoom {

inline constexpr std::array<int, 8> kFactors = {1, 2, 3, 4, 6, 8, 12, 16};

// Whether `factor` is one of kFactors.
bool IsFactor(int factor);
// The next factor up (steps > 0) or down (steps < 0), held at the ends.
int Step(int factor, int steps);
// The largest factor at which `picture` plus `chrome` fits into `room`
// (1 when none does).
int LargestThatFits(QSize picture, QSize chrome, QSize room);

// Screen point to the picture pixel under it, rounding towards minus
// infinity so that points left of or above the picture stay negative.
QPoint ToPicture(QPoint screen, int factor);
int ToPicture(int screen, int factor);

// The caption of a factor, "4x".
QString Caption(int factor);

// Paints the part of `image` enlarged by `factor` that falls into
// `screen` (in the coordinates where the image's top left is at 0, 0):
// only the picture pixels under that rectangle are read, so the cost
// follows the screen area, not the picture's size. Where the enlarged
// picture does not reach, nothing is painted.
void Paint(QPainter& painter, const QImage& image, int factor, const QRect& screen);

// The enlarged part itself, as Paint draws it: `screen` clipped to the
// enlarged picture, with the clipped rectangle's top left in `origin`.
QImage Enlarge(const QImage& image, int factor, const QRect& screen, QPoint* origin = nullptr);

}  // namespace Zoom
