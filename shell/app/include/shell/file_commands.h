#pragma once

#include <QString>
#include <QStringList>

class MainWindowServices;
class TChild;

// The File menu: New, Open, Add, Save, Save As, Save All, Import, Export,
// Export Animation,
// and files dropped on the main window. Every command works on the main
// window's active child (FActiveChild) or makes a new one; a command that
// needs an active child does nothing without one. Errors of reading and
// writing are Exceptions that end the command and reach the caller; the
// program's own refusals are shown here as error boxes.
class TFileCommands {
public:
    explicit TFileCommands(MainWindowServices& services);

    void IDMB_NewClick();
    void IDMB_OpenClick();
    void IDTB_AddClick();
    void IDMB_SaveClick();
    void IDMB_SaveAsClick();
    void IDMB_SaveAllClick();
    void IDMI_ImportClick();
    void IDMB_ExportClick();
    // The frames of one lap of the animation as an animated GIF or WebP.
    void IDMB_ExportAnimationClick();

    // Opens each ".qrn" path in list order, one new window each; other
    // paths are skipped and reported once afterwards. A failing load ends
    // the list (and the report) there.
    void OpenFiles(const QStringList& files);

    // Files dropped on the main window, in the order the platform reports
    // them. They are taken in reverse order (last reported first); when the
    // first of that list is a project file every path goes to OpenFiles,
    // otherwise all become frames of one new window.
    void FilesDropped(const QStringList& reported);

    // Files named on the command line, in the given order: each project
    // file opens in a window of its own as with Open, all other files become
    // frames of one new window as with a drop of pictures. That window takes
    // the place of the first picture among the windows.
    void OpenCommandLine(const QStringList& files);

    // "NONAME" and the number of open windows plus one.
    QString NextNonameCaption() const;

private:
    void AddTo(TChild* child);
    // The frames of a drop of pictures: one new window holding all of them.
    void AddToNewWindow(const QStringList& files);
    void SaveChild(TChild* child);
    void SaveChildAs(TChild* child);
    void ShowError(const QString& text) const;

    MainWindowServices& FServices;
};

// The extension test: the text from the last "." of the file name on,
// compared exactly, letter case included.
bool HasExtension(const QString& path, const QString& ext);
