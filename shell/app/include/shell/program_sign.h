#pragma once

#include <QRectF>

class QPainter;

// Quarn's sign, three overlapping frames with a little sprite on the front
// one, drawn into r at any size. The window icon and the installed icons
// (PNG sizes and SVG) are all drawn by this one function.
void DrawProgramSign(QPainter& p, const QRectF& r);
