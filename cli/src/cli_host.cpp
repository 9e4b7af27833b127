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
        FShown = {c.FBorder, c.FNoInRow, c.FCropX, c.FCropY, c.FCropWidth, c.FCropHeight, c.FInterval,
                  c.FUseBorder, c.FLoop, c.FViewMode};
        return;
    }
    // The same clamps as the toolbox's own apply.
    c.FBorder = FShown.Border;
    c.FNoInRow = FShown.NoInRow < 1 ? 1 : FShown.NoInRow;
    c.FUseBorder = FShown.UseBorder;
    c.FCropX = FShown.CropX;
    c.FCropY = FShown.CropY;
    c.FCropWidth = FShown.CropWidth;
    c.FCropHeight = FShown.CropHeight;
    c.FLoop = FShown.Loop;
    c.SetInterval(FShown.Interval < 1 ? 1 : FShown.Interval);
    c.SetViewMode(FShown.ViewMode);
}
