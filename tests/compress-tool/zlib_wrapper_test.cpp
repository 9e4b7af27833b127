/*
 * Holds clsZlibWrapper to the bytes of zlib's own compress2, for byte arrays, strings and files. A
 * packed file is a four-byte little-endian length followed by the zlib stream, and the tests build
 * such files by hand to feed in good, short and damaged ones. Two kinds of failure are kept apart:
 * trouble with the data comes back as a negative zlib code, trouble with a path or the disk is
 * thrown as ZlibToolError. In both, the target must stay as it was, even when it is also the
 * source.
 */
#include "zlib_wrapper.h"
#include "tests/support/test_files.h"
#include "zlib_error.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace ztest;

namespace {

// The reference that does not pass through the wrapper. compressBound gives the worst-case size,
// so the buffer cannot be too small; len goes in as that capacity and comes out as the bytes
// written, to which the result is cut.
QByteArray Compress2(const QByteArray& data, int level)
{
    uLongf len = compressBound(static_cast<uLong>(data.size()));
    QByteArray out(static_cast<qsizetype>(len), '\0');
    EXPECT_EQ(compress2(reinterpret_cast<Bytef*>(out.data()), &len,
                        reinterpret_cast<const Bytef*>(data.constData()), static_cast<uLong>(data.size()), level),
              Z_OK);
    out.truncate(static_cast<qsizetype>(len));
    return out;
}

// Each test gets an empty folder and a new wrapper. The wrapper keeps the sizes of its last call,
// so tests that check sizes after decompressing often use another object.
class ZlibFileTest : public ::testing::Test {
protected:
    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir Dir;
    clsZlibWrapper Zlib;
};

} // namespace

// Capacity is n * 1.01 + 12, rounded to a whole number: 4096 gives 4148.96 and so 4149. For the
// largest int32 length the result exceeds int32, so it must be computed and returned in 64 bits.
TEST(ZlibCapacity, OnePercentPlusTwelveRoundedHalfToEven)
{
    const std::pair<qint64, qint64> cases[] = {
        {0, 12},     {1, 13},       {100, 113},  {1000, 1022}, {4096, 4149},
        {9990, 10102},                           // the margin for a stored length 10 short of 10 000
        {50, 62},                                // 62.5 goes to the even 62
        {150, 164},                              // 163.5 goes to the even 164
        {INT32_MAX, 2168958495},                 // no overflow at the largest length
    };
    for (auto [n, c] : cases)
        EXPECT_EQ(clsZlibWrapper::Capacity(n), c) << "n = " << n;
}

TEST(ZlibByteArray, RoundTripSetsBothSizes)
{
    clsZlibWrapper zlib;
    EXPECT_EQ(zlib.OriginalSize(), 0);
    EXPECT_EQ(zlib.CompressedSize(), 0);

    const QByteArray original = TextBytes(1000);
    QByteArray data = original;
    ASSERT_EQ(zlib.CompressByteArray(data, 1), Z_OK);
    EXPECT_EQ(data, Compress2(original, 1));
    // The zlib header: 0x78 stands for deflate with a 32 KiB window, and 0x01 marks the fastest
    // level. Read as one number, 0x7801 is a multiple of 31, as the format demands.
    EXPECT_EQ(data.left(2), QByteArray("\x78\x01", 2));
    EXPECT_EQ(zlib.OriginalSize(), 1000);
    EXPECT_EQ(zlib.CompressedSize(), data.size());
    // Kept now because DecompressByteArray replaces data with the plain bytes.
    const int compressed = static_cast<int>(data.size());
    ASSERT_LT(compressed, 1000);

    // A new object proves that the sizes come from the call itself and not from the compression
    // before it.
    clsZlibWrapper fresh;
    ASSERT_EQ(fresh.DecompressByteArray(data, 1000), Z_OK);
    EXPECT_EQ(data, original);
    EXPECT_EQ(fresh.OriginalSize(), 1000);
    EXPECT_EQ(fresh.CompressedSize(), compressed); // the input's size, not the output's
}

