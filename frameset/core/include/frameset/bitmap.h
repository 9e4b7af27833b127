#pragma once

#include "frameset/rect.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The most pixels an image of the program may have: the tiled view, every
// decoded file and every picture inside a project. 16384 by 16384 is the
// largest square; 1 GiB of pixels is as much as a view can sensibly hold.
// Readers check a file's size against it before they allocate anything.
constexpr int64_t kMaxImagePixels = int64_t(1) << 28;

// Pixel image, 0xAARRGGBB per pixel, rows top-down. Stands in for the
// platform bitmap with its canvas: stretching copy, fill, XOR focus outline,
// BMP load and save. No operation ever reads or writes outside the image.
class Bitmap {
public:
    static constexpr uint32_t White = 0xFFFFFFFFu;

    Bitmap() = default;
    Bitmap(int width, int height, uint32_t fill = White);
    Bitmap(const Bitmap& other);
    Bitmap(Bitmap&& other) noexcept;
    Bitmap& operator=(const Bitmap& other);
    Bitmap& operator=(Bitmap&& other) noexcept;
    ~Bitmap();

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }

    // New size; every pixel becomes `fill`. Negative sizes count as 0.
    // Sizes beyond kMaxImagePixels throw, as does FromRows.
    void SetSize(int width, int height, uint32_t fill = White);
    // New size with undefined pixels, for a caller that writes every one of
    // them at once: clearing first would touch the memory twice.
    void SetSizeUninitialized(int width, int height);

    // The pixels of rows [first, last) become undefined, and the memory
    // they fill goes back to the system until they are written again: for
    // an image that is read once more and then drawn over.
    void DiscardRows(int first, int last);

    // Gives each of `count` images the size width by height, all from one
    // block of memory that goes when the last of them lets go of it (on
    // destruction, a move or a new pixel count). Pixels are undefined: the
    // caller writes every one. Saves an allocation and its overhead per
    // image for sets of many small frames.
    static void AllocateTogether(Bitmap* const* images, size_t count, int width, int height);

    // Lends this image's own memory to `count` images of width by height:
    // image i takes the pixels from offset + i * width * height on, as they
    // are. This image keeps its size and pixels; the memory goes with the
    // last of them all to let go. False, and nothing changes, when the
    // memory is not this image's own or the images do not fit in it.
    bool ShareOwnPixels(Bitmap* const* images, size_t count, int width, int height, size_t offset);

    uint32_t Pixel(int x, int y) const { return FData[size_t(y) * size_t(FWidth) + size_t(x)]; }
    void SetPixel(int x, int y, uint32_t c) { FData[size_t(y) * size_t(FWidth) + size_t(x)] = c; }
    uint32_t* ScanLine(int y) { return FData + size_t(y) * size_t(FWidth); }
    const uint32_t* ScanLine(int y) const { return FData + size_t(y) * size_t(FWidth); }
    // All pixels, row after row.
    const uint32_t* Bits() const { return FData; }
    size_t PixelCount() const { return size_t(FWidth) * size_t(FHeight); }
    // A copy of all pixels, for checks.
    std::vector<uint32_t> Pixels() const { return std::vector<uint32_t>(FData, FData + PixelCount()); }

    // Copies srcRect of src into dst of this image, scaling (nearest pixel)
    // when the sizes differ. Source pixels outside src read as White; the
    // destination is clipped to this image. Empty or inverted rects copy nothing.
    void CopyRect(const TRect& dst, const Bitmap& src, const TRect& srcRect);

    // Fills r, clipped to the image.
    void FillRect(const TRect& r, uint32_t color);

    // Dotted outline on the inner edge of r (right/bottom lines at Right-1,
    // Bottom-1), drawn by XOR on the colour bits: drawing it twice restores
    // every pixel. Clipped to the image.
    void DrawFocusRect(const TRect& r) { DrawFocusRect(FData, FWidth, FHeight, r); }
    // The same on `height` rows of `width` pixels at `pixels`, such as a
    // band of an image's rows.
    static void DrawFocusRect(uint32_t* pixels, int width, int height, const TRect& r);

    // BMP file I/O. Load throws Exception("Cannot open file %s") or
    // Exception("Bitmap image is not valid"); save throws
    // Exception("Cannot create file %s") or Exception("Stream write error").
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
    void LoadFromBytes(const uint8_t* data, size_t size);  // throws "Bitmap image is not valid"
    std::vector<uint8_t> SaveToBytes() const;              // a complete BMP file

    // Same size and pixels.
    bool operator==(const Bitmap& other) const;

    // Builds an image row by row, top row first, without filling it in
    // advance: fillRow(y, row) must set all `width` pixels of row y. For
    // decoders, which would otherwise write every pixel twice.
    static Bitmap FromRows(int width, int height, const std::function<void(int y, uint32_t* row)>& fillRow);

private:
    struct SharedBlock;
    void Release() noexcept;
    void Reshape(int width, int height);
    // Gives images their pixels one after the other in the block, from first on.
    static void HandOut(SharedBlock* block, uint32_t* first, Bitmap* const* images, size_t count, int width,
                        int height);
    // One word for where the pixels live, so a small frame stays small:
    // the shared block's address with the lowest bit set, or twice the
    // pixels owned at FData, which this image alone frees.
    SharedBlock* Block() const
    {
        return (FStore & 1) ? reinterpret_cast<SharedBlock*>(FStore & ~uintptr_t(1)) : nullptr;
    }
    size_t Capacity() const { return (FStore & 1) ? 0 : size_t(FStore >> 1); }

    int FWidth = 0;
    int FHeight = 0;
    uint32_t* FData = nullptr;
    uintptr_t FStore = 0;
};
