#include "frameset/bitmap.h"

#include "frameset/atomic_file.h"
#include "frameset/bmp_codec.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"

#include <QFile>
#include <algorithm>
#include <cstring>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

// Rectangle edges may lie anywhere in the 32-bit range, so all clipping and
// scaling arithmetic runs in 64 bits (128 where two spans are multiplied).
struct Span {
    int64_t Begin;
    int64_t End;
};

Span Clip(int64_t begin, int64_t end, int64_t limit)
{
    return Span{std::max<int64_t>(begin, 0), std::min<int64_t>(end, limit)};
}

// Nearest source index for destination offset i when dstLen pixels show
// srcLen pixels: the source pixel under the centre of the destination pixel.
int64_t ScaledIndex(int64_t srcBegin, int64_t i, int64_t srcLen, int64_t dstLen)
{
    const __int128 num = (__int128(2) * i + 1) * srcLen;
    return srcBegin + int64_t(num / (__int128(2) * dstLen));
}

constexpr uint32_t ColourBits = 0x00FFFFFFu;

// Room for width by height pixels, none of them touched yet. Large images
// ask for huge pages: faulting in 4 KiB pages one by one costs more than
// decoding or rendering the whole image.
std::vector<uint32_t> ReservePixels(int width, int height)
{
    const size_t count = size_t(width) * size_t(height);
    MemoryMeter::Request(uint64_t(count) * sizeof(uint32_t));
    // The last guard: callers check sizes from files with their own message.
    if (int64_t(count) > kMaxImagePixels)
        throw Exception(QString("An image of %1 by %2 pixels is too large").arg(width).arg(height));
    std::vector<uint32_t> pixels;
    pixels.reserve(count);
#ifdef __linux__
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(pixels.data());
    const uintptr_t end = begin + count * sizeof(uint32_t);
    const uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
    const uintptr_t last = end & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
    return pixels;
}

} // namespace

Bitmap::Bitmap(int width, int height, uint32_t fill)
{
    SetSize(width, height, fill);
}

void Bitmap::SetSize(int width, int height, uint32_t fill)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    const size_t count = size_t(width) * size_t(height);
    if (count > FPixels.capacity())
        FPixels = ReservePixels(width, height);  // throws before anything changed
    FWidth = width;
    FHeight = height;
    FPixels.assign(count, fill);
}

Bitmap Bitmap::FromRows(int width, int height, const std::function<void(int y, uint32_t* row)>& fillRow)
{
    Bitmap image;
    image.FWidth = std::max(width, 0);
    image.FHeight = std::max(height, 0);
    const size_t w = size_t(image.FWidth);
    image.FPixels = ReservePixels(image.FWidth, image.FHeight);
    for (int y = 0; y < image.FHeight && w > 0; ++y) {
        // Growing by one row zeroes only that row, which is still in cache
        // when fillRow overwrites it.
        image.FPixels.resize(image.FPixels.size() + w);
        fillRow(y, image.FPixels.data() + size_t(y) * w);
    }
    return image;
}

