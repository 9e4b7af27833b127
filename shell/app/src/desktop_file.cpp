#include "shell/desktop_file.h"

#include "frameset/atomic_file.h"
#include "frameset/exception.h"
#include "frameset/little_endian.h"

#include <QFile>
#include <QIODevice>
#include <QStringDecoder>
#include <cstring>

namespace DesktopFile {

namespace {

void PutInt(char* at, int32_t value) { LittleEndian::Put32(at, uint32_t(value)); }
int32_t GetInt(const char* at) { return LittleEndian::I32(at); }

// Exactly size bytes, or the read error: a short file is a damaged file.
QByteArray ReadExactly(QIODevice& device, qint64 size)
{
    QByteArray bytes = device.read(size);
    if (bytes.size() != size)
        throw Exception(QStringLiteral("Stream read error"));
    return bytes;
}

constexpr int PlacementSize = EntrySize - PathFieldSize;

TPlacement DecodePlacement(const char* at)
{
    TPlacement p;
    p.Left = GetInt(at);
    p.Top = GetInt(at + 4);
    p.Width = GetInt(at + 8);
    p.Height = GetInt(at + 12);
    p.State = GetInt(at + 16);
    return p;
}

}  // namespace

QString FileName(const QString& programFolder) { return programFolder + QStringLiteral("Quarn.dsk"); }

QByteArray EncodePath(const QString& path)
{
    const QByteArray bytes = path.toUtf8();
    if (bytes.isEmpty() || bytes.size() > MaxPathBytes || bytes.contains('\0'))
        return {};
    return bytes;
}

QString DecodePath(const QByteArray& field)
{
    const qsizetype end = field.indexOf('\0');
    const QByteArray bytes = end < 0 ? field : field.left(end);
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        return QString::fromLatin1(bytes);
    return text;
}

QByteArray EncodeEntry(const TEntry& entry)
{
    const QByteArray path = EncodePath(entry.Path);
    if (path.isEmpty())
        return {};
    // Everything after the path's zero is zero too, so equal desktops give
    // equal files.
    QByteArray bytes(EntrySize, '\0');
    std::memcpy(bytes.data(), path.constData(), size_t(path.size()));
    char* p = bytes.data() + PathFieldSize;
    PutInt(p, entry.Placement.Left);
    PutInt(p + 4, entry.Placement.Top);
    PutInt(p + 8, entry.Placement.Width);
    PutInt(p + 12, entry.Placement.Height);
    PutInt(p + 16, entry.Placement.State);
    return bytes;
}

QByteArray Encode(const std::vector<TEntry>& entries, QStringList* skipped)
{
    QByteArray body;
    int32_t count = 0;
    for (const TEntry& e : entries) {
        const QByteArray bytes = EncodeEntry(e);
        if (bytes.isEmpty()) {
            if (skipped)
                skipped->append(e.Path);
            continue;
        }
        body += bytes;
        ++count;
    }
    QByteArray data(CountSize, '\0');
    PutInt(data.data(), count);
    return data + body;
}

void Write(const QString& fileName, const std::vector<TEntry>& entries, QStringList* skipped)
{
    const QByteArray data = Encode(entries, skipped);
    // A file that cannot be written whole is not written at all: the last
    // desktop stays for the next start.
    const QString message = QStringLiteral("Cannot create file %1").arg(fileName);
    TAtomicFile file(fileName, message, message);
    file.Write(data.constData(), size_t(data.size()));
    file.Commit();
}

void Read(QIODevice& device, const std::function<void(const QString& path)>& open,
          const std::function<void(const TPlacement& placement)>& place)
{
    const int32_t count = GetInt(ReadExactly(device, CountSize).constData());
    // Entry by entry: a count larger than the file is only found out at
    // the entry that is missing, after the ones before it are open.
    for (int32_t i = 0; i < count; ++i) {
        open(DecodePath(ReadExactly(device, PathFieldSize)));
        place(DecodePlacement(ReadExactly(device, PlacementSize).constData()));
    }
}

void ReadFile(const QString& fileName, const std::function<void(const QString& path)>& open,
              const std::function<void(const TPlacement& placement)>& place)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Cannot open file %1").arg(fileName));
    Read(file, open, place);
}

}  // namespace DesktopFile
