#include "frameset/ui/picture_view.h"

#include "frameset/ui/zoom.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdint>

TChildView::TChildView(QWidget* parent) : QWidget(parent)
{
    setObjectName("Image");
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    resize(ImageSize());
}

void TChildView::SetImage(const Bitmap* image)
{
    FImage = image;
    ImageChanged();
}

QSize TChildView::ImageSize() const
{
    if (!FImage || FImage->IsEmpty())
        return QSize(0, 0);
    const auto scaled = [this](int n) { return int(std::min<int64_t>(int64_t(n) * FZoom, QWIDGETSIZE_MAX)); };
    return QSize(scaled(FImage->Width()), scaled(FImage->Height()));
}

void TChildView::SetZoom(int factor)
{
    if (!Zoom::IsFactor(factor) || factor == FZoom)
        return;
    FZoom = factor;
    ImageChanged();
}

QPoint TChildView::Picture(QMouseEvent* event)
{
    FLastScreenPos = event->position().toPoint();
    return Zoom::ToPicture(FLastScreenPos, FZoom);
}

void TChildView::ImageChanged()
{
    const QSize size = ImageSize();
    if (FAutoSize && size != this->size())
        resize(size);
    // Now, not at the next idle moment: the animation and the import rely
    // on every change being on screen before the next event.
    repaint();
}

QSize TChildView::sizeHint() const { return FAutoSize ? ImageSize() : QWidget::sizeHint(); }

void TChildView::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    // Under the picture too: pixels with alpha show over the background.
    p.fillRect(event->rect(), FBackground);
    if (!FImage || FImage->IsEmpty())
        return;
    // Wraps the core's pixels (0xAARRGGBB rows, top-down) without a copy.
    const QImage image(reinterpret_cast<const uchar*>(FImage->ScanLine(0)), FImage->Width(), FImage->Height(),
                       qsizetype(FImage->Width()) * 4, QImage::Format_ARGB32);
    // Only what the event asks for: at 16 times a large view is mostly
    // outside the scroll box.
    Zoom::Paint(p, image, FZoom, event->rect());
}

void TChildView::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), Picture(event));
}

void TChildView::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->buttons(), Picture(event));
}

void TChildView::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button(), Picture(event));
}
