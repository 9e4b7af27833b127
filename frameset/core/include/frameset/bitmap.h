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

    int Width() const { return FWidth; }
    int Height() const { return FHeight; }
    bool IsEmpty() const { return FWidth == 0 || FHeight == 0; }

    // New size; every pixel becomes `fill`. Negative sizes count as 0.
    // Sizes beyond kMaxImagePixels throw, as does FromRows.
    void SetSize(int width, int height, uint32_t fill = White);

    uint32_t Pixel(int x, int y) const { return FPixels[size_t(y) * size_t(FWidth) + size_t(x)]; }
    void SetPixel(int x, int y, uint32_t c) { FPixels[size_t(y) * size_t(FWidth) + size_t(x)] = c; }
    uint32_t* ScanLine(int y) { return FPixels.data() + size_t(y) * size_t(FWidth); }
    const uint32_t* ScanLine(int y) const { return FPixels.data() + size_t(y) * size_t(FWidth); }
    const std::vector<uint32_t>& Pixels() const { return FPixels; }

    // Copies srcRect of src into dst of this image, scaling (nearest pixel)
    // when the sizes differ. Source pixels outside src read as White; the
    // destination is clipped to this image. Empty or inverted rects copy nothing.
    void CopyRect(const TRect& dst, const Bitmap& src, const TRect& srcRect);

    // Fills r, clipped to the image.
    void FillRect(const TRect& r, uint32_t color);

    // Dotted outline on the inner edge of r (right/bottom lines at Right-1,
    // Bottom-1), drawn by XOR on the colour bits: drawing it twice restores
    // every pixel. Clipped to the image.
    void DrawFocusRect(const TRect& r);

    // BMP file I/O. Load throws Exception("Cannot open file %s") or
    // Exception("Bitmap image is not valid"); save throws
    // Exception("Cannot create file %s") or Exception("Stream write error").
    void LoadFromFile(const QString& path);
    void SaveToFile(const QString& path) const;
    void LoadFromBytes(const uint8_t* data, size_t size);  // throws "Bitmap image is not valid"
    std::vector<uint8_t> SaveToBytes() const;              // a complete BMP file

    bool operator==(const Bitmap&) const = default;

    // Builds an image row by row, top row first, without filling it in
    // advance: fillRow(y, row) must set all `width` pixels of row y. For
    // decoders, which would otherwise write every pixel twice.
    static Bitmap FromRows(int width, int height, const std::function<void(int y, uint32_t* row)>& fillRow);

private:
    int FWidth = 0;
    int FHeight = 0;
    std::vector<uint32_t> FPixels;
};
