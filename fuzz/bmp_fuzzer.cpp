#include "frameset/bitmap.h"
#include "frameset/bmp_codec.h"
#include "frameset/exception.h"

#include <cstdint>
#include <cstdlib>

// Any input either decodes or is refused with the program's Exception; a
// decoded image must survive a write and read back unchanged, and an XOR
// outline drawn twice must leave it as it was.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Bitmap image;
    try {
        image = DecodeBmp(data, size);
    } catch (const Exception&) {
        return 0;
    }

    const std::vector<uint8_t> bytes = EncodeBmp(image);
    Bitmap again;
    try {
        again = DecodeBmp(bytes.data(), bytes.size());
    } catch (const Exception&) {
        std::abort(); // our own file refused
    }
    if (!(again == image))
        std::abort();

    if (!image.IsEmpty() && size >= 4) {
        const int w = image.Width(), h = image.Height();
        const TRect r{int(data[0] % (w + 2)) - 1, int(data[1] % (h + 2)) - 1, int(data[2] % (w + 2)),
                      int(data[3] % (h + 2))};
        image.DrawFocusRect(r);
        image.DrawFocusRect(r);
        if (!(again == image))
            std::abort();
    }
    return 0;
}
