/*
 * Shows one frame enlarged and lets the user outline a rectangle on it with the mouse. Prepare
 * hands the frame and the starting rectangle to FOutline, and BuildPicture composes the frame into
 * FPicture, which Image shows. Mouse events go to FOutline, which decides what changed; the form
 * then redraws the outline, the status panels and the cursor. The outline is XORed into FPicture,
 * so FDrawnRect and FOutlineDrawn must match what is on the picture at each step. OutlineCropRect
 * runs the whole sequence: Prepare, ShowModal, then GetRect if the user accepted.
 */
#include "toolbox/crop_dialog.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "frameset/ui/fonts.h"
#include "frameset/frame.h"
#include "frameset/ui/zoom.h"

#include <QComboBox>
#include <QCursor>
#include <QFrame>
#include <QKeySequence>
#include <QShortcut>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>
#include <QStatusBar>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order is that of FPanels, and UpdateStatus writes to the same indexes 0 to 3. Prepare puts
// these bare texts back when there is no rectangle.
const char* const kPanelLabels[4] = {"X:", "Y:", "Width:", "Height:"};
const int kPanelWidths[4] = {40, 40, 70, 70};

// Panel2's lowered bevel takes one pixel on each side of the image.
constexpr int kBevel = 1;

}  // namespace

// --- the dialog

