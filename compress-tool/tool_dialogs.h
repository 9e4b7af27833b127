#pragma once

#include <QString>

class QTranslator;
class QWidget;

// Loads Qt's own German texts (qtbase_de from Qt's translations folder, the
// Debian package qt6-translations-l10n) into `translator` and installs it,
// so Qt's dialogs and buttons speak German like the window. False when the
// translation is not there; the tool then works with English buttons.
bool InstallQtGerman(QTranslator& translator);

// The tool's message boxes and its file dialog, behind one small interface
// so that tests can answer them. The program uses QtToolDialogs.
class IToolDialogs {
public:
    virtual ~IToolDialogs() = default;

    // Shows the open-file dialog. FileName comes in as the name the dialog
    // held before and is replaced by the chosen full path; false on cancel.
    virtual bool OpenFile(QWidget* Parent, const QString& Title, const QString& FilterName,
                          const QString& InitDir, QString& FileName) = 0;

    // An error box with one OK button.
    virtual void ShowError(QWidget* Parent, const QString& Title, const QString& Text) = 0;
};

class QtToolDialogs : public IToolDialogs {
public:
    bool OpenFile(QWidget* Parent, const QString& Title, const QString& FilterName,
                  const QString& InitDir, QString& FileName) override;
    void ShowError(QWidget* Parent, const QString& Title, const QString& Text) override;

    static QtToolDialogs& Instance();
};
