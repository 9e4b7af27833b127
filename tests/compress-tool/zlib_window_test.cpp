/*
 * Drives the tool's main window by simulated clicks and key presses and checks its look, its tab
 * order, the files it writes and the German messages it shows. The window asks for file names and
 * reports errors through an injected dialog object, here a scripted one, so no modal box halts a
 * test. A test queues the dialog's answers first, then clicks, then reads what was recorded and
 * what lies in the temporary folder. One test stands apart and checks Qt's own German texts in a
 * file dialog.
 */
#include "zlib_window.h"
#include "atomic_target.h"
#include "tests/support/test_files.h"
#include "tool_dialogs.h"

#include "tests/support/faulty_disk.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLibraryInfo>
#include <QTranslator>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <zlib.h>

#include <deque>
#include <optional>

using namespace ztest;

namespace {

// Answers the file dialog from a script and records every box shown.
class ScriptedToolDialogs : public IToolDialogs {
public:
    // The arguments as the window passed them; fileName is the suggestion that came in, not the
    // name answered.
    struct OpenCall {
        QString title, filter, initDir, fileName;
    };
    struct Error {
        QString title, text;
    };

    // Used up from the front, one per OpenFile call, so a test must queue the answer before the
    // click that needs it.
    std::deque<std::optional<QString>> answers; // nullopt: the user cancels
    std::vector<OpenCall> openCalls;
    std::vector<Error> errors;

    // FileName goes in as the window's suggestion and comes out as the answer. It is recorded
    // before it is overwritten, and a cancel returns false with FileName left as it was. A call
    // with no answer queued fails the test but then acts like a cancel, so the window's code can
    // still return.
    bool OpenFile(QWidget*, const QString& Title, const QString& FilterName, const QString& InitDir,
                  QString& FileName) override
    {
        openCalls.push_back({Title, FilterName, InitDir, FileName});
        if (answers.empty()) {
            ADD_FAILURE() << "unexpected file dialog";
            return false;
        }
        // Copied, not referenced: pop_front destroys the element.
        const std::optional<QString> answer = answers.front();
        answers.pop_front();
        if (!answer)
            return false;
        FileName = *answer;
        return true;
    }

    void ShowError(QWidget*, const QString& Title, const QString& Text) override { errors.push_back({Title, Text}); }
};

// Gives each test its own folder, script and visible window. Members are built in the order
// declared, so Dialogs exists before Window receives it and outlives it at the end.
class FrmMainTest : public ::testing::Test {
protected:
    void SetUp() override { Window.show(); }

    QString Path(const char* name) const { return Dir.filePath(QString::fromUtf8(name)); }

    void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

    // The answer goes in first because the click runs the window's handler, and with it OpenFile,
    // before it returns.
    void Pick(const QString& path)
    {
        Dialogs.answers.push_back(path);
        Click(Window.Command3);
    }

    // Builds the file the window should write: the four-byte length of the plain data, then its
    // zlib stream at level 1. CompressByteArray replaces its argument, so it works on a copy and
    // data.size() still gives the plain length.
    QByteArray Packed(const QByteArray& data)
    {
        QByteArray whole = data;
        clsZlibWrapper zlib;
        EXPECT_EQ(zlib.CompressByteArray(whole, 1), Z_OK);
        return LengthField(static_cast<int32_t>(data.size())) + whole;
    }

    QTemporaryDir Dir;
    ScriptedToolDialogs Dialogs;
    frmMain Window{Dialogs};
};

} // namespace

