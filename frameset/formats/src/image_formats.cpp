/*
 * Picks an image format by content or extension and runs that format's reader or writer. Readers
 * are chosen by sniffing the leading bytes, writers by the caller, and both come from one table
 * whose last row, BMP, is the fallback for unrecognised content. Files and byte buffers reach the
 * readers through one wrapper, which rejects empty sequences and words size and validity errors
 * with the file's name.
 */
#include "frameset/formats/image_formats.h"

#include "frameset/formats/file_bytes.h"
#include "frameset/formats/format_rows.h"

#include <QFile>
#include <QFileInfo>

EImageTooLarge::EImageTooLarge(int64_t width, int64_t height, int64_t frames)
    : Exception("The image is too large"), Width(width), Height(height), Frames(frames)
{
}

// Non-positive dimensions pass without an error, so a caller must refuse them itself, as ReadJpeg
// does before calling.
void CheckImageSize(int64_t width, int64_t height, int64_t frames)
{
    if (width <= 0 || height <= 0 || frames <= 0)
        return;
    // Each factor alone may already pass the limit; never multiply past it.
    if (frames > kMaxImageFrames || width > kMaxImagePixels || height > kMaxImagePixels / width || frames > kMaxImagePixels / (width * height))
        throw EImageTooLarge(width, height, frames);
}

TImageSequence Still(Bitmap image)
{
    TImageSequence s;
    s.Frames.push_back(TImageFrame{std::move(image), 0});
    s.Plays = 1;
    return s;
}

const std::vector<TImageFormat>& ImageFormats()
{
    // Built on first use and never changed afterwards, so references and pointers to its rows stay
    // valid. Order matters: sniffing takes the first match, and BMP must stay last because other
    // functions reach it through back().
    static const std::vector<TImageFormat> formats = {PngFormat(), GifFormat(), JpegFormat(),
                                                      WebpFormat(), TgaFormat(), BmpFormat()};
    return formats;
}

const TImageFormat& FormatOfContent(const uint8_t* data, size_t size)
{
    for (const TImageFormat& f : ImageFormats())
        if (f.Sniff(data, size))
            return f;
    return ImageFormats().back();
}

// The extension must match a row's spelling, dot included. A format that can only be read is
// passed over: ".jpg" gives null because the JPEG row has no writer.
const TImageFormat* FormatForExtension(const QString& extension)
{
    for (const TImageFormat& f : ImageFormats())
        if (f.Write && f.Extensions.contains(extension))
            return &f;
    return nullptr;
}

QString ImageReadFilter()
{
    QStringList patterns;
    const TImageFormat& bmp = ImageFormats().back();
    for (const QString& ext : bmp.Extensions)
        patterns << "*" + ext;
    // BMP's patterns already lead the list; comparing addresses works because both references
    // point into the same table.
    for (const TImageFormat& f : ImageFormats())
        if (&f != &bmp)
            for (const QString& ext : f.Extensions)
                patterns << "*" + ext;
    QStringList filters{QString("All images (%1)").arg(patterns.join(' '))};
    for (const TImageFormat& f : ImageFormats())
        filters << QString::fromLatin1(f.NameFilter);
    return filters.join(";;");
}

namespace {

// Runs a format's reader and turns its failures into messages naming the file.
template <class Read>
TImageSequence Reading(const TImageFormat& format, const QString& fileName, Read read)
{
    // Only these two exception types are reworded; others, such as a failed read from the file,
    // pass through unchanged.
    try {
        TImageSequence images = read();
        if (images.Frames.empty())
            throw EInvalidImage();
        return images;
    } catch (const EImageTooLarge& e) {
        QString frames = e.Frames > 1 ? QString(" in %1 frames").arg(e.Frames) : QString();
        throw Exception(QString("%1 is too large: %2 by %3 pixels%4 pass the limit of %5 pixels")
                            .arg(fileName)
                            .arg(e.Width)
                            .arg(e.Height)
                            .arg(frames)
                            .arg(kMaxImagePixels));
    } catch (const EInvalidImage&) {
        throw Exception(QString("%1 is not a valid %2 image").arg(fileName, QString::fromLatin1(format.Name)));
    }
}

}  // namespace

TImageSequence ReadImageBytes(const uint8_t* data, size_t size, const QString& fileName)
{
    const TImageFormat& format = FormatOfContent(data, size);
    return Reading(format, fileName, [&] { return format.Read(data, size); });
}

TImageSequence ReadImageFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw Exception(QString("Cannot open file %1").arg(path));
    const auto read = [&](uint64_t offset, uint8_t* to, size_t count) {
        if (!file.seek(qint64(offset)))
            throw Exception(QString("Cannot open file %1").arg(path));
        // One read may return fewer bytes than asked, so it repeats until count bytes have
        // arrived.
        for (size_t done = 0; done < count;) {
            const qint64 got = file.read(reinterpret_cast<char*>(to) + done, qint64(count - done));
            if (got < 0)
                throw Exception(QString("Cannot open file %1").arg(path));
            if (got == 0)
                throw Exception("Bitmap image is not valid");  // shorter than it was
            done += size_t(got);
        }
    };
    // A file beginning with "BM" is a bitmap to every sniffer in the table:
    // its reader takes it from the file without a copy of all its bytes.
    const qint64 size = file.isSequential() ? -1 : file.size();
    if (size >= 2) {
        uint8_t head[2];
        read(0, head, 2);
        const TImageFormat& format = FormatOfContent(head, 2);
        // Sniffing again is needed because FormatOfContent also returns BMP when nothing matched.
        // A PNG's two bytes fail SniffPng, which wants eight, so the file goes on to be read whole
        // below.
        if (format.ReadFile && format.Sniff(head, 2))
            return Reading(format, path, [&] { return format.ReadFile(uint64_t(size), read); });
    }
    file.close();
    const std::vector<uint8_t> bytes = ReadFileBytes(path);
    return ReadImageBytes(bytes.data(), bytes.size(), path);
}

void WriteImageFile(const QString& path, const TImageSequence& images, const TImageFormat& format)
{
    if (!format.Write || images.Frames.empty())
        throw Exception(QString("Cannot create file %1").arg(path));
    // Encoding finishes before WriteFileBytes is called, so an encoder that throws leaves the path
    // untouched.
    WriteFileBytes(path, format.Write(images));
}
