#include "frameset/formats/png_format.h"

#include "frameset/formats/format_rows.h"

#include <libdeflate.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <spng.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#ifdef __linux__
#include <sys/mman.h>
#endif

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
        out[i] = (v & 0xFF00FF00u) | ((v & 0xFFu) << 16) | ((v >> 16) & 0xFFu);
    }
}

// A large scratch buffer, not zero-filled (every byte is written before
// it is read), on huge pages where the system has them: faulting in 4 KiB
// pages one by one costs as much as the filtering.
std::unique_ptr<uint8_t[]> Scratch(size_t size)
{
    std::unique_ptr<uint8_t[]> buffer(new uint8_t[size]);
#ifdef __linux__
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(buffer.get());
    const uintptr_t first = (begin + Huge - 1) & ~(Huge - 1), last = (begin + size) & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);  // a hint; failure is harmless
#endif
    return buffer;
}

uint32_t Be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

struct DecompressorDeleter {
    void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

#if !defined(__SSE2__)
uint8_t Paeth(int a, int b, int c)
{
    const int p = a + b - c;
    const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return uint8_t(pa <= pb && pa <= pc ? a : pb <= pc ? b : c);
}
#endif

#if defined(__SSE2__)
// Paeth decoding runs pixel after pixel (each needs its left neighbour),
// so the channels of one pixel go together in 16-bit lanes.
template <size_t bpp>
void UnpaethSse2(uint8_t* row, const uint8_t* prev, size_t length)
{
    const __m128i zero = _mm_setzero_si128();
    auto load = [&](const uint8_t* p) {
        int32_t v = 0;
        std::memcpy(&v, p, bpp);
        return _mm_unpacklo_epi8(_mm_cvtsi32_si128(v), zero);
    };
    auto abs16 = [&](__m128i x) { return _mm_max_epi16(x, _mm_sub_epi16(zero, x)); };
    auto pick = [](__m128i mask, __m128i yes, __m128i no) {
        return _mm_or_si128(_mm_and_si128(mask, yes), _mm_andnot_si128(mask, no));
    };
    __m128i a = zero, c = zero;
    for (size_t i = 0; i + bpp <= length; i += bpp) {
        const __m128i b = load(prev + i);
        __m128i d = load(row + i);
        __m128i pa = _mm_sub_epi16(b, c);  // p - a
        __m128i pb = _mm_sub_epi16(a, c);  // p - b
        __m128i pc = _mm_add_epi16(pa, pb);
        pa = abs16(pa);
        pb = abs16(pb);
        pc = abs16(pc);
        const __m128i smallest = _mm_min_epi16(pc, _mm_min_epi16(pa, pb));
        const __m128i nearest =
            pick(_mm_cmpeq_epi16(smallest, pa), a, pick(_mm_cmpeq_epi16(smallest, pb), b, c));
        d = _mm_add_epi8(d, nearest);
        const int32_t out = _mm_cvtsi128_si32(_mm_packus_epi16(d, d));
        std::memcpy(row + i, &out, bpp);
        a = d;
        c = b;
    }
}
#endif

// Undoes one row's filter in place; prev is the row above, unfiltered
// (all zeros for the first row). False for an unknown filter type.
bool Unfilter(uint8_t type, uint8_t* row, const uint8_t* prev, size_t length, size_t bpp)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + row[i - bpp]);
        return true;
    case 2:
        for (size_t i = 0; i < length; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        return true;
    case 3:
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + (prev[i] >> 1));
        for (size_t i = bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + ((row[i - bpp] + prev[i]) >> 1));
        return true;
    case 4:
#if defined(__SSE2__)
        if (bpp == 4)
            UnpaethSse2<4>(row, prev, length);
        else
            UnpaethSse2<3>(row, prev, length);
#else
        for (size_t i = 0; i < bpp; ++i)
            row[i] = uint8_t(row[i] + prev[i]);
        for (size_t i = bpp; i < length; ++i)
            row[i] = uint8_t(row[i] + Paeth(row[i - bpp], prev[i], prev[i - bpp]));
#endif
        return true;
    default:
        return false;
    }
}

