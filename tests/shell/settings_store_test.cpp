/*
 * Checks how the settings store reads and writes an INI file with a folder section and a switch
 * section, and how the file's default place is found. Most tests put exact bytes into a file in a
 * temporary folder, read them through a store, perhaps change the environment, write it back and
 * compare the raw bytes. The helper builds a new store at each call, so a reading store and a
 * writing store are usually separate objects that share the file. The main rules tested are that
 * odd values fall back to defaults, that untouched lines keep their bytes, and that a file read
 * only in part is not written.
 */
#include "frameset/exception.h"
#include "frameset/memory_meter.h"
#include "settings/ini_file.h"
#include "settings/settings_store.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Stands in for the folder of the running program. It is the default of all four folder settings
// and, like them, ends with a slash.
const QString ProgramFolder = QStringLiteral("/opt/quarn/");

class SettingsStoreTest : public ::testing::Test {
protected:
    QString FileName() const { return Dir.filePath(QStringLiteral("Quarn")); }
    void WriteFile(const QByteArray& bytes)
    {
        QFile f(FileName());
        // A failed ASSERT returns from this helper only; the calling test is marked as failed but
        // runs on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // A file that cannot be opened gives empty bytes, so a missing file shows up as a failed
    // comparison in the caller.
    QByteArray ReadFile() const
    {
        QFile f(FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TSettingsStore Store() const { return TSettingsStore(FileName(), ProgramFolder); }

    QTemporaryDir Dir;
};

// Uses EXPECT throughout, so one run lists every setting that is off its default. The folder
// checks hold only for a store built with ProgramFolder.
void ExpectDefaults(const TEnvironment& env)
{
    EXPECT_FALSE(env.AutomaticSort);
    EXPECT_TRUE(env.ConfirmOnDelete);
    EXPECT_TRUE(env.AutomaticLoadOnNew);
    EXPECT_FALSE(env.AnimateFullSequence);
    EXPECT_FALSE(env.SaveDesktop);
    EXPECT_FALSE(env.ToolboxAlwaysOnTop);
    EXPECT_FALSE(env.DisplayFullPath);
    EXPECT_TRUE(env.ShowStatusBar);
    EXPECT_TRUE(env.ShowHints);
    EXPECT_EQ(env.AddDir, ProgramFolder);
    EXPECT_EQ(env.ExportDir, ProgramFolder);
    EXPECT_EQ(env.ImportDir, ProgramFolder);
    EXPECT_EQ(env.QuarnDir, ProgramFolder);
}

// The exact bytes written for default settings when there is no file yet: folders first, then
// switches, with plain LF line ends. The failed-write test also uses it as the old content that
// must survive.
const char DefaultFileBytes[] =
    "[Directories]\n"
    "Add=/opt/quarn/\n"
    "Export=/opt/quarn/\n"
    "Import=/opt/quarn/\n"
    "Quarn=/opt/quarn/\n"
    "[Environment Settings]\n"
    "Automatic sort=0\n"
    "Confirm on delete=1\n"
    "Automatic load on new=1\n"
    "Animate full sequence=0\n"
    "Save desktop on exit=0\n"
    "Toolbox always on top=0\n"
    "Display full path=0\n"
    "Show status bar=1\n"
    "Show hints at start up=1\n";

TEST_F(SettingsStoreTest, FirstRunWithoutFileGivesDefaults)
{
    ASSERT_FALSE(QFileInfo::exists(FileName()));
    ExpectDefaults(Store().Read());
    EXPECT_FALSE(QFileInfo::exists(FileName())) << "reading must not create the file";
}

TEST_F(SettingsStoreTest, EmptyFileAndForeignSectionsGiveDefaults)
{
    // The key names are right but the section is wrong, so neither value may be picked up.
    WriteFile("[Other]\nAutomatic sort=1\nAdd=/x/\n");
    ExpectDefaults(Store().Read());
}

TEST_F(SettingsStoreTest, RunWithoutChangesWritesEveryKeyInOrder)
{
    TSettingsStore store = Store();
    store.Write(store.Read());
    EXPECT_EQ(ReadFile(), QByteArray(DefaultFileBytes));
}

TEST_F(SettingsStoreTest, WrittenValuesReadBack)
{
    // The values set below all differ from their defaults, so a key that is lost on the way shows.
    // ExportDir is left alone to check that its default goes through the file too.
    TEnvironment env = Store().Defaults();
    env.AutomaticSort = true;
    env.ConfirmOnDelete = false;
    env.ShowHints = false;
    env.DisplayFullPath = true;
    env.AddDir = QStringLiteral("/home/me/my art/");
    env.QuarnDir = QStringLiteral("C:\\art\\projects\\");  // backslashes are plain text
    Store().Write(env);

    const QByteArray bytes = ReadFile();
    EXPECT_TRUE(bytes.contains("Add=/home/me/my art/\n"));
    // The value ends in a backslash right before the line end, and it must not be escaped or join
    // the next line.
    EXPECT_TRUE(bytes.contains("Quarn=C:\\art\\projects\\\n"));
    EXPECT_TRUE(bytes.contains("Automatic sort=1\nConfirm on delete=0\n"));

    const TEnvironment back = Store().Read();
    EXPECT_TRUE(back.AutomaticSort);
    EXPECT_FALSE(back.ConfirmOnDelete);
    EXPECT_FALSE(back.ShowHints);
    EXPECT_TRUE(back.DisplayFullPath);
    EXPECT_EQ(back.AddDir, env.AddDir);
    EXPECT_EQ(back.QuarnDir, env.QuarnDir);
    EXPECT_EQ(back.ExportDir, ProgramFolder);
}

// How a switch value reads; "Automatic sort" defaults off and "Confirm on
// delete" on, so a default shows as off and on.
struct SwitchCase {
    const char* Value;
    bool SortOn;     // read for "Automatic sort" (default off)
    bool ConfirmOn;  // read for "Confirm on delete" (default on)
};

class SwitchValueTest : public SettingsStoreTest, public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(SwitchValueTest, Reads)
{
    // One text goes to both keys. A readable number gives the same answer twice, while an
    // unreadable one gives off and on, the two defaults, which tells a fallback from a real 0 or
    // 1.
    const SwitchCase c = GetParam();
    WriteFile(QByteArray("[Environment Settings]\nAutomatic sort=") + c.Value + "\nConfirm on delete=" + c.Value
              + "\n");
    const TEnvironment env = Store().Read();
    EXPECT_EQ(env.AutomaticSort, c.SortOn) << c.Value;
    EXPECT_EQ(env.ConfirmOnDelete, c.ConfirmOn) << c.Value;
}

// Any number other than zero is on, including 2 and -1. Hex is accepted after 0x or $, so $1F is
// 31 and on, and blanks around a number are ignored. Words, empty text, trailing letters, a bare
// 0x and 99999999999, which does not fit in 32 bits, all fall back to the default.
INSTANTIATE_TEST_SUITE_P(Values, SwitchValueTest,
                         ::testing::Values(SwitchCase{"1", true, true}, SwitchCase{"0", false, false},
                                           SwitchCase{"2", true, true}, SwitchCase{"-1", true, true},
                                           SwitchCase{"0x0", false, false}, SwitchCase{"0x10", true, true},
                                           SwitchCase{"$1F", true, true}, SwitchCase{"$0", false, false},
                                           SwitchCase{" 0 ", false, false},
                                           SwitchCase{"yes", false, true}, SwitchCase{"", false, true},
                                           SwitchCase{"1x", false, true}, SwitchCase{"0x", false, true},
                                           SwitchCase{"99999999999", false, true}));

TEST_F(SettingsStoreTest, FolderReadUpTo1023Characters)
{
    const QByteArray longFolder(1500, 'a');
    WriteFile("[Directories]\nExport=" + longFolder + "\n");
    const TEnvironment env = Store().Read();
    // Of the 1500 characters the first 1023 are kept and the rest is dropped; the value is not
    // rejected in favour of the default.
    EXPECT_EQ(env.ExportDir, QString(1023, QLatin1Char('a')));
    EXPECT_EQ(env.AddDir, ProgramFolder);
}

TEST_F(SettingsStoreTest, NamesMatchWithoutCaseAndCrLfIsRead)
{
    // Also covers blanks around the equals sign and after the value, which must be trimmed along
    // with the CR.
    WriteFile("[environment settings]\r\nAUTOMATIC SORT = 1\r\n[DIRECTORIES]\r\nadd = /a/ \r\n");
    const TEnvironment env = Store().Read();
    EXPECT_TRUE(env.AutomaticSort);
    EXPECT_EQ(env.AddDir, QStringLiteral("/a/"));
}

TEST_F(SettingsStoreTest, WritingKeepsForeignLinesAndUpdatesInPlace)
{
    // The existing status bar line is changed where it stands. Missing switches go after the last
    // line of their section but before the blank line that parts it from the next one, and the
    // missing folder section goes to the end of the file.
    WriteFile("; my notes\n[Environment Settings]\nShow status bar=0\nColour=red\n\n[Other]\nx=1\n");
    Store().Write(Store().Defaults());
    const QByteArray expected =
        "; my notes\n"
        "[Environment Settings]\n"
        "Show status bar=1\n"
        "Colour=red\n"
        "Automatic sort=0\n"
        "Confirm on delete=1\n"
        "Automatic load on new=1\n"
        "Animate full sequence=0\n"
        "Save desktop on exit=0\n"
        "Toolbox always on top=0\n"
        "Display full path=0\n"
        "Show hints at start up=1\n"
        "\n"
        "[Other]\n"
        "x=1\n"
        "[Directories]\n"
        "Add=/opt/quarn/\n"
        "Export=/opt/quarn/\n"
        "Import=/opt/quarn/\n"
        "Quarn=/opt/quarn/\n";
    EXPECT_EQ(ReadFile(), expected);
    ExpectDefaults(Store().Read());
}

TEST_F(SettingsStoreTest, FailedWriteRaisesAndKeepsOldFile)
{
    WriteFile(DefaultFileBytes);
    // A folder where the file should be cannot be replaced by a file.
    const QString blocked = Dir.filePath(QStringLiteral("blocked"));
    // The inner folder keeps the blocking folder from being empty, so a plain folder removal could
    // not clear the way either.
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inner")));
    TSettingsStore store(blocked, ProgramFolder);
    try {
        store.Write(store.Defaults());
        // Reached only if Write returns normally, which would mean the failure went unreported.
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + blocked);
    }
    EXPECT_TRUE(QFileInfo(blocked).isDir());

    // A read-only folder: the existing file stays whole.
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    TEnvironment env = Store().Defaults();
    env.AutomaticSort = true;
    bool raised = false;
    try {
        Store().Write(env);
    } catch (const Exception& e) {
        raised = true;
        EXPECT_EQ(e.Message(), QStringLiteral("Unable to write to ") + FileName());
    }
    // Given back before the test ends, because the temporary folder cannot be emptied without it.
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (raised) {  // root may write anyway
        EXPECT_EQ(ReadFile(), QByteArray(DefaultFileBytes));
    }
}

TEST_F(SettingsStoreTest, WriteCreatesMissingConfigFolder)
{
    // Two folder levels are missing, so creating only the last one would not be enough.
    const QString file = Dir.filePath(QStringLiteral("new/config/Quarn"));
    TSettingsStore store(file, ProgramFolder);
    store.Write(store.Defaults());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(DefaultFileBytes));
}

// Every key of both sections, written by hand the way other editors and
// older runs leave a file: Latin-1 folders, a byte order mark, CR LF line
// ends, spacing, other sections with bytes that are not UTF-8, and a last
// line without its line end.
const QByteArray HandWrittenFile =
    "\xEF\xBB\xBF; Einstellungen von J\xFCrgen\r\n"
    "[Directories]\r\n"
    "Add=/home/j\xFCrgen/Bilder/\r\n"
    "export = /home/j\xFCrgen/Export/ \r\n"
    "Import=/tmp/\xC3\r\n"
    "Quarn=/home/j\xFCrgen/\r\n"
    "\r\n"
    "[Fremd]\r\n"
    "Gr\xF6\xDF" "e=\xFF\xFE\r\n"
    "[Environment Settings]\r\n"
    "Automatic sort=0\r\n"
    "Confirm on delete=1\r\n"
    "AUTOMATIC LOAD ON NEW = 1\r\n"
    "Animate full sequence=0\r\n"
    "Save desktop on exit=0\r\n"
    "Toolbox always on top=0\r\n"
    "Display full path=0\r\n"
    "Show status bar=1\r\n"
    "Show hints at start up=1";

// Reading turns bytes into text and may lose some, so writing everything back from the environment
// would damage this file. Only lines whose setting changed may differ afterwards.
TEST_F(SettingsStoreTest, WhatTheRunDidNotChangeGoesBackByteForByte)
{
    // Each case writes `before`, reads it, applies `change` to the environment and writes that
    // back. An empty `after` means that only the status bar line is checked.
    struct Case {
        const char* what;
        QByteArray before;
        std::function<void(TEnvironment&)> change;
        QByteArray after;
    };
    QByteArray sortOn = HandWrittenFile;
    sortOn.replace("Automatic sort=0\r\n", "Automatic sort=1\r\n");
    QByteArray newExport = HandWrittenFile;
    // A changed folder line is written anew: the key in its standard spelling, no blanks around
    // the value and the text in UTF-8, while the CR LF end stays.
    newExport.replace("export = /home/j\xFCrgen/Export/ \r\n", "Export=/srv/\xC3\xA9t\xC3\xA9/\r\n");
    QByteArray lastChanged = HandWrittenFile;
    // The last line had no line end and must not gain one when its value changes.
    lastChanged.replace("Show hints at start up=1", "Show hints at start up=0");
    // 2 reads as on, so the environment does not change, yet the line is still expected to come
    // back as 1.
    const QByteArray twoSwitch = "[Environment Settings]\nShow status bar=2\n";
    const Case cases[] = {
        {"nothing changed", HandWrittenFile, [](TEnvironment&) {}, HandWrittenFile},
        {"one switch", HandWrittenFile, [](TEnvironment& e) { e.AutomaticSort = true; }, sortOn},
        {"one folder", HandWrittenFile, [](TEnvironment& e) { e.ExportDir = QString::fromUtf8("/srv/été/"); },
         newExport},
        {"the last line", HandWrittenFile, [](TEnvironment& e) { e.ShowHints = false; }, lastChanged},
        // Keys that are missing are added with the file's own line ends,
        // after what the file holds.
        {"missing keys", "; x\xFF\r\n[Directories]\r\nAdd=/j\xFCrgen/\r\n", [](TEnvironment&) {},
         "; x\xFF\r\n[Directories]\r\nAdd=/j\xFCrgen/\r\nExport=/opt/quarn/\r\nImport=/opt/quarn/\r\n"
         "Quarn=/opt/quarn/\r\n[Environment Settings]\r\nAutomatic sort=0\r\nConfirm on delete=1\r\n"
         "Automatic load on new=1\r\nAnimate full sequence=0\r\nSave desktop on exit=0\r\n"
         "Toolbox always on top=0\r\nDisplay full path=0\r\nShow status bar=1\r\nShow hints at start up=1\r\n"},
        // A switch goes back in its own form, "1" or "0".
        {"a switch read as 2", twoSwitch, [](TEnvironment&) {}, QByteArray()},
    };
    for (const Case& c : cases) {
        WriteFile(c.before);
        TEnvironment env = Store().Read();
        c.change(env);
        // Write returns true here because the whole file could be read; the large file test covers
        // the false result.
        ASSERT_TRUE(Store().Write(env)) << c.what;
        if (c.after.isEmpty()) {
            EXPECT_TRUE(ReadFile().contains("\nShow status bar=1\n")) << c.what;
        } else {
            EXPECT_EQ(ReadFile(), c.after) << c.what;
        }
    }
}

TEST_F(SettingsStoreTest, FoldersThatAreNotUtf8ReadAsTheirBytesAllow)
{
    WriteFile(HandWrittenFile);
    const TEnvironment env = Store().Read();
    // A lone FC byte is not valid UTF-8, so decoding puts a replacement character in its place.
    // The original byte cannot be recovered from the setting, which is why an unchanged line has
    // to be kept as bytes.
    EXPECT_EQ(env.AddDir, QString::fromUtf8("/home/j\xFCrgen/Bilder/"));
    EXPECT_EQ(env.ExportDir, QString::fromUtf8("/home/j\xFCrgen/Export/"));
    EXPECT_TRUE(env.ConfirmOnDelete);
    EXPECT_TRUE(env.AutomaticLoadOnNew);
}

TEST_F(SettingsStoreTest, LongFolderTheRunLeftAloneStaysWhole)
{
    // The folder has 1502 characters, so Read returns only the first 1023. Write must see that
    // this cut value is what the line already gives and leave the line whole. The missing keys are
    // added behind it, hence the startsWith check.
    const QByteArray file = "[Directories]\nExport=/" + QByteArray(1500, 'a') + "/\n";
    WriteFile(file);
    Store().Write(Store().Read());
    EXPECT_TRUE(ReadFile().startsWith(file));
}

// Files around the 1 MiB read limit: blank lines, a switch at the start,
// and a folder line across the limit, which must not be read cut short.
TEST_F(SettingsStoreTest, LargeFileIsReadToItsFirstMiBAndNeverWritten)
{
    const QByteArray head = "[Environment Settings]\nAutomatic sort=1\n[Directories]\nQuarn=/q/\n";
    const QByteArray across = "Export=/export/folder/\n";
    const QByteArray tail = "Import=/i/\n";
    struct Case {
        const char* what;
        qint64 acrossAt;   // where the line across the limit begins
        qint64 fileBytes;  // blank lines fill the file up to here
        // Expected both as the flag Read reports and as the result of the later Write.
        bool whole;
        bool exportRead;  // the line and the one after it were read
    };
    const qint64 limit = TIniFile::MaxReadBytes;
    const Case cases[] = {
        {"exactly the limit", limit - across.size() - tail.size(), limit, true, true},
        {"one byte more", limit - across.size() - tail.size(), limit + 1, false, true},
        {"a line across the limit", limit - 15, limit + 4096, false, false},
        {"100 MB of blank lines", limit - 15, 100'000'000, false, false},
    };
    for (const Case& c : cases) {
        {
            // The inner block closes the file, so all its bytes are written out before it is
            // hashed and read.
            QFile f(FileName());
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(head);
            f.write(QByteArray(c.acrossAt - head.size(), '\n'));
            f.write(across);
            f.write(tail);
            const QByteArray blanks(1 << 20, '\n');
            // Fills up in blocks of 1 MiB with a shorter last one. In the first case nothing is
            // left to write and the loop does not run; in the second it writes a single byte.
            for (qint64 left = c.fileBytes - f.pos(); left > 0; left -= blanks.size())
                ASSERT_EQ(f.write(blanks.constData(), std::min<qint64>(left, blanks.size())),
                          std::min<qint64>(left, blanks.size()));
            ASSERT_EQ(f.size(), c.fileBytes) << c.what;
        }
        // Feeds the file to the hash as a stream, so that even the 100 MB case can be compared
        // before and after without keeping two copies.
        auto hash = [this] {
            QFile f(FileName());
            QCryptographicHash h(QCryptographicHash::Sha256);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly) && h.addData(&f));
            return h.result();
        };
        const QByteArray before = hash();

