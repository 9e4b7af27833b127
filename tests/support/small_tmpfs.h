#pragma once

// A real, tiny file system for tests of a full disk: a tmpfs of a given size
// mounted in a mount namespace of the test process's own, so it vanishes
// with the process whatever happens. Only root may mount; elsewhere Path()
// is empty and Why() says what was missing, for the test to skip.

#include <QString>
#include <QTemporaryDir>

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <string>
#include <sys/mount.h>

class SmallTmpfs {
public:
    explicit SmallTmpfs(qint64 bytes)
    {
        if (!FDir.isValid()) {
            FWhy = "no temporary folder";
            return;
        }
        const QByteArray where = FDir.path().toLocal8Bit();
        const std::string options = "size=" + std::to_string(bytes);
        if (::unshare(CLONE_NEWNS) != 0) {
            FWhy = std::string("no mount namespace: ") + std::strerror(errno);
            return;
        }
        // Keep the mount out of the rest of the system.
        if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("tmpfs", where.constData(), "tmpfs", 0, options.c_str()) != 0) {
            FWhy = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
            return;
        }
        FMounted = true;
    }
    ~SmallTmpfs()
    {
        if (FMounted)
            ::umount2(FDir.path().toLocal8Bit().constData(), MNT_DETACH);
    }
    SmallTmpfs(const SmallTmpfs&) = delete;
    SmallTmpfs& operator=(const SmallTmpfs&) = delete;

    QString Path() const { return FMounted ? FDir.path() : QString(); }
    const std::string& Why() const { return FWhy; }

private:
    QTemporaryDir FDir;
    std::string FWhy;
    bool FMounted = false;
};
