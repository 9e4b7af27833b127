#pragma once

#include "frameset/ui/child_window_owner.h"
#include "frameset/environment.h"
#include "shell/main_window_services.h"

#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QTimer;
class Bitmap;
class QMenu;
class QToolBar;
class TAboutBox;
class TChildWindow;
class TFileCommands;
class TProgressDlg;
class TSettingsDlg;
class TToolBox;

// The main window: a multiple-document frame that hosts the frame-set
// windows, with the main menu, tool bar and status bar. It owns no part of
// a frame set; its commands act on the active child (FActiveChild).
class TMainForm : public QMainWindow, public MainWindowServices, public ChildWindowOwner {
    Q_OBJECT
public:
    // settingsFile: the settings file read now and written when the window
    // is destroyed; empty keeps the defaults and writes nothing (tests).
    explicit TMainForm(const QString& settingsFile = QString(), QWidget* parent = nullptr);
    ~TMainForm() override;

    // The other windows, made once (none of them owned): either made
    // already, or by a maker called when the window is first needed, so
    // that start-up makes none of the hidden ones.
    void SetAboutBox(TAboutBox* about) { FAboutBox = {about, nullptr}; }
    void SetAboutBox(std::function<TAboutBox*()> make) { FAboutBox = {nullptr, std::move(make)}; }
    void SetToolBox(TToolBox* toolbox);
    void SetToolBox(std::function<TToolBox*()> make);
    void SetProgressDlg(TProgressDlg* progress) { FProgressDlg = {progress, nullptr}; }
    void SetProgressDlg(std::function<TProgressDlg*()> make) { FProgressDlg = {nullptr, std::move(make)}; }
    void SetSettingsDlg(TSettingsDlg* settings) { FSettingsDlg = {settings, nullptr}; }
    void SetSettingsDlg(std::function<TSettingsDlg*()> make) { FSettingsDlg = {nullptr, std::move(make)}; }
    // The hints dialog: shown at the first showing when "Show hints at
    // start up" is on and by Help, "Hints..."; it takes the focus when the
    // main window is activated without children.
    void SetHintDlg(QWidget* hints) { FHintDlg = {hints, nullptr}; }
    void SetHintDlg(std::function<QWidget*()> make) { FHintDlg = {nullptr, std::move(make)}; }
    // Where the desktop file and the screenshot lie: the running program's
    // folder unless another one is set (tests).
    void SetProgramFolder(const QString& folder) { FProgramFolder = folder; }
    // Told once at start when the settings file is too large to read whole.
    static QString TooLargeSettingsNotice(const QString& fileName);
    // Files named on the command line: opened when the window is first
    // shown, after the desktop file.
    void SetStartFiles(const QStringList& files) { FStartFiles = files; }

    // --- MainWindowServices
    TChild* CreateChild(const QString& caption) override;
    void CloseChild(TChild* child) override;
    std::vector<TChild*> Children() const override;
    TChild* ActiveChild() const override { return FActiveChild; }
    void SetActiveChild(TChild* child) override { FActiveChild = child; }
    void UpdateMenuItems() override;
    TEnvironment& Environment() override { return FEnvironment; }
    QString ProgramFolder() const override;
    // Forwarded to the child's window (TChildWindow::ShowImportDialog).
    void ShowImportDialog(TChild* child) override;

    // --- ChildWindowOwner
    void UpdateMenuItems(TChild*) override { UpdateMenuItems(); }
    void TransferData(bool apply) override;
    void ProgressStart(const QString& label, int maximum) override;
    void ProgressStep() override;
    void ProgressFinish() override;
    void SaveChild(TChildWindow* window) override;
    void ChildActivated(TChildWindow* window) override;
    void ChildDestroyed(TChildWindow* window) override;
    void SetImportDir(const QString& folder) override { FEnvironment.ImportDir = folder; }

    // The window of a frame set in this main window, or null.
    TChildWindow* WindowOf(const TChild* child) const;
    QMdiSubWindow* FrameOf(const TChild* child) const;
    QMdiArea* MdiArea() const { return FMdiArea; }
    // The text of a status bar panel (0 to 4).
    QString PanelText(int panel) const;
    // Top-level menus of the menu bar as shown, in order.
    std::vector<QMenu*> MenuBarMenus() const;

    // --- commands that are not file commands
    void IDMB_CascadeClick();
    void IDMB_TileHClick();
    void IDMB_TileVClick();
    void IDMB_ArrangeClick();
    void IDMB_MinimizeClick();
    void IDTB_ToolboxClick();
    void IDTB_AboutClick();
    void IDTB_AnimateClick();
    void IDMB_ExitClick();
    void IDMI_EnvironmentOptionsClick();
    void IDMI_HelpClick();
    void IDMI_HintsClick();

    // --- the desktop file "Quarn.dsk" in the program's folder
    // Reopens the recorded windows when "Save desktop on exit" is on; an
    // error ends the restoring and is shown in the default error box.
    void RestoreDesktop();
    // Records the windows that have a file name, the window active longest
    // ago first. Throws when the file cannot be written.
    void WriteDesktop();

    // --- "Get form image": "ScreenShot.bmp" in the program's folder
    void asdfClick();        // starts FormTimer
    void FormTimerTimer();   // takes and saves the picture
    // The client area below the menu bar with its tool bar and status bar;
    // the frame-set windows are left out.
    Bitmap FormImage();
    QTimer* FormTimer;