TEST_F(FrmMainTest, CaptionsAndFixedToolWindow)
{
    EXPECT_EQ(Window.windowTitle(), "ZLib Kompression");
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(Window.size(), QSize(575, 109));
    EXPECT_EQ(Window.minimumSize(), QSize(575, 109));
    EXPECT_EQ(Window.maximumSize(), QSize(575, 109));
    const Qt::WindowFlags flags = Window.windowFlags();
    // Window types share bits, so the whole type field is masked out and compared. A plain test
    // for Qt::Tool's bits would also be non-zero for an ordinary Qt::Window.
    EXPECT_EQ(flags & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(flags & Qt::WindowMinimizeButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(flags & Qt::WindowCloseButtonHint);

    EXPECT_EQ(Window.Label1->text(), "Quelldatei:");
    EXPECT_EQ(Window.Label2->text(), "Zieldatei:");
    EXPECT_EQ(Window.Command3->text(), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(Window.Command1->text(), "Komprimieren");
    EXPECT_EQ(Window.Command2->text(), "Dekomprimieren");
    EXPECT_TRUE(Window.Text1->text().isEmpty());
    EXPECT_TRUE(Window.Text2->text().isEmpty());
    EXPECT_EQ(Window.InitDir(), QCoreApplication::applicationDirPath());
}

TEST_F(FrmMainTest, ClosingTheWindowEndsTheProgram)
{
    // Qt ends the program on the last window's close only inside its loop.
    QTimer::singleShot(0, &Window, [this] { Window.close(); });
    // Ends the loop after five seconds if closing the window does not. The exit code 99 then tells
    // this case from a normal end, which returns 0, and the test fails instead of hanging.
    QTimer failSafe;
    failSafe.setSingleShot(true);
    QObject::connect(&failSafe, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    failSafe.start(5000);
    EXPECT_EQ(QApplication::exec(), 0) << "the window closed but the program went on";
}

TEST_F(FrmMainTest, ControlsSitAtTheirPlaces)
{
    // Positions are relative to the window's client area. The text boxes and the last button share
    // a right edge: 8 + 561 = 569 and 480 + 89 = 569, inside the width of 575.
    const std::pair<QWidget*, QRect> places[] = {
        {Window.Label1, QRect(8, 8, 289, 17)},    {Window.Text1, QRect(8, 24, 561, 19)},
        {Window.Label2, QRect(8, 48, 289, 17)},   {Window.Text2, QRect(8, 64, 561, 19)},
        {Window.Command3, QRect(8, 88, 105, 17)}, {Window.Command1, QRect(392, 88, 89, 17)},
        {Window.Command2, QRect(480, 88, 89, 17)},
    };
    for (const auto& [widget, rect] : places)
        EXPECT_EQ(widget->geometry(), rect) << widget->objectName().toStdString();

    // Every caption fits its button at the font the window chose.
    for (QPushButton* b : {Window.Command3, Window.Command1, Window.Command2})
        EXPECT_LE(QFontMetrics(b->font()).horizontalAdvance(b->text()), b->width() - 6) << b->text().toStdString();
}

TEST_F(FrmMainTest, TabGoesTextBoxesThenButtonsWithOpenLast)
{
    Window.activateWindow();
    // Keyboard focus exists only in an active window; before that QApplication::focusWidget() may
    // be null, and the key clicks below would have no target.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Window));
    Window.Text1->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), Window.Text1);
    // Five stops for five Tab presses: the last one leads back to Text1, which shows that the
    // chain is closed and holds no other widget.
    const QWidget* expected[] = {Window.Text2, Window.Command1, Window.Command2, Window.Command3, Window.Text1};
    for (const QWidget* next : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
}

// The window remembers the last name the dialog gave and writes it to both boxes after every
// dialog, cancelled or not. Text typed by hand is therefore lost on a cancel, and before any pick
// the remembered name is empty.
TEST_F(FrmMainTest, OpenFillsBothBoxesAndCancelKeepsTheLastName)
{
    Window.Text1->setText("typed");
    Window.Text2->setText("typed");
    Dialogs.answers.push_back(std::nullopt);
    Click(Window.Command3);
    EXPECT_EQ(Window.Text1->text(), "") << "cancel on first use";
    EXPECT_EQ(Window.Text2->text(), "");

    Pick(Path("a.bin"));
    EXPECT_EQ(Window.Text1->text(), Path("a.bin"));
    EXPECT_EQ(Window.Text2->text(), Path("a.bin"));

    // Makes the two boxes differ, so the cancel below has something to overwrite.
    Window.Text2->setText(Path("other"));
    Dialogs.answers.push_back(std::nullopt);
    Click(Window.Command3);
    EXPECT_EQ(Window.Text1->text(), Path("a.bin"));
    EXPECT_EQ(Window.Text2->text(), Path("a.bin")) << "a cancel puts the dialog's last name in both boxes";

    ASSERT_EQ(Dialogs.openCalls.size(), 3u);
    for (const auto& call : Dialogs.openCalls) {
        EXPECT_EQ(call.title, QString::fromUtf8("Öffnen"));
        EXPECT_EQ(call.filter, "Alle Dateien");
        EXPECT_EQ(call.initDir, QCoreApplication::applicationDirPath());
    }
    // Call 0 is the cancel on first use, call 1 the pick and call 2 the last cancel. Only the last
    // can show that the picked name is offered again as the suggestion.
    EXPECT_EQ(Dialogs.openCalls[0].fileName, "");
    EXPECT_EQ(Dialogs.openCalls[2].fileName, Path("a.bin"));
    EXPECT_TRUE(Dialogs.errors.empty());
}

// Pick puts the same path in both boxes, so source and target are one file in both directions.
TEST_F(FrmMainTest, CompressAndDecompressAPickedFileInPlace)
{
    const QByteArray original = TextBytes(100000);
    WriteFile(Path("a.bin"), original);
    Pick(Path("a.bin"));

    Click(Window.Command1);
    EXPECT_EQ(ReadFile(Path("a.bin")), Packed(original)) << "replaced by its compressed form at level 1";
    Click(Window.Command2);
    EXPECT_EQ(ReadFile(Path("a.bin")), original);
    EXPECT_TRUE(Dialogs.errors.empty()) << "success stays silent";
}

TEST_F(FrmMainTest, CompressUnderAnotherNameReplacesThatFile)
{
    const QByteArray original = RandomBytes(5000);
    WriteFile(Path("a.bin"), original);
    // The old target is far longer than the packed 5000 bytes, so any remainder of it would show
    // in the comparison.
    WriteFile(Path("b.z"), RandomBytes(70000, 2));
    Pick(Path("a.bin"));
    Window.Text2->setText(Path("b.z"));

    Click(Window.Command1);
    EXPECT_EQ(ReadFile(Path("b.z")), Packed(original));
    EXPECT_EQ(ReadFile(Path("a.bin")), original);

    // Typed names work without the dialog: no answer is queued here, and an OpenFile call would
    // fail the test.
    Window.Text1->setText(Path("b.z"));
    Window.Text2->setText(Path("c.bin"));
    Click(Window.Command2);
    EXPECT_EQ(ReadFile(Path("c.bin")), original);
    EXPECT_TRUE(Dialogs.errors.empty());
}

TEST_F(FrmMainTest, ErrorsAreShownInGermanAndTheWindowStays)
{
    WriteFile(Path("plain"), TextBytes(3000));
    WriteFile(Path("target"), "previous");
    struct Case {
        const char* what;
        QString in, out;
        QPushButton* button;
        const char* text;
    };
    // The cases share one target file, which must hold its old content after each of them. The
    // texts are fragments, because the full message may also name a path.
    const Case cases[] = {
        {"empty source box", "", Path("target"), Window.Command1, "keine Quelldatei angegeben"},
        {"empty target box", Path("plain"), "", Window.Command2, "keine Zieldatei angegeben"},
        {"missing source", Path("missing"), Path("target"), Window.Command1, "wurde nicht gefunden"},
        {"unwritable target", Path("plain"), Path("no-folder/x"), Window.Command1, "kann nicht geschrieben"},
        {"not a compressed file", Path("plain"), Path("target"), Window.Command2, "keine gültige komprimierte"},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so the count of one below belongs to this click alone.
        Dialogs.errors.clear();
        Window.Text1->setText(c.in);
        Window.Text2->setText(c.out);
        Click(c.button);
        ASSERT_EQ(Dialogs.errors.size(), 1u) << c.what;
        EXPECT_EQ(Dialogs.errors[0].title, "ZLib Kompression") << c.what;
        EXPECT_TRUE(Dialogs.errors[0].text.contains(QString::fromUtf8(c.text)))
            << c.what << ": " << Dialogs.errors[0].text.toStdString();
        EXPECT_TRUE(Window.isVisible()) << c.what;
        EXPECT_EQ(ReadFile(Path("target")), QByteArray("previous")) << c.what;
    }

    // A stored length far too small is told apart from damaged data.
    WriteFile(Path("short"), LengthField(100) + Packed(TextBytes(3000)).mid(4));
    // The file just written pairs a stored length of 100 with the stream of 3000 bytes. The room
    // granted for 100 is 113 bytes, so unpacking runs out of space although the stream itself is
    // intact.
    Dialogs.errors.clear();
    Window.Text1->setText(Path("short"));
    Window.Text2->setText(Path("target"));
    Click(Window.Command2);
    ASSERT_EQ(Dialogs.errors.size(), 1u);
    EXPECT_TRUE(Dialogs.errors[0].text.contains(QString::fromUtf8("gespeicherte Länge")));
    EXPECT_TRUE(Dialogs.errors[0].text.contains(QString::fromUtf8("Zieldatei bleibt unverändert")));

    // The window goes on working after the errors.
    Dialogs.errors.clear();
    // Uses the same target that every failure had to spare; now it must change.
    Window.Text1->setText(Path("plain"));
    Window.Text2->setText(Path("target"));
    Click(Window.Command1);
    EXPECT_TRUE(Dialogs.errors.empty());
    EXPECT_EQ(ReadFile(Path("target")), Packed(TextBytes(3000)));
}

// A disk that fails while a file is replaced in place: the message, the
// window still open, the file as it was and nothing left beside it.
TEST_F(FrmMainTest, FailingDiskInPlaceKeepsTheFileAndTheWindow)
{
    const QByteArray original = TextBytes(100000);
    const QByteArray packed = Packed(original);
    struct Case {
        const char* what;
        QPushButton* button;
        QByteArray before;
        Fault fault;
    };
    // Each case starts from the content its button expects, plain for Command1 and packed for
    // Command2, so the disk fault is the only reason to fail.
    const Case cases[] = {
        {"Komprimieren, write", Window.Command1, original, Fault::Write},
        {"Komprimieren, file sync", Window.Command1, original, Fault::SyncFile},
        {"Dekomprimieren, write", Window.Command2, packed, Fault::Write},
        {"Dekomprimieren, short write", Window.Command2, packed, Fault::ShortWrite},
        {"Dekomprimieren, rename", Window.Command2, packed, Fault::Rename},
    };
    for (const Case& c : cases) {
        WriteFile(Path("a.bin"), c.before);
        Window.Text1->setText(Path("a.bin"));
        Window.Text2->setText(Path("a.bin"));
        Dialogs.errors.clear();
        {
            // The inner block limits the faulty disk to this one click; it is gone before the next
            // case writes its starting file.
            FaultyDisk<TargetCalls> disk(AtomicTargetCalls(), RealTargetCalls(), c.fault);
            Click(c.button);
            // Without this check a case could pass on an error that had nothing to do with the
            // fault.
            EXPECT_TRUE(disk.Failed()) << c.what;
        }
        ASSERT_EQ(Dialogs.errors.size(), 1u) << c.what;
        EXPECT_TRUE(Dialogs.errors[0].text.contains(QString::fromUtf8("kann nicht geschrieben werden")))
            << c.what << ": " << Dialogs.errors[0].text.toStdString();
        EXPECT_TRUE(Window.isVisible()) << c.what;
        EXPECT_EQ(ReadFile(Path("a.bin")), c.before) << c.what;
        EXPECT_EQ(Entries(Dir.path()), QStringList{"a.bin"}) << c.what;
    }
}

// Qt's German texts come with the set-up script's qt6-translations-l10n;
// without them the open dialog would say "Look in:", "Open" and "Cancel".
TEST(QtGerman, TheFileDialogSpeaksGerman)
{
    // Declared before the dialog and so destroyed after it. A QTranslator removes itself from the
    // application when destroyed, which keeps German texts out of later tests.
    QTranslator german;
    ASSERT_TRUE(InstallQtGerman(german))
        << "no qtbase_de in " << QLibraryInfo::path(QLibraryInfo::TranslationsPath).toStdString();
    QFileDialog dialog(nullptr, QStringLiteral("Öffnen"));
    // A native dialog has no Qt child widgets, and the findChild calls below would return null.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    // In this mode the accept button is the Open one; a save dialog would have Save instead.
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    auto* lookIn = dialog.findChild<QLabel*>(QStringLiteral("lookInLabel"));
    ASSERT_NE(lookIn, nullptr);
    EXPECT_EQ(lookIn->text(), QStringLiteral("Suchen in:"));
    auto* buttons = dialog.findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    ASSERT_NE(buttons->button(QDialogButtonBox::Cancel), nullptr);
    // Button texts may carry an ampersand that marks the shortcut key, so it is removed before
    // comparing.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text().remove('&'), QStringLiteral("Abbrechen"));
    ASSERT_NE(buttons->button(QDialogButtonBox::Open), nullptr);
    EXPECT_EQ(buttons->button(QDialogButtonBox::Open)->text().remove('&'), QStringLiteral("Öffnen"));
}
