// CompressFile on a large file (1 GiB by default) against pigz -1 on the
// same file in the same run, and DecompressFile of that file against
// DecompressFile of a file holding one plain zlib stream of the same source.
// Every way runs as a child process, timed from start to exit; its peak
// resident memory comes from wait4. This process never holds the source, so
// the children do not inherit a large peak from it.
//
//   zlib_parallel_bench        (ZLIB_BENCH_MIB=1024, ZLIB_BENCH_ROUNDS=3,
//                               ZLIB_BENCH_THREADS=0: all cores; ZLIB_BENCH_DIR: where the files go)
//
// CompressFile syncs its target before renaming it over the old one, so pigz's
// output is synced too (fsync after it exits, inside its time). The machine
// is shared: the ways run in rounds, and each ratio is the median of the
// ratios within a round.
//
//   zlib_parallel_bench --child MODE IN OUT [THREADS]
//     MODE: compress-file, decompress-file, single-stream (the plain stream
//     file, level 1), verify (one uncompress call over OUT's stream must
//     give IN's bytes)

#include "zlib_wrapper.h"
#include "mixed_data.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

// Measures the wrapper's file operations as whole processes, with pigz as the yardstick where it
// is installed. main writes the source piece by piece, has a child make the plain stream file, and
// then in each round passes every way through Run, whose Outcome the note lambda prints and
// collects. The same binary serves as the child: with --child it goes to RunChild and does one
// operation. After the rounds main compares the restored file with the source, has another child
// verify the packed one, and prints sizes, ratios and peaks.
extern char** environ;

