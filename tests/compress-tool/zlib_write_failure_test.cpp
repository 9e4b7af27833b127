// The tool's compress and decompress on a disk that fails at each step of
// writing the target: the old target (the source itself, when both are the
// same file) stays byte for byte, the German write message is raised and no
// temporary file is left. A failure after the rename (the folder's sync) is
// still reported, and the new file is then whole.

#include "atomic_target.h"
#include "zlib_wrapper.h"
#include "tests/support/test_files.h"
#include "zlib_error.h"

#include "tests/support/faulty_disk.h"
#include "tests/support/small_tmpfs.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <vector>

void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using namespace ztest;
using Disk = FaultyDisk<TargetCalls>;

const QByteArray OldTarget = QByteArray("an older target\n").repeated(100);

// Big enough that both directions write several buffer-fulls.
const QByteArray Plain = RandomBytes(150000) + TextBytes(400000);

// Large enough to be compressed in blocks on several threads.
const QByteArray& LargePlain()
{
    static const QByteArray large = TextBytes(clsZlibWrapper::ParallelThreshold) + RandomBytes(300000);
    return large;
}

QByteArray PackedOf(const QByteArray& plain)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("p"), plain);
    clsZlibWrapper z;
    z.CompressFile(dir.filePath("p"), dir.filePath("p"), 1);
    return ReadFile(dir.filePath("p"));
}

QByteArray Packed()
{
    static const QByteArray packed = PackedOf(Plain);
    return packed;
}

struct Operation {
    const char* Name;
    bool Compress;
    bool SameFile;  // the source is its own target
    bool InBlocks = false; // a large source, compressed on several threads
};

const Operation Operations[] = {
    {"compress", true, false},
    {"compress onto itself", true, true},
    {"decompress", false, false},
    {"decompress onto itself", false, true},
};

// Too large for the small tmpfs, so only on the faulty disk: a failure
// while blocks are still being compressed.
const Operation BlockOperations[] = {
    {"compress in blocks", true, false, true},
    {"compress in blocks onto itself", true, true, true},
};

const QByteArray& PlainOf(const Operation& op) { return op.InBlocks ? LargePlain() : Plain; }

// Lays out the files for op in folder; returns the target's path and the
// bytes it must keep.
QString Prepare(const Operation& op, const QString& folder, QByteArray* old)
{
    const QByteArray source = op.Compress ? PlainOf(op) : Packed();
    WriteFile(folder + "/in", source);
    if (op.SameFile) {
        *old = source;
        return folder + "/in";
    }
    WriteFile(folder + "/out", OldTarget);
    *old = OldTarget;
    return folder + "/out";
}

// The error message, or "" when none came. Small chunks make several writes
// out of a file of a few hundred KiB.
QString RunOperation(const Operation& op, const QString& folder, const QString& target,
                     qsizetype chunk = 64 * 1024)
{
    clsZlibWrapper z(chunk);
    try {
        const int rc = op.Compress ? z.CompressFile(folder + "/in", target, 1) : z.DecompressFile(folder + "/in", target);
        EXPECT_EQ(rc, 0);
    } catch (const ZlibToolError& e) {
        return e.Message();
    }
    return {};
}

QString WriteMessage(const QString& path) { return ZlibToolError::CannotWrite(path).Message(); }

TEST(ZlibWriteFailure, EveryOperationAtEveryFailurePoint)
{
    std::vector<Operation> all(std::begin(Operations), std::end(Operations));
    all.insert(all.end(), std::begin(BlockOperations), std::end(BlockOperations));
    for (const Operation& op : all) {
        SCOPED_TRACE(op.Name);
        QTemporaryDir clean;
        QByteArray old;
        const QString cleanTarget = Prepare(op, clean.path(), &old);
        int writes = 0;
        {
            Disk disk(AtomicTargetCalls(), RealTargetCalls(), Fault::None);
            EXPECT_EQ(RunOperation(op, clean.path(), cleanTarget), QString());
            writes = disk.Writes();
        }
        const QByteArray expected = ReadFile(cleanTarget);
        ASSERT_EQ(expected, op.InBlocks ? PackedOf(LargePlain()) : op.Compress ? Packed() : Plain);
        ASSERT_GE(writes, 3) << "sources big enough to fail mid-way";

        struct Point {
            Fault Kind;
            int Nth;
        };
        std::vector<Point> points;
        // The first write, one in the middle and the last, which is the rest
        // of the buffer written out at the commit.
        for (int n : std::set<int>{1, (writes + 1) / 2, writes}) {
            points.push_back({Fault::Write, n});
            points.push_back({Fault::ShortWrite, n});
        }
        for (Fault f : {Fault::SyncFile, Fault::Close, Fault::Rename, Fault::SyncFolder})
            points.push_back({f, 1});

        for (const Point& p : points) {
            SCOPED_TRACE(std::string(FaultName(p.Kind)) + " #" + std::to_string(p.Nth));
            QTemporaryDir dir;
            const QString target = Prepare(op, dir.path(), &old);
            QString error;
            {
                Disk disk(AtomicTargetCalls(), RealTargetCalls(), p.Kind, p.Nth);
                error = RunOperation(op, dir.path(), target);
                EXPECT_TRUE(disk.Failed()) << "the fault never came";
            }
            EXPECT_EQ(error, WriteMessage(target));
            if (p.Kind == Fault::SyncFolder)
                EXPECT_EQ(ReadFile(target), expected) << "renamed already: the new file, whole";
            else
                EXPECT_EQ(ReadFile(target), old) << "the old file, untouched";
            EXPECT_EQ(Entries(dir.path()), op.SameFile ? QStringList{"in"} : QStringList({"in", "out"}));
        }
    }
}

