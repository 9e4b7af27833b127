#pragma once

// Reading the source and writing the target on worker threads, so that the
// file work overlaps with zlib's. A fixed set of chunk buffers goes round
// between the threads: memory stays a few chunks whatever the file's size.

#include <QByteArray>
#include <QString>

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

class QFile;
class AtomicTarget;

class BufferQueue {
public:
    struct Block {
        QByteArray data;
        qint64 length = 0;
    };

    BufferQueue(int buffers, qsizetype size);

    // Producer: waits for a free buffer; false once cancelled.
    bool TakeEmpty(QByteArray& buffer);
    void PushFull(Block block);
    void CloseFull();
    // Consumer: waits for a filled block; false when closed and drained, or
    // cancelled.
    bool TakeFull(Block& block);
    void PushEmpty(QByteArray buffer);

    // Stops both sides; the first error given is kept.
    void Cancel(std::exception_ptr error = nullptr);
    std::exception_ptr Error();

private:
    std::mutex FMutex;
    std::condition_variable FChanged;
    std::deque<Block> FFull;
    std::deque<QByteArray> FEmpty;
    bool FClosed = false;
    bool FCancelled = false;
    std::exception_ptr FError;
};

// Reads the rest of an open file in chunks. A chunk shorter than the chunk
// size, possibly empty, is the last one.
class SourceReader {
public:
    SourceReader(QFile& file, const QString& path, qsizetype chunkSize);
    ~SourceReader();

    // The next chunk; throws the reader's error (ZlibToolError).
    BufferQueue::Block Next();
    void Recycle(QByteArray buffer);

private:
    void Run();

    QFile& FFile;
    QString FPath;
    BufferQueue FQueue;
    std::thread FThread;
};

// Writes blocks to an open target file and starts their disk writes as it
// goes: the commit syncs the file before renaming it and would otherwise
// wait for all of it at the end.
class TargetWriter {
public:
    TargetWriter(AtomicTarget& file, const QString& path, qsizetype bufferSize);
    ~TargetWriter();

    // A free buffer of bufferSize bytes; throws the writer's error.
    QByteArray TakeBuffer();
    // Hands over the first length bytes of a buffer from TakeBuffer.
    void Write(QByteArray buffer, qint64 length);
    // Waits until everything is written; throws the writer's error. The file
    // is the caller's again afterwards.
    void Finish();

private:
    void Run();
    void ThrowError();

    AtomicTarget& FFile;
    QString FPath;
    BufferQueue FQueue;
    std::thread FThread;
};
