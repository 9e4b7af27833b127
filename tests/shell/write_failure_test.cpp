// Every file Quarn writes, on a disk that fails at each step of the write:
// the old file stays byte for byte, the writer's own message is raised, no
// temporary file is left behind, and a window that was being saved stays
// modified. A failure after the rename (the folder's sync) is still
// reported, and the new file is then whole.

#include "tests/support/fake_main_window.h"
#include "tests/support/child_test_access.h"
#include "frameset/atomic_file.h"
#include "frameset/bitmap.h"
#include "frameset/exception.h"
#include "shell/desktop_file.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "settings/settings_store.h"

#include "tests/support/faulty_disk.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/small_tmpfs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <sys/stat.h>
#include <sys/statvfs.h>

// Readable failures: the text, not its 16-bit units.
void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

using Disk = FaultyDisk<TFileCalls>;

QByteArray ReadBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Every name in the folder, hidden ones included, for readable failures.
std::string Entries(const QString& dir)
{
    return QDir(dir)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .join(QLatin1Char(' '))
        .toStdString();
}

// What one run of a writer left: the error it raised or showed ("" for
// none), and whether its window is still marked modified.
struct Outcome {
    QString Error;
    bool Modified = false;
};

class WriteFailureTest : public ::testing::Test {
protected:
    // The frame file is made before any fault is let in.
    WriteFailureTest() : Scope(&Script) { Bitmap(100, 100, 0xFF336699u).SaveToFile(FrameFile()); }

    QString FrameFile() const { return Frames.filePath(QStringLiteral("frame.bmp")); }

    // A window with four 100 by 100 frames, modified: its project file and
    // its export need several buffer-fulls, so failures can come mid-way.
    TChild* BigChild(FakeMainWindow& main, const QString& caption)
    {
        const QString frame = FrameFile();
        TChild* c = main.CreateChild(caption);
        c->AddBitmapFiles({frame, frame, frame, frame});
        EXPECT_TRUE(c->Modified());
        return c;
    }

    static QString Caught(const std::function<void()>& write)
    {
        try {
            write();
        } catch (const Exception& e) {
            return e.Message();
        }
        return {};
    }

    struct Writer {
        const char* Name;
        QString FileName;
        std::function<QString(const QString& path)> Message;
        std::function<Outcome(const QString& path)> Run;
        bool HasWindow = false;
    };

    std::vector<Writer> Writers()
    {
        const auto streamWriteError = [](const QString&) { return QStringLiteral("Stream write error"); };
        return {
            {"project Save", "walk.qrn", streamWriteError,
             [this](const QString& path) {
                 FakeMainWindow main;
                 TFileCommands commands(main);
                 TChild* c = BigChild(main, QStringLiteral("walk"));
                 c->SetFileName(path);
                 Internals(*c).FHasFileName = true;
                 const QString error = Caught([&] { commands.IDMB_SaveClick(); });
                 return Outcome{error, c->Modified()};
             },
             true},
            {"project Save As", "walk.qrn", streamWriteError,
             [this](const QString& path) {
                 FakeMainWindow main;
                 TFileCommands commands(main);
                 TChild* c = BigChild(main, QStringLiteral("NONAME1"));
                 Script.FileAnswers.push_back({true, {path}});
                 const QString error = Caught([&] { commands.IDMB_SaveAsClick(); });
                 return Outcome{error, c->Modified()};
             },
             true},
            {"BMP export", "walk.bmp", streamWriteError,
             [this](const QString& path) {
                 FakeMainWindow main;
                 TFileCommands commands(main);
                 TChild* c = BigChild(main, QStringLiteral("walk"));
                 Script.FileAnswers.push_back({true, {path}});
                 const QString error = Caught([&] { commands.IDMB_ExportClick(); });
                 return Outcome{error, c->Modified()};
             },
             true},
            {"PNG export", "walk.png", streamWriteError,
             [this](const QString& path) {
                 FakeMainWindow main;
                 TFileCommands commands(main);
                 TChild* c = BigChild(main, QStringLiteral("walk"));
                 Script.FileAnswers.push_back({true, {path}});
                 const QString error = Caught([&] { commands.IDMB_ExportClick(); });
                 return Outcome{error, c->Modified()};
             },
             false},  // flat frames compress to one buffer-full: no failure mid-way
            {"animation export", "walk.webp", streamWriteError,
             [this](const QString& path) {
                 FakeMainWindow main;
                 TFileCommands commands(main);
                 TChild* c = BigChild(main, QStringLiteral("walk"));
                 Script.FileAnswers.push_back({true, {path}});
                 const QString error = Caught([&] { commands.IDMB_ExportAnimationClick(); });
                 return Outcome{error, c->Modified()};
             },
             false},  // flat frames compress to one buffer-full: no failure mid-way
            {"screenshot", "ScreenShot.bmp", streamWriteError,
             [this](const QString& path) {
                 // Shown in the error box, which adds the full stop.
                 Script.Messages.clear();
                 Form().SetProgramFolder(QFileInfo(path).path() + QLatin1Char('/'));
                 Form().FormTimerTimer();
                 QString error = Script.Messages.empty() ? QString() : Script.Messages[0].Text;
                 if (error.endsWith(QLatin1Char('.')))
                     error.chop(1);
                 return Outcome{error};
             }},
            {"desktop file", "Quarn.dsk", [](const QString& path) { return "Cannot create file " + path; },
             [](const QString& path) {
                 std::vector<DesktopFile::TEntry> entries(3);
                 for (size_t i = 0; i < entries.size(); ++i)
                     entries[i].Path = QStringLiteral("/home/user/set%1.qrn").arg(i);
                 return Outcome{Caught([&] { DesktopFile::Write(path, entries); })};
             }},
            {"settings file", "Quarn", [](const QString& path) { return "Unable to write to " + path; },
             [](const QString& path) {
                 TSettingsStore store(path, QStringLiteral("/opt/quarn/"));
                 TEnvironment env = store.Defaults();
                 env.AutomaticSort = true;
                 return Outcome{Caught([&] { store.Write(env); })};
             }},
        };
    }

