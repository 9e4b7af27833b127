/*
 * Paints three overlapping coloured frames, stepping from the top left to the bottom right of a
 * rectangle, with a small figure on the front one; sizes are fractions of the rectangle, so one
 * drawing serves several icon sizes.
 */
#include "shell/program_sign.h"

#include <QColor>
#include <QPainter>
#include <QPen>

void DrawProgramSign(QPainter& p, const QRectF& r)
{
    const QColor fills[] = {QColor(250, 210, 80), QColor(120, 200, 120), QColor(90, 150, 240)};
    qreal w = r.width() * 0.62, h = r.height() * 0.62;
    for (int i = 0; i < 3; ++i) {
        // Each frame moves on by half the spare room: a width of 100 gives w = 62 and left edges
        // 0, 19 and 38, so the last ends at 100.
        QRectF f(r.left() + i * (r.width() - w) / 2, r.top() + i * (r.height() - h) / 2, w, h);
        p.setPen(QPen(QColor(30, 30, 40), qMax<qreal>(1, r.width() / 32)));
        p.setBrush(fills[i]);
        p.drawRect(f);
    }
    // A little sprite on the front frame.
    QRectF front(r.left() + (r.width() - w), r.top() + (r.height() - h), w, h);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(240, 240, 250));
    p.drawEllipse(QRectF(front.center().x() - w * 0.18, front.top() + h * 0.15, w * 0.36, h * 0.36));
    p.drawRect(QRectF(front.center().x() - w * 0.12, front.top() + h * 0.5, w * 0.24, h * 0.35));
}
