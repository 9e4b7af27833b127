#include "frameset/atomic_file.h"

#include "frameset/exception.h"

#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int MaxLinkHops = 40;  // as the kernel allows

const TFileCalls Real{
    [](int fd, const void* data, size_t size) { return ::write(fd, data, size); },
    [](int fd) { return ::fsync(fd); },
    [](int fd) { return ::close(fd); },
    [](const char* from, const char* to) { return ::rename(from, to); },
    [](int fd) { return ::fsync(fd); },
};

TFileCalls Current = Real;

QByteArray Native(const QString& path) { return QFile::encodeName(path); }

QString Folder(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : path.left(slash);
}

// The file a chain of symbolic links ends at; path itself when it is none.
// A dangling link gives the name it points to, where the file will be made.
QString FollowLinks(QString path)
{
    for (int hop = 0; hop < MaxLinkHops; ++hop) {
        struct stat st{};
        const QByteArray native = Native(path);
        if (::lstat(native.constData(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::vector<char> buf(size_t(st.st_size > 0 ? st.st_size : 255) + 1);
        const ssize_t n = ::readlink(native.constData(), buf.data(), buf.size());
        if (n <= 0 || size_t(n) >= buf.size())
            return path;
        const QString link = QFile::decodeName(QByteArray(buf.data(), n));
        path = link.startsWith(QLatin1Char('/')) ? link : Folder(path) + QLatin1Char('/') + link;
    }
    return path;
}

}  // namespace

TFileCalls& AtomicFileCalls() { return Current; }
const TFileCalls& RealFileCalls() { return Real; }

QString TemporaryPathBeside(const QString& target)
{
    // Of the target's name only as much is kept as lets the whole stay
    // within the system's limit on one name, since a name close to that
    // limit is still a valid target.
    constexpr qsizetype NameMax = 255;  // bytes, as NAME_MAX
    constexpr qsizetype Added = 1 + 1 + 16 + 4;  // ".", ".", 16 digits, ".tmp"
    QString name = target.mid(target.lastIndexOf(QLatin1Char('/')) + 1);
    while (!name.isEmpty() && QFile::encodeName(name).size() > NameMax - Added)
        name.chop(name.size() >= 2 && name.back().isLowSurrogate() ? 2 : 1);
    return QStringLiteral("%1/.%2.%3.tmp")
        .arg(Folder(target), name)
        .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

TAtomicFile::TAtomicFile(const QString& path, QString createError, QString writeError)
    : FTarget(FollowLinks(path)), FWriteError(std::move(writeError))
{
    FBuffer.reserve(BufferSize);
    struct stat st{};
    const bool exists = ::stat(Native(FTarget).constData(), &st) == 0;
    // Only a file is replaced, and only one the user may write (renaming
    // over it would get past its permissions). A folder stays a folder, and
    // a device or a named pipe stays what it is: a file renamed over it
    // would take its place, and the bytes would never reach it.
    if (exists && (!S_ISREG(st.st_mode) || ::access(Native(FTarget).constData(), W_OK) != 0))
        throw Exception(std::move(createError));
    for (int attempt = 0; attempt < 100 && FFd < 0; ++attempt) {
        FTemp = TemporaryPathBeside(FTarget);
        // Mode 0666 less the umask, as a new file would get.
        FFd = ::open(Native(FTemp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (FFd < 0 && errno != EEXIST)
            break;
    }
    if (FFd < 0) {
        FTemp.clear();
        throw Exception(std::move(createError));
    }
    if (exists) {
        // The replacement keeps the old file's permissions and, where the
        // system lets us, its owner.
        if (::fchmod(FFd, st.st_mode & 07777) != 0)
            Fail();
        [[maybe_unused]] const int ignored = ::fchown(FFd, st.st_uid, st.st_gid);
    }
}

TAtomicFile::~TAtomicFile()
{
    if (!FCommitted)
        Discard();
}

void TAtomicFile::Discard()
{
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    if (!FTemp.isEmpty())
        ::unlink(Native(FTemp).constData());
    FTemp.clear();
}

void TAtomicFile::Fail()
{
    Discard();
    throw Exception(FWriteError);
}

void TAtomicFile::WriteOut(const char* data, size_t size)
{
    while (size > 0) {
        const ssize_t n = Current.Write(FFd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail();
        data += n;
        size -= size_t(n);
    }
}

void TAtomicFile::Write(const void* data, size_t size)
{
    if (FFd < 0)
        Fail();
    const char* p = static_cast<const char*>(data);
    if (FBuffer.size() + size > BufferSize) {
        WriteOut(FBuffer.data(), FBuffer.size());
        FBuffer.clear();
    }
    if (size >= BufferSize)
        WriteOut(p, size);
    else
        FBuffer.insert(FBuffer.end(), p, p + size);
}

void TAtomicFile::Commit()
{
    if (FFd < 0)
        Fail();
    WriteOut(FBuffer.data(), FBuffer.size());
    FBuffer.clear();
    if (Current.SyncFile(FFd) != 0)
        Fail();
    const int fd = FFd;
    FFd = -1;  // closed, or not to be closed again, whatever close says
    if (Current.Close(fd) != 0)
        Fail();
    if (Current.Rename(Native(FTemp).constData(), Native(FTarget).constData()) != 0)
        Fail();
    FCommitted = true;
    FTemp.clear();
    // The new name is durable only once the folder is synced. The file is
    // already in place and whole, but the caller must hear that it may not
    // survive a crash.
    const int dir = ::open(Native(Folder(FTarget)).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        throw Exception(FWriteError);
    const int synced = Current.SyncFolder(dir);
    ::close(dir);
    if (synced != 0)
        throw Exception(FWriteError);
}