// The form large sheets come in, 8-bit RGB or RGBA without interlacing or
// a transparent colour, decoded with libdeflate, which inflates about
// twice as fast as zlib. Anything else, or any fault, returns false and is
// left to libspng, which also gives the reason for refusing a bad file.
bool ReadPlainPng(const uint8_t* data, size_t size, Bitmap& image)
{
    if (size < 33 || Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0 ||
        libdeflate_crc32(0, data + 12, 17) != Be32(data + 29))
        return false;
    const int64_t w = Be32(data + 16), h = Be32(data + 20);
    const uint8_t depth = data[24], type = data[25];
    if (w <= 0 || h <= 0 || depth != 8 || (type != 2 && type != 6) || data[26] != 0 || data[27] != 0 || data[28] != 0)
        return false;
    CheckImageSize(w, h);
    const size_t bpp = type == 6 ? 4 : 3;
    const size_t stride = size_t(w) * bpp;

    std::vector<uint8_t> zdata;
    size_t at = 33;
    bool ended = false;
    while (!ended) {
        if (size - at < 12)
            return false;
        const uint32_t length = Be32(data + at);
        if (length > size - at - 12)
            return false;
        const uint8_t* tag = data + at + 4;
        if (libdeflate_crc32(0, tag, size_t(length) + 4) != Be32(tag + 4 + length))
            return false;
        if (std::memcmp(tag, "IDAT", 4) == 0)
            zdata.insert(zdata.end(), tag + 4, tag + 4 + length);
        else if (std::memcmp(tag, "IEND", 4) == 0)
            ended = true;
        else if (std::memcmp(tag, "tRNS", 4) == 0 || !(tag[0] & 0x20))
            return false;  // a transparent colour, or a critical chunk we do not know
        at += size_t(length) + 12;
    }
    const size_t rawSize = size_t(h) * (stride + 1);
    std::unique_ptr<uint8_t[]> raw = Scratch(rawSize);
    std::unique_ptr<libdeflate_decompressor, DecompressorDeleter> inflater(libdeflate_alloc_decompressor());
    if (!inflater)
        throw std::bad_alloc();
    size_t got = 0;
    if (libdeflate_zlib_decompress(inflater.get(), zdata.data(), zdata.size(), raw.get(), rawSize, &got) !=
            LIBDEFLATE_SUCCESS ||
        got != rawSize)
        return false;
    std::vector<uint8_t> zero(stride, 0);
    bool ok = true;
    image = Bitmap::FromRows(int(w), int(h), [&](int y, uint32_t* out) {
        uint8_t* row = raw.get() + size_t(y) * (stride + 1);
        const uint8_t* prev = y == 0 ? zero.data() : row - stride;
        if (!Unfilter(row[0], row + 1, prev, stride, bpp))
            ok = false;
        const uint8_t* in = row + 1;
        if (bpp == 4) {
            RgbaToArgb(in, out, size_t(w));
        } else {
            for (int64_t x = 0; x < w; ++x, in += 3)
                out[x] = 0xFF000000u | uint32_t(in[0]) << 16 | uint32_t(in[1]) << 8 | in[2];
        }
    });
    return ok;
}

