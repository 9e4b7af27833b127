#include "frameset/bitmap.h"

#include "frameset/atomic_file.h"
#include "frameset/bmp_codec.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"

#include <QFile>
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#ifdef __linux__
#include <sys/mman.h>
#include <unistd.h>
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

// Room for `count` pixels, none of them touched yet. Large images ask for
// huge pages: faulting in 4 KiB pages one by one costs more than decoding
// or rendering the whole image.
void* AllocatePixelBytes(size_t bytes)
{
    void* p = std::malloc(bytes ? bytes : 1);
    if (!p)
        throw std::bad_alloc();
#ifdef __linux__
    constexpr uintptr_t Huge = uintptr_t(2) << 20;
    const uintptr_t begin = reinterpret_cast<uintptr_t>(p);
    const uintptr_t end = begin + bytes;
    const uintptr_t first = (begin + Huge - 1) & ~(Huge - 1);
    const uintptr_t last = end & ~(Huge - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE); // a hint; failure is harmless
#endif
    return p;
}

size_t PixelBytes(size_t count)
{
    if (count > std::numeric_limits<size_t>::max() / sizeof(uint32_t))
        throw std::bad_alloc();
    return count * sizeof(uint32_t);
}

} // namespace

// Header of a block shared by several images; their pixels follow it, a
// cache line from its start, or in memory an image lent (External).
struct alignas(16) Bitmap::SharedBlock {
    static constexpr size_t HeaderBytes = 64;
    std::atomic<size_t> Users;
    uint32_t* External = nullptr;
    uint32_t* Pixels() { return External ? External : reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(this) + HeaderBytes); }
};

Bitmap::Bitmap(int width, int height, uint32_t fill)
{
    SetSize(width, height, fill);
}

Bitmap::Bitmap(const Bitmap& other)
{
    *this = other;
}

Bitmap::Bitmap(Bitmap&& other) noexcept
    : FWidth(other.FWidth), FHeight(other.FHeight), FData(other.FData), FStore(other.FStore)
{
    other.FWidth = other.FHeight = 0;
    other.FData = nullptr;
    other.FStore = 0;
}

Bitmap& Bitmap::operator=(const Bitmap& other)
{
    if (&other == this)
        return *this;
    Reshape(other.FWidth, other.FHeight);
    if (PixelCount() > 0)
        std::memcpy(FData, other.FData, PixelBytes(PixelCount()));
    return *this;
}

Bitmap& Bitmap::operator=(Bitmap&& other) noexcept
{
    if (&other == this)
        return *this;
    Release();
    FWidth = other.FWidth;
    FHeight = other.FHeight;
    FData = other.FData;
    FStore = other.FStore;
    other.FWidth = other.FHeight = 0;
    other.FData = nullptr;
    other.FStore = 0;
    return *this;
}

Bitmap::~Bitmap()
{
    Release();
}

void Bitmap::Release() noexcept
{
    if (SharedBlock* block = Block()) {
        if (block->Users.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            uint32_t* external = block->External;
            block->~SharedBlock();
            std::free(block);
            std::free(external);
        }
    } else {
        std::free(FData);
    }
    FData = nullptr;
    FStore = 0;
}

bool Bitmap::operator==(const Bitmap& other) const
{
    return FWidth == other.FWidth && FHeight == other.FHeight &&
           (PixelCount() == 0 || std::memcmp(FData, other.FData, PixelBytes(PixelCount())) == 0);
}

// New size, pixels undefined. Keeps the memory it has when it is large
// enough (its own), or when the pixel count stays (a shared block).
void Bitmap::Reshape(int width, int height)
{
    const size_t oldCount = PixelCount();
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    const size_t count = size_t(w) * size_t(h);
    const bool keep = Block() ? count == oldCount : count <= Capacity();
    if (!keep) {
        MemoryMeter::Request(uint64_t(count) * sizeof(uint32_t));
        // The last guard: callers check sizes from files with their own message.
        if (count > size_t(kMaxImagePixels))
            throw Exception(QString("An image of %1 by %2 pixels is too large").arg(w).arg(h));
        void* p = AllocatePixelBytes(PixelBytes(count));  // before anything changes
        Release();
        FData = static_cast<uint32_t*>(p);
        FStore = uintptr_t(count) << 1;
    }
    FWidth = w;
    FHeight = h;
}

void Bitmap::SetSize(int width, int height, uint32_t fill)
{
    Reshape(width, height);
    std::fill(FData, FData + PixelCount(), fill);
}

void Bitmap::SetSizeUninitialized(int width, int height)
{
    Reshape(width, height);
}

void Bitmap::DiscardRows(int first, int last)
{
#ifdef __linux__
    first = std::clamp(first, 0, FHeight);
    last = std::clamp(last, first, FHeight);
    if (Block() || first == last)
        return;  // a shared block's pages may hold other images' pixels
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t begin = reinterpret_cast<uintptr_t>(ScanLine(first));
    const uintptr_t end = reinterpret_cast<uintptr_t>(ScanLine(last));
    const uintptr_t from = (begin + page - 1) & ~(page - 1);
    const uintptr_t to = end & ~(page - 1);
    if (to > from)
        madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);  // pages read as zero until written
