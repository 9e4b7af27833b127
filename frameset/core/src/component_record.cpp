/*
 * Packs one picture control and its bitmap into a tagged binary record and reads such a record
 * back, and also converts doubles to and from a 6-byte real. Writing builds the bytes in order: a
 * head that declares the bitmap's size, the bitmap itself, then a tail that closes the record.
 * Reading goes through ByteReader, which checks the remaining size before it hands out bytes and
 * throws when they run short. Each property name is looked up in a table that says which value
 * forms are allowed and where the value goes, so unwanted properties are still parsed exactly and
 * then dropped.
 */
#include "frameset/component_record.h"

#include "frameset/exception.h"
#include "frameset/little_endian.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace {
const char kSignature[4] = {'T', 'P', 'F', '0'};

// Both helpers are noreturn, so a function such as IntegerAfterTag can end in one of them without
// returning a value.
[[noreturn]] void ReadError() { throw Exception("Stream read error"); }
[[noreturn]] void InvalidValue() { throw Exception("Invalid property value"); }
}  // namespace

// ---------------------------------------------------------------- 6-byte real

double DecodeReal48(const uint8_t* b)
{
    // An exponent byte of 0 means zero, whatever the other five bytes hold.
    if (b[0] == 0)
        return 0.0;
    // The fraction is 39 bits, low byte first in b[1] to b[5]; the top bit of b[5] is the sign and
    // is masked off here.
    uint64_t mantissa = uint64_t(b[5] & 0x7F);
    for (int i = 4; i >= 1; --i)
        mantissa = (mantissa << 8) | b[i];
    // The leading 1 is implied and the exponent is biased by 129. Bytes 84 00 00 00 00 20 (hex)
    // give exponent 132 and fraction 0.25, so 1.25 * 2^3 = 10.
    const double value = std::ldexp(1.0 + std::ldexp(double(mantissa), -39), int(b[0]) - 129);
    return (b[5] & 0x80) ? -value : value;
}

// The inverse of DecodeReal48, rounded to 39 bits of fraction. For -10, frexp gives m = 0.625 and
// e = 4, so the fraction is 0.25 and the exponent 132; with the sign bit the bytes are 84 00 00 00
// 00 A0.
std::array<uint8_t, 6> EncodeReal48(double value)
{
    std::array<uint8_t, 6> out{};
    if (std::isnan(value) || std::isinf(value))
        throw std::range_error("value has no 6-byte real form");
    // Zero has no leading 1 to imply, so it is stored as six zero bytes. Negative zero also ends
    // here and loses its sign.
    if (value == 0.0)
        return out;
    const bool negative = value < 0;
    int e = 0;
    const double m = std::frexp(std::fabs(value), &e);  // |value| = m * 2^e, m in [0.5, 1)
    // |value| = (2m) * 2^(e-1): implied 1 plus 39 bits of fraction.
    uint64_t mantissa = uint64_t(std::llround((2.0 * m - 1.0) * 549755813888.0));  // 2^39
    int exponent = e - 1 + 129;
    if (mantissa >> 39) {  // rounded up to the next power of two
        mantissa = 0;
        ++exponent;
    }
    // The range tests must follow the rounding carry, which can still lift the exponent by one. An
    // exponent of 0 can't be stored for a nonzero value, since it would read back as zero.
    if (exponent <= 0)
        return out;  // below the smallest value: 0
    if (exponent > 255)
        throw std::range_error("value too large for a 6-byte real");
    out[0] = uint8_t(exponent);
    for (int i = 1; i <= 5; ++i) {
        out[size_t(i)] = uint8_t(mantissa & 0xFF);
        mantissa >>= 8;
    }
    // The fraction is below 2^39 here, so the top bit of the last byte is still free for the sign.
    if (negative)
        out[5] |= 0x80;
    return out;
}

// ---------------------------------------------------------------- ByteReader

void ByteReader::Need(size_t count) const
{
    // FPos does not pass FSize, so the subtraction can't wrap; testing FPos + count instead could
    // overflow for a huge count.
    if (count > FSize - FPos)
        ReadError();
}

void ByteReader::Seek(size_t position)
{
    // Seeking to the very end is allowed; the next read of a byte then throws.
    if (position > FSize)
        ReadError();
    FPos = position;
}

uint8_t ByteReader::PeekByte() const
{
    Need(1);
    return FData[FPos];
}

uint8_t ByteReader::ReadByte()
{
    Need(1);
    return FData[FPos++];
}

int16_t ByteReader::ReadInt16()
{
    return LittleEndian::I16(ReadBytes(2));
}