namespace {

using zbench::MiB;

// Falls back only when the variable is unset or empty. Text that does not start with a number
// gives 0, which main raises to 1 for the rounds and takes as all cores for the threads.
long long EnvNumber(const char* name, long long fallback)
{
    const char* v = std::getenv(name);
    return v && *v ? std::atoll(v) : fallback;
}

QByteArray ReadAll(const char* path)
{
    QFile f(QString::fromLocal8Bit(path));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// The compressed file with one zlib stream over the whole source, made in
// pieces: the format every earlier version of the tool wrote.
int WriteSingleStream(const char* in, const char* out)
{
    QFile src(QString::fromLocal8Bit(in)), dst(QString::fromLocal8Bit(out));
    if (!src.open(QIODevice::ReadOnly) || !dst.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 1;
    const qint64 n = src.size();
    // The low 32 bits of the length, lowest byte first: 1 GiB, 0x40000000, gives 00 00 00 40.
    const char header[4] = {char(n), char(n >> 8), char(n >> 16), char(n >> 24)};
    dst.write(header, 4);
    z_stream z{};
    if (deflateInit(&z, 1) != Z_OK)
        return 1;
    QByteArray inBuf(4 * MiB, Qt::Uninitialized), outBuf(8 * MiB, Qt::Uninitialized);
    qint64 done = 0;
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        const qint64 got = src.read(inBuf.data(), inBuf.size());
        // Leaving the loop here keeps rc short of Z_STREAM_END, so a read error ends in a return
        // value of 1, after deflateEnd has released the stream.
        if (got < 0)
            break;
        done += got;
        z.next_in = reinterpret_cast<Bytef*>(inBuf.data());
        z.avail_in = static_cast<uInt>(got);
        // A full output buffer may mean that deflate holds more, so it is called again with an
        // emptied buffer until some room is left over. Only then is the input used up and the next
        // piece may replace it.
        do {
            z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            z.avail_out = static_cast<uInt>(outBuf.size());
            // The piece that reaches the end of the source is finished, not merely added: 10 MiB
            // is read as 4, 4 and 2, and only the third call passes Z_FINISH. An empty source is
            // finished in the first pass and still gives a complete stream.
            rc = deflate(&z, done >= n ? Z_FINISH : Z_NO_FLUSH);
            dst.write(outBuf.constData(), outBuf.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    return rc == Z_STREAM_END && dst.flush() ? 0 : 1;
}

// What every earlier reader does: one uncompress call into a buffer of the
// stored length's capacity.
int Verify(const char* source, const char* packed)
{
    const QByteArray file = ReadAll(packed);
    if (file.size() < 4)
        return 1;
    // The step through unsigned char prevents sign extension: where char is signed, byte 0x80
    // would otherwise widen to 0xFFFFFF80 and spoil the higher bytes of the length.
    const auto b = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(file[i])); };
    const int32_t length = static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
    QByteArray out(clsZlibWrapper::Capacity(length) + 1, Qt::Uninitialized);
    // Offers uncompress exactly Capacity(length) bytes; the one extra byte of the buffer is held
    // back.
    uLongf outLen = static_cast<uLongf>(out.size() - 1);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                              reinterpret_cast<const Bytef*>(file.constData()) + 4, file.size() - 4);
    // Cutting the buffer to the bytes produced lets the comparison below cover the length as well
    // as the contents.
    out.truncate(static_cast<qsizetype>(outLen));
    return rc == Z_OK && out == ReadAll(source) ? 0 : 1;
}

// Gives the child's exit code: 0 for success, 1 for failure or an exception, 2 for an unknown
// mode. For verify, out names the packed file and is read, not written. The thread count matters
// only to the modes that go through the wrapper object.
int RunChild(const std::string& mode, const char* in, const char* out, int threads)
{
    try {
        clsZlibWrapper zlib(clsZlibWrapper::DefaultChunkSize, threads);
        const QString qin = QString::fromLocal8Bit(in), qout = QString::fromLocal8Bit(out);
        if (mode == "compress-file")
            return zlib.CompressFile(qin, qout, 1) == Z_OK ? 0 : 1;
        if (mode == "decompress-file")
            return zlib.DecompressFile(qin, qout) == Z_OK ? 0 : 1;
        if (mode == "single-stream")
            return WriteSingleStream(in, out);
        if (mode == "verify")
            return Verify(in, out);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
    return 2;
}

// ok starts as false, so an Outcome returned early counts as a failed run.
struct Outcome {
    bool ok = false;
    double seconds = 0;
    double peakMiB = 0;
};

// Runs a program to its end, its standard output going to outPath when
// given (synced before the clock stops when sync is set).
Outcome Run(const std::vector<std::string>& args, const char* outPath = nullptr, bool sync = false)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    Outcome result;
    // The clock starts before the output is opened, so emptying the file left by the previous
    // round is part of the time.
    const auto start = std::chrono::steady_clock::now();
    int fd = -1;
    // Opened in this process, unlike a file opened by a spawn action, because the descriptor is
    // needed for fsync after the child has gone.
    if (outPath && (fd = ::open(outPath, O_WRONLY | O_CREAT | O_TRUNC, 0644)) < 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, STDOUT_FILENO);
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child, so earlier children do not raise the figure. If
    // the spawn failed, nothing is waited for and usage stays zero.
    const bool exited = err == 0 && wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status) &&
                        WEXITSTATUS(status) == 0;
    bool synced = true;
    if (fd >= 0) {
        if (sync)
            synced = ::fsync(fd) == 0;
        ::close(fd);
    }
    result.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // ru_maxrss is in KiB on Linux: 10240 becomes 10 MiB.
    result.peakMiB = usage.ru_maxrss / 1024.0;
    result.ok = exited && synced;
    return result;
}

// Walks the parts between colons. For "/usr/bin:/bin" the first part ends at 8 and the second runs
// from 9 to 13; at then becomes 14, past the length, and the loop ends. A missing last colon is
// covered by cutting npos down to the length.
bool OnPath(const char* program)
{
    const char* path = std::getenv("PATH");
    std::string rest = path ? path : "/usr/bin:/bin";
    for (size_t at = 0; at <= rest.size();) {
        const size_t end = std::min(rest.find(':', at), rest.size());
        const std::string candidate = rest.substr(at, end - at) + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0)
            return true;
        at = end + 1;
    }
    return false;
}

