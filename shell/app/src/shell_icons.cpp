/*
 * Draws the tool-bar images, the window icon and the About box pictures with QPainter instead of
 * loading image files. ToolIcon has Image paint each picture twice, quiet and hot; Image picks the
 * drawing function by index, and Tone mutes the colours of the quiet one. The tool pictures use
 * fixed coordinates within a kSize square. Other sizes come from the scalable program sign or from
 * stretching a finished picture.
 */
#include "shell/shell_icons.h"

#include "shell/program_sign.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ShellIcons {
namespace {

// The normal list is a quieter version of the hot one, as tool bars of
// this kind show colour only under the pointer.
QColor Tone(QColor c, bool hot)
{
    if (hot)
        return c;
    // Cuts saturation to 55% and brightness to 92%: 200 and 200 become 110 and 184. A grey has hue
    // -1, which fromHsv accepts, so it stays grey and only darkens.
    int h, s, v, a;
    c.getHsv(&h, &s, &v, &a);
    return QColor::fromHsv(h, s * 55 / 100, qMin(255, v * 92 / 100), a);
}

void DrawPage(QPainter& p, bool hot)
{
    QPainterPath page;
    // Corners lie on half pixels here and in the other pictures, so that a one-pixel pen covers
    // whole pixels and stays sharp under antialiasing.
    page.moveTo(4.5, 1.5);
    page.lineTo(12.5, 1.5);
    page.lineTo(16.5, 5.5);
    page.lineTo(16.5, 18.5);
    page.lineTo(4.5, 18.5);
    page.closeSubpath();
    p.setPen(QPen(Tone(QColor(60, 60, 70), hot), 1));
    p.setBrush(Qt::white);
    p.drawPath(page);
    p.setBrush(Tone(QColor(200, 210, 230), hot));
    QPainterPath fold;
    fold.moveTo(12.5, 1.5);
    fold.lineTo(12.5, 5.5);
    fold.lineTo(16.5, 5.5);
    fold.closeSubpath();
    p.drawPath(fold);
}

void DrawFolder(QPainter& p, bool hot)
{
    p.setPen(QPen(Tone(QColor(120, 80, 10), hot), 1));
    p.setBrush(Tone(QColor(230, 180, 60), hot));
    QPainterPath back;
    back.moveTo(1.5, 4.5);
    back.lineTo(7.5, 4.5);
    back.lineTo(9.5, 6.5);
    back.lineTo(16.5, 6.5);
    back.lineTo(16.5, 16.5);
    back.lineTo(1.5, 16.5);
    back.closeSubpath();
    p.drawPath(back);
    // The front goes over the back and leans out to x = 19.5, past the back's 16.5, which makes
    // the folder look open.
    p.setBrush(Tone(QColor(250, 215, 110), hot));
    QPainterPath front;
    front.moveTo(1.5, 16.5);
    front.lineTo(4.5, 9.5);
    front.lineTo(19.5, 9.5);
    front.lineTo(16.5, 16.5);
    front.closeSubpath();
    p.drawPath(front);
}

void DrawAdd(QPainter& p, bool hot)
{
    // A small picture with a green plus in its corner.
    p.setPen(QPen(Tone(QColor(40, 60, 110), hot), 1));
    p.setBrush(Tone(QColor(120, 190, 250), hot));
    p.drawRect(QRectF(1.5, 2.5, 13, 11));
    // No outline for the hill and the sun; the pen is set again for the plus.
    p.setPen(Qt::NoPen);
    p.setBrush(Tone(QColor(60, 150, 60), hot));
    QPolygonF hill{{2, 13}, {6, 8}, {9, 11}, {11, 9}, {14, 13}};
    p.drawPolygon(hill);
    p.setBrush(Tone(QColor(250, 230, 60), hot));
    p.drawEllipse(QRectF(9.5, 4, 3, 3));
    p.setBrush(Tone(QColor(30, 160, 40), hot));
    p.setPen(QPen(Tone(QColor(10, 90, 20), hot), 1));
    // Twelve corners around (15.5, 14.5) with arms two wide. The plus overlaps the picture's
    // corner at (14.5, 13.5), so it has to be drawn last.
    QPolygonF plus{{14.5, 10.5}, {16.5, 10.5}, {16.5, 13.5}, {19.5, 13.5}, {19.5, 15.5}, {16.5, 15.5},
                   {16.5, 18.5}, {14.5, 18.5}, {14.5, 15.5}, {11.5, 15.5}, {11.5, 13.5}, {14.5, 13.5}};
    p.drawPolygon(plus);
}

void DrawSave(QPainter& p, bool hot)
{
    p.setPen(QPen(Tone(QColor(20, 30, 70), hot), 1));
    p.setBrush(Tone(QColor(50, 80, 170), hot));
    QPainterPath disk;
    disk.moveTo(2.5, 2.5);
    disk.lineTo(15.5, 2.5);
    disk.lineTo(17.5, 4.5);
    disk.lineTo(17.5, 17.5);
    disk.lineTo(2.5, 17.5);
    disk.closeSubpath();
    p.drawPath(disk);
    p.setBrush(Qt::white);
    p.drawRect(QRectF(5.5, 2.5, 9, 6));
    p.setBrush(Tone(QColor(190, 190, 200), hot));
    p.drawRect(QRectF(5.5, 11.5, 9, 6));
    p.setPen(Qt::NoPen);
    // The body's blue again, so this reads as a slot cut through the white part.
    p.setBrush(Tone(QColor(50, 80, 170), hot));
    p.drawRect(QRectF(11, 3.5, 2, 4));
}

void DrawAnimate(QPainter& p, bool hot)
{
    // A film strip with a play triangle.
    p.setPen(QPen(Tone(QColor(20, 20, 20), hot), 1));
    p.setBrush(Tone(QColor(60, 60, 60), hot));
    p.drawRect(QRectF(1.5, 3.5, 17, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(Tone(QColor(235, 235, 235), hot));
    // Five holes in each row, at x = 3, 6, 9, 12 and 15; the last ends at 16.5, inside the strip's
    // edge at 18.5.
    for (int x = 3; x < 18; x += 3) {
        p.drawRect(QRectF(x, 4.5, 1.5, 1.5));
        p.drawRect(QRectF(x, 14, 1.5, 1.5));
    }
    p.setBrush(Tone(QColor(240, 80, 50), hot));
    p.setPen(QPen(Tone(QColor(140, 30, 10), hot), 1));
    QPolygonF play{{7.5, 6.5}, {14.5, 10}, {7.5, 13.5}};
    p.drawPolygon(play);
}

void DrawToolbox(QPainter& p, bool hot)
{
    // A tool case with a handle.
    p.setPen(QPen(Tone(QColor(110, 20, 20), hot), 1.5));
    p.setBrush(Qt::NoBrush);
    // Reaches down to y = 7.5; the case drawn next starts at 6.5 and covers the lower end.
    p.drawRoundedRect(QRectF(6.5, 2.5, 7, 5), 1.5, 1.5);
    p.setPen(QPen(Tone(QColor(110, 20, 20), hot), 1));
    p.setBrush(Tone(QColor(210, 50, 40), hot));
    p.drawRect(QRectF(1.5, 6.5, 17, 11));
    p.setBrush(Tone(QColor(240, 200, 60), hot));
    p.drawRect(QRectF(8.5, 9.5, 3, 3));
    p.setPen(QPen(Tone(QColor(150, 30, 25), hot), 1));
    // The seam is drawn in two pieces that stop at the clasp, which spans x = 8.5 to 11.5.
    p.drawLine(QPointF(1.5, 11), QPointF(8.5, 11));
    p.drawLine(QPointF(11.5, 11), QPointF(18.5, 11));
}

void DrawAbout(QPainter& p, bool hot)
{
    p.setPen(QPen(Tone(QColor(20, 50, 130), hot), 1));
    // The light spot sits up and left of the disc's centre at (10, 10), giving a rounded look.
    // Past the radius of 10 the darker colour simply goes on.
    QRadialGradient g(QPointF(8, 7), 10);
    g.setColorAt(0, Tone(QColor(120, 170, 255), hot));
    g.setColorAt(1, Tone(QColor(30, 80, 200), hot));
    p.setBrush(g);
    p.drawEllipse(QRectF(1.5, 1.5, 17, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QRectF(8.7, 4.5, 2.6, 2.6));
    p.drawRoundedRect(QRectF(8.8, 8.5, 2.4, 7.5), 1, 1);
}

QPixmap Blank(int w, int h)
{
    QPixmap pm(w, h);
    // A new QPixmap has undefined contents, so it must be cleared before anything is painted on
    // part of it.
    pm.fill(Qt::transparent);
    return pm;
}

}  // namespace

QPixmap Image(int index, bool hot)
{
    QPixmap pm = Blank(kSize, kSize);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    switch (index) {
    case Open: DrawFolder(p, hot); break;
    case Add: DrawAdd(p, hot); break;
    case Save: DrawSave(p, hot); break;
    case Animate: DrawAnimate(p, hot); break;
    case Toolbox: DrawToolbox(p, hot); break;
    case About: DrawAbout(p, hot); break;
    case New: DrawPage(p, hot); break;
    // An index without a picture yields a fully transparent image of the usual size.
    default: break;
    }
    return pm;
}

QIcon ToolIcon(int index)
{
    QIcon icon;
    icon.addPixmap(Image(index, false), QIcon::Normal);
    icon.addPixmap(Image(index, true), QIcon::Active);
    return icon;
}

QIcon WindowIcon()
{
    QIcon icon;
    // Each size is painted afresh, so the small icons are not blurred by scaling a large one.
    for (int size : {16, 32, 48}) {
        QPixmap pm = Blank(size, size);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset leaves room for the outline: at size 16 the frames span 0.5 to
        // 15.5, and a pen one wide fills 0 to 16.
        DrawProgramSign(p, QRectF(0.5, 0.5, size - 1, size - 1));
        // Ends the painting here, so that the icon gets a finished pixmap.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QPixmap AboutBanner()
{
    // Needs no clearing, as the gradient covers every pixel.
    QPixmap pm(281, 25);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 281, 0);
    g.setColorAt(0, QColor(10, 20, 90));
    g.setColorAt(1, QColor(90, 150, 240));
    p.fillRect(pm.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(16);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 4);
    p.setFont(f);
    p.setPen(QColor(255, 230, 120));
    p.drawText(pm.rect().adjusted(10, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("QUARN"));
    p.setPen(QColor(230, 240, 255));
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    f.setBold(false);
    f.setPixelSize(11);
    // The painter keeps its own copy of the font, so the changes to f count only once it is set
    // again.
    p.setFont(f);
    p.drawText(pm.rect().adjusted(0, 0, -10, 0), Qt::AlignVCenter | Qt::AlignRight,
               QStringLiteral("sprites and animations"));
    return pm;
}

QPixmap AboutProgramIcon()
{
    QPixmap pm = Blank(65, 46);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Centred: 8.5 is left free at both sides of 65, and 1.5 above and below in 46.
    DrawProgramSign(p, QRectF(8.5, 1.5, 48, 43));
    return pm;
}

QPixmap AboutSmallIcon()
{
    QPixmap pm = Blank(32, 32);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QPixmap film = Blank(kSize, kSize);
    {
        // The inner block ends this painter before the film is drawn onto the larger pixmap.
        QPainter q(&film);
        q.setRenderHint(QPainter::Antialiasing);
        DrawAnimate(q, true);
    }
    p.drawPixmap(QRect(0, 0, 32, 32), film);
    return pm;
}

}  // namespace ShellIcons
