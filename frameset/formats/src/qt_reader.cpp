/*
 * Decodes a single image through Qt's image plugins and returns it as a still sequence. The
 * declared size is checked before decoding, the real one after it, and content Qt cannot decode
 * throws EInvalidImage.
 */
#include "frameset/formats/qt_reader.h"

#include "frameset/formats/format_rows.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <cstring>

TImageSequence ReadWithQt(const uint8_t* data, size_t size, const char* format)
{
    // Shares the caller's bytes without a copy, so they must stay valid until the read is done.
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    reader.setDecideFormatFromContent(false);
    reader.setAutoTransform(true);  // as a viewer shows a rotated photo
    const QSize declared = reader.size();
    if (!declared.isValid() || declared.isEmpty())
        throw EInvalidImage();
    CheckImageSize(declared.width(), declared.height());
    // Qt's own allocation limit is below ours; ours was checked above.
    reader.setAllocationLimit(int((kMaxImagePixels * 4) >> 20) + 1);
    QImage image = reader.read();
    if (image.isNull())
        throw EInvalidImage();
    // Auto-transform can swap the sides: a declared 400 by 300 may arrive as 300 by 400.
    CheckImageSize(image.width(), image.height());
    image = image.convertToFormat(QImage::Format_ARGB32);
    Bitmap out = Bitmap::FromRows(image.width(), image.height(), [&](int y, uint32_t* row) {
        std::memcpy(row, image.constScanLine(y), size_t(image.width()) * 4);
    });
    return Still(std::move(out));
}
