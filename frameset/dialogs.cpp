/*
 * Shows message boxes and file dialogs through Qt, behind an interface whose implementation can be
 * exchanged. Callers reach it through Dialogs::Current, which gives the built-in QtDialogs until
 * SetCurrent puts another in its place. The file dialogs report a cancel by returning false and
 * then leave the caller's result as it was.
 */
#include "frameset/dialogs.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace {
QtDialogs gDefaultDialogs;
// Not owned: an object given to SetCurrent must live until another replaces it. A null there
// brings the built-in one back.
Dialogs* gCurrent = &gDefaultDialogs;

// Appends the default extension when the chosen name has none.
QString WithDefaultExt(const QString& path, const QString& ext)
{
    if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + "." + ext;
}

QString StartPath(const TFileDialogOptions& o)
{
    if (o.FileName.isEmpty())
        return o.InitialDir;
    if (QFileInfo(o.FileName).isAbsolute())
        return o.FileName;
    // "/pics" and "a.png" give "/pics/a.png"; the slash is added only when the folder lacks it.
    return o.InitialDir.isEmpty() ? o.FileName : o.InitialDir + (o.InitialDir.endsWith('/') ? "" : "/") + o.FileName;
}
}  // namespace

Dialogs& Dialogs::Current() { return *gCurrent; }

void Dialogs::SetCurrent(Dialogs* dialogs) { gCurrent = dialogs ? dialogs : &gDefaultDialogs; }

TModalResult QtDialogs::MessageDlg(const QString& title, const QString& text, TMsgDlgType type)
{
    QMessageBox box(FParent);
    box.setWindowTitle(title);
    box.setText(text);
    switch (type) {
    case TMsgDlgType::Error: box.setIcon(QMessageBox::Critical); break;
    case TMsgDlgType::Warning: box.setIcon(QMessageBox::Warning); break;
    case TMsgDlgType::Information: box.setIcon(QMessageBox::Information); break;
    case TMsgDlgType::Confirmation: box.setIcon(QMessageBox::Question); break;
    case TMsgDlgType::Plain: box.setIcon(QMessageBox::NoIcon); break;
    }
    if (type == TMsgDlgType::Confirmation) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Yes);
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
        // With a single button Qt takes it for the escape button too, so closing the box also
        // gives Ok.
        box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
    case QMessageBox::Yes: return TModalResult::Yes;
    case QMessageBox::No: return TModalResult::No;
    case QMessageBox::Ok: return TModalResult::Ok;
    default: return TModalResult::Cancel;
    }
}

bool QtDialogs::OpenFileNames(const TFileDialogOptions& options, QStringList& chosen)
{
    QFileDialog dialog(FParent, options.Title, StartPath(options), options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // MultiSelect is looked at first and asks for existing files even when MustExist is off. With
    // neither set, a name that does not exist yet can be returned.
    dialog.setFileMode(options.MultiSelect ? QFileDialog::ExistingFiles
                       : options.MustExist  ? QFileDialog::ExistingFile
                                            : QFileDialog::AnyFile);
    dialog.setOption(QFileDialog::ReadOnly, false);
    if (!options.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(options.DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = dialog.selectedFiles();
    return true;
}

bool QtDialogs::SaveFileName(const TFileDialogOptions& options, QString& chosen)
{
    QFileDialog dialog(FParent, options.Title, StartPath(options), options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // The dialog does not ask before an existing file is chosen; a caller that wants to ask has to
    // do so with the returned name, which may have gained its extension below.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(options.DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = WithDefaultExt(dialog.selectedFiles().front(), options.DefaultExt);
    return true;
}
