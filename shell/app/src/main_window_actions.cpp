// The main window's commands that are not file commands: the Window menu,
// Toolbox, Animate, About, Help, Hints, Exit, Environment Options, the
// desktop file, the screenshot, dropped files and the progress dialog.

#include "shell/main_window.h"
#include "frameset/ui/error_edge.h"

#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/dialogs.h"
#include "frameset/exception.h"
#include "frameset/ui/progress_dialog.h"
#include "shell/about_box.h"
#include "shell/application.h"
#include "shell/desktop_file.h"
#include "shell/file_commands.h"
#include "shell/settings_dialog.h"
#include "toolbox/toolbox.h"

#include <QAction>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPainter>
#include <QTimer>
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
    // The tiles are counted before any window is moved, because each share depends on how many
    // there are. Creation order keeps the layout the same whichever window is active.
    std::vector<QMdiSubWindow*> frames;
    int iconRow = 0;
    for (QMdiSubWindow* f : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (f->isHidden())
            continue;
        if (f->isMinimized()) {
            iconRow = std::max(iconRow, f->height());
            continue;
        }
        frames.push_back(f);
    }
    if (frames.empty())
        return;
    QRect area = FMdiArea->viewport()->rect();
    // Only the tallest minimized window counts: with a viewport 600 high and a 30 high minimized
    // window, the tiles share rows 0 to 569.
    area.setBottom(area.bottom() - iconRow);
    const int n = int(frames.size());
    for (int i = 0; i < n; ++i) {
        QMdiSubWindow* f = frames[size_t(i)];
        // Leave the maximized state first, so that the rectangle set below applies to a normal
        // window.
        if (f->isMaximized())
            f->showNormal();
        QRect r;
        if (orientation == Qt::Horizontal) {
            // Multiplying before dividing makes each tile end exactly where the next begins, with
            // no gap from rounding. A height of 100 for three windows gives edges 0, 33, 66 and
            // 100, so heights 33, 33 and 34.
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
    // y is the lower edge of the current row, one past its last pixel, since QRect::bottom() is
    // still inside the rectangle.
    int y = area.bottom() + 1;
    int rowHeight = 0;
    for (QMdiSubWindow* f : FMdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (f->isHidden() || !f->isMinimized())
            continue;
        const QSize s = f->size();
        // Start a new row above when the window would cross the right edge. In an area 500 wide,
        // the third window of width 200 would end at 600 and wraps. The first test lets a window
        // wider than the area still take the start of a row.
        if (x > area.left() && x + s.width() > area.right() + 1) {
            x = area.left();
            y -= rowHeight;
            rowHeight = 0;
        }
        // The first window of a row sets the height for the whole row.
        if (rowHeight == 0)
            rowHeight = s.height();
        f->move(x, y - rowHeight);
        x += s.width();
    }
}

void TMainForm::IDMB_MinimizeClick()
{
    // Work on a copy: minimizing can activate another window, and a handler may then change
    // FChildOrder. A frame deleted meanwhile reads as null and is skipped.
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
        // Deletion is deferred because the list could be refilled while one of these actions is
        // still delivering its signal.
        a->deleteLater();
    }
    FWindowListActions.clear();
    const QList<QMdiSubWindow*> frames = FMdiArea->subWindowList(QMdiArea::CreationOrder);
    std::vector<QMdiSubWindow*> listed;
    for (QMdiSubWindow* f : frames)
        if (Find(f))
            listed.push_back(f);
    if (listed.empty())
        return;
    // The separator is kept in the same list as the entries, so the next refill removes it too.
    // With no windows listed, none is added.
    FWindowListActions.push_back(Window1->addSeparator());
    int number = 1;
    for (QMdiSubWindow* f : listed) {
        QString text = f->windowTitle();
        // A single & would mark a shortcut letter; doubled, it shows as itself, so "A&B" still
        // reads "A&B" in the menu.
        text.replace('&', QStringLiteral("&&"));
        // The first nine entries get their digit as shortcut, as in "&1 name"; from the tenth on,
        // only the title is shown. The title is inserted last, so a "%1" inside it is not
        // replaced.
        QAction* a = Window1->addAction(number < 10 ? QStringLiteral("&%1 %2").arg(number).arg(text) : text);
        ++number;
        a->setCheckable(true);
        // currentSubWindow() still names a window when the application itself is not active, where
        // activeSubWindow() would give null.
        a->setChecked(f == FMdiArea->currentSubWindow());
        // The entry may outlive its window until the next refill; choosing it then does nothing.
        QPointer<QMdiSubWindow> target(f);
        connect(a, &QAction::triggered, this, Guard([this, target] {
            if (target)
                FMdiArea->setActiveSubWindow(target);
        }));
        FWindowListActions.push_back(a);
    }
}

