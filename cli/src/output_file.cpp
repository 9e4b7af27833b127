/*
 * Encodes images through the program's format table and puts the bytes on disk or standard output.
 * WrittenKind turns a path's extension into a kind, and Encode puts the dot back to look that kind
 * up in the same table. Write handles a single result; FolderBatch handles many, with one Add per
 * file and one Commit after the last, and its destructor clears up when Commit was not reached or
 * failed.
 */
#include "output_file.h"

#include "frameset/atomic_file.h"
#include "frameset/exception.h"
#include "frameset/formats/image_formats.h"
#include "frameset/utilities.h"

#include <QFileInfo>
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
        // fwrite may only fill the stdio buffer, so a full disk can first show at the flush; both
        // results are checked. Empty input passes, as 0 bytes written equals 0 asked.
        if (std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout) != size_t(bytes.size()) ||
            std::fflush(stdout) != 0)
            throw Exception("Cannot write to standard output");
        return;
    }
    TAtomicFile file(path, QString("Cannot create file %1").arg(path), QString("Cannot write %1").arg(path));
    file.Write(bytes.constData(), size_t(bytes.size()));
    file.Commit();
}

FolderBatch::FolderBatch(const QString& folder) : FFolder(folder) {}

FolderBatch::~FolderBatch()
{
    // Also runs when an exception unwinds the batch. After a Commit that stopped partway, the
    // files already renamed have no temporary left, so removing those paths does nothing.
    if (!FCommitted)
        for (const QString& t : FTemporary)
            QFile::remove(t);
}

void FolderBatch::Add(const QString& fileName, const QByteArray& bytes)
{
    const QString final = QDir(FFolder).filePath(fileName);
    // A name taken by a folder, a named pipe or a device is not renamed
    // over: a file would take its place.
    const QFileInfo existing(final);
    if (existing.exists() && !existing.isFile())
        throw Exception(QString("Cannot create file %1").arg(final));
    const QString temporary = TemporaryPathBeside(final);
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QString("Cannot create file %1: %2").arg(final, file.errorString()));
    // Recorded once the file exists but before it is written, so the destructor also removes a
    // partly written one. Both lists grow together: entry i of one belongs to entry i of the
    // other.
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
        // A failure here leaves the files already renamed under their final names.
        if (::rename(QFile::encodeName(FTemporary[i]).constData(), QFile::encodeName(FFinal[i]).constData()) != 0) {
            ::close(fd);
            throw Exception(QString("Cannot write %1: %2").arg(FFinal[i], QString::fromLocal8Bit(strerror(errno))));
        }
    }
    // Set before the folder is synced: no temporary is left by now, so a failed sync still throws
    // but has nothing to remove.
    FCommitted = true;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced)
        throw Exception(QString("Cannot write to %1: %2").arg(FFolder, QString::fromLocal8Bit(strerror(errno))));
}

QString WrittenKind(const QString& path, bool animation)
{
    // The format table decides, by the exact extension, as the windows do.
    const QString extension = ExtractFileExt(path);
    const TImageFormat* format = FormatForExtension(extension);
    // The animation flag must match exactly, so a format that writes animations is refused for a
    // still.
    if (!format || !format->Write || format->WritesAnimation != animation)
        return {};
    return extension.mid(1);
}

QByteArray Encode(const TImageSequence& images, const QString& kind)
{
    const TImageFormat* format = FormatForExtension("." + kind);
    if (!format || !format->Write)
        throw Exception(QString("Cannot write %1 files").arg(kind));
    const std::vector<uint8_t> bytes = format->Write(images);
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size()));
}

QByteArray EncodeImage(const Bitmap& image, const QString& kind) { return Encode(Still(image), kind); }

}  // namespace Output
