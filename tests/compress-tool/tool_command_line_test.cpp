#include "zlib_window.h"
#include "tool_command_line.h"
#include "tool_dialogs.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

namespace {

using Action = ToolCommandLine::Action;

struct ParseCase {
    // Ends the test's full name, as in CommandLine/ToolParseTest.ActionAndFile/Empty, so it must
    // be unique in its table and hold only letters, digits and underscores.
    const char* Name;
    QStringList Arguments;
    Action Expected;
    QString File;
};

class ToolParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ToolParseTest, ActionAndFile)
{
    const ParseCase& c = GetParam();
    const ToolCommandLine line = ParseToolCommandLine(c.Arguments);
    EXPECT_EQ(line.What, c.Expected);
    // Outside Run the file must come back empty, even though "--level=9 a.bin" does name one.
    EXPECT_EQ(line.File, c.Expected == Action::Run ? c.File : QString());
    EXPECT_EQ(line.ExitCode(), c.Expected == Action::Error ? 2 : 0);
}

// Two rows pin down what counts as a file. After "--" a leading dash no longer marks an option, so
// "-z" is the file. In "-style fusion a.bin" the value "fusion" must go with its option; counted
// as a file it would make two, which is an Error.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ToolParseTest,
    ::testing::Values(ParseCase{"Empty", {}, Action::Run, {}},
                      ParseCase{"OneFile", {"a.bin"}, Action::Run, "a.bin"},
                      ParseCase{"TwoFiles", {"a.bin", "b.bin"}, Action::Error, {}},
                      ParseCase{"Help", {"--help"}, Action::Help, {}},
                      ParseCase{"ShortHelp", {"-h"}, Action::Help, {}},
                      ParseCase{"Version", {"--version"}, Action::Version, {}},
                      ParseCase{"ShortVersion", {"-v"}, Action::Version, {}},
                      ParseCase{"Unknown", {"--level=9", "a.bin"}, Action::Error, {}},
                      ParseCase{"DashDash", {"--", "-z"}, Action::Run, "-z"},
                      ParseCase{"QtOption", {"-style", "fusion", "a.bin"}, Action::Run, "a.bin"}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(ToolCommandLine, UnknownOptionIsNamed)
{
    const ToolCommandLine line = ParseToolCommandLine({QStringLiteral("-q")});
    EXPECT_TRUE(line.Message.contains(QString::fromUtf8("„-q“"))) << line.Message.toStdString();
}

// The real program: no display is needed for any of these.
struct ProcessCase {
    const char* Name;
    QStringList Arguments;
    int ExitCode;
    const char* StdoutHas;
    const char* StderrHas;
};

class ToolProgramTest : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ToolProgramTest, RunsWithoutDisplay)
{
    const ProcessCase& c = GetParam();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // An inherited display or platform plugin would let a program that opens a GUI too early pass
    // unnoticed.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(ZLIB_BINARY), c.Arguments);
    // False if the program could not start or ran past 20 seconds; the exit code and output would
    // then mean nothing, so the test ends here.
    ASSERT_TRUE(program.waitForFinished(20000));
    // The exit code is only meaningful after a normal exit, so a crash has to show up separately.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.ExitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // An empty expectation is a check as well: that stream must then stay silent, so a stray
    // warning fails the case.
    if (*c.StdoutHas)
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.StdoutHas))) << out.toStdString();
    else
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    if (*c.StderrHas)
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.StderrHas))) << err.toStdString();
    else
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

INSTANTIATE_TEST_SUITE_P(
    ZLib, ToolProgramTest,
    ::testing::Values(ProcessCase{"Help", {"--help"}, 0, "Aufruf: ZLib", ""},
                      ProcessCase{"Version", {"--version"}, 0, "ZLib 2.0", ""},
                      ProcessCase{"BadOption", {"--bogus"}, 2, "", "unbekannte Option „--bogus“"},
                      ProcessCase{"TwoFiles", {"a", "b"}, 2, "", "nur eine Datei"}),
    [](const auto& info) { return std::string(info.param.Name); });

// A file named on the command line is what "Öffnen" would have chosen.
class OneAnswerDialogs : public IToolDialogs {
public:
    std::optional<QString> Answer;  // nullopt: cancelled
    QString OfferedName;
    bool OpenFile(QWidget*, const QString&, const QString&, const QString&, QString& FileName) override
    {
        // FileName carries the suggested name in and the chosen name out. It is recorded before
        // the answer is applied, and a cancel leaves it untouched.
        OfferedName = FileName;
        if (!Answer)
            return false;
        FileName = *Answer;
        return true;
    }
    void ShowError(QWidget*, const QString&, const QString&) override {}
};

TEST(ToolCommandLine, FileFillsBothBoxesAndIsTheDialogsName)
{
    // Answer stays unset, so each OpenFile call reports a cancel. Declared before the window, the
    // dialogs also outlive it.
    OneAnswerDialogs dialogs;
    frmMain window(dialogs);
    window.OpenFromCommandLine(QStringLiteral("/data/a.bin"));
    EXPECT_EQ(window.Text1->text(), QStringLiteral("/data/a.bin"));
    EXPECT_EQ(window.Text2->text(), QStringLiteral("/data/a.bin"));
    // A later "Öffnen" that is cancelled keeps that name in both boxes.
    window.Command3Click();
    // OfferedName is empty until OpenFile runs, so this also proves that the click reached the
    // dialog.
    EXPECT_EQ(dialogs.OfferedName, QStringLiteral("/data/a.bin"));
    EXPECT_EQ(window.Text1->text(), QStringLiteral("/data/a.bin"));
    EXPECT_EQ(window.Text2->text(), QStringLiteral("/data/a.bin"));
}

struct FolderCase {
    const char* Name;
    bool Marker;
    bool Home;  // expected: the home folder, else the executable's folder
};

class FirstFolderTest : public ::testing::TestWithParam<FolderCase> {};

TEST_P(FirstFolderTest, DecidedByTheMarker)
{
    QTemporaryDir root;
    const QString bin = root.filePath(QStringLiteral("prefix/bin"));
    QDir().mkpath(bin);
    if (GetParam().Marker) {
        QDir().mkpath(root.filePath(QStringLiteral("prefix/share/ZLib")));
        // The marker sits beside bin under the same prefix: for prefix/bin it is
        // prefix/share/ZLib/installed. Opening it for writing creates it empty, so its presence
        // alone has to decide.
        QFile marker(root.filePath(QStringLiteral("prefix/share/ZLib/installed")));
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    // Only the path is made up, the folder is never created, so the expected answer cannot depend
    // on it existing.
    const QString home = root.filePath(QStringLiteral("home"));
    EXPECT_EQ(FirstDialogFolder(bin, home), GetParam().Home ? home : bin);
}

INSTANTIATE_TEST_SUITE_P(ZLib, FirstFolderTest,
                         ::testing::Values(FolderCase{"LocalBuild", false, false},
                                           FolderCase{"Installed", true, true}),
                         [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
