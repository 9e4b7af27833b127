/*
 * Checks the load progress window as built, through a whole run and with nothing to load. Start
 * sets the text and the step count and shows the window, StepIt moves the bar by one, and Finish
 * hides it. One window serves two runs, so Start has to reset what the last run left.
 */
#include "frameset/ui/progress_dialog.h"

#include <QLabel>
#include <QProgressBar>
#include <gtest/gtest.h>

TEST(ProgressDlg, LayoutAsDesigned)
{
    TProgressDlg dlg;
    EXPECT_EQ(dlg.size(), QSize(227, 106));
    EXPECT_EQ(dlg.windowTitle(), "  ");
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_FALSE(dlg.isModal());
    // No border icons: neither close, minimize nor maximize.
    const Qt::WindowFlags flags = dlg.windowFlags();
    EXPECT_TRUE(flags & Qt::CustomizeWindowHint);
    EXPECT_FALSE(flags & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(flags & Qt::WindowMinMaxButtonsHint);
    EXPECT_FALSE(flags & Qt::WindowSystemMenuHint);

    EXPECT_EQ(dlg.Label1->geometry(), QRect(16, 16, 184, 26));
    EXPECT_EQ(dlg.Label1->font().pixelSize(), 19);
    EXPECT_EQ(dlg.Label1->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_EQ(dlg.ProgressBar->geometry(), QRect(8, 56, 201, 16));
    EXPECT_EQ(dlg.ProgressBar->minimum(), 0);
    EXPECT_EQ(dlg.ProgressBar->maximum(), 100);
}

TEST(ProgressDlg, StartStepFinish)
{
    TProgressDlg dlg;
    // A leftover value, so that the 0 expected after Start can only come from its reset.
    dlg.ProgressBar->setValue(40);
    dlg.Start("Loading... Please wait!", 3);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(dlg.Label1->text(), "Loading... Please wait!");
    EXPECT_EQ(dlg.ProgressBar->maximum(), 3);
    EXPECT_EQ(dlg.ProgressBar->value(), 0);
    for (int expected : {1, 2, 3, 3}) {  // never past the maximum
        dlg.StepIt();
        EXPECT_EQ(dlg.ProgressBar->value(), expected);
    }
    dlg.Finish();
    EXPECT_FALSE(dlg.isVisible());

    // A second load starts from an empty bar again.
    dlg.Start("Loading... Please wait!", 10);
    EXPECT_EQ(dlg.ProgressBar->value(), 0);
    EXPECT_EQ(dlg.ProgressBar->maximum(), 10);
    dlg.Finish();
}

TEST(ProgressDlg, NoFilesShowsAnEmptyBarNotABusyIndicator)
{
    TProgressDlg dlg;
    dlg.Start("Loading... Please wait!", 0);
    // QProgressBar turns into a busy indicator when minimum and maximum are both 0, so a count of
    // 0 must not reach it as the maximum.
    EXPECT_GT(dlg.ProgressBar->maximum(), dlg.ProgressBar->minimum());
    EXPECT_EQ(dlg.ProgressBar->value(), 0);
    dlg.Finish();
}
