#pragma once

#include "frameset/bitmap.h"

#include <QByteArray>
#include <array>
#include <cstddef>
#include <cstdint>

// The picture control's record in the component streaming format, as a
// project file holds it, plus the little-endian primitives around it.

// 6-byte real: byte 0 the exponent biased by 129 (0 means the value 0),
// bytes 1..5 a 39-bit mantissa below an implied leading 1, least
// significant byte first, the sign in the top bit of byte 5.
double DecodeReal48(const uint8_t* bytes);
// Rounds to the nearest 6-byte real; values too small for it give 0.
// Throws std::range_error for NaN, infinity and values too large.
std::array<uint8_t, 6> EncodeReal48(double value);

// Reading from a block of bytes held in memory. Any read past its end
// throws Exception("Stream read error"); nothing is allocated from a length
// before the bytes are known to be there.
class ByteReader {
public:
    ByteReader(const uint8_t* data, size_t size) : FData(data), FSize(size) {}

    size_t Position() const { return FPos; }
    size_t Size() const { return FSize; }
    size_t Remaining() const { return FSize - FPos; }
    void Seek(size_t position);

    uint8_t PeekByte() const;
    uint8_t ReadByte();
    int16_t ReadInt16();
    int32_t ReadInt32();
    int64_t ReadInt64();
    // Pointer to the next `count` bytes, which are then skipped.
    const uint8_t* ReadBytes(size_t count);
    // One length byte, then that many 8-bit characters.
    QByteArray ReadShortString();

private:
    void Need(size_t count) const;

    const uint8_t* FData;
    size_t FSize;
    size_t FPos = 0;
};

void AppendInt32(QByteArray& out, int32_t value);
// Length byte and characters; throws std::length_error past 255 bytes.
void AppendShortString(QByteArray& out, const QByteArray& text);
// Integer value in its smallest form: tag 02 + 1 byte, 03 + 2, 04 + 4.
void AppendIntegerValue(QByteArray& out, int32_t value);

// Value tags of the streaming format.
namespace ValueTag {
constexpr uint8_t Null = 0x00, List = 0x01, Int8 = 0x02, Int16 = 0x03, Int32 = 0x04, Extended = 0x05,
                  String = 0x06, Ident = 0x07, False = 0x08, True = 0x09, Binary = 0x0A, Set = 0x0B,
                  LString = 0x0C, Nil = 0x0D, Collection = 0x0E, Single = 0x0F, Currency = 0x10,
                  Date = 0x11, WString = 0x12, Int64 = 0x13, Utf8String = 0x14, Double = 0x15;
}

// What the record says of the view control.
struct TViewRecord {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    bool AutoSize = false;
    // False when the record carries no picture (or an empty one).
    bool HasPicture = false;
    Bitmap Picture;
};

// The record around a BMP of bmpSize bytes is Head + BMP + Tail; kept apart
// so a large BMP is written straight from where it lies. Head throws
// Exception("Stream write error") when the BMP is too large for the format.
QByteArray ViewRecordHead(int32_t left, int32_t top, int32_t width, int32_t height, size_t bmpSize);
QByteArray ViewRecordTail();
QByteArray ViewRecordBytes(int32_t left, int32_t top, int32_t width, int32_t height,
                           const uint8_t* bmp, size_t bmpSize);

// Reads one record into the view control as a general component reader
// does: the class and control names are taken as they come, the control's
// properties may come in any order, integers in any of their forms.
// Throws Exception with "Stream read error", "Invalid stream format",
// "Property does not exist", "Invalid property value" or
// "Bitmap image is not valid". On return the reader stands just after the
// record's last byte.
TViewRecord ReadViewRecord(ByteReader& in);
