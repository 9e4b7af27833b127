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

const TRect kNoRect{0, 0, 1, 1};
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
    FFace = palette().color(QPalette::Button).rgb();

    Panel1 = new QWidget(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("&Ok"), Panel1);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(8, 8, 89, 25);
    BitBtn1->setDefault(true);
    BitBtn1->setFocusPolicy(Qt::ClickFocus);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton), QStringLiteral("&Cancel"),
                              Panel1);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(8, 40, 89, 25);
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
    Image->SetImage(&FPicture);
    fill->addWidget(Image);

    connect(Image, &TChildView::MouseDown, this, Guard([this](Qt::MouseButton b, QPoint p) { ImageMouseDown(b, p); }));
    connect(Image, &TChildView::MouseMove, this, Guard([this](Qt::MouseButtons b, QPoint p) { ImageMouseMove(b, p); }));
    connect(Image, &TChildView::MouseUp, this, Guard([this](Qt::MouseButton b, QPoint p) { ImageMouseUp(b, p); }));
    connect(BitBtn1, &QPushButton::clicked, this, Guard([this] { accept(); }));
    connect(BitBtn2, &QPushButton::clicked, this, Guard([this] { reject(); }));
    connect(IDPB_Clear, &QPushButton::clicked, this, Guard([this] { IDPB_ClearClick(); }));
    connect(IDCB_Zoom, &QComboBox::activated, this,
            Guard([this](int index) { SetZoom(IDCB_Zoom->itemData(index).toInt()); }));
    Image->installEventFilter(this);
    auto key = [this](QKeySequence keys, auto step) {
        auto* s = new QShortcut(keys, this);
        connect(s, &QShortcut::activated, this, Guard(step));
    };
    key(QKeySequence(Qt::CTRL | Qt::Key_Plus), [this] { SetZoom(Zoom::Step(FZoom, 1)); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Equal), [this] { SetZoom(Zoom::Step(FZoom, 1)); });
    key(QKeySequence(Qt::CTRL | Qt::Key_Minus), [this] { SetZoom(Zoom::Step(FZoom, -1)); });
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
    if (!event->spontaneous()) {
        QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
        if (s)
            move(s->availableGeometry().center() - rect().center());
    }
    QDialog::showEvent(event);
}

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
    return Zoom::LargestThatFits(frame, QSize(Panel1Width + 5, StatusBarHeight + 5), room);
}

QSize TCropForm::ScreenRoom() const
{
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return QSize(MinClientWidth, MinClientHeight);
    // Room for the window's frame and title around the client area.
    const QSize available = s->availableGeometry().size();
    return QSize(available.width() - 16, available.height() - 48);
}

void TCropForm::Prepare(const TXBitmap* bitmap, const TRect& rect, int zoom)
{
    FRect.SetRect(rect);
    FDrawnRect.SetRect(rect);
    FZone = czNone;
    FHasRect = false;
    FOutlineDrawn = false;
    FDragDropped = false;
    UpdateCursor();

    FBitmap = bitmap;
    FFrameW = bitmap ? bitmap->Width() : 0;
    FFrameH = bitmap ? bitmap->Height() : 0;
    FZoom = Zoom::IsFactor(zoom) ? zoom : 1;
    BuildPicture();

    if (FRect.IsDefault()) {
        IDPB_Clear->setEnabled(false);
        // Nothing to show: the bare labels rather than the numbers of an
        // earlier showing.
        for (int i = 0; i < 4; ++i)
            FPanels[i]->setText(QString::fromLatin1(kPanelLabels[i]));
    } else {
        FHasRect = true;
        IDPB_Clear->setEnabled(true);
        DrawOutline();
        FRectWidth = Saturate(FRect.Rect.Width());
        FRectHeight = Saturate(FRect.Rect.Height());
        UpdateStatus();
    }
    RefreshImage();
}

void TCropForm::BuildPicture()
{
    IDCB_Zoom->setCurrentIndex(IDCB_Zoom->findData(FZoom));
    Image->SetZoom(FZoom);
    // The enlarged frame plus the bevel and a margin, never below the
    // least size.
    const auto scaled = [this](int n) { return int(std::min<int64_t>(int64_t(n) * FZoom, QWIDGETSIZE_MAX / 2)); };
    const int clientW = std::max(scaled(FFrameW) + Panel1Width + 5, MinClientWidth);
    const int clientH = std::max(scaled(FFrameH) + StatusBarHeight + 5, MinClientHeight);
    resize(clientW, clientH);
    LayoutControls();

    // The image's own picture, in frame pixels and as large as the image
    // shows: the button face with the frame at (0, 0), in the colours the
    // frame-set view shows.
    const int areaW = clientW - Panel1Width - 2 * kBevel;
    const int areaH = clientH - StatusBarHeight - 2 * kBevel;
    FPicture.SetSize((areaW + FZoom - 1) / FZoom, (areaH + FZoom - 1) / FZoom, FFace);
    if (FBitmap)
        PutFrameOverWhite(*FBitmap);
    if (FOutlineDrawn)
        FPicture.DrawFocusRect(FDrawnRect.Rect);
    Image->ImageChanged();
}

