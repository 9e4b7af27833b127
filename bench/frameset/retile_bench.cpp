// The retile job: cut a 4096 by 4096 sheet into 65,536 tiles of 16 by 16,
// crop a border of 2 and lay the tiles out 256 per row, then export. Runs
// the frame-set core and, when Debian's Pillow is installed, a short Pillow
// script doing the same job, each in its own process, alternately, and
// prints the ratios of the medians:
//   cut + crop + tile (the import's OK with its render) / Pillow's crop-and-paste loop
//   the whole job, reading the sheet to a synced export / Pillow's whole script
//   peak memory (maximum resident set) of the two processes
// and whether both exports hold the same pixels.
//
//   retile_bench [runs]          (default 5)
//   retile_bench --job SHEET OUT (one run of the core; prints its times)
#include "frameset/bmp_codec.h"
#include "frameset/frame_set.h"
#include "frameset/import.h"
#include "frameset/parallel.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 4096 / 16 = 256 tiles a side, 65,536 in all, which is why PerRow keeps the sheet's own layout.
// The Python script repeats the tile, border and row sizes as literals, so a change here must be
// made there too.
constexpr int SheetSide = 4096;
constexpr int Tile = 16;
constexpr int Border = 2;
constexpr int PerRow = 256;
constexpr const char* Pillow = "/usr/bin/python3";  // Debian's, which sees python3-pil