#else
    (void)first;
    (void)last;
#endif
}

void Bitmap::AllocateTogether(Bitmap* const* images, size_t count, int width, int height)
{
    const int w = std::max(width, 0);
    const int h = std::max(height, 0);
    const size_t each = size_t(w) * size_t(h);
    if (count == 0)
        return;
    if (each == 0) {
        for (size_t i = 0; i < count; ++i)
            images[i]->Reshape(w, h);
        return;
    }
    if (each > size_t(kMaxImagePixels))
        throw Exception(QString("An image of %1 by %2 pixels is too large").arg(w).arg(h));
    if (each > std::numeric_limits<size_t>::max() / sizeof(uint32_t) / count)
        throw std::bad_alloc();
    MemoryMeter::Request(uint64_t(each) * count * sizeof(uint32_t));
    const size_t bytes = SharedBlock::HeaderBytes + PixelBytes(each * count);
    auto* block = new (AllocatePixelBytes(bytes)) SharedBlock{{count}};
    HandOut(block, block->Pixels(), images, count, w, h);
}

void Bitmap::HandOut(SharedBlock* block, uint32_t* first, Bitmap* const* images, size_t count, int width, int height)
{
    const size_t each = size_t(width) * size_t(height);
    for (size_t i = 0; i < count; ++i, first += each) {
        Bitmap& image = *images[i];
        image.Release();
        image.FWidth = width;
        image.FHeight = height;
        image.FData = first;
        image.FStore = reinterpret_cast<uintptr_t>(block) | 1;
    }
}

bool Bitmap::ShareOwnPixels(Bitmap* const* images, size_t count, int width, int height, size_t offset)
{
    const size_t each = size_t(std::max(width, 0)) * size_t(std::max(height, 0));
    if (Block() || FData == nullptr || count == 0 || each == 0 || offset > PixelCount() ||
        (PixelCount() - offset) / each < count)
        return false;
    void* header = std::malloc(sizeof(SharedBlock));  // before anything changes
    if (!header)
        throw std::bad_alloc();
    auto* block = new (header) SharedBlock{{count + 1}, FData};
    FStore = reinterpret_cast<uintptr_t>(block) | 1;
    HandOut(block, FData + offset, images, count, width, height);
    return true;
}

Bitmap Bitmap::FromRows(int width, int height, const std::function<void(int y, uint32_t* row)>& fillRow)
{
    Bitmap image;
    image.Reshape(width, height);
    for (int y = 0; y < image.FHeight && image.FWidth > 0; ++y)
        fillRow(y, image.ScanLine(y));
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

void Bitmap::DrawFocusRect(uint32_t* pixels, int width, int height, const TRect& r)
{
    if (r.IsEmpty())
        return;
    const int64_t left = r.Left;
    const int64_t top = r.Top;
    const int64_t right = int64_t(r.Right) - 1;   // last column of the outline
    const int64_t bottom = int64_t(r.Bottom) - 1; // last row of the outline

    // Every other pixel, counted from the rectangle's top-left corner, so
    // the pattern does not depend on where the rectangle lies: a pixel is
    // drawn when (x - left) + (y - top) is even.
    // Horizontal lines cover the corners; vertical lines only the rows in
    // between, so no pixel is toggled twice (which would cancel it).
    const Span cols = Clip(left, right + 1, width);
    auto row = [&](int64_t y) {
        if (y < 0 || y >= height || cols.Begin >= cols.End)
            return;
        uint32_t* line = pixels + size_t(y) * size_t(width);
        for (int64_t x = cols.Begin + (((cols.Begin - left) + (y - top)) & 1); x < cols.End; x += 2)
            line[x] ^= ColourBits;
    };
    row(top);
    if (bottom != top)
        row(bottom);

    const Span rows = Clip(top + 1, bottom, height);
    auto column = [&](int64_t x) {
        if (x < 0 || x >= width)
            return;
        const size_t stride = size_t(width);
        for (int64_t y = rows.Begin + (((x - left) + (rows.Begin - top)) & 1); y < rows.End; y += 2)
            pixels[size_t(y) * stride + size_t(x)] ^= ColourBits;
    };
    column(left);
    if (right != left)
        column(right);
}

void Bitmap::LoadFromFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Exception(QString("Cannot open file %1").arg(path));
    if (!file.isSequential()) {
        const uint64_t size = uint64_t(std::max<qint64>(file.size(), 0));
        *this = DecodeBmpFile(size, [&](uint64_t offset, uint8_t* to, size_t count) {
            qint64 done = 0;
            if (!file.seek(qint64(offset)))
                throw Exception(QString("Cannot open file %1").arg(path));
            while (done < qint64(count)) {
                const qint64 got = file.read(reinterpret_cast<char*>(to) + done, qint64(count) - done);
                if (got < 0)
                    throw Exception(QString("Cannot open file %1").arg(path));
                if (got == 0)
                    throw Exception("Bitmap image is not valid");  // shorter than it was
                done += got;
            }
        });
        return;
    }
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
