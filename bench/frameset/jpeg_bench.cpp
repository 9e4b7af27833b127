// Decoding a 4096x4096 JPEG (4:2:0, quality 90, libjpeg's defaults) with
// the program's reader against Qt's reader in the same run: QImageReader
// turned upright, converted to ARGB32 and copied into a Bitmap, the way the
// program read JPEG before. Once upright, once with an Exif orientation
// that turns the picture a quarter. Prints, best of 5 runs each,
//   decode ours / Qt's   (goal: at most 1)
#include "frameset/formats/format_rows.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <jpeglib.h>

namespace {

constexpr int Side = 4096;
constexpr int Runs = 5;

using Bytes = std::vector<uint8_t>;

// Smooth areas, edges and fine texture, roughly as a photo or painted
// sheet has them. libjpeg's default error handler ends the program, which
// is what a benchmark wants on a bad parameter.
Bytes MakeJpeg(int orientation)
{
    std::vector<uint8_t> rgb(size_t(Side) * Side * 3);
    for (int y = 0; y < Side; ++y)
        for (int x = 0; x < Side; ++x) {
            uint8_t* p = &rgb[(size_t(y) * Side + size_t(x)) * 3];
            const int tile = (x / 64) ^ (y / 64);
            p[0] = uint8_t(x / 16 + (tile & 1) * 60);
            p[1] = uint8_t(y / 16 + ((x * 7 + y * 3) & 15));
            p[2] = uint8_t((tile * 37) + ((x ^ y) & 7));
        }
    jpeg_compress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = c.image_height = Side;
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 90, TRUE);
    jpeg_start_compress(&c, TRUE);
    if (orientation) {
        // "Exif", a little-endian TIFF header, one entry: the orientation.
        const uint8_t exif[] = {'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,
                                0x12, 1, 3, 0, 1, 0, 0, 0, uint8_t(orientation), 0, 0, 0, 0, 0, 0, 0};
        jpeg_write_marker(&c, JPEG_APP0 + 1, exif, sizeof exif);
    }
    while (c.next_scanline < c.image_height) {
        JSAMPROW row = &rgb[size_t(c.next_scanline) * Side * 3];
        jpeg_write_scanlines(&c, &row, 1);
    }
    jpeg_finish_compress(&c);
    jpeg_destroy_compress(&c);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

Bitmap ReadWithQt(const Bytes& bytes)
{
    QByteArray data = QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "jpeg");
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);
    reader.setAllocationLimit(1024);
    const QImage image = reader.read().convertToFormat(QImage::Format_ARGB32);
    return Bitmap::FromRows(image.width(), image.height(), [&](int y, uint32_t* row) {
        std::memcpy(row, image.constScanLine(y), size_t(image.width()) * 4);
    });
}

std::vector<double> Times(const std::function<Bitmap()>& read, Bitmap& last)
{
    std::vector<double> t;
    for (int i = 0; i < Runs; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        last = read();
        t.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return t;
}

void Print(const char* label, const std::vector<double>& t)
{
    std::printf("  %-6s", label);
    for (double s : t)
        std::printf(" %7.1f", s * 1000);
    std::printf("  ms\n");
}

} // namespace

int main()
{
    bool same = true;
    for (int orientation : {0, 6}) {
        const Bytes file = MakeJpeg(orientation);
        Bitmap ours, qt;
        const std::vector<double> tOurs =
            Times([&] { return std::move(JpegFormat().Read(file.data(), file.size()).Frames.at(0).Image); }, ours);
        const std::vector<double> tQt = Times([&] { return ReadWithQt(file); }, qt);
        std::printf("%s, %zu bytes:\n", orientation ? "turned a quarter (Exif 6)" : "upright", file.size());
        Print("ours", tOurs);
        Print("Qt's", tQt);
        const double best = *std::min_element(tOurs.begin(), tOurs.end());
        const double baseline = *std::min_element(tQt.begin(), tQt.end());
        std::printf("decode ours / Qt's: %.3f (goal: at most 1)%s\n", best / baseline,
                    ours == qt ? "" : "  PIXELS DIFFER");
        same = same && ours == qt;
    }
    return same ? 0 : 1;
}
