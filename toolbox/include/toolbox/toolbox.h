#pragma once

#include "frameset/exception.h"
#include "frameset/rect.h"
#include "frameset/toolbox_fields.h"
#include "frameset/ui/spin_button.h"

#include <QWidget>
#include <exception>
#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class TChild;

// The one floating toolbox: view mode, frames per row, cropping rectangle and
// animation settings of the frame-set window it is bound to (FChild). It
// never owns that window; the main window tells it when a window goes away.
class TToolBox : public QWidget {
    Q_OBJECT
public:
    explicit TToolBox(QWidget* parent = nullptr);

    // Follows a frame-set window: a new one is bound and filled in, the same
    // one is left alone. nullptr unbinds without touching the fields.
    void SyncWithChild(TChild* child);
    // true: the toolbox's values into FChild (the apply); false: FChild's
    // values into the toolbox with every control reaction suppressed (the
    // fill). Emits UpdateMenuItemsWanted first; throws EInvalidChild when
    // no window is bound after that.
    void TransferData(bool toChild);
    // The window is being destroyed: forget it if it is FChild.
    void ChildDestroyed(TChild* child);
    // Stay-on-top style and the check mark of "&Stay on top" together.
    void SetStayOnTop(bool on);
    bool StayOnTop() const;

    // The crop outline dialog (the window's OutlineCropRect): true with the
    // outlined rectangle in the argument when the user pressed OK. "Outline..."
    // stays disabled until one is installed.
    void SetOutlineCropRect(std::function<bool(TChild&, TRect&)> outline);

    // Bound window (not owned) and the program-wide "No in row changed" flag.
    TChild* FChild = nullptr;
    bool FNoInRowChanged = false;

    // --- handlers (also callable directly; they throw like the commands do)
    void IDPB_SetClick();
    void IDPB_CloseClick();
    void IDPB_DrawRectClick();
    void IDCH_UseBorderClick();
    void StayontopClick();
    void UpdateCropControls();

    void StepX(bool up);
    void StepY(bool up);
    void StepWidth(bool up);
    void StepHeight(bool up);
    void StepBorder(bool up);

    void IDED_XExit();
    void IDED_YExit();
    void IDED_WidthExit();
    void IDED_HeightExit();
    void IDED_BorderExit();
    // Enter in one of the seven edits.
    void IDED_KeyDown(QLineEdit* edit);

    // --- controls, named as in the form
    QGroupBox* GroupBox6;
    QRadioButton* IDRB_UnCropped;
    QRadioButton* IDRB_Cropped;
    QRadioButton* IDRB_Preview;
    QGroupBox* GroupBox2;
    QLabel* Label3;
    QLineEdit* IDED_NoInRow;
    QGroupBox* GroupBox3;
    QLabel* Label7;
    QLineEdit* IDED_Interval;
    QCheckBox* IDCB_Loop;
    QGroupBox* GroupBox1;
    QCheckBox* IDCH_UseBorder;
    QLineEdit* IDED_Border;
    TSpinButton* IDSB_Border;
    QLabel* Label1;
    QLineEdit* IDED_X;
    TSpinButton* IDSB_X;
    QLabel* Label4;
    QLineEdit* IDED_Width;
    TSpinButton* IDSB_Width;
    QLabel* Label2;
    QLineEdit* IDED_Y;
    TSpinButton* IDSB_Y;
    QLabel* Label5;
    QLineEdit* IDED_Height;
    TSpinButton* IDSB_Height;
    QPushButton* IDPB_DrawRect;
    QPushButton* IDPB_Set;
    QPushButton* IDPB_Close;
    QMenu* PopupMenu1;
    QAction* Stayontop;

signals:
    // Sent first in every transfer: the main window's UpdateMenuItems, which
    // may rebind the toolbox (SyncWithChild) or hide it. Its receiver must
    // not throw.
    void UpdateMenuItemsWanted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void BuildControls();
    void ConnectReactions();
    void ApplyStayOnTop();
    void Fill(TChild& child);
    void Apply(TChild& child);

    // Change reactions of the edits and check boxes (none during a fill).
    void TextChanged(QLineEdit* edit);
    void IDCB_LoopClick();
    void ViewModeClick(bool checked);

    TChild& BoundChild() const;  // FChild, or EInvalidChild
    // While the bound window's tiled import is pending, its view holds the
    // bitmap being imported: the toolbox's own reactions leave the window
    // alone (the import's OK applies the fields).
    bool BoundToPendingImport() const;
    void ExitRule(TToolBoxField field);
    void Step(TToolBoxField field, bool up);
    // The edits and the fields of the core's rules they show.
    QLineEdit* Edit(TToolBoxField field) const;
    bool FieldOf(QLineEdit* edit, TToolBoxField* field) const;
    // The controls into FFields, and FFields' texts into the edits.
    void PullFields();
    void PushTexts();

    // Runs one of the toolbox's own reactions at the error edge; a failed
    // step also ends the spin button's press.
    template <class F> void Guarded(F&& action, TSpinButton* spin = nullptr);

    int FFilling = 0;  // > 0 while a fill runs: reactions are suppressed
    TToolBoxFields FFields;
    std::function<bool(TChild&, TRect&)> FOutlineCropRect;
};
