#pragma once

// Deflate on several cores into one zlib stream.
//
// The source is cut into blocks of a fixed size. Each block is compressed on
// its own, primed with the 32 KiB before it as the dictionary, so matches
// reach back across block edges as in one long stream. Every block but the
// last ends with a sync flush, which puts it on a byte boundary; the last
// one finishes the deflate data. Chained in order, behind the two-byte
// header and followed by the Adler-32 of the whole source (combined from the
// blocks' own), they form one ordinary zlib stream that a single inflate or
// uncompress call restores. The bytes depend only on the data, the level and
// the block size, never on how many threads did the work.

#include <QByteArray>
#include <QtGlobal>

#include <functional>

namespace ParallelDeflate {

// The block size fixes the output bytes: it must never follow the machine.
constexpr qsizetype BlockSize = 512 * 1024;
constexpr qsizetype DictionarySize = 32 * 1024;

// Blocks in flight per compressing thread, beyond a few for the pipeline:
// enough that a slow block at the head does not leave the others idle.
constexpr int SlotsPerThread = 2;
constexpr int ExtraSlots = 4;

// The size of every output buffer: room for a block's worst case with the
// stream's header and trailer.
qsizetype OutputBufferSize();

// The cores this process may run on (its CPU affinity), at least 1.
int AvailableCores();

// Fills into with up to max bytes and returns how many: fewer only at the
// end of the source. Throws to abort.
using Reader = std::function<qint64(char* into, qsizetype max)>;
// Takes the first length bytes of buffer as the stream's next bytes. It may
// keep the buffer and leave another one of at least OutputBufferSize() bytes
// in its place. Throws to abort.
using Writer = std::function<void(QByteArray& buffer, qint64 length)>;

struct Result {
    int code = 0;           // zlib's code; on an error nothing more was written
    qint64 sourceLength = 0;
    qint64 streamLength = 0; // the zlib stream's bytes, header and trailer included
};

// Reads the whole source and writes its zlib stream at level (-1 to 9) with
// up to threads compressing threads; sizeHint (the expected source length)
// only keeps small sources from starting threads they cannot use.
Result Compress(int level, int threads, qint64 sizeHint, const Reader& read, const Writer& write);

} // namespace ParallelDeflate