int32_t ByteReader::ReadInt32()
{
    return LittleEndian::I32(ReadBytes(4));
}

int64_t ByteReader::ReadInt64()
{
    return LittleEndian::I64(ReadBytes(8));
}

// Returns a pointer into the reader's own buffer, not a copy, so it is good only while that buffer
// lives. The position moves only after the check passes, so a failed read leaves it where it was.
const uint8_t* ByteReader::ReadBytes(size_t count)
{
    Need(count);
    const uint8_t* p = FData + FPos;
    FPos += count;
    return p;
}

// One length byte, then that many characters, copied out of the buffer. A length of 0 gives an
// empty array, which the record reader uses as an end mark for sets.
QByteArray ByteReader::ReadShortString()
{
    const uint8_t length = ReadByte();
    const uint8_t* p = ReadBytes(length);
    return QByteArray(reinterpret_cast<const char*>(p), length);
}

// ---------------------------------------------------------------- writing

void AppendInt32(QByteArray& out, int32_t value)
{
    LittleEndian::Append32(out, uint32_t(value));
}

void AppendShortString(QByteArray& out, const QByteArray& text)
{
    // The length has to fit one byte. The test comes before any append, so a throw leaves the
    // output untouched.
    if (text.size() > 255)
        throw std::length_error("short string longer than 255 bytes");
    out.append(char(uint8_t(text.size())));
    out.append(text);
}

// Picks the narrowest form that holds the value: 100 takes a tag and one byte, 200 is past 127 and
// takes a tag and the two bytes C8 00, and 40000 needs four. IntegerAfterTag accepts them all.
void AppendIntegerValue(QByteArray& out, int32_t value)
{
    if (value >= -128 && value <= 127) {
        out.append(char(ValueTag::Int8));
        out.append(char(int8_t(value)));
    } else if (value >= -32768 && value <= 32767) {
        out.append(char(ValueTag::Int16));
        LittleEndian::Append16(out, uint16_t(int16_t(value)));
    } else {
        out.append(char(ValueTag::Int32));
        AppendInt32(out, value);
    }
}

// Everything that precedes the bitmap's bytes. The caller must follow it with exactly bmpSize
// bytes and then ViewRecordTail, because both lengths are already written here.
QByteArray ViewRecordHead(int32_t left, int32_t top, int32_t width, int32_t height, size_t bmpSize)
{
    // N = "TBitmap" (8) + S (4) + the BMP must fit a signed 32-bit length.
    if (bmpSize > size_t(std::numeric_limits<int32_t>::max()) - 12)
        throw Exception("Stream write error");
    QByteArray out;
    out.append(kSignature, 4);
    AppendShortString(out, "TImage");
    AppendShortString(out, "Image");
    AppendShortString(out, "Left");
    AppendIntegerValue(out, left);
    AppendShortString(out, "Top");
    AppendIntegerValue(out, top);
    AppendShortString(out, "Width");
    AppendIntegerValue(out, width);
    AppendShortString(out, "Height");
    AppendIntegerValue(out, height);
    AppendShortString(out, "AutoSize");
    out.append(char(ValueTag::True));
    AppendShortString(out, "Picture.Data");
    out.append(char(ValueTag::Binary));
    // The outer length covers the class name, the inner length and the bitmap: for a 1000-byte
    // bitmap this is 1012 and the inner one is 1000.
    AppendInt32(out, int32_t(bmpSize + 12));
    AppendShortString(out, "TBitmap");
    AppendInt32(out, int32_t(bmpSize));
    return out;
}

// The first zero ends the property list, the second the empty list of child components.
QByteArray ViewRecordTail() { return QByteArray(2, '\0'); }

QByteArray ViewRecordBytes(int32_t left, int32_t top, int32_t width, int32_t height,
                           const uint8_t* bmp, size_t bmpSize)
{
    QByteArray out = ViewRecordHead(left, top, width, height, bmpSize);
    out.append(reinterpret_cast<const char*>(bmp), qsizetype(bmpSize));
    out.append(ViewRecordTail());
    return out;
}

// ---------------------------------------------------------------- reading

