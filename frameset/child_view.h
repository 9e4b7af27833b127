#pragma once

#include "frameset/bitmap.h"

#include <QWidget>
#include <functional>

// The picture control of a frame-set window: shows the core's view image
// at its own size and reports the mouse in image pixels.
class TChildView : public QWidget {
    Q_OBJECT
public:
    explicit TChildView(QWidget* parent = nullptr);

    // The image shown (not owned; it must outlive the view or be replaced).
    void SetImage(const Bitmap* image);
    const Bitmap* Image() const { return FImage; }
    // Takes the image's current size and repaints at once.
    void ImageChanged();

    QSize sizeHint() const override;

    std::function<void(Qt::MouseButton, QPoint)> OnMouseDown;
    std::function<void(Qt::MouseButtons, QPoint)> OnMouseMove;
    std::function<void(Qt::MouseButton, QPoint)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize ImageSize() const;

    const Bitmap* FImage = nullptr;
};
