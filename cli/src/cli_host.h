#pragma once

#include "frameset/child_host.h"

#include <QElapsedTimer>
#include <QString>
#include <cstdint>

class TChild;

// A progress bar on stderr, drawn only when stderr is a terminal and the job
// has taken over a second: scripts and logs see nothing.
class ProgressBar {
public:
    void Start(const QString& label, int maximum);
    void Step();
    void Finish();

private:
    void Draw();

    QString FLabel;
    int FMaximum = 0;
    int FDone = 0;
    bool FShown = false;
    bool FTerminal = false;
    QElapsedTimer FClock;
    qint64 FLastDraw = 0;
};

// What a frame set asks of its surroundings when no window is there. The
// toolbox's part is played as by a toolbox nobody touched: a fill copies the
// set's settings, an apply writes that copy back. So a set built here ends up
// with the settings it would have in a fresh window.
class CliHost : public ChildHost {
public:
    void TransferData(bool apply) override;
    void ProgressStart(const QString& label, int maximum) override
    {
        if (!FQuiet)
            FProgress.Start(label, maximum);
    }
    void ProgressStep() override
    {
        if (!FQuiet)
            FProgress.Step();
    }
    void ProgressFinish() override
    {
        if (!FQuiet)
            FProgress.Finish();
    }
    // While quiet the set's own progress reports are dropped: the command
    // shows one bar of its own.
    void SetQuiet(bool on) { FQuiet = on; }

    // The set whose settings the untouched toolbox shows; filled at once.
    void Bind(TChild* child);
    ProgressBar& Progress() { return FProgress; }

private:
    struct TShown {
        int32_t Border = 0, NoInRow = 7, CropX = 0, CropY = 0, CropWidth = 1, CropHeight = 1, Interval = 25;
        bool UseBorder = true, Loop = true;
        uint8_t ViewMode = 0;
    };
    TChild* FChild = nullptr;
    TShown FShown;
    bool FQuiet = false;
    ProgressBar FProgress;
};
