/*
 * Recognises TGA by its header fields and leaves the decoding to the shared Qt reader. The format
 * entry has no writer.
 */
#include "frameset/formats/format_rows.h"
#include "frameset/formats/qt_reader.h"

namespace {

// TGA has no signature: its 18-byte header must be plausible in every
// field, so that other content is not taken for it.
bool SniffTga(const uint8_t* data, size_t size)
{
    if (size < 18)
        return false;
    const uint8_t mapType = data[1], type = data[2], mapDepth = data[7], depth = data[16], descriptor = data[17];
    const bool mapped = type == 1 || type == 9;
    const bool known = mapped || type == 2 || type == 3 || type == 10 || type == 11;
    // Types 9 to 11 are the run-length forms of 1 to 3. Types 1 and 9 need a colour map; the
    // others may carry one.
    if (!known || mapType > 1 || (mapped && mapType != 1))
        return false;
    if (mapType == 1 && mapDepth != 15 && mapDepth != 16 && mapDepth != 24 && mapDepth != 32)
        return false;
    // Without a map, its start, length and entry depth must all be zero.
    if (mapType == 0 && (data[3] | data[4] | data[5] | data[6] | mapDepth) != 0)
        return false;
    // Low byte first: 0x40 then 0x01 reads as 320.
    const int width = data[12] | data[13] << 8, height = data[14] | data[15] << 8;
    const bool depthOk = depth == 8 || depth == 15 || depth == 16 || depth == 24 || depth == 32;
    return width > 0 && height > 0 && depthOk && (descriptor & 0xC0) == 0;
}

TImageSequence ReadTga(const uint8_t* data, size_t size) { return ReadWithQt(data, size, "tga"); }

} // namespace

const TImageFormat& TgaFormat()
{
    static const TImageFormat f{"TGA", "TGA images (*.tga)", {".tga"}, SniffTga, ReadTga, nullptr, false};
    return f;
}
