/*
 * Checks the desktop file's byte format from both sides: what is encoded for given windows, and
 * what is handed on when bytes are read back, including files that are cut short, damaged or too
 * long. Reading reports through two callbacks, one for a path and one for the placement that
 * follows it. ReadAll records these calls in order, together with the message of the exception
 * that ended the read. The offsets in the tests rest on fixed sizes: 4 bytes for the count and 275
 * for an entry.
 */
#include "shell/desktop_file.h"

#include "frameset/exception.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <climits>

using namespace DesktopFile;

namespace {

// Adjacent string literals are joined before the call, so the five groups of eight digits in a
// table row arrive as one tail of 20 bytes.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(hex); }

// What reading a file handed on, in order: "open <path>" and
// "place l,t,w,h,s".
struct ReadLog {
    std::vector<std::string> Calls;
    std::string Error;  // empty when the read ended without an exception
};

// Turns the outcome of a read into plain data. The exception is caught here so that the calls made
// before it are kept and can be compared too; anything not derived from Exception still reaches
// the test.
ReadLog ReadAll(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    ReadLog log;
    try {
        Read(
            buffer, [&](const QString& path) { log.Calls.push_back("open " + path.toStdString()); },
            [&](const TPlacement& p) {
                log.Calls.push_back("place " + std::to_string(p.Left) + "," + std::to_string(p.Top) + "," +
                                    std::to_string(p.Width) + "," + std::to_string(p.Height) + "," +
                                    std::to_string(p.State));
            });
    } catch (const Exception& e) {
        log.Error = e.Message().toStdString();
    }
    return log;
}

// Fills up with zeros to the 255 bytes of the field: the 8 bytes of "/a/b.qrn" get 247 zeros. The
// input must not be longer than the field.
QByteArray PathField(const QByteArray& bytes)
{
    QByteArray field = bytes;
    field.append(QByteArray(PathFieldSize - bytes.size(), '\0'));
    return field;
}

}  // namespace

// Each entry: the path's bytes, zero-filled to 255, then five little-endian
// 32-bit integers.
struct EntryCase {
    const char* Name;
    TEntry Entry;
    // Spelled out in hex, so the expected bytes do not come from the encoder under test.
    const char* PathHex;
    const char* TailHex;  // left, top, width, height, state
};

class EntryBytes : public ::testing::TestWithParam<EntryCase> {};

TEST_P(EntryBytes, AreTheFieldsInOrder)
{
    const EntryCase& c = GetParam();
    const QByteArray expected = PathField(Hex(c.PathHex)) + Hex(c.TailHex);
    // Guards the table itself: 255 path bytes and 20 tail bytes must add up to an entry, or a
    // mistyped row would look like an encoding error.
    ASSERT_EQ(expected.size(), EntrySize);
    EXPECT_EQ(EncodeEntry(c.Entry).toHex().toStdString(), expected.toHex().toStdString());
}