TEST(ZlibByteArray, LevelGoesToZlibUnchanged)
{
    const QByteArray original = TextBytes(5000);
    // zlib accepts -1, its default, and 0 to 9; the 10 further down is the first value above that
    // range.
    for (int level : {-1, 0, 1, 6, 9}) {
        clsZlibWrapper zlib;
        QByteArray data = original;
        ASSERT_EQ(zlib.CompressByteArray(data, static_cast<int16_t>(level)), Z_OK) << level;
        EXPECT_EQ(data, Compress2(original, level)) << level;
    }
    clsZlibWrapper zlib;
    QByteArray data = original;
    EXPECT_EQ(zlib.CompressByteArray(data, 10), Z_STREAM_ERROR);
    EXPECT_EQ(data, original) << "a failed call leaves the data as it was";
}

TEST(ZlibByteArray, StoredLengthMarginAndRefusals)
{
    // The plain length is 10000, and the expected length passed in only sets the room for the
    // output. For 9990 that is 10102 bytes, which is enough; for 9000 it is 9090 + 12 = 9102,
    // which is not.
    const QByteArray original = RandomBytes(10000);
    const QByteArray compressed = Compress2(original, 1);
    clsZlibWrapper zlib;

    QByteArray data = compressed;
    EXPECT_EQ(zlib.DecompressByteArray(data, 9990), Z_OK) << "capacity(9990) is 10102";
    EXPECT_EQ(data, original);

    data = compressed;
    EXPECT_EQ(zlib.DecompressByteArray(data, 9000), Z_BUF_ERROR);
    EXPECT_EQ(data, compressed);
    // Both sizes are set even though the call failed, and OriginalSize repeats the length passed
    // in, not the real one.
    EXPECT_EQ(zlib.OriginalSize(), 9000);
    EXPECT_EQ(zlib.CompressedSize(), compressed.size());

    QByteArray damaged = compressed;
    // One changed byte is caught at the latest by the checksum that ends the stream.
    damaged[100] = char(damaged[100] ^ 0x55);
    data = damaged;
    EXPECT_EQ(zlib.DecompressByteArray(data, 10000), Z_DATA_ERROR);
    EXPECT_EQ(data, damaged);

    data = compressed.left(compressed.size() / 2);
    // The input ends while the output still has room, which is how a cut stream is told from a
    // buffer that is too small.
    EXPECT_EQ(zlib.DecompressByteArray(data, 10000), Z_DATA_ERROR) << "truncated stream";

    data = compressed;
    EXPECT_EQ(zlib.DecompressByteArray(data, -1), Z_STREAM_ERROR) << "negative expected length";
    EXPECT_EQ(data, compressed);
}

TEST(ZlibString, NewObjectRestoresTextOfGivenLength)
{
    std::string text(TextBytes(1000).toStdString());
    // A text handled as a C string would end at this NUL; the lengths checked below show that it
    // does not.
    text[10] = '\0'; // every byte value survives, NUL and high bytes too
    text[11] = '\xE4';
    const std::string original = text;

    clsZlibWrapper packer;
    ASSERT_EQ(packer.CompressString(text, 1), Z_OK);
    EXPECT_EQ(packer.OriginalSize(), 1000);
    EXPECT_EQ(packer.CompressedSize(), static_cast<int32_t>(text.size()));
    EXPECT_EQ(QByteArray::fromStdString(text), Compress2(QByteArray::fromStdString(original), 1));

    clsZlibWrapper fresh;
    // Taken before the call, which overwrites text with the restored string.
    const auto compressedLength = static_cast<int32_t>(text.size());
    ASSERT_EQ(fresh.DecompressString(text, 1000), Z_OK);
    EXPECT_EQ(text, original);
    EXPECT_EQ(fresh.OriginalSize(), 1000);
    EXPECT_EQ(fresh.CompressedSize(), compressedLength);

    // Rejected at its first two bytes: "no" is 0x6E6F, or 28271, which is not a multiple of 31 and
    // so no zlib header.
    std::string garbage = "not a zlib stream";
    EXPECT_EQ(fresh.DecompressString(garbage, 100), Z_DATA_ERROR);
    EXPECT_EQ(garbage, "not a zlib stream");
}

