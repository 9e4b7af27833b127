#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <vector>

class QIODevice;

// The desktop file "Quarn.dsk": which frame-set windows were open at exit,
// with their places. Binary, 32-bit signed little-endian integers:
//   count, then count entries of 275 bytes:
//   path (255 bytes, zero-terminated), left, top, width, height, state.
// Paths are stored as UTF-8. A path whose bytes do not fit in the field
// (254 bytes and the zero) is never cut short: it is left out.
namespace DesktopFile {

constexpr int CountSize = 4;
constexpr int PathFieldSize = 255;
constexpr int MaxPathBytes = PathFieldSize - 1;
constexpr int EntrySize = 275;

enum TWindowState : int32_t { Normal = 0, Minimized = 1, Maximized = 2 };

// Where and how a window stood. For a minimized or maximized window the
// rectangle is the one it returns to when restored.
struct TPlacement {
    int32_t Left = 0;
    int32_t Top = 0;
    int32_t Width = 0;
    int32_t Height = 0;
    int32_t State = Normal;

    bool operator==(const TPlacement&) const = default;
};

struct TEntry {
    QString Path;
    TPlacement Placement;

    bool operator==(const TEntry&) const = default;
};

// The program folder (with its trailing separator) followed by "Quarn.dsk".
QString FileName(const QString& programFolder);

// The path field of an entry, or an empty array when the path cannot be
// stored unchanged: empty, longer than 254 bytes in UTF-8, or holding a
// zero character.
QByteArray EncodePath(const QString& path);
// The text up to the first zero byte (all of it when there is none). UTF-8;
// bytes that are not valid UTF-8 are read as Latin-1, so a file written in
// a single-byte code page still names its files.
QString DecodePath(const QByteArray& field);

// One 275-byte entry; an empty array when its path cannot be stored.
QByteArray EncodeEntry(const TEntry& entry);

// The whole file. Entries whose path cannot be stored are left out, so the
// count always equals the entries that follow; their paths go to *skipped.
QByteArray Encode(const std::vector<TEntry>& entries, QStringList* skipped = nullptr);

// Writes Encode(entries) through a temporary file renamed over fileName.
// Throws Exception("Cannot create file <fileName>") on any failure; an old
// file then stays as it was.
void Write(const QString& fileName, const std::vector<TEntry>& entries, QStringList* skipped = nullptr);

// Reads a desktop file entry by entry from device, in the order of the
// file. open(path) runs as soon as an entry's path has been read, place()
// once its rectangle and state have been read, so that every window stands
// before the next entry is read. A count of 0 or less reads nothing more.
// A file that ends early throws Exception("Stream read error") at that
// point, after every complete entry before it has been handed on. Whatever
// open or place throw ends the reading too.
void Read(QIODevice& device, const std::function<void(const QString& path)>& open,
          const std::function<void(const TPlacement& placement)>& place);

// Opens fileName and reads it as above. Throws
// Exception("Cannot open file <fileName>") when it cannot be opened.
void ReadFile(const QString& fileName, const std::function<void(const QString& path)>& open,
              const std::function<void(const TPlacement& placement)>& place);

}  // namespace DesktopFile
