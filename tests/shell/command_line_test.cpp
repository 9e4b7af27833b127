/*
 * Checks three stages of start-up: turning arguments into an action and a file list, opening the
 * listed files in child windows, and deciding which folders the program uses. Tables drive the
 * parsing, process and folder tests, and fixtures drive the opening ones. OpenCommandLineTest
 * calls the file commands on a fake main window; StartFilesTest inherits its file helpers and
 * sends the same kind of list through a real TMainForm. Both use one temporary folder and one
 * dialog script, so a test can tell from the script whether a message or file dialog came up.
 */
#include "tests/support/fake_main_window.h"
#include "tests/support/child_test_access.h"
#include "frameset/bitmap.h"
#include "frameset/exception.h"
#include "settings/command_line.h"
#include "shell/file_commands.h"
#include "shell/main_window.h"
#include "settings/program_place.h"

#include "tests/support/scripted_dialogs.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Action = TCommandLine::TAction;

// ---------------------------------------------------------------- parsing

struct ParseCase {
    const char* Name;
    QStringList Arguments;
    Action Expected;
    // Compared for each action: a help row keeps the files it was given, while an error row
    // expects an empty list.
    QStringList Files;
};

class ParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(ParseTest, ActionAndFiles)
{
    const ParseCase& c = GetParam();
    const TCommandLine line = ParseCommandLine(c.Arguments);
    EXPECT_EQ(line.Action, c.Expected);
    EXPECT_EQ(line.Files, c.Files);
    // The exit code follows from the action alone, 2 for Error and 0 for Run, Help and Version, so
    // the table has no column for it.
    EXPECT_EQ(line.ExitCode(), c.Expected == Action::Error ? 2 : 0);
}

// An error empties the file list even when a good name came first, as in "a.qrn --frames". After
// "--" each argument is a file, so "--help" there no longer selects Help. A Qt option with a
// separate value uses up two arguments: "-platform offscreen a.qrn" leaves only a.qrn, and
// "-platform" in last place has no value to take and is an error.
INSTANTIATE_TEST_SUITE_P(
    CommandLine, ParseTest,
    ::testing::Values(
        ParseCase{"Empty", {}, Action::Run, {}},
        ParseCase{"FilesInOrder", {"b.qrn", "a.bmp", "c.qrn"}, Action::Run, {"b.qrn", "a.bmp", "c.qrn"}},
        ParseCase{"LongHelp", {"a.qrn", "--help"}, Action::Help, {"a.qrn"}},
        ParseCase{"ShortHelp", {"-h"}, Action::Help, {}},
        ParseCase{"LongVersion", {"--version"}, Action::Version, {}},
        ParseCase{"ShortVersion", {"-v"}, Action::Version, {}},
        ParseCase{"UnknownLong", {"a.qrn", "--frames"}, Action::Error, {}},
        ParseCase{"UnknownShort", {"-x", "a.qrn"}, Action::Error, {}},
        ParseCase{"HelpWithAValue", {"--help=all"}, Action::Error, {}},
        ParseCase{"DashDashEndsOptions", {"--", "--help", "-x"}, Action::Run, {"--help", "-x"}},
        ParseCase{"LoneDashIsAFile", {"-"}, Action::Run, {"-"}},
        // Qt's own options are QApplication's, not files and not errors.
        ParseCase{"QtOptionWithValue", {"-platform", "offscreen", "a.qrn"}, Action::Run, {"a.qrn"}},
        ParseCase{"QtOptionAttached", {"--style=fusion", "a.qrn"}, Action::Run, {"a.qrn"}},
        ParseCase{"QtFlag", {"-reverse", "a.qrn"}, Action::Run, {"a.qrn"}},
        ParseCase{"QtOptionMissingValue", {"a.qrn", "-platform"}, Action::Error, {}}),
    [](const auto& info) { return std::string(info.param.Name); });

