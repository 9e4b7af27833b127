/*
 * Reads a whole file into memory and writes one through QSaveFile, with every failure turned into
 * an Exception.
 */
#include "frameset/formats/file_bytes.h"

#include "frameset/exception.h"

#include <QFile>
#include <QSaveFile>

std::vector<uint8_t> ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QString("Cannot open file %1").arg(path));
    const QByteArray bytes = file.readAll();
    // readAll returns what it got even when reading breaks off, so only the error state tells a
    // partial result from a whole one.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QString("Cannot open file %1").arg(path));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw Exception(QString("Cannot create file %1").arg(path));
    if (file.write(reinterpret_cast<const char*>(bytes.data()), qint64(bytes.size())) != qint64(bytes.size())) {
        file.cancelWriting();
        throw Exception("Stream write error");
    }
    // The target is replaced here, not before.
    if (!file.commit())
        throw Exception("Stream write error");
}
