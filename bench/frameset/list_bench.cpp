// The frame list's commands on 1,000, 10,000 and 65,536 frames of 16 by 16,
// in the core. Prints the time per frame of each command at each size and
// the ratio of the per-frame time at 65,536 to that at 1,000 (goal: within
// 2, i.e. the command grows no faster than n log n allows), over all runs
// and round by round.
#include "frameset/frame_list.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int Sizes[] = {1000, 10000, 65536};
constexpr int Side = 16;

// Where a set's frames lie. An open or an import makes them as the
// program makes a set: all in one block, their pixels in one more, the
// names side by side (an import's thousand names each shared by the frames
// that bear it). Frames added one file at a time each hold pixels of their
// own, and their names lie between those: the worst case for commands that
// read every name, kept as its own command.
enum class Layout { Together, Alone };

std::vector<std::unique_ptr<TXBitmap>> Frames(const std::vector<QString>& names, Layout layout)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    if (layout == Layout::Alone) {
        for (const QString& name : names) {
            frames.push_back(TXBitmap::CreateNamed(nullptr, name));
            frames.back()->SetSize(Side, Side);
        }
        return frames;
    }
    frames = TXBitmap::CreateBlock(int64_t(names.size()), [&](int64_t i) -> const QString& { return names[size_t(i)]; });
    std::vector<Bitmap*> images;
    for (const std::unique_ptr<TXBitmap>& frame : frames)
        images.push_back(frame.get());
    Bitmap::AllocateTogether(images.data(), images.size(), Side, Side);
    return frames;
}

// An import's frames: the title and the frame number's last 3 digits.
std::vector<std::unique_ptr<TXBitmap>> ImportFrames(int n)
{
    std::vector<QString> numbered(size_t(std::min(n, 1000)));
    for (size_t i = 0; i < numbered.size(); ++i)
        numbered[i] = QString("sheet-%1").arg(i, 3, 10, QChar('0'));
    std::vector<QString> names;
    for (int i = 0; i < n; ++i)
        names.push_back(numbered[size_t(i % 1000)]);
    return Frames(names, Layout::Together);
}

// Names in random order, some equal (as an import names its frames); about
// half the rows selected.
struct Batch {
    std::vector<std::unique_ptr<TXBitmap>> Frames;
    FrameList::TakenRows Taken;
    // For the floors: plain words of a row's size, and numbers.
    struct Word {
        uint64_t W;
    };
    std::vector<Word> Plain, PlainSource;
    std::vector<uint32_t> Order;
    std::vector<uint64_t> Keys;
};
static_assert(sizeof(Batch::Word) == 8, "a floor moves as many bytes as the list moves per row");

// n words with about every other one marked in bit 0 (as the rows' selection).
std::vector<Batch::Word> PlainWords(size_t n, uint32_t seed)
{
    std::mt19937 random(seed);
    std::vector<Batch::Word> words(n);
    for (size_t i = 0; i < n; ++i)
        words[i] = Batch::Word{(uint64_t(i) << 4) | (random() % 2)};
    return words;
}

// Each timed run gets a set of its own, of the same shape: a command run on
// the same 1,000 rows hundreds of times would have its branches learnt by
// the processor, which no user's next set allows.
uint32_t Variant = 0;

Batch NewRows(int n, uint32_t seed, const char* prefix, Layout layout = Layout::Together)
{
    std::mt19937 random(seed + 7919 * Variant);
    std::vector<QString> names;
    for (int i = 0; i < n; ++i)
        names.push_back(QString("%1%2").arg(prefix).arg(random() % uint32_t(n), 5, 10, QChar('0')));
    Batch b;
    b.Frames = Frames(names, layout);
    return b;
}

