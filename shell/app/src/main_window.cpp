#include "shell/main_window.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "shell/application.h"
#include "shell/file_commands.h"
#include "settings/program_place.h"
#include "settings/settings_store.h"
#include "shell/shell_icons.h"
#include "toolbox/toolbox.h"

#include <QAction>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QGuiApplication>
#include <QWindow>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

namespace {
// Menu group indexes: a child's menu stands among the main window's menus
// by its group, after every group below it and before every group above.
constexpr int kFileGroup = 0;
constexpr int kChildGroup = 20;
constexpr int kMainGroup = 30;

const int kPanelWidths[5] = {51, 90, 100, 100, 50};
}  // namespace

// The frame around one frame-set window in the MDI area. It tells the main
// window the moment its close is accepted, so that the window leaves the
// child order before the MDI area activates the next one, and it turns a
// close request made on the inner window into a close of the frame.
class TChildFrame : public QMdiSubWindow {
public:
    TChildFrame(TMainForm* owner, TChildWindow* window) : FOwner(owner)
    {
        setAttribute(Qt::WA_DeleteOnClose);
        setWidget(window);
        window->installEventFilter(this);
    }

    bool Closing() const { return FClosing; }
    QRect RestoredGeometry() const { return FRestored.isValid() ? FRestored : geometry(); }

protected:
    // Qt keeps no restored geometry of a minimized or maximized frame that
    // one could read, so it is followed here; and it may come back from
    // maximized a little taller than it was, so the restore puts it back.
    void changeEvent(QEvent* event) override
    {
        const QRect restored = FRestored;
        QMdiSubWindow::changeEvent(event);
        if (event->type() != QEvent::WindowStateChange)
            return;
        const Qt::WindowStates old = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((old & kMinMax) && !(windowState() & kMinMax) && restored.isValid() && geometry() != restored)
            setGeometry(restored);
    }
    void moveEvent(QMoveEvent* event) override
    {
        QMdiSubWindow::moveEvent(event);
        Follow();
    }
    void resizeEvent(QResizeEvent* event) override
    {
        QMdiSubWindow::resizeEvent(event);
        Follow();
    }

