#include "frameset/formats/format_rows.h"
#include "frameset/formats/png_format.h"

#include <cstdint>
#include <cstdlib>

// Any input either decodes within the size limit or is refused with the
// formats' own exceptions; a decoded image written again reads back the same.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    TImageSequence images;
    try {
        images = PngFormat().Read(data, size);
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
    if (int64_t(image.Width()) * image.Height() <= (1 << 16)) {
        const std::vector<uint8_t> png = EncodePng(image, 1);
        if (!(PngFormat().Read(png.data(), png.size()).Frames.at(0).Image == image))
            std::abort();
    }
    return 0;
}
