/*
 * Runs a floating tool window that edits the crop, alignment, animation and view settings of one
 * bound child window. Values travel from the controls through PullFields into FFields.Texts, and
 * FFields applies them to the child. The way back goes through Fill and PushTexts. FFilling is
 * shared by these paths: while it is above zero, changes made by code are not taken for the user's
 * edits. Commands that need a child get it from BoundChild, which throws when none is bound, and
 * Guarded hands such errors to RunGuarded. While the child's import is pending, Set, spin steps
 * and leave rules do nothing.
 */
#include "toolbox/toolbox.h"
#include "frameset/ui/error_edge.h"
#include "frameset/ui/fonts.h"

#include "frameset/frame_set.h"
#include "frameset/ui/error_edge.h"
#include "frameset/utilities.h"

#include <QScopeGuard>

#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QScreen>
#include <QtGlobal>
#include <algorithm>

namespace {

const char* const kNoChildMessage = "Could not update data since there is no active child";

// Runs a fill: the controls' change and click reactions stay silent.
auto FillScope(int& depth)
{
    // A depth rather than a flag lets fills nest: 0, 1, 2 and back to 1 still counts as filling.
    // The caller must keep the returned guard in a named variable, since a discarded one would end
    // the fill at once.
    ++depth;
    return qScopeGuard([&depth] { --depth; });
}

// No layout manages these controls, so the label has to be sized to its text by hand. The parent
// owns it.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y)
{
    auto* label = new QLabel(text, parent);
    label->move(x, y);
    label->adjustSize();
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const QString& text, const QRect& geometry)
{
    auto* edit = new QLineEdit(text, parent);
    edit->setGeometry(geometry);
    return edit;
}

TSpinButton* MakeSpin(QWidget* parent, const QRect& geometry)
{
    auto* spin = new TSpinButton(parent);
    spin->setGeometry(geometry);
    return spin;
}

}  // namespace

