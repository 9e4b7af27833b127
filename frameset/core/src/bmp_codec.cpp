#include "frameset/bmp_codec.h"

#include "frameset/exception.h"
#include "frameset/little_endian.h"
#include "frameset/memory_meter.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

constexpr uint32_t BI_RGB = 0;
constexpr uint32_t BI_RLE8 = 1;
constexpr uint32_t BI_RLE4 = 2;
constexpr uint32_t BI_BITFIELDS = 3;

constexpr size_t FileHeaderSize = 14;
constexpr size_t InfoHeaderSize = 40;
constexpr uint32_t Opaque = 0xFF000000u;

// An RLE stream can describe far more pixels than it has bytes (end of line,
// delta, end of bitmap). To keep a short file from allocating a huge image,
// an RLE image may hold at most this many pixels per byte of its data, plus
// a small allowance for tiny images.
constexpr uint64_t RlePixelsPerByte = 256;
constexpr uint64_t RleSmallImagePixels = 65536;

[[noreturn]] void Invalid()
{
    throw Exception("Bitmap image is not valid");
}

// Little-endian reads, each checked against the buffer's end.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    size_t Size() const { return FSize; }
    const uint8_t* At(size_t offset) const { return FData + offset; }

    void Need(size_t offset, size_t count) const
    {
        if (offset > FSize || count > FSize - offset)
            Invalid();
    }
    uint8_t U8(size_t offset) const
    {
        Need(offset, 1);
        return FData[offset];
    }
    uint16_t U16(size_t offset) const
    {
        Need(offset, 2);
        return LittleEndian::U16(FData + offset);
    }
    uint32_t U32(size_t offset) const
    {
        Need(offset, 4);
        return LittleEndian::U32(FData + offset);
    }
    int32_t I32(size_t offset) const { return int32_t(U32(offset)); }

private:
    const uint8_t* FData;
    size_t FSize;
};

// One colour channel of a bit-field pixel, scaled to 8 bits by rounding
// v * 255 / max, so 5-bit 31 becomes 255 and 6-bit 32 becomes 130.
class Channel {
public:
    Channel() = default;
    explicit Channel(uint32_t mask)
    {
        FMask = mask;
        if (mask == 0)
            return;
        FShift = std::countr_zero(mask);
        const uint32_t bits = uint32_t(std::popcount(mask));
        if ((uint64_t(mask) >> FShift) != (uint64_t(1) << bits) - 1)
            Invalid(); // not one run of bits
        FMax = uint32_t((uint64_t(1) << bits) - 1);
        if (bits <= 12) {
            FTable.resize(size_t(FMax) + 1);
            for (uint32_t v = 0; v <= FMax; ++v)
                FTable[v] = Scale(v);
        }
    }

    bool Present() const { return FMask != 0; }
    uint32_t Mask() const { return FMask; }

    uint8_t Get(uint32_t pixel) const
    {
        if (FMask == 0)
            return 0;
        const uint32_t v = (pixel & FMask) >> FShift;
        return FTable.empty() ? Scale(v) : FTable[v];
    }

private:
    uint8_t Scale(uint32_t v) const { return uint8_t((uint64_t(v) * 255 + FMax / 2) / FMax); }

    uint32_t FMask = 0;
    int FShift = 0;
    uint32_t FMax = 0;
    std::vector<uint8_t> FTable;
};

struct Header {
    uint32_t PixelOffset = 0;
    uint32_t InfoSize = 0;
    int64_t Width = 0;
    int64_t Height = 0; // always positive here
    bool TopDown = false;
    uint16_t BitCount = 0;
    uint32_t Compression = BI_RGB;
    uint32_t ImageSize = 0;
    uint32_t ColoursUsed = 0;
    size_t MasksEnd = 0; // first byte after the header and any masks
    std::array<uint32_t, 4> Masks{}; // red, green, blue, alpha
    bool HasAlphaMask = false;
};

