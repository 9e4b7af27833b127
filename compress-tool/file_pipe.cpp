/*
 * Moves file data between the disk and the caller through two worker threads, one reading and one
 * writing, each tied to the caller by a BufferQueue. Buffers circulate: the producer takes an
 * empty one, fills it and pushes it as a full block; the consumer uses the block and pushes its
 * buffer back. An exception in a worker is stored in the queue by Cancel and rethrown on the
 * caller's thread. While a worker runs, the file belongs to it. A writer's caller must end with
 * Finish, since destruction alone can drop blocks still queued.
 */
#include "file_pipe.h"

#include "atomic_target.h"
#include "zlib_error.h"

#include <QFile>

#ifdef __linux__
#include <fcntl.h>
#endif

namespace {

// Reads until buf is full or the file ends; a short count means the end.
qint64 ReadFull(QFile& file, QByteArray& buf, const QString& path)
{
    qint64 got = 0;
    while (got < buf.size()) {
        const qint64 n = file.read(buf.data() + got, buf.size() - got);
        if (n < 0)
            throw ZlibToolError::CannotRead(path);
        if (n == 0)
            break;
        got += n;
    }
    return got;
}

constexpr int ReadBuffers = 4;  // two held by the caller, two filling
constexpr int WriteBuffers = 3;

} // namespace

BufferQueue::BufferQueue(int buffers, qsizetype size)
{
    for (int i = 0; i < buffers; ++i)
        FEmpty.emplace_back(size, Qt::Uninitialized);
}

bool BufferQueue::TakeEmpty(QByteArray& buffer)
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FCancelled || !FEmpty.empty(); });
    if (FCancelled)
        return false;
    buffer = std::move(FEmpty.front());
    FEmpty.pop_front();
    return true;
}

void BufferQueue::PushFull(Block block)
{
    {
        std::lock_guard lock(FMutex);
        FFull.push_back(std::move(block));
    }
    // Both sides wait on the same condition variable, so waking just one thread could pick the
    // side whose condition still fails.
    FChanged.notify_all();
}

void BufferQueue::CloseFull()
{
    {
        std::lock_guard lock(FMutex);
        FClosed = true;
    }
    FChanged.notify_all();
}

bool BufferQueue::TakeFull(Block& block)
{
    std::unique_lock lock(FMutex);
    FChanged.wait(lock, [this] { return FCancelled || FClosed || !FFull.empty(); });
    // Closing lets the queued blocks drain first; cancelling gives up on them at once.
    if (FCancelled || FFull.empty())
        return false;
    block = std::move(FFull.front());
    FFull.pop_front();
    return true;
}

void BufferQueue::PushEmpty(QByteArray buffer)
{
    {
        std::lock_guard lock(FMutex);
        FEmpty.push_back(std::move(buffer));
    }
    FChanged.notify_all();
}

void BufferQueue::Cancel(std::exception_ptr error)
{
    {
        std::lock_guard lock(FMutex);
        // The destructors cancel without an error, and a second failure may follow the first:
        // neither replaces the stored one.
        if (error && !FError)
            FError = error;
        FCancelled = true;
    }
    FChanged.notify_all();
}

std::exception_ptr BufferQueue::Error()
{
    std::lock_guard lock(FMutex);
    return FError;
}

// FThread is the last member, so the queue is already built when Run starts using it.
SourceReader::SourceReader(QFile& file, const QString& path, qsizetype chunkSize)
    : FFile(file), FPath(path), FQueue(ReadBuffers, chunkSize), FThread([this] { Run(); })
{
}

SourceReader::~SourceReader()
{
    // Wakes a reader waiting for an empty buffer; without this the join could block forever.
    FQueue.Cancel();
    FThread.join();
}

void SourceReader::Run()
{
    try {
        QByteArray buffer;
        while (FQueue.TakeEmpty(buffer)) {
            const qint64 n = ReadFull(FFile, buffer, FPath);
            // Compared before the buffer is moved away. With 100-byte buffers a 250-byte file
            // gives 100, 100 and 50; a 200-byte file gives 100, 100 and 0, so an exact multiple
            // ends with an empty block.
            const bool last = n < buffer.size();
            FQueue.PushFull({std::move(buffer), n});
            if (last)
                break;
        }
        FQueue.CloseFull();
    } catch (...) {
        FQueue.Cancel(std::current_exception());
    }
}

BufferQueue::Block SourceReader::Next()
{
    BufferQueue::Block block;
    if (!FQueue.TakeFull(block)) {
        if (std::exception_ptr error = FQueue.Error())
            std::rethrow_exception(error);
        return {}; // past the end: nothing more
    }
    return block;
}

void SourceReader::Recycle(QByteArray buffer)
{
    // The block that Next returns past the end has a null buffer, which must not enter
    // circulation.
    if (!buffer.isNull())
        FQueue.PushEmpty(std::move(buffer));
}

TargetWriter::TargetWriter(AtomicTarget& file, const QString& path, qsizetype bufferSize)
    : FFile(file), FPath(path), FQueue(WriteBuffers, bufferSize), FThread([this] { Run(); })
{
}

TargetWriter::~TargetWriter()
{
    if (FThread.joinable()) {
        FQueue.Cancel();
        FThread.join();
    }
}

void TargetWriter::Run()
{
    try {
        qint64 written = FFile.Pos();
        qint64 started = written;
        BufferQueue::Block block;
        while (FQueue.TakeFull(block)) {
            FFile.Write(block.data.constData(), size_t(block.length));
            written += block.length;
            FQueue.PushEmpty(std::move(block.data));
#ifdef __linux__
            constexpr qint64 Step = 1024 * 1024;
            // With 512 KiB blocks this holds after every second one. The flush comes first because
            // sync_file_range only reaches data the kernel already has.
            if (written - started >= Step) {
                FFile.Flush();
                // Only a hint: if it fails, the commit's sync does the work.
                ::sync_file_range(FFile.Handle(), started, written - started, SYNC_FILE_RANGE_WRITE);
                started = written;
            }
#endif
        }
    } catch (...) {
        FQueue.Cancel(std::current_exception());
    }
}

void TargetWriter::ThrowError()
{
    FQueue.Cancel();
    FThread.join();
    if (std::exception_ptr error = FQueue.Error())
        std::rethrow_exception(error);
    throw ZlibToolError::CannotWrite(FPath);
}

QByteArray TargetWriter::TakeBuffer()
{
    QByteArray buffer;
    if (!FQueue.TakeEmpty(buffer))
        ThrowError();
    return buffer;
}

void TargetWriter::Write(QByteArray buffer, qint64 length)
{
    // Doesn't wait and reports no failure: a worker's error surfaces at the next TakeBuffer or
    // Finish.
    FQueue.PushFull({std::move(buffer), length});
}

void TargetWriter::Finish()
{
    FQueue.CloseFull();
    FThread.join();
    if (std::exception_ptr error = FQueue.Error())
        std::rethrow_exception(error);
}
