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
    static constexpr int MinClientHeight = 150;
    static constexpr int HitTolerance = TCropOutline::HitTolerance;

    explicit TCropForm(QWidget* parent = nullptr);

    // Loads a frame (not owned; read here only) and the starting rectangle,
    // sizes the window to the frame and draws the outline unless `rect` is
    // the default (0, 0, 1, 1), which stands for no rectangle.
    void Prepare(const TXBitmap* bitmap, const TRect& rect);
    TRect GetRect() const { return FOutline.Rect(); }
    // exec(): Accepted for OK, Rejected for Cancel, Esc and the close box.
    virtual int ShowModal() { return exec(); }

    // --- mouse on the image, in picture pixels (also callable directly)
    void ImageMouseDown(Qt::MouseButton button, QPoint p);
    void ImageMouseMove(Qt::MouseButtons buttons, QPoint p);
    void ImageMouseUp(Qt::MouseButton button, QPoint p);
    void IDPB_ClearClick();

    TCropZone HitTest(int x, int y) const { return FOutline.HitTest(x, y); }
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
    TChildView* Image;  // the picture unscaled at (0, 0), mouse in picture pixels

public slots:
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void LayoutControls();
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
    bool FOutlineDrawn = false;    // FDrawnRect's outline is on the picture
    QLabel* FPanels[4] = {};
};

// The frame-set window's OutlineCropRect on the one crop dialog: shows the
// first selected frame (row 0 when none is selected) with `rect`, and on OK
// puts the outlined rectangle into `rect` and returns true. A set without
// frames throws Exception("List index out of bounds (0)") before anything
// is shown.
bool OutlineCropRect(TCropForm& form, TChild& child, TRect& rect);