Header ReadHeader(const Reader& in)
{
    Header h;
    if (in.Size() < FileHeaderSize + 4 || in.U8(0) != 'B' || in.U8(1) != 'M')
        Invalid();
    h.PixelOffset = in.U32(10);
    h.InfoSize = in.U32(14);
    switch (h.InfoSize) {
    case 12: case 40: case 52: case 56: case 108: case 124: break;
    default: Invalid();
    }
    in.Need(FileHeaderSize, h.InfoSize);
    h.MasksEnd = FileHeaderSize + h.InfoSize;

    uint16_t planes;
    if (h.InfoSize == 12) {
        // OS/2 core header: 16-bit unsigned sizes, rows always bottom-up.
        h.Width = in.U16(18);
        h.Height = in.U16(20);
        planes = in.U16(22);
        h.BitCount = in.U16(24);
        if (h.BitCount != 1 && h.BitCount != 4 && h.BitCount != 8 && h.BitCount != 24)
            Invalid();
    } else {
        h.Width = in.I32(18);
        const int32_t height = in.I32(22);
        planes = in.U16(26);
        h.BitCount = in.U16(28);
        h.Compression = in.U32(30);
        h.ImageSize = in.U32(34);
        h.ColoursUsed = in.U32(46);
        if (height == INT32_MIN)
            Invalid();
        h.TopDown = height < 0;
        h.Height = height < 0 ? -int64_t(height) : height;
    }
    if (planes != 1 || h.Width < 0)
        Invalid();

    switch (h.Compression) {
    case BI_RGB:
        if (h.BitCount != 1 && h.BitCount != 4 && h.BitCount != 8 && h.BitCount != 16 &&
            h.BitCount != 24 && h.BitCount != 32)
            Invalid();
        break;
    case BI_RLE8:
    case BI_RLE4:
        if (h.BitCount != (h.Compression == BI_RLE8 ? 8 : 4) || h.TopDown)
            Invalid();
        break;
    case BI_BITFIELDS:
        if (h.BitCount != 16 && h.BitCount != 32)
            Invalid();
        if (h.InfoSize == 40) {
            // The three masks follow the header.
            for (size_t i = 0; i < 3; ++i)
                h.Masks[i] = in.U32(h.MasksEnd + 4 * i);
            h.MasksEnd += 12;
        } else {
            for (size_t i = 0; i < 3; ++i)
                h.Masks[i] = in.U32(54 + 4 * i);
            if (h.InfoSize >= 56) {
                h.Masks[3] = in.U32(66);
                h.HasAlphaMask = h.Masks[3] != 0;
            }
        }
        {
            const uint32_t limit = h.BitCount == 32 ? 0xFFFFFFFFu : 0xFFFFu;
            uint32_t seen = 0;
            for (uint32_t m : h.Masks) {
                if ((m & ~limit) != 0 || (m & seen) != 0)
                    Invalid(); // outside the pixel or overlapping
                seen |= m;
            }
        }
        break;
    default:
        Invalid();
    }
    return h;
}

// Colour table: 2^bits entries unless the header names fewer; it must lie
// wholly between the header and the pixel data.
std::array<uint32_t, 256> ReadPalette(const Reader& in, const Header& h)
{
    std::array<uint32_t, 256> palette;
    palette.fill(Opaque); // indices beyond the table show black
    const uint32_t maxEntries = 1u << h.BitCount;
    uint32_t entries = h.ColoursUsed == 0 ? maxEntries : h.ColoursUsed;
    if (entries > maxEntries)
        Invalid();
    const size_t entrySize = h.InfoSize == 12 ? 3 : 4;
    const size_t bytes = size_t(entries) * entrySize;
    if (h.PixelOffset < h.MasksEnd || h.PixelOffset - h.MasksEnd < bytes)
        Invalid();
    in.Need(h.MasksEnd, bytes);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint8_t* p = in.At(h.MasksEnd + i * entrySize);
        palette[i] = Opaque | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
    }
    return palette;
}

