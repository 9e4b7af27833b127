#include "frameset/formats/format_rows.h"

#include <stb_image.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// TGA has no signature: its 18-byte header must be plausible in every
// field, so that other content is not taken for it.
bool SniffTga(const uint8_t* data, size_t size)
{
    if (size < 18)
        return false;
    const uint8_t mapType = data[1], type = data[2], mapDepth = data[7], depth = data[16], descriptor = data[17];
    const bool mapped = type == 1 || type == 9;
    const bool known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    if (!known || mapType > 1 || (mapped && mapType != 1))
        return false;
    if (mapType == 1 && mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
        return false;
    if (mapType == 0 && (data[3] | data[4] | data[5] | data[6] | mapDepth) != 0)
        return false;
    const int width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
    const bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return width > 0 && height > 0 && depthOk && (descriptor & 0xC0) == 0;
}

// The file must be long enough for what the header declares before any
// pixel is allocated: every pixel uncompressed, or for run-length data at
// least one packet (a byte and a pixel) per 128 pixels. A short file would
// otherwise decode padded with zeros, or a few bytes claim a huge image.
bool LongEnough(const uint8_t* data, size_t size, int64_t width, int64_t height)
{
    const int type = data[2], depth = data[16];
    const int64_t mapBytes = data[1] ? int64_t(data[5] | data[6] << 8) * ((data[7] + 7) / 8) : 0;
    const int64_t pixelBytes = (depth + 7) / 8;
    const int64_t pixels = width * height;
    const int64_t needed = type >= 9 ? (pixels + 127) / 128 * (1 + pixelBytes) : pixels * pixelBytes;
    return int64_t(size) >= 18 + data[0] + mapBytes + needed;
}

struct StbFree {
    void operator()(stbi_uc* p) const { stbi_image_free(p); }
};

TImageSequence ReadTga(const uint8_t* data, size_t size)
{
    if (!SniffTga(data, size))
        throw EInvalidImage();
    const int64_t w = data[12] | data[13] << 8, h = data[14] | data[15] << 8;
    CheckImageSize(w, h);
    if (!LongEnough(data, size, w, h))
        throw EInvalidImage();
    int width = 0, height = 0, channels = 0;
    std::unique_ptr<stbi_uc, StbFree> pixels(stbi_load_from_memory(data, int(std::min<size_t>(size, INT32_MAX)), &width, &height, &channels, 4));
    if (!pixels || width != w || height != h)
        throw EInvalidImage();
    Bitmap image = Bitmap::FromRows(width, height, [&](int y, uint32_t* row) {
        const stbi_uc* in = pixels.get() + size_t(y) * size_t(width) * 4;
        for (int x = 0; x < width; ++x, in += 4)
            row[x] = uint32_t(in[3]) << 24 | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
    });
    return Still(std::move(image));
}

} // namespace

const TImageFormat& TgaFormat()
{
    static const TImageFormat f{"TGA", "TGA images (*.tga)", {".tga"}, SniffTga, ReadTga, nullptr, false};
    return f;
}
