#pragma once

#include "frameset/frame_set.h"
#include "frameset/child_host.h"
#include "frameset/ui/child_window_owner.h"
#include "frameset/environment.h"

#include <QMainWindow>
#include <QStringList>
#include <memory>

class QMenu;
class QAction;
class QLabel;
class QScrollArea;
class QSplitter;
class QStatusBar;
class QToolButton;
class QWheelEvent;
class TChildView;
class TFrameListView;
class TImportPanel;

// A frame-set window: a thin view over its TChild document. It lives inside
// the main window's MDI area (wrapped in a QMdiSubWindow by the main window).
// It deletes itself when a close is accepted (WA_DeleteOnClose).
class TChildWindow : public QMainWindow, public ChildHost {
    Q_OBJECT
public:
    // Title of the window's confirmation boxes.
    static inline const QString ConfirmTitle = QStringLiteral("Confirm");

    static constexpr int DesignWidth = 618;
    static constexpr int DesignHeight = 433;
    static constexpr int RightPanelWidth = 92;  // also the splitter's least width
    static constexpr int StatusPanelCount = 3;

    TChildWindow(ChildWindowOwner* owner, const TEnvironment* environment, const QString& caption,
                 QWidget* parent = nullptr);
    ~TChildWindow() override;

    TChild& Child() { return *FChild; }
    const TChild& Child() const { return *FChild; }
    // The window that shows this document, or null.
    static TChildWindow* FromChild(const TChild* child);

    // "&Tools" (group 20) with "&Toolbox" (Ctrl+T); the main window merges it
    // into its menu bar while this window is active.
    QMenu* ChildMenu() const { return FChildMenu; }
    QAction* ToolboxAction() const { return FToolboxAction; }

    void SetStatusBarVisible(bool visible);
    // The owner is going away: this window must not call it any more.
    void DetachOwner() { FOwner = nullptr; }
    QString PanelText(int index) const;

    // ChildHost: forwarded to the owner or answered from this window's
    // widgets.
    void UpdateMenuItems(TChild*) override;
    void TransferData(bool apply) override;
    void ProgressStart(const QString& label, int maximum) override;
    void ProgressStep() override;
    void ProgressFinish() override;
    int ScrollX(const TChild*) const override;
    int ScrollY(const TChild*) const override;

    // --- the save question: true when the window may close. Yes runs the
    // owner's SaveChild and closes only when that saved the window; an
    // exception from it leaves here (window stays open).
    bool FormClose();

    // --- files dropped on the window, in the order the drop lists them.
    // They are added in the reverse order; empty paths are skipped.
    void DropFiles(const QStringList& paths);

    // --- panning and pointer coordinates, in image pixels.
    // The picture fits when the box has 4 pixels to spare both ways.
    static bool PictureFits(QSize box, QSize picture);
    void ImageMouseDown(Qt::MouseButton button, QPoint pos);
    void ImageMouseMove(Qt::MouseButtons buttons, QPoint pos);
    void ImageMouseUp(Qt::MouseButton button);
    void IDSB_ImageMouseMove();
    bool Panning() const { return FPanning; }
    // Where the pan's press was, in image pixels.
    QPoint PanAnchor() const { return FPanAnchor; }

    // --- zoom: the view shown enlarged by one of Zoom::kFactors. Display
    // only: the picture, its export, the project file and the pointer
    // coordinates stay in picture pixels. SetZoomAt keeps the picture
    // point under `viewportPoint` (in the scroll box's viewport) where it
    // is; SetZoom keeps the viewport's centre.
    int ZoomFactor() const;
    void SetZoom(int factor);
    void SetZoomAt(int factor, QPointF viewportPoint);
    void ZoomIn();
    void ZoomOut();
    void ZoomReset();
    // --- undo and redo of the document's steps. Refused while an import
    // is pending or the list is dragged (those finish first); a running
    // animation is stopped first. True when a step was taken.
    bool CanUndo() const;
    bool CanRedo() const;
    bool Undo();
    bool Redo();

    // The status bar's place for the zoom, beside the three panels.
    QLabel* ZoomPanel = nullptr;

