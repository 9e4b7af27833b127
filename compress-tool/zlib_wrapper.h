#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <string>

// Compresses and restores byte arrays, strings and files with zlib.
//
// Results are zlib's return codes (0 success, negative zlib errors). File
// access failures are thrown as ZlibToolError. The compressed file is the
// original length as 4 bytes (signed, little-endian) followed by one zlib
// stream of the whole file: exactly compress2's below ParallelThreshold.
class clsZlibWrapper {
public:
    // Bytes read from a file per step of the streamed file operations. A
    // multiple of 65535 keeps level 0 (stored blocks) byte-identical too.
    static constexpr qsizetype DefaultChunkSize = 16 * 65535;

    // Largest file the 4-byte length field can describe.
    static constexpr qint64 MaxFileLength = INT32_MAX;

    // From this source length on, CompressFile compresses in fixed-size
    // blocks on all cores: still one zlib stream that one uncompress call
    // restores, but no longer compress2's bytes. Smaller files keep them.
    static constexpr qint64 ParallelThreshold = 4 * 1024 * 1024;

    // threads: how many threads compress a large file; 0 for every core the
    // process may use. The bytes written do not depend on it.
    explicit clsZlibWrapper(qsizetype chunkSize = DefaultChunkSize, int threads = 0);

    static int AvailableCores();

    int32_t OriginalSize() const { return FOriginalSize; }
    int32_t CompressedSize() const { return FCompressedSize; }

    // Work buffer size for n expected bytes: n * 0.01 + n + 12 in double
    // precision, rounded half to even.
    static qint64 Capacity(qint64 n);

    // On a zlib error the data is left as it was.
    int CompressByteArray(QByteArray& TheData, int16_t CompressionLevel);
    int DecompressByteArray(QByteArray& TheData, int32_t OrigSize);

    // A string is a sequence of bytes here: each char is one byte both ways.
    int CompressString(std::string& TheString, int16_t CompressionLevel);
    int DecompressString(std::string& TheString, int32_t OrigSize);

    // Both stream through zlib in chunks. The target is written to a
    // temporary file beside it and renamed over it only after a complete,
    // successful run, so a failure (thrown or returned) never touches an
    // existing target and the two paths may name the same file.
    int CompressFile(const QString& FilePathIn, const QString& FilePathOut, int16_t CompressionLevel);
    int DecompressFile(const QString& FilePathIn, const QString& FilePathOut);

private:
    int CompressBytes(const char* data, qint64 n, int16_t level, QByteArray& out);
    int DecompressBytes(const char* data, qint64 n, int32_t origSize, QByteArray& out);

    qsizetype FChunkSize;
    int FThreads;
    int32_t FOriginalSize = 0;
    int32_t FCompressedSize = 0;
};
