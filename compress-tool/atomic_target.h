#pragma once

#include <QString>

#include <cstddef>
#include <sys/types.h>
#include <vector>

// The system calls an AtomicTarget makes once its temporary file is open.
// The tool uses the real ones; tests put in their own to make one fail.
struct TargetCalls {
    ssize_t (*Write)(int fd, const void* data, size_t size);
    int (*SyncFile)(int fd);
    int (*Close)(int fd);
    int (*Rename)(const char* from, const char* to);
    int (*SyncFolder)(int fd);
};

// The calls every AtomicTarget uses; the real ones unless a test changed them.
TargetCalls& AtomicTargetCalls();
const TargetCalls& RealTargetCalls();

// A target file that is replaced whole or not at all, also when it is the
// source being read: the bytes go to a temporary file beside the target
// (beside the file a symbolic link names), with the target's permissions.
// Commit writes out the buffer, syncs the file, renames it over the target
// and syncs the folder, checking every step. Writes pass through a small
// buffer, so files of any size stream.
//
// Every failure throws ZlibToolError::CannotWrite(path). Until the rename
// the temporary file is removed and the old target is left as it was; a
// failed folder sync comes after the rename, with the new file whole.
class AtomicTarget {
public:
    explicit AtomicTarget(const QString& path);
    // Removes the temporary file unless Commit succeeded.
    ~AtomicTarget();
    AtomicTarget(const AtomicTarget&) = delete;
    AtomicTarget& operator=(const AtomicTarget&) = delete;

    void Write(const void* data, size_t size);
    // Writes out the buffer; later writes go to offset pos.
    void Seek(off_t pos);
    // Writes out the buffer, so that the file holds everything written.
    void Flush();
    void Commit();

    off_t Pos() const { return FPos; }
    // The temporary file's descriptor, for hints to the kernel.
    int Handle() const { return FFd; }
    const QString& TempPath() const { return FTemp; }

    static constexpr size_t BufferSize = 64 * 1024;

private:
    void WriteOut(const char* data, size_t size);
    [[noreturn]] void Fail();
    void Discard();

    QString FPath;
    QString FTarget;
    QString FTemp;
    std::vector<char> FBuffer;
    off_t FPos = 0;
    int FFd = -1;
    bool FCommitted = false;
};
