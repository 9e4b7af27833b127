#include "parallel_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#ifdef __linux__
#include <sched.h>
#endif

namespace ParallelDeflate {

namespace {

constexpr qsizetype HeaderSize = 2;
constexpr qsizetype TrailerSize = 4;

// One block on its way: filled by the caller, compressed by a worker,
// written by the caller in order.
struct Slot {
    QByteArray in; // DictionarySize bytes of priming room, then the block
    QByteArray out;
    qint64 length = 0;
    qsizetype dictionaryLength = 0;
    bool first = false;
    bool last = false;
    // The worker's results, read by the caller once done is seen.
    qint64 outLength = 0;
    uLong adler = 1;
    int code = Z_OK;
    bool done = false;
};

// The two header bytes that deflateInit writes for a level: window size
// and method, the level's speed class, and the check bits.
void PutHeader(char* p, int level)
{
    if (level == Z_DEFAULT_COMPRESSION)
        level = 6;
    const unsigned speed = level < 2 ? 0 : level < 6 ? 1 : level == 6 ? 2 : 3;
    unsigned header = (Z_DEFLATED + ((MAX_WBITS - 8) << 4)) << 8;
    header |= speed << 6;
    header += 31 - header % 31;
    p[0] = char(header >> 8);
    p[1] = char(header & 0xFF);
}

void PutBigEndian32(char* p, uLong v)
{
    p[0] = char((v >> 24) & 0xFF);
    p[1] = char((v >> 16) & 0xFF);
    p[2] = char((v >> 8) & 0xFF);
    p[3] = char(v & 0xFF);
}

// Raw deflate state of one worker, reset for every block.
class BlockCompressor {
public:
    explicit BlockCompressor(int level)
    {
        FCode = deflateInit2(&FStream, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
    }
    ~BlockCompressor()
    {
        if (FCode == Z_OK)
            deflateEnd(&FStream);
    }
    BlockCompressor(const BlockCompressor&) = delete;
    BlockCompressor& operator=(const BlockCompressor&) = delete;

    void Run(Slot& slot, int level)
    {
        slot.code = FCode == Z_OK ? Compress(slot, level) : FCode;
    }

private:
    int Compress(Slot& slot, int level)
    {
        const auto* data = reinterpret_cast<const Bytef*>(slot.in.constData()) + DictionarySize;
        slot.adler = adler32(1, data, static_cast<uInt>(slot.length));
        int rc = deflateReset(&FStream);
        if (rc != Z_OK)
            return rc;
        if (slot.dictionaryLength > 0) {
            rc = deflateSetDictionary(&FStream, data - slot.dictionaryLength, static_cast<uInt>(slot.dictionaryLength));
            if (rc != Z_OK)
                return rc;
        }
        qsizetype at = 0;
        if (slot.first) {
            PutHeader(slot.out.data(), level);
            at = HeaderSize;
        }
        FStream.next_in = const_cast<Bytef*>(data);
        FStream.avail_in = static_cast<uInt>(slot.length);
        const int flush = slot.last ? Z_FINISH : Z_SYNC_FLUSH;
        // Stored blocks (level 0) are cut by the room deflate is given, so
        // the room is the same for every block whatever buffer it came in.
        qsizetype room = OutputBufferSize();
        for (;;) {
            // The trailer's room stays free for the caller.
            FStream.next_out = reinterpret_cast<Bytef*>(slot.out.data()) + at;
            FStream.avail_out = static_cast<uInt>(room - at - TrailerSize);
            rc = deflate(&FStream, flush);
            at = reinterpret_cast<char*>(FStream.next_out) - slot.out.data();
            if (rc == Z_STREAM_ERROR)
                return rc;
            const bool complete = slot.last ? rc == Z_STREAM_END : FStream.avail_in == 0 && FStream.avail_out > 0;
            if (complete)
                break;
            // Out of room, which the buffer size should rule out: grow.
            room = std::max(room, slot.out.size()) * 2;
            slot.out.resize(room);
        }
        slot.outLength = at;
        return Z_OK;
    }

    z_stream FStream{};
    int FCode = Z_OK;
};

// The worker threads and the slots they share with the caller. Only the
// caller acquires, submits and releases slots.
class Engine {
public:
    Engine(int level, int workers, int slotCount) : FLevel(level), FSlots(static_cast<size_t>(slotCount))
    {
        FThreads.reserve(static_cast<size_t>(workers));
        for (int i = 0; i < workers; ++i)
            FThreads.emplace_back([this] { Work(); });
    }

    ~Engine()
    {
        {
            std::lock_guard lock(FMutex);
            FStop = true;
            FQueue.clear();
        }
        FWork.notify_all();
        for (std::thread& t : FThreads)
            t.join();
    }

    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    Slot& At(int index) { return *FSlots[static_cast<size_t>(index)]; }

