#include "zlib_wrapper.h"

#include "atomic_target.h"
#include "file_pipe.h"
#include "parallel_deflate.h"
#include "zlib_error.h"

#include <QFile>
#include <QFileInfo>
#include <zlib.h>

#include <algorithm>
#include <cmath>

namespace {

QString TooLarge(const QString& what)
{
    return QString::fromUtf8("%1 ist 2 GiB groß oder größer. Die komprimierte Datei speichert die Länge "
                             "in 4 Bytes und fasst höchstens 2.147.483.647 Bytes.")
        .arg(what);
}

void CheckPaths(const QString& in, const QString& out)
{
    if (in.isEmpty())
        throw ZlibToolError(QString::fromUtf8("Es ist keine Quelldatei angegeben."));
    if (out.isEmpty())
        throw ZlibToolError(QString::fromUtf8("Es ist keine Zieldatei angegeben."));
}

int32_t Clamp32(qint64 n)
{
    return static_cast<int32_t>(std::min<qint64>(n, INT32_MAX));
}

void OpenSource(QFile& file, const QString& path)
{
    // Only a file is read: opening a named pipe waits, with the window
    // frozen, until something writes into it, and a device such as
    // /dev/zero has no end.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw ZlibToolError::CannotRead(path);
}

struct DeflateStream {
    z_stream s{};
    bool live = false;
    ~DeflateStream() { if (live) deflateEnd(&s); }
};

struct InflateStream {
    z_stream s{};
    bool live = false;
    ~InflateStream() { if (live) inflateEnd(&s); }
};

// The rest of the source as one zlib stream made on several threads; the
// stream's bytes go to dst behind what is already there.
int CompressInBlocks(QFile& src, const QString& pathIn, AtomicTarget& dst, const QString& pathOut, int level,
                     int threads, const QString& tooLarge, qint64& total, qint64& streamLen)
{
    TargetWriter writer(dst, pathOut, ParallelDeflate::OutputBufferSize());
    total = 0;
    const auto read = [&](char* into, qsizetype max) {
        qint64 got = 0;
        while (got < max) {
            const qint64 n = src.read(into + got, max - got);
            if (n < 0)
                throw ZlibToolError::CannotRead(pathIn);
            if (n == 0)
                break;
            got += n;
        }
        total += got;
        if (total > clsZlibWrapper::MaxFileLength)
            throw ZlibToolError(tooLarge);
        return got;
    };
    // The writer keeps the full buffer and gives back an empty one.
    const auto write = [&](QByteArray& buffer, qint64 length) {
        QByteArray empty = writer.TakeBuffer();
        writer.Write(std::move(buffer), length);
        buffer = std::move(empty);
    };
    const ParallelDeflate::Result r = ParallelDeflate::Compress(level, threads, src.size(), read, write);
    if (r.code != Z_OK)
        return r.code;
    writer.Finish();
    streamLen = r.streamLength;
    return Z_OK;
}

} // namespace

clsZlibWrapper::clsZlibWrapper(qsizetype chunkSize, int threads)
    : FChunkSize(std::max<qsizetype>(chunkSize, 1)), FThreads(threads > 0 ? threads : AvailableCores())
{
}

int clsZlibWrapper::AvailableCores()
{
    return ParallelDeflate::AvailableCores();
}

qint64 clsZlibWrapper::Capacity(qint64 n)
{
    const double c = static_cast<double>(n) * 0.01 + static_cast<double>(n) + 12.0;
    // rint rounds in the current mode, which is round-half-to-even by default.
    return static_cast<qint64>(std::rint(c));
}

int clsZlibWrapper::CompressBytes(const char* data, qint64 n, int16_t level, QByteArray& out)
{
    if (n > MaxFileLength)
        throw ZlibToolError(TooLarge(QString::fromUtf8("Die Eingabe")));
    FOriginalSize = static_cast<int32_t>(n);
    const qint64 c = Capacity(n);
    QByteArray work(c + 1, '\0');
    uLongf destLen = static_cast<uLongf>(c);
    const int rc = compress2(reinterpret_cast<Bytef*>(work.data()), &destLen,
                             reinterpret_cast<const Bytef*>(data), static_cast<uLong>(n), level);
    if (rc == Z_OK) {
        work.truncate(static_cast<qsizetype>(destLen));
        work.squeeze(); // give back the unused part of the work buffer
        out = std::move(work);
        FCompressedSize = Clamp32(out.size());
    }
    return rc;
}

