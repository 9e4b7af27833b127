#include "frameset/ui/picture_view.h"

#include <QImage>
#include <QMouseEvent>
#include <QPainter>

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
    return QSize(FImage->Width(), FImage->Height());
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
    p.fillRect(event->rect(), FBackground);
    if (!FImage || FImage->IsEmpty())
        return;
    // Wraps the core's pixels (0xAARRGGBB rows, top-down) without a copy.
    const QImage image(reinterpret_cast<const uchar*>(FImage->ScanLine(0)), FImage->Width(), FImage->Height(),
                       qsizetype(FImage->Width()) * 4, QImage::Format_ARGB32);
    const QRect r = event->rect().intersected(image.rect());
    p.drawImage(r.topLeft(), image, r);
}

void TChildView::mousePressEvent(QMouseEvent* event)
{
    emit MouseDown(event->button(), event->position().toPoint());
}

void TChildView::mouseMoveEvent(QMouseEvent* event)
{
    emit MouseMove(event->buttons(), event->position().toPoint());
}

void TChildView::mouseReleaseEvent(QMouseEvent* event)
{
    emit MouseUp(event->button(), event->position().toPoint());
}