    // A free slot, or -1 when all are in flight.
    int Acquire()
    {
        if (!FFree.empty()) {
            const int index = FFree.back();
            FFree.pop_back();
            return index;
        }
        if (FAllocated == FSlots.size())
            return -1;
        auto slot = std::make_unique<Slot>();
        slot->in = QByteArray(DictionarySize + BlockSize, Qt::Uninitialized);
        slot->out = QByteArray(OutputBufferSize(), Qt::Uninitialized);
        FSlots[FAllocated] = std::move(slot);
        return static_cast<int>(FAllocated++);
    }

    void Release(int index) { FFree.push_back(index); }

    void Submit(int index)
    {
        At(index).done = false;
        {
            std::lock_guard lock(FMutex);
            FQueue.push_back(index);
        }
        FWork.notify_one();
    }

    void WaitDone(int index)
    {
        std::unique_lock lock(FMutex);
        FDone.wait(lock, [&] { return At(index).done; });
    }

private:
    void Work()
    {
        BlockCompressor compressor(FLevel);
        std::unique_lock lock(FMutex);
        for (;;) {
            FWork.wait(lock, [this] { return FStop || !FQueue.empty(); });
            if (FStop)
                return;
            const int index = FQueue.front();
            FQueue.pop_front();
            lock.unlock();
            compressor.Run(At(index), FLevel);
            lock.lock();
            At(index).done = true;
            FDone.notify_all();
        }
    }

    const int FLevel;
    std::vector<std::unique_ptr<Slot>> FSlots;
    size_t FAllocated = 0;
    std::vector<int> FFree;

    std::mutex FMutex;
    std::condition_variable FWork;
    std::condition_variable FDone;
    std::deque<int> FQueue;
    bool FStop = false;
    std::vector<std::thread> FThreads; // last: joined before the slots go
};

} // namespace

qsizetype OutputBufferSize()
{
    // compressBound covers the deflate data of a finished stream; a sync
    // flush adds at most an empty stored block and a partial byte.
    return static_cast<qsizetype>(compressBound(static_cast<uLong>(BlockSize))) + HeaderSize + TrailerSize + 16;
}

int AvailableCores()
{
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0)
        return std::max(CPU_COUNT(&set), 1);
#endif
    return static_cast<int>(std::max(std::thread::hardware_concurrency(), 1u));
}

Result Compress(int level, int threads, qint64 sizeHint, const Reader& read, const Writer& write)
{
    const qint64 expectedBlocks = sizeHint / BlockSize + 1;
    const int workers = static_cast<int>(std::clamp<qint64>(expectedBlocks, 1, std::max(threads, 1)));
    Engine engine(level, workers, workers * SlotsPerThread + ExtraSlots);

    Result result;
    uLong adler = 1;
    std::deque<int> window; // submitted slots in stream order
    QByteArray tail(DictionarySize, Qt::Uninitialized);
    bool haveTail = false;
    bool anyRead = false;
    bool ended = false;
    int pending = -1; // a full block held back until it is known whether more follows

    // Waits for the oldest block and writes it.
    const auto retire = [&] {
        const int index = window.front();
        window.pop_front();
        engine.WaitDone(index);
        Slot& slot = engine.At(index);
        if (result.code == Z_OK && slot.code != Z_OK)
            result.code = slot.code;
        if (result.code == Z_OK) {
            adler = adler32_combine(adler, slot.adler, static_cast<z_off_t>(slot.length));
            result.sourceLength += slot.length;
            qint64 n = slot.outLength;
            if (slot.last) {
                PutBigEndian32(slot.out.data() + n, adler);
                n += TrailerSize;
            }
            result.streamLength += n;
            write(slot.out, n);
        }
        engine.Release(index);
    };
    const auto submit = [&](int index, bool last) {
        engine.At(index).last = last;
        window.push_back(index);
        engine.Submit(index);
        ended = ended || last;
    };

    while (!ended && result.code == Z_OK) {
        const int index = engine.Acquire();
        if (index < 0) {
            retire();
            continue;
        }
        Slot& slot = engine.At(index);
        slot.first = !anyRead;
        anyRead = true;
        slot.dictionaryLength = haveTail ? DictionarySize : 0;
        if (haveTail)
            std::memcpy(slot.in.data(), tail.constData(), DictionarySize);
        slot.length = read(slot.in.data() + DictionarySize, BlockSize);
        const bool full = slot.length == BlockSize;
        if (full) {
            std::memcpy(tail.data(), slot.in.constData() + BlockSize, DictionarySize);
            haveTail = true;
        }
        if (pending >= 0) {
            if (slot.length == 0) {
                submit(pending, true);
                engine.Release(index);
                continue;
            }
            submit(pending, false);
            pending = -1;
        }
        if (full)
            pending = index;
        else
            submit(index, true); // also an empty source: one final empty block
    }
    while (!window.empty())
        retire();
    return result;
}

} // namespace ParallelDeflate