void TCropForm::SetZoom(int zoom)
{
    if (!Zoom::IsFactor(zoom) || zoom == FZoom)
        return;
    FZoom = zoom;
    BuildPicture();
    // The zone under a pointer that stays put changes with the scale.
    if (FHasRect && !(QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        FZone = HitTestScreen(Image->mapFromGlobal(QCursor::pos()));
        UpdateCursor();
    }
}

bool TCropForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Image && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            FWheelRest += wheel->angleDelta().y();
            const int steps = FWheelRest / 120;
            FWheelRest -= steps * 120;
            if (steps != 0)
                RunGuarded([&] { SetZoom(Zoom::Step(FZoom, steps)); });
            wheel->accept();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QPoint TCropForm::ScreenOf(QPoint picture) const
{
    const QPoint last = Image->LastScreenPos();
    if (Zoom::ToPicture(last, FZoom) == picture)
        return last;
    return picture * FZoom;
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
    const QImage source(reinterpret_cast<const uchar*>(frame.ScanLine(0)), frame.Width(), frame.Height(),
                        qsizetype(frame.Width()) * 4, QImage::Format_ARGB32);
    QImage over(w, h, QImage::Format_RGB32);
    over.fill(Qt::white);
    {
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
    EraseOutline();
    FDrawnRect = FRect;
    FPicture.DrawFocusRect(FDrawnRect.Rect);
    FOutlineDrawn = true;
}

void TCropForm::EraseOutline()
{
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
    if (int64_t(s.x()) > int64_t(FFrameW) * FZoom + 3 || int64_t(s.y()) > int64_t(FFrameH) * FZoom + 3) {
        // Off the frame a press starts nothing. Without a rectangle its drag
        // would build one from a point that was never set; with one, the
        // drag changes it by the zone's rule like any other.
        FDragDropped = !FHasRect;
        return;
    }
    FDragDropped = false;
    if (FZone == czNone) {
        EraseOutline();
        // A new rectangle starts on the frame: a press just beyond its right
        // or bottom edge starts in the last column or row.
        const int32_t x = std::clamp(p.x(), 0, std::max(FFrameW - 1, 0));
        const int32_t y = std::clamp(p.y(), 0, std::max(FFrameH - 1, 0));
        FRect.SetRect(TRect{x, y, x, y});
        FRectWidth = 0;
        FRectHeight = 0;
        DrawOutline();
        UpdateStatus();
        RefreshImage();
    } else if (FZone == czMove) {
        FGrabX = Saturate(int64_t(p.x()) - FRect.Rect.Left);
        FGrabY = Saturate(int64_t(p.y()) - FRect.Rect.Top);
    }
}

void TCropForm::ImageMouseMove(Qt::MouseButtons buttons, QPoint p)
{
    if (buttons & Qt::LeftButton) {
        if (FDragDropped)
            return;
        if (FZone == czMove)
            DragMove(p.x(), p.y());
        else
            DragEdges(p.x(), p.y());
        DrawOutline();
        FRectWidth = Saturate(FRect.Rect.Width());
        FRectHeight = Saturate(FRect.Rect.Height());
        UpdateStatus();
        RefreshImage();
    } else if (FHasRect) {
        FZone = HitTestScreen(ScreenOf(p));
        UpdateCursor();
    }
}

void TCropForm::ImageMouseUp(Qt::MouseButton, QPoint)
{
    if (FDragDropped) {
        FDragDropped = false;
        return;
    }
    if (FZone == czNone) {
        FHasRect = true;
        IDPB_Clear->setEnabled(true);
    }
}

void TCropForm::DragEdges(int64_t x, int64_t y)
{
    TRect& r = FRect.Rect;
    const int64_t w = FFrameW;
    const int64_t h = FFrameH;
    // Each edge stays on the frame and 1 pixel from the opposite one; at the
    // right and bottom the frame's edge wins.
    auto left = [&] { r.Left = Saturate(x > r.Right - 1LL ? r.Right - 1LL : x < 0 ? 0 : x); };
    auto top = [&] { r.Top = Saturate(y > r.Bottom - 1LL ? r.Bottom - 1LL : y < 0 ? 0 : y); };
    auto right = [&] { r.Right = Saturate(x > w ? w : x < r.Left + 1LL ? r.Left + 1LL : x); };
    auto bottom = [&] { r.Bottom = Saturate(y > h ? h : y < r.Top + 1LL ? r.Top + 1LL : y); };
    switch (FZone) {
    case czNone:
    case czBottomRight: right(); bottom(); break;
    case czTopLeft: left(); top(); break;
    case czTopRight: right(); top(); break;
    case czBottomLeft: left(); bottom(); break;
    case czTop: top(); break;
    case czBottom: bottom(); break;
    case czLeft: left(); break;
    case czRight: right(); break;
    case czMove: break;
    }
}

void TCropForm::DragMove(int64_t x, int64_t y)
{
    TRect& r = FRect.Rect;
    // One axis: the rectangle keeps its size and stays on the frame.
    auto axis = [](int64_t pos, int64_t grab, int64_t size, int64_t limit, int32_t& lo, int32_t& hi) {
        if (pos < lo + grab) {
            if (pos - grab < 0) {
                lo = 0;
                hi = Saturate(size);
            } else {
                lo = Saturate(pos - grab);
                hi = Saturate(lo + size);
            }
        } else if (pos > lo + grab) {
            if (pos - grab + size > limit) {
                lo = Saturate(limit - size);
                hi = Saturate(limit);
            } else {
                lo = Saturate(pos - grab);
                hi = Saturate(lo + size);
            }
        }
    };
    axis(x, FGrabX, FRectWidth, FFrameW, r.Left, r.Right);
    axis(y, FGrabY, FRectHeight, FFrameH, r.Top, r.Bottom);
}

// --- zones

namespace {

// The rectangle's edges on the enlarged image.
struct ScreenEdges {
    int64_t Left, Top, Right, Bottom;
};

ScreenEdges OnScreen(const TRect& r, int zoom)
{
    return {int64_t(r.Left) * zoom, int64_t(r.Top) * zoom, int64_t(r.Right) * zoom, int64_t(r.Bottom) * zoom};
}

}  // namespace

bool TCropForm::NearTop(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Right + 3LL && r.Top - 3LL <= y && y <= r.Top + 3LL;
}

bool TCropForm::NearBottom(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Right + 3LL && r.Bottom - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropForm::NearRight(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Right - 3LL <= x && x <= r.Right + 3LL && r.Top - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropForm::NearLeft(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left - 3LL <= x && x <= r.Left + 3LL && r.Top - 3LL <= y && y <= r.Bottom + 3LL;
}

bool TCropForm::IsInside(int64_t x, int64_t y) const
{
    const ScreenEdges r = OnScreen(FRect.Rect, FZoom);
    return r.Left <= x && x <= r.Right && r.Top <= y && y <= r.Bottom;
}

TCropZone TCropForm::HitTest(int x, int y) const { return HitTestScreen(QPoint(x, y) * FZoom); }

TCropZone TCropForm::HitTestScreen(QPoint screen) const
{
    const int64_t x = screen.x();
    const int64_t y = screen.y();
    // On a small rectangle the zones overlap; this order decides.
    if (NearTop(x, y))
        return NearLeft(x, y) ? czTopLeft : NearRight(x, y) ? czTopRight : czTop;
    if (NearRight(x, y))
        return NearBottom(x, y) ? czBottomRight : czRight;
    if (NearBottom(x, y))
        return NearLeft(x, y) ? czBottomLeft : czBottom;
    if (NearLeft(x, y))
        return czLeft;
    if (IsInside(x, y))
        return czMove;
    return czNone;
}

Qt::CursorShape TCropForm::ZoneCursor() const
{
    switch (FZone) {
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
    FPanels[0]->setText(QStringLiteral("X: ") + QString::number(FRect.Rect.Left));
    FPanels[1]->setText(QStringLiteral("Y: ") + QString::number(FRect.Rect.Top));
    FPanels[2]->setText(QStringLiteral("Width: ") + QString::number(FRectWidth));
    FPanels[3]->setText(QStringLiteral("Height: ") + QString::number(FRectHeight));
}

QString TCropForm::PanelText(int index) const
{
    if (index < 0 || index >= 4)
        return QString();
    return FPanels[index]->text();
}

void TCropForm::IDPB_ClearClick()
{
    EraseOutline();
    IDPB_Clear->setEnabled(false);
    FHasRect = false;
    FZone = czNone;
    UpdateCursor();
    FRect.SetRect(kNoRect);
    FRectWidth = 1;
    FRectHeight = 1;
    // A drag still under way (Clear by its key) ends here.
    FDragDropped = true;
    UpdateStatus();
    RefreshImage();
}

// --- the frame-set window's command

bool OutlineCropRect(TCropForm& form, TChild& child, TRect& rect)
{
    const FrameList& list = child.IDLB_Bitmaps;
    int row = 0;
    for (int i = 0; i < list.Count(); ++i) {
        if (list.Selected(i)) {
            row = i;
            break;
        }
    }
    if (row >= list.Count())
        throw Exception(QString("List index out of bounds (%1)").arg(row));
    form.Prepare(list.Frame(row), rect);
    if (form.ShowModal() != QDialog::Accepted)
        return false;
    rect = form.GetRect();
    return true;
}
