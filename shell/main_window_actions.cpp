// The main window's commands that are not file commands: the Window menu,
// Toolbox, Animate, About, Exit, Environment Options, dropped files and the
// progress dialog.

#include "shell/main_window.h"

#include "frameset/child.h"
#include "frameset/childwin.h"
#include "frameset/progress.h"
#include "shell/about.h"
#include "shell/file_commands.h"
#include "shell/settings.h"
#include "toolbox/utoolbox.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMimeData>
#include <QProgressBar>
#include <QLabel>
#include <QUrl>

// --- Window menu

void TMainForm::IDMB_CascadeClick() { FMdiArea->cascadeSubWindows(); }

void TMainForm::IDMB_TileHClick() { Tile(Qt::Horizontal); }

void TMainForm::IDMB_TileVClick() { Tile(Qt::Vertical); }

// Horizontal: one above the other, each as wide as the client area;
// vertical: side by side. Minimized windows keep their row at the bottom.
void TMainForm::Tile(Qt::Orientation orientation)
{
    std::vector<QMdiSubWindow*> frames;
    int iconRow = 0;
    // Creation order keeps each window's place the same from one tiling to the next, whichever is
    // active.
    for (QMdiSubWindow* f : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (f->isHidden())
            continue;
        if (f->isMinimized()) {
            iconRow = std::max(iconRow, f->height());
            continue;
        }
        frames.push_back(f);
    }
    // Also keeps n from being zero in the divisions below.
    if (frames.empty())
        return;
    QRect area = FMdiArea->viewport()->rect();
    // Leaves a strip as high as the tallest minimized window free.
    area.setBottom(area.bottom() - iconRow);
    const int n = int(frames.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* f = frames[size_t(i)];
        // A maximized window has to return to normal before it can take its tile.
        if (f->isMaximized())
            f->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            // Both edges come from the same formula, so tiles meet without gaps and the rounding
            // is spread: a height of 100 for three windows gives edges 0, 33, 66 and 100.
            const int top = area.top() + area.height() * i / n;
            const int bottom = area.top() + area.height() * (i + 1) / n;
            r = QRect(area.left(), top, area.width(), bottom - top);
        } else {
            const int left = area.left() + area.width() * i / n;
            const int right = area.left() + area.width() * (i + 1) / n;
            r = QRect(left, area.top(), right - left, area.height());
        }
        f->setGeometry(r);
    }
}

// Minimized windows in rows along the bottom edge, left to right.
void TMainForm::IDMB_ArrangeClick()
{
    const QRect area = FMdiArea->viewport()->rect();
    int x = area.left();
    // QRect::bottom() is the last row inside, so one more gives the edge that the windows stand
    // on.
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* f : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (f->isHidden() || !f->isMinimized())
            continue;
        const QSize s = f->size();
        // In an area 400 wide, windows of 160 go to 0 and 160; a third would end at 480 and starts
        // a new row above. The first test keeps a window wider than the area from wrapping for
        // ever onto empty rows.
        if (x > area.left() && x + s.width() > area.right() + 1) {
            x = area.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        // The first window of a row sets how far up the next row starts.
        if (rowHeight == 0)
            rowHeight = s.height();
        f->move(x, y - rowHeight);
        x += s.width();
    }
}

void TMainForm::IDMB_MinimizeClick()
{
    // Works on a copy, since minimizing can activate another window and the handlers run by that
    // could change FChildOrder. QPointer turns null if a window is destroyed meanwhile.
    std::vector<QPointer<QMdiSubWindow>> frames;
    for (auto it = FChildOrder.rbegin(); it != FChildOrder.rend(); ++it)
        frames.push_back(it->Frame);
    for (const QPointer<QMdiSubWindow>& f : frames)
        if (f)
            f->showMinimized();
}