// Compares two files piece by piece, without holding either.
bool SameFiles(const std::string& a, const std::string& b)
{
    QFile fa(QString::fromStdString(a)), fb(QString::fromStdString(b));
    if (!fa.open(QIODevice::ReadOnly) || !fb.open(QIODevice::ReadOnly) || fa.size() != fb.size())
        return false;
    for (;;) {
        const QByteArray pa = fa.read(4 * MiB), pb = fb.read(4 * MiB);
        if (pa != pb)
            return false;
        // The pieces are equal at this point, so an empty one means both files ended together.
        if (pa.isEmpty())
            return true;
    }
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Prints nothing when a way has no times or lost a round. The median of the ratios can differ from
// the ratio of the medians shown beside it: {2, 6, 3} over {1, 2, 3} gives ratios 2, 3 and 1, so
// 2, while the medians give 3 / 2 = 1.5.
void PrintRatio(const char* what, const std::vector<double>& a, const std::vector<double>& b)
{
    if (a.empty() || a.size() != b.size())
        return;
    std::vector<double> perRound;
    for (size_t i = 0; i < a.size(); ++i)
        perRound.push_back(a[i] / b[i]);
    const auto [lo, hi] = std::minmax_element(perRound.begin(), perRound.end());
    std::printf("  %-44s = %.3f  (rounds %.3f..%.3f; medians %.0f ms / %.0f ms)\n", what, Median(perRound), *lo,
                *hi, Median(a) * 1e3, Median(b) * 1e3);
}

} // namespace

