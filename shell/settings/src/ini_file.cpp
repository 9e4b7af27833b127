#include "settings/ini_file.h"

#include "frameset/atomic_file.h"
#include "frameset/exception.h"

#include <QFile>

TIniFile::TIniFile(QString fileName) : FFileName(std::move(fileName))
{
    QFile file(FFileName);
    if (!file.open(QIODevice::ReadOnly))
        return;
    QString text = QString::fromUtf8(file.readAll());
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // The split leaves one empty piece after the final line break.
        if (i == lines.size() - 1 && line.isEmpty())
            break;
        FLines.push_back(ParseLine(line));
    }
}

TIniFile::Line TIniFile::ParseLine(const QString& text)
{
    Line line;
    line.Text = text;
    const QString t = text.trimmed();
    if (t.startsWith(QLatin1Char('['))) {
        const int close = t.indexOf(QLatin1Char(']'));
        if (close > 0) {
            line.IsSection = true;
            line.Section = t.mid(1, close - 1).trimmed();
        }
        return line;
    }
    if (t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#')))
        return line;
    const int eq = t.indexOf(QLatin1Char('='));
    if (eq > 0) {
        line.IsEntry = true;
        line.Key = t.left(eq).trimmed();
    }
    return line;
}

int TIniFile::FindSection(const QString& section) const
{
    for (size_t i = 0; i < FLines.size(); ++i)
        if (FLines[i].IsSection && FLines[i].Section.compare(section, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

int TIniFile::FindKey(int sectionIndex, const QString& key) const
{
    for (size_t i = size_t(sectionIndex) + 1; i < FLines.size() && !FLines[i].IsSection; ++i)
        if (FLines[i].IsEntry && FLines[i].Key.compare(key, Qt::CaseInsensitive) == 0)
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
    const QString& text = FLines[size_t(k)].Text;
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
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

void TIniFile::WriteString(const QString& section, const QString& key, const QString& value)
{
    // A line break inside a value would split it into lines of their own.
    QString v = value;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    Line entry = ParseLine(key + QLatin1Char('=') + v);

    int s = FindSection(section);
    if (s < 0) {
        FLines.push_back(ParseLine(QLatin1Char('[') + section + QLatin1Char(']')));
        FLines.push_back(entry);
        return;
    }
    const int k = FindKey(s, key);
    if (k >= 0) {
        FLines[size_t(k)] = entry;
        return;
    }
    // After the last non-blank line of the section, so blank lines that
    // separate it from the next section stay where they are.
    size_t at = size_t(s) + 1;
    for (size_t i = at; i < FLines.size() && !FLines[i].IsSection; ++i)
        if (!FLines[i].Text.trimmed().isEmpty())
            at = i + 1;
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

QString TIniFile::Text() const
{
    QString text;
    for (const Line& line : FLines) {
        text += line.Text;
        text += QLatin1Char('\n');
    }
    return text;
}

void TIniFile::UpdateFile() const
{
    const QString message = QStringLiteral("Unable to write to %1").arg(FFileName);
    const QByteArray bytes = Text().toUtf8();
    TAtomicFile file(FFileName, message, message);
    file.Write(bytes.constData(), size_t(bytes.size()));
    file.Commit();
}