TEST(CommandLine, UnknownOptionIsNamedInTheMessage)
{
    // The quotes are part of the searched text, so the message has to show the argument exactly as
    // typed, and it must also point to --help.
    const TCommandLine line = ParseCommandLine({QStringLiteral("--frobnicate")});
    EXPECT_TRUE(line.Message.contains(QStringLiteral("'--frobnicate'"))) << line.Message.toStdString();
    EXPECT_TRUE(line.Message.contains(QStringLiteral("--help")));
}

// ---------------------------------------------------------------- the program itself

// Help, version and a bad option must not need a display: run the real
// program with none at all.
struct ProcessCase {
    const char* Name;
    QStringList Arguments;
    int ExitCode;
    const char* StdoutHas;  // empty: stdout stays empty
    const char* StderrHas;  // empty: stderr stays empty
};

class ProgramTest : public ::testing::TestWithParam<ProcessCase> {};

TEST_P(ProgramTest, RunsWithoutDisplay)
{
    const ProcessCase& c = GetParam();
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM is removed along with the display variables: a value such as offscreen,
    // inherited from the test run, would let a QApplication start without a display and hide the
    // failure looked for.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(QUARN_BINARY), c.Arguments);
    // start() does not wait for the program to end, so the exit code and the output are read only
    // after this wait of at most 20 seconds.
    ASSERT_TRUE(program.waitForFinished(20000));
    // Checked before the exit code, which has a meaning only when the process did not crash.
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), c.ExitCode);
    const QString out = QString::fromLocal8Bit(program.readAllStandardOutput());
    const QString err = QString::fromLocal8Bit(program.readAllStandardError());
    // An empty expected text needs its own branch: contains() with an empty string is true for
    // every output and would check nothing.
    if (*c.StdoutHas)
        EXPECT_TRUE(out.contains(QString::fromUtf8(c.StdoutHas))) << out.toStdString();
    else
        EXPECT_TRUE(out.isEmpty()) << out.toStdString();
    if (*c.StderrHas)
        EXPECT_TRUE(err.contains(QString::fromUtf8(c.StderrHas))) << err.toStdString();
    else
        EXPECT_TRUE(err.isEmpty()) << err.toStdString();
}

// Help and version write to standard output only and end with 0. A bad option writes to standard
// error only and ends with 2, whatever file follows it.
INSTANTIATE_TEST_SUITE_P(
    Quarn, ProgramTest,
    ::testing::Values(ProcessCase{"Help", {"--help"}, 0, "Usage: Quarn", ""},
                      ProcessCase{"Version", {"--version"}, 0, "Quarn 2.0", ""},
                      ProcessCase{"BadOption", {"--bogus", "a.qrn"}, 2, "", "unknown option '--bogus'"}),
    [](const auto& info) { return std::string(info.param.Name); });

// ---------------------------------------------------------------- files opened

class OpenCommandLineTest : public ::testing::Test {
protected:
    OpenCommandLineTest() : Scope(&Script), Commands(Main) {}

    QString BitmapFile(const QString& name)
    {
        const QString path = Dir.filePath(name);
        Bitmap(4, 4, 0xFF336699u).SaveToFile(path);
        return path;
    }
    // Builds the project on a separate main window, so that making the file leaves no window
    // behind in Main. Its single frame comes from a bitmap saved beside it: "b.qrn" also leaves
    // "b.qrn-frame.bmp" in the folder.
    QString ProjectFile(const QString& name)
    {
        FakeMainWindow other;
        TChild* c = other.CreateChild(QStringLiteral("NONAME1"));
        c->AddBitmapFiles({BitmapFile(name + QStringLiteral("-frame.bmp"))});
        const QString path = Dir.filePath(name);
        c->SaveToFile(path);
        return path;
    }
    QStringList Captions() const
    {
        QStringList out;
        for (TChild* c : Main.Children())
            out << c->Caption();
        return out;
    }

    // Members are built in this order, whatever the constructor's list says: Script exists before
    // Scope gets its address, and Main before Commands is built on it. Destruction runs backwards,
    // so Main is gone before Scope and Script are.
    QTemporaryDir Dir;
    ScriptedDialogs Script;
    ScopedDialogs Scope;
    FakeMainWindow Main;
    TFileCommands Commands;
};

