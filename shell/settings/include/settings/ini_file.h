#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

// A small INI file in the common layout: "[section]" lines, then
// "key=value" lines. Sections and keys are kept exactly as written, spaces
// included, and new keys go to the end of their section in the order they
// are written, so the file reads the way the program wrote it. Names are
// matched without regard to case, as INI readers commonly do.
//
// The file is held as its bytes: every line the program does not change
// (comments, other sections, values written back unchanged) is written
// back byte for byte, line end included, whatever its encoding; a value
// is read as UTF-8, and a folder value that is not UTF-8 still names the
// same folder when it goes back unchanged. Changed and new lines are UTF-8.
class TIniFile {
public:
    // A larger file is read only this far, to the last line end within it,
    // and is never written back.
    static constexpr qint64 MaxReadBytes = qint64(1) << 20;

    // Reads the file when it exists; a missing or unreadable file reads as
    // empty. Nothing touches the disk again until UpdateFile.
    explicit TIniFile(QString fileName);
    // The same for a file whose bytes are already at hand; readLimit in
    // place of MaxReadBytes lets a test try the limit on small inputs.
    TIniFile(QString fileName, QByteArrayView contents, qint64 readLimit = MaxReadBytes);

    const QString& FileName() const { return FFileName; }
    // False when the file was larger than the read limit.
    bool ReadWhole() const { return FReadWhole; }

    // The value with blanks around it removed; nullopt for a missing key.
    std::optional<QString> Value(const QString& section, const QString& key) const;

    // At most maxLength characters of the value; def for a missing key.
    QString ReadString(const QString& section, const QString& key, const QString& def,
                       int maxLength = 1023) const;
    // Decimal, or hexadecimal after "$" or "0x"; def for a missing key or
    // a value that is not a number.
    int32_t ReadInteger(const QString& section, const QString& key, int32_t def) const;
    // Any number but 0 is true; def for a missing key or a non-number.
    bool ReadBool(const QString& section, const QString& key, bool def) const;

    // A key that already holds exactly this value keeps its line as it is.
    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    // The whole file as it would be written.
    QByteArray Bytes() const;
    // Writes the file through a temporary file renamed over it, so a
    // failure leaves the old file whole. Throws
    // Exception("Unable to write to <file name>"), also for a file that was
    // not read whole.
    void UpdateFile() const;

    // The number form read by ReadInteger; nullopt when text is not one.
    static std::optional<int32_t> ParseInteger(const QString& text);

    enum class Kind : uint8_t { Other, Section, Entry };

private:
    enum class End : uint8_t { None, Lf, CrLf };
    // A line is a piece of FBytes: a file of a million blank lines stays a
    // few bytes per line.
    struct Line {
        qsizetype Begin = 0;
        int32_t Size = 0;  // without the line end
        Kind LineKind = Kind::Other;
        End LineEnd = End::Lf;
    };

    void Parse(QByteArrayView contents, bool whole);
    QByteArrayView LineBytes(const Line& line) const;
    QString LineText(const Line& line) const;
    // Whether the section or entry line has this name.
    bool NameIs(const Line& line, const QString& wanted) const;
    // Index of the section line, or -1.
    int FindSection(const QString& section) const;
    // Index of the key's line inside the section starting at sectionIndex.
    int FindKey(int sectionIndex, const QString& key) const;
    // A new line holding text, with the file's own line end.
    Line NewLine(const QString& text);

    // What a line is, and its section name or key.
    static Kind Classify(const QString& text, QString* name);

    QString FFileName;
    QByteArray FBytes;  // the lines read, then every line written
    QByteArray FBom;    // a byte order mark before the first line
    std::vector<Line> FLines;
    End FNewLineEnd = End::Lf;
    bool FReadWhole = true;
};