// Numbers are in two's complement with the low byte first: 618 is 0x26A and gives 6a020000, and
// -300 is 0xFFFFFED4 and gives d4feffff. INT_MIN and INT_MAX show that a placement is written as
// it stands, without being limited to a range.
INSTANTIATE_TEST_SUITE_P(
    Table, EntryBytes,
    ::testing::Values(
        EntryCase{"normal",
                  {"/a/b.qrn", {10, 20, 618, 433, Normal}},
                  "2f612f622e71726e",
                  "0a000000" "14000000" "6a020000" "b1010000" "00000000"},
        EntryCase{"minimized_negative_place",
                  {"/x.qrn", {-1, -300, 160, 24, Minimized}},
                  "2f782e71726e",
                  "ffffffff" "d4feffff" "a0000000" "18000000" "01000000"},
        EntryCase{"maximized_extremes",
                  {"w.bmp", {INT_MIN, INT_MAX, 0, 1, Maximized}},
                  "772e626d70",
                  "00000080" "ffffff7f" "00000000" "01000000" "02000000"},
        // Non-ASCII paths are stored as UTF-8.
        EntryCase{"utf8_path",
                  {QString::fromUtf8("/m\xC3\xBCller/\xE2\x82\xAC.qrn"), {1, 2, 3, 4, Normal}},
                  "2f6dc3bc6c6c65722fe282ac2e71726e",
                  "01000000" "02000000" "03000000" "04000000" "00000000"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DesktopFile, WholeFileIsTheCountThenTheEntries)
{
    // No windows still give a file of four bytes, a count of zero.
    EXPECT_EQ(Encode({}).toHex().toStdString(), "00000000");

    const std::vector<TEntry> entries = {{"/p/one.qrn", {0, 0, 618, 433, Normal}},
                                         {"/p/two.qrn", {30, 40, 200, 100, Maximized}}};
    const QByteArray data = Encode(entries);
    ASSERT_EQ(data.size(), 554);  // 4 + 2 * 275
    EXPECT_EQ(data.left(4).toHex().toStdString(), "02000000");
    EXPECT_EQ(data.mid(4, EntrySize), EncodeEntry(entries[0]));
    EXPECT_EQ(data.mid(4 + EntrySize, EntrySize), EncodeEntry(entries[1]));
    // The folder is passed with its trailing slash, as in the other calls of FileName in these
    // tests.
    EXPECT_EQ(FileName("/opt/quarn/"), "/opt/quarn/Quarn.dsk");
}

TEST(DesktopFile, PathsThatDoNotFitAreLeftOutAndTheCountFollows)
{
    // One of the 255 bytes is kept for the closing zero, which leaves 254 for the path. The limit
    // counts UTF-8 bytes, not characters: U+00FC takes two, so 127 of them fill the field exactly
    // and one more slash is too many.
    const QString fits = "/" + QString(253, 'a');                      // 254 bytes
    const QString tooLong = "/" + QString(254, 'a');                   // 255 bytes
    const QString wideFits = QString(127, QChar(0xFC));                // 254 bytes in UTF-8
    const QString wideTooLong = "/" + QString(127, QChar(0xFC));       // 255 bytes in UTF-8
    const QString withZero = QStringLiteral("/a") + QChar(0) + "b.qrn";  // would read back as "/a"

    QStringList skipped;
    // Of six entries two are written. The count must be 2, not 6, and wideFits must follow fits
    // directly although a skipped path stood between them. An empty path is skipped as well, and
    // the skipped ones are listed in the order given.
    const QByteArray data = Encode({{fits, {}}, {tooLong, {}}, {wideFits, {}}, {wideTooLong, {}},
                                    {withZero, {}}, {QString(), {}}},
                                   &skipped);
    EXPECT_EQ(data.size(), 4 + 2 * EntrySize);
    EXPECT_EQ(data.left(4).toHex().toStdString(), "02000000");
    EXPECT_EQ(skipped, QStringList({tooLong, wideTooLong, withZero, QString()}));

    const ReadLog log = ReadAll(data);
    EXPECT_EQ(log.Error, "");
    // Each entry gives an open and a place call, so the two paths are at 0 and 2.
    ASSERT_EQ(log.Calls.size(), 4u);
    EXPECT_EQ(log.Calls[0], "open " + fits.toStdString());
    EXPECT_EQ(log.Calls[2], "open " + wideFits.toStdString());
    // The longest path that fits still ends in its zero byte.
    EXPECT_EQ(data.at(4 + MaxPathBytes), '\0');
}

TEST(DesktopFile, RoundTripThroughAFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = FileName(dir.path() + "/");
    const std::vector<TEntry> entries = {{QString::fromUtf8("/art/\xC3\xA9t\xC3\xA9/walk.qrn"), {5, 6, 300, 200, Minimized}},
                                         {"/art/run.bmp", {-20, 0, 618, 433, Maximized}},
                                         {"/art/idle.qrn", {0, 0, 1, 1, Normal}}};
    Write(file, entries);
    // Written again: the new desktop replaces the old one.
    Write(file, entries);

    std::vector<TEntry> read;
    // The first callback starts an entry and the second completes the last one started. This works
    // only because a path is always handed on before its placement; the other way round, back()
    // would be called on an empty vector.
    ReadFile(
        file, [&](const QString& path) { read.push_back({path, {}}); },
        [&](const TPlacement& p) { read.back().Placement = p; });
    EXPECT_EQ(read, entries);
    EXPECT_EQ(QFile(file).size(), 4 + 3 * EntrySize);
}

// The last case holds the byte E9 followed by 2E, which is no valid UTF-8 sequence, and so brings
// about the Latin-1 reading.
TEST(DesktopFile, PathFieldIsReadUpToItsFirstZero)
{
    // Bytes after the zero carry no meaning; without any zero all 255 count.
    QByteArray garbage = PathField("/a.qrn");
    // The path takes bytes 0 to 5 and its zero is at 6, so the junk at 10 to 14 lies behind the
    // end. Five bytes replace five, which keeps the field at its full size.
    garbage.replace(10, 5, "junk!");
    EXPECT_EQ(DecodePath(garbage), "/a.qrn");
    // Reading accepts one byte more than writing: Encode would leave out a path of 255 bytes.
    const QByteArray full(PathFieldSize, 'z');
    EXPECT_EQ(DecodePath(full), QString(PathFieldSize, 'z'));
    // Not UTF-8: a single-byte code page, read as Latin-1.
    EXPECT_EQ(DecodePath(PathField(Hex("2fe92e71726e"))), QString::fromUtf8("/\xC3\xA9.qrn"));
}

// Damaged and foreign files: what is handed on before the reading stops.
struct DamageCase {
    const char* Name;
    QByteArray Data;
    // The calls expected before the read ends, whether or not it ends in an error.
    std::vector<std::string> Calls;
    // Empty when the read is expected to end normally.
    std::string Error;
};

class DamagedFile : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedFile, StopsWhereTheBytesEnd)
{
    const DamageCase& c = GetParam();
    const ReadLog log = ReadAll(c.Data);
    EXPECT_EQ(log.Calls, c.Calls);
    EXPECT_EQ(log.Error, c.Error);
}

namespace {
const QByteArray kOne = EncodeEntry({"/d/one.qrn", {1, 2, 3, 4, Normal}});
// The state 9 is none of the three known ones, and the numbers all differ, so a mixed-up field
// would show.
const QByteArray kTwo = EncodeEntry({"/d/two.bmp", {5, 6, 7, 8, 9}});
// Builds the four count bytes by hand, low byte first. The conversion to unsigned gives negative
// numbers their two's complement bytes, so -1 becomes four times FF. The shift binds tighter than
// the mask.
QByteArray Count(int32_t n)
{
    const auto u = uint32_t(n);
    const char bytes[4] = {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
    return QByteArray(bytes, 4);
}
const std::string kReadError = "Stream read error";
}  // namespace

// A count of zero or less means no entries and no error, even with entries behind it. A count that
// is too large is not refused at the start: the entries present are handed on, and the error comes
// when the bytes run out. Cutting kOne at PathFieldSize + 6 leaves the first number and half of
// the second, and such a partial placement is not handed on.
INSTANTIATE_TEST_SUITE_P(
    Table, DamagedFile,
    ::testing::Values(
        DamageCase{"empty_file", QByteArray(), {}, kReadError},
        DamageCase{"short_count", Hex("010000"), {}, kReadError},
        DamageCase{"zero_count_with_entries_after", Count(0) + kOne, {}, ""},
        DamageCase{"negative_count", Count(-1) + kOne + kTwo, {}, ""},
        DamageCase{"most_negative_count", Count(INT_MIN) + kOne, {}, ""},
        // The bad state is handed on as it stands; the window decides.
        DamageCase{"count_larger_than_the_entries",
                   Count(3) + kOne + kTwo,
                   {"open /d/one.qrn", "place 1,2,3,4,0", "open /d/two.bmp", "place 5,6,7,8,9"},
                   kReadError},
        DamageCase{"huge_count", Count(INT_MAX) + kOne, {"open /d/one.qrn", "place 1,2,3,4,0"}, kReadError},
        DamageCase{"cut_inside_a_path", Count(2) + kOne + kTwo.left(100), {"open /d/one.qrn", "place 1,2,3,4,0"},
                   kReadError},
        // The path is complete, so its window opens before the rest is missed.
        DamageCase{"cut_after_a_path", Count(1) + kOne.left(PathFieldSize + 6), {"open /d/one.qrn"}, kReadError},
        DamageCase{"extra_bytes_after_the_entries", Count(1) + kOne + "trailing", {"open /d/one.qrn", "place 1,2,3,4,0"},
                   ""}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(DesktopFile, ReadingStopsAtTheFirstFailingWindow)
{
    QBuffer buffer;
    buffer.setData(Encode({{"/a.qrn", {}}, {"/b.qrn", {}}}));
    buffer.open(QIODevice::ReadOnly);
    int opened = 0, placed = 0;
    EXPECT_THROW(Read(
                     buffer,
                     [&](const QString&) {
                         // Counts before it throws, so opened is 1 when the exception passes
                         // through Read to the caller. Neither the placement of the failed window
                         // nor the second path may follow.
                         if (++opened == 1)
                             throw Exception("Cannot open file /a.qrn");
                     },
                     [&](const TPlacement&) { ++placed; }),
                 Exception);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(placed, 0);
}

TEST(DesktopFile, FileErrorsNameTheFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder "none" does not exist, so one path fails both for reading and for writing, each
    // with its own message.
    const QString missing = dir.path() + "/none/Quarn.dsk";
    try {
        ReadFile(missing, [](const QString&) {}, [](const TPlacement&) {});
        // The check of the message sits in the catch block, so without this line a call that
        // throws nothing would pass unnoticed.
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot open file " + missing);
    }
    try {
        Write(missing, {{"/a.qrn", {}}});
        ADD_FAILURE() << "no error";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), "Cannot create file " + missing);
    }

    // A desktop file that is a folder cannot be replaced; nothing is lost.
    const QString folder = dir.path() + "/Quarn.dsk";
    ASSERT_TRUE(QDir().mkdir(folder));
    EXPECT_THROW(Write(folder, {}), Exception);
    EXPECT_TRUE(QFileInfo(folder).isDir());
}