void Bitmap::CopyRect(const TRect& dst, const Bitmap& src, const TRect& srcRect)
{
    if (dst.IsEmpty() || srcRect.IsEmpty())
        return;
    if (&src == this) {
        // Rows may overlap; read from a snapshot so no pixel is read after
        // it has been written.
        const Bitmap copy = src;
        CopyRect(dst, copy, srcRect);
        return;
    }

    const int64_t dw = int64_t(dst.Right) - dst.Left;
    const int64_t dh = int64_t(dst.Bottom) - dst.Top;
    const int64_t sw = int64_t(srcRect.Right) - srcRect.Left;
    const int64_t sh = int64_t(srcRect.Bottom) - srcRect.Top;
    const Span cols = Clip(dst.Left, dst.Right, FWidth);
    const Span rows = Clip(dst.Top, dst.Bottom, FHeight);
    if (cols.Begin >= cols.End || rows.Begin >= rows.End)
        return;

    if (sw == dw && sh == dh) {
        // Same size: whole-row copies, white where the source rect leaves src.
        const int64_t dx = int64_t(srcRect.Left) - dst.Left;
        const int64_t dy = int64_t(srcRect.Top) - dst.Top;
        const Span inside = Clip(cols.Begin + dx, cols.End + dx, src.FWidth);
        for (int64_t y = rows.Begin; y < rows.End; ++y) {
            uint32_t* out = ScanLine(int(y));
            const int64_t sy = y + dy;
            if (sy < 0 || sy >= src.FHeight || inside.Begin >= inside.End) {
                std::fill(out + cols.Begin, out + cols.End, White);
                continue;
            }
            const int64_t copyBegin = inside.Begin - dx;
            const int64_t copyEnd = inside.End - dx;
            std::fill(out + cols.Begin, out + copyBegin, White);
            std::memcpy(out + copyBegin, src.ScanLine(int(sy)) + inside.Begin,
                        size_t(copyEnd - copyBegin) * sizeof(uint32_t));
            std::fill(out + copyEnd, out + cols.End, White);
        }
        return;
    }

    // Scaled copy: map every visible destination column once.
    std::vector<int64_t> srcCol(size_t(cols.End - cols.Begin));
    for (int64_t x = cols.Begin; x < cols.End; ++x) {
        const int64_t sx = ScaledIndex(srcRect.Left, x - dst.Left, sw, dw);
        srcCol[size_t(x - cols.Begin)] = (sx >= 0 && sx < src.FWidth) ? sx : -1;
    }
    for (int64_t y = rows.Begin; y < rows.End; ++y) {
        uint32_t* out = ScanLine(int(y)) + cols.Begin;
        const int64_t sy = ScaledIndex(srcRect.Top, y - dst.Top, sh, dh);
        if (sy < 0 || sy >= src.FHeight) {
            std::fill(out, out + srcCol.size(), White);
            continue;
        }
        const uint32_t* in = src.ScanLine(int(sy));
        for (size_t i = 0; i < srcCol.size(); ++i)
            out[i] = srcCol[i] >= 0 ? in[srcCol[i]] : White;
    }
}

void Bitmap::FillRect(const TRect& r, uint32_t color)
{
    const Span cols = Clip(r.Left, r.Right, FWidth);
    const Span rows = Clip(r.Top, r.Bottom, FHeight);
    if (cols.Begin >= cols.End)
        return;
    for (int64_t y = rows.Begin; y < rows.End; ++y) {
        uint32_t* line = ScanLine(int(y));
        std::fill(line + cols.Begin, line + cols.End, color);
    }
}

void Bitmap::DrawFocusRect(const TRect& r)
{
    if (r.IsEmpty())
        return;
    const int64_t left = r.Left;
    const int64_t top = r.Top;
    const int64_t right = int64_t(r.Right) - 1;   // last column of the outline
    const int64_t bottom = int64_t(r.Bottom) - 1; // last row of the outline

    // Every other pixel, counted from the rectangle's top-left corner, so
    // the pattern does not depend on where the rectangle lies.
    auto toggle = [&](int64_t x, int64_t y) {
        if (x < 0 || y < 0 || x >= FWidth || y >= FHeight)
            return;
        if (((x - left) + (y - top)) % 2 != 0)
            return;
        FPixels[size_t(y) * size_t(FWidth) + size_t(x)] ^= ColourBits;
    };
    // Horizontal lines cover the corners; vertical lines only the rows in
    // between, so no pixel is toggled twice (which would cancel it).
    const Span cols = Clip(left, right + 1, FWidth);
    for (int64_t x = cols.Begin; x < cols.End; ++x) {
        toggle(x, top);
        if (bottom != top)
            toggle(x, bottom);
    }
    const Span rows = Clip(top + 1, bottom, FHeight);
    for (int64_t y = rows.Begin; y < rows.End; ++y) {
        toggle(left, y);
        if (right != left)
            toggle(right, y);
    }
}

void Bitmap::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QString("Cannot open file %1").arg(path));
    MemoryMeter::Request(uint64_t(std::max<qint64>(file.size(), 0)));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QString("Cannot open file %1").arg(path));
    LoadFromBytes(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
}

void Bitmap::SaveToFile(const QString& path) const
{
    TAtomicFile file(path, QString("Cannot create file %1").arg(path), QStringLiteral("Stream write error"));
    WriteBmp(*this, [&](const uint8_t* data, size_t size) { file.Write(data, size); });
    file.Commit();
}

void Bitmap::LoadFromBytes(const uint8_t* data, size_t size)
{
    *this = DecodeBmp(data, size);
}

std::vector<uint8_t> Bitmap::SaveToBytes() const
{
    return EncodeBmp(*this);
}
