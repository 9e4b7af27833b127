#include "frameset/formats/format_rows.h"

#include "frameset/bmp_codec.h"
#include "frameset/little_endian.h"
#include "frameset/names.h"

#include <cstdlib>

namespace {

bool SniffBmp(const uint8_t* data, size_t size) { return size >= 2 && data[0] == 'B' && data[1] == 'M'; }

int64_t I32At(const uint8_t* p) { return LittleEndian::I32(p); }

TImageSequence ReadBmp(const uint8_t* data, size_t size)
{
    // The codec checks its sizes against the data; the view limit is
    // checked here from the header, before it allocates.
    if (size >= 26 && I32At(data + 14) >= 40)
        CheckImageSize(std::llabs(I32At(data + 18)), std::llabs(I32At(data + 22)));
    Bitmap image = DecodeBmp(data, size);
    // A file 0 pixels wide or high gives no frame: the set would take no
    // size from it, and a project holding it could not be read back.
    if (image.IsEmpty())
        throw Exception("Bitmap image is not valid");
    return Still(std::move(image));
}

// The same from a file, whose uncompressed rows the codec reads block by
// block straight into the picture.
TImageSequence ReadBmpFile(uint64_t size, const std::function<void(uint64_t, uint8_t*, size_t)>& read)
{
    uint8_t head[26];
    if (size >= sizeof head) {
        read(0, head, sizeof head);
        if (I32At(head + 14) >= 40)
            CheckImageSize(std::llabs(I32At(head + 18)), std::llabs(I32At(head + 22)));
    }
    Bitmap image = DecodeBmpFile(size, read);
    if (image.IsEmpty())
        throw Exception("Bitmap image is not valid");
    return Still(std::move(image));
}

std::vector<uint8_t> WriteBmp(const TImageSequence& images) { return EncodeBmp(images.Frames.front().Image); }

} // namespace

const TImageFormat& BmpFormat()
{
    static const TImageFormat f{"BMP", "Bitmap files (*.bmp)", {kBitmapExt}, SniffBmp, ReadBmp, WriteBmp, false, ReadBmpFile};
    return f;
}