void Fill(FrameList& list, int n, uint32_t seed, Layout layout = Layout::Together)
{
    Batch b = NewRows(n, seed, "f", layout);
    list.AddRows(b.Frames);
    std::mt19937 random(seed + 1 + 7919 * Variant);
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
             // The removed rows are kept whole, as the undo step keeps
             // them, and freed after timing.
             b.Taken = l.RemoveSelected();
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
             std::vector<std::unique_ptr<TXBitmap>> frames;
             l.TakeSelected(frames);
             l.InsertRows(n / 4, frames, true);
             benchmark::DoNotOptimize(b);
         }},
        {"clear_selection", [](FrameList& l, Batch&, int n) { Fill(l, n, 8); },
         [](FrameList& l, Batch&, int) { l.ClearSelection(); }},
        {"sort", [](FrameList& l, Batch&, int n) { Fill(l, n, 9); }, [](FrameList& l, Batch&, int) { l.SortOnName(); }},
        {"sort_frames_made_alone", [](FrameList& l, Batch&, int n) { Fill(l, n, 9, Layout::Alone); },
         [](FrameList& l, Batch&, int) { l.SortOnName(); }},
        {"add", [](FrameList& l, Batch& b, int n) { Fill(l, n / 2, 10), b = NewRows(n, 11, "a"); },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Frames); }},
        {"add_sorted", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             Fill(l, n / 2, 12);
             b = NewRows(n, 13, "a");
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Frames); }},
        {"import", [](FrameList& l, Batch& b, int n) {
             b.Frames = ImportFrames(n);
             benchmark::DoNotOptimize(l);
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Frames); }},
        {"import_sorted", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             b.Frames = ImportFrames(n);
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Frames); }},
        // Sorted mode after the rows were reordered (here reversed): each
        // row goes where a binary search over the disordered rows ends.
        {"add_sorted_reordered", [](FrameList& l, Batch& b, int n) {
             l.SetSorted(true);
             Fill(l, n / 2, 14);
             l.Reverse();
             b = NewRows(n, 15, "a");
         },
         [](FrameList& l, Batch& b, int) { l.AddRows(b.Frames); }},
        // Floors: the same bytes moved without any list, measured in the
        // same run; a command is at its floor when its ratio is theirs.
        // The rows of an add appended into new memory, as add does.
        {"floor_append", [](FrameList& l, Batch& b, int n) {
             b.Plain = PlainWords(size_t(n / 2), 16);
             b.PlainSource = PlainWords(size_t(n), 17);
             benchmark::DoNotOptimize(l);
         },
         [](FrameList&, Batch& b, int) {
             b.Plain.reserve(b.Plain.size() + b.PlainSource.size());
             b.Plain.insert(b.Plain.end(), b.PlainSource.begin(), b.PlainSource.end());
             benchmark::DoNotOptimize(b.Plain.data());
         }},
        // The marked words moved out to a new block, the rest closed up, as
        // a delete does.
        {"floor_compact", [](FrameList& l, Batch& b, int n) {
             b.Plain = PlainWords(size_t(n), 18);
             benchmark::DoNotOptimize(l);
         },
         [](FrameList&, Batch& b, int) {
             // Without a branch on the mark, as the list does it.
             size_t marked = 0;
             for (const Batch::Word& w : b.Plain)
                 marked += w.W & 1;
             std::vector<Batch::Word> taken(marked + 1);
             size_t kept = 0, took = 0;
             for (size_t i = 0; i < b.Plain.size(); ++i) {
                 const Batch::Word w = b.Plain[i];
                 b.Plain[kept] = w;
                 taken[took] = w;
                 kept += 1 - (w.W & 1);
                 took += w.W & 1;
             }
             b.Plain.resize(kept);
             benchmark::DoNotOptimize(taken.data());
         }},
        // A plain std::sort of one number per row.
        {"floor_std_sort", [](FrameList& l, Batch& b, int n) {
             std::mt19937_64 random(19);
             b.Keys.resize(size_t(n));
             for (uint64_t& k : b.Keys)
                 k = random();
             benchmark::DoNotOptimize(l);
         },
         [](FrameList&, Batch& b, int) {
             std::sort(b.Keys.begin(), b.Keys.end());
             benchmark::DoNotOptimize(b.Keys.data());
         }},
        // The first character of every name read in list order, on the set
        // the sort gets: what any sort on name has to read at least.
        {"floor_read_names", [](FrameList& l, Batch&, int n) { Fill(l, n, 9); },
         [](FrameList& l, Batch&, int) {
             uint32_t sum = 0;
             for (int i = 0; i < l.Count(); ++i) {
                 const QString& text = l.Text(i);
                 sum += text.isEmpty() ? 0u : text.front().unicode();
             }
             benchmark::DoNotOptimize(sum);
         }},
        // The same with each frame asked for 48 rows ahead and its name's
        // characters 16 rows ahead, as the sort reads them: what the waits
        // for memory cost when they overlap.
        {"floor_read_names_ahead", [](FrameList& l, Batch&, int n) { Fill(l, n, 9); },
         [](FrameList& l, Batch&, int) {
             uint32_t sum = 0;
             const int count = l.Count();
             for (int i = 0; i < count; ++i) {
                 if (i + 48 < count)
                     __builtin_prefetch(reinterpret_cast<const char*>(&l.Frame(i + 48)->FName) + sizeof(void*));
                 if (i + 16 < count)
                     __builtin_prefetch(l.Text(i + 16).constData());
                 const QString& text = l.Text(i);
                 sum += text.isEmpty() ? 0u : text.front().unicode();
             }
             benchmark::DoNotOptimize(sum);
         }},
        // One std::upper_bound per added row over 1.5 n sorted numbers, as
        // many as the reordered sorted add ends with, and nothing inserted:
        // what its searches cost at least.
        {"floor_searches", [](FrameList& l, Batch& b, int n) {
             std::mt19937_64 random(22);
             b.Keys.resize(size_t(n) * 3 / 2);
             for (uint64_t& k : b.Keys)
                 k = random();
             std::sort(b.Keys.begin(), b.Keys.end());
             b.Plain = PlainWords(size_t(n), 23);
             benchmark::DoNotOptimize(l);
         },
         [](FrameList&, Batch& b, int) {
             size_t sum = 0;
             for (const Batch::Word& w : b.Plain)
                 sum += size_t(std::upper_bound(b.Keys.begin(), b.Keys.end(), w.W * 0x9E3779B97F4A7C15u) - b.Keys.begin());
             benchmark::DoNotOptimize(sum);
         }},
        // The rows gathered into a new block in a random order, as the last
        // step of a sort does.
        {"floor_gather", [](FrameList& l, Batch& b, int n) {
             b.Plain = PlainWords(size_t(n), 20);
             b.Order.resize(size_t(n));
             std::iota(b.Order.begin(), b.Order.end(), 0u);
             std::shuffle(b.Order.begin(), b.Order.end(), std::mt19937(21));
             benchmark::DoNotOptimize(l);
         },
         [](FrameList&, Batch& b, int) {
             std::vector<Batch::Word> out(b.Plain.size());
             for (size_t i = 0; i < out.size(); ++i)
                 out[i] = b.Plain[b.Order[i]];
             benchmark::DoNotOptimize(out.data());
         }},
    };
    return commands;
}