    // --- frame list commands (the two tool bars and the Delete key)
    void IDTB_SortClick();
    void IDTB_ReverseClick();
    void IDTB_ClearSelectionClick();
    void IDTB_DeleteClick();
    void IDTB_BackOneClick();
    void IDTB_ForwardOneClick();
    // Rotate by a count asked in the Number of steps dialog (TNoForm).
    void IDTB_BackXClick();
    void IDTB_ForwardXClick();
    void IDLB_BitmapsClick();
    void IDLB_BitmapsKeyDown();

    // --- moving the selected frames with the right button; row is the list
    // row under the pointer, -1 for none.
    void IDLB_BitmapsMouseDown(Qt::MouseButton button, int row);
    void IDLB_BitmapsMouseMove(Qt::MouseButtons buttons, int row);
    void IDLB_BitmapsMouseUp(Qt::MouseButton button, int row);

    // Puts a panel (the import panel) at the right edge, hidden.
    void SetImportPanel(QWidget* panel);

    // --- tiled import. ShowImportDialog asks for the bitmap and begins the
    // import, or closes the window when the dialog is cancelled.
    // BeginImport shows the import panel instead of the frame list, records
    // the Import folder with the owner and loads the bitmap; a load error
    // leaves here with the panel shown (Cancel closes the window).
    void ShowImportDialog();
    void BeginImport(const QString& path);
    TImportPanel* ImportPanelWidget() const { return FImportPanel; }

    // Controls, named as in the window's layout.
    QStatusBar* StatusBar = nullptr;
    QWidget* RightPanel = nullptr;
    QWidget* ToolBar1 = nullptr;
    QWidget* ToolBar2 = nullptr;
    QToolButton* IDTB_Sort = nullptr;
    QToolButton* IDTB_Reverse = nullptr;
    QToolButton* IDTB_ClearSelection = nullptr;
    QToolButton* IDTB_Delete = nullptr;
    QToolButton* IDTB_BackOne = nullptr;
    QToolButton* IDTB_BackX = nullptr;
    QToolButton* IDTB_ForwardX = nullptr;
    QToolButton* IDTB_ForwardOne = nullptr;
    TFrameListView* IDLB_Bitmaps = nullptr;
    QSplitter* IDSP_Splitter = nullptr;
    QScrollArea* IDSB_Image = nullptr;
    TChildView* Image = nullptr;
    QWidget* ImportPanel = nullptr;

protected:
    void closeEvent(QCloseEvent* event) override;  // the save question
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // The document's notices (TFrameSetNotices), applied to the widgets.
    void ConnectNotices();
    void ImageChanged();
    void CaptionChanged();
    void ButtonsChanged();
    void ImportStateChanged();
    QToolButton* AddListButton(QWidget* bar, const char* name, int imageIndex, const QString& hint,
                               void (TChildWindow::*handler)());
    void SetPanningCursor(bool on);
    // Scrolls the picture by the wheel's usual step; true when handled.
    bool WheelScroll(QWheelEvent* event, bool horizontalBar);
    // Ctrl+wheel: one factor per notch, about the pointer.
    bool WheelZoom(QWheelEvent* event);
    void CreateZoomPanel();
    void ConnectUndoStack();
    bool StepsAllowed() const;
    // The view's screen point of a picture pixel: where the last mouse
    // event was when it lay on that pixel, else the pixel's top left.
    QPoint ScreenOf(QPoint picture) const;
    void RotateBySteps(bool back);

    ChildWindowOwner* FOwner;
    std::unique_ptr<TChild> FChild;
    QMenu* FChildMenu = nullptr;
    QAction* FToolboxAction = nullptr;
    QLabel* FPanels[StatusPanelCount] = {};
    QWidget* FRightEdge = nullptr;
    QMetaObject::Connection FFocusConnection;
    bool FPanning = false;
    QPoint FPanAnchor;
    bool FPanCursor = false;
    QPoint FWheelRest;  // wheel turns not yet worth a whole pixel, times 120
    int FZoomWheelRest = 0;  // wheel turns not yet worth a zoom step
    QPoint FPanAnchorScreen;  // the press in the view's screen pixels
    TImportPanel* FImportPanel = nullptr;
};
