/*
 * Helpers for whole numbers and for paths with forward slashes. The path functions cut where
 * NameStart and ExtDot say, so they agree on what is folder, name and extension, and they work on
 * the text alone, without looking at the disk. StrToInt reports bad input by throwing Exception.
 */
#include "frameset/utilities.h"

#include "frameset/exception.h"

namespace {
// Index of the character after the last folder separator.
qsizetype NameStart(const QString& path) { return path.lastIndexOf('/') + 1; }

// Index of the extension's dot, or -1 when the file name has none.
qsizetype ExtDot(const QString& path)
{
    const qsizetype dot = path.lastIndexOf('.');
    // A dot in a folder name is no extension: in "a.b/c" the dot is at 1 but the name starts at 4,
    // so the answer is -1.
    return dot >= NameStart(path) ? dot : -1;
}
}  // namespace

int32_t IntegerPower(int32_t base, int32_t exponent)
{
    uint32_t result = 1;  // unsigned: wraps like the 32-bit product, without UB
    // An exponent of 0 skips the loop and gives 1, which ZeroPadded needs for its last digit.
    for (int32_t i = 0; i < exponent; ++i)
        result *= uint32_t(base);
    return int32_t(result);
}

QString ZeroPadded(int32_t value, int32_t digits)
{
    QString text;
    // From the highest place down: 42 in 3 digits gives 0, 4, 2.
    for (int32_t k = digits; k >= 1; --k)
        text += QString::number((value % IntegerPower(10, k)) / IntegerPower(10, k - 1));
    return text;
}

QString NameWithoutExt(const QString& path)
{
    const qsizetype start = NameStart(path);
    const qsizetype dot = ExtDot(path);
    return dot < 0 ? path.mid(start) : path.mid(start, dot - start);
}

QString ExtractFileName(const QString& path) { return path.mid(NameStart(path)); }

QString ExtractFilePath(const QString& path) { return path.left(NameStart(path)); }

QString ExtractFileExt(const QString& path)
{
    const qsizetype dot = ExtDot(path);
    return dot < 0 ? QString() : path.mid(dot);
}

QString ChangeFileExt(const QString& path, const QString& ext)
{
    const qsizetype dot = ExtDot(path);
    // ext brings its own dot, and only the last extension goes: "a.tar.gz" with ".png" becomes
    // "a.tar.png".
    return (dot < 0 ? path : path.left(dot)) + ext;
}

int32_t StrToInt(const QString& text)
{
    const auto fail = [&]() -> int32_t {
        throw Exception(QString("'%1' is not a valid integer value").arg(text));
    };
    qsizetype i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // Decimal digits, or "$" and hexadecimal ones; no other prefix.
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return fail();
    int64_t value = 0;
    for (; i < text.size(); ++i) {
        const int digit = QStringView(text).mid(i, 1).toInt(nullptr, 16);
        const QChar c = text[i];
        const bool isDigit = base == 10 ? (c >= '0' && c <= '9') : c.isDigit() || (c.toLower() >= 'a' && c.toLower() <= 'f');
        if (!isDigit || !c.isPrint() || c.unicode() > 127)
            return fail();
        // Tested after each digit, so the 64-bit value cannot overflow however long the text is.
        value = value * base + digit;
        // Hexadecimal may spell the full 32-bit pattern; decimal must fit.
        if (value > (base == 16 ? int64_t(0xFFFFFFFF) : int64_t(0x80000000)))
            return fail();
    }
    if (negative)
        value = -value;
    // "$FFFFFFFF" gives -1.
    if (base == 16 && !negative && value > INT32_MAX)
        return int32_t(uint32_t(value));
    // 2147483648 passes the loop because its negative fits; without the minus it is refused here.
    if (value > INT32_MAX || value < INT32_MIN)
        return fail();
    return int32_t(value);
}