TToolBox::TToolBox(QWidget* parent) : QWidget(parent, Qt::Tool)
{
    setObjectName(QStringLiteral("ToolBox"));
    setWindowTitle(QStringLiteral("Toolbox"));
    // A fixed dialog frame whose only border icon is the close box.
    setWindowFlags(Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // The form's font; where it is missing, the nearest sans serif of the
    // same narrow build, so the captions fit their controls.
    setFont(FormFont());
    // The controls sit at absolute coordinates, so the window must not be resized.
    setFixedSize(385, 241);

    // The order matters: the connections need the controls to exist, and the initial texts and
    // checks set during the build run no reactions because nothing is connected yet. That is also
    // why the crop controls need an explicit update afterwards.
    BuildControls();
    ConnectReactions();
    UpdateCropControls();

    // On a 1920x1080 area at the origin the centre is (959, 539); less the window's own centre
    // (192, 120), the top left corner lands at (767, 419). Without a screen the position is left
    // to the system.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TToolBox::BuildControls()
{
    GroupBox6 = new QGroupBox(QStringLiteral("View mode:"), this);
    GroupBox6->setGeometry(4, 3, 261, 62);
    // The three radio buttons exclude one another because they share GroupBox6 as parent. Their
    // coordinates are relative to that box.
    IDRB_UnCropped = new QRadioButton(QStringLiteral("UnCropped"), GroupBox6);
    IDRB_UnCropped->setGeometry(16, 32, 81, 17);
    IDRB_UnCropped->setChecked(true);
    IDRB_Cropped = new QRadioButton(QStringLiteral("Cropped"), GroupBox6);
    IDRB_Cropped->setGeometry(104, 32, 81, 17);
    IDRB_Preview = new QRadioButton(QStringLiteral("Preview"), GroupBox6);
    IDRB_Preview->setGeometry(184, 32, 65, 17);

    GroupBox2 = new QGroupBox(QStringLiteral("Alignment:"), this);
    GroupBox2->setGeometry(4, 68, 193, 45);
    Label3 = MakeLabel(GroupBox2, QStringLiteral("No in row:"), 8, 22);
    IDED_NoInRow = MakeEdit(GroupBox2, QStringLiteral("9"), QRect(58, 18, 35, 21));

    GroupBox3 = new QGroupBox(QStringLiteral("Animation:"), this);
    GroupBox3->setGeometry(4, 120, 193, 65);
    Label7 = MakeLabel(GroupBox3, QStringLiteral("Interval (milliseconds):"), 8, 20);
    IDED_Interval = MakeEdit(GroupBox3, QStringLiteral("25"), QRect(120, 16, 41, 21));
    IDCB_Loop = new QCheckBox(QStringLiteral("Loop"), GroupBox3);
    IDCB_Loop->setGeometry(8, 40, 49, 17);
    IDCB_Loop->setChecked(true);

    GroupBox1 = new QGroupBox(QStringLiteral("Cropping rectangle:"), this);
    GroupBox1->setGeometry(204, 68, 173, 165);
    IDCH_UseBorder = new QCheckBox(QStringLiteral("Use Border"), GroupBox1);
    IDCH_UseBorder->setGeometry(8, 28, 77, 17);
    IDCH_UseBorder->setChecked(true);
    IDED_Border = MakeEdit(GroupBox1, QStringLiteral("0"), QRect(92, 26, 33, 21));
    IDSB_Border = MakeSpin(GroupBox1, QRect(125, 27, 15, 19));
    Label1 = MakeLabel(GroupBox1, QStringLiteral("X:"), 8, 68);
    IDED_X = MakeEdit(GroupBox1, QStringLiteral("0"), QRect(22, 64, 33, 21));
    IDSB_X = MakeSpin(GroupBox1, QRect(55, 65, 15, 19));
    Label4 = MakeLabel(GroupBox1, QStringLiteral("Width:"), 82, 68);
    IDED_Width = MakeEdit(GroupBox1, QStringLiteral("1"), QRect(116, 64, 33, 21));
    IDSB_Width = MakeSpin(GroupBox1, QRect(149, 65, 15, 19));
    Label2 = MakeLabel(GroupBox1, QStringLiteral("Y:"), 8, 96);
    IDED_Y = MakeEdit(GroupBox1, QStringLiteral("0"), QRect(22, 92, 33, 21));
    IDSB_Y = MakeSpin(GroupBox1, QRect(55, 93, 15, 19));
    Label5 = MakeLabel(GroupBox1, QStringLiteral("Height:"), 78, 96);
    IDED_Height = MakeEdit(GroupBox1, QStringLiteral("1"), QRect(116, 92, 33, 21));
    IDSB_Height = MakeSpin(GroupBox1, QRect(149, 93, 15, 19));
    IDPB_DrawRect = new QPushButton(QStringLiteral("Outline..."), GroupBox1);
    IDPB_DrawRect->setGeometry(16, 128, 145, 25);
    IDPB_DrawRect->setEnabled(false);  // until the outline dialog is installed

    IDPB_Set = new QPushButton(QStringLiteral("Set"), this);
    IDPB_Set->setGeometry(272, 8, 105, 25);
    IDPB_Close = new QPushButton(QStringLiteral("&Close"), this);
    IDPB_Close->setGeometry(272, 40, 105, 25);

    PopupMenu1 = new QMenu(this);
    Stayontop = PopupMenu1->addAction(QStringLiteral("&Stay on top"));
    Stayontop->setCheckable(true);

    // Object names follow the form, so the controls can be found by name.
    const std::pair<QObject*, const char*> names[] = {
        {GroupBox6, "GroupBox6"},         {IDRB_UnCropped, "IDRB_UnCropped"},
        {IDRB_Cropped, "IDRB_Cropped"},   {IDRB_Preview, "IDRB_Preview"},
        {GroupBox2, "GroupBox2"},         {Label3, "Label3"},
        {IDED_NoInRow, "IDED_NoInRow"},   {GroupBox3, "GroupBox3"},
        {Label7, "Label7"},               {IDED_Interval, "IDED_Interval"},
        {IDCB_Loop, "IDCB_Loop"},         {GroupBox1, "GroupBox1"},
        {IDCH_UseBorder, "IDCH_UseBorder"}, {IDED_Border, "IDED_Border"},
        {IDSB_Border, "IDSB_Border"},     {Label1, "Label1"},
        {IDED_X, "IDED_X"},               {IDSB_X, "IDSB_X"},
        {Label4, "Label4"},               {IDED_Width, "IDED_Width"},
        {IDSB_Width, "IDSB_Width"},       {Label2, "Label2"},
        {IDED_Y, "IDED_Y"},               {IDSB_Y, "IDSB_Y"},
        {Label5, "Label5"},               {IDED_Height, "IDED_Height"},
        {IDSB_Height, "IDSB_Height"},     {IDPB_DrawRect, "IDPB_DrawRect"},
        {IDPB_Set, "IDPB_Set"},           {IDPB_Close, "IDPB_Close"},
        {PopupMenu1, "PopupMenu1"},       {Stayontop, "Stayontop"},
    };
    for (const auto& [object, name] : names)
        object->setObjectName(QLatin1String(name));

    // Group by group, as the form orders them; spin buttons take no focus.
    QWidget* const tabOrder[] = {IDRB_UnCropped, IDRB_Cropped, IDRB_Preview, IDED_NoInRow,
                                 IDED_Interval,  IDCB_Loop,    IDCH_UseBorder, IDED_Border,
                                 IDED_X,         IDED_Y,       IDED_Width,   IDED_Height,
                                 IDPB_DrawRect,  IDPB_Set,     IDPB_Close};
    // Each call links a neighbouring pair, so the loop starts at 1 and 15 controls take 14 calls.
    for (size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
}

void TToolBox::ConnectReactions()
{
    // One switch of mode toggles two buttons, the one going off and the one going on;
    // ViewModeClick ignores the first, so there is one transfer per switch.
    for (QRadioButton* button : {IDRB_UnCropped, IDRB_Cropped, IDRB_Preview})
        connect(button, &QRadioButton::toggled, this, Guard([this](bool checked) { ViewModeClick(checked); }));

    for (QLineEdit* edit :
         {IDED_NoInRow, IDED_Interval, IDED_Border, IDED_X, IDED_Y, IDED_Width, IDED_Height}) {
        connect(edit, &QLineEdit::textChanged, this, Guard([this, edit] { TextChanged(edit); }));
        // Enter and the loss of focus are handled in eventFilter, not by signals.
        edit->installEventFilter(this);
    }
    connect(IDCB_Loop, &QCheckBox::toggled, this, Guard([this] { IDCB_LoopClick(); }));
    // The fill test stands here because IDCH_UseBorderClick has none of its own;
    // IDPB_DrawRectClick also calls it directly.
    connect(IDCH_UseBorder, &QCheckBox::toggled, this, [this] {
        if (FFilling == 0)
            Guarded([this] { IDCH_UseBorderClick(); });
    });

    // The table pairs each spin button with its step method, so all five share the connection code
    // below.
    const struct {
        TSpinButton* Spin;
        void (TToolBox::*Step)(bool);
    } spins[] = {{IDSB_Border, &TToolBox::StepBorder},
                 {IDSB_X, &TToolBox::StepX},
                 {IDSB_Y, &TToolBox::StepY},
                 {IDSB_Width, &TToolBox::StepWidth},
                 {IDSB_Height, &TToolBox::StepHeight}};
    for (const auto& s : spins) {
        // The lambdas outlive this function, so they capture copies of the two pointers; a
        // reference to the table entry would dangle.
        TSpinButton* spin = s.Spin;
        auto step = s.Step;
        connect(spin, &TSpinButton::UpClick, this, [this, spin, step] {
            Guarded([this, step] { (this->*step)(true); }, spin);
        });
        connect(spin, &TSpinButton::DownClick, this, [this, spin, step] {
            Guarded([this, step] { (this->*step)(false); }, spin);
        });
    }

    connect(IDPB_Set, &QPushButton::clicked, this, [this] { Guarded([this] { IDPB_SetClick(); }); });
    connect(IDPB_Close, &QPushButton::clicked, this, Guard([this] { IDPB_CloseClick(); }));
    connect(IDPB_DrawRect, &QPushButton::clicked, this,
            [this] { Guarded([this] { IDPB_DrawRectClick(); }); });
    // The action has toggled its own check mark by the time it triggers.
    connect(Stayontop, &QAction::triggered, this, Guard([this] { ApplyStayOnTop(); }));
}

// --- the error edge

template <class F> void TToolBox::Guarded(F&& action, TSpinButton* spin)
{
    // The inner catch only releases the spin button, if one was given. Rethrowing keeps the
    // original exception for RunGuarded.
    RunGuarded([&] {
        try {
            action();
        } catch (...) {
            // The error box takes the mouse: a held spin button must not go
            // on repeating (and failing) behind it.
            if (spin)
                spin->CancelPress();
            throw;
        }
    });
}

// --- binding and transfer

void TToolBox::SyncWithChild(TChild* child)
{
    // Binding the same child again does not refill the controls, so texts typed but not yet
    // applied survive. It also ends the recursion if a slot of UpdateMenuItemsWanted calls back
    // here during the transfer.
    if (child == FChild)
        return;
    // Bind first, since TransferData works on FChild. With a null child the controls keep their
    // last values.
    FChild = child;
    if (child)
        TransferData(false);
}

void TToolBox::ChildDestroyed(TChild* child)
{
    // Dropping the pointer keeps later commands from reaching a destroyed window. Another child's
    // destruction leaves the binding alone.
    if (child && child == FChild)
        FChild = nullptr;
}

TChild& TToolBox::BoundChild() const
{
    if (!FChild)
        throw EInvalidChild(QString::fromLatin1(kNoChildMessage));
    return *FChild;
}

void TToolBox::TransferData(bool toChild)
{
    // Slots of this signal may change the binding, so the child must not be looked up before it
    // returns.
    emit UpdateMenuItemsWanted();
    // Whatever window that call left bound is the one both directions use.
    TChild& child = BoundChild();
    if (toChild)
        Apply(child);
    else
        Fill(child);
}

// Height leaves the switch by break, so every path ends in a return.
QLineEdit* TToolBox::Edit(TToolBoxField field) const
{
    switch (field) {
    case TToolBoxField::NoInRow: return IDED_NoInRow;
    case TToolBoxField::Interval: return IDED_Interval;
    case TToolBoxField::Border: return IDED_Border;
    case TToolBoxField::X: return IDED_X;
    case TToolBoxField::Y: return IDED_Y;
    case TToolBoxField::Width: return IDED_Width;
    case TToolBoxField::Height: break;
    }
    return IDED_Height;
}

namespace {
// The text fields that PullFields and PushTexts transfer and FieldOf searches. A field left out
// would be neither read nor shown, and would have no leave rule.
constexpr TToolBoxField kEdits[] = {TToolBoxField::Border, TToolBoxField::NoInRow, TToolBoxField::X,
                                    TToolBoxField::Y,      TToolBoxField::Width,   TToolBoxField::Height,
                                    TToolBoxField::Interval};
}  // namespace

void TToolBox::PullFields()
{
    for (TToolBoxField f : kEdits)
        FFields.Texts.Text(f) = Edit(f)->text();
    FFields.Texts.UseBorder = IDCH_UseBorder->isChecked();
    FFields.Texts.Loop = IDCB_Loop->isChecked();
    // The view mode is stored as a number: 0 for UnCropped, 1 for Cropped, and 2 when neither of
    // those is checked, which means Preview. Fill uses the same numbering.
    FFields.Texts.ViewMode = IDRB_UnCropped->isChecked() ? 0 : IDRB_Cropped->isChecked() ? 1 : 2;
}

void TToolBox::PushTexts()
{
    // Only a text that changed is set: setting one runs its reaction.
    for (TToolBoxField f : kEdits) {
        // Skipping equal texts also keeps the caret, the selection and the undo history of the
        // edit, which setText would reset.
        if (Edit(f)->text() != FFields.Texts.Text(f))
            Edit(f)->setText(FFields.Texts.Text(f));
    }
}

void TToolBox::Apply(TChild& child)
{
    PullFields();
    // What the apply writes back (a count raised to 1) is no user's change.
    const auto show = qScopeGuard([this] {
        const auto quiet = FillScope(FFilling);
        PushTexts();
    });
    // If this throws, the guard above still pushes the texts, so the edits show what FFields holds
    // while the exception travels on.
    FFields.Apply(child);
}

void TToolBox::Fill(TChild& child)
{
    // Held to the end of the method, so that loading a child neither marks it as edited nor sends
    // half-filled controls back to it.
    const auto quiet = FillScope(FFilling);
    FFields.Fill(child);
    PushTexts();
    IDCH_UseBorder->setChecked(FFields.Texts.UseBorder);
    IDCB_Loop->setChecked(FFields.Texts.Loop);
    if (FFields.Texts.ViewMode == 0)
        IDRB_UnCropped->setChecked(true);
    else if (FFields.Texts.ViewMode == 1)
        IDRB_Cropped->setChecked(true);
    else
        IDRB_Preview->setChecked(true);
    // The check box reaction was silenced by the fill, so the enabled states must be brought in
    // line here.
    UpdateCropControls();
}

// --- Set and the reactions

bool TToolBox::BoundToPendingImport() const
{
    // Without a child this is false, so commands go on to BoundChild and its error instead of
    // ending silently.
    return FChild && FChild->ImportPending();
}

void TToolBox::IDPB_SetClick()
{
    if (BoundToPendingImport())
        return;
    // Throws when no child is bound. The signal sent inside may rebind, so the child is fetched
    // only afterwards.
    TransferData(true);
    TChild& child = BoundChild();
    // A changed row count needs a full render in any view mode, and mode 1 gets one on each Set.
    // Changing the count from 9 to 10 sets the flag; the next Set renders and clears it, and a
    // further Set in mode 2 only redraws outlines.
    if (FNoInRowChanged || child.ViewMode() == 1) {
        FNoInRowChanged = false;
        child.RenderView();
    } else if (child.ViewMode() == 2 && !child.Animating()) {
        // Erase the outlines with the rectangle they were drawn with, then
        // draw the new ones. The animation view carries no outlines.
        child.DrawCropOutlines(false, true);
        child.DrawCropOutlines(true, false);
    }
}

// Closing only hides the window; the object, its binding and its texts remain.
void TToolBox::IDPB_CloseClick()
{
    hide();
}

// The border and the explicit rectangle exclude each other: with Use Border checked, the border
// edit and its spin button are enabled and the X, Y, Width and Height controls are disabled, and
// the reverse when it is unchecked.
void TToolBox::UpdateCropControls()
{
    const bool border = IDCH_UseBorder->isChecked();
    IDED_Border->setEnabled(border);
    IDSB_Border->setEnabled(border);
    for (QWidget* w : std::initializer_list<QWidget*>{IDED_X, IDED_Y, IDED_Width, IDED_Height, IDSB_X,
                                                       IDSB_Y, IDSB_Width, IDSB_Height})
        w->setEnabled(!border);
}

void TToolBox::IDCH_UseBorderClick()
{
    // During a pending import the check only switches the controls; the child is neither marked
    // nor written.
    if (BoundToPendingImport()) {
        UpdateCropControls();
        return;
    }
    if (FChild)
        FChild->NoteSettingsEdited();
    // Done before Set, so the enabled states match the check box even if Set throws, as it does
    // without a child.
    UpdateCropControls();
    IDPB_SetClick();
}

void TToolBox::TextChanged(QLineEdit* edit)
{
    if (FFilling > 0)
        return;
    // Recorded even without a child or during an import, and kept until a Set renders.
    if (edit == IDED_NoInRow)
        FNoInRowChanged = true;
    // Every edit marks the window modified, Y, Width and Height as X does:
    // a change that reaches the window through Set must not go unsaved.
    if (FChild && !BoundToPendingImport())
        FChild->NoteSettingsEdited();
}

void TToolBox::IDCB_LoopClick()
{
    // Only marks the child; the new loop state reaches it with the next transfer.
    if (FFilling == 0 && FChild && !BoundToPendingImport())
        FChild->NoteSettingsEdited();
}

void TToolBox::ViewModeClick(bool checked)
{
    if (checked && FFilling == 0 && !BoundToPendingImport())
        Guarded([this] { TransferData(true); });
}

// --- spin steps

void TToolBox::Step(TToolBoxField field, bool up)
{
    if (BoundToPendingImport())
        return;
    // Unlike leaving a field, a spin click is a command, so a missing child raises the error.
    TChild& child = BoundChild();
    // Stepping starts from what is typed now, not from the values last applied.
    PullFields();
    if (!FFields.Step(field, up, child))
        return;
    // This push runs outside a fill scope, so TextChanged treats the step as an edit and marks the
    // child.
    PushTexts();
    // In other cases the stepped text waits in the edit until Set, Enter or leaving the field
    // applies it.
    if (child.ViewMode() == 2 || child.Animating())
        IDPB_SetClick();
}

void TToolBox::StepX(bool up) { Step(TToolBoxField::X, up); }
void TToolBox::StepY(bool up) { Step(TToolBoxField::Y, up); }
void TToolBox::StepWidth(bool up) { Step(TToolBoxField::Width, up); }
void TToolBox::StepHeight(bool up) { Step(TToolBoxField::Height, up); }
void TToolBox::StepBorder(bool up) { Step(TToolBoxField::Border, up); }

// --- leave rules

void TToolBox::ExitRule(TToolBoxField field)
{
    // Nothing to measure against without a window; leaving a field is no
    // command, so no message either.
    if (!FChild || BoundToPendingImport())
        return;
    TChild& child = *FChild;
    // The rule works on all current texts, not just the one being left, so they are pulled first
    // and pushed back after any adjustment.
    PullFields();
    FFields.Leave(field, child);
    PushTexts();
    // With no frames the texts are still adjusted, but nothing is applied.
    if (child.FrameCount() > 0)
        IDPB_SetClick();
}

void TToolBox::IDED_XExit() { ExitRule(TToolBoxField::X); }
void TToolBox::IDED_YExit() { ExitRule(TToolBoxField::Y); }
void TToolBox::IDED_WidthExit() { ExitRule(TToolBoxField::Width); }
void TToolBox::IDED_HeightExit() { ExitRule(TToolBoxField::Height); }
void TToolBox::IDED_BorderExit() { ExitRule(TToolBoxField::Border); }

// The reverse of Edit. For an edit that is not listed it returns false and leaves the output
// unset, so callers must test the result before reading it.
bool TToolBox::FieldOf(QLineEdit* edit, TToolBoxField* field) const
{
    for (TToolBoxField f : kEdits) {
        if (Edit(f) == edit) {
            *field = f;
            return true;
        }
    }
    return false;
}

void TToolBox::IDED_KeyDown(QLineEdit* edit)
{
    if (BoundToPendingImport())
        return;
    TToolBoxField field;
    // The row count and the interval have no leave rule; for them Enter goes straight to Set.
    if (FieldOf(edit, &field) && field != TToolBoxField::NoInRow && field != TToolBoxField::Interval)
        ExitRule(field);
    // ExitRule stays silent without a child and skips Set when there are no frames; this call
    // covers both, raising the error in the first case.
    IDPB_SetClick();
    // Reached only when Set did not throw; the next typing then replaces the whole value.
    edit->selectAll();
}

bool TToolBox::eventFilter(QObject* watched, QEvent* event)
{
    auto* edit = qobject_cast<QLineEdit*>(watched);
    if (!edit)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter)
            Guarded([this, edit] { IDED_KeyDown(edit); });
    } else if (event->type() == QEvent::FocusOut) {
        // Only a move to another control of this window counts as leaving;
        // the window losing the activation (another window, an error box)
        // does not.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        // Tabbing from X to Y carries a tab reason and runs the rule for X, while switching to
        // another application carries ActiveWindowFocusReason and does not. Opening a popup such
        // as the context menu does not count either.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            edit != IDED_NoInRow && edit != IDED_Interval) {
            TToolBoxField field;
            if (FieldOf(edit, &field))
                Guarded([this, field] { ExitRule(field); });
        }
    }
    // The edit keeps its keys, Enter included.
    return QWidget::eventFilter(watched, event);
}

