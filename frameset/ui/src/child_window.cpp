/*
 * Builds a frame-set window around a TChild core and carries traffic both ways between them.
 * Widget signals pass through Guard into handlers that call the core, and the core's notices come
 * back to refresh the picture, caption, tool buttons and import panel. The widgets must exist
 * before the core is made, and must be cut loose from it before it is destroyed, because the view
 * and the list hold pointers into it. The owner may be null, so it is tested before it is called.
 * Mouse handlers share the panning state, and wheel handling keeps a remainder from one event to
 * the next.
 */
#include "frameset/ui/child_window.h"
#include "frameset/ui/error_edge.h"

#include "frameset/ui/picture_view.h"
#include "frameset/ui/error_edge.h"
#include "frameset/ui/dialogs.h"
#include "frameset/formats/image_formats.h"
#include "frameset/ui/fonts.h"
#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/icons.h"
#include "frameset/ui/import_panel.h"
#include "frameset/ui/steps_dialog.h"
#include "frameset/names.h"
#include "frameset/utilities.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QItemSelection>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QPushButton>
#include <QShortcut>
#include <QSplitter>
#include <QStatusBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <algorithm>
#include <vector>

namespace {

// Turns each selected range into its first and last row, both inclusive: rows 2 to 5 become {2,
// 5}. Columns are ignored, and an empty selection gives an empty vector.
std::vector<TChild::TRowSpan> RowSpans(const QItemSelection& selection)
{
    std::vector<TChild::TRowSpan> spans;
    spans.reserve(size_t(selection.size()));
    for (const QItemSelectionRange& range : selection)
        spans.push_back({range.top(), range.bottom()});
    return spans;
}

}  // namespace

TChildWindow::TChildWindow(ChildWindowOwner* owner, const TEnvironment* environment, const QString& caption,
                           QWidget* parent)
    : QMainWindow(parent), FOwner(owner)
{
    // Once closeEvent accepts, Qt schedules the deletion for later instead of deleting at once.
    // That is why handlers of the window's own widgets, such as the import panel's Cancelled, can
    // call close().
    setAttribute(Qt::WA_DeleteOnClose);
    setFont(FormFont());
    resize(DesignWidth, DesignHeight);
    FormCreate();

    // The core's constructor already calls the host's hooks, so every
    // widget they touch exists by now.
    FChild = std::make_unique<TChild>(this, environment, caption);

    // The view and the list are given addresses inside the core, not copies, so the destructor has
    // to clear both before the core goes. Filling them before the connections below means that no
    // signal raised by the filling reaches a handler.
    Image->SetImage(&FChild->Image());
    IDLB_Bitmaps->SetList(&FChild->List());
    TFrameListView* list = IDLB_Bitmaps;
    // The signal brings the selected rows first while ChangeSelection takes the deselected rows
    // first, so the two arguments change places here.
    connect(list, &TFrameListView::SelectionEdited, this,
            Guard([this](const QItemSelection& selected, const QItemSelection& deselected) {
                FChild->ChangeSelection(RowSpans(deselected), RowSpans(selected));
            }));
    connect(list, &TFrameListView::UserSelection, this, Guard([this] { IDLB_BitmapsClick(); }));
    connect(list, &TFrameListView::DeleteKey, this, Guard([this] { IDLB_BitmapsKeyDown(); }));
    connect(list, &TFrameListView::MouseDown, this,
                   Guard([this](Qt::MouseButton b, int row) { IDLB_BitmapsMouseDown(b, row); }));
    connect(list, &TFrameListView::MouseMove, this,
                   Guard([this](Qt::MouseButtons b, int row) { IDLB_BitmapsMouseMove(b, row); }));
    connect(list, &TFrameListView::MouseUp, this,
                   Guard([this](Qt::MouseButton b, int row) { IDLB_BitmapsMouseUp(b, row); }));
    // Here the drag ends by cancelling instead of dropping, and the drag cursor is put back in the
    // same step so that it does not outlast the drag.
    connect(list, &TFrameListView::MouseLost, this, Guard([this] {
        FChild->DragCancel();
        IDLB_Bitmaps->SetDragCursor(false);
    }));
    SetStatusBarVisible(FChild->Environment().ShowStatusBar);
    setAcceptDrops(true);
    setWindowTitle(FChild->Caption());
    // Notices sent while the core was being constructed had no listener yet, so the caption and
    // the button states are fetched once by hand before ConnectNotices.
    ButtonsChanged();
    ConnectNotices();
    ConnectUndoStack();

    // The owner hears only of focus entering from outside; a move between two widgets of this
    // window is filtered out. isAncestorOf stops at window borders, so coming back from a dialog
    // counts as entering. The connection is kept so that the destructor can cut it first.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, Guard([this](QWidget* old, QWidget* now) {
        auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
        if (inside(now) && !inside(old) && FOwner)
            FOwner->ChildActivated(this);
    }));
}

