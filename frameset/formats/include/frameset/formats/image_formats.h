#pragma once

#include "frameset/bitmap.h"
#include "frameset/exception.h"

#include <QString>
#include <QStringList>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

// The image formats the program reads and writes, one row each in a table:
// the format is told by the file's content, never by its name.

// Largest number of pixels one decoded file may hold, all its frames
// together: kMaxImagePixels (bitmap.h), the limit of every image. A file
// declaring more is refused before anything is allocated.
// Largest number of frames one file may hold: each frame costs memory of
// its own, however small its pictures.
constexpr int64_t kMaxImageFrames = int64_t(1) << 16;

// One picture of a file; an animated file gives several.
struct TImageFrame {
    Bitmap Image;     // 0xAARRGGBB
    int DelayMs = 0;  // how long it shows before the next one
};

// What a file holds: its frames, each composed as a viewer shows it, and
// how often the animation plays (0 for ever, 1 once, n times).
struct TImageSequence {
    std::vector<TImageFrame> Frames;
    int Plays = 0;
};

// A still picture as a sequence of one frame.
TImageSequence Still(Bitmap image);

// Thrown by a format's reader: the bytes are not a valid image of it.
class EInvalidImage : public Exception {
public:
    EInvalidImage() : Exception("The image is not valid") {}
};

// Thrown by a format's reader before allocating an image that would pass
// kMaxImagePixels.
class EImageTooLarge : public Exception {
public:
    EImageTooLarge(int64_t width, int64_t height, int64_t frames);
    int64_t Width, Height, Frames;
};

struct TImageFormat {
    const char* Name;             // "PNG", used in messages
    const char* NameFilter;       // "PNG images (*.png)"
    QStringList Extensions;       // ".png"; the first is the one written
    bool (*Sniff)(const uint8_t* data, size_t size);
    // Throws EInvalidImage or EImageTooLarge (the BMP row: the codec's own
    // Exception). Never returns an empty sequence.
    TImageSequence (*Read)(const uint8_t* data, size_t size);
    // Null when the program does not write the format. A still format
    // writes the first frame only.
    std::vector<uint8_t> (*Write)(const TImageSequence& images);
    bool WritesAnimation = false;
    // Null, or the same reader for a file of `size` bytes that read(offset,
    // to, count) copies from: it need not hold the whole file at once.
    TImageSequence (*ReadFile)(uint64_t size, const std::function<void(uint64_t offset, uint8_t* to, size_t count)>& read) =
        nullptr;
};

// Every format, in the order the file dialogs list them; BMP last.
const std::vector<TImageFormat>& ImageFormats();

// The format whose sniffer knows the bytes; BMP when none does, so that
// unknown content is refused as a bitmap.
const TImageFormat& FormatOfContent(const uint8_t* data, size_t size);

// The format written for a path's extension (compared exactly), or null.
const TImageFormat* FormatForExtension(const QString& extension);

// "All images (*.bmp *.png ...)", then each format, then "Bitmap files
// (*.bmp)": the filter of every dialog that reads images.
QString ImageReadFilter();

// Reads a file, its format told by content. Failures are Exceptions that
// name the file; a bad BMP keeps the codec's "Bitmap image is not valid".
TImageSequence ReadImageFile(const QString& path);
TImageSequence ReadImageBytes(const uint8_t* data, size_t size, const QString& fileName);

// Writes images to path in format, replacing any file of that name.
void WriteImageFile(const QString& path, const TImageSequence& images, const TImageFormat& format);