double Median(std::vector<double> v)
{
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

// Each command's times per frame at each size, and the ratio of 65,536 to
// 1,000 in each round.
struct Timing {
    std::vector<double> PerFrame[std::size(Sizes)];
    std::vector<double> RoundRatios;
};
std::map<std::string, Timing>& Timings()
{
    static std::map<std::string, Timing> timings;
    return timings;
}

double TimedRun(const Command& command, int n)
{
    ++Variant;
    FrameList list;
    Batch batch;
    command.Setup(list, batch, n);
    const auto start = std::chrono::steady_clock::now();
    command.Run(list, batch, n);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(list.Count());
    return std::chrono::duration<double>(end - start).count();
}

// The sizes take turns, round after round, so that what else the machine
// does in those seconds weighs on each size alike; within a round each
// size's median. One slow run on a shared machine moves a mean far more.
constexpr int Rounds = 9;
constexpr int RunsPerRound[] = {25, 5, 3};

void RunCommand(benchmark::State& state, const Command& command)
{
    Timing& timing = Timings()[command.Name];
    for (auto _ : state) {
        timing = Timing{};
        double timed = 0;
        for (int round = 0; round < Rounds; ++round) {
            double perFrame[std::size(Sizes)];
            for (size_t s = 0; s < std::size(Sizes); ++s) {
                std::vector<double> times;
                // One run first, untimed: the allocator settles on the size.
                TimedRun(command, Sizes[s]);
                for (int k = 0; k < RunsPerRound[s]; ++k)
                    times.push_back(TimedRun(command, Sizes[s]));
                for (double t : times) {
                    timed += t;
                    timing.PerFrame[s].push_back(t / Sizes[s] * 1e9);
                }
                perFrame[s] = Median(times) / Sizes[s] * 1e9;
            }
            timing.RoundRatios.push_back(perFrame[2] / perFrame[0]);
        }
        state.SetIterationTime(timed);
    }
    for (size_t s = 0; s < std::size(Sizes); ++s)
        state.counters["ns/frame@" + std::to_string(Sizes[s])] = Median(timing.PerFrame[s]);
    state.counters["ratio"] = Median(timing.PerFrame[2]) / Median(timing.PerFrame[0]);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    for (const Command& c : Commands())
        benchmark::RegisterBenchmark(c.Name, [&c](benchmark::State& s) { RunCommand(s, c); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(1);
    benchmark::RunSpecifiedBenchmarks();
    std::printf("\n%-22s %10s %10s %10s   %-12s %s\n", "ns per frame (median)", "1,000", "10,000", "65,536",
                "65,536/1,000", "(goal <= 2; per round: median, lowest-highest)");
    for (const Command& c : Commands()) {
        if (!Timings().count(c.Name))
            continue;
        const Timing& t = Timings().at(c.Name);
        std::printf("%-22s", c.Name);
        for (const std::vector<double>& perFrame : t.PerFrame)
            std::printf(" %10.2f", Median(perFrame));
        const auto [low, high] = std::minmax_element(t.RoundRatios.begin(), t.RoundRatios.end());
        std::printf("   %-12.2f %.2f, %.2f-%.2f\n", Median(t.PerFrame[2]) / Median(t.PerFrame[0]), Median(t.RoundRatios),
                    *low, *high);
    }
    benchmark::Shutdown();
    return 0;
}
