#pragma once

#include "frameset/environment.h"

#include <QString>

class TIniFile;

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
    // Never fails for what the file holds: a missing file, section, key or
    // a bad value gives the default of that setting. *readWhole (when
    // given) becomes false for a file too large to be read whole; its
    // settings within the part read still count.
    TEnvironment Read(bool* readWhole = nullptr) const;
    // Writes every setting, folders first, in the fixed key order, through
    // a temporary file; what the file holds besides, and every value that
    // is unchanged, stays byte for byte. A file too large to be read whole
    // is left alone: returns false. Throws Exception("Unable to write to
    // <file>"); the old file is then left as it was.
    bool Write(const TEnvironment& environment) const;

    // The same on a file already in memory.
    TEnvironment Read(const TIniFile& ini) const;
    void Write(TIniFile& ini, const TEnvironment& environment) const;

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