        // Starts as the opposite of the expected value, so the check passes only if Read really
        // sets it.
        bool whole = !c.whole;
        MemoryMeter::Scope meter;
        TEnvironment env = Store().Read(&whole);
        EXPECT_EQ(whole, c.whole) << c.what;
        // A few bytes per blank line at most, however large the file.
        EXPECT_LT(meter.Total(), 32u << 20) << c.what;
        EXPECT_TRUE(env.AutomaticSort) << c.what;
        EXPECT_EQ(env.QuarnDir, QStringLiteral("/q/")) << c.what;
        EXPECT_EQ(env.ExportDir, c.exportRead ? QStringLiteral("/export/folder/") : ProgramFolder) << c.what;
        EXPECT_EQ(env.ImportDir, c.exportRead ? QStringLiteral("/i/") : ProgramFolder) << c.what;

        // Gives Write a real change to store. For a file that was read in part it must still
        // return false and leave every byte as it was.
        env.AnimateFullSequence = true;
        EXPECT_EQ(Store().Write(env), c.whole) << c.what;
        if (!c.whole) {
            EXPECT_EQ(hash(), before) << c.what;
            // The INI layer below the store refuses as well, but by throwing where the store
            // returns false.
            TIniFile part(FileName());
            EXPECT_THROW(part.UpdateFile(), Exception) << c.what;
        }
    }
}