TCropForm::TCropForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CropForm"));
    setWindowTitle(QStringLiteral("Outline cropping rectangle"));
    setFont(FormFont());
    setModal(true);
    setSizeGripEnabled(false);  // the status bar carries the grip
    // The same palette colour goes to Image as its background below, so the part of FPicture
    // beside the frame blends into the panel around it.
    FFace = palette().color(QPalette::Button).rgb();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    BitBtn1 = new QPushButton(QStringLiteral("&Ok"), Panel1);  // icons when first shown
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 8, 89, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    BitBtn2 = new QPushButton(QStringLiteral("&Cancel"), Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(8, 40, 89, 25);
    // Push buttons in a dialog are auto-default unless told otherwise, and one with the focus
    // would then take Enter over from Ok.
    BitBtn2->setAutoDefault(false);
    BitBtn2->setFocusPolicy(Qt::ClickFocus);
    IDPB_Clear = new QPushButton(QStringLiteral("C&lear"), Panel1);
    IDPB_Clear->setObjectName(QStringLiteral("IDPB_Clear"));
    IDPB_Clear->setGeometry(8, 88, 89, 25);
    IDPB_Clear->setAutoDefault(false);
    IDPB_Clear->setEnabled(false);
    IDCB_Zoom = new QComboBox(Panel1);
    IDCB_Zoom->setObjectName(QStringLiteral("IDCB_Zoom"));
    IDCB_Zoom->setGeometry(8, ZoomBoxTop, 89, ZoomBoxHeight);
    IDCB_Zoom->setFocusPolicy(Qt::ClickFocus);
    IDCB_Zoom->setToolTip(QStringLiteral("Zoom"));
    // Each item carries its factor as data. The activated handler reads the factor back from there
    // and BuildPicture finds the item by it, so the caption's wording doesn't matter.
    for (int f : Zoom::kFactors)
        IDCB_Zoom->addItem(Zoom::Caption(f), f);

    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setFixedHeight(StatusBarHeight);
    StatusBar->setSizeGripEnabled(true);
    for (int i = 0; i < 4; ++i) {
        FPanels[i] = new QLabel(QString::fromLatin1(kPanelLabels[i]), StatusBar);
        FPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        // The design's width at least, more when the numbers need it.
        FPanels[i]->setMinimumWidth(kPanelWidths[i]);
        FPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar->addWidget(FPanels[i]);
    }

    Panel2 = new QFrame(this);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Panel2->setLineWidth(kBevel);
    auto* fill = new QVBoxLayout(Panel2);
    fill->setContentsMargins(0, 0, 0, 0);
    Image = new TChildView(Panel2);
    Image->SetAutoSize(false);
    Image->SetBackground(palette().color(QPalette::Button));
    // FPicture is handed over once; BuildPicture later resizes and refills the same object and
    // reports that through ImageChanged.
    Image->SetImage(&FPicture);
    fill->addWidget(Image);

    connect(Image, &TChildView::MouseDown, this, Guard([this](Qt::MouseButton b, QPoint p) { ImageMouseDown(b, p); }));
    connect(Image, &TChildView::MouseMove, this, Guard([this](Qt::MouseButtons b, QPoint p) { ImageMouseMove(b, p); }));
    connect(Image, &TChildView::MouseUp, this, Guard([this](Qt::MouseButton b, QPoint p) { ImageMouseUp(b, p); }));
    connect(BitBtn1, &QPushButton::clicked, this, Guard([this] { accept(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guard([this] { reject(); }));
    connect(IDPB_Clear, &QPushButton::clicked, this, Guard([this] { IDPB_ClearClick(); }));
    // The activated signal comes only from a choice by the user, so BuildPicture can set the
    // current index without calling SetZoom again.
    connect(IDCB_Zoom, &QComboBox::activated, this,
            Guard([this](int index) { SetZoom(IDCB_Zoom->itemData(index).toInt()); }));
    // Needed for Ctrl+wheel over the image, which eventFilter turns into zoom steps.
    Image->installEventFilter(this);
    auto key = [this](QKeySequence keys, auto step) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, Guard(step));
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { SetZoom(Zoom::Step(ZoomFactor(), 1)); });
    // On many keyboards plus is the shifted equals key, so Ctrl with the unshifted key zooms in as
    // well.
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { SetZoom(Zoom::Step(ZoomFactor(), 1)); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { SetZoom(Zoom::Step(ZoomFactor(), -1)); });
    key(QKeySequence(Qt::CTRL | Qt::Key_0), [this] { SetZoom(1); });

    resize(258, 195);  // replaced by Prepare before every showing
    LayoutControls();
}

void TCropForm::LayoutControls()
{
    // The status bar spans the bottom, Panel1 the right above it, and
    // Panel2 takes what is left.
    const int w = width();
    const int h = height();
    // The clamps keep sizes from going negative in a tiny window. At 258 x 195 the bar starts at y
    // 176, Panel1 at x 154, and Panel2 gets 154 x 176.
    const int above = std::max(0, h - StatusBarHeight);
    StatusBar->setGeometry(0, above, w, StatusBarHeight);
    Panel1->setGeometry(std::max(0, w - Panel1Width), 0, Panel1Width, above);
    Panel2->setGeometry(0, 0, std::max(0, w - Panel1Width), above);
}

void TCropForm::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    LayoutControls();
}

