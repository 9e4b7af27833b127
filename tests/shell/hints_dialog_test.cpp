/*
 * Runs the hint dialog with its draw replaced by a fixed number, so that the hint it opens on is
 * known in advance. Tests show the dialog, press its buttons and compare the text box with
 * THintDlg::Hints(). The dialog and the tests share one TEnvironment: showing the dialog copies
 * ShowHints into the check box, and OK copies the box back. A draw d opens hint d + 1, wrapping to
 * the first after the last.
 */
#include "shell/hints_dialog.h"

#include "frameset/environment.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class HintDlgTest : public ::testing::Test {
protected:
    // Opens the dialog with the draw fixed at `drawn`.
    void ShowWithDraw(int drawn)
    {
        // The draw is taken while the dialog is being shown, so the function has to be in place
        // before show().
        dialog.DrawIndex = [drawn] { return drawn; };
        dialog.show();
        // A failed ASSERT here returns from this helper alone; the calling test goes on with its
        // next line.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    }
    QString Shown() const { return dialog.IDMM_Hint->toPlainText(); }

    // Declared before the dialog, which is built from it; members are destroyed in reverse, so the
    // setting also outlives the dialog.
    TEnvironment environment;
    THintDlg dialog{environment};
};

}  // namespace

TEST_F(HintDlgTest, FormAndControls)
{
    EXPECT_EQ(dialog.windowTitle(), "Hint");
    EXPECT_EQ(dialog.size(), QSize(367, 167));
    // Equal minimum and maximum sizes keep the user from resizing the form.
    EXPECT_EQ(dialog.minimumSize(), dialog.maximumSize());
    EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(dialog.isModal());
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.Label1->text(), "Did you know that you can:");
    EXPECT_EQ(dialog.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    // pixelSize() gives -1 for a font set in points, so this also pins that the size is given in
    // pixels.
    EXPECT_EQ(dialog.Label1->font().pixelSize(), 19);
    EXPECT_EQ(dialog.Label1->font().families().value(0), "Lucida Sans Unicode");
    EXPECT_TRUE(dialog.IDMM_Hint->isReadOnly());
    EXPECT_EQ(dialog.IDCH_ShowHints->text(), "Show hints at startup");
    EXPECT_EQ(dialog.IDPB_Next->text(), "&Next");
    EXPECT_EQ(dialog.IDPB_Previous->text(), "&Previous");
    EXPECT_EQ(dialog.IDPB_Ok->text(), "&OK");
    EXPECT_TRUE(dialog.IDPB_Ok->isDefault());
    EXPECT_FALSE(dialog.IDPB_Ok->icon().isNull());
}

TEST_F(HintDlgTest, FourteenHintsInTheirOrder)
{
    const QStringList hints = THintDlg::Hints();
    ASSERT_EQ(hints.size(), THintDlg::HintCount);
    EXPECT_EQ(hints.front(), "drag 'n' drop files with Quarn 2.0.");
    EXPECT_EQ(hints[6], "choose wich bitmap to use when outlining the cropping rectangle by first selecting it in "
                        "the list box.");
    EXPECT_EQ(hints[8], "make the toolbox stay on top by clicking on it with the right mouse button and selecting "
                        "\"Stay On Top\".");
    EXPECT_EQ(hints.back(), "have Quarn save your desktop on exit by checking 'Save desktop on exit' in the "
                            "Environment Settings.");
    for (const QString& h : hints)
        EXPECT_FALSE(h.contains('\n')) << h.toStdString();
}

