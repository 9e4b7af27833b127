#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

// A small INI file in the common layout: "[section]" lines, then
// "key=value" lines. Sections and keys are kept exactly as written, spaces
// included, and new keys go to the end of their section in the order they
// are written, so the file reads the way the program wrote it. Lines the
// program does not know (comments, other sections) are kept as they are.
// Names are matched without regard to case, as INI readers commonly do.
class TIniFile {
public:
    // Reads the file when it exists; a missing or unreadable file reads as
    // empty. Nothing touches the disk again until UpdateFile.
    explicit TIniFile(QString fileName);

    const QString& FileName() const { return FFileName; }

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

    void WriteString(const QString& section, const QString& key, const QString& value);
    void WriteInteger(const QString& section, const QString& key, int32_t value);
    // Written as "1" or "0".
    void WriteBool(const QString& section, const QString& key, bool value);

    // The whole text as it would be written.
    QString Text() const;
    // Writes the file through a temporary file renamed over it, so a
    // failure leaves the old file whole. Throws
    // Exception("Unable to write to <file name>").
    void UpdateFile() const;

    // The number form read by ReadInteger; nullopt when text is not one.
    static std::optional<int32_t> ParseInteger(const QString& text);

private:
    struct Line {
        QString Text;     // the line as read or written
        QString Section;  // for "[...]" lines: the name; else empty
        QString Key;      // for "key=value" lines: the key; else empty
        bool IsSection = false;
        bool IsEntry = false;
    };
    // Index of the section line, or -1.
    int FindSection(const QString& section) const;
    // Index of the key's line inside the section starting at sectionIndex.
    int FindKey(int sectionIndex, const QString& key) const;
    static Line ParseLine(const QString& text);

    QString FFileName;
    std::vector<Line> FLines;
};
