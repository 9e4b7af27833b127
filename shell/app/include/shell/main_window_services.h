#pragma once

#include "frameset/environment.h"

#include <QString>
#include <vector>

class TChild;

// What the file commands need of the main window. TMainForm implements it;
// tests use a fake, so the commands run without any window.
class MainWindowServices {
public:
    virtual ~MainWindowServices() = default;

    // A new frame-set window with this caption, shown and active.
    virtual TChild* CreateChild(const QString& caption) = 0;
    // The window closes itself (close question included).
    virtual void CloseChild(TChild* child) = 0;
    // Frame-set windows, most recently activated first (new ones last).
    virtual std::vector<TChild*> Children() const = 0;

    // FActiveChild: the command target. UpdateMenuItems resets it to the
    // window system's active child.
    virtual TChild* ActiveChild() const = 0;
    virtual void SetActiveChild(TChild* child) = 0;
    virtual void UpdateMenuItems() = 0;

    // Import's window side: ask for the tiled bitmap or close the window.
    virtual void ShowImportDialog(TChild* /*child*/) {}

    virtual TEnvironment& Environment() = 0;
    // Folder of the running program, with a trailing separator.
    virtual QString ProgramFolder() const = 0;
};
