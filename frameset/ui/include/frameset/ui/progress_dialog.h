#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The progress dialog shown while bitmap files load: one instance, made
// hidden by the first load, shown modeless by Start and hidden by Finish.
class TProgressDlg : public QDialog {
    Q_OBJECT
public:
    static constexpr int DesignWidth = 227;
    static constexpr int DesignHeight = 106;

    explicit TProgressDlg(QWidget* parent = nullptr);

    // Label text, bar maximum, bar at 0; shows the dialog and paints it once.
    void Start(const QString& label, int maximum);
    // Advances the bar by its step (1), never past the maximum.
    void StepIt();
    void Finish();

    QLabel* Label1;
    QProgressBar* ProgressBar;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void CentreOnScreen();
};
