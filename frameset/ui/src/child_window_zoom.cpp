// The frame-set window's zoom: factor, status panel, wheel and the scroll
// position kept in picture pixels.

#include "frameset/ui/child_window.h"

#include "frameset/ui/error_edge.h"
#include "frameset/ui/picture_view.h"
#include "frameset/ui/zoom.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStatusBar>
#include <QWheelEvent>
#include <cmath>

void TChildWindow::CreateZoomPanel()
{
    // Beside the three panels, at the right: their texts and places stay.
    ZoomPanel = new QLabel(StatusBar);
    ZoomPanel->setObjectName("ZoomPanel");
    ZoomPanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ZoomPanel->setFixedWidth(50);
    ZoomPanel->setAlignment(Qt::AlignCenter);
    ZoomPanel->setToolTip(QStringLiteral("Zoom"));
    ZoomPanel->setText(Zoom::Caption(1));
    StatusBar->addPermanentWidget(ZoomPanel);
}

int TChildWindow::ZoomFactor() const { return Image->ZoomFactor(); }

void TChildWindow::SetZoom(int factor)
{
    const QSize box = IDSB_Image->viewport()->size();
    SetZoomAt(factor, QPointF(box.width() / 2.0, box.height() / 2.0));
}

void TChildWindow::SetZoomAt(int factor, QPointF viewportPoint)
{
    if (!Zoom::IsFactor(factor) || factor == ZoomFactor())
        return;
    QScrollBar* h = IDSB_Image->horizontalScrollBar();
    QScrollBar* v = IDSB_Image->verticalScrollBar();
    const int old = ZoomFactor();
    // The picture point under viewportPoint, with its fraction of a pixel.
    const double px = (h->value() + viewportPoint.x()) / old;
    const double py = (v->value() + viewportPoint.y()) / old;
    Image->SetZoom(factor);
    ZoomPanel->setText(Zoom::Caption(factor));
    // The scroll area takes the new size at once and gives the bars their
    // new ranges; positions outside them are pulled back in.
    h->setValue(int(std::lround(px * factor - viewportPoint.x())));
    v->setValue(int(std::lround(py * factor - viewportPoint.y())));
}

void TChildWindow::ZoomIn() { SetZoom(Zoom::Step(ZoomFactor(), 1)); }

void TChildWindow::ZoomOut() { SetZoom(Zoom::Step(ZoomFactor(), -1)); }

void TChildWindow::ZoomReset() { SetZoom(1); }

bool TChildWindow::WheelZoom(QWheelEvent* event)
{
    FZoomWheelRest += event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    const int steps = FZoomWheelRest / 120;
    FZoomWheelRest -= steps * 120;
    if (steps != 0)
        RunGuarded([&] { SetZoomAt(Zoom::Step(ZoomFactor(), steps), event->position()); });
    event->accept();
    return true;
}

QPoint TChildWindow::ScreenOf(QPoint picture) const
{
    const int f = ZoomFactor();
    const QPoint last = Image->LastScreenPos();
    if (Zoom::ToPicture(last, f) == picture)
        return last;
    return picture * f;
}

// The project file stores the view's place in picture pixels: the picture
// pixel at the box's top left, whatever the zoom.
int TChildWindow::ScrollX(const TChild*) const
{
    return Zoom::ToPicture(IDSB_Image->horizontalScrollBar()->value(), ZoomFactor());
}

int TChildWindow::ScrollY(const TChild*) const
{
    return Zoom::ToPicture(IDSB_Image->verticalScrollBar()->value(), ZoomFactor());
}
