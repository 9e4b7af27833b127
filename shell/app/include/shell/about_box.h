#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class QTextEdit;

// The About box: made once, when first shown; shown modally.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    QLabel* Image1;
    QLabel* ProgramIcon;
    QLabel* ProductName;
    QLabel* Version;
    QLabel* Image2;
    QLabel* Label2;
    QTextEdit* RichEdit1;
    QPushButton* OKButton;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormCreate();
    void OKButtonClick();
};
