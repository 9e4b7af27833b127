#include "frameset/ui/zoom.h"

#include <QPainter>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace Zoom {

bool IsFactor(int factor) { return std::find(kFactors.begin(), kFactors.end(), factor) != kFactors.end(); }

int Step(int factor, int steps)
{
    // A factor that is not on the list steps from the nearest one below it.
    int i = 0;
    while (i + 1 < int(kFactors.size()) && kFactors[size_t(i) + 1] <= factor)
        ++i;
    i = std::clamp(i + steps, 0, int(kFactors.size()) - 1);
    return kFactors[size_t(i)];
}

int LargestThatFits(QSize picture, QSize chrome, QSize room)
{
    int best = 1;
    for (int f : kFactors) {
        const int64_t w = int64_t(picture.width()) * f + chrome.width();
        const int64_t h = int64_t(picture.height()) * f + chrome.height();
        if (w <= room.width() && h <= room.height())
            best = f;
    }
    return best;
}

int ToPicture(int screen, int factor)
{
    if (factor <= 1)
        return screen;
    return screen >= 0 ? screen / factor : -((-screen + factor - 1) / factor);
}

QPoint ToPicture(QPoint screen, int factor) { return {ToPicture(screen.x(), factor), ToPicture(screen.y(), factor)}; }

QString Caption(int factor) { return QString::number(factor) + QLatin1Char('x'); }

QImage Enlarge(const QImage& image, int factor, const QRect& screen, QPoint* origin)
{
    const QRect whole(0, 0, int(std::min<int64_t>(int64_t(image.width()) * factor, INT32_MAX)),
                      int(std::min<int64_t>(int64_t(image.height()) * factor, INT32_MAX)));
    const QRect r = screen.intersected(whole);
    if (origin)
        *origin = r.topLeft();
    if (r.isEmpty() || image.isNull())
        return QImage();
    QImage source = image;
    if (source.format() != QImage::Format_ARGB32 && source.format() != QImage::Format_RGB32)
        source = source.convertToFormat(QImage::Format_ARGB32);
    QImage out(r.size(), source.format());
    const int x0 = r.left();
    const int x1 = r.right() + 1;
    // One screen row is built per picture row; the other rows of the same
    // picture row are copies of it.
    int y = r.top();
    while (y <= r.bottom()) {
        const int py = y / factor;
        const int rowsLeft = std::min((py + 1) * factor, r.bottom() + 1) - y;
        const auto* in = reinterpret_cast<const uint32_t*>(source.constScanLine(py));
        auto* first = reinterpret_cast<uint32_t*>(out.scanLine(y - r.top()));
        uint32_t* o = first;
        int x = x0;
        while (x < x1) {
            const int px = x / factor;
            const int run = std::min((px + 1) * factor, x1) - x;
            std::fill_n(o, run, in[px]);
            o += run;
            x += run;
        }
        const size_t bytes = size_t(r.width()) * 4;
        for (int k = 1; k < rowsLeft; ++k)
            std::memcpy(out.scanLine(y - r.top() + k), first, bytes);
        y += rowsLeft;
    }
    return out;
}

void Paint(QPainter& painter, const QImage& image, int factor, const QRect& screen)
{
    if (factor <= 1) {
        const QRect r = screen.intersected(image.rect());
        if (!r.isEmpty())
            painter.drawImage(r.topLeft(), image, r);
        return;
    }
    QPoint origin;
    const QImage part = Enlarge(image, factor, screen, &origin);
    if (!part.isNull())
        painter.drawImage(origin, part);
}

}  // namespace Zoom
