// CompressFile and DecompressFile on a large file of mixed data, against
// compress2 and uncompress on the same bytes in memory and gzip -1 on the
// same file. Prints time ratios and each way's peak memory, measured in
// child processes of this run.
//
//   zlib_file_bench [benchmark flags]      (ZLIB_BENCH_MIB=256, ZLIB_BENCH_ROUNDS=5)
//
// The machine's speed drifts while others work on it, so the ways run in
// rounds, one of each per round, and each ratio is the median of the ratios
// within a round.
//   zlib_file_bench --child MODE IN OUT    one operation alone, e.g. under /usr/bin/time -v;
//                                          MODE: compress-file, decompress-file, compress-memory

#include "zlib_wrapper.h"
#include "mixed_data.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Times file compression and decompression through the wrapper against plain zlib calls and gzip,
// and checks the written files. main fills one Fixture and publishes it through F, then registers
// each way once per round with a single iteration. RatioReporter gathers the times by way, and
// main turns them into ratios. For peak memory main starts its own binary again through Spawn, and
// that process goes straight to RunChild. Order matters throughout: the decompressing steps read
// the file that the compressing steps before them left in the temporary folder.
extern char** environ;

namespace {

using zbench::MiB;
using zbench::MixedData;

// An unset or empty variable gives the fallback. Text that does not start with a number comes out
// of atoll as 0, not as the fallback; for the round count main raises that to 1.
qsizetype EnvNumber(const char* name, qsizetype fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

// A file that cannot be opened and an empty file both give an empty array, so callers have to
// judge by the size or the contents.
QByteArray ReadAll(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Comparing the written counts turns a short write into false. With b left out, its write returns
// 0, which equals its size, so one call serves both one part and two.
bool WriteAll(const char* path, const QByteArray& a, const QByteArray& b = {})
{
    QFile f(QString::fromLocal8Bit(path));
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(a) == a.size() && f.write(b) == b.size();
}

// The return value becomes the exit code of the child process: 0 for success, 1 for a failed
// operation, 2 for an unknown mode. Spawn treats anything but 0 as failure.
int RunChild(const std::string& mode, const char* in, const char* out)
{
    clsZlibWrapper zlib;
    const QString qin = QString::fromLocal8Bit(in), qout = QString::fromLocal8Bit(out);
    try {
        if (mode == "compress-file")
            return zlib.CompressFile(qin, qout, 1) == Z_OK ? 0 : 1;
        if (mode == "decompress-file")
            return zlib.DecompressFile(qin, qout) == Z_OK ? 0 : 1;
        if (mode == "compress-memory") {
            // The whole-file way: source, work buffer and result at once.
            QByteArray data = ReadAll(in);
            // The length has to be taken before CompressByteArray, because data holds the
            // compressed bytes afterwards and the header needs the source's length.
            const int32_t n = static_cast<int32_t>(data.size());
            if (zlib.CompressByteArray(data, 1) != Z_OK)
                return 1;
            // Lowest byte first: a source of 1 MiB, 0x100000, gives the bytes 00 00 10 00.
            const char header[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
            return WriteAll(out, QByteArray(header, 4), data) ? 0 : 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

// Runs a program, its standard output going to outPath when given; returns
// 0, or -1 when it could not start or failed.
long Spawn(const std::vector<std::string>& args, const char* outPath = nullptr)
{
    // The pointers lead into the strings of args, which outlive the call. The list must end with a
    // null pointer, since posix_spawnp gets no count.
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The file is opened in the child, between its creation and the start of the program, so this
    // process never holds a descriptor for it.
    if (outPath)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    // posix_spawnp returns the error number itself. It searches PATH for a name without a slash,
    // which is how plain "gzip" is found.
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0)
        return -1;
    int status = 0;
    // The order of the tests matters: WEXITSTATUS has a meaning only once WIFEXITED holds. A child
    // ended by a signal therefore counts as failed.
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return 0;
}

// Owns everything the ways share. The folder and its files go when dir is destroyed, so the
// fixture must outlive the last child process; main keeps it until it returns.
struct Fixture {
    QTemporaryDir dir;
    std::string source, packed, restored, gz;
    QByteArray data;          // the source in memory
    QByteArray work;          // compress2's work buffer, allocated once
    QByteArray compressed;    // compress2's result, for uncompress
    QByteArray restoredBytes; // uncompress's work buffer
};

// Points at main's local fixture and must be set before the benchmarks run, since their functions
// receive nothing but the state.
Fixture* F = nullptr;

void BM_compress2(benchmark::State& state)
{
    for (auto _ : state) {
        // len carries the buffer's capacity in and the compressed size out, so it has to be set
        // again for each call.
        uLongf len = static_cast<uLongf>(F->work.size());
        if (compress2(reinterpret_cast<Bytef*>(F->work.data()), &len,
                      reinterpret_cast<const Bytef*>(F->data.constData()), F->data.size(), 1) != Z_OK)
            state.SkipWithError("compress2 failed");
        benchmark::DoNotOptimize(len);
    }
    // Counts source bytes, as the decompressing ways do too, so all the printed rates share one
    // scale.
    state.SetBytesProcessed(state.iterations() * F->data.size());
}

// Leaves its result in F->packed, which BM_DecompressFile and the check in main read later.
void BM_CompressFile(benchmark::State& state)
{
    clsZlibWrapper zlib;
    for (auto _ : state)
        if (zlib.CompressFile(QString::fromStdString(F->source), QString::fromStdString(F->packed), 1) != Z_OK)
            state.SkipWithError("CompressFile failed");
    state.SetBytesProcessed(state.iterations() * F->data.size());
}

// The time covers starting the process, reading the source from disk and writing the result, not
// only the compression.
void BM_gzip1(benchmark::State& state)
{
    for (auto _ : state)
        if (Spawn({"gzip", "-1", "-c", F->source}, F->gz.c_str()) < 0)
            state.SkipWithError("gzip -1 failed");
    state.SetBytesProcessed(state.iterations() * F->data.size());
}

// Reads the stream main made before the timings, so it does not depend on BM_compress2 having run.
void BM_uncompress(benchmark::State& state)
{
    for (auto _ : state) {
        uLongf len = static_cast<uLongf>(F->restoredBytes.size());
        if (uncompress(reinterpret_cast<Bytef*>(F->restoredBytes.data()), &len,
                       reinterpret_cast<const Bytef*>(F->compressed.constData()), F->compressed.size()) != Z_OK)
            state.SkipWithError("uncompress failed");
        benchmark::DoNotOptimize(len);
    }
    state.SetBytesProcessed(state.iterations() * F->data.size());
}

void BM_DecompressFile(benchmark::State& state)
{
    clsZlibWrapper zlib;
    for (auto _ : state)
        if (zlib.DecompressFile(QString::fromStdString(F->packed), QString::fromStdString(F->restored)) != Z_OK)
            state.SkipWithError("DecompressFile failed");
    state.SetBytesProcessed(state.iterations() * F->data.size());
}

// Keeps each round's real time per way for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    RatioReporter() : ConsoleReporter(isatty(STDOUT_FILENO) ? OO_ColorTabular : OO_Tabular) {}
    std::map<std::string, std::vector<double>> seconds; // way -> one time per round
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // Aggregates and failed runs are left out. A way that failed in some round then has
            // fewer times, and the ratio code in main compares the counts before it pairs them.
            if (r.run_type != Run::RT_Iteration || r.error_occurred)
                continue;
            const std::string& name = r.run_name.function_name;
            // "compress2/round:3" is filed under "compress2". The time arrives in milliseconds,
            // the unit main registers, so 250 becomes 0.25 seconds.
            seconds[name.substr(0, name.find('/'))].push_back(r.GetAdjustedRealTime() / 1e3); // ms unit
        }
    }
};

// Takes a copy, so sorting leaves the caller's order by round alone. {3, 1, 2} gives 2, {1, 2, 3,
// 4} gives 2.5, and an empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before the fixture is built; otherwise the child's peak would include the source
    // data and the buffers below.
    if (argc == 5 && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv[2], argv[3], argv[4]);

    Fixture fixture;
    F = &fixture;
    const qsizetype size = EnvNumber("ZLIB_BENCH_MIB", 256) * MiB;
    const qsizetype rounds = std::max<qsizetype>(EnvNumber("ZLIB_BENCH_ROUNDS", 5), 1);
    const std::string base = fixture.dir.path().toStdString();
    fixture.source = base + "/mixed.bin";
    fixture.packed = base + "/mixed.z";
    fixture.restored = base + "/mixed.out";
    fixture.gz = base + "/mixed.gz";
    fixture.data = MixedData(size);
    if (!WriteAll(fixture.source.c_str(), fixture.data)) {
        std::fprintf(stderr, "cannot write %s\n", fixture.source.c_str());
        return 1;
    }
    // Filling with zeros touches the buffer's pages here, so the first timed round does not pay
    // for mapping them.
    fixture.work = QByteArray(clsZlibWrapper::Capacity(size) + 1, '\0');
    {
        uLongf len = static_cast<uLongf>(fixture.work.size());
        compress2(reinterpret_cast<Bytef*>(fixture.work.data()), &len,
                  reinterpret_cast<const Bytef*>(fixture.data.constData()), fixture.data.size(), 1);
        // The result is kept apart from work, which BM_compress2 overwrites in each round.
        fixture.compressed = fixture.work.left(static_cast<qsizetype>(len));
    }
    fixture.restoredBytes = QByteArray(clsZlibWrapper::Capacity(size) + 1, '\0');
    std::printf("Source: %lld MiB of mixed data, compressed at level 1 to %.1f %%\n",
                static_cast<long long>(size / MiB), 100.0 * fixture.compressed.size() / size);

    benchmark::Initialize(&argc, argv);
    // Benchmarks run in the order they are registered, which yields whole rounds. Within a round
    // CompressFile must stand before DecompressFile, which reads its output. Real time is needed
    // because gzip's work is done in another process and would be missing from this one's CPU
    // time.
    for (qsizetype round = 1; round <= rounds; ++round)
        for (auto [name, fn] : {std::pair{"compress2", &BM_compress2}, std::pair{"CompressFile", &BM_CompressFile},
                                std::pair{"gzip_1", &BM_gzip1}, std::pair{"uncompress", &BM_uncompress},
                                std::pair{"DecompressFile", &BM_DecompressFile}})
            benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(), fn)
                ->Iterations(1)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // The files the benchmark wrote must be right. A large file is
    // compressed in blocks, so the test is that one uncompress call
    // restores it, as every earlier reader does.
    bool sameBytes = false;
    {
        const QByteArray packed = ReadAll(fixture.packed.c_str());
        uLongf len = static_cast<uLongf>(fixture.restoredBytes.size());
        sameBytes = packed.size() > 4 &&
                    uncompress(reinterpret_cast<Bytef*>(fixture.restoredBytes.data()), &len,
                               reinterpret_cast<const Bytef*>(packed.constData()) + 4, packed.size() - 4) == Z_OK &&
                    len == static_cast<uLongf>(size) &&
                    std::memcmp(fixture.restoredBytes.constData(), fixture.data.constData(), size) == 0;
    }
    const bool restored = ReadAll(fixture.restored.c_str()) == fixture.data;
    std::printf("\nuncompress restores CompressFile's file: %s; DecompressFile restored the source: %s\n",
                sameBytes ? "yes" : "NO", restored ? "yes" : "NO");

    auto& s = reporter.seconds;
    // Pairs the times by round and prints nothing if a way is missing or the counts differ. With a
    // = {0.30, 0.20} and b = {0.20, 0.20} the rounds give 1.5 and 1.0, so the median is 1.25,
    // while the best times give 1.0.
    auto ratio = [&](const char* a, const char* b) {
        if (!s.count(a) || !s.count(b) || s[a].size() != s[b].size())
            return;
        std::vector<double> perRound;
        for (size_t i = 0; i < s[a].size(); ++i)
            perRound.push_back(s[a][i] / s[b][i]);
        const auto [lo, hi] = std::minmax_element(perRound.begin(), perRound.end());
        const double bestA = *std::min_element(s[a].begin(), s[a].end());
        const double bestB = *std::min_element(s[b].begin(), s[b].end());
        std::printf("  %-16s / %-12s = %.3f  (rounds %.3f..%.3f; best %.0f ms / %.0f ms = %.3f)\n", a, b,
                    Median(perRound), *lo, *hi, bestA * 1e3, bestB * 1e3, bestA / bestB);
    };
    std::printf("\nTime ratios, median over %lld rounds (baseline: zlib in memory, same bytes, same run):\n",
                static_cast<long long>(rounds));
    ratio("CompressFile", "compress2");
    ratio("gzip_1", "compress2");
    ratio("DecompressFile", "uncompress");
    if (s.count("compress2"))
        std::printf("  compress2 at level 1: %.0f MB/s\n", size / 1e6 / Median(s["compress2"]));

    // Peak memory, each way alone in a child process of this run. A child
    // started straight from this large process would inherit its peak in
    // the kernel's count, so each runs under /usr/bin/time, which is small.
    std::printf("\nPeak resident memory (/usr/bin/time, child processes):\n");
    const std::string memFile = base + "/peak.txt";
    // Returns the peak in KiB, the unit of %M, or -1 on failure. The -o file keeps the figure
    // apart from the output of the measured program.
    auto peak = [&](std::vector<std::string> args, const char* outPath = nullptr) -> long {
        args.insert(args.begin(), {"/usr/bin/time", "-f", "%M", "-o", memFile});
        if (access("/usr/bin/time", X_OK) != 0 || Spawn(args, outPath) < 0)
            return -1;
        return ReadAll(memFile.c_str()).trimmed().toLong();
    };
    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    // The order of these calls matters: decompress-file reads the packed file just written, and
    // compress-memory then overwrites it. They also have to follow the check above, which is about
    // the file from the timed runs.
    const long childFile = peak({self, "--child", "compress-file", fixture.source, fixture.packed});
    const long childDecompress = peak({self, "--child", "decompress-file", fixture.packed, fixture.restored});
    const long childMemory = peak({self, "--child", "compress-memory", fixture.source, fixture.packed});
    const long gzip = peak({"gzip", "-1", "-c", fixture.source}, fixture.gz.c_str());
    // 40960 KiB prints as 40.0 MiB, and as 0.156 x source when the source has 256 MiB.
    auto show = [&](const char* what, long kib) {
        if (kib < 0)
            std::printf("  %-42s n/a (needs /usr/bin/time: apt-get install time)\n", what);
        else
            std::printf("  %-42s %8.1f MiB  (%.3f x source)\n", what, kib / 1024.0, kib * 1024.0 / size);
    };
    show("CompressFile (streamed)", childFile);
    show("DecompressFile (streamed)", childDecompress);
    show("whole file in memory (CompressByteArray)", childMemory);
    show("gzip -1", gzip);
    if (childFile >= 0 && childMemory >= 0)
        std::printf("  CompressFile / whole-file way = %.3f\n", double(childFile) / childMemory);
    // Only the correctness of the files decides the exit code; ratios and memory figures are just
    // printed.
    return sameBytes && restored ? 0 : 1;
}