TChildWindow::~TChildWindow()
{
    // Focus moving while the widgets go must not bring this window back
    // into the owner's child order.
    disconnect(FFocusConnection);
    // The owner is told while the core still exists, before any of the teardown below.
    if (FOwner)
        FOwner->ChildDestroyed(this);
    // An override cursor belongs to the whole application, so a window destroyed in the middle of
    // a pan would otherwise leave the hand showing everywhere.
    SetPanningCursor(false);
    // The widgets outlive this body; unhook them from the core first.
    delete FImportPanel;  // it works on the frame set
    FImportPanel = nullptr;
    ImportPanel = nullptr;
    // Both widgets are deleted by Qt only after this body, when the core is already gone, so they
    // may not keep their pointers into it.
    IDLB_Bitmaps->SetList(nullptr);
    Image->SetImage(nullptr);
    // The stack says it is clean again as it goes, and nothing the set
    // tells while it goes may reach the unhooked widgets.
    disconnect(FChild->UndoStack(), nullptr, this, nullptr);
    disconnect(&FChild->Notices(), nullptr, this, nullptr);
    FChild.reset();
}

TChildWindow* TChildWindow::FromChild(const TChild* child)
{
    // The cast gives null when the core's host is some other class, so callers must expect null
    // even for a valid child.
    return child ? dynamic_cast<TChildWindow*>(child->Host()) : nullptr;
}

// ---------------------------------------------------------------- layout

