/*
 * Puts up the message boxes and the open and save dialogs that callers reach through one
 * replaceable Dialogs object. Current hands out whatever SetCurrent last put in place, or the Qt
 * version when nothing was. The file methods start at the path StartPath builds from the options,
 * run a modal dialog and write the result only when the user accepts. Opening several files goes
 * through TMultiOpenDialog, which parses the typed names itself and keeps them beside Qt's own
 * selection.
 */
#include "frameset/ui/dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>

namespace {
QtDialogs gDefaultDialogs;
// Not owned and never null: SetCurrent puts the default back for a null pointer, so Current can
// dereference without a check. A replacement has to stay alive until the next SetCurrent.
Dialogs* gCurrent = &gDefaultDialogs;

// Appends the default extension when the chosen name has none.
QString WithDefaultExt(const QString& path, const QString& ext)
{
    // A name with any suffix is left alone: with "bmp" as ext, "walk" becomes "walk.bmp" but
    // "walk.v2" stays.
    if (ext.isEmpty() || !QFileInfo(path).suffix().isEmpty())
        return path;
    return path + "." + ext;
}

// An open dialog for several files that hands back every name typed in its
// name field. Qt's own result takes the typed names from its file list,
// where the filter hides some of them, and drops those silently.
class TMultiOpenDialog : public QFileDialog {
public:
    TMultiOpenDialog(QWidget* parent, const TFileDialogOptions& options, const QString& start)
        : QFileDialog(parent, options.Title, start, options.Filter), FMustExist(options.MustExist)
    {
        setAcceptMode(QFileDialog::AcceptOpen);
        setFileMode(QFileDialog::ExistingFiles);
    }

    QStringList Chosen() const { return FTyped ? FChosen : selectedFiles(); }

    void accept() override
    {
        // The name field is found by Qt's internal object name. If it is not there, names stays
        // empty and Qt's own accept does the work.
        const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        const QStringList names = edit ? TypedNames(edit->text()) : QStringList();
        QStringList paths;
        for (const QString& name : names)
            paths << Resolve(name);
        // Nothing typed, or one folder to go into: the dialog's own way.
        if (paths.isEmpty() || (paths.size() == 1 && QFileInfo(paths.front()).isDir())) {
            QFileDialog::accept();
            return;
        }
        if (FMustExist) {
            // The check covers the full list before FChosen is set, so one missing file keeps the
            // dialog open with nothing stored.
            for (const QString& path : paths) {
                if (!QFileInfo::exists(path)) {
                    QMessageBox::warning(this, windowTitle(),
                                         tr("%1\nFile not found.\nPlease verify the correct file name was given.")
                                             .arg(QFileInfo(path).fileName()));
                    return;
                }
            }
        }
        FChosen = paths;
        FTyped = true;
        // Goes past QFileDialog::accept, which would look at the names again in its own way;
        // QDialog's closes the dialog as accepted.
        QDialog::accept();
    }

private:
    // "a" "b" "c" for several names, the bare text for one.
    static QStringList TypedNames(const QString& text)
    {
        QStringList names;
        if (!text.contains(u'"')) {
            if (!text.trimmed().isEmpty())
                names << text;
            return names;
        }
        // Splitting "a" "b" at the quotes gives an empty part, a, a space, b and an empty part, so
        // the names sit at the odd indexes 1 and 3.
        const QStringList parts = text.split(u'"');
        for (qsizetype i = 1; i < parts.size(); i += 2)
            if (!parts[i].isEmpty())
                names << parts[i];
        return names;
    }

    QString Resolve(QString name) const
    {
        if (name == u'~' || name.startsWith(QStringLiteral("~/")))
            name = QDir::homePath() + name.mid(1);
        // Relative names count from the folder the dialog is showing, not the process's working
        // directory. A folder gets no extension below, or accept would no longer recognise it as
        // one to enter.
        QString path = QFileInfo(name).isAbsolute() ? name : directory().absoluteFilePath(name);
        // The default extension goes to a name without one.
        if (!defaultSuffix().isEmpty() && !QFileInfo(path).fileName().contains(u'.') && !QFileInfo(path).isDir())
            path += u'.' + defaultSuffix();
        return QDir::cleanPath(path);
    }

    bool FMustExist;
    bool FTyped = false;
    QStringList FChosen;
};

// An absolute FileName wins over InitialDir. Otherwise the two are joined with one slash: "art" or
// "art/" with "walk" both give "art/walk".
QString StartPath(const TFileDialogOptions& o)
{
    if (o.FileName.isEmpty())
        return o.InitialDir;
    if (QFileInfo(o.FileName).isAbsolute())
        return o.FileName;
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
        // Esc and the window's close button count as Cancel, not as No.
        box.setEscapeButton(QMessageBox::Cancel);
    } else {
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
    if (options.MultiSelect) {
        // A typed name that does not exist is handed on when the options
        // allow it; the command that opens it reports it.
        TMultiOpenDialog dialog(FParent, options, StartPath(options));
        dialog.setOption(QFileDialog::ReadOnly, false);
        if (!options.DefaultExt.isEmpty())
            dialog.setDefaultSuffix(options.DefaultExt);
        if (dialog.exec() != QDialog::Accepted || dialog.Chosen().isEmpty())
            return false;
        chosen = dialog.Chosen();
        return true;
    }
    QFileDialog dialog(FParent, options.Title, StartPath(options), options.Filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(options.MustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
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
    // Qt will not ask before an existing file is chosen, so a caller that wants that question has
    // to ask it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    if (!options.DefaultExt.isEmpty())
        dialog.setDefaultSuffix(options.DefaultExt);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return false;
    chosen = WithDefaultExt(dialog.selectedFiles().front(), options.DefaultExt);
    return true;
}