void TCropForm::showEvent(QShowEvent* event)
{
    // The style looks its standard icons up in the icon theme, which costs
    // more than making the dialog, and the dialog is shown rarely.
    if (BitBtn1->icon().isNull()) {
        BitBtn1->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
        BitBtn2->setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    // Spontaneous show events come from the window system, for instance when a minimized window is
    // restored; the dialog then stays where the user left it.
    if (!event->spontaneous()) {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s)
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

// OK, Cancel, Esc and the close box all end here. Only the frame pointer is dropped: FOutline
// keeps its rectangle, so GetRect still answers after exec() has returned.
void TCropForm::done(int result)
{
    // The frame belongs to its window, which may free it once we are closed.
    FBitmap = nullptr;
    QDialog::done(result);
}

void TCropForm::Prepare(const TXBitmap* bitmap, const TRect& rect)
{
    const QSize frame = bitmap ? QSize(bitmap->Width(), bitmap->Height()) : QSize(0, 0);
    Prepare(bitmap, rect, LargestZoom(frame, ScreenRoom()));
}

int TCropForm::LargestZoom(QSize frame, QSize room)
{
    // The reserve of 109 x 24 pixels must equal what BuildPicture adds around the enlarged frame,
    // or the zoom chosen here could make a window larger than the room.
    return Zoom::LargestThatFits(frame, QSize(Panel1Width + 5, StatusBarHeight + 5), room);
}

QSize TCropForm::ScreenRoom() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(MinClientWidth, MinClientHeight);
    // Room for the window's frame and title around the client area.
    const QSize available = s->availableGeometry().size();
    // A screen with 1920 x 1080 available leaves 1904 x 1032 for the client area.
    return QSize(available.width() - 16, available.height() - 48);
}

void TCropForm::Prepare(const TXBitmap* bitmap, const TRect& rect, int zoom)
{
    FFrameW = bitmap ? bitmap->Width() : 0;
    FFrameH = bitmap ? bitmap->Height() : 0;
    FOutline.Prepare(FFrameW, FFrameH, rect);
    // BuildPicture reads the zoom back from FOutline, so it has to be set before that call. A
    // value that is not one of the offered factors becomes 1.
    FOutline.SetZoom(Zoom::IsFactor(zoom) ? zoom : 1);
    FDrawnRect.SetRect(rect);
    // The outline of an earlier showing must be forgotten before BuildPicture runs, which would
    // otherwise draw one even when this showing starts without a rectangle.
    FOutlineDrawn = false;
    UpdateCursor();

    FBitmap = bitmap;
    BuildPicture();

    if (!FOutline.HasRect()) {
        IDPB_Clear->setEnabled(false);
        // Nothing to show: the bare labels rather than the numbers of an
        // earlier showing.
        for (int i = 0; i < 4; ++i)
            FPanels[i]->setText(QString::fromLatin1(kPanelLabels[i]));
    } else {
        IDPB_Clear->setEnabled(true);
        DrawOutline();
        UpdateStatus();
    }
    RefreshImage();
}

void TCropForm::BuildPicture()
{
    const int zoom = ZoomFactor();
    IDCB_Zoom->setCurrentIndex(IDCB_Zoom->findData(zoom));
    Image->SetZoom(zoom);
    // The enlarged frame plus the bevel and a margin, never below the
    // least size.
    const auto scaled = [zoom](int n) { return int(std::min<int64_t>(int64_t(n) * zoom, QWIDGETSIZE_MAX / 2)); };
    // The 5 covers the bevel's two pixels and a margin of three. A frame of 100 x 80 at zoom 1
    // needs 209 x 104 and so gets the least size, 250 x 164; at zoom 2 it gets 309 x 184. The
    // enlarged size is computed in 64 bits and capped, so a huge frame can't overflow int.
    const int clientW = std::max(scaled(FFrameW) + Panel1Width + 5, MinClientWidth);
    const int clientH = std::max(scaled(FFrameH) + StatusBarHeight + 5, MinClientHeight);
    resize(clientW, clientH);
    // A hidden window gets its resize event only when it is shown, so the controls are placed here
    // directly.
    LayoutControls();

    // The image's own picture, in frame pixels and as large as the image
    // shows: the button face with the frame at (0, 0), in the colours the
    // frame-set view shows.
    const int areaW = clientW - Panel1Width - 2 * kBevel;
    const int areaH = clientH - StatusBarHeight - 2 * kBevel;
    // Rounded up, so that a partly visible picture pixel at the right or bottom edge is still
    // covered. An area of 203 x 163 at zoom 2 gives a picture of 102 x 82.
    FPicture.SetSize((areaW + zoom - 1) / zoom, (areaH + zoom - 1) / zoom, FFace);
    if (FBitmap)
        PutFrameOverWhite(*FBitmap);
    // After a zoom change the flag is still set while the picture has been composed anew. Drawing
    // the outline once makes the two agree again, which the next XOR erase relies on.
    if (FOutlineDrawn)
        FPicture.DrawFocusRect(FDrawnRect.Rect);
    Image->ImageChanged();
}

void TCropForm::SetZoom(int zoom)
{
    if (!Zoom::IsFactor(zoom) || zoom == ZoomFactor())
        return;
    // FDrawnRect needs no scaling here, because it is kept in frame pixels and drawn on the
    // unenlarged picture.
    FOutline.SetZoom(zoom);
    BuildPicture();
    // The zone under a pointer that stays put changes with the scale.
    if (!(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        // Skipped while the left button is down, so that a zoom step in the middle of a drag
        // doesn't change the zone being dragged.
        const QPoint at = Image->mapFromGlobal(QCursor::pos());
        if (FOutline.HoverAt(at.x(), at.y()))
            UpdateCursor();
    }
}

bool TCropForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // A usual wheel notch is 120 units, but fine wheels and touchpads send less. Three
            // events of 50 add up to 150, which makes one step and leaves 30. Division truncates
            // toward zero, so turning back works the same way with negative values.
            FWheelRest += wheel->angleDelta().y();
            const int steps = FWheelRest / 120;
            FWheelRest -= steps * 120;
            if (steps != 0)
                RunGuarded([&] { SetZoom(Zoom::Step(ZoomFactor(), steps)); });
            // Taken even when no full step has built up yet, so that a Ctrl+wheel turn doesn't
            // also act as a plain wheel event on the image.
            wheel->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPoint TCropForm::ScreenOf(QPoint picture) const
{
    const int zoom = ZoomFactor();
    // The mouse signals carry only the picture pixel, which covers several screen pixels when
    // enlarged. Image's last pointer position gives the exact point, but only if it lies in that
    // pixel. For a direct call it may not, and the pixel's top left is used: (10, 5) at zoom 4
    // becomes (40, 20).
    const QPoint last = Image->LastScreenPos();
    if (Zoom::ToPicture(last, zoom) == picture)
        return last;
    return picture * zoom;
}

void TCropForm::PutFrameOverWhite(const Bitmap& frame)
{
    // The frame-set view paints its frames over white; a frame's
    // transparent pixels then show white there. Composed here the same way,
    // they are opaque, so the inverted outline shows on them too.
    const int w = std::min(frame.Width(), FPicture.Width());
    const int h = std::min(frame.Height(), FPicture.Height());
    if (w <= 0 || h <= 0)
        return;
    // This image wraps the frame's own memory without copying it, so it must not outlive the
    // frame. It expects four bytes per pixel and rows that follow one another without padding.
    const QImage source(reinterpret_cast<const uchar*>(frame.ScanLine(0)), frame.Width(), frame.Height(),
                        qsizetype(frame.Width()) * 4, QImage::Format_ARGB32);
    QImage over(w, h, QImage::Format_RGB32);
    over.fill(Qt::white);
    {
        // The inner block ends the painter before the rows of `over` are read.
        QPainter painter(&over);
        painter.drawImage(QPoint(0, 0), source, QRect(0, 0, w, h));
    }
    for (int y = 0; y < h; ++y) {
        const auto* in = reinterpret_cast<const uint32_t*>(over.constScanLine(y));
        uint32_t* out = FPicture.ScanLine(y);
        for (int x = 0; x < w; ++x)
            out[x] = in[x] | 0xFF000000u;
    }
}

// --- outline bookkeeping

void TCropForm::DrawOutline()
{
    // The old outline has to come off before FDrawnRect changes; otherwise the XOR would hit the
    // new rectangle and leave the old lines on the picture.
    EraseOutline();
    FDrawnRect.SetRect(FOutline.Rect());
    FPicture.DrawFocusRect(FDrawnRect.Rect);
    FOutlineDrawn = true;
}

void TCropForm::EraseOutline()
{
    // With no outline on the picture, the XOR would put one there instead of removing it.
    if (!FOutlineDrawn)
        return;
    FPicture.DrawFocusRect(FDrawnRect.Rect);
    FOutlineDrawn = false;
}

void TCropForm::RefreshImage()
{
    Image->update();
}

// --- mouse

void TCropForm::ImageMouseDown(Qt::MouseButton, QPoint p)
{
    // Up to 3 screen pixels beyond the frame still count as on it.
    const QPoint s = ScreenOf(p);
    // Both positions are passed because the rectangle is kept in picture pixels, while the
    // tolerance is counted on the screen. Three picture pixels at zoom 4 would be 12 on the
    // screen.
    if (FOutline.PressAt(p.x(), p.y(), s.x(), s.y())) {
        DrawOutline();
        UpdateStatus();
        RefreshImage();
    }
}

void TCropForm::ImageMouseMove(Qt::MouseButtons buttons, QPoint p)
{
    if (buttons & Qt::LeftButton) {
        if (!FOutline.Drag(p.x(), p.y()))
            return;
        // The cursor is left alone during a drag; it is updated only by the hover branch below.
        DrawOutline();
        UpdateStatus();
        RefreshImage();
    } else if (const QPoint s = ScreenOf(p); FOutline.HoverAt(s.x(), s.y())) {
        UpdateCursor();
    }
}

void TCropForm::ImageMouseUp(Qt::MouseButton, QPoint)
{
    // Clear becomes available only when the button is let go, not while a first rectangle is still
    // being drawn.
    if (FOutline.Release())
        IDPB_Clear->setEnabled(true);
}

Qt::CursorShape TCropForm::ZoneCursor() const
{
    // Opposite corners and opposite sides share a cursor, since they are dragged along the same
    // line.
    switch (FOutline.Zone()) {
    case czTopLeft:
    case czBottomRight: return Qt::SizeFDiagCursor;
    case czTopRight:
    case czBottomLeft: return Qt::SizeBDiagCursor;
    case czTop:
    case czBottom: return Qt::SizeVerCursor;
    case czLeft:
    case czRight: return Qt::SizeHorCursor;
    case czMove: return Qt::PointingHandCursor;
    case czNone: break;
    }
    return Qt::ArrowCursor;
}

void TCropForm::UpdateCursor()
{
    Image->setCursor(ZoneCursor());
}

void TCropForm::UpdateStatus()
{
    // The numbers are in frame pixels, whatever the zoom.
    FPanels[0]->setText(QStringLiteral("X: ") + QString::number(FOutline.Rect().Left));
    FPanels[1]->setText(QStringLiteral("Y: ") + QString::number(FOutline.Rect().Top));
    FPanels[2]->setText(QStringLiteral("Width: ") + QString::number(FOutline.RectWidth()));
    FPanels[3]->setText(QStringLiteral("Height: ") + QString::number(FOutline.RectHeight()));
}

QString TCropForm::PanelText(int index) const
{
    if (index < 0 || index >= 4)
        return QString();
    return FPanels[index]->text();
}

void TCropForm::IDPB_ClearClick()
{
    // EraseOutline works from FDrawnRect, not from FOutline, so the outline comes off as it was
    // drawn. Afterwards the panels show the numbers FOutline holds once cleared, not the bare
    // labels Prepare uses.
    EraseOutline();
    IDPB_Clear->setEnabled(false);
    FOutline.Clear();
    UpdateCursor();
    UpdateStatus();
    RefreshImage();
}

// --- the frame-set window's command

bool OutlineCropRect(TCropForm& form, TChild& child, TRect& rect)
{
    const FrameList& list = child.List();
    int row = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Selected(i)) {
            row = i;
            break;
        }
    }
    // Only an empty list gets here with a row out of range: a selected row is below Count, and
    // otherwise row is 0.
    if (row >= list.Count())
        throw Exception(QString("List index out of bounds (%1)").arg(row));
    // The form borrows the frame until done() drops the pointer, so the list must keep it alive
    // while the dialog is open.
    form.Prepare(list.Frame(row), rect);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    // Reached only after OK; on any other way out the caller's rectangle stays as it was.
    rect = form.GetRect();
    return true;
}