void TChildWindow::FormCreate()
{
    FChildMenu = new QMenu("&Tools", this);
    FChildMenu->setObjectName("Tools1");
    FToolboxAction = FChildMenu->addAction("&Toolbox");
    FToolboxAction->setObjectName("IDMB_Toolbox");
    FToolboxAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    StatusBar = statusBar();
    StatusBar->setObjectName("StatusBar");
    StatusBar->setFixedHeight(19);
    StatusBar->setSizeGripEnabled(false);
    // Panel 0 takes the pointer's X and panel 1 its Y, in picture pixels; ImageMouseMove writes
    // them and IDSB_ImageMouseMove blanks them.
    for (int i = 0; i < StatusPanelCount; ++i) {
        FPanels[i] = new QLabel(StatusBar);
        FPanels[i]->setObjectName(QString("StatusPanel%1").arg(i));
        FPanels[i]->setFixedWidth(50);
        FPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        StatusBar->addWidget(FPanels[i]);
    }
    CreateZoomPanel();

    auto* central = new QWidget(this);
    auto* centralLayout = new QHBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);

    IDSP_Splitter = new QSplitter(Qt::Horizontal, central);
    IDSP_Splitter->setObjectName("IDSP_Splitter");
    IDSP_Splitter->setHandleWidth(3);
    IDSP_Splitter->setChildrenCollapsible(false);

    IDSB_Image = new QScrollArea(IDSP_Splitter);
    IDSB_Image->setObjectName("IDSB_Image");
    // The view keeps its own size and the scroll bars cover the rest. If the area resized it to
    // the viewport, PictureFits could no longer tell whether there is anything to pan.
    IDSB_Image->setWidgetResizable(false);
    IDSB_Image->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    IDSB_Image->setBackgroundRole(QPalette::Button);
    IDSB_Image->viewport()->setBackgroundRole(QPalette::Button);
    IDSB_Image->viewport()->setAutoFillBackground(true);
    // Without tracking, moves with no button held would not be reported, and the coordinates would
    // stay in the status bar after the pointer had left the picture.
    IDSB_Image->viewport()->setMouseTracking(true);
    IDSB_Image->viewport()->installEventFilter(this);
    Image = new TChildView;
    IDSB_Image->setWidget(Image);
    IDSB_Image->horizontalScrollBar()->setSingleStep(1);
    IDSB_Image->verticalScrollBar()->setSingleStep(1);
    // The arrows step 1 pixel; the wheel is handled here (WheelScroll).
    IDSB_Image->horizontalScrollBar()->installEventFilter(this);
    IDSB_Image->verticalScrollBar()->installEventFilter(this);
    IDSB_Image->horizontalScrollBar()->setTracking(true);
    IDSB_Image->verticalScrollBar()->setTracking(true);
    // The view reports positions in picture pixels; where screen pixels are needed, as in panning,
    // ScreenOf converts them back.
    connect(Image, &TChildView::MouseDown, this, Guard([this](Qt::MouseButton b, QPoint p) { ImageMouseDown(b, p); }));
    connect(Image, &TChildView::MouseMove, this, Guard([this](Qt::MouseButtons b, QPoint p) { ImageMouseMove(b, p); }));
    connect(Image, &TChildView::MouseUp, this, Guard([this](Qt::MouseButton b, QPoint) { ImageMouseUp(b); }));

    RightPanel = new QWidget(IDSP_Splitter);
    RightPanel->setObjectName("RightPanel");
    RightPanel->setMinimumWidth(RightPanelWidth);
    auto* rightLayout = new QVBoxLayout(RightPanel);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    rightLayout->setSpacing(0);

    ToolBar1 = new QWidget(RightPanel);
    ToolBar1->setObjectName("ToolBar1");
    ToolBar1->setFixedHeight(22);
    auto* bar1 = new QHBoxLayout(ToolBar1);
    bar1->setContentsMargins(0, 0, 0, 0);
    bar1->setSpacing(0);
    ToolBar2 = new QWidget(RightPanel);
    ToolBar2->setObjectName("ToolBar2");
    ToolBar2->setFixedHeight(24);
    auto* bar2 = new QHBoxLayout(ToolBar2);
    // One pixel above and one below the 22 pixel buttons make up the bar's height of 24.
    bar2->setContentsMargins(0, 1, 0, 1);
    bar2->setSpacing(0);

    IDTB_Sort = AddListButton(ToolBar1, "IDTB_Sort", ListIcons::Sort, "Sort on name", &TChildWindow::IDTB_SortClick);
    IDTB_Reverse =
        AddListButton(ToolBar1, "IDTB_Reverse", ListIcons::Reverse, "Reverse list", &TChildWindow::IDTB_ReverseClick);
    IDTB_ClearSelection = AddListButton(ToolBar1, "IDTB_ClearSelection", ListIcons::ClearSelection,
                                        "Clear Selection", &TChildWindow::IDTB_ClearSelectionClick);
    IDTB_Delete = AddListButton(ToolBar1, "IDTB_Delete", ListIcons::Delete, "Delete selection",
                                &TChildWindow::IDTB_DeleteClick);
    IDTB_BackOne =
        AddListButton(ToolBar2, "IDTB_BackOne", ListIcons::BackOne, "Back one", &TChildWindow::IDTB_BackOneClick);
    IDTB_BackX = AddListButton(ToolBar2, "IDTB_BackX", ListIcons::BackX, "Back X...", &TChildWindow::IDTB_BackXClick);
    IDTB_ForwardX = AddListButton(ToolBar2, "IDTB_ForwardX", ListIcons::ForwardX, "Forward X...",
                                  &TChildWindow::IDTB_ForwardXClick);
    IDTB_ForwardOne = AddListButton(ToolBar2, "IDTB_ForwardOne", ListIcons::ForwardOne, "Forward one",
                                    &TChildWindow::IDTB_ForwardOneClick);
    // The stretches must follow the last button: they take up the spare width and keep the buttons
    // packed to the left.
    bar1->addStretch(1);
    bar2->addStretch(1);

    IDLB_Bitmaps = new TFrameListView(RightPanel);
    rightLayout->addWidget(ToolBar1);
    rightLayout->addWidget(ToolBar2);
    rightLayout->addWidget(IDLB_Bitmaps, 1);

    // The order fixes the indexes used below: the picture is 0 and the list panel 1. With stretch
    // factors 1 and 0, widening the window widens the picture while the list keeps its width.
    IDSP_Splitter->addWidget(IDSB_Image);
    IDSP_Splitter->addWidget(RightPanel);
    IDSP_Splitter->setStretchFactor(0, 1);
    IDSP_Splitter->setStretchFactor(1, 0);
    // The 3 is the splitter handle's width, so picture, handle and list panel add up to
    // DesignWidth.
    IDSP_Splitter->setSizes({DesignWidth - RightPanelWidth - 3, RightPanelWidth});

    // The edge stands beside the splitter instead of inside it, so the user cannot drag the import
    // panel's width. It stays hidden until SetImportPanel fills it.
    FRightEdge = new QWidget(central);
    FRightEdge->setObjectName("RightEdge");
    auto* edgeLayout = new QHBoxLayout(FRightEdge);
    edgeLayout->setContentsMargins(0, 0, 0, 0);
    FRightEdge->hide();

    centralLayout->addWidget(IDSP_Splitter, 1);
    centralLayout->addWidget(FRightEdge);
    setCentralWidget(central);
}

