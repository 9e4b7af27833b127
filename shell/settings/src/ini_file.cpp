/*
 * Holds a settings file as one byte buffer plus a table of lines that point into it by offset.
 * Parse fills both once, in either constructor; lookups then walk the table and decode a line only
 * when its name or value is needed. A write appends the new line's bytes to the buffer and changes
 * only the table, so untouched lines keep their bytes. Bytes puts the file together in table
 * order, and UpdateFile is the one step that writes to disk.
 */
#include "settings/ini_file.h"

#include "frameset/atomic_file.h"
#include "frameset/exception.h"
#include "frameset/memory_meter.h"

#include <QFile>
#include <algorithm>
#include <limits>

namespace {

// What a line is, and its section name or key, for a QString or for the
// plain ASCII most lines are (read without decoding them).
template <class Text>
TIniFile::Kind ClassifyText(const Text& text, Text* name)
{
    // Trimming first lets indented lines count. "[ a ] x" is a section named "a", "k = v" is an
    // entry named "k", while "[a" without a bracket to close it and "=v" without a key are Other
    // and can never be found by name.
    const Text t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const auto close = t.indexOf(QLatin1Char(']'));
        if (close <= 0)
            return TIniFile::Kind::Other;
        if (name)
            *name = t.mid(1, close - 1).trimmed();
        return TIniFile::Kind::Section;
    }
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return TIniFile::Kind::Other;
    const auto eq = t.indexOf(QLatin1Char('='));
    if (eq <= 0)
        return TIniFile::Kind::Other;
    if (name)
        *name = t.left(eq).trimmed();
    return TIniFile::Kind::Entry;
}

bool IsAscii(QByteArrayView bytes)
{
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    return std::all_of(bytes.begin(), bytes.end(), [](char c) { return uchar(c) < 0x80; });
}

}  // namespace

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName))
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    // One byte more than is read tells a file over the limit; a device
    // without a size is read the same way.
    MemoryMeter::Request(uint64_t(MaxReadBytes) + 1);
    const QByteArray bytes = file.read(MaxReadBytes + 1);
    if (bytes.size() > MaxReadBytes)
        Parse(QByteArrayView(bytes).first(MaxReadBytes), false);
    else
        Parse(bytes, true);
}

TIniFile::TIniFile(QString fileName, QByteArrayView contents, qint64 readLimit)
    : FFileName(std::move(fileName))
{
    // The upper bound keeps every line size within int32_t, and a negative limit reads nothing.
    readLimit = std::clamp<qint64>(readLimit, 0, MaxReadBytes);
    if (contents.size() > readLimit)
        Parse(contents.first(readLimit), false);
    else
        Parse(contents, true);
}

void TIniFile::Parse(QByteArrayView contents, bool whole)
{
    FReadWhole = whole;
    if (!whole) {
        // The last line is cut short: a value cut in half is no value.
        const qsizetype lastEnd = contents.lastIndexOf('\n');
        // With "a=1\nb=" the last line end is at 3, so "a=1\n" is kept. Without a line end
        // lastIndexOf gives -1 and nothing is kept.
        contents = contents.first(lastEnd + 1);
    }
    // Left in place, the mark would stand before the "[" of the first line and hide that section.
    // Bytes puts it back.
    if (contents.startsWith("\xEF\xBB\xBF")) {
        FBom = contents.first(3).toByteArray();
        contents = contents.sliced(3);
    }
    // A copy of its own, since contents may view a buffer that is gone after the constructor
    // returns.
    FBytes = contents.toByteArray();
    bool firstEnd = true;
    qsizetype begin = 0;
    while (begin < FBytes.size()) {
        const qsizetype lf = FBytes.indexOf('\n', begin);
        Line line;
        line.Begin = begin;
        qsizetype size = (lf < 0 ? FBytes.size() : lf) - begin;
        if (lf < 0) {
            line.LineEnd = End::None;
        } else if (size > 0 && FBytes[lf - 1] == '\r') {
            // The test for size > 0 keeps lf - 1 inside this line; for a file that starts with a
            // line feed it would be -1. The "\r" belongs to the line end, so "a=1\r\n" has size 3.
            line.LineEnd = End::CrLf;
            --size;
        } else {
            line.LineEnd = End::Lf;
        }
        line.Size = int32_t(size);  // within MaxReadBytes
        if (firstEnd && line.LineEnd != End::None) {
            FNewLineEnd = line.LineEnd;  // new lines end as the file's do
            firstEnd = false;
        }
        const QByteArrayView bytes = LineBytes(line);
        line.LineKind = IsAscii(bytes) ? ClassifyText<QLatin1StringView>(QLatin1StringView(bytes), nullptr)
                                       : Classify(QString::fromUtf8(bytes), nullptr);
        FLines.push_back(line);
        begin = lf < 0 ? FBytes.size() : lf + 1;
    }
    MemoryMeter::Request(uint64_t(FBytes.size()) + uint64_t(FLines.capacity()) * sizeof(Line));
}

