/*
 * Implements the dialog interface with Qt's own file dialog and message box, and installs Qt's
 * German texts for them. The dialogs are modal, so each call returns only after the user has
 * answered.
 */
#include "tool_dialogs.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QTranslator>

bool InstallQtGerman(QTranslator& translator)
{
    if (!translator.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        return false;
    // Qt keeps only a pointer to the translator, so the caller's object must live as long as the
    // texts are needed.
    return QCoreApplication::installTranslator(&translator);
}

bool QtToolDialogs::OpenFile(QWidget* Parent, const QString& Title, const QString& FilterName,
                             const QString& InitDir, QString& FileName)
{
    QFileDialog dialog(Parent, Title, InitDir);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // "*" rather than "*.*": here a name need not contain a dot to be a file.
    dialog.setNameFilter(FilterName + QStringLiteral(" (*)"));
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!FileName.isEmpty())
        dialog.selectFile(FileName);
    // On cancel FileName keeps the value it came in with.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    FileName = dialog.selectedFiles().constFirst();
    return true;
}

void QtToolDialogs::ShowError(QWidget* Parent, const QString& Title, const QString& Text)
{
    QMessageBox::critical(Parent, Title, Text);
}

QtToolDialogs& QtToolDialogs::Instance()
{
    static QtToolDialogs dialogs;
    return dialogs;
}
