// Large files are compressed in blocks on several threads. The result must
// still be one zlib stream that a single uncompress call restores (what
// every earlier reader does), and its bytes must not depend on the number
// of threads.

#include "zlib_wrapper.h"
#include "parallel_deflate.h"
#include "tests/support/test_files.h"
#include "zlib_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>

using namespace ztest;

namespace {

constexpr qsizetype MiB = 1024 * 1024;
constexpr qsizetype Threshold = clsZlibWrapper::ParallelThreshold;
constexpr qsizetype Block = ParallelDeflate::BlockSize;
const int ThreadCounts[] = {1, 2, 7};

QByteArray Compress2(const QByteArray& data, int level)
{
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(len), '\0');
    const int rc = compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                             reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()), level);
    if (rc != Z_OK)
        throw std::runtime_error("compress2 failed");
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

// One uncompress call into a buffer of the stored length's capacity, as the
// tool's first readers restored a file.
int Uncompress(const QByteArray& stream, qint64 length, QByteArray& out)
{
    out = QByteArray(clsZlibWrapper::Capacity(length) + 1, '\0');
    uLongf outLen = static_cast<uLongf>(out.size() - 1);
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &outLen,
                              reinterpret_cast<const Bytef*>(stream.constData()), static_cast<uLong>(stream.size()));
    out.truncate(static_cast<qsizetype>(outLen));
    return rc;
}

// Text, incompressible bytes and long repeats in turn, so block edges fall
// inside each kind and inside matches that reach back into the block before.
QByteArray Mixed(qsizetype n)
{
    QByteArray out;
    out.reserve(n);
    for (uint64_t seed = 1; out.size() < n; ++seed)
        out += TextBytes(700000, seed) + RandomBytes(300000, seed) + RepeatedBytes(500000);
    out.truncate(n);
    return out;
}

struct Case {
    const char* name;
    qsizetype size;
    bool random; // incompressible throughout, else mixed
};

const Case Cases[] = {
    {"at the threshold: exactly 8 blocks", Threshold, false},
    {"last block one byte", Threshold + 1, false},
    {"last block one byte, incompressible", Threshold + 1, true},
    {"last block one byte short of full", Threshold + Block - 1, false},
    {"last block as long as the dictionary", Threshold + ParallelDeflate::DictionarySize, false},
    {"incompressible, odd length", 3 * Threshold + 12345, true},
    {"many more blocks than slots", 40 * MiB + 777, false},
};

class ParallelFile : public ::testing::Test {
protected:
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }

    // Compresses src with the given thread count and returns the file.
    QByteArray CompressWith(int threads, const char* target, int level = 1)
    {
        clsZlibWrapper zlib(clsZlibWrapper::DefaultChunkSize, threads);
        EXPECT_EQ(zlib.CompressFile(Path("src"), Path(target), static_cast<int16_t>(level)), Z_OK);
        const QByteArray file = ReadFile(Path(target));
        EXPECT_EQ(zlib.CompressedSize(), file.size() - 4);
        LastOriginalSize = zlib.OriginalSize();
        return file;
    }

    QTemporaryDir Dir;
    int32_t LastOriginalSize = 0;
};

} // namespace

TEST_F(ParallelFile, RestoresThroughUncompressAndDecompressFileWithBytesIndependentOfThreads)
{
    for (const Case& c : Cases) {
        SCOPED_TRACE(c.name);
        const QByteArray data = c.random ? RandomBytes(c.size, 5) : Mixed(c.size);
        WriteFile(Path("src"), data);

        QByteArray reference;
        for (int threads : ThreadCounts) {
            SCOPED_TRACE("threads " + std::to_string(threads));
            const QByteArray file = CompressWith(threads, "packed");
            EXPECT_EQ(LastOriginalSize, c.size);
            ASSERT_EQ(file.left(4), LengthField(static_cast<int32_t>(c.size)));
            if (reference.isNull())
                reference = file;
            else
                EXPECT_TRUE(file == reference) << "the bytes depend on the number of threads";
        }
        // Compare without printing megabytes on a mismatch.
        const QByteArray stream = reference.mid(4);
        EXPECT_EQ(stream.left(2), QByteArray("\x78\x01", 2)) << "the header of a level-1 stream";
        EXPECT_FALSE(stream == Compress2(data, 1)) << "compressed in one piece, not in blocks";

        QByteArray restored;
        ASSERT_EQ(Uncompress(stream, c.size, restored), Z_OK);
        EXPECT_TRUE(restored == data) << "uncompress restored other bytes";

        clsZlibWrapper zlib;
        ASSERT_EQ(zlib.DecompressFile(Path("packed"), Path("restored")), Z_OK);
        EXPECT_TRUE(ReadFile(Path("restored")) == data) << "DecompressFile restored other bytes";
    }
}

// Just below the threshold nothing changes: compress2's bytes, whatever the
// thread count.
TEST_F(ParallelFile, BelowTheThresholdTheBytesAreCompress2s)
{
    const QByteArray data = Mixed(Threshold - 1);
    WriteFile(Path("src"), data);
    const QByteArray expected = LengthField(static_cast<int32_t>(data.size())) + Compress2(data, 1);
    for (int threads : ThreadCounts)
        EXPECT_TRUE(CompressWith(threads, "packed") == expected) << "threads " << threads;
}

