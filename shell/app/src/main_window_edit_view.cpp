// The main window's Edit menu (undo and redo of the active frame-set
// window's steps) and View menu (its zoom), with their tool buttons.

#include "shell/main_window.h"

#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/error_edge.h"
#include "frameset/ui/zoom.h"
#include "shell/application.h"
#include "shell/shell_icons.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QToolBar>

namespace {

// Between the main window's "&File" (group 0) and a frame-set window's
// merged "&Tools" (group 20).
constexpr int kEditGroup = 10;

// A curved arrow pointing left (undo) or, mirrored, right (redo).
QPixmap StepArrow(bool redo, bool hot)
{
    QPixmap pm(ShellIcons::kSize, ShellIcons::kSize);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // Mirrors everything drawn below: x lands at kSize - x, so the arrow's tip at 2.5 moves to
    // kSize - 2.5. The translate has to come before the scale, or the picture would fall off the
    // left edge.
    if (redo) {
        p.translate(ShellIcons::kSize, 0);
        p.scale(-1, 1);
    }
    const QColor colour = hot ? QColor(30, 90, 200) : QColor(70, 100, 150);
    QPainterPath arc;
    arc.moveTo(5.5, 8.5);
    arc.cubicTo(10, 3.5, 17.5, 5, 16.5, 11.5);
    arc.cubicTo(16, 15, 12, 16.5, 9.5, 16.5);
    p.setPen(QPen(colour, 2.2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // The arc starts at (5.5, 8.5), inside this triangle, so the filled head hides the arc's round
    // cap and the two join without a gap.
    QPainterPath head;
    head.moveTo(2.5, 9.5);
    head.lineTo(8.5, 3.5);
    head.lineTo(9.5, 11.5);
    head.closeSubpath();
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawPath(head);
    return pm;
}

QIcon StepIcon(bool redo)
{
    QIcon icon;
    // Qt shows the Active pixmap while the pointer is over the button. With no Disabled pixmap
    // given, it derives the greyed look from the Normal one.
    icon.addPixmap(StepArrow(redo, false), QIcon::Normal);
    icon.addPixmap(StepArrow(redo, true), QIcon::Active);
    return icon;
}

// "&Undo Delete 3 frames", or "&Undo" when the step has no text.
QString StepCaption(const QString& prefix, const QString& step)
{
    return step.isEmpty() ? prefix : prefix + QLatin1Char(' ') + step;
}

}  // namespace

// Must run before UpdateEditViewItems, which uses these actions without checking them for null.
// The same holds for AddEditButtons below.
void TMainForm::CreateEditViewMenus()
{
    IDMI_Edit = menuBar()->addMenu(QStringLiteral("&Edit"));
    IDMI_Edit->setObjectName(QStringLiteral("IDMI_Edit"));
    IDMI_Edit->menuAction()->setProperty("GroupIndex", kEditGroup);
    IDMB_Undo = IDMI_Edit->addAction(QStringLiteral("&Undo"));
    IDMB_Undo->setObjectName(QStringLiteral("IDMB_Undo"));
    IDMB_Undo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    IDMB_Redo = IDMI_Edit->addAction(QStringLiteral("&Redo"));
    IDMB_Redo->setObjectName(QStringLiteral("IDMB_Redo"));
    IDMB_Redo->setShortcuts({QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});

    IDMI_View = menuBar()->addMenu(QStringLiteral("&View"));
    IDMI_View->setObjectName(QStringLiteral("IDMI_View"));
    IDMI_View->menuAction()->setProperty("GroupIndex", kEditGroup);
    IDMB_ZoomIn = IDMI_View->addAction(QStringLiteral("Zoom &In"));
    IDMB_ZoomIn->setObjectName(QStringLiteral("IDMB_ZoomIn"));
    // Ctrl+= too: on many keyboards "+" is Shift+= .
    IDMB_ZoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    IDMB_ZoomOut = IDMI_View->addAction(QStringLiteral("Zoom &Out"));
    IDMB_ZoomOut->setObjectName(QStringLiteral("IDMB_ZoomOut"));
    IDMB_ZoomOut->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Minus));
    IDMB_ZoomReset = IDMI_View->addAction(QStringLiteral("&Actual Size"));
    IDMB_ZoomReset->setObjectName(QStringLiteral("IDMB_ZoomReset"));
    IDMB_ZoomReset->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
    IDMI_View->addSeparator();
    // A QActionGroup is exclusive by default: picking one factor unchecks the one before, and
    // picking the checked one again leaves it checked.
    auto* factors = new QActionGroup(this);
    for (int f : Zoom::kFactors) {
        QAction* a = IDMI_View->addAction(Zoom::Caption(f));
        a->setObjectName(QStringLiteral("IDMB_Zoom%1").arg(f));
        a->setCheckable(true);
        a->setActionGroup(factors);
        // f is captured by value, since the action fires long after this turn of the loop has
        // ended.
        connect(a, &QAction::triggered, this,
                Guard([this, f] { OnActiveWindow([f](TChildWindow& w) { w.SetZoom(f); }); }));
        // Keeps the order of Zoom::kFactors. UpdateEditViewItems pairs the two lists by index, so
        // each factor needs exactly one entry here.
        IDMB_ZoomFactors.push_back(a);
    }

