// Opening a project of 65,536 frames of 16 by 16 against reading the same
// file raw, in the same run, and the memory it takes: the peak while
// opening against what the open set holds afterwards, measured in a fresh
// process of this program (its resident set before, at the peak, after).
//
//   open_bench [benchmark flags]
//   open_bench --memory FILE      (one open; prints the two sizes)
#include "frameset/frame_set.h"
#include "frameset/parallel.h"
#include "tests/support/child_test_access.h"

#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include "bench/support/ratio_reporter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

namespace {

// With 256 frames per row, 65,536 frames fill 256 rows, a square of 4096 by 4096 pixels. That is
// 16,777,216 pixels, or 64 MiB at four bytes each.
constexpr int Frames = 65536;
constexpr int Side = 16;

struct Fixture {
    QTemporaryDir Dir;
    TEnvironment Env;
    QString ProjectPath;
    qint64 FileSize = 0;

    // The project is built in a local TChild that is destroyed when the constructor ends, so
    // afterwards only the file on disk and Env remain for the benchmarks.
    Fixture()
    {
        TChild child(nullptr, &Env, "bench");
        Internals(child).FFrameWidth = Side;
        Internals(child).FFrameHeight = Side;
        Internals(child).FNoInRow = 256;
        uint32_t seed = 1;
        for (int i = 0; i < Frames; ++i) {
            auto frame = TXBitmap::CreateNamed(&child, QString("frame%1").arg(i, 5, 10, QChar('0')));
            frame->SetSize(Side, Side);
            for (int y = 0; y < Side; ++y)
                for (int x = 0; x < Side; ++x) {
                    // The seed starts at 1 and wraps modulo 2^32, so every run makes the same
                    // pixels. The first step gives 0x41C67EA6, and dropping the low byte, whose
                    // bits repeat soonest, gives the opaque pixel 0xFF41C67E.
                    seed = seed * 1103515245u + 12345u;
                    frame->SetPixel(x, y, 0xFF000000u | (seed >> 8));
                }
            Internals(child).FList.Add(std::move(frame));
        }
        Internals(child).FFrameCount = Frames;
        child.RenderView();
        ProjectPath = Dir.filePath("bench.qrn");
        child.SaveToFile(ProjectPath);
        FileSize = QFile(ProjectPath).size();
    }
};

// The fixture is built on the first call. A --memory run never calls this, so its resident set
// holds nothing of the fixture.
Fixture& Data()
{
    static Fixture fixture;
    return fixture;
}

void BM_OpenProject(benchmark::State& state)
{
    Fixture& f = Data();
    // The child is made and destroyed inside the loop, so each iteration opens into an empty set
    // and the time includes tearing it down.
    for (auto _ : state) {
        TChild child(nullptr, &f.Env, "NONAME1");
        child.LoadFromFile(f.ProjectPath);
        benchmark::DoNotOptimize(child.List().Count());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RawRead(benchmark::State& state)
{
    Fixture& f = Data();
    for (auto _ : state) {
        QFile file(f.ProjectPath);
        if (!file.open(QIODevice::ReadOnly))
            state.SkipWithError("raw read failed");
        const QByteArray bytes = file.readAll();
        benchmark::DoNotOptimize(bytes.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * f.FileSize);
}
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->UseRealTime();

// Finds the line that starts with key and reads the number after it: "VmRSS:   1234 kB" gives
// 1234, because atol skips the blanks and stops at the unit. Returns 0 when no line matches.
long StatusKiB(const char* key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0)
            return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

int MeasureMemory(const char* path)
{
    TEnvironment env;
    auto child = std::make_unique<TChild>(nullptr, &env, "NONAME1");
    ParallelThreads();  // the pool exists before, as in a running program
    // Writing 5 resets VmHWM to the current resident set. The temporary stream closes at the end
    // of this statement, so the reset is done before the baseline is read.
    std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
    const long before = StatusKiB("VmRSS:");
    child->LoadFromFile(QString::fromLocal8Bit(path));
    const long peak = StatusKiB("VmHWM:");
    const long after = StatusKiB("VmRSS:");
    std::printf("%ld %ld\n", peak - before, after - before);
    return 0;
}

void ReportMemory()
{
    int out[2];
    if (pipe(out) != 0)
        return;
    // The path is made before fork, so that the forked process only calls dup2, close and execl,
    // which is all that is safe to do there if other threads exist.
    const std::string path = Data().ProjectPath.toStdString();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        execl("/proc/self/exe", "open_bench", "--memory", path.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    // Without closing the parent's write end, read would wait forever if the child exited without
    // printing.
    close(out[1]);
    char text[128] = {};
    const ssize_t got = read(out[0], text, sizeof text - 1);
    close(out[0]);
    waitpid(pid, nullptr, 0);
    long peak = 0, set = 0;
    // Needs both numbers and a positive divisor. For example "80000 75000" prints a ratio of 1.07.
    if (got > 0 && std::sscanf(text, "%ld %ld", &peak, &set) == 2 && set > 0)
        std::printf("peak while opening / open set: %.2f (%.1f / %.1f MiB; goal <= 1.2)\n", double(peak) / double(set),
                    peak / 1024.0, set / 1024.0);
    else
        std::printf("memory measurement failed\n");
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--memory")
        return MeasureMemory(argv[2]);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("open / raw read: %.2f (goal <= 3; %d threads)\n", reporter.Ratio("BM_OpenProject", "BM_RawRead"),
                ParallelThreads());
    ReportMemory();
    std::printf("file: %lld bytes, %d frames of %d by %d\n", (long long)Data().FileSize, Frames, Side, Side);
    benchmark::Shutdown();
    return 0;
}
