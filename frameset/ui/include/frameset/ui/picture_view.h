#pragma once

#include "frameset/bitmap.h"

#include <QColor>
#include <QWidget>

// A picture control: shows a core bitmap at (0, 0), enlarged by a whole
// zoom factor (1 by default), by default at the bitmap's enlarged size (the
// frame-set window's view, the crop dialog's frame), and reports the mouse
// in picture pixels.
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

    // One of Zoom::kFactors; the view takes the enlarged size at once.
    void SetZoom(int factor);
    int ZoomFactor() const { return FZoom; }
    // Where the last mouse event was, in the view's own screen pixels
    // (the callbacks get the picture pixel under it).
    QPoint LastScreenPos() const { return FLastScreenPos; }

    // What shows where the image is not (white by default).
    void SetBackground(const QColor& colour) { FBackground = colour; }
    // With auto-size off the view keeps the size its layout gives it.
    void SetAutoSize(bool on) { FAutoSize = on; }

signals:
    // The mouse over the picture, in picture pixels: the button (or the
    // buttons held, for a move).
    void MouseDown(Qt::MouseButton button, QPoint pos);
    void MouseMove(Qt::MouseButtons buttons, QPoint pos);
    void MouseUp(Qt::MouseButton button, QPoint pos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QSize ImageSize() const;  // enlarged
    QPoint Picture(QMouseEvent* event);

    const Bitmap* FImage = nullptr;
    QColor FBackground = Qt::white;
    bool FAutoSize = true;
    int FZoom = 1;
    QPoint FLastScreenPos;
};