    connect(IDMB_Undo, &QAction::triggered, this, Guard(this, &TMainForm::IDMB_UndoClick));
    connect(IDMB_Redo, &QAction::triggered, this, Guard(this, &TMainForm::IDMB_RedoClick));
    connect(IDMB_ZoomIn, &QAction::triggered, this,
            Guard([this] { OnActiveWindow([](TChildWindow& w) { w.ZoomIn(); }); }));
    connect(IDMB_ZoomOut, &QAction::triggered, this,
            Guard([this] { OnActiveWindow([](TChildWindow& w) { w.ZoomOut(); }); }));
    connect(IDMB_ZoomReset, &QAction::triggered, this,
            Guard([this] { OnActiveWindow([](TChildWindow& w) { w.ZoomReset(); }); }));
    // The commands start disabled and stay so until UpdateEditViewItems is given a window.
    for (QAction* a : IDMI_Edit->actions() + IDMI_View->actions())
        a->setEnabled(false);
}

// The buttons are actions of their own, not the menu's, because their texts carry no "&". They
// share the menu's click methods, so both ways in behave alike. ToolBar1 must already exist.
void TMainForm::AddEditButtons()
{
    IDTB_Undo = ToolBar1->addAction(StepIcon(false), QStringLiteral("Undo"));
    IDTB_Undo->setObjectName(QStringLiteral("IDTB_Undo"));
    IDTB_Undo->setStatusTip(QStringLiteral("Undo"));
    IDTB_Redo = ToolBar1->addAction(StepIcon(true), QStringLiteral("Redo"));
    IDTB_Redo->setObjectName(QStringLiteral("IDTB_Redo"));
    IDTB_Redo->setStatusTip(QStringLiteral("Redo"));
    IDTB_Undo->setEnabled(false);
    IDTB_Redo->setEnabled(false);
    connect(IDTB_Undo, &QAction::triggered, this, Guard(this, &TMainForm::IDMB_UndoClick));
    connect(IDTB_Redo, &QAction::triggered, this, Guard(this, &TMainForm::IDMB_RedoClick));
}

// The common path of undo, redo and zoom. The active window is looked up at the click, so one
// action serves whichever window is active then; with none, the command is skipped but the menu
// items are still refreshed.
void TMainForm::OnActiveWindow(const std::function<void(TChildWindow&)>& command)
{
    // A step that fails still leaves the menus showing where the stack is.
    RunGuarded([&] {
        if (TChildWindow* w = ActiveChildWindow())
            command(*w);
    });
    UpdateMenuItems();
}

void TMainForm::IDMB_UndoClick()
{
    OnActiveWindow([this](TChildWindow& w) {
        // The step stops the animation first, also when it then fails.
        struct Sync {
            // The destructor does the work: if the animation was running, the button is down; the
            // step stops the animation, and on the way out the button is set from what Animating()
            // then says.
            QAction* button;
            TChildWindow& window;
            ~Sync() { button->setChecked(window.Child().Animating()); }
        } sync{IDTB_Animate, w};
        // Has to come after sync is declared, so that its destructor runs once the step is over,
        // on a normal return or while an exception unwinds.
        w.Undo();
    });
}

void TMainForm::IDMB_RedoClick()
{
    OnActiveWindow([this](TChildWindow& w) {
        // The step stops the animation first, also when it then fails.
        struct Sync {
            QAction* button;
            TChildWindow& window;
            ~Sync() { button->setChecked(window.Child().Animating()); }
        } sync{IDTB_Animate, w};
        // Same order as in IDMB_UndoClick: sync is already alive, so the Animate button is set
        // after the redo, failed or not.
        w.Redo();
    });
}

// Brings the menu items and buttons in line with the given window; null means none is active and
// disables them all.
void TMainForm::UpdateEditViewItems(TChildWindow* window)
{
    // May be null, but it is read only where undo or redo is true, and both of those need a
    // window.
    TUndoStack* stack = window ? window->Child().UndoStack() : nullptr;
    const bool undo = window && window->CanUndo();
    const bool redo = window && window->CanRedo();
    // A disabled item falls back to its plain text, so the name of a step that can no longer be
    // taken does not linger. For "Delete 3 frames" the button below reads "Undo Delete 3 frames",
    // without the "&".
    IDMB_Undo->setText(StepCaption(QStringLiteral("&Undo"), undo ? stack->undoText() : QString()));
    IDMB_Redo->setText(StepCaption(QStringLiteral("&Redo"), redo ? stack->redoText() : QString()));
    IDTB_Undo->setText(StepCaption(QStringLiteral("Undo"), undo ? stack->undoText() : QString()));
    IDTB_Redo->setText(StepCaption(QStringLiteral("Redo"), redo ? stack->redoText() : QString()));
    for (QAction* a : {IDMB_Undo, IDTB_Undo})
        a->setEnabled(undo);
    for (QAction* a : {IDMB_Redo, IDTB_Redo})
        a->setEnabled(redo);

    // Zero is only a filler for no window; the window tests below keep it from being taken for a
    // real factor.
    const int zoom = window ? window->ZoomFactor() : 0;
    // Sets all three alike first; the two lines after the loop then narrow Zoom In and Zoom Out,
    // so they must stay behind it.
    for (QAction* a : {IDMB_ZoomIn, IDMB_ZoomOut, IDMB_ZoomReset})
        a->setEnabled(window != nullptr);
    // Relies on kFactors running from smallest to largest: at the last factor Zoom In goes off, at
    // the first Zoom Out does.
    IDMB_ZoomIn->setEnabled(window && zoom < Zoom::kFactors.back());
    IDMB_ZoomOut->setEnabled(window && zoom > Zoom::kFactors.front());
    for (size_t i = 0; i < IDMB_ZoomFactors.size(); ++i) {
        IDMB_ZoomFactors[i]->setEnabled(window != nullptr);
        // A zoom that equals none of the listed factors leaves every entry unchecked.
        IDMB_ZoomFactors[i]->setChecked(zoom == Zoom::kFactors[i]);
    }
}