// Each tile keeps 16 - 2 * 2 = 12 pixels a side, so the output is 256 * 12 = 3072 square. The row
// count rounds up: 65535 // 256 + 1 = 256. The clock starts after load(), so the printed time
// leaves out reading the sheet, and the file and its directory are both synced before the script
// ends.
const char* PillowScript = R"(import os, sys, time
from PIL import Image
src, dst = sys.argv[1], sys.argv[2]
tile, border, per_row = 16, 2, 256
sheet = Image.open(src)
sheet.load()
t0 = time.perf_counter()
cols, rows = sheet.width // tile, sheet.height // tile
n = cols * rows
inner = tile - 2 * border
out = Image.new(sheet.mode, (per_row * inner, ((n - 1) // per_row + 1) * inner), "white")
for i in range(n):
    x, y = (i % cols) * tile, (i // cols) * tile
    out.paste(sheet.crop((x + border, y + border, x + tile - border, y + tile - border)),
              ((i % per_row) * inner, (i // per_row) * inner))
t1 = time.perf_counter()
with open(dst, "wb") as f:
    out.save(f, "BMP")
    f.flush()
    os.fsync(f.fileno())
d = os.open(os.path.dirname(os.path.abspath(dst)), os.O_RDONLY)
os.fsync(d)
os.close(d)
print(t1 - t0)
)";

double Seconds(std::chrono::steady_clock::time_point from)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
}

// Returns the text after key with the blanks trimmed and the unit kept, such as "123456 kB", or an
// empty string when the file or the line is not there.
std::string Status(const char* key)
{
    FILE* f = std::fopen("/proc/self/status", "r");
    char line[256];
    std::string value;
    while (f && std::fgets(line, sizeof line, f))
        if (std::strncmp(line, key, std::strlen(key)) == 0)
            value = std::string(line + std::strlen(key));
    if (f)
        std::fclose(f);
    const size_t begin = value.find_first_not_of(" \t");
    const size_t end = value.find_last_not_of(" \t\n");
    return begin == std::string::npos ? std::string() : value.substr(begin, end - begin + 1);
}

// One run of the core, as a user does it: import the sheet, set 256 tiles a
// row and 256 rows, cropped view with a border of 2, OK, export.
int RunJob(const char* sheetPath, const char* outPath)
{
    TEnvironment env;
    TChild child(nullptr, &env, "NONAME1");
    TFrameSetSettings settings = child.Settings();
    settings.ViewMode = 1;
    settings.Crop.UseBorder = true;
    settings.Crop.Border = Border;
    // The crop is set before the import starts, so the render that comes with Confirm already
    // works with the border.
    child.LoadSettings(settings);
    TImport import(child);
    const std::string startResident = Status("VmRSS:");
    const auto begin = std::chrono::steady_clock::now();
    import.BeginImport(QString::fromLocal8Bit(sheetPath));
    import.Fields.NoInRow = QString::number(SheetSide / Tile);
    import.Fields.NoOfRows = QString::number(SheetSide / Tile);
    // The first grid (8 by 3) rounded the region down to whole tiles.
    import.Fields.Width = QString::number(SheetSide);
    import.Fields.Height = QString::number(SheetSide);
    const double load = Seconds(begin);
    import.ApplyImportValues();
    // Time since begin less the loading part, so the two phases do not overlap. The export time
    // below is split off in the same way.
    const double grid = Seconds(begin) - load;
    const std::string loadedPeak = Status("VmHWM:");
    const auto start = std::chrono::steady_clock::now();
    import.Confirm();
    // Covers Confirm alone. This is the figure compared with the script's crop-and-paste loop.
    const double cutCropTile = Seconds(start);
    const std::string cutPeak = Status("VmHWM:"), cutResident = Status("VmRSS:");
    child.ExportImage(QString::fromLocal8Bit(outPath));
    const double exportTime = Seconds(start) - cutCropTile;
    // The only thing written to standard output, because Spawn parses that as a number. The
    // optional phase report goes to stderr for the same reason.
    std::printf("%.6f\n", cutCropTile);
    if (std::getenv("RETILE_PHASES"))
        std::fprintf(stderr,
                     "load %.1f ms, grid %.1f ms, OK %.1f ms, export %.1f ms; resident at start %s, peak after "
                     "loading %s, after OK %s (resident %s), at the end %s (resident %s)\n",
                     load * 1e3, grid * 1e3, cutCropTile * 1e3, exportTime * 1e3, startResident.c_str(),
                     loadedPeak.c_str(), cutPeak.c_str(), cutResident.c_str(), Status("VmHWM:").c_str(),
                     Status("VmRSS:").c_str());
    // The import lays the frames out as they lay on the sheet: 256 a row.
    return child.FrameCount() == (SheetSide / Tile) * (SheetSide / Tile) && child.TilesPerRow() == PerRow ? 0 : 1;
}

struct Run {
    double Inner = 0;  // the timed part the program reports
    double Whole = 0;  // wall time of the process
    long PeakKiB = 0;  // maximum resident set
    bool Ok = false;
};

// Runs argv[0], which must be a path since execv does not search PATH, and collects its output,
// time and memory. Ok stays false when the pipe fails, the program cannot be started, or it ends
// by a signal or with a code other than 0.
Run Spawn(const std::vector<std::string>& argv)
{
    Run run;
    int out[2];
    if (pipe(out) != 0)
        return run;
    // Starts before fork, so Whole includes starting the program and, up to wait4, its exit.
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args;
        for (const std::string& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execv needs a null pointer at the end of the list. The other pointers refer to the
        // strings in argv, which live through the call.
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    // While the parent held a write end open, the loop below would never see the end of the
    // output.
    close(out[1]);
    std::string text;
    char buffer[256];
    // Reads to the end before waiting. Waiting first could hang if the child filled the pipe and
    // blocked.
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    // wait4 reports the usage of this one child. RUSAGE_CHILDREN would give the largest of all
    // children so far, mixing the core's peak with Pillow's.
    wait4(pid, &status, 0, &usage);
    run.Whole = Seconds(start);
    run.PeakKiB = usage.ru_maxrss;
    run.Ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    // atof stops at the newline after the number, and gives 0 when nothing was printed.
    run.Inner = std::atof(text.c_str());
    return run;
}

// Takes a copy, so the caller's order is kept. For an even count it returns the upper of the two
// middle values: 3 for 1, 2, 3, 4. An empty list gives 0.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// readlink adds no terminator, so the string is built from the returned length. On failure the
// result is empty, execv fails on it, and main stops with "core run failed".
std::string Self()
{
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

bool SamePixels(const QString& a, const QString& b)
{
    Bitmap x, y;
    x.LoadFromFile(a);
    y.LoadFromFile(b);
    // Equal sizes are required first, so the loops can use one picture's bounds for both.
    if (x.Width() != y.Width() || x.Height() != y.Height()) {
        std::printf("sizes differ: %d by %d against %d by %d\n", x.Width(), x.Height(), y.Width(), y.Height());
        return false;
    }
    for (int j = 0; j < x.Height(); ++j)
        for (int i = 0; i < x.Width(); ++i)
            if (x.Pixel(i, j) != y.Pixel(i, j)) {
                std::printf("first difference at (%d, %d): %08X against %08X\n", i, j, x.Pixel(i, j), y.Pixel(i, j));
                return false;
            }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    // Spawn starts this same program with --job. It is handled before anything else, so that
    // process makes no sheet or script and its peak memory is that of the job.
    if (argc == 4 && std::string(argv[1]) == "--job")
        return RunJob(argv[2], argv[3]);
    // Text that is not a number becomes 0 and is raised to 1, so at least one run takes place and
    // the medians have a value.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;

    QTemporaryDir dir;
    const QString sheetPath = dir.filePath("sheet.bmp");
    {
        Bitmap sheet = Bitmap::FromRows(SheetSide, SheetSide, [](int y, uint32_t* row) {
            // Each row's seed depends on y alone, so the picture is the same in whatever order the
            // rows are filled. Row 0 starts from 1, row 1 from 2654435762.
            uint32_t seed = uint32_t(y) * 2654435761u + 1;
            for (int x = 0; x < SheetSide; ++x) {
                seed = seed * 1103515245u + 12345u;
                row[x] = 0xFF000000u | (seed >> 8);
            }
        });
        sheet.SaveToFile(sheetPath);
    }
    const QString scriptPath = dir.filePath("retile.py");
    {
        // The inner block closes the file, and so flushes it, before Python is asked to read the
        // script.
        QFile script(scriptPath);
        if (!script.open(QIODevice::WriteOnly) || script.write(PillowScript) < 0)
            return 1;
    }
    // Both tests must pass: the interpreter can be executed, and importing PIL exits with 0. The
    // shell command runs only if the first holds.
    const bool havePillow =
        access(Pillow, X_OK) == 0 && std::system("/usr/bin/python3 -c 'import PIL' 2>/dev/null") == 0;
    const std::string sheet = sheetPath.toStdString();
    const std::string coreOut = dir.filePath("core.bmp").toStdString();
    const std::string pillowOut = dir.filePath("pillow.bmp").toStdString();

    std::vector<double> coreInner, coreWhole, pilInner, pilWhole, corePeak, pilPeak;
    // The two programs take turns, so a change in the machine's load falls on both. Each run
    // overwrites the same two output files, and the final comparison sees those of the last run.
    for (int r = 0; r < runs; ++r) {
        const Run core = Spawn({Self(), "--job", sheet, coreOut});
        if (!core.Ok) {
            std::fprintf(stderr, "core run failed\n");
            return 1;
        }
        coreInner.push_back(core.Inner);
        coreWhole.push_back(core.Whole);
        corePeak.push_back(double(core.PeakKiB));
        std::printf("run %d core:   cut+crop+tile %7.1f ms  whole %7.1f ms  peak %6.1f MiB\n", r + 1,
                    core.Inner * 1e3, core.Whole * 1e3, core.PeakKiB / 1024.0);
        if (havePillow) {
            const Run pil = Spawn({Pillow, scriptPath.toStdString(), sheet, pillowOut});
            if (!pil.Ok) {
                std::fprintf(stderr, "Pillow run failed\n");
                return 1;
            }
            pilInner.push_back(pil.Inner);
            pilWhole.push_back(pil.Whole);
            pilPeak.push_back(double(pil.PeakKiB));
            std::printf("run %d Pillow: crop+paste    %7.1f ms  whole %7.1f ms  peak %6.1f MiB\n", r + 1,
                        pil.Inner * 1e3, pil.Whole * 1e3, pil.PeakKiB / 1024.0);
        }
    }
    std::printf("threads: %d; medians of %d runs\n", ParallelThreads(), runs);
    std::printf("core: cut+crop+tile %.1f ms, whole job %.1f ms, peak %.1f MiB\n", Median(coreInner) * 1e3,
                Median(coreWhole) * 1e3, Median(corePeak) / 1024);
    // Pillow is optional: without it the core's own medians stand, and the exit code is still 0.
    if (!havePillow) {
        std::printf("Pillow (/usr/bin/python3 with python3-pil) not installed: no ratios\n");
        return 0;
    }
    std::printf("Pillow: crop+paste %.1f ms, whole script %.1f ms, peak %.1f MiB\n", Median(pilInner) * 1e3,
                Median(pilWhole) * 1e3, Median(pilPeak) / 1024);
    std::printf("ratio cut+crop+tile / Pillow crop+paste: %.3f (goal <= 0.1)\n", Median(coreInner) / Median(pilInner));
    std::printf("ratio whole job / Pillow whole script:   %.3f (goal <= 0.4)\n", Median(coreWhole) / Median(pilWhole));
    std::printf("ratio peak memory / Pillow peak memory:  %.3f (goal < 1)\n", Median(corePeak) / Median(pilPeak));
    // The answer is only printed. The exit code stays 0 for "NO" as well, so a script has to look
    // at the text.
    std::printf("exports hold the same pixels: %s\n",
                SamePixels(QString::fromStdString(coreOut), QString::fromStdString(pillowOut)) ? "yes" : "NO");
    return 0;
}
