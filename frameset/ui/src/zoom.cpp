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

namespace {

QRect EnlargedRect(const QImage& image, int factor)
{
    return QRect(0, 0, int(std::min<int64_t>(int64_t(image.width()) * factor, INT32_MAX)),
                 int(std::min<int64_t>(int64_t(image.height()) * factor, INT32_MAX)));
}

// Writes the enlarged part r of `source` (32-bit pixels) into the top left
// of `out`, which is at least as large as r.
void EnlargeInto(const QImage& source, int factor, const QRect& r, QImage& out)
{
    const int x0 = r.left();
    const int x1 = r.right() + 1;
    const size_t bytes = size_t(r.width()) * 4;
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
        for (int k = 1; k < rowsLeft; ++k)
            std::memcpy(out.scanLine(y - r.top() + k), first, bytes);
        y += rowsLeft;
    }
}

QImage Source32(const QImage& image)
{
    if (image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_RGB32)
        return image;
    return image.convertToFormat(QImage::Format_ARGB32);
}

}  // namespace

QImage Enlarge(const QImage& image, int factor, const QRect& screen, QPoint* origin)
{
    const QRect r = screen.intersected(EnlargedRect(image, factor));
    if (origin)
        *origin = r.topLeft();
    if (r.isEmpty() || image.isNull())
        return QImage();
    const QImage source = Source32(image);
    QImage out(r.size(), source.format());
    EnlargeInto(source, std::max(factor, 1), r, out);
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
    const QRect r = screen.intersected(EnlargedRect(image, factor));
    if (r.isEmpty() || image.isNull())
        return;
    const QImage source = Source32(image);
    // Painting runs on the window thread only; the buffer is kept between
    // paints so that scrolling allocates nothing.
    static QImage buffer;
    if (buffer.format() != source.format() || buffer.width() < r.width() || buffer.height() < r.height())
        buffer = QImage(std::max(r.width(), buffer.format() == source.format() ? buffer.width() : 0),
                        std::max(r.height(), buffer.format() == source.format() ? buffer.height() : 0),
                        source.format());
    EnlargeInto(source, factor, r, buffer);
    painter.drawImage(r.topLeft(), buffer, QRect(QPoint(0, 0), r.size()));
}

}  // namespace Zoom