TEST_F(HintDlgTest, OpensOnTheHintAfterTheDrawnOneWithOkFocused)
{
    environment.ShowHints = true;
    ShowWithDraw(4);
    EXPECT_EQ(dialog.HintIndex(), 5);
    EXPECT_EQ(Shown(), THintDlg::Hints()[5]);
    EXPECT_EQ(dialog.IDMM_Hint->document()->blockCount(), 1);
    EXPECT_TRUE(dialog.IDCH_ShowHints->isChecked());
    // focusWidget() names the child that holds or would get the focus, so the check holds even if
    // the window is not active.
    EXPECT_EQ(dialog.focusWidget(), dialog.IDPB_Ok);
    // Centred on the screen.
    const QPoint centre = dialog.screen()->availableGeometry().center();
    // The tolerance of one pixel, x and y together, allows for rounding when an odd size is
    // halved.
    EXPECT_LE((dialog.frameGeometry().center() - centre).manhattanLength(), 1);
}

TEST_F(HintDlgTest, NextWrapsToTheFirstHintPreviousStopsThere)
{
    const QStringList hints = THintDlg::Hints();
    ShowWithDraw(12);  // opens on hint 14
    EXPECT_EQ(Shown(), hints[13]);
    dialog.IDPB_Next->click();
    EXPECT_EQ(Shown(), hints[0]);
    EXPECT_EQ(dialog.HintIndex(), 0);
    dialog.IDPB_Previous->click();
    EXPECT_EQ(Shown(), hints[0]);
    // From index 0 two steps forward reach 2 and one step back gives 1, so Previous works normally
    // away from the first hint.
    dialog.IDPB_Next->click();
    dialog.IDPB_Next->click();
    dialog.IDPB_Previous->click();
    EXPECT_EQ(Shown(), hints[1]);

    // The last draw opens on the first hint; every showing draws anew.
    dialog.hide();
    // 13 + 1 is 14, the number of hints, which wraps to index 0.
    ShowWithDraw(13);
    EXPECT_EQ(Shown(), hints[0]);
}

TEST_F(HintDlgTest, OkStoresTheCheckBoxTheTitleBarCloseDoesNot)
{
    environment.ShowHints = true;
    ShowWithDraw(0);
    dialog.IDCH_ShowHints->setChecked(false);
    dialog.close();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(environment.ShowHints);

    // The next showing takes the box from the setting again.
    ShowWithDraw(0);
    EXPECT_TRUE(dialog.IDCH_ShowHints->isChecked());
    dialog.IDCH_ShowHints->setChecked(false);
    dialog.IDPB_Ok->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_FALSE(environment.ShowHints);

    ShowWithDraw(0);
    EXPECT_FALSE(dialog.IDCH_ShowHints->isChecked());
    dialog.IDCH_ShowHints->setChecked(true);
    QTest::keyClick(&dialog, Qt::Key_Return);  // OK is the default button
    EXPECT_TRUE(environment.ShowHints);
}

TEST_F(HintDlgTest, ClickingIntoTheHintPutsTheFocusOnNext)
{
    ShowWithDraw(0);
    dialog.activateWindow();
    // The click goes to the viewport because that is the part of a text edit that receives mouse
    // events.
    QTest::mouseClick(dialog.IDMM_Hint->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(dialog.focusWidget(), dialog.IDPB_Next);
    // Focus given by code, without a mouse click, has to move on to Next as well.
    dialog.IDMM_Hint->setFocus();
    EXPECT_EQ(dialog.focusWidget(), dialog.IDPB_Next);
}

TEST_F(HintDlgTest, ClockDrawStaysInRange)
{
    // The real draw; whatever it gives, the dialog shows one of the hints.
    const QStringList hints = THintDlg::Hints();
    for (int i = 0; i < 20; ++i) {
        // A new dialog each time still has its own DrawIndex, which the fixture's helper would
        // have replaced.
        const int drawn = THintDlg(environment).DrawIndex();
        EXPECT_GE(drawn, 0);
        EXPECT_LT(drawn, THintDlg::HintCount);
    }
    // A negative draw must still lead to an existing hint; which one is left open.
    dialog.DrawIndex = [] { return -3; };
    dialog.show();
    EXPECT_TRUE(hints.contains(Shown()));
}