#if defined(__x86_64__) || defined(__i386__)
// 24-bit pixels four at a time with one byte shuffle; a large image is
// decoded about a third faster than pixel by pixel. Every 16-byte load lies
// within the row's 3 * width bytes. Returns the pixels done.
__attribute__((target("ssse3"))) size_t Decode24Ssse3(const uint8_t* in, uint32_t* out, size_t width)
{
    const __m128i spread = _mm_setr_epi8(0, 1, 2, -1, 3, 4, 5, -1, 6, 7, 8, -1, 9, 10, 11, -1);
    const __m128i opaque = _mm_set1_epi32(int(Opaque));
    size_t x = 0;
    for (; x + 6 <= width; x += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 3 * x));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_or_si128(_mm_shuffle_epi8(v, spread), opaque));
    }
    return x;
}
#endif

// Decodes one row of an uncompressed image.
class RowDecoder {
public:
    RowDecoder(const Header& h, const std::array<uint32_t, 256>& palette)
        : FBits(h.BitCount), FPalette(palette)
    {
        if (h.Compression == BI_BITFIELDS) {
            FBitFields = true;
            for (size_t i = 0; i < 4; ++i)
                FChannels[i] = Channel(h.Masks[i]);
            FHasAlpha = h.HasAlphaMask;
        } else if (FBits == 16) {
            // Uncompressed 16 bits: 5-5-5, top bit unused.
            FBitFields = true;
            FChannels[0] = Channel(0x7C00);
            FChannels[1] = Channel(0x03E0);
            FChannels[2] = Channel(0x001F);
        } else if (FBits == 32) {
            FHasAlpha = true; // fourth byte, unless all of them are 0
        }
    }

    // True when the image has an alpha channel whose value may be all 0.
    bool HasAlpha() const { return FHasAlpha; }

    void Decode(const uint8_t* in, uint32_t* out, size_t width) const
    {
        if (FBitFields) {
            const Channel& r = FChannels[0];
            const Channel& g = FChannels[1];
            const Channel& b = FChannels[2];
            const Channel& a = FChannels[3];
            for (size_t x = 0; x < width; ++x) {
                uint32_t v;
                if (FBits == 16) {
                    v = uint32_t(in[2 * x]) | (uint32_t(in[2 * x + 1]) << 8);
                } else {
                    std::memcpy(&v, in + 4 * x, 4);
                    v = LittleEndian(v);
                }
                const uint32_t alpha = a.Present() ? a.Get(v) : 0xFFu;
                out[x] = (alpha << 24) | (uint32_t(r.Get(v)) << 16) | (uint32_t(g.Get(v)) << 8) | b.Get(v);
            }
            return;
        }
        switch (FBits) {
        case 1:
            for (size_t x = 0; x < width; ++x)
                out[x] = FPalette[(in[x >> 3] >> (7 - (x & 7))) & 1];
            break;
        case 4:
            for (size_t x = 0; x < width; ++x)
                out[x] = FPalette[(in[x >> 1] >> ((x & 1) ? 0 : 4)) & 0x0F];
            break;
        case 8:
            for (size_t x = 0; x < width; ++x)
                out[x] = FPalette[in[x]];
            break;
        case 24: {
            size_t x = 0;
#if defined(__x86_64__) || defined(__i386__)
            static const bool ssse3 = __builtin_cpu_supports("ssse3");
            if (ssse3)
                x = Decode24Ssse3(in, out, width);
#endif
            // Four bytes at a time (the fourth becomes alpha 0xFF), except for
            // the last pixel, whose fourth byte may lie past the row.
            if constexpr (std::endian::native == std::endian::little) {
                for (; x + 1 < width; ++x) {
                    uint32_t v;
                    std::memcpy(&v, in + 3 * x, 4);
                    out[x] = v | Opaque;
                }
            }
            for (; x < width; ++x) {
                const uint8_t* p = in + 3 * x;
                out[x] = Opaque | (uint32_t(p[2]) << 16) | (uint32_t(p[1]) << 8) | p[0];
            }
            break;
        }
        case 32:
            for (size_t x = 0; x < width; ++x, in += 4)
                out[x] = (uint32_t(in[3]) << 24) | (uint32_t(in[2]) << 16) | (uint32_t(in[1]) << 8) | in[0];
            break;
        }
    }

private:
    static uint32_t LittleEndian(uint32_t v)
    {
        if constexpr (std::endian::native == std::endian::big)
            return __builtin_bswap32(v);
        return v;
    }

