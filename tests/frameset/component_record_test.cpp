/*
 * Checks the byte format of one saved image component: its six-byte reals, its integer values, the
 * writer ViewRecordBytes and the reader ReadViewRecord. Expected and input records are assembled
 * by RecordBuilder, so the reader also meets layouts that the writer does not produce. Read runs
 * the reader over a byte vector and can report where it stopped. ReadError runs Read and turns a
 * thrown Exception into its message, so failures can be compared as text. The tests go from single
 * values to whole records, then to malformed and truncated ones.
 */
#include "frameset/component_record.h"

#include "frameset/exception.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// QByteArray holds char, which may be signed; the conversion to uint8_t wraps, so a stored -30
// compares as 0xE2.
Bytes ToBytes(const QByteArray& a) { return Bytes(a.begin(), a.end()); }

// Builds records by hand, byte by byte, the way another writer might.
struct RecordBuilder {
    Bytes b;
    RecordBuilder& raw(std::initializer_list<uint8_t> bytes)
    {
        b.insert(b.end(), bytes);
        return *this;
    }
    RecordBuilder& raw(const Bytes& bytes)
    {
        b.insert(b.end(), bytes.begin(), bytes.end());
        return *this;
    }
    // The length prefix is a single byte, so s must not exceed 255 characters. An empty string
    // yields a lone zero byte, which the tests also use to end a set value and to stand for an
    // empty class name.
    RecordBuilder& str(const std::string& s)
    {
        b.push_back(uint8_t(s.size()));
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    // Least significant byte first. The cast to unsigned comes before the shift so that negative
    // values give their two's complement bytes: -5 becomes FB FF FF FF.
    RecordBuilder& i32(int32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back(uint8_t(uint32_t(v) >> (8 * i)));
        return *this;
    }
    RecordBuilder& head() { return raw({'T', 'P', 'F', '0'}).str("TImage").str("Image"); }
    RecordBuilder& picture(const Bytes& bmp)
    {
        // The block length counts what follows it: one length byte, the seven letters of TBitmap
        // and the four-byte bitmap size make 12, plus the bitmap itself. A five-byte bitmap
        // therefore gives 17 outside and 5 inside.
        str("Picture.Data").raw({0x0A}).i32(int32_t(bmp.size() + 12)).str("TBitmap").i32(int32_t(bmp.size()));
        return raw(bmp);
    }
    // The first zero is an empty property name and closes the property list; the second stands
    // where an owned component would begin and says there is none.
    RecordBuilder& end() { return raw({0, 0}); }
};

// Shifting the wrapped 32-bit product right by 8 leaves the top byte clear, so alpha stays 0xFF
// and the low 24 bits depend on both x and y. Pixels read back in the wrong place then show up in
// a comparison.
Bitmap TestImage(int w, int h)
{
    Bitmap image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.SetPixel(x, y, 0xFF000000u | uint32_t(x * 7 + y * 131) * 2654435761u >> 8);
    return image;
}

// end is set only when the read succeeds; if ReadViewRecord throws, it keeps its old value.
TViewRecord Read(const Bytes& bytes, size_t* end = nullptr)
{
    ByteReader in(bytes.data(), bytes.size());
    TViewRecord r = ReadViewRecord(in);
    if (end)
        *end = in.Position();
    return r;
}

// Only Exception is caught, so another exception type escapes and fails the test. The fixed text
// for success differs from every expected message, so a bad record that is accepted also shows up
// as a mismatch.
std::string ReadError(const Bytes& bytes)
{
    try {
        Read(bytes);
    } catch (const Exception& e) {
        return e.Message().toStdString();
    }
    return "(no error)";
}

// ---------------------------------------------------------------- 6-byte real

TEST(Real48, VersionTwoIsExactlyItsSixBytes)
{
    // The first byte is the exponent with a bias of 129, and the leading 1 of the mantissa is
    // implied: 0x82 is 130, which gives 1.0 * 2^1. The top bit of the last byte is the sign.
    const std::array<uint8_t, 6> two{0x82, 0, 0, 0, 0, 0};
    EXPECT_EQ(EncodeReal48(2.0), two);
    EXPECT_EQ(DecodeReal48(two.data()), 2.0);

    // Neighbours that must not read as 2.0: a mantissa bit, the sign, 4.0.
    const uint8_t near[][6] = {{0x82, 1, 0, 0, 0, 0}, {0x82, 0, 0, 0, 0, 0x80}, {0x83, 0, 0, 0, 0, 0},
                               {0x82, 0, 0, 0, 0, 0x40}};
    // The second byte holds the lowest of the 39 mantissa bits, so this value is 2 + 2^-38, which
    // a double still tells apart from 2.0.
    EXPECT_GT(DecodeReal48(near[0]), 2.0);
    EXPECT_EQ(DecodeReal48(near[1]), -2.0);
    EXPECT_EQ(DecodeReal48(near[2]), 4.0);
    // 0x40 in the last byte is the highest mantissa bit, worth one half: 1.5 * 2 = 3.
    EXPECT_EQ(DecodeReal48(near[3]), 3.0);
}

TEST(Real48, ZeroExponentIsZeroWhateverTheMantissa)
{
    const uint8_t zero[6] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(DecodeReal48(zero), 0.0);
    EXPECT_EQ(EncodeReal48(0.0), (std::array<uint8_t, 6>{}));
}

TEST(Real48, RoundTripsWithinItsPrecision)
{
    for (double v : {1.0, -1.5, 0.1, 3.14159265358979, 1e10, -123456.789, 1e-30, 1.7e38}) {
        const std::array<uint8_t, 6> bytes = EncodeReal48(v);
        // Rounding to 39 stored mantissa bits costs about 1e-12 of the value, so a relative
        // tolerance of 1e-11 leaves room. The largest input, 1.7e38, lies just under the format's
        // limit of 2^127.
        EXPECT_NEAR(DecodeReal48(bytes.data()), v, std::fabs(v) * 1e-11) << v;
    }
    // Values made of few binary digits are exact.
    const std::array<uint8_t, 6> oneAndAHalf{0x81, 0, 0, 0, 0, 0x40};
    EXPECT_EQ(EncodeReal48(1.5), oneAndAHalf);
    EXPECT_EQ(EncodeReal48(1e-60), (std::array<uint8_t, 6>{}));  // below the range
    // The two ends of the range differ: a value too small becomes zero without complaint, a value
    // too large throws.
    EXPECT_THROW(EncodeReal48(1e60), std::range_error);
    EXPECT_THROW(EncodeReal48(INFINITY), std::range_error);
}

// ---------------------------------------------------------------- writing

TEST(ComponentRecord, IntegersTakeTheirSmallestForm)
{
    struct Case {
        int32_t value;
        Bytes bytes;
    };
    // The tag 2, 3 or 4 announces one, two or four signed bytes, low byte first. The size is
    // chosen by signed range: 224 would fit one byte as 0xE0, but would read back as -32, so it
    // takes two.
    const Case cases[] = {
        {0, {0x02, 0x00}},
        {127, {0x02, 0x7F}},
        {-128, {0x02, 0x80}},
        {-30, {0x02, 0xE2}},
        {128, {0x03, 0x80, 0x00}},
        {-129, {0x03, 0x7F, 0xFF}},
        {224, {0x03, 0xE0, 0x00}},
        {-200, {0x03, 0x38, 0xFF}},
        {32767, {0x03, 0xFF, 0x7F}},
        {-32768, {0x03, 0x00, 0x80}},
        {32768, {0x04, 0x00, 0x80, 0x00, 0x00}},
        {-32769, {0x04, 0xFF, 0x7F, 0xFF, 0xFF}},
        {INT32_MIN, {0x04, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        QByteArray out;
        AppendIntegerValue(out, c.value);
        EXPECT_EQ(ToBytes(out), c.bytes) << c.value;
    }
}

TEST(ComponentRecord, WriterProducesTheExactSequence)
{
    const Bytes bmp{'B', 'M', 1, 2, 3};
    const QByteArray record = ViewRecordBytes(-30, -200, 224, 64, bmp.data(), bmp.size());
    // Spelled out as raw bytes, so this check does not lean on the builder's str, i32 or picture.
    // The five bitmap bytes are no valid image; the writer is expected to copy them unparsed.
    const Bytes expected =
        RecordBuilder()
            .raw({'T', 'P', 'F', '0', 6, 'T', 'I', 'm', 'a', 'g', 'e', 5, 'I', 'm', 'a', 'g', 'e'})
            .raw({4, 'L', 'e', 'f', 't', 0x02, 0xE2})
            .raw({3, 'T', 'o', 'p', 0x03, 0x38, 0xFF})
            .raw({5, 'W', 'i', 'd', 't', 'h', 0x03, 0xE0, 0x00})
            .raw({6, 'H', 'e', 'i', 'g', 'h', 't', 0x02, 0x40})
            .raw({8, 'A', 'u', 't', 'o', 'S', 'i', 'z', 'e', 0x09})
            .raw({12, 'P', 'i', 'c', 't', 'u', 'r', 'e', '.', 'D', 'a', 't', 'a', 0x0A, 17, 0, 0, 0})
            .raw({7, 'T', 'B', 'i', 't', 'm', 'a', 'p', 5, 0, 0, 0, 'B', 'M', 1, 2, 3})
            .raw({0, 0})
            .b;
    EXPECT_EQ(ToBytes(record), expected);
}

// ---------------------------------------------------------------- reading

TEST(ComponentRecord, ReadsBackWhatItWrites)
{
    const Bitmap image = TestImage(5, 3);
    const std::vector<uint8_t> bmp = image.SaveToBytes();
    QByteArray bytes = ViewRecordBytes(-30, -200, 5, 3, bmp.data(), bmp.size());
    bytes.append("names");  // what follows the record is not the record's
    size_t end = 0;
    const TViewRecord r = Read(ToBytes(bytes), &end);
    // The reader must stop right after the closing zeros and leave the five bytes of "names"
    // unread for whoever reads on.
    EXPECT_EQ(end, size_t(bytes.size()) - 5);
    EXPECT_EQ(r.Left, -30);
    EXPECT_EQ(r.Top, -200);
    EXPECT_EQ(r.Width, 5);
    EXPECT_EQ(r.Height, 3);
    EXPECT_TRUE(r.AutoSize);
    ASSERT_TRUE(r.HasPicture);
    EXPECT_EQ(r.Picture, image);
}

// Properties that TViewRecord does not keep, such as Hint or Anchors, still have to be consumed at
// their exact length. A wrong skip would shift everything behind it, and Left, Width and AutoSize
// come last here.
TEST(ComponentRecord, ReaderTakesAnyOrderAnyIntegerFormAndOtherProperties)
{
    const Bitmap image = TestImage(2, 2);
    const Bytes bmp = image.SaveToBytes();
    // Filer flags with a child position, properties out of order, integers
    // in wider forms than needed, names in other letter case, and the
    // control's other properties of every value kind.
    const Bytes bytes = RecordBuilder()
                            .raw({'T', 'P', 'F', '0', 0xF2, 0x02, 0x05})
                            .str("TImage")
                            .str("ViewImage")
                            .str("Visible").raw({0x09})
                            .picture(bmp)
                            .str("height").raw({0x04}).i32(2)
                            .str("Top").raw({0x13, 0x9C, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF})
                            .str("Anchors").raw({0x0B}).str("akLeft").str("akTop").str("")
                            .str("Hint").raw({0x0C}).i32(3).raw({'a', 'b', 'c'})
                            .str("Cursor").raw({0x07}).str("crCross")
                            .str("DragCursor").raw({0x03, 0xF4, 0xFF})
                            .str("OnMouseDown").raw({0x07}).str("ImageMouseDown")
                            .str("PopupMenu").raw({0x0D})
                            .str("Align").raw({0x07}).str("alNone")
                            .str("Constraints.MaxWidth").raw({0x02, 0x10})
                            .str("Left").raw({0x03, 0x05, 0x00})
                            .str("Width").raw({0x02, 0x02})
                            .str("AutoSize").raw({0x08})
                            .end()
                            .b;
    const TViewRecord r = Read(bytes);
    EXPECT_EQ(r.Left, 5);
    // The 64-bit form is accepted because -100 fits in 32 bits; the table of bad records holds
    // 2^32 in the same form, which is refused.
    EXPECT_EQ(r.Top, -100);
    EXPECT_EQ(r.Width, 2);
    EXPECT_EQ(r.Height, 2);
    // A boolean is carried by the tag itself, 0x08 for false and 0x09 for true, with no byte after
    // it.
    EXPECT_FALSE(r.AutoSize);
    EXPECT_EQ(r.Picture, image);
}

TEST(ComponentRecord, PictureDataMayCarryMoreThanTheBitmap)
{
    // The picture reads its bitmap from the binary block; what is left of
    // the block is skipped with it.
    const Bitmap image = TestImage(3, 1);
    const Bytes bmp = image.SaveToBytes();
    // The outer length is 14 more than the bitmap: the usual 12 plus the two 0xEE bytes of filler.
    const Bytes bytes = RecordBuilder()
                            .head()
                            .str("Picture.Data").raw({0x0A}).i32(int32_t(bmp.size() + 14))
                            .str("TBitmap").i32(int32_t(bmp.size())).raw(bmp).raw({0xEE, 0xEE})
                            .str("Left").raw({0x02, 0x01})
                            .end()
                            .b;
    const TViewRecord r = Read(bytes);
    EXPECT_EQ(r.Picture, image);
    // Left follows the filler, so it is right only if reading resumed at the end of the block.
    // Resuming at the end of the bitmap would take 0xEE as a name length.
    EXPECT_EQ(r.Left, 1);
}

TEST(ComponentRecord, EmptyPictures)
{
    // The block's single byte is an empty class name, meaning no graphic at all. The next case
    // names TBitmap but gives it zero bytes, and the last has no picture property; none of them
    // may count as a picture.
    const Bytes cleared = RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(1).str("").end().b;
    EXPECT_FALSE(Read(cleared).HasPicture);
    const Bytes emptyBitmap = RecordBuilder().head().picture({}).end().b;
    EXPECT_FALSE(Read(emptyBitmap).HasPicture);
    const Bytes none = RecordBuilder().head().str("Left").raw({0x02, 0x00}).end().b;
    EXPECT_FALSE(Read(none).HasPicture);
}

TEST(ComponentRecord, BadRecordsGiveTheirMessage)
{
    const Bytes bmp = TestImage(2, 2).SaveToBytes();
    Bytes badBmp = bmp;
    // Only the leading 'B' changes, so all lengths still agree and the failure comes from the
    // bitmap's own check.
    badBmp[0] = 'X';
    struct Case {
        const char* what;
        Bytes bytes;
        const char* message;
    };
    // A negative length is a bad value, while a length beyond the available data is a read error.
    // In the case of the bitmap longer than its block, the four bytes do exist in the stream, but
    // the block of 12 ends before them, so the block's limit must hold.
    const Case cases[] = {
        {"signature", RecordBuilder().raw({'T', 'P', 'F', '1'}).str("TImage").str("Image").end().b,
         "Invalid stream format"},
        {"text form", RecordBuilder().raw({'o', 'b', 'j', 'e', 'c', 't'}).b, "Invalid stream format"},
        {"unknown property", RecordBuilder().head().str("Caption").raw({0x06}).str("x").end().b,
         "Property does not exist"},
        {"sub-property the control lacks", RecordBuilder().head().str("Picture.Graphic").raw({0x0A}).i32(0).end().b,
         "Property does not exist"},
        {"integer as text", RecordBuilder().head().str("Left").raw({0x06}).str("10").end().b,
         "Invalid property value"},
        {"integer as real", RecordBuilder().head().str("Width").raw({0x05}).raw(Bytes(10, 0)).end().b,
         "Invalid property value"},
        {"boolean as integer", RecordBuilder().head().str("AutoSize").raw({0x02, 0x01}).end().b,
         "Invalid property value"},
        {"unknown tag", RecordBuilder().head().str("Top").raw({0x7F}).end().b, "Invalid property value"},
        {"64-bit integer out of range",
         RecordBuilder().head().str("Top").raw({0x13, 0, 0, 0, 0, 1, 0, 0, 0}).end().b,
         "Invalid property value"},
        {"picture as integer", RecordBuilder().head().str("Picture.Data").raw({0x02, 0x00}).end().b,
         "Invalid property value"},
        {"other graphic class",
         RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(12).str("TMetafile").i32(0).end().b,
         "Invalid property value"},
        {"negative binary length", RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(-1).end().b,
         "Invalid property value"},
        {"negative bitmap length",
         RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(12).str("TBitmap").i32(-5).end().b,
         "Invalid property value"},
        {"huge binary length", RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(0x7FFFFFFF).end().b,
         "Stream read error"},
        {"bitmap longer than its block",
         RecordBuilder().head().str("Picture.Data").raw({0x0A}).i32(12).str("TBitmap").i32(4).raw({1, 2, 3, 4}).end().b,
         "Stream read error"},
        {"huge text length", RecordBuilder().head().str("Hint").raw({0x12}).i32(0x7FFFFFFF).end().b,
         "Stream read error"},
        {"invalid BMP", RecordBuilder().head().picture(badBmp).end().b, "Bitmap image is not valid"},
        {"owned component", RecordBuilder().head().raw({0}).str("TLabel").str("L").end().b, "Invalid stream format"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadError(c.bytes), c.message) << c.what;
}

TEST(ComponentRecord, EveryTruncationIsAReadError)
{
    const Bytes bmp = TestImage(3, 2).SaveToBytes();
    const QByteArray full = ViewRecordBytes(-300, -2, 3, 2, bmp.data(), bmp.size());
    // The whole record must read cleanly first; otherwise the loop below could pass for a reason
    // unrelated to the cut.
    ASSERT_EQ(ReadError(ToBytes(full)), "(no error)");
    // Runs from no bytes at all to all but the final zero. A cut inside the signature must also
    // report a read error, not an invalid format.
    for (qsizetype n = 0; n < full.size(); ++n)
        EXPECT_EQ(ReadError(ToBytes(full.left(n))), "Stream read error") << n;
}

}  // namespace
