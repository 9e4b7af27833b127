// Decoding and encoding a 4096x4096 RGBA PNG against Pillow's default
// (Debian's python3-pil) in the same run, or against libpng's plain read
// and write when no Python with Pillow is found. The picture: 65,536 tiles
// of 16 by 16, gradients, flat areas and graded alpha. Prints
//   decode ours / baseline   (goal: at most 1)
//   encode baseline / ours   (goal: at least 2)
//   size ours / baseline     (goal: at most 1.3)
#include "frameset/formats/format_rows.h"
#include "frameset/formats/png_format.h"

#include <png.h>

#include <QByteArray>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

namespace {

constexpr int Side = 4096;
constexpr int Runs = 5;

Bitmap Sheet()
{
    return Bitmap::FromRows(Side, Side, [](int y, uint32_t* row) {
        for (int x = 0; x < Side; ++x) {
            // Tiles are numbered row by row, 256 to a row. Pixel x = 35, y = 20 lies in tile 1 *
            // 256 + 2 = 258 at u = 3, v = 4, and 258 % 5 = 3 makes it transparent.
            const int tile = (y / 16) * (Side / 16) + x / 16;
            const int u = x % 16, v = y % 16;
            uint32_t a = 255, r, g, b;
            switch (tile % 5) {
            case 0: r = uint32_t(u * 16), g = uint32_t(v * 16), b = uint32_t(tile & 0xFF); break;  // gradient
            case 1: r = g = b = uint32_t((tile * 37) & 0xFF); break;                              // flat
            // The multiplier spreads the greys of neighbouring flat tiles: tile 6 gets 6 * 37 =
            // 222, and larger products wrap at 256 through the mask.
            case 2: r = 200, g = uint32_t((u + v) * 8), b = 40, a = uint32_t(v * 17); break;       // graded alpha
            // Alpha runs from 0 in the top row of the tile to 15 * 17 = 255 in the bottom row,
            // while the colour stays set even where alpha is 0.
            case 3: r = g = b = 0, a = 0; break;                                                   // transparent
            default: r = uint32_t(255 - u * 15), g = 128, b = uint32_t(v * 15); break;
            }
            // Packs without masks, so each case above must keep its channels within 0 to 255. The
            // largest products are 15 * 16 = 240, 30 * 8 = 240 and 15 * 17 = 255.
            row[x] = a << 24 | r << 16 | g << 8 | b;
        }
    });
}

// Returns the shortest of the runs in seconds, since other load on the machine can only add time.
// f is called Runs times, so it must be repeatable, and what it leaves in captured variables comes
// from the last call.
double Best(const std::function<void()>& f)
{
    double best = 1e30;
    for (int i = 0; i < Runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
}

// Shifts rather than copies memory, so the byte order is R, G, B, A on any machine: 0x80112233
// becomes 11 22 33 80. Both baselines take their pixels in this order.
std::vector<uint8_t> Rgba(const Bitmap& image)
{
    std::vector<uint8_t> out(image.Pixels().size() * 4);
    size_t i = 0;
    for (uint32_t p : image.Pixels()) {
        out[i++] = uint8_t(p >> 16);
        out[i++] = uint8_t(p >> 8);
        out[i++] = uint8_t(p);
        out[i++] = uint8_t(p >> 24);
    }
    return out;
}

// Times are in seconds for the best run, Size is the encoded file in bytes.
struct Baseline {
    QString Name;
    double Encode = 0, Decode = 0;
    size_t Size = 0;
};

// Times Pillow in a Python of its own: the same raw pixels saved with
// save()'s defaults, and our file opened and loaded.
bool RunPillow(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& ours, Baseline& out)
{
    QTemporaryDir dir;
    const QString raw = dir.filePath("sheet.rgba"), png = dir.filePath("ours.png");
    // fclose stands first in the return so that the file is closed even after a short write. Its
    // result counts too, because buffered bytes may fail only when they are flushed there.
    auto dump = [](const QString& path, const std::vector<uint8_t>& bytes) {
        FILE* f = std::fopen(path.toLocal8Bit().constData(), "wb");
        if (!f)
            return false;
        const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
        return std::fclose(f) == 0 && ok;
    };
    if (!dump(raw, rgba) || !dump(png, ours))
        return false;
    const QString script = QString(R"(
import io, sys, time
from PIL import Image
raw, png, side, runs = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
im = Image.frombytes("RGBA", (side, side), open(raw, "rb").read())
enc, size = 1e30, 0
for _ in range(runs):
    b = io.BytesIO(); t = time.perf_counter(); im.save(b, "PNG"); enc = min(enc, time.perf_counter() - t); size = len(b.getvalue())
data = open(png, "rb").read()
dec = 1e30
for _ in range(runs):
    t = time.perf_counter(); Image.open(io.BytesIO(data)).load(); dec = min(dec, time.perf_counter() - t)
print(enc, dec, size)
)");
    // Tries the system's Python first and then whichever python3 the PATH gives. An interpreter
    // that cannot start, lacks Pillow or fails in the script is passed over.
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStringLiteral("python3")}) {
        QProcess p;
        // With -c the script's own sys.argv[0] is "-c", so the raw file arrives as sys.argv[1],
        // the PNG as 2, the side as 3 and the number of runs as 4.
        p.start(python, {"-c", script, raw, png, QString::number(Side), QString::number(Runs)});
        // The limit is in milliseconds, ten minutes for all the runs together. A program that
        // failed to start also returns false here.
        if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
            continue;
        const QStringList v = QString::fromLatin1(p.readAllStandardOutput()).split(' ', Qt::SkipEmptyParts);
        if (v.size() != 3)
            continue;
        // The order follows the script's print: encode, decode, size. out is written only on
        // success, so the caller can fall back with it untouched.
        out = Baseline{"Pillow (" + python + ")", v[0].toDouble(), v[1].toDouble(), size_t(v[2].toULongLong())};
        return true;
    }
    return false;
}

