#pragma once

#include <QString>

// Where the program keeps the files of its own folder (the desktop file,
// "Get form image") and where its file dialogs start on a first run.
// A local build uses the folder of its executable for both, as it always
// has. An installed copy cannot write beside its executable, so it keeps
// those files in $XDG_DATA_HOME/Quarn/ and starts the dialogs in the home
// folder. "Installed" is decided by the marker that the install puts into
// <prefix>/share/Quarn/, never by whether a folder is writable (root can
// write everywhere).
struct TProgramPlace {
    bool Installed = false;
    QString DataFolder;      // desktop file and screenshot, ends in '/'
    QString FirstRunFolder;  // default of the four folder settings, ends in '/'
};

// The marker's path relative to the executable's folder.
inline const QString kInstalledMarker = QStringLiteral("../share/Quarn/installed");

// Pure: decides from the executable's folder, the home folder and the value
// of XDG_DATA_HOME (only an absolute one counts).
TProgramPlace ResolveProgramPlace(const QString& executableFolder, const QString& home, const QString& xdgDataHome);
// The running program's place; needs a QCoreApplication.
TProgramPlace RunningProgramPlace();