// The header follows the level as compress2's does, and the stored blocks of
// level 0 are cut the same way on every thread.
TEST_F(ParallelFile, OtherLevelsGiveValidStreamsWithCompress2sHeader)
{
    const QByteArray data = Mixed(Threshold + 3 * Block + 99);
    WriteFile(Path("src"), data);
    for (int level : {-1, 0, 2, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        const QByteArray one = CompressWith(1, "one", level);
        const QByteArray seven = CompressWith(7, "seven", level);
        EXPECT_TRUE(one == seven) << "the bytes depend on the number of threads";
        EXPECT_EQ(one.mid(4, 2), Compress2(data.left(1000), level).left(2));
        QByteArray restored;
        ASSERT_EQ(Uncompress(one.mid(4), data.size(), restored), Z_OK);
        EXPECT_TRUE(restored == data);
    }
}

TEST_F(ParallelFile, OntoItselfAndBack)
{
    const QByteArray data = Mixed(Threshold + Block / 3);
    WriteFile(Path("file"), data);
    clsZlibWrapper zlib(clsZlibWrapper::DefaultChunkSize, 3);
    ASSERT_EQ(zlib.CompressFile(Path("file"), Path("file"), 1), Z_OK);
    const QByteArray packed = ReadFile(Path("file"));
    ASSERT_EQ(packed.left(4), LengthField(static_cast<int32_t>(data.size())));
    ASSERT_EQ(zlib.DecompressFile(Path("file"), Path("file")), Z_OK);
    EXPECT_TRUE(ReadFile(Path("file")) == data);
    EXPECT_EQ(Entries(Dir.path()), QStringList{"file"});
}

// A write that fails while blocks are in flight stops every thread and
// leaves the source whole even when it is also the target.
TEST_F(ParallelFile, WriteFailureMidwayStopsAndLeavesTheSourceWhole)
{
    const QByteArray data = RandomBytes(Threshold + 5 * Block, 9);
    WriteFile(Path("src"), data);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 2 * MiB;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    bool threw = false;
    try {
        clsZlibWrapper zlib(clsZlibWrapper::DefaultChunkSize, 4);
        zlib.CompressFile(Path("src"), Path("src"), 1);
    } catch (const ZlibToolError& e) {
        threw = e.Message().contains("kann nicht geschrieben werden");
    }
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(threw);
    EXPECT_TRUE(ReadFile(Path("src")) == data);
    EXPECT_EQ(Entries(Dir.path()), QStringList{"src"});
}

// The block compressor on its own, fed from memory: sources that a file of
// 4 MiB or more can turn into when it shrinks while it is read, and failures
// of the reader or writer with blocks in flight.
namespace {

struct MemorySource {
    const QByteArray& data;
    qsizetype at = 0;
    qint64 Read(char* into, qsizetype max)
    {
        const qsizetype n = std::min<qsizetype>(max, data.size() - at);
        std::memcpy(into, data.constData() + at, static_cast<size_t>(n));
        at += n;
        return n;
    }
};

ParallelDeflate::Result CompressInMemory(const QByteArray& data, int threads, QByteArray& stream,
                                         int failWriteAt = -1)
{
    MemorySource source{data};
    int writes = 0;
    stream.clear();
    return ParallelDeflate::Compress(
        1, threads, data.size(), [&](char* into, qsizetype max) { return source.Read(into, max); },
        [&](QByteArray& buffer, qint64 length) {
            if (writes++ == failWriteAt)
                throw std::runtime_error("disk full");
            stream.append(buffer.constData(), length);
        });
}

} // namespace

TEST(ParallelDeflateBlocks, ShortSourcesGiveValidStreams)
{
    const std::pair<const char*, qsizetype> sizes[] = {
        {"empty", 0}, {"one byte", 1}, {"one block", Block}, {"one block and a byte", Block + 1}, {"two blocks", 2 * Block},
    };
    for (const auto& [name, size] : sizes) {
        SCOPED_TRACE(name);
        const QByteArray data = Mixed(size);
        QByteArray first;
        for (int threads : ThreadCounts) {
            QByteArray stream;
            const ParallelDeflate::Result r = CompressInMemory(data, threads, stream);
            ASSERT_EQ(r.code, Z_OK);
            EXPECT_EQ(r.sourceLength, size);
            EXPECT_EQ(r.streamLength, stream.size());
            if (first.isNull())
                first = stream;
            EXPECT_TRUE(stream == first) << "threads " << threads;
        }
        QByteArray restored;
        ASSERT_EQ(Uncompress(first, size, restored), Z_OK);
        EXPECT_TRUE(restored == data);
    }
}

TEST(ParallelDeflateBlocks, ReaderOrWriterFailureComesOutWithBlocksInFlight)
{
    const QByteArray data = Mixed(30 * Block);
    QByteArray stream;
    for (int failAt : {0, 3, 20}) {
        SCOPED_TRACE("write " + std::to_string(failAt));
        EXPECT_THROW(CompressInMemory(data, 7, stream, failAt), std::runtime_error);
    }
    MemorySource source{data};
    EXPECT_THROW(ParallelDeflate::Compress(
                     1, 7, data.size(),
                     [&](char* into, qsizetype max) -> qint64 {
                         if (source.at >= 12 * Block)
                             throw std::runtime_error("read error");
                         return source.Read(into, max);
                     },
                     [](QByteArray&, qint64) {}),
                 std::runtime_error);
}

TEST(ParallelDeflateBlocks, AnInvalidLevelIsZlibsStreamError)
{
    const QByteArray data = Mixed(3 * Block);
    MemorySource source{data};
    qsizetype written = 0;
    const ParallelDeflate::Result r = ParallelDeflate::Compress(
        10, 2, data.size(), [&](char* into, qsizetype max) { return source.Read(into, max); },
        [&](QByteArray&, qint64 length) { written += length; });
    EXPECT_EQ(r.code, Z_STREAM_ERROR);
    EXPECT_EQ(written, 0);
}
