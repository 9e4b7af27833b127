#pragma once

#include <QString>

// Program-wide options. One instance lives in the main window; frame sets
// read it at the moment they need a value.
struct TEnvironment {
    // "Environment Settings"
    bool AutomaticSort = false;
    bool ConfirmOnDelete = true;
    bool AutomaticLoadOnNew = true;
    bool AnimateFullSequence = false;
    bool SaveDesktop = false;
    bool ToolboxAlwaysOnTop = false;
    bool DisplayFullPath = false;
    bool ShowStatusBar = true;
    bool ShowHints = true;

    // "Directories": folders end with the path separator.
    QString AddDir;
    QString ExportDir;
    QString ImportDir;
    QString QuarnDir;
};
