#pragma once

#include "frameset/import.h"

#include <QTimer>
#include <QWidget>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TChild;

// Up and down arrows, 15 by 19, that never take the focus. Releasing the
// mouse over the half that was pressed clicks it; while it is held there it
// also clicks after 400 ms and then every 100 ms. A click that throws ends
// the press, so no repeat follows the error box.
class TImportSpinButton : public QWidget {
    Q_OBJECT
public:
    static constexpr int FirstRepeatMs = 400;
    static constexpr int RepeatMs = 100;
    enum class THalf { None, Up, Down };

    explicit TImportSpinButton(QWidget* parent = nullptr);
    QSize sizeHint() const override { return QSize(15, 19); }

    THalf Pressed() const { return FPressed; }
    void CancelPress();
    const QTimer& RepeatTimer() const { return FRepeatTimer; }
    void RepeatTimerTimer();  // public so tests drive the repeat

    std::function<void()> OnUpClick;
    std::function<void()> OnDownClick;

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    THalf HalfAt(const QPoint& pos) const;
    void Fire(THalf half);

    THalf FPressed = THalf::None;
    bool FPointerOn = false;
    QTimer FRepeatTimer;
};

// The import panel of a frame-set window: tiling counts, region extents,
// the frame count and Set / OK / Cancel, over a TImport of the window's
// frame set. Errors of its handlers pass on to the application's error box.
class TImportPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 194;

    explicit TImportPanel(TChild& child, QWidget* parent = nullptr);

    TImport& Import() { return FImport; }

    // Loads the bitmap and draws its grid (TImport::BeginImport); the
    // edits show the values also when that fails.
    void BeginImport(const QString& path);

    // --- handlers
    void FieldExit(TImportField field);  // also Enter in the field
    void SpinClick(TImportSpin which, bool up);
    void IDCH_ImportLetQuarnCalculateClick();
    void IDPB_SetImportValuesClick();
    void IDED_ImportOKClick();
    void IDED_CancelImportClick();

    // OK finished (the window shows its frame list again); Cancel.
    std::function<void()> OnDone;
    std::function<void()> OnCancel;

    QLineEdit* Edit(TImportField field) const;
    TImportSpinButton* SpinButton(TImportSpin which) const;

    // Controls, named as in the layout.
    QGroupBox* GroupBox1 = nullptr;
    QGroupBox* GroupBox2 = nullptr;
    QGroupBox* GroupBox3 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QLabel* Label7 = nullptr;
    QLineEdit* IDED_NoInRow = nullptr;
    QLineEdit* IDED_NoOfRows = nullptr;
    QLineEdit* IDED_X = nullptr;
    QLineEdit* IDED_Y = nullptr;
    QLineEdit* IDED_Width = nullptr;
    QLineEdit* IDED_Height = nullptr;
    TImportSpinButton* IDSB_X = nullptr;
    TImportSpinButton* IDSB_Y = nullptr;
    TImportSpinButton* IDSB_Width = nullptr;
    TImportSpinButton* IDSB_Height = nullptr;
    QCheckBox* IDCH_ImportLetQuarnCalculate = nullptr;
    QLineEdit* IDED_ImportNoOfFrames = nullptr;
    QPushButton* IDPB_SetImportValues = nullptr;
    QPushButton* IDED_ImportOK = nullptr;
    QPushButton* IDED_CancelImport = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormCreate();
    // Runs a core operation with the edits' texts, and shows the texts it
    // leaves, also when it throws.
    template <class F>
    void Run(F&& operation);
    void PullFields();
    void PushFields();
    bool Pending() const;

    TChild& FChild;
    TImport FImport;
};
