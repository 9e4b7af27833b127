#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// Every message box and file dialog of the program goes through this
// interface, so tests can answer them with a script. The real program
// installs QtDialogs (dialogs.cpp), which shows real Qt dialogs.
// Plain: no icon, one OK button.
enum class TMsgDlgType { Error, Warning, Information, Confirmation, Plain };
enum class TModalResult { None, Ok, Cancel, Yes, No };

struct TFileDialogOptions {
    QString Title;
    QString Filter;       // Qt form, e.g. "Bitmap files (*.bmp)"
    QString DefaultExt;   // without dot, e.g. "bmp"; appended when the name has none
    QString InitialDir;
    QString FileName;     // proposed name
    bool MultiSelect = false;
    bool MustExist = false;
};

class Dialogs {
public:
    virtual ~Dialogs() = default;

    // Error, Warning, Information: one OK button. Confirmation: Yes, No, Cancel.
    virtual TModalResult MessageDlg(const QString& title, const QString& text, TMsgDlgType type) = 0;
    // Returns false when cancelled.
    virtual bool OpenFileNames(const TFileDialogOptions& options, QStringList& chosen) = 0;
    virtual bool SaveFileName(const TFileDialogOptions& options, QString& chosen) = 0;

    // The instance in use; the program installs QtDialogs at start.
    static Dialogs& Current();
    static void SetCurrent(Dialogs* dialogs);
};

// Real dialogs. Save dialogs never ask about overwriting.
class QtDialogs : public Dialogs {
public:
    explicit QtDialogs(QWidget* parent = nullptr) : FParent(parent) {}
    void SetParent(QWidget* parent) { FParent = parent; }
    TModalResult MessageDlg(const QString& title, const QString& text, TMsgDlgType type) override;
    bool OpenFileNames(const TFileDialogOptions& options, QStringList& chosen) override;
    bool SaveFileName(const TFileDialogOptions& options, QString& chosen) override;

private:
    QWidget* FParent;
};
