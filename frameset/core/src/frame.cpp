/*
 * Gives TXBitmap objects their memory, makes them singly, in blocks or from image files, and draws
 * them into a TChild's image. Memory comes in blocks with one atomic count, which operator new,
 * CreateBlock and TBlockHold add to, and which each delete or dropped hold takes from; the last
 * one frees the whole block. Frames made alone share a current chunk behind a lock, while
 * CreateBlock sizes one block for its frames and fills it in parallel. Drawing picks a source
 * rectangle from the view settings and places it either at its own coordinates or in a grid of
 * tiles.
 */
#include "frameset/frame.h"

#include "frameset/frame_set.h"
#include "frameset/formats/image_formats.h"
#include "frameset/memory_meter.h"
#include "frameset/parallel.h"
#include "frameset/utilities.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace {

// A block is whole chunks of ChunkBytes, the first aligned to ChunkBytes, so
// a frame finds the head of its chunk from its own address. Every chunk's
// head names the block's first chunk, whose head counts the frames and
// holds that still use the block.
constexpr uintptr_t ChunkBytes = 64 * 1024;

struct Head {
    Head(Head* first, size_t live) : First(first), Live(live) {}
    Head* First;
    std::atomic<size_t> Live;
};
// The head's size rounded up to a multiple of the frame's alignment, so the first frame after it
// is aligned: 16 bytes with an alignment of 32 would take 32.
constexpr size_t HeadBytes = (sizeof(Head) + alignof(TXBitmap) - 1) / alignof(TXBitmap) * alignof(TXBitmap);
constexpr size_t PerChunk = (ChunkBytes - HeadBytes) / sizeof(TXBitmap);
static_assert(PerChunk > 0);

// Needs at least one frame: with 0 the chunk count less one would wrap around. If PerChunk were
// 100, 250 frames would take 3 chunks, the last with room for 50.
Head* NewBlock(size_t frames, size_t live)
{
    const size_t chunks = (frames + PerChunk - 1) / PerChunk;
    // The last chunk only as long as its frames need.
    const size_t bytes = (chunks - 1) * ChunkBytes + HeadBytes + (frames - (chunks - 1) * PerChunk) * sizeof(TXBitmap);
    MemoryMeter::Request(bytes);
    char* base = static_cast<char*>(::operator new(bytes, std::align_val_t(ChunkBytes)));
    Head* first = reinterpret_cast<Head*>(base);
    for (size_t c = 0; c < chunks; ++c)
        new (base + c * ChunkBytes) Head(first, c == 0 ? live : 0);
    return first;
}

// With a PerChunk of 100, frame 250 would lie in chunk 2 at slot 50. No frame straddles two
// chunks, which BlockOf relies on.
void* Place(Head* first, size_t i)
{
    return reinterpret_cast<char*>(first) + (i / PerChunk) * ChunkBytes + HeadBytes + (i % PerChunk) * sizeof(TXBitmap);
}

// Clearing the low 16 bits of the address gives the head of the chunk it lies in, and that head
// leads to the block's first.
Head* BlockOf(const void* place)
{
    return reinterpret_cast<const Head*>(reinterpret_cast<uintptr_t>(place) & ~(ChunkBytes - 1))->First;
}

void ReleaseBlock(Head* first) noexcept
{
    // Release and acquire together make what other threads did to their frames visible before the
    // memory is freed.
    if (first->Live.fetch_sub(1, std::memory_order_acq_rel) == 1)
        ::operator delete(first, std::align_val_t(ChunkBytes));
}

// Frames made alone are placed one after the other in the current chunk;
// a full chunk is left to its frames.
struct LooseFrames {
    // Guards Chunk and Used. Deletes don't take it; they only touch the atomic count.
    std::mutex Lock;
    Head* Chunk = nullptr;  // holds one count of its own
    // Slots handed out from Chunk. It doesn't go down on a delete, so a freed slot is not used
    // again.
    size_t Used = 0;
};

