/*
 * Triggers the Help menu's actions on a real main window and checks the help message, the hints
 * dialog, the About box and the delayed picture of the window. The fixture points the program
 * folder at a temporary one and replaces the message boxes with recorded ones. Tests that depend
 * on the start-up step or on a drawn window call Start() first, after changing any setting that
 * step reads.
 */
#include "frameset/bitmap.h"
#include "frameset/frame_set.h"
#include "shell/about_box.h"
#include "shell/hints_dialog.h"
#include "shell/main_window.h"
#include "tests/support/scripted_dialogs.h"

#include <QAction>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QToolBar>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

class HelpMenuTest : public ::testing::Test {
protected:
    HelpMenuTest() : scoped(&dialogs)
    {
        // The slash is needed because the picture's file name is put straight after this text.
        form.SetProgramFolder(folder.path() + "/");
        form.SetHintDlg(&hints);
        // Fixes the draw, so the hint shown is the same in every run.
        hints.DrawIndex = [] { return 0; };
    }

    // Shows the main window and runs the step after its first showing.
    void Start()
    {
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // The hints appear in a step that runs after the first showing, so events must be handled
        // before a test looks for them.
        QCoreApplication::processEvents();
    }

    ScriptedDialogs dialogs;
    ScopedDialogs scoped;
    QTemporaryDir folder;
    TMainForm form;
    // Built from form's environment and parented to form, so it must be declared after it. It is
    // then destroyed first and leaves its parent; the other way round, form would delete a member.
    THintDlg hints{form.Environment(), &form};
};

uint32_t Le32(const QByteArray& b, int at)
{
    // Low byte first: 80 02 00 00 in hex gives 0x280, which is 640. The cast to uint8_t matters
    // where char is signed, since a byte of 0xFF would otherwise fill the upper bits. The caller
    // must make sure that four bytes exist from at on.
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

}  // namespace

TEST_F(HelpMenuTest, HelpShowsThePlainMessage)
{
    form.IDMI_Help->trigger();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Title, "Quarn 2.0");
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Plain);
    EXPECT_TRUE(dialogs.Messages[0].Text.startsWith("Problems??? Well, just drop a mail to "));
    EXPECT_TRUE(dialogs.Messages[0].Text.endsWith(" and we'll set you straight."));
    const QString address = dialogs.Messages[0].Text.section(' ', 7, 7);
    EXPECT_TRUE(address.contains('@')) << address.toStdString();
}

TEST_F(HelpMenuTest, HintsAtStartUpOnlyWhenTheSettingIsOn)
{
    form.Environment().ShowHints = true;
    Start();
    EXPECT_TRUE(hints.isVisible());
    EXPECT_FALSE(hints.isModal());
}

TEST_F(HelpMenuTest, NoHintsAtStartUpWhenOffButTheMenuShowsThem)
{
    form.Environment().ShowHints = false;
    Start();
    EXPECT_FALSE(hints.isVisible());
    form.IDMI_Hints->trigger();
    EXPECT_TRUE(hints.isVisible());
    // With the draw fixed at 0 the text expected is entry 1, not entry 0.
    EXPECT_EQ(hints.IDMM_Hint->toPlainText(), THintDlg::Hints()[1]);
    EXPECT_FALSE(hints.IDCH_ShowHints->isChecked());
    // Its OK feeds the setting the Environment Options dialog shows.
    hints.IDCH_ShowHints->setChecked(true);
    hints.IDPB_Ok->click();
    EXPECT_TRUE(form.Environment().ShowHints);
}

TEST_F(HelpMenuTest, AboutBoxIsFilledAtCreationAndCentredOnTheScreen)
{
    TAboutBox about(&form);
    EXPECT_EQ(about.windowTitle(), "About Quarn");
    EXPECT_EQ(about.size(), QSize(296, 367));
    EXPECT_EQ(about.Version->text(), "Version 2.00.");
    EXPECT_EQ(about.ProductName->text(), "QUARN");
    EXPECT_EQ(about.Label2->text(), "Information and special thanx:");
    EXPECT_TRUE(about.OKButton->isDefault());
    form.SetAboutBox(&about);

    int result = -1;
    QPoint offset;
    // Must be queued before the trigger, which does not return until the box is closed. The timer
    // fires inside the box's own event loop, measures its position and presses OK.
    QTimer::singleShot(0, &about, [&] {
        offset = about.frameGeometry().center() - about.screen()->availableGeometry().center();
        about.OKButton->click();
    });
    form.IDMB_About->trigger();
    result = about.result();
    EXPECT_EQ(result, QDialog::Accepted);
    // Centres are whole pixels, so an even width such as 296 can leave the two one pixel apart.
    EXPECT_LE(offset.manhattanLength(), 1);
}