// The window system's list of open windows under the Window menu, the
// active one checked.
void TMainForm::FillWindowList()
{
    for (QAction* a : FWindowListActions) {
        Window1->removeAction(a);
        // Deleted later, not at once, in case the action is still delivering its signal.
        a->deleteLater();
    }
    FWindowListActions.clear();
    const QList<QMdiSubWindow*> frames = FMdiArea->subWindowList(QMdiArea::CreationOrder);
    std::vector<QMdiSubWindow*> listed;
    // Lists only the frames that Find knows.
    for (QMdiSubWindow* f : frames)
        if (Find(f))
            listed.push_back(f);
    if (listed.empty())
        return;
    FWindowListActions.push_back(Window1->addSeparator());
    int number = 1;
    for (QMdiSubWindow* f : listed) {
        QString text = f->windowTitle();
        // A single "&" would be taken as a shortcut mark and vanish from the title.
        text.replace('&', QStringLiteral("&&"));
        // The first nine get a digit as shortcut: the third window, "a&b", reads "&3 a&&b". The
        // title is filled in last, so a "%1" inside it is left alone.
        QAction* a = Window1->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(text) : text);
        ++number;
        a->setCheckable(true);
        a->setChecked(f == FMdiArea->currentSubWindow());
        // The window may be gone by the time the item is chosen; the pointer is then null and
        // nothing happens.
        QPointer<QMdiSubWindow> target(f);
        connect(a, &QAction::triggered, this, [this, target] {
            if (target)
                FMdiArea->setActiveSubWindow(target);
        });
        FWindowListActions.push_back(a);
    }
}

// --- Tools, Help, Animate, Exit

void TMainForm::IDTB_ToolboxClick()
{
    if (!FToolBox)
        return;
    // Only turns the switch on, as ApplyEnvironment does, so a toolbox put on top by its own menu
    // item stays there.
    if (FEnvironment.ToolboxAlwaysOnTop)
        FToolBox->SetStayOnTop(true);
    FToolBox->show();
    FToolBox->raise();
}

void TMainForm::IDMI_EnvironmentOptionsClick()
{
    if (!FSettingsDlg)
        return;
    TApplySettingsHooks hooks;
    // The hooks look up the toolbox and the child's window when called, and both may be absent.
    // They capture this and are used only during the call below.
    hooks.ToolboxStayOnTop = [this] {
        if (FToolBox)
            FToolBox->SetStayOnTop(true);
    };
    hooks.ShowStatusBar = [this](TChild* child, bool on) {
        if (TChildWindow* w = WindowOf(child))
            w->SetStatusBarVisible(on);
    };
    ExecuteEnvironmentOptions(*FSettingsDlg, *this, hooks);
}

void TMainForm::IDTB_AboutClick()
{
    if (FAboutBox)
        FAboutBox->exec();
}

void TMainForm::IDTB_AnimateClick()
{
    // The pressed look shows the state the click left the active child in.
    if (!FActiveChild)
        return;
    FActiveChild->SetAnimating(!FActiveChild->FAnimating);
    IDTB_Animate->setChecked(FActiveChild->FAnimating);
}

void TMainForm::IDMB_ExitClick() { close(); }

// --- files dropped on the main window

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt delivers no drop. Non-local addresses pass here and are sorted
    // out in dropEvent.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList reported;
    // Of a mixed drop only the local files are kept; if none are left, the file commands are not
    // called.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            reported.append(url.toLocalFile());
    event->acceptProposedAction();
    if (!reported.isEmpty())
        FFileCommands->FilesDropped(reported);
}

// --- the progress dialog, while bitmap files load

void TMainForm::ProgressStart(const QString& label, int maximum)
{
    // The progress dialog is optional: without one, this and the two methods below do nothing, and
    // their callers need not check.
    if (FProgressDlg)
        FProgressDlg->Start(label, maximum);
}

void TMainForm::ProgressStep()
{
    if (FProgressDlg)
        FProgressDlg->StepIt();
}

void TMainForm::ProgressFinish()
{
    if (FProgressDlg)
        FProgressDlg->Finish();
}