LooseFrames& Loose()
{
    static LooseFrames* const loose = new LooseFrames;  // outlives every frame
    return *loose;
}

}  // namespace

void* TXBitmap::operator new(std::size_t size)
{
    // Slots fit exactly one TXBitmap, so a larger derived class can't be placed here.
    if (size != sizeof(TXBitmap))
        throw std::bad_alloc();
    LooseFrames& loose = Loose();
    const std::lock_guard<std::mutex> lock(loose.Lock);
    if (!loose.Chunk || loose.Used == PerChunk) {
        // Made before the old chunk is let go: if this throws, the current chunk and its count are
        // unchanged.
        Head* fresh = NewBlock(PerChunk, 1);
        if (loose.Chunk)
            ReleaseBlock(loose.Chunk);
        loose.Chunk = fresh;
        loose.Used = 0;
    }
    loose.Chunk->Live.fetch_add(1, std::memory_order_relaxed);
    return Place(loose.Chunk, loose.Used++);
}

void TXBitmap::operator delete(TXBitmap* frame, std::destroying_delete_t)
{
    // Looked up first, and the count given back last, since the destructor still needs the block's
    // memory.
    Head* block = BlockOf(frame);
    frame->~TXBitmap();
    ReleaseBlock(block);
}

// Called when a constructor throws inside a new expression: there is no frame to destroy, only the
// count to return.
void TXBitmap::operator delete(void* place) { ReleaseBlock(BlockOf(place)); }

// Frame i gets name(i) and slot i. The name function may be called from several threads at once,
// in no fixed order. A count of 0 or less gives no frames and an empty hold.
std::vector<std::unique_ptr<TXBitmap>> TXBitmap::CreateBlock(int64_t count,
                                                             const std::function<const QString&(int64_t)>& name,
                                                             TBlockHold* hold)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    if (hold)
        *hold = TBlockHold();
    if (count <= 0)
        return frames;
    frames.resize(size_t(count));
    // All counts are taken up front, so the threads below need not touch the shared counter.
    Head* block = NewBlock(size_t(count), size_t(count) + (hold ? 1 : 0));
    // On all cores: the block's pages are new, and their first touch is
    // most of the work.
    try {
        ParallelFor(count, 4096, [&](int64_t first, int64_t last) {
            for (int64_t i = first; i < last; ++i) {
                frames[size_t(i)].reset(::new (Place(block, size_t(i))) TXBitmap());
                frames[size_t(i)]->FName = name(i);
            }
        });
    } catch (...) {
        // The frames made go with `frames`; the others and the hold give
        // their counts back here.
        for (const std::unique_ptr<TXBitmap>& frame : frames)
            if (!frame)
                ReleaseBlock(block);
        if (hold)
            ReleaseBlock(block);
        throw;
    }
    if (hold) {
        hold->FBlock = block;
        hold->FCount = size_t(count);
    }
    return frames;
}

TXBitmap::TBlockHold::TBlockHold(TBlockHold&& other) noexcept
    : FBlock(std::exchange(other.FBlock, nullptr)), FCount(std::exchange(other.FCount, 0))
{
}

TXBitmap::TBlockHold& TXBitmap::TBlockHold::operator=(TBlockHold&& other) noexcept
{
    // The block held before passes to other and is released when that is destroyed, at once for a
    // temporary.
    std::swap(FBlock, other.FBlock);
    std::swap(FCount, other.FCount);
    return *this;
}

TXBitmap::TBlockHold::~TBlockHold()
{
    if (FBlock)
        ReleaseBlock(static_cast<Head*>(FBlock));
}

// Needs a hold with a block and i below FCount. The hold keeps the memory, not the frame: once the
// frame is deleted the pointer is only an address, though no newer frame can take it while the
// hold lasts.
const TXBitmap* TXBitmap::TBlockHold::Frame(size_t i) const
{
    return static_cast<const TXBitmap*>(Place(static_cast<Head*>(FBlock), i));
}