int clsZlibWrapper::DecompressBytes(const char* data, qint64 n, int32_t origSize, QByteArray& out)
{
    FOriginalSize = origSize;
    FCompressedSize = Clamp32(n);
    if (origSize < 0)
        return Z_STREAM_ERROR;
    const qint64 c = Capacity(origSize);
    QByteArray work(c + 1, '\0');
    uLongf destLen = static_cast<uLongf>(c);
    const int rc = uncompress(reinterpret_cast<Bytef*>(work.data()), &destLen,
                              reinterpret_cast<const Bytef*>(data), static_cast<uLong>(n));
    if (rc == Z_OK) {
        work.truncate(static_cast<qsizetype>(destLen));
        work.squeeze();
        out = std::move(work);
    }
    return rc;
}

int clsZlibWrapper::CompressByteArray(QByteArray& TheData, int16_t CompressionLevel)
{
    return CompressBytes(TheData.constData(), TheData.size(), CompressionLevel, TheData);
}

int clsZlibWrapper::DecompressByteArray(QByteArray& TheData, int32_t OrigSize)
{
    return DecompressBytes(TheData.constData(), TheData.size(), OrigSize, TheData);
}

int clsZlibWrapper::CompressString(std::string& TheString, int16_t CompressionLevel)
{
    QByteArray out;
    const int rc = CompressBytes(TheString.data(), static_cast<qint64>(TheString.size()), CompressionLevel, out);
    if (rc == Z_OK)
        TheString.assign(out.constData(), static_cast<size_t>(out.size()));
    return rc;
}

int clsZlibWrapper::DecompressString(std::string& TheString, int32_t OrigSize)
{
    QByteArray out;
    const int rc = DecompressBytes(TheString.data(), static_cast<qint64>(TheString.size()), OrigSize, out);
    if (rc == Z_OK)
        TheString.assign(out.constData(), static_cast<size_t>(out.size()));
    return rc;
}

int clsZlibWrapper::CompressFile(const QString& FilePathIn, const QString& FilePathOut, int16_t CompressionLevel)
{
    CheckPaths(FilePathIn, FilePathOut);
    QFile src(FilePathIn);
    OpenSource(src, FilePathIn);
    const QString tooLarge = TooLarge(QString::fromUtf8("Die Quelldatei „%1“").arg(FilePathIn));
    if (src.size() > MaxFileLength)
        throw ZlibToolError(tooLarge);

    DeflateStream z;
    int rc = deflateInit(&z.s, CompressionLevel);
    if (rc != Z_OK)
        return rc;
    z.live = true;

    // Never written in place: a failure would lose the target, and the
    // source with it when both are the same file.
    AtomicTarget dst(FilePathOut);
    // The length goes in front; it is written again at the end from the
    // bytes actually read, in case the file changed since size() was taken.
    const char placeholder[4] = {};
    dst.Write(placeholder, 4);

    qint64 total = 0;
    qint64 streamLen = 0;
    if (src.size() >= ParallelThreshold) {
        rc = CompressInBlocks(src, FilePathIn, dst, FilePathOut, CompressionLevel, FThreads, tooLarge, total,
                              streamLen);
        if (rc != Z_OK)
            return rc;
    } else {
        // Output room for a whole chunk at once: with room to spare, deflate's
        // block boundaries are those of one compress2 call over the file.
        const auto outSize = static_cast<qsizetype>(deflateBound(&z.s, static_cast<uLong>(FChunkSize))) + 64;
        TargetWriter writer(dst, FilePathOut, outSize);
        SourceReader reader(src, FilePathIn, FChunkSize);
        BufferQueue::Block cur = reader.Next();
        for (;;) {
            // Look one chunk ahead so that Z_FINISH comes with the last data,
            // as it does when compress2 sees the whole file in one call.
            BufferQueue::Block next;
            bool last = cur.length < FChunkSize;
            if (!last) {
                next = reader.Next();
                last = next.length == 0;
            }
            total += cur.length;
            if (total > MaxFileLength)
                throw ZlibToolError(tooLarge);
            z.s.next_in = reinterpret_cast<Bytef*>(cur.data.data());
            z.s.avail_in = static_cast<uInt>(cur.length);
            const int flush = last ? Z_FINISH : Z_NO_FLUSH;
            do {
                QByteArray out = writer.TakeBuffer();
                z.s.next_out = reinterpret_cast<Bytef*>(out.data());
                z.s.avail_out = static_cast<uInt>(out.size());
                rc = deflate(&z.s, flush);
                if (rc == Z_STREAM_ERROR)
                    return rc;
                const qint64 produced = out.size() - z.s.avail_out;
                streamLen += produced;
                writer.Write(std::move(out), produced);
            } while (z.s.avail_out == 0);
            reader.Recycle(std::move(cur.data));
            if (last) {
                reader.Recycle(std::move(next.data));
                break;
            }
            cur = std::move(next);
        }
        writer.Finish();
    }
    src.close();

    FOriginalSize = static_cast<int32_t>(total);
    FCompressedSize = Clamp32(streamLen);
    // compress2 would have failed here with its work buffer full.
    if (streamLen > Capacity(total))
        return Z_BUF_ERROR;

    const quint32 len = static_cast<quint32>(total);
    const char header[4] = {char(len & 0xFF), char((len >> 8) & 0xFF), char((len >> 16) & 0xFF), char(len >> 24)};
    dst.Seek(0);
    dst.Write(header, 4);
    dst.Commit();
    return Z_OK;
}