    void closeEvent(QCloseEvent* event) override
    {
        FClosing = true;
        QMdiSubWindow::closeEvent(event);
        FClosing = false;
        if (event->isAccepted())
            FOwner->FrameClosed(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // Someone closed the inner window itself (the import's Cancel, for
        // instance): close the frame instead, after this event, so that the
        // save question runs once and the frame never stays empty.
        if (watched == widget() && event->type() == QEvent::Close && !FClosing) {
            event->ignore();
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
            return true;
        }
        return QMdiSubWindow::eventFilter(watched, event);
    }

private:
    static constexpr Qt::WindowStates kMinMax = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

    void Follow()
    {
        if (!(windowState() & kMinMax))
            FRestored = geometry();
    }

    TMainForm* FOwner;
    bool FClosing = false;
    QRect FRestored;
};

QRect TMainForm::RestoredGeometry(const QMdiSubWindow* frame)
{
    if (auto* f = dynamic_cast<const TChildFrame*>(frame))
        return f->RestoredGeometry();
    return frame->geometry();
}

TMainForm::TMainForm(const QString& settingsFile, QWidget* parent)
    : QMainWindow(parent), FSettingsFile(settingsFile)
{
    resize(626, 535);  // design size; the window starts maximized
    setWindowIcon(ShellIcons::WindowIcon());

    FMdiArea = new QMdiArea(this);
    FMdiArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FMdiArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setCentralWidget(FMdiArea);

    FFileCommands = std::make_unique<TFileCommands>(*this);

    // One shot: the menu has closed before the picture is taken.
    FormTimer = new QTimer(this);
    FormTimer->setSingleShot(true);
    FormTimer->setInterval(1000);
    connect(FormTimer, &QTimer::timeout, this, Guard([this] { FormTimerTimer(); }));

    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    ConnectFileCommands();
    FormCreate();
}

TMainForm::~TMainForm()
{
    FDestroying = true;
    FormDestroy();
    // The children go first, while this window can still hear them.
    std::vector<QMdiSubWindow*> frames;
    for (auto& e : FChildOrder)
        if (e.Frame)
            frames.push_back(e.Frame);
    for (QMdiSubWindow* f : FMdiArea->subWindowList())
        if (std::find(frames.begin(), frames.end(), f) == frames.end())
            frames.push_back(f);
    for (QMdiSubWindow* f : frames)
        delete f;
    // Windows whose deletion was already scheduled go with the base class,
    // after this object has ceased to be their owner.
    for (TChildWindow* w : findChildren<TChildWindow*>())
        w->DetachOwner();
    FChildOrder.clear();
    FActiveChild = nullptr;
}

void TMainForm::FormCreate()
{
    setAcceptDrops(true);
    connect(qApp, &QGuiApplication::focusWindowChanged, this, Guard([this] { UpdateMenuItems(); }));
    connect(FMdiArea, &QMdiArea::subWindowActivated, this, Guard([this](QMdiSubWindow* frame) { SubWindowActivated(frame); }));
    setWindowTitle(kMainWindowCaption);

    // An installed copy starts its dialogs at home, not in its own folder.
    const QString folder = FProgramFolder.isEmpty() ? RunningProgramPlace().FirstRunFolder : FProgramFolder;
    const TSettingsStore store(FSettingsFile, folder);
    FEnvironment = store.Defaults();
    if (FSettingsFile.isEmpty())
        return;
    try {
        bool whole = true;
        FEnvironment = store.Read(&whole);
        if (!whole) {
            FSettingsWritable = false;
            FSettingsNotice = TooLargeSettingsNotice(FSettingsFile);
        }
    } catch (const std::exception& e) {
        // Nothing from the file: the defaults serve, and the file stays.
        FSettingsWritable = false;
        FSettingsNotice = ExceptionMessage(e);
    }
}

QString TMainForm::TooLargeSettingsNotice(const QString& fileName)
{
    return QStringLiteral("The settings file %1 is larger than 1 MiB. Only its first MiB was read, "
                          "and the file is not written when the program ends.")
        .arg(fileName);
}

void TMainForm::FormDestroy()
{
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(FMdiArea, nullptr, this, nullptr);
    if (TToolBox* toolbox = FToolBox.Window) {
        disconnect(toolbox, nullptr, this, nullptr);
        toolbox->SyncWithChild(nullptr);
    }
    if (FSettingsFile.isEmpty() || !FSettingsWritable)
        return;
    try {
        // The file may have grown past the limit while the program ran.
        if (!TSettingsStore(FSettingsFile, ProgramFolder()).Write(FEnvironment))
            ShowDefaultErrorBox(QStringLiteral("Unable to write to %1").arg(FSettingsFile));
    } catch (const std::exception& e) {
        // The program ends all the same.
        ShowDefaultErrorBox(ExceptionMessage(e));
    }
}

QString TMainForm::ProgramFolder() const
{
    return FProgramFolder.isEmpty() ? RunningProgramFolder() : FProgramFolder;
}

// --- menus, tool bar, status bar

void TMainForm::CreateMenus()
{
    auto item = [](QMenu* menu, const QString& caption, const QKeySequence& shortcut = {}) {
        QAction* a = menu->addAction(caption);
        a->setShortcut(shortcut);
        return a;
    };

    IDMI_File = menuBar()->addMenu(QStringLiteral("&File"));
    IDMI_File->menuAction()->setProperty("GroupIndex", kFileGroup);
    IDMB_New = item(IDMI_File, QStringLiteral("&New..."), QKeySequence(Qt::CTRL | Qt::Key_N));
    IDMB_Open = item(IDMI_File, QStringLiteral("&Open..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    IDMB_Add = item(IDMI_File, QStringLiteral("&Add..."), QKeySequence(Qt::CTRL | Qt::Key_A));
    IDMB_Save = item(IDMI_File, QStringLiteral("&Save"), QKeySequence(Qt::CTRL | Qt::Key_S));
    IDMB_SaveAs = item(IDMI_File, QStringLiteral("Save As.."));
    IDMB_SaveAll = item(IDMI_File, QStringLiteral("Save All"));
    IDMI_File->addSeparator();
    IDMI_Import = item(IDMI_File, QStringLiteral("&Import..."), QKeySequence(Qt::CTRL | Qt::Key_I));
    IDMB_Export = item(IDMI_File, QStringLiteral("Export..."), QKeySequence(Qt::CTRL | Qt::Key_E));
    IDMB_ExportAnimation = item(IDMI_File, QStringLiteral("Export Ani&mation..."));
    IDMI_File->addSeparator();
    IDMB_Exit = item(IDMI_File, QStringLiteral("E&xit"));
    asdf = item(IDMI_File, QStringLiteral("Get form image"));

    CreateEditViewMenus();

    Window1 = menuBar()->addMenu(QStringLiteral("&Window"));
    Window1->menuAction()->setProperty("GroupIndex", kMainGroup);
    IDMB_Cascade = item(Window1, QStringLiteral("&Cascade"));
    IDMB_TileV = item(Window1, QStringLiteral("Tile &Vertically"));
    IDMB_TileH = item(Window1, QStringLiteral("Tile &Horizontally"));
    IDMB_Arrange = item(Window1, QStringLiteral("&Arrange Icons"));
    IDMB_Minimize = item(Window1, QStringLiteral("&Minimize All"));
    connect(Window1, &QMenu::aboutToShow, this, Guard([this] { FillWindowList(); }));

    MenuItem4 = menuBar()->addMenu(QStringLiteral("&Tools"));
    MenuItem4->menuAction()->setProperty("GroupIndex", kMainGroup);
    IDMI_Toolbox = item(MenuItem4, QStringLiteral("&Toolbox"));
    IDMI_EnvironmentOptions = item(MenuItem4, QStringLiteral("&Environment Options..."));

    MenuItem3 = menuBar()->addMenu(QStringLiteral("&Help"));
    MenuItem3->menuAction()->setProperty("GroupIndex", kMainGroup);
    IDMI_Help = item(MenuItem3, QStringLiteral("Help..."));
    IDMI_Hints = item(MenuItem3, QStringLiteral("Hints..."));
    MenuItem3->addSeparator();
    IDMB_About = item(MenuItem3, QStringLiteral("&About..."));

    for (QAction* a : {IDMB_Add, IDMB_Save, IDMB_SaveAs, IDMB_SaveAll, IDMB_Export, IDMB_ExportAnimation, IDMB_Cascade, IDMB_TileV,
                       IDMB_TileH, IDMB_Arrange, IDMB_Minimize})
        a->setEnabled(false);

    connect(IDMB_Cascade, &QAction::triggered, this, Guard([this] { IDMB_CascadeClick(); }));
    connect(IDMB_TileV, &QAction::triggered, this, Guard([this] { IDMB_TileVClick(); }));
    connect(IDMB_TileH, &QAction::triggered, this, Guard([this] { IDMB_TileHClick(); }));
    connect(IDMB_Arrange, &QAction::triggered, this, Guard([this] { IDMB_ArrangeClick(); }));
    connect(IDMB_Minimize, &QAction::triggered, this, Guard([this] { IDMB_MinimizeClick(); }));
    connect(IDMI_Toolbox, &QAction::triggered, this, Guard([this] { IDTB_ToolboxClick(); }));
    connect(IDMI_EnvironmentOptions, &QAction::triggered, this, Guard([this] { IDMI_EnvironmentOptionsClick(); }));
    connect(IDMB_About, &QAction::triggered, this, Guard([this] { IDTB_AboutClick(); }));
    connect(IDMI_Help, &QAction::triggered, this, Guard([this] { IDMI_HelpClick(); }));
    connect(IDMI_Hints, &QAction::triggered, this, Guard([this] { IDMI_HintsClick(); }));
    connect(asdf, &QAction::triggered, this, Guard([this] { asdfClick(); }));
    connect(IDMB_Exit, &QAction::triggered, this, Guard([this] { IDMB_ExitClick(); }));
}

void TMainForm::CreateToolBar()
{
    ToolBar1 = addToolBar(QStringLiteral("ToolBar1"));
    ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
    ToolBar1->setMovable(false);
    ToolBar1->setFloatable(false);
    ToolBar1->setIconSize(QSize(ShellIcons::kSize, ShellIcons::kSize));
    ToolBar1->toggleViewAction()->setVisible(false);
    setContextMenuPolicy(Qt::NoContextMenu);

    // A button of its own, for a command whose menu item differs from it.
    auto button = [this](int image, const QString& hint) {
        QAction* a = ToolBar1->addAction(ShellIcons::ToolIcon(image), hint);
        a->setStatusTip(hint);
        return a;
    };
    // The menu item's own action, where item and button are enabled alike
    // and carry the same hint: one handler, one enabled state.
    auto shared = [this](QAction* item, int image, const QString& hint) {
        item->setIcon(ShellIcons::ToolIcon(image));
        item->setIconVisibleInMenu(false);
        item->setStatusTip(hint);
        ToolBar1->addAction(item);
        return item;
    };
    // New: the button has no hint. Toolbox: the menu item is enabled before
    // UpdateMenuItems first runs, the button is not.
    ToolButton1 = button(ShellIcons::New, QString());
    ToolButton1->setText(QStringLiteral("New"));
    IDTB_Open = shared(IDMB_Open, ShellIcons::Open, QStringLiteral("Open..."));
    IDTB_Add = shared(IDMB_Add, ShellIcons::Add, QStringLiteral("Add..."));
    IDTB_Save = shared(IDMB_Save, ShellIcons::Save, QStringLiteral("Save"));
    AddEditButtons();
    ToolBar1->addSeparator();
    IDTB_Animate = button(ShellIcons::Animate, QStringLiteral("Animate"));
    IDTB_Animate->setCheckable(true);
    ToolBar1->addSeparator();
    IDTB_Toolbox = button(ShellIcons::Toolbox, QStringLiteral("Toolbox"));
    ToolBar1->addSeparator();
    IDTB_About = shared(IDMB_About, ShellIcons::About, QStringLiteral("About Quarn..."));

    for (QAction* a : {IDTB_Animate, IDTB_Toolbox})
        a->setEnabled(false);

    // The main window shows its buttons' hints neither as tool tips nor in
    // the status bar (see event()); the actions keep them as status tips.
    for (QAction* a : ToolBar1->actions())
        if (QWidget* w = ToolBar1->widgetForAction(a))
            w->installEventFilter(this);

    connect(IDTB_Animate, &QAction::triggered, this, Guard([this](bool checked) {
        // Undo Qt's own toggle: only the child's state sets the pressed look.
        IDTB_Animate->setChecked(!checked);
        IDTB_AnimateClick();
    }));
    connect(IDTB_Toolbox, &QAction::triggered, this, Guard([this] { IDTB_ToolboxClick(); }));
}

void TMainForm::CreateStatusBar()
{
    QStatusBar* bar = statusBar();
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 5; ++i) {
        FPanels[i] = new QLabel(bar);
        FPanels[i]->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        FPanels[i]->setMinimumWidth(kPanelWidths[i]);
        FPanels[i]->setContentsMargins(2, 0, 2, 0);
        // The last panel reaches to the right edge.
        bar->addWidget(FPanels[i], i == 4 ? 1 : 0);
    }
}

void TMainForm::ConnectFileCommands()
{
    TFileCommands* c = FFileCommands.get();
    connect(IDMB_New, &QAction::triggered, this, Guard([c] { c->IDMB_NewClick(); }));
    connect(ToolButton1, &QAction::triggered, this, Guard([c] { c->IDMB_NewClick(); }));
    connect(IDMB_Open, &QAction::triggered, this, Guard([c] { c->IDMB_OpenClick(); }));
    connect(IDMB_Add, &QAction::triggered, this, Guard([c] { c->IDTB_AddClick(); }));
    connect(IDMB_Save, &QAction::triggered, this, Guard([c] { c->IDMB_SaveClick(); }));
    connect(IDMB_SaveAs, &QAction::triggered, this, Guard([c] { c->IDMB_SaveAsClick(); }));
    connect(IDMB_SaveAll, &QAction::triggered, this, Guard([c] { c->IDMB_SaveAllClick(); }));
    connect(IDMI_Import, &QAction::triggered, this, Guard([c] { c->IDMI_ImportClick(); }));
    connect(IDMB_Export, &QAction::triggered, this, Guard([c] { c->IDMB_ExportClick(); }));
    connect(IDMB_ExportAnimation, &QAction::triggered, this, Guard([c] { c->IDMB_ExportAnimationClick(); }));
}

QString TMainForm::PanelText(int panel) const { return FPanels[panel]->text(); }

std::vector<QMenu*> TMainForm::MenuBarMenus() const
{
    std::vector<QMenu*> menus;
    for (QAction* a : menuBar()->actions())
        if (a->menu() && a->isVisible())
            menus.push_back(a->menu());
    return menus;
}

// --- the child windows

TChild* TMainForm::CreateChild(const QString& caption)
{
    auto* window = [&] {
        // The frame set fills the toolbox at the end of its construction;
        // that waits until the window is the active child.
        FConstructingChild = true;
        FFillPending = false;
        const auto reset = qScopeGuard([this] { FConstructingChild = false; });
        return new TChildWindow(this, &FEnvironment, caption);
    }();
    auto* frame = new TChildFrame(this, window);
    frame->setWindowIcon(ShellIcons::WindowIcon());
    FChildOrder.push_back({frame, window});  // last until it is activated
    FMdiArea->addSubWindow(frame);
    // The window's design size is its outer size.
    frame->resize(TChildWindow::DesignWidth, TChildWindow::DesignHeight);
    if (QAction* toolbox = window->ToolboxAction())
        connect(toolbox, &QAction::triggered, this, Guard([this] { IDTB_ToolboxClick(); }));
    frame->show();
    FMdiArea->setActiveSubWindow(frame);
    MoveToFront(window);
    UpdateMenuItems();
    if (FFillPending) {
        FFillPending = false;
        TransferData(false);
    }
    return &window->Child();
}

void TMainForm::ShowImportDialog(TChild* child)
{
    TChildWindow* window = WindowOf(child);
    if (!window)
        return;
    try {
        window->ShowImportDialog();
    } catch (...) {
        // A bitmap that fails to load leaves a pending import: the commands
        // must see it before the error box shows.
        UpdateMenuItems();
        throw;
    }
}

void TMainForm::CloseChild(TChild* child)
{
    if (QMdiSubWindow* frame = FrameOf(child))
        frame->close();
}

std::vector<TChild*> TMainForm::Children() const
{
    std::vector<TChild*> children;
    for (const ChildEntry& e : FChildOrder)
        children.push_back(&e.Window->Child());
    return children;
}

TChildWindow* TMainForm::WindowOf(const TChild* child) const
{
    for (const ChildEntry& e : FChildOrder)
        if (&e.Window->Child() == child)
            return e.Window;
    return nullptr;
}

QMdiSubWindow* TMainForm::FrameOf(const TChild* child) const
{
    for (const ChildEntry& e : FChildOrder)
        if (&e.Window->Child() == child)
            return e.Frame;
    return nullptr;
}

const TMainForm::ChildEntry* TMainForm::Find(const QMdiSubWindow* frame) const
{
    for (const ChildEntry& e : FChildOrder)
        if (frame && e.Frame == frame)
            return &e;
    return nullptr;
}

const TMainForm::ChildEntry* TMainForm::Find(const TChildWindow* window) const
{
    for (const ChildEntry& e : FChildOrder)
        if (e.Window == window)
            return &e;
    return nullptr;
}

TChildWindow* TMainForm::ActiveChildWindow() const
{
    const ChildEntry* e = Find(FMdiArea->currentSubWindow());
    return e ? e->Window : nullptr;
}

void TMainForm::MoveToFront(TChildWindow* window)
{
    auto it = std::find_if(FChildOrder.begin(), FChildOrder.end(),
                           [window](const ChildEntry& e) { return e.Window == window; });
    if (it != FChildOrder.end())
        std::rotate(FChildOrder.begin(), it, it + 1);
}

void TMainForm::SubWindowActivated(QMdiSubWindow* frame)
{
    if (FDestroying)
        return;
    if (const ChildEntry* e = Find(frame))
        MoveToFront(e->Window);
    UpdateMenuItems();
}

void TMainForm::ChildActivated(TChildWindow* window)
{
    if (FDestroying)
        return;
    MoveToFront(window);
    UpdateMenuItems();
}

void TMainForm::FrameClosed(QMdiSubWindow* frame)
{
    if (const ChildEntry* e = Find(frame))
        Forget(e->Window);
}

void TMainForm::ChildDestroyed(TChildWindow* window) { Forget(window); }

void TMainForm::Forget(TChildWindow* window)
{
    const ChildEntry* e = Find(window);
    if (!e)
        return;
    TChild* child = &window->Child();
    if (FMergedMenu && FMergedMenu == window->ChildMenu()) {
        menuBar()->removeAction(FMergedMenu->menuAction());
        FMergedMenu = nullptr;
    }
    FChildOrder.erase(FChildOrder.begin() + (e - FChildOrder.data()));
    if (FActiveChild == child)
        FActiveChild = nullptr;
    if (TToolBox* toolbox = FToolBox.Window)  // one not made yet is bound to none
        toolbox->ChildDestroyed(child);
    if (!FDestroying)
        UpdateMenuItems();
}

// --- the hub

void TMainForm::UpdateMenuItems()
{
    if (FDestroying)
        return;
    TChildWindow* window = ActiveChildWindow();
    FActiveChild = window ? &window->Child() : nullptr;
    TChild* c = FActiveChild;

    const bool anyChild = !FChildOrder.empty();
    for (QAction* a : {IDMB_Cascade, IDMB_TileV, IDMB_TileH, IDMB_Arrange, IDMB_Minimize})
        a->setEnabled(anyChild);

    const bool frameSet = c && !c->ImportPending();
    for (QAction* a : {IDTB_Add, IDMB_Add, IDTB_Toolbox, IDMI_Toolbox, IDMB_SaveAs, IDMB_Export})
        a->setEnabled(frameSet);
    const bool modified = c && c->Modified();
    IDMB_Save->setEnabled(modified);
    IDTB_Save->setEnabled(modified);
    IDTB_Animate->setEnabled(c && c->FrameCount() > 1);
    IDMB_ExportAnimation->setEnabled(frameSet && c->FrameCount() > 0);
    IDMB_SaveAll->setEnabled(std::any_of(FChildOrder.begin(), FChildOrder.end(),
                                         [](const ChildEntry& e) { return e.Window->Child().Modified(); }));

    if (c) {
        const bool counts = c->FrameCount() > 0;
        FPanels[0]->setText(c->Modified() && !c->ImportPending() ? QStringLiteral("Modified") : QString());
        FPanels[1]->setText(c->ImportPending() ? QString() : c->Title());
        FPanels[2]->setText(counts ? QStringLiteral("Nr of bitmaps: ") + QString::number(c->FrameCount()) : QString());
        FPanels[3]->setText(counts ? QStringLiteral("Bitmap Width: ") + QString::number(c->FrameWidth()) : QString());
        FPanels[4]->setText(counts ? QStringLiteral("Bitmap Height: ") + QString::number(c->FrameHeight())
                                   : QString());
    } else {
        for (QLabel* panel : FPanels)
            panel->clear();
    }

    if (frameSet) {
        if (TToolBox* toolbox = ToolBox())
            toolbox->SyncWithChild(c);
    } else if (!c && FToolBox.Window) {
        FToolBox.Window->hide();
    }

    UpdateEditViewItems(window);
    MergeChildMenu(window);
}

void TMainForm::MergeChildMenu(TChildWindow* window)
{
    QMenu* menu = window ? window->ChildMenu() : nullptr;
    if (menu == FMergedMenu)
        return;
    if (FMergedMenu)
        menuBar()->removeAction(FMergedMenu->menuAction());
    FMergedMenu = menu;
    if (!menu)
        return;
    QAction* before = nullptr;
    for (QAction* a : menuBar()->actions()) {
        const QVariant group = a->property("GroupIndex");
        if (group.isValid() && group.toInt() > kChildGroup) {
            before = a;
            break;
        }
    }
    menuBar()->insertAction(before, menu->menuAction());
}

void TMainForm::TransferData(bool apply)
{
    if (FConstructingChild && !apply) {
        FFillPending = true;
        return;
    }
    if (TToolBox* toolbox = ToolBox())
        toolbox->TransferData(apply);
}

void TMainForm::SetToolBox(TToolBox* toolbox)
{
    FToolBox = {toolbox, nullptr};
    ConnectToolBox(toolbox);
}

void TMainForm::SetToolBox(std::function<TToolBox*()> make)
{
    FToolBox = {nullptr, [this, make = std::move(make)] {
                    TToolBox* toolbox = make();
                    ConnectToolBox(toolbox);
                    return toolbox;
                }};
}

void TMainForm::ConnectToolBox(TToolBox* toolbox)
{
    if (toolbox)
        connect(toolbox, &TToolBox::UpdateMenuItemsWanted, this, [this] { UpdateMenuItems(); });
}

void TMainForm::SaveChild(TChildWindow* window)
{
    SetActiveChild(&window->Child());
    FFileCommands->IDMB_SaveClick();
}

// --- start-up and shutdown

void TMainForm::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (!FShown) {
        FShown = true;
        // After the show has finished, as an event of its own, so that an
        // error reaches the default error box and start-up goes on.
        QTimer::singleShot(0, this, Guard([this] { FormShow(); }));
    }
}

void TMainForm::FormShow()
{
    if (!FSettingsNotice.isEmpty()) {
        const QString notice = std::exchange(FSettingsNotice, QString());
        ShowDefaultErrorBox(notice);
    }
    if (FEnvironment.ShowHints) {
        if (QWidget* hints = FHintDlg.Get())
            hints->show();
    }
    RestoreDesktop();
    // Like a failing Open: what was opened so far stays, start-up goes on.
    RunGuarded([this] { FFileCommands->OpenCommandLine(FStartFiles); });
    FStartFiles.clear();
    UpdateMenuItems();
}

void TMainForm::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && FChildOrder.empty() && FHintDlg.Window &&
        FHintDlg.Window->isVisible())
        FHintDlg.Window->activateWindow();
}

void TMainForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    // Before any child is asked; a desktop that cannot be written keeps
    // the program open.
    if (FEnvironment.SaveDesktop && !RunGuarded([this] { WriteDesktop(); }))
        return;
    // From the last in the child order to the first; a child answered
    // Cancel stays open and the others are still asked.
    std::vector<QPointer<QMdiSubWindow>> frames;
    for (auto it = FChildOrder.rbegin(); it != FChildOrder.rend(); ++it)
        frames.push_back(it->Frame);
    for (const QPointer<QMdiSubWindow>& frame : frames) {
        // A child whose save fails shows the error box itself and stays
        // open; the others are still asked.
        if (frame)
            frame->close();
    }
    if (!FChildOrder.empty())
        return;
    event->accept();
    emit ShutdownComplete();
}

bool TMainForm::event(QEvent* event)
{
    // A hint shown in the status bar would hide its five panels, whose
    // texts only UpdateMenuItems sets; the main window shows hints nowhere.
    if (event->type() == QEvent::StatusTip)
        return true;
    return QMainWindow::event(event);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::ToolTip)
        return true;
    return QMainWindow::eventFilter(watched, event);
}
