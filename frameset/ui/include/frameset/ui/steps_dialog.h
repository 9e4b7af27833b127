#pragma once

#include "frameset/ui/dialogs.h"

#include <QDialog>
#include <QPointer>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

// The Number of steps dialog: one instance, made hidden when first needed
// and reused. The command that shows it sets the caption and the text each
// time.
class TNoForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 190;
    static constexpr int DesignHeight = 118;

    // The first form made becomes the instance every command uses.
    explicit TNoForm(QWidget* parent = nullptr);
    ~TNoForm() override;

    // The instance; made on first use when none was made: as a dialog of
    // the window given here, or else of none (it then lives until the
    // application quits).
    static TNoForm& Instance();
    static void SetInstanceParent(QWidget* parent);

    // Modal run: Ok or Cancel. Goes to ExecHook instead of exec() when set.
    TModalResult ShowModal();

    // Tests answer the dialog here, so nothing blocks: the hook gets the
    // form as the command prepared it, may type into IDED_NoSteps and
    // returns the button pressed.
    static std::function<TModalResult(TNoForm&)> ExecHook;

    QLabel* Label1;
    QLineEdit* IDED_NoSteps;
    QPushButton* BitBtn1;  // OK, default
    QPushButton* BitBtn2;  // Cancel, Esc

protected:
    void showEvent(QShowEvent* event) override;  // focus to the edit
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static TNoForm* FInstance;
    static QPointer<QWidget> FInstanceParent;
};
