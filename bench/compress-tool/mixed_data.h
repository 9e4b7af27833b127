#pragma once

// The benchmarks' source data: 1 MiB pieces of text-like words, random
// bytes, a repeated pattern and sparse binary records, in a fixed
// pseudo-random order. Made piece by piece, so a large file can be written
// without holding it in memory.

#include <QByteArray>
#include <QtGlobal>

#include <algorithm>
#include <cstdint>

namespace zbench {

constexpr qsizetype MiB = 1024 * 1024;

class MixedDataGenerator {
public:
    // Fills the piece [at, end) of the data, at most 1 MiB starting at a
    // multiple of 1 MiB; p points at offset at. Pieces come in order.
    void Piece(char* p, qsizetype at, qsizetype end)
    {
        static const char* const words[] = {"Datei ", "komprimieren ", "der ", "die ", "Quelle ", "Ziel ", "zlib ",
                                            "stream ", "length ", "bytes ", "window\n", "Kompression ", "12345 "};
        p -= at; // index with absolute offsets below
        switch (Next() % 4) {
        case 0:
            for (qsizetype i = at; i < end;) {
                const char* w = words[Next() % (sizeof(words) / sizeof(words[0]))];
                for (; *w && i < end; ++w)
                    p[i++] = *w;
            }
            break;
        case 1:
            for (qsizetype i = at; i < end; ++i)
                p[i] = char(Next() >> 56);
            break;
        case 2:
            for (qsizetype i = at; i < end; ++i)
                p[i] = "pattern-0123456789-"[i % 19];
            break;
        default:
            for (qsizetype i = at; i < end; ++i)
                p[i] = (i % 16 < 4) ? char(i >> 4) : '\0';
            break;
        }
    }

private:
    uint64_t Next()
    {
        FState ^= FState << 13;
        FState ^= FState >> 7;
        FState ^= FState << 17;
        return FState;
    }

    uint64_t FState = 0x243F6A8885A308D3ull;
};

inline QByteArray MixedData(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    MixedDataGenerator gen;
    for (qsizetype at = 0; at < size; at += MiB)
        gen.Piece(out.data() + at, at, std::min(size, at + MiB));
    return out;
}

} // namespace zbench
