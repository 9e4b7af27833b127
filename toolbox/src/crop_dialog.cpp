#include "toolbox/crop_dialog.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "frameset/exception.h"
#include "frameset/ui/fonts.h"
#include "frameset/frame.h"

#include <QFrame>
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
    const int frameW = bitmap ? bitmap->Width() : 0;
    const int frameH = bitmap ? bitmap->Height() : 0;
    FOutline.Prepare(frameW, frameH, rect);
    FDrawnRect.SetRect(rect);
    FOutlineDrawn = false;
    UpdateCursor();

    FBitmap = bitmap;

    // The frame plus the bevel and a margin, never below the least size.
    const int clientW = std::max(frameW + Panel1Width + 5, MinClientWidth);
    const int clientH = std::max(frameH + StatusBarHeight + 5, MinClientHeight);
    resize(clientW, clientH);
    LayoutControls();

    // The image's own picture, as large as the image: the button face with
    // the frame unscaled at (0, 0), in the colours the frame-set view shows.
    FPicture.SetSize(clientW - Panel1Width - 2 * kBevel, clientH - StatusBarHeight - 2 * kBevel, FFace);
    if (bitmap)
        PutFrameOverWhite(*bitmap);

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
    FDrawnRect.SetRect(FOutline.Rect());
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
    if (FOutline.Press(p.x(), p.y())) {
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
        DrawOutline();
        UpdateStatus();
        RefreshImage();
    } else if (FOutline.Hover(p.x(), p.y())) {
        UpdateCursor();
    }
}

void TCropForm::ImageMouseUp(Qt::MouseButton, QPoint)
{
    if (FOutline.Release())
        IDPB_Clear->setEnabled(true);
}

Qt::CursorShape TCropForm::ZoneCursor() const
{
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
