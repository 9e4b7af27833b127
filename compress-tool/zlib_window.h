#pragma once

#include "zlib_wrapper.h"

#include <QWidget>
#include <functional>
#include <memory>

class IToolDialogs;
class QLabel;
class QLineEdit;
class QPushButton;

// The compression tool's one window: a source and a target path, and the
// buttons that compress (level 1) or restore the source into the target.
class frmMain : public QWidget {
    Q_OBJECT
public:
    explicit frmMain(IToolDialogs& Dialogs, QWidget* parent = nullptr);
    ~frmMain() override;

    static const QString Caption;

    QLabel* Label1;
    QLineEdit* Text1;
    QLabel* Label2;
    QLineEdit* Text2;
    QPushButton* Command3;
    QPushButton* Command1;
    QPushButton* Command2;

    // The file dialog's state: its starting folder and the last file name.
    QString InitDir() const { return FInitDir; }
    QString FileName() const { return FFileName; }

    // A file named on the command line fills both boxes.
    void OpenFromCommandLine(const QString& path);

    void Command3Click();
    void Command1Click();
    void Command2Click();

private:
    void FormLoad();
    // Runs one command; a failure is shown in a message box and the window
    // stays open.
    void Run(const std::function<void()>& command);
    void ReportZlibCode(int code, bool decompressing);

    IToolDialogs& FDialogs;
    std::unique_ptr<clsZlibWrapper> FZlib;
    QString FInitDir;
    QString FFileName;
};
