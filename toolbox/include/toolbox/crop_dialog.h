#pragma once

#include "frameset/bitmap.h"
#include "frameset/crop_outline.h"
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
    static constexpr int HitTolerance = TCropOutline::HitTolerance;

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
    int ZoomFactor() const { return FOutline.Zoom(); }
    // The largest zoom at which a frame of `frame` fits into `room` with
    // the dialog's panels around it.
    static int LargestZoom(QSize frame, QSize room);
    // The screen's room for the dialog's client area.
    QSize ScreenRoom() const;
    TRect GetRect() const { return FOutline.Rect(); }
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
    TCropZone HitTest(int x, int y) const { return FOutline.HitTest(x, y); }
    TCropZone HitTestScreen(QPoint screen) const { return FOutline.HitTestScreen(screen.x(), screen.y()); }
    // The rectangle, the zone and the drag (the dialog's geometry).
    const TCropOutline& Outline() const { return FOutline; }
    Qt::CursorShape ZoneCursor() const;
    QString PanelText(int index) const;
    // What the image shows: the frame over white (as the frame-set view
    // shows it) on the button face, with the outline of FDrawnRect inverted
    // on it while one is drawn.
    const Bitmap& Picture() const { return FPicture; }
    bool OutlineDrawn() const { return FOutlineDrawn; }

    // --- state of the one dialog
    const TXBitmap* FBitmap = nullptr;  // the frame shown; dropped when the dialog closes
    TXRect FDrawnRect;                  // the rectangle whose outline was drawn last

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
    // Sizes the window and the picture to the frame at the zoom and puts
    // the frame and any outline on it.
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

    TCropOutline FOutline;
    Bitmap FPicture;
    uint32_t FFace = 0;           // button face colour of the picture
    int FFrameW = 0, FFrameH = 0;  // the frame shown
    int FWheelRest = 0;            // wheel turns not yet worth a zoom step
    bool FOutlineDrawn = false;    // FDrawnRect's outline is on the picture
    QLabel* FPanels[4] = {};
};

// The frame-set window's OutlineCropRect on the one crop dialog: shows the
// first selected frame (row 0 when none is selected) with `rect`, and on OK
// puts the outlined rectangle into `rect` and returns true. A set without
// frames throws Exception("List index out of bounds (0)") before anything
// is shown.
bool OutlineCropRect(TCropForm& form, TChild& child, TRect& rect);
