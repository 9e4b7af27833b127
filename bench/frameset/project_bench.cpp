// Saving and opening a project of 10,000 frames of 32 by 32 against writing
// and reading a file of the same size raw, in the same run. Prints
// save / raw write (plain, and atomic as a save writes), open / raw read and
// save + open / raw write + read (goal: within 3).
#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/support/ratio_reporter.h"

#include <cstdio>
#include <map>
#include <memory>
#include <string>

namespace {

// The frames hold 10,000 * 32 * 32 = 10,240,000 pixels, 40,960,000 bytes at four bytes each.
constexpr int Frames = 10000;
constexpr int Side = 32;

// Unlike a fixture that keeps only the file, this one also keeps the frame set, which the save
// benchmark writes again and again. Child is declared after Env and Dir, so it is destroyed before
// the environment it points to and before the directory is removed.
struct Fixture {
    QTemporaryDir Dir;
    TEnvironment Env;
    std::unique_ptr<TChild> Child;
    QString ProjectPath;
    QString RawPath;
    qint64 FileSize = 0;

    Fixture()
    {
        Child = std::make_unique<TChild>(nullptr, &Env, "bench");
        Internals(*Child).FFrameWidth = Side;
        Internals(*Child).FFrameHeight = Side;
        uint32_t seed = 1;
        for (int i = 0; i < Frames; ++i) {
            auto frame = TXBitmap::CreateNamed(Child.get(), QString("frame%1").arg(i, 5, 10, QChar('0')));
            frame->SetSize(Side, Side);
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    seed = seed * 1103515245u + 12345u;
                    frame->SetPixel(x, y, 0xFF000000u | (seed >> 8));
                }
            Internals(*Child).FList.Add(std::move(frame));
        }
        // The frames went straight into FList, so the count is set by hand to match before the
        // render and the save.
        Internals(*Child).FFrameCount = Frames;
        Internals(*Child).FNoInRow = 100;
        Child->RenderView();
        ProjectPath = Dir.filePath("bench.qrn");
        // A file of its own, so that the raw writes never replace the project the open and read
        // benchmarks need.
        RawPath = Dir.filePath("raw.bin");
        Child->SaveToFile(ProjectPath);
        // Taken after the save. It sets the length of the raw writes as well as the bytes reported
        // by each benchmark.
        FileSize = QFile(ProjectPath).size();
    }
};

Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

// Saves over the same path each time. The fixture has already saved once, so the open benchmark
// finds a project even when a filter leaves this one out.
void BM_SaveProject(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state)
        f.Child->SaveToFile(f.ProjectPath);
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadProject(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        TChild child(nullptr, &f.Env, "NONAME1");
        child.LoadFromFile(f.ProjectPath);
        benchmark::DoNotOptimize(child.List().Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_LoadProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawWrite(benchmark::State& state)
{
    Fixture& f = Data();
    // Filled before the loop, so only opening, writing and closing are timed.
    const QByteArray bytes(f.FileSize, 'x');
    for (auto _ : state) {
        // The file object ends with the iteration, so the flush and close fall inside the measured
        // time. Nothing here asks for a sync.
        QFile file(f.RawPath);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
            state.SkipWithError("raw write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_RawWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same raw bytes written the way a save writes: beside the target,
// synced and renamed over it.
void BM_RawAtomicWrite(benchmark::State& state)
{
    Fixture& f = Data();
    const QByteArray bytes(f.FileSize, 'x');
    for (auto _ : state) {
        QSaveFile file(f.RawPath);
        // Until commit succeeds the target keeps its old content. A QSaveFile destroyed without it
        // throws the new bytes away, so the commit belongs to the timed work.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            state.SkipWithError("raw atomic write failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_RawAtomicWrite)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawRead(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        // Reads the project itself rather than raw.bin, so both sides of the open ratio read the
        // same bytes.
        QFile file(f.ProjectPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("raw read failed");
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& s = reporter.Seconds;
    // A zero baseline gives 0.0 instead of a division by zero.
    auto ratio = [&](double a, double b) { return b > 0 ? a / b : 0.0; };
    // A benchmark filter can leave results out. Checking count first skips the line, where
    // indexing alone would insert a zero and print a meaningless ratio.
    if (s.count("BM_SaveProject") && s.count("BM_RawWrite"))
        std::printf("save / raw write: %.2f\n", ratio(s["BM_SaveProject"], s["BM_RawWrite"]));
    if (s.count("BM_SaveProject") && s.count("BM_RawAtomicWrite"))
        std::printf("save / raw atomic write: %.2f\n", ratio(s["BM_SaveProject"], s["BM_RawAtomicWrite"]));
    if (s.count("BM_LoadProject") && s.count("BM_RawRead"))
        std::printf("open / raw read:  %.2f\n", ratio(s["BM_LoadProject"], s["BM_RawRead"]));
    // The sums are compared, not the two ratios averaged: saving 60 ms and opening 40 ms against
    // writing 20 ms and reading 20 ms gives 100 / 40 = 2.50.
    if (s.count("BM_SaveProject") && s.count("BM_LoadProject") && s.count("BM_RawWrite") && s.count("BM_RawRead"))
        std::printf("save + open / raw write + read: %.2f (goal: within 3)\n",
                    ratio(s["BM_SaveProject"] + s["BM_LoadProject"], s["BM_RawWrite"] + s["BM_RawRead"]));
    std::printf("file: %lld bytes, %d frames of %d by %d\n", (long long)Data().FileSize, Frames, Side, Side);
    benchmark::Shutdown();
    return 0;
}
