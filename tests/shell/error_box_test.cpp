// The default error box and the one exception edge. These tests need the
// program's own application object, so this file brings its own main();
// the shared test main in quarn_test_main is then not linked in.

#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"
#include "frameset/exception.h"
#include "shell/application.h"
#include "shell/main_window.h"
#include "tests/support/scripted_dialogs.h"

#include <QAction>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

TEST(ErrorBoxText, AddsAFullStopOnlyAfterACharacterThatSortsAfterIt)
{
    const std::pair<QString, QString> cases[] = {
        {"Cannot open file /tmp/a.bmp", "Cannot open file /tmp/a.bmp."},
        {"List index out of bounds (3)", "List index out of bounds (3)"},  // ')' sorts before '.'
        {"Unknown file extension.", "Unknown file extension."},
        {"Stop!", "Stop!"},
        {"minus-", "minus-"},  // '-' is just below '.'
        {"slash/", "slash/."},  // '/' is just above '.'
        {"value 7", "value 7."},
        {"", ""},
    };
    for (const auto& [message, shown] : cases)
        EXPECT_EQ(ErrorBoxText(message), shown) << message.toStdString();
}

class ErrorEdgeTest : public ::testing::Test {
protected:
    ErrorEdgeTest() : scoped(&dialogs) {}

    ScriptedDialogs dialogs;
    ScopedDialogs scoped;
};

TEST_F(ErrorEdgeTest, FailingCommandShowsTheBoxAndTheProgramGoesOn)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missing = dir.filePath("missing.qrn");
    TMainForm form;
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // Open a project that is not there, clicked as a user would: the load
    // fails inside the command and the exception reaches the edge.
    dialogs.FileAnswers = {{true, {missing}}};
    QTest::mouseClick(form.ToolBar1->widgetForAction(form.IDTB_Open), Qt::LeftButton);

    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Quarn 2.0");
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
    EXPECT_TRUE(dialogs.Messages[0].Text.contains(missing)) << dialogs.Messages[0].Text.toStdString();
    EXPECT_TRUE(dialogs.Messages[0].Text.endsWith('.'));
    EXPECT_FALSE(dialogs.Messages[0].Text.endsWith(".."));
    // The window made before the failing load stays open.
    EXPECT_EQ(form.Children().size(), 1u);

    // The next command runs as usual.
    form.Environment().AutomaticLoadOnNew = false;
    QTest::mouseClick(form.ToolBar1->widgetForAction(form.ToolButton1), Qt::LeftButton);
    EXPECT_EQ(form.Children().size(), 2u);
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    for (TChild* c : form.Children())
        Internals(*c).FModified = false;
}

// A menu item's handler that throws, reached the way a menu reaches it
// (QAction::trigger, no event of its own): the action's connection is the
// edge, so nothing escapes the trigger, the box shows and the next command
// runs.
TEST_F(ErrorEdgeTest, MenuCommandThatThrowsShowsTheBoxThroughItsAction)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString missingProject = dir.filePath("missing.qrn");
    const QString missingBitmap = dir.filePath("missing.bmp");
    const struct {
        const char* Name;
        QAction* TMainForm::*Item;
        QString Chosen;
    } cases[] = {
        {"Open", &TMainForm::IDMB_Open, missingProject},
        {"Add", &TMainForm::IDMB_Add, missingBitmap},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        dialogs.Messages.clear();
        TMainForm form;
        form.Environment().AutomaticLoadOnNew = false;
        form.CreateChild("NONAME1");  // Add needs an active window
        form.UpdateMenuItems();
        QAction* item = form.*c.Item;
        ASSERT_TRUE(item->isEnabled());
        dialogs.FileAnswers = {{true, {c.Chosen}}};

        EXPECT_NO_THROW(item->trigger());

        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Title, "Quarn 2.0");
        EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
        EXPECT_TRUE(dialogs.Messages[0].Text.contains(c.Chosen)) << dialogs.Messages[0].Text.toStdString();
        // The program goes on: the next menu command runs as usual.
        const size_t before = form.Children().size();
        form.IDMB_New->trigger();
        EXPECT_EQ(form.Children().size(), before + 1);
        EXPECT_EQ(dialogs.Messages.size(), 1u);
        for (TChild* child : form.Children())
            Internals(*child).FModified = false;
    }
}

TEST_F(ErrorEdgeTest, ForeignExceptionsAndLaterEventsAreHandledToo)
{
    QObject receiver;
    bool laterRan = false;
    QTimer::singleShot(0, &receiver, [] { throw std::runtime_error("Out of memory"); });
    QTimer::singleShot(0, &receiver, [] { throw EInvalidChild("Could not update data since there is no active child"); });
    QTimer::singleShot(5, &receiver, [&] { laterRan = true; });
    QTRY_VERIFY_WITH_TIMEOUT(laterRan, 2000);

    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Out of memory.");
    EXPECT_EQ(dialogs.Messages[1].Text, "Could not update data since there is no active child.");
    EXPECT_EQ(dialogs.Messages[1].Title, "Quarn 2.0");
}

// Once an application display name is set, the window system's windows
// add " — " and that name to every top-level caption. Captions must read
// exactly as the program sets them, so none is set; the title "Quarn 2.0"
// goes to the message boxes only.
TEST_F(ErrorEdgeTest, TopLevelCaptionsGetNoApplicationSuffix)
{
    EXPECT_EQ(QGuiApplication::applicationDisplayName(), QCoreApplication::applicationName());
    EXPECT_NE(QGuiApplication::applicationDisplayName(), kApplicationTitle);
}

}  // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