// --- outline

void TToolBox::SetOutlineCropRect(std::function<bool(TChild&, TRect&)> outline)
{
    // The callback receives the child and its current rectangle to modify, and returns false to
    // cancel. An empty function disables the button again.
    FOutlineCropRect = std::move(outline);
    IDPB_DrawRect->setEnabled(bool(FOutlineCropRect));
}

void TToolBox::IDPB_DrawRectClick()
{
    TChild& child = BoundChild();
    if (!FOutlineCropRect)
        return;
    TRect r = child.CurrentCropRect();
    // Cancelling returns before any text, check box or undo step is touched.
    if (!FOutlineCropRect(child, r))
        return;
    // Whatever this changes in the window is one undo step.
    child.BeginChanges(QStringLiteral("Outline crop"));
    // The guard closes the undo step even when one of the calls below throws.
    const auto endChanges = qScopeGuard([&child] { child.EndChanges(); });
    // Pulled first so that other texts typed but not yet applied are not overwritten by the push.
    PullFields();
    FFields.TakeOutline(r);
    PushTexts();
    // An outlined rectangle is given by X, Y, Width and Height, so border mode has to be turned
    // off for it to be used.
    if (IDCH_UseBorder->isChecked()) {
        // The reaction runs here rather than from the signal, so a failure
        // in it ends this command too.
        {
            const auto quiet = FillScope(FFilling);
            IDCH_UseBorder->setChecked(false);
        }
        IDCH_UseBorderClick();
    }
    UpdateCropControls();
    IDPB_SetClick();
}

// --- stay on top

bool TToolBox::StayOnTop() const
{
    return Stayontop->isChecked();
}

void TToolBox::SetStayOnTop(bool on)
{
    // setChecked does not emit triggered, so the flag has to be applied explicitly.
    Stayontop->setChecked(on);
    ApplyStayOnTop();
}

void TToolBox::StayontopClick()
{
    // Flips the check itself, so it must not be connected to triggered: the action has already
    // toggled by then, and a second flip would undo the user's choice.
    Stayontop->setChecked(!Stayontop->isChecked());
    ApplyStayOnTop();
}

void TToolBox::ApplyStayOnTop()
{
    const bool on = Stayontop->isChecked();
    // Leaving early when nothing changes avoids re-creating the window and the flicker that goes
    // with it.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    // Changing the flags re-creates the native window, which hides it.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    // A hidden toolbox stays hidden; only one that was visible is shown again.
    if (visible)
        show();
}

void TToolBox::contextMenuEvent(QContextMenuEvent* event)
{
    // The chosen action is handled through its triggered signal, so the result of exec is not
    // needed.
    PopupMenu1->exec(event->globalPos());
}
