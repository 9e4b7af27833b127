#include "frameset/exception.h"
#include "settings/ini_file.h"
#include "settings/settings_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString ProgramFolder = QStringLiteral("/opt/quarn/");

class SettingsStoreTest : public ::testing::Test {
protected:
    QString FileName() const { return Dir.filePath(QStringLiteral("Quarn")); }
    void WriteFile(const QByteArray& bytes)
    {
        QFile f(FileName());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray ReadFile() const
    {
        QFile f(FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    TSettingsStore Store() const { return TSettingsStore(FileName(), ProgramFolder); }

    QTemporaryDir Dir;
};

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
    const SwitchCase c = GetParam();
    WriteFile(QByteArray("[Environment Settings]\nAutomatic sort=") + c.Value + "\nConfirm on delete=" + c.Value
              + "\n");
    const TEnvironment env = Store().Read();
    EXPECT_EQ(env.AutomaticSort, c.SortOn) << c.Value;
    EXPECT_EQ(env.ConfirmOnDelete, c.ConfirmOn) << c.Value;
}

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
    EXPECT_EQ(env.ExportDir, QString(1023, QLatin1Char('a')));
    EXPECT_EQ(env.AddDir, ProgramFolder);
}

TEST_F(SettingsStoreTest, NamesMatchWithoutCaseAndCrLfIsRead)
{
    WriteFile("[environment settings]\r\nAUTOMATIC SORT = 1\r\n[DIRECTORIES]\r\nadd = /a/ \r\n");
    const TEnvironment env = Store().Read();
    EXPECT_TRUE(env.AutomaticSort);
    EXPECT_EQ(env.AddDir, QStringLiteral("/a/"));
}

TEST_F(SettingsStoreTest, WritingKeepsForeignLinesAndUpdatesInPlace)
{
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
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/inner")));
    TSettingsStore store(blocked, ProgramFolder);
    try {
        store.Write(store.Defaults());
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
    QFile::setPermissions(Dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    if (raised) {  // root may write anyway
        EXPECT_EQ(ReadFile(), QByteArray(DefaultFileBytes));
    }
}

TEST_F(SettingsStoreTest, WriteCreatesMissingConfigFolder)
{
    const QString file = Dir.filePath(QStringLiteral("new/config/Quarn"));
    TSettingsStore store(file, ProgramFolder);
    store.Write(store.Defaults());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(DefaultFileBytes));
}

TEST(SettingsFileName, FollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(DefaultSettingsFileName(), QStringLiteral("/tmp/cfg/Quarn"));
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(DefaultSettingsFileName(), QDir::homePath() + QStringLiteral("/.config/Quarn"));
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(DefaultSettingsFileName(), QDir::homePath() + QStringLiteral("/.config/Quarn"));
    if (!saved.isEmpty())
        qputenv("XDG_CONFIG_HOME", saved);
}

TEST(SettingsFileName, ProgramFolderEndsWithSeparator)
{
    const QString folder = RunningProgramFolder();
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/')));
    EXPECT_TRUE(QFileInfo(folder).isDir());
}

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