// The bar must already have a layout, since the button is appended to it; the order of calls is
// therefore the order on screen. A null handler gives a button that does nothing when clicked.
QToolButton* TChildWindow::AddListButton(QWidget* bar, const char* name, int imageIndex, const QString& hint,
                                         void (TChildWindow::*handler)())
{
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setAutoRaise(true);
    button->setFixedSize(23, 22);
    button->setIconSize(QSize(ListIcons::Size, ListIcons::Size));
    button->setIcon(ListIcons::Icon(imageIndex));
    button->setToolTip(hint);
    // A click leaves the keyboard focus where it was, so the list goes on receiving keys after a
    // tool button is used.
    button->setFocusPolicy(Qt::NoFocus);
    if (handler)
        connect(button, &QToolButton::clicked, this, Guard([this, handler] { (this->*handler)(); }));
    bar->layout()->addWidget(button);
    return button;
}

void TChildWindow::SetImportPanel(QWidget* panel)
{
    // Setting the same panel again must leave it alone, as the code below would hide a panel that
    // is in use.
    if (ImportPanel == panel)
        return;
    // This only takes the old panel out of the layout; it is not deleted, and FRightEdge remains
    // its parent.
    if (ImportPanel)
        FRightEdge->layout()->removeWidget(ImportPanel);
    ImportPanel = panel;
    if (panel) {
        panel->setParent(FRightEdge);
        FRightEdge->layout()->addWidget(panel);
        panel->hide();
    }
    // The edge takes room only while the panel is shown.
    FRightEdge->setVisible(panel != nullptr);
}

// ---------------------------------------------------------------- tiled import

void TChildWindow::ShowImportDialog()
{
    TFileDialogOptions o;
    o.Title = QStringLiteral("Import tiled bitmap");
    o.Filter = ImageReadFilter();
    o.DefaultExt = QStringLiteral("bmp");
    o.InitialDir = FChild->Environment().ImportDir;
    o.MustExist = true;
    QStringList chosen;
    if (!Dialogs::Current().OpenFileNames(o, chosen) || chosen.isEmpty()) {
        // No frames and no changes: it closes without a question.
        close();
        return;
    }
    // Even if the dialog returns several files, only the first is imported.
    BeginImport(chosen.front());
}

