#pragma once

#include "frameset/environment.h"

#include <QString>

// The settings file "Quarn": four folders in "Directories", nine switches
// in "Environment Settings". Read once when the main window is created,
// written once when it is destroyed.
class TSettingsStore {
public:
    // fileName: where the file lies (DefaultSettingsFileName() in the
    // program). programFolder: default of the four folders, ending in the
    // path separator.
    TSettingsStore(QString fileName, QString programFolder);

    const QString& FileName() const { return FFileName; }

    // The settings of a first run: every folder the program's folder.
    TEnvironment Defaults() const;
    // Never fails: a missing file, section, key or a bad value gives the
    // default of that setting.
    TEnvironment Read() const;
    // Writes every setting, folders first, in the fixed key order, through
    // a temporary file. Throws Exception("Unable to write to <file>"); the
    // old file is then left as it was.
    void Write(const TEnvironment& environment) const;

private:
    QString FFileName;
    QString FProgramFolder;
};

// "Quarn" in $XDG_CONFIG_HOME, or in ~/.config when that is not set.
QString DefaultSettingsFileName();
// The running program's folder for its own files, with a trailing
// separator: the executable's folder, or for an installed copy
// $XDG_DATA_HOME/Quarn/ (see program_place.h). Needs a QCoreApplication.
QString RunningProgramFolder();