namespace {

// Which value forms a property accepts; ReadProperty rejects a tag outside its kind.
enum class Kind { Integer, Boolean, IntegerOrIdent, Ident, IdentOrNil, Text, Set, PictureData };
enum class Target { None, Left, Top, Width, Height, AutoSize, Picture };

// One row of the property table. Into is consulted only for Integer and Boolean values; picture
// data is recognised by its kind alone.
struct PropertyInfo {
    const char* Name;
    Kind ValueKind;
    Target Into;
};

// The published properties of the picture control. Only the geometry,
// AutoSize and the picture matter to the view; the rest are read and
// dropped, as their defaults are what the view uses.
constexpr PropertyInfo kProperties[] = {
    {"Left", Kind::Integer, Target::Left},
    {"Top", Kind::Integer, Target::Top},
    {"Width", Kind::Integer, Target::Width},
    {"Height", Kind::Integer, Target::Height},
    {"AutoSize", Kind::Boolean, Target::AutoSize},
    {"Picture.Data", Kind::PictureData, Target::Picture},
    {"Tag", Kind::Integer, Target::None},
    {"HelpContext", Kind::Integer, Target::None},
    {"Constraints.MaxHeight", Kind::Integer, Target::None},
    {"Constraints.MaxWidth", Kind::Integer, Target::None},
    {"Constraints.MinHeight", Kind::Integer, Target::None},
    {"Constraints.MinWidth", Kind::Integer, Target::None},
    {"Center", Kind::Boolean, Target::None},
    {"Stretch", Kind::Boolean, Target::None},
    {"Transparent", Kind::Boolean, Target::None},
    {"Proportional", Kind::Boolean, Target::None},
    {"IncrementalDisplay", Kind::Boolean, Target::None},
    {"Visible", Kind::Boolean, Target::None},
    {"Enabled", Kind::Boolean, Target::None},
    {"ShowHint", Kind::Boolean, Target::None},
    {"ParentShowHint", Kind::Boolean, Target::None},
    {"Cursor", Kind::IntegerOrIdent, Target::None},
    {"DragCursor", Kind::IntegerOrIdent, Target::None},
    {"Align", Kind::Ident, Target::None},
    {"DragKind", Kind::Ident, Target::None},
    {"DragMode", Kind::Ident, Target::None},
    {"Anchors", Kind::Set, Target::None},
    {"Hint", Kind::Text, Target::None},
    {"PopupMenu", Kind::IdentOrNil, Target::None},
    {"OnClick", Kind::IdentOrNil, Target::None},
    {"OnContextPopup", Kind::IdentOrNil, Target::None},
    {"OnDblClick", Kind::IdentOrNil, Target::None},
    {"OnDragDrop", Kind::IdentOrNil, Target::None},
    {"OnDragOver", Kind::IdentOrNil, Target::None},
    {"OnEndDock", Kind::IdentOrNil, Target::None},
    {"OnEndDrag", Kind::IdentOrNil, Target::None},
    {"OnMouseDown", Kind::IdentOrNil, Target::None},
    {"OnMouseMove", Kind::IdentOrNil, Target::None},
    {"OnMouseUp", Kind::IdentOrNil, Target::None},
    {"OnProgress", Kind::IdentOrNil, Target::None},
    {"OnStartDock", Kind::IdentOrNil, Target::None},
    {"OnStartDrag", Kind::IdentOrNil, Target::None},
};

const PropertyInfo* FindProperty(const QByteArray& name)
{
    // Property names are identifiers: compared without regard to case.
    for (const PropertyInfo& p : kProperties) {
        if (name.compare(p.Name, Qt::CaseInsensitive) == 0)
            return &p;
    }
    return nullptr;
}

// Reads the value after an integer tag that has already been taken.
int32_t IntegerAfterTag(ByteReader& in, uint8_t tag)
{
    switch (tag) {
    case ValueTag::Int8:
        // The cast to int8_t restores the sign: byte FF becomes -1, not 255.
        return int8_t(in.ReadByte());
    case ValueTag::Int16:
        return in.ReadInt16();
    case ValueTag::Int32:
        return in.ReadInt32();
    case ValueTag::Int64: {
        const int64_t v = in.ReadInt64();
        // A 64-bit value is accepted only if it fits 32 bits, so the narrowing below can't change
        // it.
        if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max())
            InvalidValue();
        return int32_t(v);
    }
    default:
        InvalidValue();
    }
}

int32_t ReadIntegerValue(ByteReader& in) { return IntegerAfterTag(in, in.ReadByte()); }

size_t CheckedLength(int32_t length)
{
    // A negative length cast to size_t would turn into a huge count.
    if (length < 0)
        InvalidValue();
    return size_t(length);
}

void SkipText(ByteReader& in, uint8_t tag)
{
    switch (tag) {
    case ValueTag::String:
        in.ReadShortString();
        return;
    case ValueTag::LString:
    case ValueTag::Utf8String:
        in.ReadBytes(CheckedLength(in.ReadInt32()));
        return;
    case ValueTag::WString:
        // The stored length counts two-byte characters, so a length of 3 skips 6 bytes.
        in.ReadBytes(2 * CheckedLength(in.ReadInt32()));
        return;
    default:
        InvalidValue();
    }
}