TEST_F(ZlibFileTest, ThousandBytesAtLevelOneAndBack)
{
    const QByteArray original = TextBytes(1000);
    WriteFile(Path("a.bin"), original);
    ASSERT_EQ(Zlib.CompressFile(Path("a.bin"), Path("a.z"), 1), Z_OK);

    const QByteArray file = ReadFile(Path("a.z"));
    // 1000 is 0x03E8, stored low byte first as E8 03 00 00; the zlib header follows at once.
    EXPECT_EQ(file.left(6), QByteArray("\xE8\x03\x00\x00\x78\x01", 6));
    EXPECT_EQ(file.mid(4), Compress2(original, 1));
    EXPECT_EQ(Zlib.OriginalSize(), 1000);
    // Compressing reports the stream alone, without the four length bytes. Decompressing the same
    // file, further down, reports the whole file, so the two values differ by 4.
    EXPECT_EQ(Zlib.CompressedSize(), file.size() - 4);

    clsZlibWrapper other;
    ASSERT_EQ(other.DecompressFile(Path("a.z"), Path("a.out")), Z_OK);
    EXPECT_EQ(ReadFile(Path("a.out")), original);
    EXPECT_EQ(other.OriginalSize(), 1000);
    EXPECT_EQ(other.CompressedSize(), file.size());
    EXPECT_EQ(ReadFile(Path("a.bin")), original) << "the source is only read";
}

// With one path as source and target, the old content must stay readable until the result is
// complete.
TEST_F(ZlibFileTest, OntoItselfAndBack)
{
    const QByteArray original = RandomBytes(300000);
    const QString path = Path("self.bin");
    WriteFile(path, original);

    ASSERT_EQ(Zlib.CompressFile(path, path, 1), Z_OK);
    EXPECT_EQ(ReadFile(path), LengthField(300000) + Compress2(original, 1));

    ASSERT_EQ(Zlib.DecompressFile(path, path), Z_OK);
    EXPECT_EQ(ReadFile(path), original);
    EXPECT_EQ(Entries(Dir.path()), QStringList{"self.bin"}) << "no temporary file left behind";
}

TEST_F(ZlibFileTest, ExistingTargetIsReplacedNeverAppended)
{
    const QByteArray original = TextBytes(2000);
    // Longer than both results, so leftover or appended bytes would show in either target.
    const QByteArray junk = RandomBytes(100000, 99);
    WriteFile(Path("src"), original);
    WriteFile(Path("packed"), junk);
    WriteFile(Path("restored"), junk);

    ASSERT_EQ(Zlib.CompressFile(Path("src"), Path("packed"), 1), Z_OK);
    EXPECT_EQ(ReadFile(Path("packed")), LengthField(2000) + Compress2(original, 1));
    ASSERT_EQ(Zlib.DecompressFile(Path("packed"), Path("restored")), Z_OK);
    EXPECT_EQ(ReadFile(Path("restored")), original);
}