int main(int argc, char** argv)
{
    // A child started without a thread count gets 0, as the runs of the plain stream, verify and
    // decompress modes below do.
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "--child") == 0)
        return RunChild(argv[2], argv[3], argv[4], argc == 6 ? std::atoi(argv[5]) : 0);

    const qsizetype size = EnvNumber("ZLIB_BENCH_MIB", 1024) * MiB;
    const long long rounds = std::max(EnvNumber("ZLIB_BENCH_ROUNDS", 3), 1LL);
    const int threadsAsked = static_cast<int>(EnvNumber("ZLIB_BENCH_THREADS", 0));
    // The children receive threadsAsked unchanged, 0 included; this resolved count serves the
    // printed line and the memory limit.
    const int threads = threadsAsked > 0 ? threadsAsked : clsZlibWrapper::AvailableCores();
    const QByteArray dirEnv = qgetenv("ZLIB_BENCH_DIR");
    QTemporaryDir dir(dirEnv.isEmpty() ? QDir::tempPath() + "/zlib_parallel_bench-XXXXXX"
                                       : QString::fromLocal8Bit(dirEnv) + "/zlib_parallel_bench-XXXXXX");
    if (!dir.isValid()) {
        std::fprintf(stderr, "cannot make a temporary folder\n");
        return 1;
    }
    const std::string base = dir.path().toStdString();
    const std::string source = base + "/mixed.bin", packed = base + "/mixed.z", single = base + "/single.z",
                      restored = base + "/mixed.out", gz = base + "/mixed.gz";
    {
        // The block closes the file, and so writes out its buffer, before a child reads it.
        QFile f(QString::fromStdString(source));
        if (!f.open(QIODevice::WriteOnly)) {
            std::fprintf(stderr, "cannot write %s\n", source.c_str());
            return 1;
        }
        QByteArray piece(MiB, Qt::Uninitialized);
        // One generator has to serve all the pieces, since each continues the random sequence
        // where the last one stopped.
        zbench::MixedDataGenerator gen;
        for (qsizetype at = 0; at < size; at += MiB) {
            const qsizetype end = std::min(size, at + MiB);
            gen.Piece(piece.data(), at, end);
            if (f.write(piece.constData(), end - at) != end - at) {
                std::fprintf(stderr, "cannot write %s\n", source.c_str());
                return 1;
            }
        }
    }
    const std::string self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe")).toStdString();
    const std::string threadArg = std::to_string(threadsAsked);
    const bool havePigz = OnPath("pigz");
    std::printf("Source: %lld MiB of mixed data in %s; CompressFile with %d threads (%d cores available)\n",
                static_cast<long long>(size / MiB), base.c_str(), threads, clsZlibWrapper::AvailableCores());
    if (!havePigz)
        std::printf("pigz is not installed (apt-get install pigz): the comparison with pigz -1 is skipped.\n");

    // Made once and outside the timings; every round decompresses this same file.
    if (!Run({self, "--child", "single-stream", source, single}).ok) {
        std::fprintf(stderr, "cannot write the plain stream file\n");
        return 1;
    }

    std::vector<double> compressT, pigzT, decompressT, decompressSingleT;
    double compressPeak = 0, pigzPeak = 0, decompressPeak = 0, decompressSinglePeak = 0;
    bool allOk = true;
    // A failed run adds neither time nor peak and makes the exit code 1. The shorter list then
    // keeps PrintRatio from pairing times of different rounds.
    auto note = [&](const char* what, const Outcome& o, std::vector<double>& times, double& peak) {
        std::printf("  %-34s %8.0f ms  peak %7.1f MiB%s\n", what, o.seconds * 1e3, o.peakMiB, o.ok ? "" : "  FAILED");
        if (!o.ok) {
            allOk = false;
            return;
        }
        times.push_back(o.seconds);
        peak = std::max(peak, o.peakMiB);
    };
    for (long long round = 1; round <= rounds; ++round) {
        std::printf("Round %lld:\n", round);
        // Has to come before the parallel-made decompression of the same round, which reads this
        // packed file.
        note("CompressFile", Run({self, "--child", "compress-file", source, packed, threadArg}), compressT,
             compressPeak);
        if (havePigz)
            note("pigz -1, synced", Run({"pigz", "-1", "-c", source}, gz.c_str(), true), pigzT, pigzPeak);
        note("DecompressFile (one plain stream)", Run({self, "--child", "decompress-file", single, restored}),
             decompressSingleT, decompressSinglePeak);
        note("DecompressFile (parallel-made)", Run({self, "--child", "decompress-file", packed, restored}),
             decompressT, decompressPeak);
    }

    const bool restoredOk = SameFiles(restored, source); // the parallel-made file, restored last
    // Runs as a child because Verify holds the source and the restored bytes in memory at once.
    const bool verified = Run({self, "--child", "verify", source, packed}).ok;
    const qint64 packedSize = QFile(QString::fromStdString(packed)).size();
    const qint64 singleSize = QFile(QString::fromStdString(single)).size();
    const qint64 gzSize = havePigz ? QFile(QString::fromStdString(gz)).size() : 0;
    std::printf("\nOne uncompress call over CompressFile's stream restores the source: %s; DecompressFile "
                "does: %s\n",
                verified ? "yes" : "NO", restoredOk ? "yes" : "NO");
    std::printf("Sizes: CompressFile %.2f %%, one plain stream %.2f %%", 100.0 * packedSize / size,
                100.0 * singleSize / size);
    if (havePigz)
        std::printf(", pigz -1 %.2f %%", 100.0 * gzSize / size);
    std::printf(" of the source\n");

    std::printf("\nTime ratios, median over %lld rounds (same file, same run):\n", rounds);
    if (havePigz)
        PrintRatio("CompressFile / pigz -1 (both synced)", compressT, pigzT);
    PrintRatio("DecompressFile: parallel-made / plain stream", decompressT, decompressSingleT);

    // With 8 threads this is 32 + 32 = 64 MiB. Going over it changes only the printed word, not
    // the exit code.
    const double limit = 32.0 + 4.0 * threads;
    std::printf("\nPeak resident memory (wait4), largest over the rounds:\n");
    std::printf("  CompressFile %.1f MiB (limit 32 + 4 x %d threads = %.0f MiB: %s)\n", compressPeak, threads, limit,
                compressPeak <= limit ? "within" : "OVER");
    if (havePigz)
        std::printf("  pigz -1 %.1f MiB\n", pigzPeak);
    std::printf("  DecompressFile %.1f MiB (parallel-made), %.1f MiB (plain stream)\n", decompressPeak,
                decompressSinglePeak);
    return allOk && verified && restoredOk ? 0 : 1;
}
