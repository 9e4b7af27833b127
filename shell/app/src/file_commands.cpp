/*
 * Carries out the file commands of the main window: new, open, add, save, import, export, dropped
 * files and the command line. A command takes the active child or has the services create one,
 * asks for file names where it needs them, and hands the paths to the child, which does the
 * reading and writing. The folders last used live in the shared TEnvironment, where the next
 * dialog finds them. UpdateMenuItems comes after the child has been changed and marked, because it
 * reads the modified state and frame count to set menus and panels. Errors thrown by a child are
 * not caught here, so they skip the steps that follow.
 */
#include "shell/file_commands.h"

#include "frameset/frame_set.h"
#include "frameset/names.h"
#include "frameset/ui/dialogs.h"
#include "frameset/formats/image_formats.h"
#include "frameset/utilities.h"
#include "shell/main_window_services.h"

#include <algorithm>

namespace {

// These carry their dot, both for the comparison in HasExtension and for proposing a name: title
// walk plus GifExt gives walk.gif.
const QString PngExt = QStringLiteral(".png");
const QString GifExt = QStringLiteral(".gif");
const QString WebpExt = QStringLiteral(".webp");

// The options of an open dialog: several files at once.
TFileDialogOptions OpenOptions(const QString& title, const QString& filter, const QString& defaultExt,
                               const QString& folder, bool mustExist)
{
    TFileDialogOptions o;
    o.Title = title;
    o.Filter = filter;
    o.DefaultExt = defaultExt;
    o.InitialDir = folder;
    o.MultiSelect = true;
    o.MustExist = mustExist;
    return o;
}

// The options of a save dialog proposing fileName.
TFileDialogOptions SaveOptions(const QString& title, const QString& filter, const QString& defaultExt,
                               const QString& folder, const QString& fileName)
{
    TFileDialogOptions o;
    o.Title = title;
    o.Filter = filter;
    o.DefaultExt = defaultExt;
    o.InitialDir = folder;
    o.FileName = fileName;
    return o;
}

TFileDialogOptions AddDlg(const TEnvironment& env)
{
    return OpenOptions(QStringLiteral("Add Bitmaps"), ImageReadFilter(), QStringLiteral("bmp"), env.AddDir, true);
}

TFileDialogOptions OpenDlg(const TEnvironment& env)
{
    return OpenOptions(QStringLiteral("Open"), kOpenProjectFilter, QStringLiteral("qrn"), env.QuarnDir, false);
}

// Shares QuarnDir with OpenDlg, so a folder stored by SaveChildAs is also where the next Open
// starts.
TFileDialogOptions SaveDialog(const TEnvironment& env, const QString& fileName)
{
    return SaveOptions(QStringLiteral("Save"), kSaveProjectFilter, QStringLiteral("qrn"), env.QuarnDir, fileName);
}

TFileDialogOptions ExportDlg(const TEnvironment& env, const QString& fileName)
{
    return SaveOptions(QStringLiteral("Export Image"), QStringLiteral("Bitmap (*.bmp);;PNG image (*.png)"),
                       QStringLiteral("bmp"), env.ExportDir, fileName);
}

// Shares ExportDir with ExportDlg: either export moves the starting folder of both.
TFileDialogOptions ExportAnimationDlg(const TEnvironment& env, const QString& fileName)
{
    return SaveOptions(QStringLiteral("Export Animation"),
                       QStringLiteral("Animated GIF (*.gif);;Animated WebP (*.webp)"), QStringLiteral("gif"),
                       env.ExportDir, fileName);
}

}  // namespace

// The comparison is exact, so ext has to be spelt as ExtractFileExt returns it, dot included.
bool HasExtension(const QString& path, const QString& ext)
{
    return ExtractFileExt(path) == ext;
}

// Only a reference is kept, so the services must outlive this object; TMainForm passes itself and
// owns the commands.
TFileCommands::TFileCommands(MainWindowServices& services) : FServices(services) {}