void TChildWindow::BeginImport(const QString& path)
{
    // The panel is made at the first import and reused afterwards, so its connections and the Esc
    // shortcut are set up once. Repeating them would run each handler several times per signal.
    if (!FImportPanel) {
        // It is created without a parent and gets one in SetImportPanel below. Because it works on
        // the core by reference, the destructor deletes it before the core.
        FImportPanel = new TImportPanel(*FChild);
        connect(FImportPanel, &TImportPanel::Done, this, Guard([this] {
            RightPanel->show();
            FImportPanel->hide();
        }));
        // Cancelling the import closes the whole window, through closeEvent, so a modified set
        // still brings up the save question.
        connect(FImportPanel, &TImportPanel::Cancelled, this, Guard([this] { close(); }));
        // Esc anywhere in this window is the panel's Cancel.
        auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        escape->setContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut lives as long as the window, so the visibility test makes Esc do nothing
        // once the import is over.
        connect(escape, &QShortcut::activated, this, Guard([this] {
            if (FImportPanel && FImportPanel->isVisible())
                FImportPanel->IDED_CancelImport->click();
        }));
    }
    // This has to come before show(), because a newly set panel is hidden on being placed.
    SetImportPanel(FImportPanel);
    RightPanel->hide();
    FImportPanel->show();
    FImportPanel->IDED_NoInRow->setFocus();
    // The folder is reported before the panel opens the file, so it reaches the owner even if the
    // import then fails.
    if (FOwner)
        FOwner->SetImportDir(ExtractFilePath(path));
    FImportPanel->BeginImport(path);
}

void TChildWindow::SetStatusBarVisible(bool visible) { StatusBar->setVisible(visible); }

QString TChildWindow::PanelText(int index) const
{
    // An index outside 0 to StatusPanelCount - 1 gives an empty string.
    if (index < 0 || index >= StatusPanelCount)
        return {};
    return FPanels[index]->text();
}

// ---------------------------------------------------------------- hooks

void TChildWindow::UpdateMenuItems(TChild* child)
{
    // The hooks must work from their arguments and not from FChild: the core already calls hooks
    // in its constructor, when FChild is still null. FOwner is set by then, and without an owner
    // the call is dropped.
    if (FOwner)
        FOwner->UpdateMenuItems(child);
}

void TChildWindow::TransferData(bool apply)
{
    if (FOwner)
        FOwner->TransferData(apply);
}

void TChildWindow::ProgressStart(const QString& label, int maximum)
{
    if (FOwner)
        FOwner->ProgressStart(label, maximum);
}

void TChildWindow::ProgressStep()
{
    if (FOwner)
        FOwner->ProgressStep();
}

void TChildWindow::ProgressFinish()
{
    if (FOwner)
        FOwner->ProgressFinish();
}

// ---------------------------------------------------------------- the document's notices

void TChildWindow::ConnectNotices()
{
    // The notices object belongs to the core, so this can run only after FChild is set, and the
    // destructor disconnects it before the core goes.
    const TFrameSetNotices* notices = &FChild->Notices();
    connect(notices, &TFrameSetNotices::ImageChanged, this, Guard(this, &TChildWindow::ImageChanged));
    connect(notices, &TFrameSetNotices::CaptionChanged, this, Guard(this, &TChildWindow::CaptionChanged));
    connect(notices, &TFrameSetNotices::ButtonsChanged, this, Guard(this, &TChildWindow::ButtonsChanged));
    connect(notices, &TFrameSetNotices::ImportStateChanged, this, Guard(this, &TChildWindow::ImportStateChanged));
    // The animation's steps are commands like any other: a failing one
    // shows the error box, and the program goes on.
    connect(notices, &TFrameSetNotices::AnimationTick, this, Guard([this] { FChild->AnimationTimerTimer(); }));
}

void TChildWindow::ImageChanged()
{
    // The core may now show a different image object from the one the view holds, and then the
    // pointer is replaced. If it is the same object, only its contents changed and the view is
    // told to refresh.
    if (Image->Image() != &FChild->Image())
        Image->SetImage(&FChild->Image());
    else
        Image->ImageChanged();
}

void TChildWindow::CaptionChanged() { setWindowTitle(FChild->Caption()); }

void TChildWindow::ButtonsChanged()
{
    // The core decides which commands apply and the window only copies its flags, so a new list
    // button needs both a flag there and a line here.
    const TListButtons& b = FChild->Buttons();
    IDTB_Sort->setEnabled(b.Sort);
    IDTB_Reverse->setEnabled(b.Reverse);
    IDTB_BackOne->setEnabled(b.BackOne);
    IDTB_BackX->setEnabled(b.BackX);
    IDTB_ForwardX->setEnabled(b.ForwardX);
    IDTB_ForwardOne->setEnabled(b.ForwardOne);
    IDTB_Delete->setEnabled(b.Delete);
    IDTB_ClearSelection->setEnabled(b.ClearSelection);
}

