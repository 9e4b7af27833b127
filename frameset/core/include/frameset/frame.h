#pragma once

#include "frameset/bitmap.h"

#include <QString>
#include <memory>
#include <vector>

class TChild;

// One frame of a frame set: a bitmap that knows its name, the tile it was
// last drawn into, and the frame-set window that holds it (not owned).
class TXBitmap : public Bitmap {
public:
    // Loads fileName (content decides the format, not the extension). The
    // name is the file name without folder and without its last 4 characters.
    // A bitmap 0 pixels wide or high is refused as not valid.
    static std::unique_ptr<TXBitmap> CreateFromFile(const QString& fileName, TChild* child);
    // Every frame of fileName: one for a still picture, named as above;
    // one per frame of an animation, named after the file's title with a
    // running number, "walk-000", "walk-001"... The whole file is read
    // before any frame is made, so a bad file gives none.
    static std::vector<std::unique_ptr<TXBitmap>> CreateFramesFromFile(const QString& fileName, TChild* child);
    // An empty 0x0 frame; the caller sizes and fills it.
    static std::unique_ptr<TXBitmap> CreateNamed(TChild* child, const QString& name);

    // Copies the frame (or its cropped part) into the owner's view image:
    // into tile `index`, or with animating true at its own coordinates.
    void Draw(bool animating, int index);
    // Computes tile `index` into FTileRect.
    void CalcTileRect(int index);
    // Outline of crop rectangle r relative to FTileRect, by XOR.
    void DrawOutline(const TRect& r);

    QString FName;
    TRect FTileRect;
    TChild* FOwnerChild = nullptr;
};
