#pragma once

#include "frameset/bitmap.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <vector>

class TChild;

// One frame of a frame set: a bitmap with its name. The set that holds it
// is passed in where it draws: frames move between sets and into undo steps.
//
// Frames live in blocks of memory, not one allocation each: a set of tens
// of thousands of small frames would spend more on the allocator's headers
// and per-thread arenas than on the frames. CreateBlock makes the frames of
// one cut together; a frame made alone shares a block with others made
// alone. Each frame is still deleted by itself, through its unique_ptr, at
// any time and on any thread; a block goes with the last of its frames.
class TXBitmap final : public Bitmap {
public:
    class TBlockHold;

    // Every frame: a place in the block of frames made alone.
    static void* operator new(std::size_t size);
    // Gives the frame's place back to its block.
    static void operator delete(TXBitmap* frame, std::destroying_delete_t);
    // For a new-expression whose constructor threw.
    static void operator delete(void* place);

    // `count` empty 0x0 frames made together in one block, on all cores:
    // frame i is named name(i), which is called from several threads at
    // once. With `hold`, it names the frames in this order afterwards.
    static std::vector<std::unique_ptr<TXBitmap>> CreateBlock(int64_t count,
                                                              const std::function<const QString&(int64_t)>& name,
                                                              TBlockHold* hold = nullptr);

    // Loads fileName (content decides the format, not the extension). The
    // name is the file name without folder and without its last 4 characters.
    // A bitmap 0 pixels wide or high is refused as not valid.
    static std::unique_ptr<TXBitmap> CreateFromFile(const QString& fileName);
    // Every frame of fileName: one for a still picture, named as above;
    // one per frame of an animation, named after the file's title with a
    // running number, "walk-000", "walk-001"... The whole file is read
    // before any frame is made, so a bad file gives none.
    static std::vector<std::unique_ptr<TXBitmap>> CreateFramesFromFile(const QString& fileName);
    // An empty 0x0 frame; the caller sizes and fills it.
    static std::unique_ptr<TXBitmap> CreateNamed(const QString& name);
    // The same; the set it is made for is not kept (frames move between sets).
    static std::unique_ptr<TXBitmap> CreateNamed(TChild*, const QString& name) { return CreateNamed(name); }

    // Copies the frame (or its cropped part) into the view image of `set`:
    // into tile `index`, or with animating true at its own coordinates.
    // Returns the rectangle it drew into.
    TRect Draw(TChild& set, bool animating, int index) const;
    // Tile `index` of the view of `set`, for a frame of this one's size.
    TRect TileRect(TChild& set, int index) const;
    // Outline of crop rectangle r relative to `tile`, by XOR, in the view
    // image of `set`.
    static void DrawOutline(TChild& set, const TRect& tile, const TRect& r);

    QString FName;
};

// The frames of one CreateBlock call in the order they were made, for as
// long as they live: their memory stays while a hold is kept (the frames
// themselves are owned elsewhere, and Frame is valid only while frame i is
// alive). Frees nothing: the block goes with the last frame or hold.
class TXBitmap::TBlockHold {
public:
    TBlockHold() = default;
    TBlockHold(TBlockHold&& other) noexcept;
    TBlockHold& operator=(TBlockHold&& other) noexcept;
    ~TBlockHold();

    size_t Count() const { return FCount; }
    const TXBitmap* Frame(size_t i) const;
    std::vector<const TXBitmap*> Frames() const;

private:
    friend class TXBitmap;
    void* FBlock = nullptr;
    size_t FCount = 0;
};
