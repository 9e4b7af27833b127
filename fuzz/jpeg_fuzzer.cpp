#include "frameset/formats/format_rows.h"

#include <cstdint>
#include <cstdlib>

// Any input either decodes within the size limit or is refused with the
// formats' own exceptions; libjpeg's failures never end the program.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TImageSequence images;
    try {
        images = JpegFormat().Read(data, size);
    } catch (const EInvalidImage&) {
        return 0;
    } catch (const EImageTooLarge&) {
        return 0;
    }
    if (images.Frames.size() != 1)
        std::abort();
    const Bitmap& image = images.Frames[0].Image;
    if (image.IsEmpty() || int64_t(image.Width()) * image.Height() > kMaxImagePixels)
        std::abort();
    for (uint32_t p : image.Pixels())
        if (p >> 24 != 0xFF)
            std::abort();  // JPEG has no transparency
    return 0;
}
