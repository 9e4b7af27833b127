/*
 * Draws a one-line progress bar on stderr and holds a copy of a frame set's settings in place of a
 * toolbox. Start resets the count and the clock, Step counts and decides whether to draw, and
 * Finish ends the line. Until Bind has given the host a set, TransferData does nothing.
 */
#include "cli_host.h"

#include "frameset/frame_set.h"

#include <cstdio>
#include <unistd.h>

void ProgressBar::Start(const QString& label, int maximum)
{
    FLabel = label;
    FMaximum = maximum;
    FDone = 0;
    FShown = false;
    FTerminal = isatty(STDERR_FILENO) == 1;
    FClock.start();
    FLastDraw = 0;
}

void ProgressBar::Step()
{
    ++FDone;
    if (!FTerminal || FClock.elapsed() < 1000)
        return;
    // Redraw a few times a second at most: the bar must not slow the job.
    if (FShown && FClock.elapsed() - FLastDraw < 100 && FDone < FMaximum)
        return;
    Draw();
}

void ProgressBar::Draw()
{
    constexpr int width = 40;
    // With 3 of 8 done this is 40 * 3 / 8 = 15 marks, followed by 25 dots; a maximum of 0 gives a
    // full bar.
    const int filled = FMaximum > 0 ? int(int64_t(width) * FDone / FMaximum) : width;
    std::fprintf(stderr, "\r%s [%s%s] %d/%d", qPrintable(FLabel), QByteArray(filled, '#').constData(),
                 QByteArray(width - filled, '.').constData(), FDone, FMaximum);
    std::fflush(stderr);
    FShown = true;
    FLastDraw = FClock.elapsed();
}

void ProgressBar::Finish()
{
    if (FShown) {
        Draw();
        std::fputc('\n', stderr);
    }
    FShown = false;
}

void CliHost::Bind(TChild* child)
{
    FChild = child;
    TransferData(false);
}

void CliHost::TransferData(bool apply)
{
    if (!FChild)
        return;
    TChild& c = *FChild;
    if (!apply) {
        const TFrameSetSettings s = c.Settings();
        // The values must stand in the order in which TShown declares its members.
        FShown = {s.Crop.Border, s.NoInRow, s.Crop.X, s.Crop.Y, s.Crop.Width, s.Crop.Height, s.Interval,
                  s.Crop.UseBorder, s.Loop, s.ViewMode};
        return;
    }
    // The same clamps as the toolbox's own apply.
    TFrameSetSettings s = c.Settings();
    s.Crop = TCropSettings{FShown.Border, FShown.UseBorder, FShown.CropX, FShown.CropY, FShown.CropWidth,
                           FShown.CropHeight};
    s.NoInRow = FShown.NoInRow < 1 ? 1 : FShown.NoInRow;
    s.Loop = FShown.Loop;
    s.Interval = FShown.Interval < 1 ? 1 : FShown.Interval;
    s.ViewMode = FShown.ViewMode;
    c.ApplySettings(s);
}
