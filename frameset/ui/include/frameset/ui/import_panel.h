#pragma once

#include "frameset/import.h"
#include "frameset/ui/spin_button.h"

#include <QTimer>
#include <QWidget>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TChild;

// The import panel of a frame-set window: tiling counts, region extents,
// the frame count and Set / OK / Cancel, over the frame set's own import
// (TChild::Import()): the panel copies the field texts to and from it and
// forwards the clicks. Errors of its handlers pass on to the application's
// error box.
class TImportPanel : public QWidget {
    Q_OBJECT
public:
    static constexpr int PanelWidth = 194;

    explicit TImportPanel(TChild& child, QWidget* parent = nullptr);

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


    QLineEdit* Edit(TImportField field) const;
    TSpinButton* SpinButton(TImportSpin which) const;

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
    TSpinButton* IDSB_X = nullptr;
    TSpinButton* IDSB_Y = nullptr;
    TSpinButton* IDSB_Width = nullptr;
    TSpinButton* IDSB_Height = nullptr;
    QCheckBox* IDCH_ImportLetQuarnCalculate = nullptr;
    QLineEdit* IDED_ImportNoOfFrames = nullptr;
    QPushButton* IDPB_SetImportValues = nullptr;
    QPushButton* IDED_ImportOK = nullptr;
    QPushButton* IDED_CancelImport = nullptr;

signals:
    // OK finished (the window shows its frame list again); Cancel.
    void Done();
    void Cancelled();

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
};