std::vector<const TXBitmap*> TXBitmap::TBlockHold::Frames() const
{
    std::vector<const TXBitmap*> frames(FCount);
    for (size_t i = 0; i < FCount; ++i)
        frames[i] = Frame(i);
    return frames;
}

std::unique_ptr<TXBitmap> TXBitmap::CreateFromFile(const QString& fileName)
{
    // Of several frames the first is kept; the others are freed with the temporary vector.
    return std::move(CreateFramesFromFile(fileName).front());
}

std::vector<std::unique_ptr<TXBitmap>> TXBitmap::CreateFramesFromFile(const QString& fileName)
{
    TImageSequence images = ReadImageFile(fileName);
    std::vector<std::unique_ptr<TXBitmap>> frames;
    if (images.Frames.size() == 1) {
        QString name = ExtractFileName(fileName);
        name.chop(4);  // "whatever they are": x.jpeg gives "x."
        frames.push_back(CreateNamed(name));
        // Only the Bitmap part is assigned, so the name just set stays.
        static_cast<Bitmap&>(*frames.back()) = std::move(images.Frames.front().Image);
        return frames;
    }
    // Three digits, more when the file has more frames than they count.
    const QString title = NameWithoutExt(fileName);
    // 1000 frames end at 999 and keep three digits; 1001 frames need four.
    int digits = 3;
    for (size_t n = 1000; n < images.Frames.size(); n *= 10)
        ++digits;
    for (size_t i = 0; i < images.Frames.size(); ++i) {
        frames.push_back(CreateNamed(title + "-" + ZeroPadded(int32_t(i), digits)));
        static_cast<Bitmap&>(*frames.back()) = std::move(images.Frames[i].Image);
    }
    return frames;
}

std::unique_ptr<TXBitmap> TXBitmap::CreateNamed(const QString& name)
{
    auto frame = std::make_unique<TXBitmap>();
    frame->FName = name;
    return frame;
}

TRect TXBitmap::Draw(TChild& w, bool animating, int index) const
{
    TRect source{0, 0, Width(), Height()};
    if (w.ViewMode() == 1) {
        if (w.UseBorder()) {
            const int32_t b = w.Border();
            source = TRect{b, b, Saturate(int64_t(Width()) - b), Saturate(int64_t(Height()) - b)};
        } else {
            source = w.GetCropRect();
        }
    }
    // When animating, the part is drawn at the same coordinates it has in the frame, not moved to
    // the origin.
    const TRect dest = animating ? source : TileRect(w, index);
    w.FImage.CopyRect(dest, *this, source);
    return dest;
}

// Tiles fill rows from the left: with 3 per row and 100 by 50 tiles, index 7 is column 1, row 2,
// giving 100, 100, 200, 150. TilesPerRow must not be 0.
TRect TXBitmap::TileRect(TChild& w, int index) const
{
    int64_t tw = Width();
    int64_t th = Height();
    if (w.ViewMode() == 1) {
        const TRect crop = w.GetCropRect();
        tw = crop.Width();
        th = crop.Height();
    }
    const int k = w.TilesPerRow();
    const int64_t p = index % k;
    const int64_t q = index / k;
    return TRect{Saturate(p * tw), Saturate(q * th), Saturate(p * tw + tw), Saturate(q * th + th)};
}

// r is relative to the tile's top left corner. The sums are made in 64 bits, so they can't
// overflow before Saturate.
void TXBitmap::DrawOutline(TChild& w, const TRect& tile, const TRect& r)
{
    const int32_t L = tile.Left;
    const int32_t T = tile.Top;
    w.FImage.DrawFocusRect(TRect{Saturate(int64_t(L) + r.Left), Saturate(int64_t(T) + r.Top),
                                 Saturate(int64_t(L) + r.Right), Saturate(int64_t(T) + r.Bottom)});
}