void TFileCommands::ShowError(const QString& text) const
{
    Dialogs::Current().MessageDlg(kApplicationTitle, text, TMsgDlgType::Error);
}

// Counts the windows open now, not those made so far: with two open the result is NONAME3. Call it
// before CreateChild, which adds the new window to the count.
QString TFileCommands::NextNonameCaption() const
{
    return QStringLiteral("NONAME") + QString::number(FServices.Children().size() + 1);
}

void TFileCommands::IDMB_NewClick()
{
    TChild* child = FServices.CreateChild(NextNonameCaption());
    // Without a file name, the first Save goes through SaveChildAs and asks for one.
    child->SetHasFileName(false);
    // Cancelling the Add dialog leaves the new window open and empty.
    if (FServices.Environment().AutomaticLoadOnNew)
        AddTo(child);
}

void TFileCommands::IDMB_OpenClick()
{
    QStringList files;
    if (!Dialogs::Current().OpenFileNames(OpenDlg(FServices.Environment()), files))
        return;
    OpenFiles(files);
}

// Opens each project file in a window of its own and passes over other extensions, reporting them
// once at the end. For a.qrn, b.bmp, c.qrn it opens a and c, then shows one box.
void TFileCommands::OpenFiles(const QStringList& files)
{
    bool unknown = false;
    for (const QString& path : files) {
        if (!HasExtension(path, kProjectExt)) {
            unknown = true;
            continue;
        }
        const QString name = ExtractFileName(path);
        // Cuts the four characters of the extension: walk.qrn gives the caption walk.
        TChild* child = FServices.CreateChild(name.left(name.size() - 4));
        // A failing load leaves this window open and ends the list here.
        child->LoadFromFile(path);
        child->MarkSaved();
        // Inside the loop, so that menus and panels already match the opened windows if a later
        // file throws.
        FServices.UpdateMenuItems();
    }
    if (unknown)
        ShowError(QStringLiteral("Some files had unknown file extensions."));
}

// Project files open one by one in their given order, while all other files go together into one
// new window, made at the place of the first of them. For x.bmp, a.qrn, y.png, that window with x
// and y comes first, then a.
void TFileCommands::OpenCommandLine(const QStringList& files)
{
    QStringList pictures;
    for (const QString& path : files)
        if (!HasExtension(path, kProjectExt))
            pictures << path;
    bool picturesAdded = false;
    for (const QString& path : files) {
        if (HasExtension(path, kProjectExt)) {
            OpenFiles({path});
        } else if (!picturesAdded) {
            picturesAdded = true;
            AddToNewWindow(pictures);
        }
    }
}

void TFileCommands::IDTB_AddClick()
{
    if (TChild* child = FServices.ActiveChild())
        AddTo(child);
}

void TFileCommands::AddTo(TChild* child)
{
    TEnvironment& env = FServices.Environment();
    QStringList files;
    // The empty check also protects files.front() below.
    if (!Dialogs::Current().OpenFileNames(AddDlg(env), files) || files.isEmpty())
        return;
    // Stored before the bitmaps are added, so the folder is remembered even if one of them fails
    // to load.
    env.AddDir = ExtractFilePath(files.front());
    child->AddBitmapFiles(files);
    child->MarkUnsaved();
    FServices.UpdateMenuItems();
    child->RenderView();
}

void TFileCommands::IDMB_SaveClick()
{
    if (TChild* child = FServices.ActiveChild())
        SaveChild(child);
}

// Also serves Save All, so it works on the child it is given and not on the active one. If Save
// throws, MarkSaved is skipped.
void TFileCommands::SaveChild(TChild* child)
{
    if (!child->HasFileName()) {
        SaveChildAs(child);
        return;
    }
    child->Save();
    child->MarkSaved();
    FServices.UpdateMenuItems();
}

void TFileCommands::IDMB_SaveAsClick()
{
    if (TChild* child = FServices.ActiveChild())
        SaveChildAs(child);
}