// --- Tools, Help, Animate, Exit

void TMainForm::IDTB_ToolboxClick()
{
    TToolBox* toolbox = ToolBox();
    if (!toolbox)
        return;
    // Applied before show() and raise(), so the toolbox appears with the setting in force. When
    // the option is off, nothing is cleared here.
    if (FEnvironment.ToolboxAlwaysOnTop)
        toolbox->SetStayOnTop(true);
    toolbox->show();
    toolbox->raise();
}

void TMainForm::IDMI_EnvironmentOptionsClick()
{
    TSettingsDlg* settings = FSettingsDlg.Get();
    if (!settings)
        return;
    TApplySettingsHooks hooks;
    hooks.ToolboxStayOnTop = [this] {
        if (TToolBox* toolbox = ToolBox())
            toolbox->SetStayOnTop(true);
    };
    hooks.ShowStatusBar = [this](TChild* child, bool on) {
        if (TChildWindow* w = WindowOf(child))
            w->SetStatusBarVisible(on);
    };
    ExecuteEnvironmentOptions(*settings, *this, hooks);
}

void TMainForm::IDTB_AboutClick()
{
    if (TAboutBox* about = FAboutBox.Get())
        about->exec();
}

void TMainForm::IDTB_AnimateClick()
{
    // The pressed look shows the state the click left the active child in.
    if (!FActiveChild)
        return;
    FActiveChild->SetAnimating(!FActiveChild->Animating());
    // The state is read back from the child, so the button stays right even if SetAnimating()
    // leaves it unchanged.
    IDTB_Animate->setChecked(FActiveChild->Animating());
}

void TMainForm::IDMB_ExitClick() { close(); }

void TMainForm::IDMI_HelpClick()
{
    Dialogs::Current().MessageDlg(
        kApplicationTitle,
        QStringLiteral("Problems??? Well, just drop a mail to quarn-support@example.org and we'll set you straight."),
        TMsgDlgType::Plain);
}

void TMainForm::IDMI_HintsClick()
{
    QWidget* hints = FHintDlg.Get();
    if (!hints)
        return;
    // show() does nothing for a window already visible, so the other two calls bring it forward
    // and give it the focus.
    hints->show();
    hints->raise();
    hints->activateWindow();
}

// --- the desktop file

namespace {

// Far enough for any screen, near enough that no rectangle overflows.
constexpr int kPlaceLimit = 32767;

// The file's rectangle and state for a window just opened from it. A
// damaged entry never makes a window vanish: sizes below one pixel keep
// the window's own, unknown states count as normal.
void Place(QMdiSubWindow* frame, const DesktopFile::TPlacement& p)
{
    if (frame->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized))
        frame->showNormal();
    QRect r = frame->geometry();
    // At the limits the right edge is 32767 + 32767 - 1 = 65533, well within an int. Moving first
    // keeps the size; setting width and height then leaves the top left corner in place.
    r.moveTo(std::clamp(p.Left, -kPlaceLimit, kPlaceLimit), std::clamp(p.Top, -kPlaceLimit, kPlaceLimit));
    if (p.Width > 0)
        r.setWidth(std::min(p.Width, kPlaceLimit));
    if (p.Height > 0)
        r.setHeight(std::min(p.Height, kPlaceLimit));
    frame->setGeometry(r);
    // The state comes last, so the rectangle just set remains the one the window returns to when
    // restored.
    if (p.State == DesktopFile::Minimized)
        frame->showMinimized();
    else if (p.State == DesktopFile::Maximized)
        frame->showMaximized();
}

}  // namespace

void TMainForm::RestoreDesktop()
{
    if (!FEnvironment.SaveDesktop)
        return;
    // The windows opened so far stay open, the failing one too.
    RunGuarded([this] {
        DesktopFile::ReadFile(
            DesktopFile::FileName(ProgramFolder()),
            [this](const QString& path) {
                // The extension alone decides: a project is opened, any other path is treated as a
                // bitmap to import.
                if (HasExtension(path, kProjectExt)) {
                    FFileCommands->OpenFiles({path});
                    return;
                }
                // A tiled bitmap: it waits in the import panel of a new window.
                TChild* child = CreateChild(FFileCommands->NextNonameCaption());
                if (TChildWindow* window = WindowOf(child))
                    window->BeginImport(path);
            },
            [this](const DesktopFile::TPlacement& placement) {
                // A placement carries no path and goes to the active child, so this relies on the
                // window just opened having become active.
                if (QMdiSubWindow* frame = FrameOf(FActiveChild))
                    Place(frame, placement);
            });
    });
}

