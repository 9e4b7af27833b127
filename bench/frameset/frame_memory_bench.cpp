// Memory a frame set of 65,536 frames of 16 by 16 takes, against the bytes
// of its pixels, measured in this run: in the core (the frames with their
// names and rows, cut from a sheet as an import does, and opened from a
// project, whose view is not counted here) and in a frame-set window opened
// offscreen with the same project (the view image, the list view and all).
// Both the heap in use and the resident set are shown; the ratio is the
// larger of the two.
#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/child_window_owner.h"
#include "frameset/import.h"
#include "tests/support/child_test_access.h"

#include <QApplication>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <vector>
#include <string>

namespace {

constexpr int Frames = 65536;
constexpr int Side = 16;
constexpr double PixelBytes = double(Frames) * Side * Side * 4;

struct Usage {
    double Heap;      // bytes the allocator has handed out
    double Resident;  // bytes of the process in memory
};

Usage Now()
{
    malloc_trim(0);  // freed memory back first, so only what is held counts
    const struct mallinfo2 m = mallinfo2();
    std::ifstream status("/proc/self/status");
    std::string line;
    double rss = 0;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0)
            rss = std::atof(line.c_str() + 6) * 1024;
    return {double(m.uordblks + m.hblkhd), rss};
}

void Print(const char* what, Usage before, Usage after, double minus = 0)
{
    const double heap = (after.Heap - before.Heap - minus) / PixelBytes;
    const double rss = (after.Resident - before.Resident - minus) / PixelBytes;
    std::printf("%-40s heap %.3f, resident %.3f of the pixel bytes per frame\n", what, heap, rss);
}

Bitmap Sheet()
{
    return Bitmap::FromRows(Side * 256, Side * 256, [](int y, uint32_t* row) {
        for (int x = 0; x < Side * 256; ++x)
            row[x] = 0xFF000000u | uint32_t(x * 7 + y * 13);
    });
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    TEnvironment env;
    QTemporaryDir dir;
    const QString project = dir.filePath("set.qrn");

    {
        // Cut as the import's OK does, and named alike (the file names no
        // frame); the sheet is kept whole here, before and after.
        auto child = std::make_unique<TChild>(nullptr, &env, "NONAME1");
        Internals(*child).FImage = Sheet();
        Internals(*child).FFrameCount = Frames;
        Internals(*child).FFrameWidth = Internals(*child).FFrameHeight = Side;
        Internals(*child).FNoInRow = 256;
        const Usage before = Now();
        child->SliceImage(0, 0);
        const Usage after = Now();
        Print("core, cut from a sheet:", before, after);
        child->RenderView();
        child->SaveToFile(project);
    }
    // An opened project in the core, its view not counted.
    const auto printOpened = [&env](const char* what, const QString& path) {
        const Usage before = Now();
        auto child = std::make_unique<TChild>(nullptr, &env, "NONAME1");
        child->LoadFromFile(path);
        const Usage after = Now();
        Print(what, before, after, double(child->Image().PixelCount()) * 4);
    };
    printOpened("core, opened (view not counted):", project);
    {
        // The same set with a name of its own for every frame (frames added
        // from files): no name is shared, so each costs its own string.
        const QString unique = dir.filePath("unique.qrn");
        {
            auto child = std::make_unique<TChild>(nullptr, &env, "NONAME1");
            child->LoadFromFile(project);
            std::vector<std::unique_ptr<TXBitmap>> frames;
            for (int i = 0; i < child->List().Count(); ++i)
                child->SelectRow(i, true);
            Internals(*child).FList.TakeSelected(frames);
            for (size_t i = 0; i < frames.size(); ++i)
                frames[i]->FName = QString("frame%1").arg(i, 5, 10, QChar('0'));
            Internals(*child).FList.AddRows(frames);
            child->SaveToFile(unique);
        }
        printOpened("core, opened, no two names alike:", unique);
    }
    {
        ChildWindowOwner owner;
        const Usage before = Now();
        auto window = std::make_unique<TChildWindow>(&owner, &env, "NONAME1");
        window->show();
        app.processEvents();
        const Usage empty = Now();
        window->Child().LoadFromFile(project);
        app.processEvents();
        const Usage after = Now();
        Print("window, opened (view, list view, all):", before, after);
        // What the shown window costs whatever it holds (fonts, backing store).
        Print("  of which the empty window shown:", before, empty);
        std::printf("goals: core <= 1.15, window <= 2.2\n");
    }
    return 0;
}
