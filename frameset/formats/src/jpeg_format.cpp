#include "frameset/formats/format_rows.h"
#include "frameset/formats/qt_reader.h"

namespace {

bool SniffJpeg(const uint8_t* data, size_t size) { return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF; }

TImageSequence ReadJpeg(const uint8_t* data, size_t size) { return ReadWithQt(data, size, "jpeg"); }

} // namespace

const TImageFormat& JpegFormat()
{
    static const TImageFormat f{"JPEG", "JPEG images (*.jpg *.jpeg)", {".jpg", ".jpeg"}, SniffJpeg, ReadJpeg, nullptr, false};
    return f;
}