void TFileCommands::SaveChildAs(TChild* child)
{
    TEnvironment& env = FServices.Environment();
    QString path;
    if (!Dialogs::Current().SaveFileName(SaveDialog(env, child->Title()), path))
        return;
    // The folder is remembered even when the name is refused below.
    env.QuarnDir = ExtractFilePath(path);
    if (!HasExtension(path, kProjectExt)) {
        ShowError(QStringLiteral("Unknown file extension."));
        return;
    }
    child->SaveToFile(path);
    // Set only once the file is written: after a failed first save, the next Save asks for a name
    // again.
    child->SetHasFileName(true);
    child->MarkSaved();
    FServices.UpdateMenuItems();
}

void TFileCommands::IDMB_SaveAllClick()
{
    // Saving runs UpdateMenuItems, which moves FActiveChild back to the
    // active window, so each child is pointed at again before its turn.
    const std::vector<TChild*> children = FServices.Children();
    // The child order keeps the most recently active window at the front, so going backwards
    // starts with the one left longest ago. A cancelled Save As just returns, and the others still
    // get their turn.
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
        FServices.SetActiveChild(*it);
        if ((*it)->Modified())
            SaveChild(*it);
    }
}

void TFileCommands::IDMI_ImportClick()
{
    TChild* child = FServices.CreateChild(NextNonameCaption());
    FServices.ShowImportDialog(child);
    // Covers the normal return; when a bitmap fails to load, TMainForm::ShowImportDialog updates
    // the items itself before it rethrows.
    FServices.UpdateMenuItems();
}

void TFileCommands::IDMB_ExportClick()
{
    TChild* child = FServices.ActiveChild();
    if (!child)
        return;
    TEnvironment& env = FServices.Environment();
    QString path;
    if (!Dialogs::Current().SaveFileName(ExportDlg(env, child->Title() + kBitmapExt), path))
        return;
    if (!HasExtension(path, kBitmapExt) && !HasExtension(path, PngExt)) {
        ShowError(QStringLiteral("Unknown file extension."));
        return;
    }
    // Unlike SaveChildAs, a refused name leaves the folder as it was. An export does not mark the
    // child as saved either, since the project file is untouched.
    env.ExportDir = ExtractFilePath(path);
    child->ExportImage(path);
    FServices.UpdateMenuItems();
}

void TFileCommands::IDMB_ExportAnimationClick()
{
    TChild* child = FServices.ActiveChild();
    // The menu item is disabled under the same condition; the test here keeps the command harmless
    // when called another way.
    if (!child || child->FrameCount() <= 0)
        return;
    TEnvironment& env = FServices.Environment();
    QString path;
    if (!Dialogs::Current().SaveFileName(ExportAnimationDlg(env, child->Title() + GifExt), path))
        return;
    if (!HasExtension(path, GifExt) && !HasExtension(path, WebpExt)) {
        ShowError(QStringLiteral("Unknown file extension."));
        return;
    }
    env.ExportDir = ExtractFilePath(path);
    child->ExportAnimation(path);
    FServices.UpdateMenuItems();
}

// Turns the reported order round, then lets the new first file decide for the whole drop. Reported
// as a.bmp, b.qrn, the list starts with b.qrn, so OpenFiles opens b and reports a as unknown.
void TFileCommands::FilesDropped(const QStringList& reported)
{
    QStringList files = reported;
    std::reverse(files.begin(), files.end());
    if (files.isEmpty())
        return;
    if (HasExtension(files.front(), kProjectExt)) {
        OpenFiles(files);
        return;
    }
    AddToNewWindow(files);
}

// Shared by drops and the command line. If a bitmap throws, the new window stays open, as nothing
// here closes it.
void TFileCommands::AddToNewWindow(const QStringList& files)
{
    TChild* child = FServices.CreateChild(NextNonameCaption());
    child->AddBitmapFiles(files);
    child->RenderView();
    FServices.UpdateMenuItems();
}