TEST_F(OpenCommandLineTest, ProjectsInOrderAndPicturesInOneWindow)
{
    const QString b = ProjectFile(QStringLiteral("b.qrn"));
    const QString x = BitmapFile(QStringLiteral("x.bmp"));
    const QString a = ProjectFile(QStringLiteral("a.qrn"));
    const QString y = BitmapFile(QStringLiteral("y.bmp"));
    // Four paths give three windows: b and a get one each, while x and y share the one opened for
    // x, so y adds nothing after a.
    Commands.OpenCommandLine({b, x, a, y});

    // The pictures' window takes the place of the first picture.
    EXPECT_EQ(Captions(), (QStringList{"b", "NONAME2", "a"}));
    TChild* pictures = Main.Children()[1];
    ASSERT_EQ(pictures->FrameCount(), 2);
    EXPECT_EQ(pictures->List().Text(0), QStringLiteral("x")) << "given order, not a drop's reverse";
    EXPECT_EQ(pictures->List().Text(1), QStringLiteral("y"));
    // Frames added to a new window count as a change, whereas loading a project does not, so only
    // the middle window is modified.
    EXPECT_TRUE(pictures->Modified());
    EXPECT_FALSE(Main.Children()[0]->Modified());
    EXPECT_FALSE(Main.Children()[2]->Modified());
    EXPECT_TRUE(Script.Messages.empty());
    EXPECT_TRUE(Script.FileRequests.empty()) << "no dialog is shown";
}

TEST_F(OpenCommandLineTest, NoFilesOpensNothing)
{
    // Without a first picture there must be no picture window either, not even an empty one.
    Commands.OpenCommandLine({});
    EXPECT_TRUE(Main.Children().empty());
    EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(OpenCommandLineTest, UpperCaseExtensionIsAPicture)
{
    // Extensions are compared exactly: A.QRN is no project and becomes a
    // frame, which fails as a bitmap like a dropped one would.
    const QString p = ProjectFile(QStringLiteral("p.qrn"));
    const QString upper = Dir.filePath(QStringLiteral("A.QRN"));
    // The content is that of a valid project, so the name alone makes the difference.
    ASSERT_TRUE(QFile::copy(p, upper));
    EXPECT_THROW(Commands.OpenCommandLine({upper}), Exception);
    // The picture window was opened before its frame failed to load, and it stays open under its
    // default name.
    EXPECT_EQ(Captions(), QStringList{"NONAME1"});
}

TEST_F(OpenCommandLineTest, MissingProjectStopsTheList)
{
    const QString a = ProjectFile(QStringLiteral("a.qrn"));
    const QString c = ProjectFile(QStringLiteral("c.qrn"));
    EXPECT_THROW(Commands.OpenCommandLine({a, Dir.filePath(QStringLiteral("missing.qrn")), c}), Exception);
    // As with Open: the window of the failing file stays, later ones are not opened.
    EXPECT_EQ(Captions(), (QStringList{"a", "missing"}));
}

// The main window opens the files once, when it is first shown; a file
// that fails is reported in the default error box and start-up goes on.
class StartFilesTest : public OpenCommandLineTest {
protected:
    void Show(const QStringList& files)
    {
        // Everything is set before show(), since the first showing is what starts the opening of
        // the files. Hints are off so that no hints dialog joins in.
        Form.SetProgramFolder(Dir.path() + QLatin1Char('/'));
        Form.Environment().ShowHints = false;
        Form.SetStartFiles(files);
        Form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&Form));
        QCoreApplication::processEvents();  // the step after the first showing
    }
    // Sorted, so that the tests do not depend on the order in which the form lists its children.
    // Capitals come before small letters, which puts "NONAME2" ahead of "a".
    QStringList FormCaptions() const
    {
        QStringList out;
        for (TChild* c : Form.Children())
            out << c->Caption();
        std::sort(out.begin(), out.end());
        return out;
    }
    // The body runs before Form is destroyed, while its children can still be reached.
    ~StartFilesTest() override
    {
        for (TChild* c : Form.Children())
            Internals(*c).FModified = false;  // no close question
    }

    // As a member of the derived class it is destroyed before the inherited Scope and Script, so
    // dialogs raised while it goes still reach the script.
    TMainForm Form;
};