    int FBits;
    const std::array<uint32_t, 256>& FPalette;
    bool FBitFields = false;
    bool FHasAlpha = false;
    std::array<Channel, 4> FChannels;
};

// An image whose alpha values are all 0 was written by a program that does
// not use alpha: show it opaque rather than invisible.
void MakeOpaqueIfNoAlpha(Bitmap& image)
{
    const uint32_t* px = image.Bits();
    const bool anyAlpha = std::any_of(px, px + image.PixelCount(), [](uint32_t p) { return (p >> 24) != 0; });
    if (anyAlpha || image.PixelCount() == 0)
        return;
    for (int y = 0; y < image.Height(); ++y) {
        uint32_t* line = image.ScanLine(y);
        for (int x = 0; x < image.Width(); ++x)
            line[x] |= Opaque;
    }
}

Bitmap DecodeUncompressed(const Reader& in, const Header& h)
{
    std::array<uint32_t, 256> palette{};
    if (h.BitCount <= 8) {
        palette = ReadPalette(in, h);
    } else {
        if (h.PixelOffset < h.MasksEnd)
            Invalid();
        // A colour table is optional here and not used, but a count that
        // cannot fit in the file is nonsense.
        if (h.ColoursUsed > (in.Size() - h.MasksEnd) / 4)
            Invalid();
    }

    if (h.PixelOffset > in.Size())
        Invalid();
    const RowDecoder decoder(h, palette); // refuses bad masks
    if (h.Width == 0 || h.Height == 0)
        return Bitmap();
    const uint64_t stride = ((uint64_t(h.Width) * h.BitCount + 31) / 32) * 4;
    if (uint64_t(h.Height) > (in.Size() - h.PixelOffset) / stride)
        Invalid(); // rows do not fit in the file

    Bitmap image = Bitmap::FromRows(int(h.Width), int(h.Height), [&](int y, uint32_t* out) {
        const size_t row = h.TopDown ? size_t(y) : size_t(h.Height - 1 - y);
        decoder.Decode(in.At(h.PixelOffset + row * size_t(stride)), out, size_t(h.Width));
    });
    if (decoder.HasAlpha())
        MakeOpaqueIfNoAlpha(image);
    return image;
}

