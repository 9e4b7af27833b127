#pragma once

#include "frameset/bitmap.h"
#include "frameset/ui/picture_view.h"
#include "frameset/rect.h"

#include <QDialog>
#include <QPoint>
#include <QWidget>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QFrame;
class QStatusBar;
class TChild;
class TXBitmap;

// Where the pointer is relative to the rectangle; decides what a press and
// a drag do. The ordinals are fixed.
enum TCropZone : uint8_t {
    czNone,
    czTopLeft,
    czTopRight,
    czBottomLeft,
    czBottomRight,
    czTop,
    czBottom,
    czLeft,
    czRight,
    czMove,
};


// "Outline cropping rectangle": outlines the crop rectangle with the mouse on
// one frame. One instance for the program, prepared again for every showing
// and always shown modally.
class TCropForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int Panel1Width = 104;
    static constexpr int StatusBarHeight = 19;
    static constexpr int MinClientWidth = 250;
    // Room for OK, Cancel, Clear and the zoom box below them.
    static constexpr int ZoomBoxTop = 119;
    static constexpr int ZoomBoxHeight = 22;
    static constexpr int MinClientHeight = ZoomBoxTop + ZoomBoxHeight + 4 + StatusBarHeight;  // 164
    static constexpr int HitTolerance = 3;

    explicit TCropForm(QWidget* parent = nullptr);

    // Loads a frame (not owned; read here only) and the starting rectangle,
    // sizes the window to the frame enlarged by `zoom` (by default the
    // largest factor at which the dialog fits on the screen) and draws the
    // outline unless `rect` is the default (0, 0, 1, 1), which stands for
    // no rectangle.
    void Prepare(const TXBitmap* bitmap, const TRect& rect);
    void Prepare(const TXBitmap* bitmap, const TRect& rect, int zoom);
    // Shows the frame enlarged by another factor; the rectangle stays.
    void SetZoom(int zoom);
    int ZoomFactor() const { return FZoom; }
    // The largest zoom at which a frame of `frame` fits into `room` with
    // the dialog's panels around it.
    static int LargestZoom(QSize frame, QSize room);
    // The screen's room for the dialog's client area.
    QSize ScreenRoom() const;
    TRect GetRect() const { return FRect.Rect; }
    // exec(): Accepted for OK, Rejected for Cancel, Esc and the close box.
    virtual int ShowModal() { return exec(); }

    // --- mouse on the image, in picture pixels (also callable directly;
    // the zones then take the pixel's top left as the pointer)
    void ImageMouseDown(Qt::MouseButton button, QPoint p);
    void ImageMouseMove(Qt::MouseButtons buttons, QPoint p);
    void ImageMouseUp(Qt::MouseButton button, QPoint p);
    void IDPB_ClearClick();

    // The zone at the picture pixel (x, y); HitTestScreen at a point of
    // the image in screen pixels, where the tolerance of 3 is counted.
    TCropZone HitTest(int x, int y) const;
    TCropZone HitTestScreen(QPoint screen) const;
    Qt::CursorShape ZoneCursor() const;
    QString PanelText(int index) const;
    // What the image shows: the frame over white (as the frame-set view
    // shows it) on the button face, with the outline of FDrawnRect inverted
    // on it while one is drawn.
    const Bitmap& Picture() const { return FPicture; }
    bool OutlineDrawn() const { return FOutlineDrawn; }

    // --- state of the one dialog
    const TXBitmap* FBitmap = nullptr;  // the frame shown; dropped when the dialog closes
    TXRect FRect;                       // the rectangle being outlined
    TXRect FDrawnRect;                  // the rectangle whose outline was drawn last
    bool FHasRect = false;              // a rectangle exists
    TCropZone FZone = czNone;
    int32_t FGrabX = 0, FGrabY = 0;
    int32_t FRectWidth = 0, FRectHeight = 0;

    // --- controls, named as in the form
    QWidget* Panel1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QPushButton* IDPB_Clear;
    QStatusBar* StatusBar;
    QFrame* Panel2;
    TChildView* Image;  // the picture enlarged at (0, 0), mouse in picture pixels
    QComboBox* IDCB_Zoom;

public slots:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void LayoutControls();
    // Sizes the window and the picture to the frame at FZoom and puts the
    // frame and any outline on it.
    void BuildPicture();
    QPoint ScreenOf(QPoint picture) const;
    void UpdateCursor();
    void UpdateStatus();
    // The outline goes on and off by XOR, so exactly the rectangle that is
    // on the picture must be drawn again to take it off.
    void DrawOutline();
    void EraseOutline();
    void RefreshImage();
    // Copies the frame to the picture's top-left, composed over white.
    void PutFrameOverWhite(const Bitmap& frame);

    // Screen pixels of the image: the rectangle's edges lie at FZoom times
    // their frame coordinates.
    bool NearTop(int64_t x, int64_t y) const;
    bool NearBottom(int64_t x, int64_t y) const;
    bool NearLeft(int64_t x, int64_t y) const;
    bool NearRight(int64_t x, int64_t y) const;
    bool IsInside(int64_t x, int64_t y) const;

    void DragEdges(int64_t x, int64_t y);
    void DragMove(int64_t x, int64_t y);

    Bitmap FPicture;
    uint32_t FFace = 0;           // button face colour of the picture
    int FFrameW = 0, FFrameH = 0;  // W and H of the frame shown
    int FZoom = 1;
    int FWheelRest = 0;
    bool FOutlineDrawn = false;    // FDrawnRect's outline is on the picture
    // The press in progress starts no drag: it was off the picture while no
    // rectangle was on it, or Clear ended its drag. Its moves and its
    // release change nothing.
    bool FDragDropped = false;
    QLabel* FPanels[4] = {};
};

// The frame-set window's OutlineCropRect on the one crop dialog: shows the
// first selected frame (row 0 when none is selected) with `rect`, and on OK
// puts the outlined rectangle into `rect` and returns true. A set without
// frames throws Exception("List index out of bounds (0)") before anything
// is shown.
bool OutlineCropRect(TCropForm& form, TChild& child, TRect& rect);