    TMainForm& Form()
    {
        if (!FForm) {
            FForm = std::make_unique<TMainForm>(Frames.filePath(QStringLiteral("settings")));
            FForm->resize(300, 200);
            FForm->show();
        }
        return *FForm;
    }

    QTemporaryDir Frames;
    ScriptedDialogs Script;
    ScopedDialogs Scope;
    std::unique_ptr<TMainForm> FForm;
};

const QByteArray OldBytes = QByteArray("the file as it was before\r\n").repeated(40);

TEST_F(WriteFailureTest, EveryWriterAtEveryFailurePoint)
{
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.Name);
        // A clean run: the bytes the writer makes and how many writes it takes.
        QTemporaryDir cleanDir;
        const QString cleanPath = cleanDir.filePath(w.FileName);
        WriteBytes(cleanPath, OldBytes);
        int writes = 0;
        {
            Disk disk(AtomicFileCalls(), RealFileCalls(), Fault::None);
            const Outcome clean = w.Run(cleanPath);
            writes = disk.Writes();
            EXPECT_EQ(clean.Error, QString());
        }
        const QByteArray expected = ReadBytes(cleanPath);
        ASSERT_NE(expected, OldBytes);
        ASSERT_GE(writes, 1);
        if (w.HasWindow) {
            EXPECT_GE(writes, 3) << "a fixture big enough to fail mid-way";
        }

        struct Point {
            Fault Kind;
            int Nth;
        };
        std::vector<Point> points;
        // The first write, one in the middle and the last: the last is the
        // rest of the buffer, written out when the file is committed.
        for (int n : std::set<int>{1, (writes + 1) / 2, writes}) {
            points.push_back({Fault::Write, n});
            points.push_back({Fault::ShortWrite, n});
        }
        for (Fault f : {Fault::SyncFile, Fault::Close, Fault::Rename, Fault::SyncFolder})
            points.push_back({f, 1});

        for (const Point& p : points) {
            SCOPED_TRACE(std::string(FaultName(p.Kind)) + " #" + std::to_string(p.Nth));
            QTemporaryDir dir;
            const QString path = dir.filePath(w.FileName);
            WriteBytes(path, OldBytes);
            Outcome outcome;
            {
                Disk disk(AtomicFileCalls(), RealFileCalls(), p.Kind, p.Nth);
                outcome = w.Run(path);
                EXPECT_TRUE(disk.Failed()) << "the fault never came";
            }
            EXPECT_EQ(outcome.Error, w.Message(path));
            if (w.HasWindow) {
                EXPECT_TRUE(outcome.Modified);
            }
            if (p.Kind == Fault::SyncFolder)
                EXPECT_EQ(ReadBytes(path), expected) << "renamed already: the new file, whole";
            else
                EXPECT_EQ(ReadBytes(path), OldBytes) << "the old file, untouched";
            EXPECT_EQ(Entries(dir.path()), w.FileName.toStdString()) << "no temporary file left";
        }
    }
}