Bitmap DecodeRle(const Reader& in, const Header& h)
{
    const std::array<uint32_t, 256> palette = ReadPalette(in, h);
    if (h.PixelOffset >= in.Size())
        Invalid();
    size_t length = in.Size() - h.PixelOffset;
    if (h.ImageSize != 0) {
        if (h.ImageSize > length)
            Invalid();
        length = h.ImageSize;
    }
    const uint64_t pixels = uint64_t(h.Width) * uint64_t(h.Height);
    if (pixels > RleSmallImagePixels && pixels / RlePixelsPerByte > length)
        Invalid();
    if (pixels == 0)
        return Bitmap();

    // Pixels the stream skips (delta, early end of line or bitmap) keep
    // colour 0 of the table, as on a freshly created device bitmap.
    Bitmap image(int(h.Width), int(h.Height), palette[0]);
    const Reader rle(in.At(h.PixelOffset), length);
    const bool four = h.Compression == BI_RLE4;
    const int64_t width = h.Width;
    const int64_t height = h.Height;
    int64_t x = 0;
    int64_t y = 0; // counted from the bottom row
    size_t pos = 0;
    auto put = [&](uint8_t index) {
        if (x < width && y < height)
            image.SetPixel(int(x), int(height - 1 - y), palette[index]);
        ++x;
    };
    while (y < height) {
        if (pos == length)
            Invalid(); // stream ends before the last row without end of bitmap
        const uint8_t count = rle.U8(pos);
        const uint8_t value = rle.U8(pos + 1);
        pos += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i)
                put(four ? ((i & 1) ? (value & 0x0F) : (value >> 4)) : value);
            continue;
        }
        if (value == 0) { // end of line
            x = 0;
            ++y;
        } else if (value == 1) { // end of bitmap
            break;
        } else if (value == 2) { // delta
            x += rle.U8(pos);
            y += rle.U8(pos + 1);
            pos += 2;
        } else { // absolute run of `value` pixels, padded to 16 bits
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            rle.Need(pos, bytes);
            for (int i = 0; i < value; ++i) {
                const uint8_t b = rle.U8(pos + (four ? size_t(i) / 2 : size_t(i)));
                put(four ? ((i & 1) ? (b & 0x0F) : (b >> 4)) : b);
            }
            pos += (bytes + 1) & ~size_t(1);
            if (pos > length)
                Invalid();
        }
    }
    return image;
}

void Put16(std::vector<uint8_t>& out, size_t at, uint16_t v) { LittleEndian::Put16(out.data() + at, v); }
void Put32(std::vector<uint8_t>& out, size_t at, uint32_t v) { LittleEndian::Put32(out.data() + at, v); }

} // namespace

Bitmap DecodeBmp(const uint8_t* data, size_t size)
{
    if (data == nullptr)
        Invalid();
    const Reader in(data, size);
    const Header h = ReadHeader(in);
    if (h.Width > INT32_MAX || h.Height > INT32_MAX)
        Invalid();
    // An RLE stream can end at once and still claim its full size, so the
    // size alone decides, before any pixel is allocated.
    if (h.Width * h.Height > kMaxImagePixels)
        throw Exception(QString("A bitmap of %1 by %2 pixels is too large").arg(h.Width).arg(h.Height));
    if (h.Compression == BI_RLE8 || h.Compression == BI_RLE4)
        return DecodeRle(in, h);
    return DecodeUncompressed(in, h);
}

Bitmap DecodeBmpFile(uint64_t fileSize, const std::function<void(uint64_t offset, uint8_t* to, size_t count)>& read)
{
    // The headers, masks and colour table lie in the first bytes.
    std::vector<uint8_t> head(size_t(std::min<uint64_t>(fileSize, 2048)));
    read(0, head.data(), head.size());
    if (head.size() == fileSize)
        return DecodeBmp(head.data(), head.size());
    const Reader headIn(head.data(), head.size());
    const Header h = ReadHeader(headIn);
    if (h.Width > INT32_MAX || h.Height > INT32_MAX)
        Invalid();
    const bool rowsByRows = h.Compression == BI_RGB && (h.BitCount == 24 || h.BitCount == 32);
    if (!rowsByRows) {
        MemoryMeter::Request(fileSize);
        std::vector<uint8_t> whole(static_cast<size_t>(fileSize));
        read(0, whole.data(), whole.size());
        return DecodeBmp(whole.data(), whole.size());
    }
    // The checks of the whole-file decoder, against the file's size.
    if (h.PixelOffset < h.MasksEnd || h.ColoursUsed > (fileSize - h.MasksEnd) / 4 || h.PixelOffset > fileSize)
        Invalid();
    const std::array<uint32_t, 256> palette{};
    const RowDecoder decoder(h, palette);
    if (h.Width == 0 || h.Height == 0)
        return Bitmap();
    const uint64_t stride = ((uint64_t(h.Width) * h.BitCount + 31) / 32) * 4;
    if (uint64_t(h.Height) > (fileSize - h.PixelOffset) / stride)
        Invalid();

    // Rows straight from the file into the image, a block of them at a
    // time: no copy of the whole file is ever held.
    Bitmap image;
    image.SetSizeUninitialized(int(h.Width), int(h.Height));
    const size_t rowsPerBlock = size_t(std::max<uint64_t>(1, (uint64_t(1) << 20) / stride));
    MemoryMeter::Request(stride * std::min<uint64_t>(rowsPerBlock, uint64_t(h.Height)));
    std::vector<uint8_t> block(size_t(stride) * std::min<uint64_t>(rowsPerBlock, uint64_t(h.Height)));
    for (uint64_t first = 0; first < uint64_t(h.Height); first += rowsPerBlock) {
        const uint64_t rows = std::min<uint64_t>(rowsPerBlock, uint64_t(h.Height) - first);
        read(h.PixelOffset + first * stride, block.data(), size_t(rows * stride));
        for (uint64_t r = 0; r < rows; ++r) {
            const uint64_t row = first + r;  // in file order
            const int y = int(h.TopDown ? row : uint64_t(h.Height) - 1 - row);
            decoder.Decode(block.data() + r * stride, image.ScanLine(y), size_t(h.Width));
        }
    }
    if (decoder.HasAlpha())
        MakeOpaqueIfNoAlpha(image);
    return image;
}