TEST_F(ZlibFileTest, StoredLengthWithinCapacityStillDecompresses)
{
    const QByteArray original = RandomBytes(10000);
    const QByteArray stream = Compress2(original, 1);
    WriteFile(Path("short10"), LengthField(9990) + stream);
    ASSERT_EQ(Zlib.DecompressFile(Path("short10"), Path("out")), Z_OK);
    EXPECT_EQ(ReadFile(Path("out")), original);
    // The size reported is the stored length, although 10000 bytes were restored.
    EXPECT_EQ(Zlib.OriginalSize(), 9990);

    // The limit is exactly the capacity of the stored length, as with the
    // in-memory work buffer: the smallest length whose capacity holds the
    // data works, the next smaller one fails.
    qint64 fits = 0;
    // Finds the border by trying. It stops at 9889, where 9987.89 + 12 rounds to exactly 10000;
    // 9888 gives 9998.88, rounded to 9999, one byte short.
    while (clsZlibWrapper::Capacity(fits) < original.size())
        ++fits;
    // Runs both sides of the border through the file and the in-memory path, which must agree.
    // Input and target are written anew each round, since the first round replaces the target.
    for (auto [stored, expected] : {std::pair{fits, Z_OK}, std::pair{fits - 1, Z_BUF_ERROR}}) {
        WriteFile(Path("in"), LengthField(static_cast<int32_t>(stored)) + stream);
        WriteFile(Path("target"), "keep me");
        clsZlibWrapper zlib(4096); // small chunks: the limit falls inside a chunk
        EXPECT_EQ(zlib.DecompressFile(Path("in"), Path("target")), expected) << stored;
        QByteArray inMemory = stream;
        EXPECT_EQ(zlib.DecompressByteArray(inMemory, static_cast<int32_t>(stored)), expected) << stored;
        EXPECT_EQ(ReadFile(Path("target")), expected == Z_OK ? original : QByteArray("keep me")) << stored;
    }
}

TEST_F(ZlibFileTest, TrailingBytesAfterTheStreamAreIgnored)
{
    const QByteArray original = TextBytes(4000);
    // A zlib stream marks its own end, so reading can stop there; the zeros and the text behind it
    // must neither fail the call nor reach the output.
    WriteFile(Path("in"), LengthField(4000) + Compress2(original, 1) + QByteArray(4, '\0') + "tail");
    ASSERT_EQ(Zlib.DecompressFile(Path("in"), Path("out")), Z_OK);
    EXPECT_EQ(ReadFile(Path("out")), original);
}

TEST_F(ZlibFileTest, DamagedInputLeavesTargetUntouched)
{
    const QByteArray original = RandomBytes(50000);
    const QByteArray stream = Compress2(original, 1);
    QByteArray flipped = stream;
    flipped[stream.size() / 2] = char(flipped[stream.size() / 2] ^ 0x01);
    QByteArray badChecksum = stream;
    // The last byte belongs to the checksum, so this damage shows only after all the data has been
    // unpacked. An implementation that wrote straight into the target would already have
    // overwritten it.
    badChecksum[stream.size() - 1] = char(badChecksum[stream.size() - 1] ^ 0xFF);

    // Each content must be refused for a reason of its own. The length of 1000, for example,
    // allows 1022 bytes of output, far below the 50000 in the stream.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty file", QByteArray()},
        {"shorter than the length field", QByteArray("\x10\x00\x00", 3)},
        {"length field only", LengthField(50000)},
        {"foreign data", LengthField(50000) + RandomBytes(20000, 5)},
        {"flipped bit", LengthField(50000) + flipped},
        {"wrong checksum", LengthField(50000) + badChecksum},
        {"truncated stream", LengthField(50000) + stream.left(stream.size() - 10)},
        {"stored length far too small", LengthField(1000) + stream},
        {"negative stored length", LengthField(-5) + stream},
    };
    for (const auto& [what, content] : cases) {
        WriteFile(Path("in"), content);
        WriteFile(Path("target"), "previous target");
        // Each content runs three times: over an existing target, with no target, and onto itself.
        // zlib's error codes are negative, hence the comparisons with 0.
        const int rc = Zlib.DecompressFile(Path("in"), Path("target"));
        EXPECT_LT(rc, 0) << what;
        EXPECT_EQ(ReadFile(Path("target")), QByteArray("previous target")) << what;

        QFile::remove(Path("target"));
        EXPECT_LT(Zlib.DecompressFile(Path("in"), Path("target")), 0) << what;
        EXPECT_FALSE(QFile::exists(Path("target"))) << what << ": no target is created";

        EXPECT_LT(Zlib.DecompressFile(Path("in"), Path("in")), 0) << what;
        EXPECT_EQ(ReadFile(Path("in")), content) << what << ": onto itself";
        // Only the input may remain; a temporary file from any of the three runs would be listed
        // here.
        EXPECT_EQ(Entries(Dir.path()), QStringList{"in"}) << what;
    }
}