int clsZlibWrapper::DecompressFile(const QString& FilePathIn, const QString& FilePathOut)
{
    CheckPaths(FilePathIn, FilePathOut);
    QFile src(FilePathIn);
    OpenSource(src, FilePathIn);
    const qint64 fileLength = src.size();

    char header[4] = {};
    const qint64 got = src.read(header, 4);
    if (got < 0)
        throw ZlibToolError::CannotRead(FilePathIn);
    // The compressed data handed on is as long as the whole file: the
    // stream, then four zero bytes that zlib never reaches.
    FCompressedSize = Clamp32(fileLength);
    if (got < 4) {
        FOriginalSize = 0;
        return Z_DATA_ERROR;
    }
    const auto b = [&](int i) { return static_cast<quint32>(static_cast<unsigned char>(header[i])); };
    const int32_t storedLength = static_cast<int32_t>(b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
    FOriginalSize = storedLength;
    if (storedLength < 0)
        return Z_DATA_ERROR;
    // The most that uncompress would have written into its work buffer.
    const qint64 capacity = Capacity(storedLength);

    InflateStream z;
    int rc = inflateInit(&z.s);
    if (rc != Z_OK)
        return rc;
    z.live = true;

    // Never written in place: a failure would lose the target, and the
    // source with it when both are the same file.
    AtomicTarget dst(FilePathOut);
    {
        TargetWriter writer(dst, FilePathOut, FChunkSize);
        SourceReader reader(src, FilePathIn, FChunkSize);
        BufferQueue::Block in;
        QByteArray out = writer.TakeBuffer();
        qint64 written = 0;
        bool eof = false;
        z.s.next_out = reinterpret_cast<Bytef*>(out.data());
        z.s.avail_out = static_cast<uInt>(std::min<qint64>(out.size(), capacity));
        const auto pending = [&] { return reinterpret_cast<char*>(z.s.next_out) - out.data(); };
        for (;;) {
            if (z.s.avail_in == 0 && !eof) {
                reader.Recycle(std::move(in.data));
                in = reader.Next();
                eof = in.length < FChunkSize;
                z.s.next_in = reinterpret_cast<Bytef*>(in.data.data());
                z.s.avail_in = static_cast<uInt>(in.length);
            }
            if (z.s.avail_out == 0 && pending() > 0) {
                // Measured before the buffer is moved away: the order in which
                // a call's arguments are evaluated is the compiler's choice.
                const qint64 full = pending();
                written += full;
                writer.Write(std::move(out), full);
                out = writer.TakeBuffer();
                z.s.next_out = reinterpret_cast<Bytef*>(out.data());
                z.s.avail_out = static_cast<uInt>(std::min<qint64>(out.size(), capacity - written));
            }
            rc = inflate(&z.s, Z_NO_FLUSH);
            if (rc == Z_STREAM_END)
                break;
            if (rc == Z_OK)
                continue;
            if (rc == Z_BUF_ERROR) {
                if (z.s.avail_in == 0 && !eof)
                    continue;
                if (z.s.avail_out == 0 && written + pending() < capacity)
                    continue;
                // Stuck: either the input ended early (damaged) or the output
                // reached the capacity, as uncompress reports it.
                return z.s.avail_out > 0 ? Z_DATA_ERROR : Z_BUF_ERROR;
            }
            return rc == Z_NEED_DICT ? Z_DATA_ERROR : rc;
        }
        const qint64 rest = pending();
        writer.Write(std::move(out), rest);
        writer.Finish();
    }
    src.close();
    dst.Commit();
    return Z_OK;
}
