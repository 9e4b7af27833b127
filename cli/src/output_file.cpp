#include "output_file.h"

#include "frameset/exception.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImage>
#include <QImageWriter>
#include <QSaveFile>
#include <QDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace Output {

void Write(const QString& path, const QByteArray& bytes)
{
    if (path == "-") {
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
            std::fflush(stdout) != 0)
            throw Exception("Cannot write to standard output");
        return;
    }
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QString("Cannot create file %1: %2").arg(path, file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush() || !file.commit())
        throw Exception(QString("Cannot write %1: %2").arg(path, file.errorString()));
}

FolderBatch::FolderBatch(const QString& folder) : FFolder(folder) {}

FolderBatch::~FolderBatch()
{
    if (!FCommitted)
        for (const QString& t : FTemporary)
            QFile::remove(t);
}

void FolderBatch::Add(const QString& fileName, const QByteArray& bytes)
{
    const QString final = QDir(FFolder).filePath(fileName);
    const QString temporary = QDir(FFolder).filePath("." + fileName + ".part");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QString("Cannot create file %1: %2").arg(final, file.errorString()));
    FTemporary << temporary;
    FFinal << final;
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw Exception(QString("Cannot write %1: %2").arg(final, file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw Exception(QString("Cannot write %1: %2").arg(final, file.errorString()));
}

void FolderBatch::Commit()
{
    const QByteArray folder = QFile::encodeName(FFolder);
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        throw Exception(QString("Cannot open folder %1").arg(FFolder));
    // Every file's bytes reach the disk before any takes its name.
    if (::syncfs(fd) != 0) {
        ::close(fd);
        throw Exception(QString("Cannot write to %1: %2").arg(FFolder, QString::fromLocal8Bit(strerror(errno))));
    }
    for (qsizetype i = 0; i < FTemporary.size(); ++i) {
        if (::rename(QFile::encodeName(FTemporary[i]).constData(), QFile::encodeName(FFinal[i]).constData()) != 0) {
            ::close(fd);
            throw Exception(QString("Cannot write %1: %2").arg(FFinal[i], QString::fromLocal8Bit(strerror(errno))));
        }
    }
    FCommitted = true;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw Exception(QString("Cannot write to %1: %2").arg(FFolder, QString::fromLocal8Bit(strerror(errno))));
}

QString ImageKindOf(const QString& path)
{
    // Extensions are compared exactly, as everywhere in the program.
    if (path.endsWith(".png"))
        return "png";
    if (path.endsWith(".bmp"))
        return "bmp";
    return {};
}

QByteArray EncodeImage(const Bitmap& image, const QString& kind)
{
    if (kind == "bmp") {
        const std::vector<uint8_t> bytes = image.SaveToBytes();
        return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
    }
    const QImage picture(reinterpret_cast<const uchar*>(image.Pixels().data()), image.Width(), image.Height(),
                         image.Width() * 4, QImage::Format_ARGB32);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(picture))
        throw Exception(QString("Cannot encode the image: %1").arg(writer.errorString()));
    return bytes;
}

}  // namespace Output
