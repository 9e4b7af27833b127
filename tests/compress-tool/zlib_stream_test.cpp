// The file operations stream through zlib in chunks; below the size where
// compression goes parallel, these tests hold them to the bytes that one
// compress2 call over the whole file gives.

#include "zlib_wrapper.h"
#include "tests/support/test_files.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <future>

using namespace ztest;

namespace {

struct Input {
    const char* name;
    std::function<QByteArray(qsizetype)> make;
};

const Input Inputs[] = {
    {"text", [](qsizetype n) { return TextBytes(n); }},
    {"random", [](qsizetype n) { return RandomBytes(n); }},
    {"repeated", [](qsizetype n) { return RepeatedBytes(n); }},
};

constexpr qsizetype MiB = 1024 * 1024;

// Compresses the data as a file and in memory, compares the bytes, then
// restores the file and compares it with the data.
void ExpectStreamedEqualsWhole(const QByteArray& data, int level, qsizetype chunk = clsZlibWrapper::DefaultChunkSize)
{
    QTemporaryDir dir;
    const QString src = dir.filePath("src"), packed = dir.filePath("packed"), restored = dir.filePath("restored");
    WriteFile(src, data);

    // The in-memory reference runs beside the file operation, to keep the
    // larger cases quick.
    QByteArray whole = data;
    clsZlibWrapper memory;
    auto reference = std::async(std::launch::async,
                                [&] { return memory.CompressByteArray(whole, static_cast<int16_t>(level)); });
    clsZlibWrapper zlib(chunk);
    const int rc = zlib.CompressFile(src, packed, static_cast<int16_t>(level));
    ASSERT_EQ(reference.get(), Z_OK);
    ASSERT_EQ(rc, Z_OK);
    const QByteArray file = ReadFile(packed);
    ASSERT_EQ(file.size(), whole.size() + 4);
    EXPECT_EQ(file.left(4), LengthField(static_cast<int32_t>(data.size())));
    // Compare without printing megabytes on a mismatch.
    EXPECT_TRUE(file.mid(4) == whole) << "streamed bytes differ from compress2's";
    EXPECT_EQ(zlib.OriginalSize(), memory.OriginalSize());
    EXPECT_EQ(zlib.CompressedSize(), memory.CompressedSize());

    ASSERT_EQ(zlib.DecompressFile(packed, restored), Z_OK);
    EXPECT_TRUE(ReadFile(restored) == data) << "restored file differs";
}

class StreamedFile : public ::testing::TestWithParam<std::tuple<int, qsizetype>> {};

std::string SizeName(qsizetype n)
{
    return n >= MiB && n % MiB == 0 ? std::to_string(n / MiB) + "MiB" : std::to_string(n) + "B";
}

} // namespace

TEST_P(StreamedFile, SameBytesAsCompressByteArray)
{
    const auto [kind, size] = GetParam();
    ExpectStreamedEqualsWhole(Inputs[kind].make(size), 1);
}

INSTANTIATE_TEST_SUITE_P(Level1, StreamedFile,
                         ::testing::Combine(::testing::Values(0, 1, 2),
                                            ::testing::Values(qsizetype(0), qsizetype(1), qsizetype(1000), MiB,
                                                              clsZlibWrapper::ParallelThreshold - 1)),
                         [](const auto& info) {
                             return std::string(Inputs[std::get<0>(info.param)].name) + "_" +
                                    SizeName(std::get<1>(info.param));
                         });

// Chunk edges anywhere: a chunk of one byte, of odd sizes, and of exactly the
// file's length, where the end is only found by reading one more chunk.
TEST(StreamedFileChunks, ChunkSizeDoesNotChangeTheBytes)
{
    const QByteArray mixed = TextBytes(40000) + RandomBytes(30000) + RepeatedBytes(40000) + TextBytes(20000, 3);
    // Tiny chunks only on a short piece: every chunk crosses two threads.
    const QByteArray piece = mixed.mid(38000, 6000);
    const std::pair<const QByteArray*, qsizetype> cases[] = {
        {&piece, 1},        {&piece, 7},           {&mixed, 4096},          {&mixed, 65535},
        {&mixed, 100003},   {&mixed, mixed.size()}, {&mixed, mixed.size() + 1},
    };
    for (const auto& [data, chunk] : cases) {
        SCOPED_TRACE("chunk " + std::to_string(chunk));
        ExpectStreamedEqualsWhole(*data, 1, chunk);
    }
}

// The tool only uses level 1, but the file operations take any level.
TEST(StreamedFileLevels, EveryLevelGivesCompress2sBytes)
{
    const QByteArray mixed = TextBytes(MiB) + RandomBytes(MiB) + RepeatedBytes(MiB) + TextBytes(MiB / 2, 11);
    for (int level : {-1, 0, 1, 2, 5, 6, 9}) {
        SCOPED_TRACE("level " + std::to_string(level));
        ExpectStreamedEqualsWhole(mixed, level);
    }
}
