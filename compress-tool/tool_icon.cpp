/*
 * Paints the icon as vector shapes on a 32-unit grid scaled to the target rectangle, back to
 * front: page, fold, zip, pull tab. ToolIcon renders that drawing once per pixel size into a
 * transparent pixmap and collects the results.
 */
#include "tool_icon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

void DrawToolIcon(QPainter& p, const QRectF& r)
{
    const qreal u = r.width() / 32;  // drawn on a 32 by 32 grid
    auto at = [&](qreal x, qreal y) { return QPointF(r.left() + x * u, r.top() + y * u); };
    // The outline scales with the icon but never drops below 1: at width 15 a unit is about 0.47,
    // so 1 is used.
    const QPen outline(QColor(30, 30, 40), qMax<qreal>(1, u));

    // The page with its folded corner.
    QPainterPath page;
    page.moveTo(at(5, 1));
    page.lineTo(at(21, 1));
    page.lineTo(at(27, 7));
    page.lineTo(at(27, 31));
    page.lineTo(at(5, 31));
    page.closeSubpath();
    p.setPen(outline);
    p.setBrush(QColor(245, 245, 250));
    p.drawPath(page);
    QPainterPath fold;
    fold.moveTo(at(21, 1));
    fold.lineTo(at(21, 7));
    fold.lineTo(at(27, 7));
    fold.closeSubpath();
    p.setBrush(QColor(190, 200, 220));
    p.drawPath(fold);

    // The zip down the middle: teeth left and right in turn.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(60, 110, 200));
    p.drawRect(QRectF(at(14.5, 3), at(17.5, 22)));
    p.setBrush(QColor(30, 60, 130));
    // Even teeth span x 13 to 16, odd ones 16 to 19; the first starts at y 3.5 and the last at
    // 18.5.
    for (int i = 0; i < 6; ++i) {
        const qreal y = 3.5 + i * 3;
        p.drawRect(QRectF(at(i % 2 ? 16 : 13, y), at(i % 2 ? 19 : 16, y + 1.6)));
    }
    // Its pull tab.
    p.setPen(outline);
    p.setBrush(QColor(250, 200, 60));
    p.drawRoundedRect(QRectF(at(12.5, 21), at(19.5, 29)), 1.5 * u, 1.5 * u);
    p.setBrush(QColor(245, 245, 250));
    p.drawEllipse(QRectF(at(14.8, 24.5), at(17.2, 26.9)));
}

QIcon ToolIcon()
{
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        DrawToolIcon(p, QRectF(0.5, 0.5, size - 1, size - 1));
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}