void TMainForm::WriteDesktop()
{
    std::vector<DesktopFile::TEntry> entries;
    for (auto it = FChildOrder.rbegin(); it != FChildOrder.rend(); ++it) {
        const TChild& child = it->Window->Child();
        // A window without a file name has no path to reopen it from, so it is left out.
        if (!child.HasFileName() || !it->Frame)
            continue;
        const QRect r = RestoredGeometry(it->Frame);
        const int32_t state = it->Frame->isMinimized()   ? DesktopFile::Minimized
                              : it->Frame->isMaximized() ? DesktopFile::Maximized
                                                         : DesktopFile::Normal;
        // The inner braces fill the placement by position, so their order must follow the fields
        // of TPlacement.
        entries.push_back({child.FilePath(), {r.x(), r.y(), r.width(), r.height(), state}});
    }
    QStringList skipped;
    // Unlike the restore, this call is not wrapped in RunGuarded: an exception goes on to the
    // caller and the warning below is not reached.
    DesktopFile::Write(DesktopFile::FileName(ProgramFolder()), entries, &skipped);
    if (!skipped.isEmpty())
        Dialogs::Current().MessageDlg(kApplicationTitle,
                                      QStringLiteral("These windows are not recorded in the desktop file, "
                                                     "their paths are too long:\n") +
                                          skipped.join('\n'),
                                      TMsgDlgType::Warning);
}

// --- "Get form image"

void TMainForm::asdfClick() { FormTimer->start(); }

void TMainForm::FormTimerTimer()
{
    // Stopping first gives one picture per click, even if saving fails and a message keeps the
    // event loop running.
    FormTimer->stop();
    // The file name is appended directly, so ProgramFolder() must end with a separator.
    RunGuarded([this] { FormImage().SaveToFile(ProgramFolder() + QStringLiteral("ScreenShot.bmp")); });
}

Bitmap TMainForm::FormImage()
{
    // The picture starts just below a visible menu bar: one covering rows 0 to 21 gives top 22,
    // and a window 600 high leaves 578 rows.
    const int top = menuBar()->isVisible() ? menuBar()->geometry().bottom() + 1 : 0;
    const QRect client(0, top, width(), std::max(height() - top, 0));
    QImage image(client.size(), QImage::Format_ARGB32);
    // An empty client area gives a null image, which cannot be painted on; the result is then an
    // empty bitmap.
    if (image.isNull())
        return Bitmap();
    image.fill(palette().color(backgroundRole()));
    {
        // The inner block ends the painter before the pixels are read below.
        QPainter painter(&image);
        painter.drawPixmap(0, 0, grab(client));
        // The frame-set windows are not part of the picture: the area that
        // holds them shows its own background.
        QWidget* viewport = FMdiArea->viewport();
        // The viewport's position is turned from window to picture coordinates: at y 60 with top
        // 22, the fill starts at row 38.
        const QRect area(viewport->mapTo(this, QPoint(0, 0)) - client.topLeft(), viewport->size());
        painter.fillRect(area, FMdiArea->background());
    }
    return Bitmap::FromRows(image.width(), image.height(), [&image](int y, uint32_t* row) {
        const auto* line = reinterpret_cast<const uint32_t*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = line[x] | 0xFF000000u;
    });
}

// --- files dropped on the main window

void TMainForm::dragEnterEvent(QDragEnterEvent* event)
{
    // Without this acceptance Qt delivers no drop, so dropEvent() sees only data with URLs.
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* event)
{
    QStringList reported;
    // URLs that are not local files are passed over; if none remain, the drop is still accepted
    // but nothing is opened.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            reported.append(url.toLocalFile());
    event->acceptProposedAction();
    if (!reported.isEmpty())
        RunGuarded([&] { FFileCommands->FilesDropped(reported); });
}

// --- the progress dialog, while bitmap files load

void TMainForm::ProgressStart(const QString& label, int maximum)
{
    if (TProgressDlg* progress = FProgressDlg.Get())
        progress->Start(label, maximum);
}

void TMainForm::ProgressStep()
{
    // Reads Window instead of calling Get() as ProgressStart() does, so a step without a dialog
    // does nothing.
    if (TProgressDlg* progress = FProgressDlg.Window)
        progress->StepIt();
}

void TMainForm::ProgressFinish()
{
    if (TProgressDlg* progress = FProgressDlg.Window)
        progress->Finish();
}