// On a real file system with a little less room than the new file needs,
// and with half of it.
TEST(ZlibWriteFailure, EveryOperationOnARealFullDisk)
{
    SmallTmpfs disk(2 * 1024 * 1024);
    if (disk.Path().isEmpty())
        GTEST_SKIP() << disk.Why();
    for (const Operation& op : Operations) {
        SCOPED_TRACE(op.Name);
        const qint64 size = (op.Compress ? Packed() : Plain).size();
        for (qint64 leave : {size - 1, size - 3000, size - 20000, size / 2}) {
            SCOPED_TRACE("free below " + std::to_string(leave));
            for (const QString& name : Entries(disk.Path()))
                ASSERT_TRUE(QFile::remove(disk.Path() + "/" + name));
            QByteArray old;
            const QString target = Prepare(op, disk.Path(), &old);
            struct statvfs vfs{};
            ASSERT_EQ(::statvfs(QFile::encodeName(disk.Path()).constData(), &vfs), 0);
            const qint64 block = qint64(vfs.f_bsize);
            const qint64 fill = (std::max<qint64>(qint64(vfs.f_bavail) * block - leave, 0) + block - 1) / block * block;
            WriteFile(disk.Path() + "/filler", QByteArray(fill, 'f'));

            EXPECT_EQ(RunOperation(op, disk.Path(), target, clsZlibWrapper::DefaultChunkSize), WriteMessage(target));
            EXPECT_EQ(ReadFile(target), old);
            EXPECT_EQ(Entries(disk.Path()), op.SameFile ? QStringList({"filler", "in"})
                                                        : QStringList({"filler", "in", "out"}));
        }
    }
}

// ------------------------------------------------------------ the writer

TEST(AtomicTarget, HeaderWrittenLastLandsInFront)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("t");
    AtomicTarget t(path);
    t.Write("....", 4);
    const QByteArray body = RandomBytes(3 * AtomicTarget::BufferSize + 5);
    t.Write(body.constData(), size_t(body.size()));
    t.Seek(0);
    t.Write("HEAD", 4);
    EXPECT_FALSE(QFileInfo::exists(path)) << "nothing in place before the commit";
    t.Commit();
    EXPECT_EQ(ReadFile(path), "HEAD" + body);
    EXPECT_EQ(Entries(dir.path()), QStringList{"t"});
}

// Names as long as the system allows, in bytes, with characters of one to
// four bytes: the temporary file beside each must fit the limit too.
TEST(AtomicTarget, WritesNamesAtTheSystemsLimit)
{
    QTemporaryDir dir;
    const QString names[] = {QString(251, QLatin1Char('a')) + ".zlb", QString(125, QChar(0xE9)) + ".zlb",
                             QString::fromUtf8("\xF0\x9D\x90\x80").repeated(62) + ".zlb"};
    for (const QString& name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        AtomicTarget t(dir.filePath(name));
        t.Write("new", 3);
        t.Commit();
        EXPECT_EQ(ReadFile(dir.filePath(name)), "new");
        EXPECT_EQ(Entries(dir.path()), QStringList{name}) << "no temporary file left";
        QFile::remove(dir.filePath(name));
    }
}

TEST(AtomicTarget, KeepsPermissionsAndWritesThroughLinks)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("real"));
    WriteFile(dir.filePath("real/file"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(dir.filePath("real/file")).constData(), 0640), 0);
    ASSERT_TRUE(QFile::link("real/file", dir.filePath("link")));
    {
        AtomicTarget t(dir.filePath("link"));
        EXPECT_EQ(QFileInfo(t.TempPath()).path(), dir.filePath("real")) << "beside the file the link names";
        t.Write("new", 3);
        t.Commit();
    }
    EXPECT_TRUE(QFileInfo(dir.filePath("link")).isSymLink());
    EXPECT_EQ(ReadFile(dir.filePath("real/file")), "new");
    struct stat st{};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath("real/file")).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode_t(0640));
    EXPECT_EQ(Entries(dir.filePath("real")), QStringList{"file"});
}

} // namespace