// Decompressing hands on an array as long as the whole file (the stream
// and four zero bytes after it), and that is the compressed size it reports.
TEST_F(ZlibFileTest, DecompressFileReportsTheWholeFileLength)
{
    const struct {
        const char* Name;
        QByteArray File;
    } cases[] = {
        {"a thousand bytes", LengthField(1000) + Compress2(TextBytes(1000), 1)},
        {"an empty source", LengthField(0) + Compress2(QByteArray(), 1)},
        {"a damaged stream", LengthField(50) + QByteArray("not a zlib stream")},
        {"shorter than the length field", QByteArray("\x01\x02", 2)},
    };
    for (const auto& c : cases) {
        WriteFile(Path("in.z"), c.File);
        clsZlibWrapper fresh;
        // The result is left unchecked because the last two cases cannot succeed; the size must be
        // reported for them all the same, down to 2 for the two-byte file.
        fresh.DecompressFile(Path("in.z"), Path("out"));
        EXPECT_EQ(fresh.CompressedSize(), c.File.size()) << c.Name;
    }
}

TEST_F(ZlibFileTest, EmptyFileCompressesToLengthZeroAndBack)
{
    WriteFile(Path("empty"), QByteArray());
    ASSERT_EQ(Zlib.CompressFile(Path("empty"), Path("empty.z"), 1), Z_OK);
    EXPECT_EQ(ReadFile(Path("empty.z")), LengthField(0) + Compress2(QByteArray(), 1));
    // Twelve bytes in all: the length 0, the header 78 01, an empty final block 03 00, and the
    // checksum 1, which is Adler-32's value for no data. The explicit count is needed because the
    // text contains NULs.
    EXPECT_EQ(ReadFile(Path("empty.z")), QByteArray("\0\0\0\0\x78\x01\x03\x00\x00\x00\x00\x01", 12));
    EXPECT_EQ(Zlib.OriginalSize(), 0);
    // The 12 bytes of the file less the length field.
    EXPECT_EQ(Zlib.CompressedSize(), 8);

    WriteFile(Path("restored"), "old content");
    ASSERT_EQ(Zlib.DecompressFile(Path("empty.z"), Path("restored")), Z_OK);
    EXPECT_TRUE(QFile::exists(Path("restored")));
    EXPECT_EQ(ReadFile(Path("restored")), QByteArray());
}