Baseline RunLibpng(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& ours)
{
    Baseline out{"libpng defaults"};
    std::vector<uint8_t> written;
    out.Encode = Best([&] {
        written.clear();
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        image.width = Side;
        image.height = Side;
        image.format = PNG_FORMAT_RGBA;
        png_alloc_size_t size = 0;
        png_image_write_get_memory_size(image, size, 0, rgba.data(), 0, nullptr);
        written.resize(size);
        // size goes in as the room in the buffer and comes back as the bytes written, which the
        // resize below uses. The row stride of 0 means tightly packed rows.
        png_image_write_to_memory(&image, written.data(), &size, 0, rgba.data(), 0, nullptr);
        written.resize(size);
    });
    out.Size = written.size();
    // Allocated once outside the timed call, so the decode time does not include getting this
    // memory.
    std::vector<uint8_t> pixels(rgba.size());
    out.Decode = Best([&] {
        png_image image{};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, ours.data(), ours.size());
        // Must be set after the begin call, which fills in the format found in the file.
        // finish_read then converts to the one requested here.
        image.format = PNG_FORMAT_RGBA;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    });
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const Bitmap sheet = Sheet();
    std::vector<uint8_t> ours;
    const double encode = Best([&] { ours = EncodePng(sheet, kPngWriteLevel); });
    // Each run checks the round trip and aborts on a difference, so no figure is printed for a
    // decoder that returns other pixels.
    const double decode = Best([&] {
        const TImageSequence s = PngFormat().Read(ours.data(), ours.size());
        if (!(s.Frames.at(0).Image == sheet))
            std::abort();
    });
    if (argc > 1) {  // keep our file for a look
        if (FILE* f = std::fopen(argv[1], "wb")) {
            std::fwrite(ours.data(), 1, ours.size(), f);
            std::fclose(f);
        }
    }
    const std::vector<uint8_t> rgba = Rgba(sheet);
    Baseline base;
    // Pillow is preferred. libpng is timed only when neither Python gave a usable result.
    if (!RunPillow(rgba, ours, base))
        base = RunLibpng(rgba, ours);

    std::printf("4096x4096 RGBA PNG, best of %d runs; baseline: %s\n", Runs, qPrintable(base.Name));
    std::printf("ours:     encode %.3f s (level %d), decode %.3f s, %zu bytes\n", encode, kPngWriteLevel, decode, ours.size());
    std::printf("baseline: encode %.3f s, decode %.3f s, %zu bytes\n", base.Encode, base.Decode, base.Size);
    // The smallest setting once only: it takes many seconds.
    const auto t0 = std::chrono::steady_clock::now();
    const std::vector<uint8_t> smallest = EncodePng(sheet, 12);
    const double slowest = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    std::printf("ours at the smallest level (12): encode %.3f s, %zu bytes; level %d costs %.2fx the size, saves %.1fx the time\n",
                slowest, smallest.size(), kPngWriteLevel, double(ours.size()) / double(smallest.size()), slowest / encode);
    std::printf("decode ours / baseline   %.2f  (goal <= 1)\n", decode / base.Decode);
    // Turned round against the decode ratio, so here a larger number is better: 2.0 s for the
    // baseline and 0.5 s for ours print 4.00.
    std::printf("encode baseline / ours   %.2f  (goal >= 2)\n", base.Encode / encode);
    std::printf("size ours / baseline     %.2f  (goal <= 1.3)\n", double(ours.size()) / double(base.Size));
    return 0;
}