// "Picture.Data": the graphic's class name, then the graphic's own data.
void ReadPictureData(ByteReader& in, TViewRecord& record)
{
    // Takes the whole block from the outer reader first and parses it with a reader of its own.
    // The inner lengths therefore can't run into the next property, and bytes left over in the
    // block are skipped.
    const size_t length = CheckedLength(in.ReadInt32());
    ByteReader block(in.ReadBytes(length), length);
    const QByteArray className = block.ReadShortString();
    if (className.isEmpty()) {  // the picture was cleared
        record.HasPicture = false;
        record.Picture = Bitmap();
        return;
    }
    if (className.compare("TBitmap", Qt::CaseInsensitive) != 0)
        InvalidValue();  // no other graphic class is known here
    const size_t size = CheckedLength(block.ReadInt32());
    const uint8_t* bmp = block.ReadBytes(size);
    // Loaded into a local first, so an exception while loading leaves the record's picture as it
    // was.
    Bitmap picture;
    if (size > 0)
        picture.LoadFromBytes(bmp, size);
    record.Picture = std::move(picture);
    // Asks the record's copy, because the local one has just been moved from.
    record.HasPicture = !record.Picture.IsEmpty();
}

// Values carry no common length, so every kind must consume its value to the last byte; otherwise
// the next name would be read from the wrong place.
void ReadProperty(ByteReader& in, TViewRecord& record)
{
    const QByteArray name = in.ReadShortString();
    const PropertyInfo* info = FindProperty(name);
    // Without a table row the value's form is unknown, so an unknown name ends the read.
    if (!info)
        throw Exception("Property does not exist");
    const uint8_t tag = in.ReadByte();
    switch (info->ValueKind) {
    case Kind::Integer: {
        const int32_t v = IntegerAfterTag(in, tag);
        switch (info->Into) {
        case Target::Left: record.Left = v; break;
        case Target::Top: record.Top = v; break;
        case Target::Width: record.Width = v; break;
        case Target::Height: record.Height = v; break;
        default: break;
        }
        return;
    }
    case Kind::Boolean:
        if (tag != ValueTag::True && tag != ValueTag::False)
            InvalidValue();
        if (info->Into == Target::AutoSize)
            record.AutoSize = tag == ValueTag::True;
        return;
    case Kind::IntegerOrIdent:
        if (tag == ValueTag::Ident)
            in.ReadShortString();
        else
            IntegerAfterTag(in, tag);
        return;
    case Kind::Ident:
        if (tag != ValueTag::Ident)
            InvalidValue();
        in.ReadShortString();
        return;
    case Kind::IdentOrNil:
        if (tag == ValueTag::Ident)
            in.ReadShortString();
        else if (tag != ValueTag::Nil)
            InvalidValue();
        return;
    case Kind::Text:
        SkipText(in, tag);
        return;
    case Kind::Set:
        if (tag != ValueTag::Set)
            InvalidValue();
        // A set is a run of element names closed by an empty one; the loop also takes that closing
        // name.
        while (!in.ReadShortString().isEmpty()) {
        }
        return;
    case Kind::PictureData:
        if (tag != ValueTag::Binary)
            InvalidValue();
        ReadPictureData(in, record);
        return;
    }
}

}  // namespace

// Reads one record from the reader's position and leaves it just past the end. The result is built
// locally, so a failure throws and no half-read record is returned.
TViewRecord ReadViewRecord(ByteReader& in)
{
    if (std::memcmp(in.ReadBytes(4), kSignature, 4) != 0)
        throw Exception("Invalid stream format");

    // Optional prefix of filer flags; with the child-position flag an
    // integer follows. Neither matters to a control read on its own.
    if ((in.PeekByte() & 0xF0) == 0xF0) {
        // A byte with its high four bits set is taken as the prefix, not as the length of the
        // class name. F2 means an integer follows and must be consumed; F1 has nothing after it.
        const uint8_t flags = in.ReadByte() & 0x0F;
        if (flags & 0x02)
            ReadIntegerValue(in);
    }
    in.ReadShortString();  // class name: the control already exists
    in.ReadShortString();  // control name

    TViewRecord record;
    // Only peeks, because a byte that isn't the end mark is the length of the next property's name
    // and ReadProperty still needs it.
    while (in.PeekByte() != ValueTag::Null)
        ReadProperty(in, record);
    in.ReadByte();
    // The picture control owns no components.
    if (in.ReadByte() != ValueTag::Null)
        throw Exception("Invalid stream format");
    return record;
}
