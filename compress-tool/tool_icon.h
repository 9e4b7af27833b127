#pragma once

#include <QIcon>
#include <QRectF>

class QPainter;

// ZLib's sign, a page closed by a zip, drawn into r at any size. The window
// icon and the installed icons (PNG sizes and SVG) all come from it.
void DrawToolIcon(QPainter& p, const QRectF& r);

// The window icon at the usual small sizes; needs a QGuiApplication.
QIcon ToolIcon();