void TChildWindow::ImportStateChanged()
{
    if (!FImportPanel)
        return;
    // The import panel and the list panel take turns: a pending import shows the first and hides
    // the second, and its end reverses that.
    const bool pending = FChild->ImportPending();
    FImportPanel->setVisible(pending);
    RightPanel->setVisible(!pending);
}

// ---------------------------------------------------------------- closing

bool TChildWindow::FormClose()
{
    // The result says whether the window may close; an unmodified set closes without a question.
    if (!FChild->Modified())
        return true;
    const QString question = "Do you want to save changes to " + FChild->Title() + "?";
    switch (Dialogs::Current().MessageDlg(ConfirmTitle, question, TMsgDlgType::Confirmation)) {
    case TModalResult::Yes:
        // Who answered Yes wants the work kept: unless the save went
        // through, the window stays open with its changes. A cancelled or
        // refused Save As leaves it modified; an error leaves here.
        if (FOwner)
            FOwner->SaveChild(this);
        // With no owner nothing gets saved, so a modified set stays modified and the window stays
        // open.
        return !FChild->Modified();
    case TModalResult::No:
        return true;
    // Cancel, or any answer besides Yes and No, keeps the window open.
    default:
        return false;
    }
}

void TChildWindow::closeEvent(QCloseEvent* event)
{
    // Refused until the question allows it: a save that fails shows the
    // error box with the window still open.
    event->ignore();
    RunGuarded([&] {
        if (FormClose())
            event->accept();
    });
}

// ---------------------------------------------------------------- dropped files

void TChildWindow::DropFiles(const QStringList& paths)
{
    // The list is turned around and empty paths are left out: "a", "", "c" becomes "c", "a". Empty
    // ones come from dropped URLs that are not local files, for which toLocalFile returns an empty
    // string. If none remain, the core is not called.
    QStringList files;
    for (qsizetype i = paths.size() - 1; i >= 0; --i)
        if (!paths[i].isEmpty())
            files.append(paths[i]);
    if (!files.isEmpty())
        FChild->AddBitmapFiles(files);
}