uint64_t EncodedBmpSize(const Bitmap& image)
{
    return FileHeaderSize + InfoHeaderSize + uint64_t(image.Width()) * uint64_t(image.Height()) * 4;
}

void WriteBmp(const Bitmap& image, const std::function<void(const uint8_t* data, size_t size)>& sink)
{
    const uint64_t width = uint64_t(image.Width());
    const uint64_t height = uint64_t(image.Height());
    const uint64_t pixelBytes = width * height * 4;
    const uint64_t offset = FileHeaderSize + InfoHeaderSize;
    if (offset + pixelBytes > 0xFFFFFFFFu)
        throw Exception("Stream write error"); // beyond what the format can hold

    std::vector<uint8_t> header(size_t(offset), 0);
    header[0] = 'B';
    header[1] = 'M';
    Put32(header, 2, uint32_t(offset + pixelBytes));
    // 6..9: two reserved 16-bit zeros
    Put32(header, 10, uint32_t(offset));
    Put32(header, 14, InfoHeaderSize);
    Put32(header, 18, uint32_t(width));
    Put32(header, 22, uint32_t(height)); // positive: rows bottom-up
    Put16(header, 26, 1);                // planes
    Put16(header, 28, 32);               // bits per pixel
    Put32(header, 30, BI_RGB);
    Put32(header, 34, uint32_t(pixelBytes));
    // 38..53: resolution 0 x 0, no colour table, all colours important
    sink(header.data(), header.size());

    // A row of 0xAARRGGBB pixels is stored as B, G, R, A bytes: on a
    // little-endian machine that is the row's memory as it stands.
    std::vector<uint8_t> row;
    if constexpr (std::endian::native != std::endian::little)
        row.resize(size_t(width) * 4);
    for (int64_t y = int64_t(height) - 1; y >= 0; --y) {
        const uint32_t* line = image.ScanLine(int(y));
        if constexpr (std::endian::native == std::endian::little) {
            sink(reinterpret_cast<const uint8_t*>(line), size_t(width) * 4);
        } else {
            for (uint64_t x = 0; x < width; ++x)
                LittleEndian::Put32(row.data() + 4 * x, line[x]);
            sink(row.data(), row.size());
        }
    }
}

std::vector<uint8_t> EncodeBmp(const Bitmap& image)
{
    std::vector<uint8_t> out;
    out.reserve(size_t(EncodedBmpSize(image)));
    WriteBmp(image, [&](const uint8_t* data, size_t size) { out.insert(out.end(), data, data + size); });
    return out;
}