TEST(SettingsFileName, FollowsXdgConfigHome)
{
    // The variable belongs to the whole test process, so its value is kept here and put back at
    // the end.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(DefaultSettingsFileName(), QStringLiteral("/tmp/cfg/Quarn"));
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    // A relative path is passed over, with the same result as when the variable is not set.
    EXPECT_EQ(DefaultSettingsFileName(), QDir::homePath() + QStringLiteral("/.config/Quarn"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsFileName(), QDir::homePath() + QStringLiteral("/.config/Quarn"));
    // The variable was just unset, so nothing needs to be done if it was empty or missing at the
    // start.
    if (!saved.isEmpty())
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(SettingsFileName, ProgramFolderEndsWithSeparator)
{
    const QString folder = RunningProgramFolder();
    // The closing slash matters because this folder serves as a default folder setting, and those
    // are stored with one.
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

// Hex digits fill the 32 bits directly, so $FFFFFFFF is -1, while decimal text has to lie in the
// signed range: 2147483648 is one too many. $100000000 needs a 33rd bit, and a lone minus has no
// digits, so both give no value.
TEST(IniNumbers, HexUsesAll32Bits)
{
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("$FFFFFFFF")), -1);
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("0x7fffffff")), 2147483647);
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("-2147483648")), INT32_MIN);
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("2147483648")), std::nullopt);
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("$100000000")), std::nullopt);
    EXPECT_EQ(TIniFile::ParseInteger(QStringLiteral("-")), std::nullopt);
}

}  // namespace
