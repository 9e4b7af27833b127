#pragma once

#include <QString>

#include <cstddef>
#include <sys/types.h>
#include <vector>

// The system calls the atomic writer makes once its temporary file is open.
// The program uses the real ones; tests put in their own to make one fail.
struct TFileCalls {
    ssize_t (*Write)(int fd, const void* data, size_t size);
    int (*SyncFile)(int fd);
    int (*Close)(int fd);
    int (*Rename)(const char* from, const char* to);
    int (*SyncFolder)(int fd);
};

// The calls every TAtomicFile uses; the real ones unless a test changed them.
TFileCalls& AtomicFileCalls();
const TFileCalls& RealFileCalls();

// A new name for a temporary file beside target: hidden, so it shows in no
// file dialog, with a random part, so it meets no file of the user's, and
// within the system's limit on one name.
QString TemporaryPathBeside(const QString& target);

// Writes one file so that it is either replaced whole or not at all: the
// bytes go to a temporary file beside the target (beside the file a symbolic
// link names, so the link stays a link), which takes the target's
// permissions. Commit writes out the buffer, syncs the file, renames it over
// the target and syncs the folder, checking every step. Writes are buffered
// in a small fixed buffer, so a file of any size streams.
//
// Every failure throws Exception: createError when the temporary file cannot
// be made, writeError for any later one. Until the rename the temporary file
// is removed and the old target is left as it was; a failed folder sync
// comes after the rename, so the new file is then in place, whole.
class TAtomicFile {
public:
    TAtomicFile(const QString& path, QString createError, QString writeError);
    // Removes the temporary file unless Commit succeeded.
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(const void* data, size_t size);
    void Commit();

    const QString& TempPath() const { return FTemp; }

    static constexpr size_t BufferSize = 64 * 1024;

private:
    void WriteOut(const char* data, size_t size);
    [[noreturn]] void Fail();
    void Discard();

    QString FTarget;
    QString FTemp;
    QString FWriteError;
    std::vector<char> FBuffer;
    int FFd = -1;
    bool FCommitted = false;
};