QByteArrayView TIniFile::LineBytes(const Line& line) const
{
    return QByteArrayView(FBytes).sliced(line.Begin, line.Size);
}

QString TIniFile::LineText(const Line& line) const { return QString::fromUtf8(LineBytes(line)); }

TIniFile::Kind TIniFile::Classify(const QString& text, QString* name) { return ClassifyText(text, name); }

// Takes the name out of the line again at each call, as the table stores only the kind. ASCII
// lines are compared in place, others are decoded first. For an Other line the name stays empty,
// so callers test the kind first.
bool TIniFile::NameIs(const Line& line, const QString& wanted) const
{
    const QByteArrayView bytes = LineBytes(line);
    if (IsAscii(bytes)) {
        QLatin1StringView name;
        ClassifyText(QLatin1StringView(bytes), &name);
        return name.compare(wanted, Qt::CaseInsensitive) == 0;
    }
    QString name;
    Classify(QString::fromUtf8(bytes), &name);
    return name.compare(wanted, Qt::CaseInsensitive) == 0;
}

int TIniFile::FindSection(const QString& section) const
{
    // The first match wins: if a section name occurs twice, keys in the later one are neither read
    // nor changed.
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].LineKind == Kind::Section && NameIs(FLines[i], section))
            return int(i);
    return -1;
}

int TIniFile::FindKey(int sectionIndex, const QString& key) const
{
    // The search ends at the next section line, so a key of the same name further down is not
    // taken for this section's.
    for (size_t i = size_t(sectionIndex) + 1; i < FLines.size() && FLines[i].LineKind != Kind::Section; ++i)
        if (FLines[i].LineKind == Kind::Entry && NameIs(FLines[i], key))
            return int(i);
    return -1;
}

std::optional<QString> TIniFile::Value(const QString& section, const QString& key) const
{
    const int s = FindSection(section);
    if (s < 0)
        return std::nullopt;
    const int k = FindKey(s, key);
    if (k < 0)
        return std::nullopt;
    const QString text = LineText(FLines[size_t(k)]);
    // Cut at the first "=", the same one that ends the key, so "a=b=c" has the value "b=c".
    return text.mid(text.indexOf(QLatin1Char('=')) + 1).trimmed();
}

QString TIniFile::ReadString(const QString& section, const QString& key, const QString& def,
                             int maxLength) const
{
    std::optional<QString> v = Value(section, key);
    if (!v)
        return def;
    return v->left(maxLength);
}

std::optional<int32_t> TIniFile::ParseInteger(const QString& text)
{
    const QString t = text.trimmed();
    int i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == QLatin1Char('+') || t[i] == QLatin1Char('-'))) {
        negative = t[i] == QLatin1Char('-');
        ++i;
    }
    int base = 10;
    if (i < t.size() && t[i] == QLatin1Char('$')) {
        base = 16;
        ++i;
    } else if (i + 1 < t.size() && t[i] == QLatin1Char('0')
               && (t[i + 1] == QLatin1Char('x') || t[i + 1] == QLatin1Char('X'))) {
        base = 16;
        i += 2;
    }
    if (i >= t.size())
        return std::nullopt;
    // Decimal must fit 32 bits signed; hexadecimal may use all 32 bits
    // ("$FFFFFFFF" is -1), as the usual integer conversion allows.
    const uint64_t limit = base == 16 ? 0xFFFFFFFFull : (negative ? 0x80000000ull : 0x7FFFFFFFull);
    uint64_t value = 0;
    for (; i < t.size(); ++i) {
        const char16_t c = t[i].unicode();
        int d = -1;
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c >= u'a' && c <= u'f')
            d = c - u'a' + 10;
        else if (c >= u'A' && c <= u'F')
            d = c - u'A' + 10;
        if (d < 0 || d >= base)
            return std::nullopt;
        value = value * uint64_t(base) + uint64_t(d);
        if (value > limit)
            return std::nullopt;
    }
    // Negating in unsigned arithmetic is defined for all values: "-2147483648" has the bits
    // 0x80000000 and stays that number, and "-$10" gives -16.
    uint32_t bits = uint32_t(value);
    if (negative)
        bits = 0u - bits;
    return int32_t(bits);
}

