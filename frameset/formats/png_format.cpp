/*
 * Reads and writes PNG files with libspng and supplies the PNG row of the format table. Reading
 * checks the header's size first, then decodes to RGBA bytes, row by row where the file allows it,
 * and turns them into the 0xAARRGGBB pixels of a Bitmap. Writing goes the other way, handing
 * libspng one row at a time and collecting the file in memory. Bad input ends in EInvalidImage, a
 * failed write in a plain Exception.
 */
#include "frameset/formats/png_format.h"

#include "frameset/formats/format_rows.h"

#include <spng.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr uint8_t Signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

bool SniffPng(const uint8_t* data, size_t size) { return size >= 8 && std::memcmp(data, Signature, 8) == 0; }

struct CtxDeleter {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};
using Ctx = std::unique_ptr<spng_ctx, CtxDeleter>;

void Check(int rc)
{
    if (rc != 0)
        throw EInvalidImage();
}

// R, G, B, A bytes to 0xAARRGGBB.
void RgbaToArgb(const uint8_t* in, uint32_t* out, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        uint32_t v;
        std::memcpy(&v, in + 4 * i, 4);
        // Green and alpha stay, red and blue change places. On a little-endian machine the bytes
        // 11 22 33 44 load as 0x44332211 and become 0x44112233.
        out[i] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    }
}

TImageSequence ReadPng(const uint8_t* data, size_t size)
{
    Ctx ctx(spng_ctx_new(0));
    if (!ctx)
        throw std::bad_alloc();
    // Ancillary chunks we never read may not make us allocate much.
    spng_set_chunk_limits(ctx.get(), 1u << 20, 1u << 22);
    // A wrong checksum in a critical chunk fails the read; an ancillary chunk with one is dropped.
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    // libspng keeps the pointer, so data must stay valid as long as ctx is in use.
    Check(spng_set_png_buffer(ctx.get(), data, size));
    spng_ihdr ihdr{};
    Check(spng_get_ihdr(ctx.get(), &ihdr));
    // Must come before the row and pixel buffers, whose sizes follow from the header.
    CheckImageSize(ihdr.width, ihdr.height);
    const int w = int(ihdr.width), h = int(ihdr.height);
    const size_t rowBytes = size_t(w) * 4;

    if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
        // Row by row, each converted while still in the cache.
        Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
        std::vector<uint8_t> row(rowBytes);
        Bitmap image = Bitmap::FromRows(w, h, [&](int, uint32_t* out) {
            const int rc = spng_decode_row(ctx.get(), row.data(), rowBytes);
            // SPNG_EOI comes with the last row and means success. The row number is unused:
            // libspng gives the rows in file order, so this relies on FromRows asking from the top
            // down.
            if (rc != 0 && rc != SPNG_EOI)
                throw EInvalidImage();
            RgbaToArgb(row.data(), out, size_t(w));
        });
        return Still(std::move(image));
    }
    // Interlaced passes visit every row several times: decode whole.
    size_t total = 0;
    Check(spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &total));
    std::vector<uint8_t> pixels(total);
    Check(spng_decode_image(ctx.get(), pixels.data(), total, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS));
    Bitmap image = Bitmap::FromRows(w, h, [&](int y, uint32_t* out) {
        RgbaToArgb(pixels.data() + size_t(y) * rowBytes, out, size_t(w));
    });
    return Still(std::move(image));
}

// Needs at least one frame; front() on an empty sequence is undefined.
std::vector<uint8_t> WritePng(const TImageSequence& images) { return EncodePng(images.Frames.front().Image, kPngWriteLevel); }

} // namespace

std::vector<uint8_t> EncodePng(const Bitmap& image, int level)
{
    if (image.IsEmpty())
        throw Exception("Stream write error");
    bool opaque = true;
    for (uint32_t p : image.Pixels())
        if ((p >> 24) != 0xFF) {
            opaque = false;
            break;
        }
    Ctx ctx(spng_ctx_new(SPNG_CTX_ENCODER));
    if (!ctx)
        throw std::bad_alloc();
    auto check = [](int rc) {
        // The last encoded row returns SPNG_EOI, which is no failure.
        if (rc != 0 && rc != SPNG_EOI)
            throw Exception(QString("Cannot write PNG: %1").arg(QString::fromLatin1(spng_strerror(rc))));
    };
    check(spng_set_option(ctx.get(), SPNG_ENCODE_TO_BUFFER, 1));
    check(spng_set_option(ctx.get(), SPNG_IMG_COMPRESSION_LEVEL, level));
    spng_ihdr ihdr{};
    ihdr.width = uint32_t(image.Width());
    ihdr.height = uint32_t(image.Height());
    ihdr.bit_depth = 8;
    ihdr.color_type = opaque ? SPNG_COLOR_TYPE_TRUECOLOR : SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    check(spng_set_ihdr(ctx.get(), &ihdr));
    // This only starts the encoding; the pixels follow through spng_encode_row. SPNG_FMT_PNG means
    // that rows come in the file's own layout, so they need 3 or 4 bytes a pixel to match
    // color_type. FINALIZE ends the file after the last row.
    check(spng_encode_image(ctx.get(), nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE));

    const int w = image.Width();
    const size_t channels = opaque ? 3 : 4;
    std::vector<uint8_t> row(size_t(w) * channels);
    for (int y = 0; y < image.Height(); ++y) {
        const uint32_t* in = image.ScanLine(y);
        uint8_t* out = row.data();
        for (int x = 0; x < w; ++x, out += channels) {
            const uint32_t p = in[x];
            out[0] = uint8_t(p >> 16);
            out[1] = uint8_t(p >> 8);
            out[2] = uint8_t(p);
            if (channels == 4)
                out[3] = uint8_t(p >> 24);
        }
        check(spng_encode_row(ctx.get(), row.data(), row.size()));
    }
    size_t length = 0;
    int error = 0;
    // The buffer now belongs to the caller, hence the free below once it is copied.
    void* png = spng_get_png_buffer(ctx.get(), &length, &error);
    check(error);
    if (!png)
        throw Exception("Stream write error");
    std::vector<uint8_t> bytes(static_cast<uint8_t*>(png), static_cast<uint8_t*>(png) + length);
    std::free(png);
    return bytes;
}

const TImageFormat& PngFormat()
{
    static const TImageFormat f{"PNG", "PNG images (*.png)", {".png"}, SniffPng, ReadPng, WritePng, false};
    return f;
}
