#pragma once

// A file-system shim for the atomic writers: it stands in for their system
// calls, passes them on to the real ones and makes one of them fail the way
// a full or broken disk does. Both programs' writers take a table of the same
// five calls, so one template serves them (Calls is TFileCalls or
// TargetCalls).

#include <cerrno>
#include <cstddef>
#include <sys/types.h>

enum class Fault {
    None,
    Write,       // the n-th write call fails with ENOSPC
    ShortWrite,  // the n-th write call writes only part, the next fails
    SyncFile,    // fsync of the file fails with EIO
    Close,       // close reports EIO (as NFS may at close)
    Rename,      // the rename fails
    SyncFolder,  // fsync of the folder fails, after the rename
};

inline const char* FaultName(Fault f)
{
    switch (f) {
    case Fault::None: return "none";
    case Fault::Write: return "write";
    case Fault::ShortWrite: return "short write";
    case Fault::SyncFile: return "file sync";
    case Fault::Close: return "close";
    case Fault::Rename: return "rename";
    case Fault::SyncFolder: return "folder sync";
    }
    return "?";
}

// Installs the shim for its lifetime. Writes counts the write calls made,
// so a first run without a fault tells how many a writer makes.
template <class Calls>
class FaultyDisk {
public:
    FaultyDisk(Calls& current, const Calls& real, Fault fault, int nthWrite = 1)
        : FCurrent(current), FSaved(current)
    {
        S().Real = real;
        S().Kind = fault;
        S().Nth = nthWrite;
        S().Writes = 0;
        S().Failed = false;
        current = Calls{&Write, &SyncFile, &Close, &Rename, &SyncFolder};
    }
    ~FaultyDisk() { FCurrent = FSaved; }
    FaultyDisk(const FaultyDisk&) = delete;
    FaultyDisk& operator=(const FaultyDisk&) = delete;

    int Writes() const { return S().Writes; }
    // Whether the fault was met: a case whose fault never came tests nothing.
    bool Failed() const { return S().Failed; }

private:
    struct State {
        Calls Real{};
        Fault Kind = Fault::None;
        int Nth = 1;
        int Writes = 0;
        bool Failed = false;
    };
    static State& S()
    {
        static State state;
        return state;
    }
    static int Fail(int error)
    {
        S().Failed = true;
        errno = error;
        return -1;
    }
    static ssize_t Write(int fd, const void* data, size_t size)
    {
        const int n = ++S().Writes;
        if (S().Kind == Fault::Write && n == S().Nth)
            return Fail(ENOSPC);
        if (S().Kind == Fault::ShortWrite && n == S().Nth && size > 1)
            return S().Real.Write(fd, data, size / 2);
        if (S().Kind == Fault::ShortWrite && n == S().Nth + 1)
            return Fail(ENOSPC);
        return S().Real.Write(fd, data, size);
    }
    static int SyncFile(int fd) { return S().Kind == Fault::SyncFile ? Fail(EIO) : S().Real.SyncFile(fd); }
    static int Close(int fd)
    {
        if (S().Kind != Fault::Close)
            return S().Real.Close(fd);
        S().Real.Close(fd);  // the descriptor is gone either way
        return Fail(EIO);
    }
    static int Rename(const char* from, const char* to)
    {
        return S().Kind == Fault::Rename ? Fail(EXDEV) : S().Real.Rename(from, to);
    }
    static int SyncFolder(int fd) { return S().Kind == Fault::SyncFolder ? Fail(EIO) : S().Real.SyncFolder(fd); }

    Calls& FCurrent;
    Calls FSaved;
};
