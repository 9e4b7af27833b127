// Desktop-file reader under fuzzing: whatever the bytes, reading hands on
// every complete entry and then either ends or fails with the read error;
// the entries read write back and read again unchanged.
#include "frameset/exception.h"
#include "shell/desktop_file.h"

#include <QBuffer>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace DesktopFile;

namespace {

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

struct Result {
    std::vector<TEntry> Entries;  // each with its placement
    int Opened = 0;
    bool Failed = false;
};

Result ReadAll(const QByteArray& bytes)
{
    QByteArray copy = bytes;
    QBuffer buffer(&copy);
    buffer.open(QIODevice::ReadOnly);
    Result r;
    QString path;
    try {
        Read(
            buffer,
            [&](const QString& p) {
                path = p;
                ++r.Opened;
            },
            [&](const TPlacement& placement) { r.Entries.push_back({path, placement}); });
    } catch (const Exception& e) {
        Check(e.Message() == QStringLiteral("Stream read error"));
        r.Failed = true;
    }
    return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const Result r = ReadAll(bytes);

    // What the file promises against what it holds.
    if (size < size_t(CountSize)) {
        Check(r.Failed && r.Opened == 0);
        return 0;
    }
    const int32_t count = int32_t(uint32_t(data[0]) | uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16 |
                                  uint32_t(data[3]) << 24);
    const int64_t whole = int64_t(size - CountSize) / EntrySize;
    const int64_t wanted = count < 0 ? 0 : count;
    Check(int64_t(r.Entries.size()) == std::min(wanted, whole));
    Check(r.Failed == (wanted > whole));
    // A path is opened as soon as its field is there, before its placement.
    const int64_t pathFields = (int64_t(size - CountSize) - whole * EntrySize) >= PathFieldSize ? 1 : 0;
    Check(int64_t(r.Opened) == int64_t(r.Entries.size()) + (r.Failed ? pathFields : 0));

    // Written again and read back: the same entries, but for paths that
    // cannot be stored unchanged, which are left out and named.
    QStringList skipped;
    const QByteArray again = Encode(r.Entries, &skipped);
    std::vector<TEntry> kept;
    for (const TEntry& e : r.Entries)
        if (!EncodePath(e.Path).isEmpty())
            kept.push_back(e);
    Check(int64_t(kept.size() + size_t(skipped.size())) == int64_t(r.Entries.size()));
    Check(again.size() == CountSize + EntrySize * qsizetype(kept.size()));
    const Result back = ReadAll(again);
    Check(!back.Failed);
    Check(back.Entries == kept);
    Check(Encode(back.Entries) == again);
    return 0;
}
