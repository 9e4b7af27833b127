// The frame list's commands on 1,000, 10,000 and 65,536 frames of 16 by 16,
// in the core. Prints the time per frame of each command at each size and
// the ratio of the per-frame time at 65,536 to that at 1,000 (goal: within
// 2, i.e. the command grows no faster than n log n allows).
#include "frameset/frame_list.h"

#include <benchmark/benchmark.h>
#include "bench/support/ratio_reporter.h"

#include <chrono>
#include <cstdio>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Sizes[] = {1000, 10000, 65536};
constexpr int Side = 16;

std::unique_ptr<TXBitmap> Frame(const QString& name)
{
    auto frame = TXBitmap::CreateNamed(nullptr, name);
    frame->SetSize(Side, Side);
    return frame;
}

// Names in random order, some equal (as an import names its frames); about
// half the rows selected.
struct Batch {
    std::vector<QString> Texts;
    std::vector<std::unique_ptr<TXBitmap>> Frames;
};

Batch NewRows(int n, uint32_t seed, const char* prefix)
{
    std::mt19937 random(seed);
    Batch b;
    for (int i = 0; i < n; ++i) {
        const QString name = QString("%1%2").arg(prefix).arg(random() % uint32_t(n), 5, 10, QChar('0'));
        b.Texts.push_back(name);
        b.Frames.push_back(Frame(name));
    }
    return b;
}

void Fill(FrameList& list, int n, uint32_t seed)
{
    Batch b = NewRows(n, seed, "f");
    list.AddRows(b.Texts, b.Frames);
    std::mt19937 random(seed + 1);
    for (int i = 0; i < n; ++i)
        list.SetSelected(i, random() % 2 == 0);
}

struct Command {
    const char* Name;
    // Builds the list and whatever the command takes; not timed.
    std::function<void(FrameList&, Batch&, int)> Setup;
    std::function<void(FrameList&, Batch&, int)> Run;
};

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"reverse", [](FrameList& l, Batch&, int n) { Fill(l, n, 1); }, [](FrameList& l, Batch&, int) { l.Reverse(); }},
        {"delete_selected", [](FrameList& l, Batch&, int n) { Fill(l, n, 2); },
         [](FrameList& l, Batch& b, int) {
             // The removed rows are kept (for undo) and freed after timing.
             for (FrameList::TakenRow& row : l.RemoveSelected())
                 b.Frames.push_back(std::move(row.Frame));
         }},
        {"back_one", [](FrameList& l, Batch&, int n) { Fill(l, n, 3); }, [](FrameList& l, Batch&, int) { l.RotateBack(1); }},
        {"forward_one", [](FrameList& l, Batch&, int n) { Fill(l, n, 4); },
         [](FrameList& l, Batch&, int) { l.RotateForward(1); }},
        {"back_x", [](FrameList& l, Batch&, int n) { Fill(l, n, 5); }, [](FrameList& l, Batch&, int n) { l.RotateBack(n / 3); }},
        {"forward_x", [](FrameList& l, Batch&, int n) { Fill(l, n, 6); },
         [](FrameList& l, Batch&, int n) { l.RotateForward(n / 3); }},
        {"drag_move", [](FrameList& l, Batch&, int n) { Fill(l, n, 7); },
         [](FrameList& l, Batch& b, int n) {
             // What a drop does: take the selected rows out, put them back
             // before a row in the middle, selected.
             std::vector<QString> texts;
             std::vector<std::unique_ptr<TXBitmap>> frames;
             l.TakeSelected(texts, frames);
             l.InsertRows(n / 4, texts, frames, true);
             benchmark::DoNotOptimize(b);
         }},
        {"clear_selection", [](FrameList& l, Batch&, int n) { Fill(l, n, 8); },
         [](FrameList& l, Batch&, int) { l.ClearSelection(); }},
        {"sort", [](FrameList& l, Batch&, int n) { Fill(l, n, 9); }, [](FrameList& l, Batch&, int) { l.SortOnName(); }},
        {"add", [](FrameList& l, Batch& b, int n) { Fill(l, n / 2, 10), b = NewRows(n, 11, "a"); },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Texts, b.Frames); }},
        {"add_sorted", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             Fill(l, n / 2, 12);
             b = NewRows(n, 13, "a");
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Texts, b.Frames); }},
        {"import", [](FrameList& l, Batch& b, int n) {
             // An import's names: the title and the frame number's last 3 digits.
             for (int i = 0; i < n; ++i) {
                 b.Texts.push_back(QString("sheet-%1").arg(i % 1000, 3, 10, QChar('0')));
                 b.Frames.push_back(Frame(b.Texts.back()));
             }
             benchmark::DoNotOptimize(l);
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Texts, b.Frames); }},
        {"import_sorted", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             for (int i = 0; i < n; ++i) {
                 b.Texts.push_back(QString("sheet-%1").arg(i % 1000, 3, 10, QChar('0')));
                 b.Frames.push_back(Frame(b.Texts.back()));
             }
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Texts, b.Frames); }},
        // Sorted mode after the rows were reordered (here reversed): each
        // row goes where a binary search over the disordered rows ends.
        {"add_sorted_reordered", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             Fill(l, n / 2, 14);
             l.Reverse();
             b = NewRows(n, 15, "a");
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Texts, b.Frames); }},
    };
    return commands;
}

void RunCommand(benchmark::State& state, const Command& command)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        FrameList list;
        Batch batch;
        command.Setup(list, batch, n);
        const auto start = std::chrono::steady_clock::now();
        command.Run(list, batch, n);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(list.Count());
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const Command& c : Commands())
        for (int n : Sizes)
            benchmark::RegisterBenchmark(c.Name, [&c](benchmark::State& s) { RunCommand(s, c); })
                ->Arg(n)
                ->UseManualTime()
                ->Unit(benchmark::kMicrosecond)
                ->Iterations(n >= 65536 ? 7 : n >= 10000 ? 25 : 200);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-22s %12s %12s %12s   %s\n", "ns per frame", "1,000", "10,000", "65,536", "65,536 / 1,000 (goal <= 2)");
    for (const Command& c : Commands()) {
        std::printf("%-22s", c.Name);
        double perFrame[3] = {};
        for (int i = 0; i < 3; ++i) {
            const std::string key = std::string(c.Name) + "/" + std::to_string(Sizes[i]);
            perFrame[i] = reporter.Has(key) ? reporter.Seconds.at(key) / Sizes[i] * 1e9 : 0;
            std::printf(" %12.2f", perFrame[i]);
        }
        std::printf("   %.2f\n", perFrame[0] > 0 ? perFrame[2] / perFrame[0] : 0.0);
    }
    benchmark::Shutdown();
    return 0;
}