TImageSequence ReadPng(const uint8_t* data, size_t size)
{
    {
        Bitmap image;
        if (ReadPlainPng(data, size, image))
            return Still(std::move(image));
    }
    Ctx ctx(spng_ctx_new(0));
    if (!ctx)
        throw std::bad_alloc();
    // Ancillary chunks we never read may not make us allocate much.
    spng_set_chunk_limits(ctx.get(), 1u << 20, 1u << 22);
    spng_set_crc_action(ctx.get(), SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    Check(spng_set_png_buffer(ctx.get(), data, size));
    spng_ihdr ihdr{};
    Check(spng_get_ihdr(ctx.get(), &ihdr));
    CheckImageSize(ihdr.width, ihdr.height);
    const int w = int(ihdr.width), h = int(ihdr.height);
    const size_t rowBytes = size_t(w) * 4;

    if (ihdr.interlace_method == SPNG_INTERLACE_NONE) {
        // Row by row, each converted while still in the cache.
        Check(spng_decode_image(ctx.get(), nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS | SPNG_DECODE_PROGRESSIVE));
        std::vector<uint8_t> row(rowBytes);
        Bitmap image = Bitmap::FromRows(w, h, [&](int, uint32_t* out) {
            const int rc = spng_decode_row(ctx.get(), row.data(), rowBytes);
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

std::vector<uint8_t> WritePng(const TImageSequence& images) { return EncodePng(images.Frames.front().Image, kPngWriteLevel); }

} // namespace

namespace {

struct CompressorDeleter {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void PutBe32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void PutChunk(std::vector<uint8_t>& out, const char* tag, const uint8_t* data, size_t length)
{
    PutBe32(out, uint32_t(length));
    const size_t start = out.size();
    out.insert(out.end(), tag, tag + 4);
    out.insert(out.end(), data, data + length);
    PutBe32(out, libdeflate_crc32(0, out.data() + start, length + 4));
}

// Every row as filter type 4 (Paeth) and its filtered bytes; bpp is 3
// (RGB) or 4 (RGBA). A template, so the inner loops vectorise.
template <size_t bpp>
void ToBytes(const uint32_t* in, size_t w, uint8_t* out)
{
    for (size_t x = 0; x < w; ++x, out += bpp) {
        const uint32_t p = in[x];
        out[0] = uint8_t(p >> 16);
        out[1] = uint8_t(p >> 8);
        out[2] = uint8_t(p);
        if constexpr (bpp == 4)
            out[3] = uint8_t(p >> 24);
    }
}

template <size_t bpp>
void PaethRows(const Bitmap& image, uint8_t* filtered, size_t first, size_t end)
{
    const size_t w = size_t(image.Width()), stride = w * bpp;
    std::vector<uint8_t> prevRow(stride + bpp, 0), curRow(stride + bpp, 0);  // bpp zeros left of each row
    if (first > 0)
        ToBytes<bpp>(image.ScanLine(int(first - 1)), w, prevRow.data() + bpp);
    for (size_t y = first; y < end; ++y) {
        ToBytes<bpp>(image.ScanLine(int(y)), w, curRow.data() + bpp);
        const uint8_t* cur = curRow.data() + bpp;
        const uint8_t* prev = prevRow.data() + bpp;
        uint8_t* dst = filtered + y * (stride + 1);
        dst[0] = 4;
        for (size_t i = 0; i < stride; ++i) {
            const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            dst[1 + i] = uint8_t(cur[i] - predictor);
        }
        prevRow.swap(curRow);
    }
}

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
    const size_t w = size_t(image.Width()), h = size_t(image.Height());
    const size_t bpp = opaque ? 3 : 4;
    const size_t stride = w * bpp;

    // Paeth on every row: on sprite sheets it gives nearly the size of
    // choosing per row among all filters, for a fraction of the time.
    const size_t filteredSize = h * (stride + 1);
    std::unique_ptr<uint8_t[]> filtered = Scratch(filteredSize);
    // Rows filter independently: a few threads share them.
    const size_t threads = std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 4);
    const size_t parts = std::clamp<size_t>(h / 256, 1, threads);
    std::vector<std::thread> workers;
    auto part = [&](size_t i) {
        const size_t first = h * i / parts, end = h * (i + 1) / parts;
        if (opaque)
            PaethRows<3>(image, filtered.get(), first, end);
        else
            PaethRows<4>(image, filtered.get(), first, end);
    };
    for (size_t i = 1; i < parts; ++i)
        workers.emplace_back(part, i);
    part(0);
    for (std::thread& t : workers)
        t.join();

    std::unique_ptr<libdeflate_compressor, CompressorDeleter> deflater(libdeflate_alloc_compressor(std::clamp(level, 0, 12)));
    if (!deflater)
        throw std::bad_alloc();
    const size_t bound = libdeflate_zlib_compress_bound(deflater.get(), filteredSize);
    std::unique_ptr<uint8_t[]> z = Scratch(bound);
    const size_t zsize = libdeflate_zlib_compress(deflater.get(), filtered.get(), filteredSize, z.get(), bound);
    if (zsize == 0)
        throw Exception("Stream write error");

    std::vector<uint8_t> png(Signature, Signature + 8);
    png.reserve(zsize + zsize / 65536 * 12 + 64);
    uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = uint8_t(w >> (24 - 8 * i));
        ihdr[4 + i] = uint8_t(h >> (24 - 8 * i));
    }
    ihdr[8] = 8;
    ihdr[9] = opaque ? 2 : 6;
    PutChunk(png, "IHDR", ihdr, sizeof ihdr);
    constexpr size_t ChunkBytes = size_t(1) << 20;  // decoders read IDAT in pieces of moderate size
    for (size_t at = 0; at < zsize; at += ChunkBytes)
        PutChunk(png, "IDAT", z.get() + at, std::min(ChunkBytes, zsize - at));
    PutChunk(png, "IEND", nullptr, 0);
    return png;
}

const TImageFormat& PngFormat()
{
    static const TImageFormat f{"PNG", "PNG images (*.png)", {".png"}, SniffPng, ReadPng, WritePng, false};
    return f;
}
