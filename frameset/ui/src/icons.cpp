/*
 * Paints small list-command icons in code instead of loading images. Icon asks Draw for a quiet
 * and a vivid pixmap; Draw clears a transparent one and DrawInto picks the shapes for the index
 * from a few shared helpers. The helpers set the painter's pen and brush and leave them set, so
 * the drawing order within a case matters. Coordinates are plain pixels with no scaling, so
 * changing Size would not resize the shapes.
 */
#include "frameset/ui/icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>

namespace ListIcons {
namespace {

struct Palette {
    QColor Ink;     // outlines and glyphs
    QColor Accent;  // arrows
    QColor Warn;    // the delete cross
};

Palette Colours(bool hot)
{
    if (hot)
        return {QColor(0x10, 0x30, 0x90), QColor(0x00, 0x90, 0x30), QColor(0xE0, 0x10, 0x10)};
    return {QColor(0x40, 0x40, 0x58), QColor(0x30, 0x60, 0x48), QColor(0xA0, 0x30, 0x30)};
}

// The tip's side decides the direction: tipX 3 with baseX 11 points left, and cy 8 with half 5
// spans y 3 to 13.
void Triangle(QPainter& p, qreal tipX, qreal baseX, qreal cy, qreal half, const QColor& c)
{
    QPolygonF t;
    t << QPointF(tipX, cy) << QPointF(baseX, cy - half) << QPointF(baseX, cy + half);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(t);
}

// A small "x" meaning "a number of steps".
void StepsMark(QPainter& p, qreal x, qreal y, const QColor& c)
{
    p.setPen(QPen(c, 1.4, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(x, y), QPointF(x + 4, y + 4));
    p.drawLine(QPointF(x + 4, y), QPointF(x, y + 4));
}

void VerticalArrow(QPainter& p, qreal x, qreal top, qreal bottom, bool down, const QColor& c)
{
    p.setPen(QPen(c, 1.6, Qt::SolidLine, Qt::FlatCap));
    qreal tip = down ? bottom : top;
    // The shaft stops where the head begins: for a down arrow from 2 to 14 it ends at 11 and the
    // head fills 11 to 14.
    qreal shaftEnd = down ? bottom - 3 : top + 3;
    p.drawLine(QPointF(x, down ? top : bottom), QPointF(x, shaftEnd));
    QPolygonF head;
    head << QPointF(x, tip) << QPointF(x - 3, shaftEnd) << QPointF(x + 3, shaftEnd);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPolygon(head);
}

void DrawInto(QPainter& p, int index, const Palette& c)
{
    switch (index) {
    case Sort:
        // Bars growing downwards beside a down arrow: "in order".
        p.setPen(Qt::NoPen);
        p.setBrush(c.Ink);
        p.drawRect(QRectF(2, 3, 4, 2));
        p.drawRect(QRectF(2, 7, 6, 2));
        p.drawRect(QRectF(2, 11, 8, 2));
        VerticalArrow(p, 13, 2, 14, true, c.Accent);
        break;
    case Reverse:
        VerticalArrow(p, 5, 2, 14, false, c.Accent);
        VerticalArrow(p, 11, 2, 14, true, c.Accent);
        break;
    case BackOne:
        Triangle(p, 3, 11, 8, 5, c.Accent);
        // Triangle has left the painter without a pen, so this bar is filled with no outline.
        p.setBrush(c.Ink);
        p.drawRect(QRectF(12, 3, 2, 10));
        break;
    case BackX:
        Triangle(p, 1, 7, 6, 4, c.Accent);
        Triangle(p, 6, 12, 6, 4, c.Accent);
        StepsMark(p, 10, 10, c.Ink);
        break;
    case ForwardX:
        Triangle(p, 15, 9, 6, 4, c.Accent);
        Triangle(p, 10, 4, 6, 4, c.Accent);
        StepsMark(p, 2, 10, c.Ink);
        break;
    case ForwardOne:
        Triangle(p, 13, 5, 8, 5, c.Accent);
        p.setBrush(c.Ink);
        p.drawRect(QRectF(2, 3, 2, 10));
        break;
    case Delete:
        p.setPen(QPen(c.Warn, 2.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
        break;
    case ClearSelection: {
        // A dotted selection frame with nothing inside.
        QPen pen(c.Ink, 1, Qt::DotLine);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        // The half-pixel offsets centre the one-pixel pen on a row of pixels, which keeps
        // antialiasing from smearing it over two.
        p.drawRect(QRectF(2.5, 3.5, 11, 9));
        p.setPen(QPen(c.Warn, 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(6, 8), QPointF(10, 8));
        break;
    }
    default:
        break;
    }
}

}  // namespace

QPixmap Draw(int index, bool hot)
{
    QPixmap pixmap(Size, Size);
    // A new QPixmap holds undefined pixels, so it has to be cleared first. An unknown index then
    // gives an empty icon.
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    DrawInto(p, index, Colours(hot));
    return pixmap;
}

QIcon Icon(int index)
{
    QIcon icon;
    icon.addPixmap(Draw(index, false), QIcon::Normal);
    icon.addPixmap(Draw(index, true), QIcon::Active);
    return icon;
}

}  // namespace ListIcons