// Every case runs in both directions and must throw the same message. The source "src" is plain
// text, so when decompressing with a bad target the path error must win over the data error.
TEST_F(ZlibFileTest, AccessFailuresAreThrownInGermanAndTouchNothing)
{
    WriteFile(Path("src"), TextBytes(1000));
    WriteFile(Path("target"), "previous");
    QDir(Dir.path()).mkdir("folder");
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0644), 0);
    const QString missingDir = Path("no-such-folder/out");

    struct Case {
        const char* what;
        QString in, out;
        const char* message;
    };
    const Case cases[] = {
        {"empty source path", "", Path("target"), "keine Quelldatei angegeben"},
        {"empty target path", Path("src"), "", "keine Zieldatei angegeben"},
        {"missing source", Path("missing"), Path("target"), "wurde nicht gefunden"},
        {"source is a folder", Path("folder"), Path("target"), "kann nicht gelesen werden"},
        // Opening a pipe would wait for a writer; a device may never end.
        {"source is a named pipe", Path("pipe"), Path("target"), "kann nicht gelesen werden"},
        {"source is a device", "/dev/zero", Path("target"), "kann nicht gelesen werden"},
        {"target folder missing", Path("src"), missingDir, "kann nicht geschrieben werden"},
        {"target is a folder", Path("src"), Path("folder"), "kann nicht geschrieben werden"},
        // A file renamed over a named pipe (or a device) would take its place.
        {"target is a named pipe", Path("src"), Path("pipe"), "kann nicht geschrieben werden"},
    };
    for (const Case& c : cases) {
        for (bool compress : {true, false}) {
            try {
                compress ? Zlib.CompressFile(c.in, c.out, 1) : Zlib.DecompressFile(c.in, c.out);
                ADD_FAILURE() << c.what << ": no error";
            } catch (const ZlibToolError& e) {
                EXPECT_TRUE(e.Message().contains(QString::fromUtf8(c.message))) << c.what << ": " << e.what();
            }
            EXPECT_EQ(ReadFile(Path("target")), QByteArray("previous")) << c.what;
            EXPECT_TRUE(QFileInfo(Path("folder")).isDir()) << c.what;
            struct stat st{};
            // lstat looks at the directory entry itself. A file renamed over the pipe would leave
            // a regular file here, and S_ISFIFO would be false.
            EXPECT_TRUE(::lstat(QFile::encodeName(Path("pipe")).constData(), &st) == 0 && S_ISFIFO(st.st_mode))
                << c.what;
        }
    }
    // The folder and the pipe still exist but are not in this list, which is why they are checked
    // separately above.
    EXPECT_EQ(Entries(Dir.path()), (QStringList{"src", "target"}));
}

TEST_F(ZlibFileTest, TwoGibibyteSourceIsRefusedBeforeAnythingIsWritten)
{
    const QString big = Path("big");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 2^31 is one more than the largest length the signed 32-bit field can hold. The shift is
        // done in 64 bits because it would not fit an int, and the file has a size but hardly
        // takes any disk space.
        ASSERT_TRUE(f.resize(qint64(1) << 31)) << "sparse file of 2 GiB";
    }
    WriteFile(Path("target"), "previous");
    try {
        Zlib.CompressFile(big, Path("target"), 1);
        ADD_FAILURE() << "no error for a 2 GiB source";
    } catch (const ZlibToolError& e) {
        EXPECT_TRUE(e.Message().contains("2 GiB")) << e.what();
    }
    EXPECT_EQ(ReadFile(Path("target")), QByteArray("previous"));
}

// A write that fails halfway (here: the file size limit) must leave the
// source whole even when it is also the target.
TEST_F(ZlibFileTest, WriteFailureLeavesTheSourceWhole)
{
    // Random bytes hardly shrink, so the packed result is also well above the 50000-byte limit and
    // both directions hit it midway. Both files are written before the limit is set.
    const QByteArray original = RandomBytes(200000);
    const QByteArray packed = LengthField(200000) + Compress2(original, 1);
    WriteFile(Path("plain"), original);
    WriteFile(Path("packed"), packed);

    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the wrapper can report.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise it back
    // afterwards.
    small.rlim_cur = 50000;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);

    // Outcomes are stored here and checked after the limit is lifted, so the checks and their file
    // reads run under normal conditions.
    bool compressThrew = false, decompressThrew = false;
    try {
        Zlib.CompressFile(Path("plain"), Path("plain"), 1);
    } catch (const ZlibToolError& e) {
        compressThrew = e.Message().contains("kann nicht geschrieben werden");
    }
    try {
        Zlib.DecompressFile(Path("packed"), Path("packed"));
    } catch (const ZlibToolError& e) {
        decompressThrew = e.Message().contains("kann nicht geschrieben werden");
    }
    // Limit and signal handling belong to the whole process and would otherwise affect every later
    // test. The limit goes first, while the signal is still ignored.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_TRUE(compressThrew);
    EXPECT_TRUE(decompressThrew);
    EXPECT_EQ(ReadFile(Path("plain")), original);
    EXPECT_EQ(ReadFile(Path("packed")), packed);
    EXPECT_EQ(Entries(Dir.path()), (QStringList{"packed", "plain"}));
}