void TChildWindow::dragEnterEvent(QDragEnterEvent* event)
{
    // Files over this window are this window's: an enter left unaccepted
    // would travel on to the main window, which makes a new window of them.
    // A pending import owns the view image, and frames dropped then would be
    // mixed into it, so there the moves and the drop refuse them.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TChildWindow::dragMoveEvent(QDragMoveEvent* event)
{
    if (event->mimeData()->hasUrls() && !FChild->ImportPending())
        event->acceptProposedAction();
    else
        event->ignore();
}

void TChildWindow::dropEvent(QDropEvent* event)
{
    if (!event->mimeData()->hasUrls() || FChild->ImportPending()) {
        event->ignore();
        return;
    }
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        paths.append(url.toLocalFile());
    event->acceptProposedAction();
    RunGuarded([&] { DropFiles(paths); });
}

// ---------------------------------------------------------------- panning and coordinates

bool TChildWindow::PictureFits(QSize box, QSize picture)
{
    // Both sizes are in screen pixels. With the allowance of 4, a 100 by 80 picture needs a box of
    // at least 104 by 84; in a box 103 wide it does not fit and can be panned.
    return box.width() >= picture.width() + 4 && box.height() >= picture.height() + 4;
}

void TChildWindow::SetPanningCursor(bool on)
{
    // Qt stacks override cursors, so each one set needs exactly one restore. The flag keeps them
    // paired: a mouse release that ends no pan, or the destructor's call, does not pop a cursor
    // set elsewhere.
    if (on == FPanCursor)
        return;
    FPanCursor = on;
    if (on)
        QApplication::setOverrideCursor(Qt::PointingHandCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TChildWindow::ImageMouseDown(Qt::MouseButton button, QPoint pos)
{
    if (button != Qt::LeftButton)
        return;
    // When the whole picture is visible there is nothing to scroll, so no pan starts.
    if (PictureFits(IDSB_Image->size(), Image->size()))
        return;
    FPanAnchor = pos;
    // The scroll bars count screen pixels: at any zoom the grabbed point
    // stays under the pointer, not only the grabbed picture pixel.
    FPanAnchorScreen = ScreenOf(pos);
    FPanning = true;
    SetPanningCursor(true);
}

void TChildWindow::ImageMouseMove(Qt::MouseButtons buttons, QPoint pos)
{
    if (FChild->Environment().ShowStatusBar) {
        FPanels[0]->setText("X: " + QString::number(pos.x()));
        FPanels[1]->setText("Y: " + QString::number(pos.y()));
    }
    if (!FPanning || !(buttons & Qt::LeftButton))
        return;
    // The scroll bars pull positions outside their range back into it.
    QScrollBar* h = IDSB_Image->horizontalScrollBar();
    QScrollBar* v = IDSB_Image->verticalScrollBar();
    // Positions are relative to the view, which itself moves as the bars scroll, so the anchor is
    // never updated. With the anchor at 100, the pointer at 90 and the bar at 40, the bar goes to
    // 50; the pointer is then over 100 again.
    const QPoint screen = ScreenOf(pos);
    h->setValue(h->value() + FPanAnchorScreen.x() - screen.x());
    v->setValue(v->value() + FPanAnchorScreen.y() - screen.y());
}

void TChildWindow::ImageMouseUp(Qt::MouseButton)
{
    FPanning = false;
    SetPanningCursor(false);
}

void TChildWindow::IDSB_ImageMouseMove()
{
    // Both panels are blanked together, so testing the first is enough to avoid setting the labels
    // again on every move beside the picture.
    if (!FChild->Environment().ShowStatusBar || FPanels[0]->text() == "X: ")
        return;
    FPanels[0]->setText("X: ");
    FPanels[1]->setText("Y: ");
}

bool TChildWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The move is only observed: without a return here it still reaches the viewport.
    if (watched == IDSB_Image->viewport() && event->type() == QEvent::MouseMove)
        IDSB_ImageMouseMove();
    if (event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        // This test must come before plain scrolling, which would otherwise take the Ctrl wheel
        // too. Over the scroll bars Ctrl has no effect and the wheel scrolls as usual.
        if (watched == IDSB_Image->viewport() && (wheel->modifiers() & Qt::ControlModifier))
            return WheelZoom(wheel);
        if (watched == IDSB_Image->viewport() || watched == IDSB_Image->verticalScrollBar())
            return WheelScroll(wheel, false);
        if (watched == IDSB_Image->horizontalScrollBar())
            return WheelScroll(wheel, true);
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TChildWindow::WheelScroll(QWheelEvent* event, bool horizontalBar)
{
    // A line as Qt's scroll areas take it; the platform says how many lines
    // a notch (120 eighths of a degree) scrolls. The scroll bars' own step
    // is 1 pixel for their arrows, which would make the wheel crawl.
    constexpr int kLinePixels = 20;
    // Devices that report pixels, such as many touchpads, are followed exactly; the rest go
    // through the line arithmetic below.
    QPoint pixels = event->pixelDelta();
    if (pixels.isNull()) {
        // Pixels are summed in 120ths so that small turns are not lost. At 3 lines a notch, a full
        // 120 gives 7200, or 60 pixels. A turn of 15 gives 900: 7 pixels with 60 left over, and
        // the next one makes 960, exactly 8 pixels. Division truncates towards zero, so backward
        // turns behave the same way.
        FWheelRest += event->angleDelta() * (QApplication::wheelScrollLines() * kLinePixels);
        pixels = QPoint(FWheelRest.x() / 120, FWheelRest.y() / 120);
        FWheelRest -= pixels * 120;
    }
    QScrollBar* h = IDSB_Image->horizontalScrollBar();
    QScrollBar* v = IDSB_Image->verticalScrollBar();
    if (horizontalBar) {
        // Over the horizontal bar an ordinary wheel scrolls sideways.
        h->setValue(h->value() - (pixels.x() != 0 ? pixels.x() : pixels.y()));
    } else {
        // A positive delta means towards the top or left, hence the subtraction.
        h->setValue(h->value() - pixels.x());
        v->setValue(v->value() - pixels.y());
    }
    // Accepted even when the bars are already at their ends, so that the wheel event does not
    // travel on to a parent widget.
    event->accept();
    return true;
}
