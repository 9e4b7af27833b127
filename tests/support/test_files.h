#pragma once

// Test data and small file helpers for the compression tool's tests.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <cstdint>
#include <stdexcept>

namespace ztest {

// Deterministic pseudo-random bytes (splitmix64): incompressible data.
inline QByteArray RandomBytes(qsizetype n, uint64_t seed = 1)
{
    QByteArray out(n, Qt::Uninitialized);
    char* p = out.data();
    uint64_t x = seed;
    for (qsizetype i = 0; i < n; i += 8) {
        x += 0x9E3779B97F4A7C15ull;
        uint64_t z = x;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        z ^= z >> 31;
        for (int b = 0; b < 8 && i + b < n; ++b)
            p[i + b] = char(z >> (8 * b));
    }
    return out;
}

// Words picked pseudo-randomly from a small vocabulary, with line breaks:
// compresses about as well as ordinary text.
inline QByteArray TextBytes(qsizetype n, uint64_t seed = 7)
{
    static const char* const words[] = {"Datei", "komprimieren", "der", "die", "das", "Quelle", "Ziel",
                                        "zlib", "stream", "and", "the", "length", "of", "bytes", "window",
                                        "Kompression", "ist", "nicht", "ein", "frame", "12345", "\n"};
    QByteArray out;
    out.reserve(n + 16);
    uint64_t x = seed;
    while (out.size() < n) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        out.append(words[(x >> 33) % (sizeof(words) / sizeof(words[0]))]);
        out.append(' ');
    }
    out.truncate(n);
    return out;
}

// One short pattern over and over: long matches at the largest distances.
inline QByteArray RepeatedBytes(qsizetype n)
{
    const QByteArray pattern("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-repeat-");
    QByteArray out(n, Qt::Uninitialized);
    char* p = out.data();
    for (qsizetype i = 0; i < n; ++i)
        p[i] = pattern[i % pattern.size()];
    return out;
}

inline void WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(data) != data.size())
        throw std::runtime_error("cannot write test file " + path.toStdString());
}

inline QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error("cannot read test file " + path.toStdString());
    return f.readAll();
}

inline QByteArray LengthField(int32_t n)
{
    const auto u = static_cast<uint32_t>(n);
    const char bytes[4] = {char(u & 0xFF), char((u >> 8) & 0xFF), char((u >> 16) & 0xFF), char(u >> 24)};
    return QByteArray(bytes, 4);
}

// Names in a folder, to see that no temporary file was left behind.
inline QStringList Entries(const QString& dir)
{
    return QDir(dir).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace ztest