TEST_F(HelpMenuTest, GetFormImageWaitsASecondThenSavesTheClientArea)
{
    Start();
    form.asdf->trigger();
    EXPECT_TRUE(form.FormTimer->isActive());
    EXPECT_TRUE(form.FormTimer->isSingleShot());
    EXPECT_EQ(form.FormTimer->interval(), 1000);
    const QString shot = folder.path() + "/ScreenShot.bmp";
    EXPECT_FALSE(QFile::exists(shot));

    // A frame-set window over the work area is not part of the picture.
    form.CreateChild("NONAME1");
    QCoreApplication::processEvents();
    // The shot comes one second later; a loaded machine may deliver it late.
    QElapsedTimer waited;
    waited.start();
    while (form.FormTimer->isActive() && waited.elapsed() < 10000)
        QTest::qWait(50);
    // Less than the full 1000 because a Qt timer may by default fire up to 5% early, and this
    // clock starts some time after the trigger.
    EXPECT_GE(waited.elapsed(), 900);
    EXPECT_FALSE(form.FormTimer->isActive());
    ASSERT_TRUE(QFile::exists(shot));

    QFile file(shot);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    file.close();
    // A bitmap file's two headers take 14 and 40 bytes. The fields read below all lie within them.
    ASSERT_GE(bytes.size(), 54);
    EXPECT_EQ(bytes.left(2), "BM");
    // The field is 16 bits wide, so the mask drops the two bytes after it that Le32 also reads.
    EXPECT_EQ(Le32(bytes, 28) & 0xFFFF, 32u);  // bits per pixel
    // QRect::bottom() is the last row inside the bar, hence the 1. The picture starts here, so
    // form coordinates lose this much to become picture rows.
    const int top = form.menuBar()->geometry().bottom() + 1;
    EXPECT_EQ(int(Le32(bytes, 18)), form.width());
    EXPECT_EQ(int(Le32(bytes, 22)), form.height() - top);

    Bitmap image;
    image.LoadFromFile(shot);
    QWidget* viewport = form.MdiArea()->viewport();
    const QColor workspace = form.MdiArea()->background().color();
    const QMdiSubWindow* child = form.MdiArea()->subWindowList().front();
    const QPoint inChild = viewport->mapTo(&form, child->geometry().center()) - QPoint(0, top);
    // The centre of the open child shows the work area's colour, which proves the child was left
    // out.
    EXPECT_EQ(image.Pixel(inChild.x(), inChild.y()), workspace.rgb());
    // The tool bar is in it: its row holds more than the background.
    const int toolbarRow = form.ToolBar1->geometry().center().y() - top;
    bool drawn = false;
    for (int x = 0; x < image.Width() && !drawn; ++x)
        drawn = image.Pixel(x, toolbarRow) != image.Pixel(0, toolbarRow);
    EXPECT_TRUE(drawn);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(HelpMenuTest, SecondImageReplacesTheFirst)
{
    Start();
    const QString shot = folder.path() + "/ScreenShot.bmp";
    {
        QFile old(shot);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("an older picture");
    }
    // Calls the timer's handler directly, which saves the one second wait.
    form.FormTimerTimer();
    Bitmap first;
    first.LoadFromFile(shot);
    form.resize(form.width() - 40, form.height());
    form.FormTimerTimer();
    Bitmap second;
    second.LoadFromFile(shot);
    // The new width shows that the second picture was really written. The first one had already
    // replaced a file that was no bitmap.
    EXPECT_EQ(second.Width(), first.Width() - 40);
    EXPECT_TRUE(dialogs.Messages.empty());
}

TEST_F(HelpMenuTest, AnImageThatCannotBeWrittenIsReported)
{
    Start();
    form.SetProgramFolder(folder.path() + "/missing/");
    form.FormTimerTimer();
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(dialogs.Messages[0].Title, "Quarn 2.0");
    // The handler reports the failure itself, so no exception reaches this direct call. The full
    // stop at the end is added by the error box.
    EXPECT_EQ(dialogs.Messages[0].Text, "Cannot create file " + folder.path() + "/missing/ScreenShot.bmp.");
    EXPECT_TRUE(form.isVisible());
}