// Fills the disk until less than `leave` bytes are free.
void FillUntilFree(const QString& folder, qint64 leave)
{
    struct statvfs vfs{};
    ASSERT_EQ(::statvfs(QFile::encodeName(folder).constData(), &vfs), 0);
    const qint64 block = qint64(vfs.f_bsize);
    const qint64 avail = qint64(vfs.f_bavail) * block;
    const qint64 fill = (std::max<qint64>(avail - leave, 0) + block - 1) / block * block;
    QFile f(folder + QStringLiteral("/filler"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(QByteArray(fill, 'f')), fill);
}

// The same writers on a real file system with too little room: a little
// less than the new file needs (the failure comes with the last piece) and
// half of it.
TEST_F(WriteFailureTest, EveryWriterOnARealFullDisk)
{
    SmallTmpfs disk(1024 * 1024);
    if (disk.Path().isEmpty())
        GTEST_SKIP() << disk.Why();
    for (const Writer& w : Writers()) {
        SCOPED_TRACE(w.Name);
        QTemporaryDir cleanDir;
        const QString cleanPath = cleanDir.filePath(w.FileName);
        ASSERT_EQ(w.Run(cleanPath).Error, QString());
        const qint64 size = QFileInfo(cleanPath).size();
        for (qint64 leave : {size - 1, size / 2}) {
            SCOPED_TRACE("free below " + std::to_string(leave));
            for (const QString& name : QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden))
                ASSERT_TRUE(QFile::remove(disk.Path() + QLatin1Char('/') + name));
            const QString path = disk.Path() + QLatin1Char('/') + w.FileName;
            WriteBytes(path, OldBytes);
            FillUntilFree(disk.Path(), leave);
            const Outcome outcome = w.Run(path);
            EXPECT_EQ(outcome.Error, w.Message(path));
            if (w.HasWindow) {
                EXPECT_TRUE(outcome.Modified);
            }
            EXPECT_EQ(ReadBytes(path), OldBytes);
            const std::string left = Entries(disk.Path());
            EXPECT_TRUE(left == w.FileName.toStdString() + " filler" || left == "filler " + w.FileName.toStdString())
                << left;
        }
    }
}

// ------------------------------------------------------------ the writer

class AtomicFileTest : public ::testing::Test {
protected:
    QString Path(const QString& name) const { return Dir.filePath(name); }
    QTemporaryDir Dir;
};

// Pieces of every size around the buffer's: all bytes arrive in order.
TEST_F(AtomicFileTest, StreamsPiecesOfAnySize)
{
    QByteArray all;
    const size_t b = TAtomicFile::BufferSize;
    for (size_t size : {size_t(0), size_t(1), b - 1, b, b + 1, size_t(7), 3 * b, size_t(100)}) {
        QByteArray piece(qsizetype(size), Qt::Uninitialized);
        for (qsizetype i = 0; i < piece.size(); ++i)
            piece[i] = char((all.size() + i) * 131 % 251);
        all += piece;
    }
    WriteBytes(Path("out"), "old");
    TAtomicFile file(Path("out"), "create", "write");
    qsizetype at = 0;
    for (size_t size : {size_t(0), size_t(1), b - 1, b, b + 1, size_t(7), 3 * b, size_t(100)}) {
        file.Write(all.constData() + at, size);
        at += qsizetype(size);
    }
    EXPECT_EQ(ReadBytes(Path("out")), QByteArray("old")) << "nothing replaced before the commit";
    file.Commit();
    EXPECT_EQ(ReadBytes(Path("out")), all);
    EXPECT_EQ(Entries(Dir.path()), "out");
}

