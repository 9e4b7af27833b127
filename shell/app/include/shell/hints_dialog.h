#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
struct TEnvironment;

// The hints dialog: one of fourteen usage hints, modeless and on top. It is
// made once, when first shown: at start-up and from Help, "Hints...".
class THintDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int HintCount = 14;

    // environment: "Show hints at start up" is read at every showing and
    // written by OK.
    explicit THintDlg(TEnvironment& environment, QWidget* parent = nullptr);

    // The fourteen hints, in their fixed order.
    static QStringList Hints();
    int HintIndex() const { return FHintIndex; }

    // Draws the index the showing starts from, 0 to 13; the dialog then
    // opens on the hint after it. Defaults to a clock-seeded draw.
    std::function<int()> DrawIndex;

    // Each showing: the check box from the setting, a new list, a drawn
    // index, then Next.
    void FormShow();
    void IDPB_NextClick();
    void IDPB_PreviousClick();
    // Stores the check box into the setting and hides the dialog.
    void IDPB_OkClick();
    // The hint text never holds the caret: the focus goes on to Next.
    void IDMM_HintEnter();

    QLabel* Label1;
    QPlainTextEdit* IDMM_Hint;
    QCheckBox* IDCH_ShowHints;
    QPushButton* IDPB_Next;
    QPushButton* IDPB_Previous;
    QPushButton* IDPB_Ok;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowHint();

    TEnvironment& FEnvironment;
    QStringList FHints;
    int FHintIndex = 0;
};
