/*
 * Reads a whole file into memory and writes one through TAtomicFile, with the error messages the
 * callers expect.
 */
#include "frameset/formats/file_bytes.h"

#include "frameset/atomic_file.h"
#include "frameset/exception.h"

#include <QFile>

std::vector<uint8_t> ReadFileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QString("Cannot open file %1").arg(path));
    const QByteArray bytes = file.readAll();
    // A read that breaks off still returns bytes; the error state shows it.
    if (file.error() != QFileDevice::NoError)
        throw Exception(QString("Cannot open file %1").arg(path));
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

void WriteFileBytes(const QString& path, const std::vector<uint8_t>& bytes)
{
    TAtomicFile file(path, QString("Cannot create file %1").arg(path), QStringLiteral("Stream write error"));
    file.Write(bytes.data(), bytes.size());
    // Comes last, once all bytes are handed over.
    file.Commit();
}