TEST_F(AtomicFileTest, AbandonedWriteLeavesNothing)
{
    WriteBytes(Path("out"), "old");
    {
        TAtomicFile file(Path("out"), "create", "write");
        file.Write("new", 3);
        EXPECT_TRUE(QFileInfo::exists(file.TempPath()));
        EXPECT_EQ(QFileInfo(file.TempPath()).path(), Dir.path()) << "beside the target";
    }
    EXPECT_EQ(ReadBytes(Path("out")), QByteArray("old"));
    EXPECT_EQ(Entries(Dir.path()), "out");
}

TEST_F(AtomicFileTest, KeepsTheTargetsPermissions)
{
    for (mode_t mode : {mode_t(0600), mode_t(0640), mode_t(0755)}) {
        WriteBytes(Path("out"), "old");
        ASSERT_EQ(::chmod(QFile::encodeName(Path("out")).constData(), mode), 0);
        TAtomicFile file(Path("out"), "create", "write");
        file.Write("new", 3);
        file.Commit();
        struct stat st{};
        ASSERT_EQ(::stat(QFile::encodeName(Path("out")).constData(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
    }
}

// Through a symbolic link the file it names is replaced and the link stays,
// also through a link to a link in another folder and a relative one.
TEST_F(AtomicFileTest, WritesThroughSymbolicLinks)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir("real"));
    WriteBytes(Path("real/file"), "old");
    ASSERT_TRUE(QFile::link("real/file", Path("relative")));
    ASSERT_TRUE(QFile::link(Path("relative"), Path("chain")));
    for (const char* link : {"relative", "chain"}) {
        SCOPED_TRACE(link);
        TAtomicFile file(Path(link), "create", "write");
        EXPECT_EQ(QFileInfo(file.TempPath()).path(), Path("real"));
        file.Write(link, strlen(link));
        file.Commit();
        EXPECT_TRUE(QFileInfo(Path(link)).isSymLink());
        EXPECT_EQ(ReadBytes(Path("real/file")), QByteArray(link));
        EXPECT_EQ(Entries(Path("real")), "file");
    }
}

// Names as long as the system allows, in bytes, with characters of one to
// four bytes: the temporary file beside each must fit the limit too.
TEST_F(AtomicFileTest, WritesNamesAtTheSystemsLimit)
{
    const QString names[] = {QString(251, QLatin1Char('a')) + ".qrn", QString(125, QChar(0xE9)) + ".qrn",
                             QString::fromUtf8("\xF0\x9D\x90\x80").repeated(62) + ".qrn"};
    for (const QString& name : names) {
        SCOPED_TRACE(QFile::encodeName(name).size());
        ASSERT_LE(QFile::encodeName(name).size(), 255);
        for (const bool existing : {false, true}) {
            if (existing)
                WriteBytes(Path(name), "old");
            TAtomicFile file(Path(name), "create", "write");
            file.Write("new", 3);
            file.Commit();
            EXPECT_EQ(ReadBytes(Path(name)), QByteArray("new"));
            EXPECT_EQ(Entries(Dir.path()), name.toStdString()) << "no temporary file left";
        }
        QFile::remove(Path(name));
    }
}

// What cannot be replaced says so before anything is written. A named pipe
// (also through a link) stays a pipe: a file renamed over it would take its
// place, as it would a device's.
TEST_F(AtomicFileTest, RefusesFoldersPipesMissingFoldersAndReadOnlyFiles)
{
    ASSERT_TRUE(QDir(Dir.path()).mkdir("folder"));
    WriteBytes(Path("readonly"), "old");
    ASSERT_EQ(::chmod(QFile::encodeName(Path("readonly")).constData(), 0444), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(Path("pipe")).constData(), 0644), 0);
    ASSERT_TRUE(QFile::link("pipe", Path("to-pipe")));
    const bool root = ::geteuid() == 0;
    for (const char* name : {"folder", "pipe", "to-pipe", "missing/out", "readonly"}) {
        if (root && std::string(name) == "readonly")
            continue;  // root may write any file
        SCOPED_TRACE(name);
        try {
            TAtomicFile file(Path(name), "create", "write");
            ADD_FAILURE() << "no error";
        } catch (const Exception& e) {
            EXPECT_EQ(e.Message(), "create");
        }
    }
    EXPECT_EQ(ReadBytes(Path("readonly")), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(Path("folder")).isDir());
    struct stat st{};
    ASSERT_EQ(::lstat(QFile::encodeName(Path("pipe")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_EQ(Entries(Dir.path()), "folder pipe readonly to-pipe") << "no temporary file left";
}

}  // namespace
