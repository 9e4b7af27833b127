#pragma once

#include "frameset/bitmap.h"

#include <QString>
#include <memory>
#include <vector>

class TChild;

// One frame of a frame set: a bitmap with its name. The set that holds it
// is passed in where it draws: frames move between sets and into undo steps.
class TXBitmap : public Bitmap {
public:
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
