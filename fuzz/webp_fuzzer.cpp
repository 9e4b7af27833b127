#include "frameset/formats/format_rows.h"

#include <cstdint>
#include <cstdlib>

// Any input either decodes within the limits or is refused with the formats'
// own exceptions; every frame has the canvas's size.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TImageSequence images;
    try {
        images = WebpFormat().Read(data, size);
    } catch (const EInvalidImage&) {
        return 0;
    } catch (const EImageTooLarge&) {
        return 0;
    }
    if (images.Frames.empty())
        std::abort();
    const int w = images.Frames[0].Image.Width(), h = images.Frames[0].Image.Height();
    for (const TImageFrame& f : images.Frames)
        if (f.Image.Width() != w || f.Image.Height() != h)
            std::abort();
    if (int64_t(w) * h * int64_t(images.Frames.size()) > kMaxImagePixels)
        std::abort();
    return 0;
}