int32_t TIniFile::ReadInteger(const QString& section, const QString& key, int32_t def) const
{
    std::optional<QString> v = Value(section, key);
    if (!v)
        return def;
    return ParseInteger(*v).value_or(def);
}

bool TIniFile::ReadBool(const QString& section, const QString& key, bool def) const
{
    // The default goes in as 1 or 0 and comes back unchanged for a missing key or for text such as
    // "yes".
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

// The bytes go to the end of FBytes, which may move the buffer; lines hold offsets, so they stay
// valid. The caller still has to put the returned line into FLines. Bytes of a replaced line stay
// in the buffer, but no line points to them.
TIniFile::Line TIniFile::NewLine(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > std::numeric_limits<int32_t>::max())
        throw Exception(QStringLiteral("Unable to write to %1").arg(FFileName));
    Line line;
    line.Begin = FBytes.size();
    line.Size = int32_t(bytes.size());
    line.LineEnd = FNewLineEnd;
    line.LineKind = Classify(text, nullptr);
    FBytes.append(bytes);
    return line;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would split it into lines of their own.
    QString v = value;
    // Each character is replaced by itself, so "a\r\nb" is written with two blanks between a and
    // b.
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));

    // A line written after the file's last one gives that one a line end.
    auto append = [this](const Line& line) {
        if (!FLines.empty() && FLines.back().LineEnd == End::None)
            FLines.back().LineEnd = FNewLineEnd;
        FLines.push_back(line);
    };

    const int s = FindSection(section);
    if (s < 0) {
        append(NewLine(QLatin1Char('[') + section + QLatin1Char(']')));
        append(NewLine(key + QLatin1Char('=') + v));
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        // An unchanged value keeps its bytes, spacing and key spelling.
        if (Value(section, key) == v.trimmed())
            return;
        // NewLine gives the file's usual line end; the old one is put back so that a last line
        // without an end, or a line that differs from the others, keeps its own.
        const End end = FLines[size_t(k)].LineEnd;
        FLines[size_t(k)] = NewLine(key + QLatin1Char('=') + v);
        FLines[size_t(k)].LineEnd = end;
        return;
    }
    // After the last non-blank line of the section, so blank lines that
    // separate it from the next section stay where they are.
    size_t at = size_t(s) + 1;
    // For "[A]", "x=1", a blank line and "[B]", at moves from 1 to 2 and the new key goes between
    // "x=1" and the blank line. Comments count as non-blank, so the key goes after them too.
    for (size_t i = at; i < FLines.size() && FLines[i].LineKind != Kind::Section; ++i)
        if (!LineText(FLines[i]).trimmed().isEmpty())
            at = i + 1;
    const Line entry = NewLine(key + QLatin1Char('=') + v);
    if (at == FLines.size()) {
        append(entry);
        return;
    }
    // Inserted before a line, so the line it follows already has its end.
    FLines.insert(FLines.begin() + std::ptrdiff_t(at), entry);
}

void TIniFile::WriteInteger(const QString& section, const QString& key, int32_t value)
{
    WriteString(section, key, QString::number(value));
}

void TIniFile::WriteBool(const QString& section, const QString& key, bool value)
{
    WriteString(section, key, value ? QStringLiteral("1") : QStringLiteral("0"));
}

QByteArray TIniFile::Bytes() const
{
    // Follows FLines and not FBytes, whose order differs once something was written.
    QByteArray out = FBom;
    for (const Line& line : FLines) {
        out.append(LineBytes(line));
        if (line.LineEnd == End::CrLf)
            out.append("\r\n", 2);
        else if (line.LineEnd == End::Lf)
            out.append('\n');
    }
    return out;
}

void TIniFile::UpdateFile() const
{
    const QString message = QStringLiteral("Unable to write to %1").arg(FFileName);
    // Only part of the file is known: writing would lose the rest.
    if (!FReadWhole)
        throw Exception(message);
    const QByteArray bytes = Bytes();
    TAtomicFile file(FFileName, message, message);
    file.Write(bytes.constData(), size_t(bytes.size()));
    file.Commit();
}