    // --- menus and their items
    QMenu* IDMI_File;
    QAction* IDMB_New;
    QAction* IDMB_Open;
    QAction* IDMB_Add;
    QAction* IDMB_Save;
    QAction* IDMB_SaveAs;
    QAction* IDMB_SaveAll;
    QAction* IDMI_Import;
    QAction* IDMB_Export;
    QAction* IDMB_ExportAnimation;
    QAction* IDMB_Exit;
    QAction* asdf;
    QMenu* Window1;
    QAction* IDMB_Cascade;
    QAction* IDMB_TileV;
    QAction* IDMB_TileH;
    QAction* IDMB_Arrange;
    QAction* IDMB_Minimize;
    QMenu* MenuItem4;
    QAction* IDMI_Toolbox;
    QAction* IDMI_EnvironmentOptions;
    QMenu* MenuItem3;
    QAction* IDMI_Help;
    QAction* IDMI_Hints;
    QAction* IDMB_About;

    // --- tool bar; Open, Add, Save and About are the menu items' own
    // actions, New, Animate and Toolbox have actions of their own.
    QToolBar* ToolBar1;
    QAction* ToolButton1;
    QAction* IDTB_Open;
    QAction* IDTB_Add;
    QAction* IDTB_Save;
    QAction* IDTB_Animate;
    QAction* IDTB_Toolbox;
    QAction* IDTB_About;

    // --- Edit and View: they act on the active frame-set window
    void IDMB_UndoClick();
    void IDMB_RedoClick();
    QMenu* IDMI_Edit;
    QAction* IDMB_Undo;
    QAction* IDMB_Redo;
    QAction* IDTB_Undo;
    QAction* IDTB_Redo;
    QMenu* IDMI_View;
    QAction* IDMB_ZoomIn;
    QAction* IDMB_ZoomOut;
    QAction* IDMB_ZoomReset;
    std::vector<QAction*> IDMB_ZoomFactors;  // one per factor, checked for the active window's

signals:
    // Every child has closed and the main window has closed: the program ends.
    void ShutdownComplete();

protected:
    void closeEvent(QCloseEvent* event) override;  // FormClose
    void showEvent(QShowEvent* event) override;    // FormShow
    void changeEvent(QEvent* event) override;      // FormActivate
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    struct ChildEntry {
        QPointer<QMdiSubWindow> Frame;
        TChildWindow* Window;
    };
    friend class TChildFrame;

    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateEditViewMenus();
    void AddEditButtons();
    void UpdateEditViewItems(TChildWindow* window);
    // Runs a command on the active window; an exception shows the error box.
    void OnActiveWindow(const std::function<void(TChildWindow&)>& command);
    void ConnectFileCommands();
    void FormCreate();
    void FormShow();
    void FormDestroy();

    void SubWindowActivated(QMdiSubWindow* frame);
    void FrameClosed(QMdiSubWindow* frame);
    void Forget(TChildWindow* window);
    TChildWindow* ActiveChildWindow() const;
    const ChildEntry* Find(const QMdiSubWindow* frame) const;
    const ChildEntry* Find(const TChildWindow* window) const;
    void MoveToFront(TChildWindow* window);
    void MergeChildMenu(TChildWindow* window);
    void FillWindowList();
    void Tile(Qt::Orientation orientation);
    // A frame's position and size as it stands when neither minimized nor
    // maximized.
    static QRect RestoredGeometry(const QMdiSubWindow* frame);

    QMdiArea* FMdiArea;
    QLabel* FPanels[5];
    TEnvironment FEnvironment;
    QString FSettingsFile;
    // False when the settings file could not be read whole: it is then
    // never written, so nothing of it is lost.
    bool FSettingsWritable = true;
    // Why not, told once when the window is first shown.
    QString FSettingsNotice;
    std::unique_ptr<TFileCommands> FFileCommands;

    TChild* FActiveChild = nullptr;
    // Most recent activation first; a new child is last until activated.
    std::vector<ChildEntry> FChildOrder;
    QPointer<QMenu> FMergedMenu;
    std::vector<QAction*> FWindowListActions;

    // A window made by its maker the first time Get() is asked for it.
    template <class T, class Pointer = T*> struct TWhenNeeded {
        Pointer Window{};
        std::function<T*()> Make;
        // The window, made now if need be; nullptr when there is none.
        T* Get()
        {
            if (!Window && Make)
                Window = std::exchange(Make, nullptr)();
            return Window;
        }
    };
    // The toolbox, made and connected when first needed.
    TToolBox* ToolBox() { return FToolBox.Get(); }
    void ConnectToolBox(TToolBox* toolbox);

    TWhenNeeded<TAboutBox> FAboutBox;
    TWhenNeeded<TToolBox> FToolBox;
    TWhenNeeded<TProgressDlg> FProgressDlg;
    TWhenNeeded<TSettingsDlg> FSettingsDlg;
    TWhenNeeded<QWidget, QPointer<QWidget>> FHintDlg;
    QString FProgramFolder;
    QStringList FStartFiles;

    bool FShown = false;
    bool FConstructingChild = false;
    bool FFillPending = false;
    bool FDestroying = false;
};