TEST_F(StartFilesTest, OpenedAtFirstShowing)
{
    const QString a = ProjectFile(QStringLiteral("a.qrn"));
    const QString x = BitmapFile(QStringLiteral("x.bmp"));
    Show({a, x});
    EXPECT_EQ(FormCaptions(), (QStringList{"NONAME2", "a"}));
    EXPECT_TRUE(Script.Messages.empty());
    // Showing again opens nothing more.
    Form.hide();
    // The form is shown a second time with its start files already handled, so a count above two
    // would mean that they are opened at each showing.
    Form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(Form.Children().size(), 2u);
}

TEST_F(StartFilesTest, FailingFileIsReportedAndStartUpGoesOn)
{
    const QString a = ProjectFile(QStringLiteral("a.qrn"));
    const QString missing = Dir.filePath(QStringLiteral("missing.qrn"));
    // The missing file comes last. The exception that OpenCommandLine throws in the tests above
    // has to end up as one message here, with the form still visible.
    Show({a, missing});
    EXPECT_EQ(FormCaptions(), (QStringList{"a", "missing"}));
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Title, QStringLiteral("Quarn 2.0"));
    // Only the start is compared, because the rest holds a path in the temporary folder.
    EXPECT_TRUE(Script.Messages[0].Text.startsWith(QStringLiteral("Cannot open file"))) << Script.Messages[0].Text.toStdString();
    EXPECT_TRUE(Form.isVisible());
}

// ---------------------------------------------------------------- the program's place

struct PlaceCase {
    const char* Name;
    // Whether the file prefix/share/Quarn/installed exists.
    bool Marker;
    // A leading "ROOT/" stands for the temporary root; a value without it stays relative or empty.
    const char* XdgDataHome;
    bool Installed;
    const char* DataFolder;      // relative to the temporary root
    const char* FirstRunFolder;  // relative to the temporary root
};

class PlaceTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceTest, DecidedByTheMarker)
{
    const PlaceCase& c = GetParam();
    QTemporaryDir root;
    const QString r = root.path() + QLatin1Char('/');
    QDir().mkpath(r + "prefix/bin");
    if (c.Marker) {
        QDir().mkpath(r + "prefix/share/Quarn");
        QFile marker(r + "prefix/share/Quarn/installed");
        // Opening for writing creates the file, and nothing is written to it: its presence is what
        // counts, not its content.
        ASSERT_TRUE(marker.open(QIODevice::WriteOnly));
    }
    const QString xdg = QString::fromUtf8(c.XdgDataHome).replace(QStringLiteral("ROOT/"), r);
    // The home folder is only passed as a path and is never created, so the answer must not depend
    // on its existence.
    const TProgramPlace place = ResolveProgramPlace(r + "prefix/bin", r + "home", xdg);
    EXPECT_EQ(place.Installed, c.Installed);
    EXPECT_EQ(place.DataFolder, r + QString::fromUtf8(c.DataFolder));
    EXPECT_EQ(place.FirstRunFolder, r + QString::fromUtf8(c.FirstRunFolder));
}

// Without the marker both folders are the program's own and the XDG value is ignored. With it,
// "ROOT/data" gives data/Quarn/, while an empty or relative value falls back to
// .local/share/Quarn/ under home, and the first-run folder is home itself. The folders all end in
// a slash.
INSTANTIATE_TEST_SUITE_P(
    ProgramPlace, PlaceTest,
    ::testing::Values(
        PlaceCase{"LocalBuild", false, "ROOT/data", false, "prefix/bin/", "prefix/bin/"},
        PlaceCase{"InstalledWithXdg", true, "ROOT/data", true, "data/Quarn/", "home/"},
        PlaceCase{"InstalledWithoutXdg", true, "", true, "home/.local/share/Quarn/", "home/"},
        PlaceCase{"InstalledRelativeXdgIgnored", true, "data", true, "home/.local/share/Quarn/", "home/"}),
    [](const auto& info) { return std::string(info.param.Name); });

}  // namespace
