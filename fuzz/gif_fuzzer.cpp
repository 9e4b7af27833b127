#include "frameset/formats/format_rows.h"

#include <cstdint>
#include <cstdlib>

// Any input either decodes within the limits or is refused with the formats'
// own exceptions. Every frame has the screen's size; a small animation
// written again reads back with as many frames of that size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TImageSequence images;
    try {
        images = GifFormat().Read(data, size);
    } catch (const EInvalidImage&) {
        return 0;
    } catch (const EImageTooLarge&) {
        return 0;
    }
    if (images.Frames.empty() || int64_t(images.Frames.size()) > kMaxImageFrames)
        std::abort();
    const int w = images.Frames[0].Image.Width(), h = images.Frames[0].Image.Height();
    for (const TImageFrame& f : images.Frames)
        if (f.Image.Width() != w || f.Image.Height() != h || f.DelayMs < 0)
            std::abort();
    if (int64_t(w) * h * int64_t(images.Frames.size()) > kMaxImagePixels)
        std::abort();
    if (int64_t(w) * h <= 4096 && images.Frames.size() <= 4) {
        const std::vector<uint8_t> gif = GifFormat().Write(images);
        const TImageSequence back = GifFormat().Read(gif.data(), gif.size());
        if (back.Frames.size() != images.Frames.size() || back.Frames[0].Image.Width() != w ||
            back.Frames[0].Image.Height() != h || back.Plays != images.Plays)
            std::abort();
    }
    return 0;
}
