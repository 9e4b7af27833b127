#pragma once

#include "frameset/bitmap.h"
#include "frameset/formats/image_formats.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Output {

// "-" writes to standard output; any other path is written beside its
// target and renamed over it only when complete, so a failed run never
// leaves half a file under the name. Throws Exception naming the file.
void Write(const QString& path, const QByteArray& bytes);

// Many files into one folder, each complete under its name or not there:
// all are written under temporary names, the file system is synced once,
// then each is renamed into place. One sync instead of one per file keeps
// tens of thousands of frames fast. Temporary files of a batch that is not
// committed are removed.
class FolderBatch {
public:
    explicit FolderBatch(const QString& folder);
    ~FolderBatch();
    FolderBatch(const FolderBatch&) = delete;
    FolderBatch& operator=(const FolderBatch&) = delete;

    void Add(const QString& fileName, const QByteArray& bytes);
    void Commit();

private:
    QString FFolder;
    QStringList FTemporary, FFinal;
    bool FCommitted = false;
};

// The kind written for a path's extension ("png", "bmp" for stills; "gif",
// "webp" for animations), or empty when no format writes it.
QString WrittenKind(const QString& path, bool animation);
// An image, or a sequence of them, encoded as a file of that kind ("png",
// "bmp", "gif", "webp"), by the program's own format table.
QByteArray EncodeImage(const Bitmap& image, const QString& kind);
QByteArray Encode(const TImageSequence& images, const QString& kind);

}  // namespace Output
