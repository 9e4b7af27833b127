/*
 * Drives the toolbox through its widgets and handlers, and checks how the fields, the bound
 * window's settings and the drawn view follow one another. The fixture plays the main window: its
 * handler answers the toolbox's menu update signal by binding the window in Active, or by hiding
 * the toolbox when there is none. TransferData(false) fills the fields from the bound window and
 * TransferData(true) writes them back, stopping at the first text that is no number. Tests bind a
 * window, add frames where a view is needed, then type, click, step or leave a field, and compare
 * settings, pictures, error boxes and signal counts. A second, smaller fixture exercises the spin
 * button's press, repeat and release without a toolbox.
 */
#include "toolbox/toolbox.h"
#include "tests/support/child_test_access.h"

#include "frameset/frame_set.h"
#include "frameset/environment.h"
#include "frameset/utilities.h"
#include "tests/support/scripted_dialogs.h"

#include "tests/support/scripted_dialogs.h"
#include "tests/support/toolbox_host.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// Windows are locals of the test body, so they are destroyed while Box, Host and Env still exist;
// their deleter relies on that because it calls into Box.
class ToolboxTest : public ::testing::Test {
protected:
    // Destroying a window tells the toolbox, as the main window does.
    struct ChildDeleter {
        ToolboxTest* Test;
        void operator()(TChild* child) const
        {
            // The toolbox has to drop its pointer while the window still exists. Active is cleared
            // for the same reason: the signal handler would otherwise bind a deleted window at the
            // next transfer.
            Test->Box.ChildDestroyed(child);
            if (Test->Active == child)
                Test->Active = nullptr;
            delete child;
        }
    };
    using ChildPtr = std::unique_ptr<TChild, ChildDeleter>;

    void SetUp() override
    {
        // The host gets its pointer to the toolbox here, before a test creates its first window.
        Host.Box = &Box;
        // The handler can rebind the toolbox in the middle of an operation, since a transfer emits
        // this signal before it touches a field. Tests use that by changing Active without calling
        // SyncWithChild.
        QObject::connect(&Box, &TToolBox::UpdateMenuItemsWanted, &Box, [this] {
            ++UpdateMenuItemsCalls;
            if (Active)
                Box.SyncWithChild(Active);
            else
                Box.hide();
        });
    }

    // A new window that becomes the active one, as the main window makes it.
    ChildPtr NewChild(const QString& caption = "NONAME1")
    {
        // The flag is up just for the constructor call, and the host starts watching the window
        // once it is fully built.
        Host.Constructing = true;
        ChildPtr child(new TChild(&Host, &Env, caption), ChildDeleter{this});
        Host.Constructing = false;
        Host.Watch(*child);
        // Active is set before the sync, so that a handler call from here on picks the new window
        // and not the previous one.
        Active = child.get();
        Box.SyncWithChild(child.get());
        return child;
    }

    // n frames of w by h, each with its own pattern, as AddBitmapFiles leaves them.
    static void AddFrames(TChild& child, int n, int w, int h)
    {
        // Red shifts by 40 from one frame to the next, so a frame put in the wrong tile shows up
        // in a comparison. For i = 1, x = 2, y = 3 the pixel has red 54, green 33 and blue 1, with
        // full alpha.
        for (int i = 0; i < n; ++i) {
            auto frame = TXBitmap::CreateNamed(&child, QString("f%1").arg(i));
            frame->SetSize(w, h);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    frame->SetPixel(x, y, 0xFF000000u | uint32_t((i * 40 + x * 7) & 0xFF) << 16 |
                                              uint32_t((y * 11) & 0xFF) << 8 | uint32_t(x ^ y));
            Internals(child).FList.Add(std::move(frame));
        }
        // The frame size is taken from the first batch, which is why this test comes before the
        // count is raised. Later calls for the same window should pass the same w and h, as the
        // stored size no longer changes.
        if (child.FrameCount() == 0) {
            Internals(child).FFrameWidth = w;
            Internals(child).FFrameHeight = h;
        }
        // The list is filled directly, so the count has to be raised by hand to match it before
        // the view is rendered.
        Internals(child).FFrameCount += n;
        child.RenderView();
    }

    // Sends the focus event straight to the edit, so the leave rule runs without the edit having
    // had the focus or the window being active. The reason matters: a leave caused by window
    // deactivation is treated differently.
    static void Leave(QLineEdit* edit, Qt::FocusReason reason = Qt::TabFocusReason)
    {
        QFocusEvent out(QEvent::FocusOut, reason);
        QCoreApplication::sendEvent(edit, &out);
    }

    // What the view shows when it is built afresh from the window's settings.
    static Bitmap FreshView(TChild& child)
    {
        // The shown picture is kept and put back after the rebuild. A comparison with
        // child.Image() therefore still judges what the toolbox drew step by step, not the rebuild
        // itself.
        const Bitmap shown = child.Image();
        child.RenderView();
        Bitmap fresh = child.Image();
        Internals(child).FImage = shown;
        return fresh;
    }

    TEnvironment Env;
    ToolboxHost Host;
    TToolBox Box;
    TChild* Active = nullptr;
    int UpdateMenuItemsCalls = 0;
    // The texts of the default error boxes shown.
    std::vector<QString> Errors;
    // Declared after Errors because it is constructed with a reference to it, and so it is also
    // destroyed first.
    ErrorBoxRecorder Boxes{Errors};
};

// A fresh window has Use Border on, which is why the border field is enabled and the crop
// rectangle's fields and spin buttons are not, even though the view is uncropped.
TEST_F(ToolboxTest, NewWindowShowsItsDefaultsWithCropFieldsDisabled)
{
    auto child = NewChild();
    EXPECT_EQ(Box.FChild, child.get());
    EXPECT_EQ(Box.IDED_NoInRow->text(), "7");  // the form says 9; the window's 7 wins
    EXPECT_TRUE(Box.IDCH_UseBorder->isChecked());
    EXPECT_EQ(Box.IDED_Border->text(), "0");
    EXPECT_EQ(Box.IDED_X->text(), "0");
    EXPECT_EQ(Box.IDED_Y->text(), "0");
    EXPECT_EQ(Box.IDED_Width->text(), "1");
    EXPECT_EQ(Box.IDED_Height->text(), "1");
    EXPECT_EQ(Box.IDED_Interval->text(), "25");
    EXPECT_TRUE(Box.IDCB_Loop->isChecked());
    EXPECT_TRUE(Box.IDRB_UnCropped->isChecked());
    // The list type is spelled out because edits and spin buttons are different pointer types,
    // from which no common element type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{Box.IDED_X, Box.IDED_Y, Box.IDED_Width, Box.IDED_Height,
                                                       Box.IDSB_X, Box.IDSB_Y, Box.IDSB_Width, Box.IDSB_Height})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(Box.IDED_Border->isEnabled());
    EXPECT_TRUE(Box.IDSB_Border->isEnabled());
    EXPECT_FALSE(child->Modified());
    EXPECT_FALSE(Box.FNoInRowChanged);
}

// The settings are written behind the toolbox's back while B is bound, so they reach the fields at
// a sync that changes the bound window. Going to A and then back to B gives one such sync for
// each.
TEST_F(ToolboxTest, SwitchingWindowsShowsEachOnesValuesAndChangesNeither)
{
    auto a = NewChild("A");
    auto b = NewChild("B");
    Internals(*b).FUseBorder = false;
    Internals(*b).FCropX = 3;
    Internals(*b).FCropWidth = 5;
    Internals(*b).FNoInRow = 4;
    Internals(*b).FInterval = 80;
    Internals(*b).FLoop = false;
    Internals(*b).FViewMode = 2;
    Internals(*a).FBorder = 2;

    Active = a.get();  // activating a window binds the toolbox to it
    Box.SyncWithChild(a.get());
    EXPECT_TRUE(Box.IDCH_UseBorder->isChecked());
    EXPECT_EQ(Box.IDED_Border->text(), "2");
    EXPECT_TRUE(Box.IDRB_UnCropped->isChecked());
    EXPECT_FALSE(Box.IDED_X->isEnabled());

    Active = b.get();
    Box.SyncWithChild(b.get());
    EXPECT_FALSE(Box.IDCH_UseBorder->isChecked());
    EXPECT_EQ(Box.IDED_X->text(), "3");
    EXPECT_EQ(Box.IDED_Width->text(), "5");
    EXPECT_EQ(Box.IDED_NoInRow->text(), "4");
    EXPECT_EQ(Box.IDED_Interval->text(), "80");
    EXPECT_FALSE(Box.IDCB_Loop->isChecked());
    EXPECT_TRUE(Box.IDRB_Preview->isChecked());
    EXPECT_TRUE(Box.IDED_X->isEnabled());
    EXPECT_FALSE(Box.IDED_Border->isEnabled());

    // A fill runs no reaction: nothing marked, nothing applied.
    EXPECT_FALSE(a->Modified());
    // Filling B's fields changed texts, check boxes and the mode button, each of which marks or
    // applies something when the user changes it. These checks show that a fill keeps those
    // reactions quiet.
    EXPECT_FALSE(b->Modified());
    EXPECT_FALSE(Box.FNoInRowChanged);
    EXPECT_TRUE(a->UseBorder());
    EXPECT_EQ(b->ViewMode(), 2);

    // The same window again: the fields are not reloaded.
    Box.IDED_X->setText("9");
    Box.SyncWithChild(b.get());
    EXPECT_EQ(Box.IDED_X->text(), "9");
}

// Covers both directions of TransferData and the number formats it accepts: " 5" gives 5, "$A"
// gives 10, "-2" stays negative and "+7" gives 7.
TEST_F(ToolboxTest, ApplyThenFillRoundTrip)
{
    auto child = NewChild();
    Box.IDED_Border->setText("3");
    Box.IDED_NoInRow->setText(" 5");   // leading blanks are skipped
    Box.IDCH_UseBorder->setChecked(false);
    Box.IDED_X->setText("$A");         // hexadecimal after "$"
    Box.IDED_Y->setText("-2");
    Box.IDED_Width->setText("12");
    Box.IDED_Height->setText("+7");
    Box.IDED_Interval->setText("500");
    Box.IDCB_Loop->setChecked(false);
    {
        // Without the blocker, checking the button would run its own Set, and the mode would no
        // longer be shown to come from the explicit transfer.
        QSignalBlocker quiet(Box.IDRB_Cropped);  // the mode goes in with the apply below
        Box.IDRB_Cropped->setChecked(true);
    }
    Box.TransferData(true);

    EXPECT_EQ(child->Border(), 3);
    EXPECT_EQ(child->NoInRow(), 5);
    EXPECT_FALSE(child->UseBorder());
    EXPECT_EQ(child->CropX(), 10);
    EXPECT_EQ(child->CropY(), -2);
    EXPECT_EQ(child->CropWidth(), 12);
    EXPECT_EQ(child->CropHeight(), 7);
    EXPECT_EQ(child->Interval(), 500);
    EXPECT_EQ(child->AnimationTimer().Interval(), 500);  // through SetInterval
    EXPECT_FALSE(child->Loop());
    EXPECT_EQ(child->ViewMode(), 1);

    // Values typed but not applied are overwritten by a fill.
    Box.IDED_X->setText("77");
    // Changed in the window alone, so the 9 in the field after the fill proves that the value is
    // read from the window and not remembered by the toolbox.
    Internals(*child).FCropHeight = 9;
    Box.TransferData(false);
    EXPECT_EQ(Box.IDED_X->text(), "10");
    EXPECT_EQ(Box.IDED_NoInRow->text(), "5");
    EXPECT_EQ(Box.IDED_Height->text(), "9");
    EXPECT_TRUE(Box.IDRB_Cropped->isChecked());
    EXPECT_GE(UpdateMenuItemsCalls, 2);  // every transfer starts with it
}

// Values below 1 are raised to 1 in the window and in the field: 0 per row becomes 1, and an
// interval of -5 becomes 1.
TEST_F(ToolboxTest, ApplyKeepsNoInRowAndIntervalUsable)
{
    auto child = NewChild();
    Box.IDED_NoInRow->setText("0");
    Box.IDED_Interval->setText("-5");
    // Typing the two texts has already marked the window. The flag is cleared so that the check at
    // the end sees the apply alone, including its writing of the corrected texts back into the
    // fields.
    Internals(*child).FModified = false;
    Box.TransferData(true);
    EXPECT_EQ(child->NoInRow(), 1);
    EXPECT_EQ(Box.IDED_NoInRow->text(), "1");
    EXPECT_EQ(child->Interval(), 1);
    EXPECT_EQ(Box.IDED_Interval->text(), "1");
    EXPECT_FALSE(child->Modified());  // the apply marks nothing
}

// The apply is not a transaction. Fields are written in a fixed order, with Border and No in row
// before Interval, and Loop and the view mode after it, so a bad interval leaves the earlier ones
// changed.
TEST_F(ToolboxTest, BadNumberStopsTheApplyWhereItStands)
{
    auto child = NewChild();
    AddFrames(*child, 2, 8, 8);
    Box.IDED_Border->setText("1");
    Box.IDED_NoInRow->setText("2");
    Box.IDED_Interval->setText("abc");
    Box.IDCB_Loop->setChecked(false);
    {
        // The button must change without applying; its own Set would already fail on "abc" and add
        // a second error box.
        QSignalBlocker quiet(Box.IDRB_Cropped);
        Box.IDRB_Cropped->setChecked(true);
    }
    QTest::keyClick(Box.IDED_Interval, Qt::Key_Return);

    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "'abc' is not a valid integer value.");
    EXPECT_EQ(child->Border(), 1);   // written before the bad field
    EXPECT_EQ(child->NoInRow(), 2);
    EXPECT_EQ(child->Interval(), 25);  // from here on nothing
    EXPECT_TRUE(child->Loop());
    EXPECT_EQ(child->ViewMode(), 0);
}

// The same failure is seen from two sides: code calling TransferData or StepBorder gets the
// exception, while a click on a widget ends in an error box.
TEST_F(ToolboxTest, NoWindowRaisesInvalidChildAfterUpdateMenuItems)
{
    // Shown first, so that finding it hidden further down really comes from the signal handler,
    // which hides the toolbox when Active is null.
    Box.show();
    try {
        Box.TransferData(true);
        FAIL() << "no exception";
    } catch (const EInvalidChild& e) {
        EXPECT_EQ(e.Message(), "Could not update data since there is no active child");
    }
    EXPECT_EQ(UpdateMenuItemsCalls, 1);
    EXPECT_FALSE(Box.isVisible());  // UpdateMenuItems hid it first

    Box.IDPB_Set->click();
    ASSERT_EQ(Errors.size(), 1u);
    // The box text is the exception's message with a full stop added.
    EXPECT_EQ(Errors[0], "Could not update data since there is no active child.");
    // A direct call throws to its caller and shows no box, so the next click brings the count to 2
    // and not to 3.
    EXPECT_THROW(Box.StepBorder(true), EInvalidChild);

    // A click ends at the error edge: nothing reaches the code that sent it.
    EXPECT_NO_THROW(Box.IDPB_Set->click());
    ASSERT_EQ(Errors.size(), 2u);
    EXPECT_EQ(Errors[1], Errors[0]);
}

TEST_F(ToolboxTest, TransferWorksOnTheWindowThatUpdateMenuItemsLeftBound)
{
    auto a = NewChild("A");
    auto b = NewChild("B");
    Internals(*b).FBorder = 4;
    Active = a.get();
    Box.SyncWithChild(a.get());
    Box.IDED_Border->setText("2");
    // B became active; the Set binds and fills from it before applying.
    Active = b.get();
    // The "2" typed for A is lost here. The transfer's signal binds B, the fill puts B's 4 into
    // the field, and that 4 is what gets applied, so A keeps its border of 0.
    Box.IDPB_SetClick();
    EXPECT_EQ(Box.FChild, b.get());
    EXPECT_EQ(b->Border(), 4);
    EXPECT_EQ(Box.IDED_Border->text(), "4");
    EXPECT_EQ(a->Border(), 0);

    // Unbinding leaves the fields as they are.
    Box.SyncWithChild(nullptr);
    EXPECT_EQ(Box.FChild, nullptr);
    EXPECT_EQ(Box.IDED_Border->text(), "4");
}

TEST_F(ToolboxTest, DestroyedWindowIsForgotten)
{
    auto a = NewChild("A");
    auto b = NewChild("B");
    // The toolbox is told by hand while the window still exists. The deleter tells it again later,
    // so ChildDestroyed has to accept a window it no longer holds.
    Box.ChildDestroyed(a.get());
    EXPECT_EQ(Box.FChild, b.get());  // not the bound one: kept
    Box.ChildDestroyed(b.get());
    EXPECT_EQ(Box.FChild, nullptr);
    // Cleared by hand as well, so that the signal handler finds no window from here on. A still
    // exists but is neither active nor bound.
    Active = nullptr;
    b.reset();
    Box.IDED_Border->setText("3");  // no window to mark
    Leave(Box.IDED_Border);          // no window to measure against: nothing
    EXPECT_EQ(Box.IDED_Border->text(), "3");
    EXPECT_TRUE(Errors.empty());
    EXPECT_THROW(Box.StepX(true), EInvalidChild);
}

// One row of the leave table: the frame set, the edit that loses the focus, its text, and the text
// of the field it is measured against. X pairs with Width and Y with Height, because position plus
// size has to stay inside the frame.
struct LeaveCase {
    const char* Name;
    int FrameWidth, FrameHeight, Frames;
    bool UseBorder;
    const char* Field;  // object name of the edit left
    const char* Text;
    const char* Partner;  // text of the partner field, "" for Border
    const char* Expected;
};

// Leaving a field corrects its text to the nearest allowed value, or to the window's own setting
// when a text is no number. If there are frames, the whole toolbox is then applied.
TEST_F(ToolboxTest, LeaveRules)
{
    // The border limit works out as half the smaller side less one: 20 / 2 - 1 = 9 for 100 by 20,
    // and -1 for an empty set. A position is limited to frame size less partner, 32 - 10 = 22, and
    // a size likewise, 32 - 4 = 28 or 24 - 4 = 20. When either text of a pair is no number, the
    // field left takes the window's value, as Y becomes 1 with "h" as its height.
    const LeaveCase cases[] = {
        {"border limited by the height", 100, 20, 1, true, "IDED_Border", "30", "", "9"},
        {"border below zero", 32, 32, 1, true, "IDED_Border", "-4", "", "0"},
        {"border within range stays as typed", 32, 32, 1, true, "IDED_Border", " 5", "", " 5"},
        {"border no number takes the window's", 32, 32, 1, true, "IDED_Border", "x", "", "2"},
        {"border on an empty set", 0, 0, 0, true, "IDED_Border", "0", "", "-1"},
        {"x below zero", 32, 24, 1, false, "IDED_X", "-3", "10", "0"},
        {"x past the right edge", 32, 24, 1, false, "IDED_X", "30", "10", "22"},
        {"x on an empty set", 0, 0, 0, false, "IDED_X", "0", "1", "-1"},
        {"x no number takes the crop left", 32, 24, 1, false, "IDED_X", "", "10", "1"},
        {"y past the bottom edge", 32, 24, 1, false, "IDED_Y", "20", "10", "14"},
        {"y partner no number", 32, 24, 1, false, "IDED_Y", "3", "h", "1"},
        {"width zero", 32, 24, 1, false, "IDED_Width", "0", "4", "1"},
        {"width too wide", 32, 24, 1, false, "IDED_Width", "40", "4", "28"},
        {"width no number takes the crop width", 32, 24, 1, false, "IDED_Width", "wide", "4", "6"},
        {"height too high", 32, 24, 1, false, "IDED_Height", "30", "4", "20"},
        {"height no number takes the crop height", 32, 24, 1, false, "IDED_Height", "$", "4", "7"},
    };
    // Each row gets a window of its own, destroyed at the end of the pass, so settings applied by
    // one row do not reach the next.
    for (const LeaveCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Errors.clear();
        auto child = NewChild();
        if (c.Frames > 0)
            AddFrames(*child, c.Frames, c.FrameWidth, c.FrameHeight);
        // The window's own settings: border 2, or the rectangle (1, 1) 6 by 7.
        Internals(*child).FBorder = 2;
        Internals(*child).FUseBorder = c.UseBorder;
        Internals(*child).FCropX = 1;
        Internals(*child).FCropY = 1;
        Internals(*child).FCropWidth = 6;
        Internals(*child).FCropHeight = 7;
        // Needed because binding the window has already filled the fields with its defaults; the
        // settings written since then would not show otherwise.
        Box.TransferData(false);

        auto* edit = Box.findChild<QLineEdit*>(c.Field);
        ASSERT_NE(edit, nullptr);
        QLineEdit* partner = edit == Box.IDED_X       ? Box.IDED_Width
                             : edit == Box.IDED_Y     ? Box.IDED_Height
                             : edit == Box.IDED_Width ? Box.IDED_X
                             : edit == Box.IDED_Height ? Box.IDED_Y
                                                       : nullptr;
        if (partner)
            partner->setText(c.Partner);
        // The partner is already in place, since the leave rule reads both texts.
        edit->setText(c.Text);
        Leave(edit);
        EXPECT_EQ(edit->text(), c.Expected);
        // The rule itself is silent; only the Set after it reports a bad
        // partner text.
        bool partnerBad = false;
        // Reads the partner with the parser that also accepts "$" and signs, to work out whether
        // the Set is going to fail. Only the text of the field left is corrected, so a partner of
        // "h" is still there when the apply reaches it.
        try {
            if (partner)
                StrToInt(partner->text());
        } catch (const Exception&) {
            partnerBad = true;
        }
        // On an empty set the rule stops before the Set, so no error can come from there.
        EXPECT_EQ(Errors.size(), c.Frames > 0 && partnerBad ? 1u : 0u);

        // With frames the rule ends in Set: the corrected field is applied.
        if (c.Frames > 0 && partner && QString(c.Partner).toInt() > 0) {
            // toInt() gives 0 for a text like "h", which keeps rows with an unreadable partner out
            // of this branch. There the apply stops with an error and is not compared.
            const int32_t applied = edit == Box.IDED_X       ? child->CropX()
                                    : edit == Box.IDED_Y     ? child->CropY()
                                    : edit == Box.IDED_Width ? child->CropWidth()
                                                             : child->CropHeight();
            EXPECT_EQ(applied, StrToInt(edit->text()));
        } else if (c.Frames > 0 && !partner) {
            EXPECT_EQ(child->Border(), StrToInt(edit->text()));
        } else if (c.Frames == 0) {
            EXPECT_EQ(child->Border(), 2);  // nothing applied to an empty set
            EXPECT_EQ(child->CropX(), 1);
        }
    }
}

// Switching to another program must not rewrite a half-typed value. The same text left by a mouse
// click is corrected to 32 / 2 - 1 = 15 and applied.
TEST_F(ToolboxTest, LeavingByWindowDeactivationRunsNoRule)
{
    auto child = NewChild();
    AddFrames(*child, 1, 32, 32);
    Box.IDED_Border->setText("99");
    Leave(Box.IDED_Border, Qt::ActiveWindowFocusReason);
    EXPECT_EQ(Box.IDED_Border->text(), "99");
    EXPECT_EQ(child->Border(), 0);
    Leave(Box.IDED_Border, Qt::MouseFocusReason);
    EXPECT_EQ(Box.IDED_Border->text(), "15");
    EXPECT_EQ(child->Border(), 15);
}

// One row of the spin table: the button, which half is clicked, the field's text before, its
// partner's text, and the field's text after.
struct StepCase {
    const char* Name;
    const char* Spin;
    bool Up;
    const char* Start;
    const char* Partner;  // "" for Border
    const char* Expected;
};

// A step that would leave the range keeps the text. With 10 by 10 frames, X stays at 6 when the
// width is 4, since 6 + 4 already reaches 10, and a width of 7 stays when X is 3. The border goes
// from 3 to 4 and no further, because 4 on both sides leaves 10 - 8 = 2 pixels.
TEST_F(ToolboxTest, SpinStepsKeepTheirRanges)
{
    // Frames 10 by 10.
    const StepCase cases[] = {
        {"x up", "IDSB_X", true, "2", "4", "3"},
        {"x down at zero", "IDSB_X", false, "0", "4", "0"},
        {"x up at the right edge", "IDSB_X", true, "6", "4", "6"},
        {"y down", "IDSB_Y", false, "5", "2", "4"},
        {"y up at the bottom edge", "IDSB_Y", true, "8", "2", "8"},
        {"width up at its limit", "IDSB_Width", true, "7", "3", "7"},
        {"width down to one", "IDSB_Width", false, "2", "3", "1"},
        {"width down below one", "IDSB_Width", false, "1", "3", "1"},
        {"height up", "IDSB_Height", true, "1", "0", "2"},
        {"height up at its limit", "IDSB_Height", true, "10", "0", "10"},
        {"border up to the last allowed", "IDSB_Border", true, "3", "", "4"},
        {"border up past two pixels left", "IDSB_Border", true, "4", "", "4"},
        {"border down at zero", "IDSB_Border", false, "0", "", "0"},
    };
    auto child = NewChild();
    AddFrames(*child, 1, 10, 10);
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.Name);
        auto* spin = Box.findChild<TSpinButton*>(c.Spin);
        ASSERT_NE(spin, nullptr);
        QLineEdit* field = spin == Box.IDSB_X       ? Box.IDED_X
                           : spin == Box.IDSB_Y     ? Box.IDED_Y
                           : spin == Box.IDSB_Width ? Box.IDED_Width
                           : spin == Box.IDSB_Height ? Box.IDED_Height
                                                     : Box.IDED_Border;
        QLineEdit* partner = field == Box.IDED_X       ? Box.IDED_Width
                             : field == Box.IDED_Y     ? Box.IDED_Height
                             : field == Box.IDED_Width ? Box.IDED_X
                             : field == Box.IDED_Height ? Box.IDED_Y
                                                        : nullptr;
        // One window serves the whole table. A row sets its field and, if there is one, its
        // partner, so it does not depend on what the row before left in them.
        field->setText(c.Start);
        if (partner)
            partner->setText(c.Partner);
        // Through the widget, as a click on the half; disabled halves are
        // enabled for the table.
        spin->setEnabled(true);
        // The upper half of the button steps up and the lower half down; three pixels from either
        // edge is well inside the half.
        const QPoint half(7, c.Up ? 3 : spin->height() - 3);
        QTest::mouseClick(spin, Qt::LeftButton, {}, half);
        EXPECT_EQ(field->text(), c.Expected);
    }
    EXPECT_TRUE(Errors.empty());
}

// A step always changes the text and marks the window here, but the setting follows at once only
// if the result can be seen: outlines in preview, or a running animation.
TEST_F(ToolboxTest, SpinStepAppliesAtOnceOnlyInPreviewOrWhileAnimating)
{
    auto child = NewChild();
    AddFrames(*child, 3, 16, 16);
    Internals(*child).FModified = false;

    Box.StepBorder(true);  // uncropped, not animating: only the text
    EXPECT_EQ(Box.IDED_Border->text(), "1");
    EXPECT_EQ(child->Border(), 0);
    EXPECT_TRUE(child->Modified());

    // The click applies the whole toolbox, which is how the 1 left in the field by the earlier
    // step finally reaches the window.
    Box.IDRB_Preview->click();
    ASSERT_EQ(child->ViewMode(), 2);
    EXPECT_EQ(child->Border(), 1);
    Box.StepBorder(true);
    EXPECT_EQ(child->Border(), 2);
    EXPECT_EQ(child->Image(), FreshView(*child));  // one outline per tile, at the new place

    Box.IDRB_UnCropped->click();
    // Back in uncropped mode the step would change just the text again, as at the start, so the
    // applied 3 is due to the animation.
    child->SetAnimating(true);
    Box.StepBorder(true);
    EXPECT_EQ(child->Border(), 3);
    child->SetAnimating(false);
}

// The text is parsed before anything is written, so the user finds it as typed after the error.
TEST_F(ToolboxTest, SpinStepWithBadTextChangesNothing)
{
    auto child = NewChild();
    AddFrames(*child, 1, 10, 10);
    Box.IDED_Border->setText("two");
    QTest::mouseClick(Box.IDSB_Border, Qt::LeftButton, {}, QPoint(7, 3));
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Errors[0], "'two' is not a valid integer value.");
    EXPECT_EQ(Box.IDED_Border->text(), "two");
}

// If the repeat went on after a failure, a held button would bring up one error box after another.
// The failing step therefore ends the press: no half counts as pressed and the timer stops.
TEST_F(ToolboxTest, HeldSpinThatFailsStopsRepeating)
{
    auto child = NewChild();
    AddFrames(*child, 1, 10, 10);
    Box.IDED_Border->setText("bad");
    QTest::mousePress(Box.IDSB_Border, Qt::LeftButton, {}, QPoint(7, 3));
    // The handler is called directly instead of waiting for the timer. The press itself has not
    // stepped yet, so this is the first step to fail.
    Box.IDSB_Border->RepeatTimerTimer();  // the first repeat, 400 ms on
    EXPECT_EQ(Errors.size(), 1u);
    EXPECT_EQ(Box.IDSB_Border->Pressed(), TSpinButton::THalf::None);
    EXPECT_FALSE(Box.IDSB_Border->RepeatTimer().isActive());
    QTest::mouseRelease(Box.IDSB_Border, Qt::LeftButton, {}, QPoint(7, 3));
    EXPECT_EQ(Errors.size(), 1u);  // the release clicks nothing more
}

// Outlines are drawn into the existing view and taken out again, without rebuilding it. Comparing
// with a fresh build shows that no old outline is left and no new one is missing.
TEST_F(ToolboxTest, PreviewSetErasesAndRedrawsOutlinesOnce)
{
    auto child = NewChild();
    AddFrames(*child, 5, 16, 12);
    const Bitmap uncropped = child->Image();

    Box.IDRB_Preview->click();
    EXPECT_EQ(child->Image(), FreshView(*child));
    // Guards the comparison above, which would also hold if preview drew no outlines at all.
    EXPECT_NE(child->Image(), uncropped);

    Box.IDED_Border->setText("3");
    Box.IDPB_SetClick();
    EXPECT_EQ(child->Border(), 3);
    EXPECT_EQ(child->Image(), FreshView(*child));

    // Explicit rectangle, switched on by Use Border (which clicks Set).
    Box.IDED_X->setText("2");
    Box.IDED_Width->setText("9");
    // setChecked is enough here, as the reaction follows the change of state. It applies the typed
    // X and Width along with the switch.
    Box.IDCH_UseBorder->setChecked(false);
    EXPECT_FALSE(child->UseBorder());
    EXPECT_EQ(child->Image(), FreshView(*child));

    // Back to uncropped: the outlines go and the pixels are as they were.
    Box.IDRB_UnCropped->click();
    EXPECT_EQ(child->Image(), uncropped);
}

// After a failed apply the window's rectangle and the drawn outlines disagree: CropX is 4, but the
// outlines still stand at X = 0. Erasing must use the rectangle they were drawn with, or stale
// lines would stay in the view.
TEST_F(ToolboxTest, PreviewOutlinesSurviveAFailedApplyAndALeaveRule)
{
    auto child = NewChild();
    AddFrames(*child, 3, 16, 16);
    Box.IDCH_UseBorder->setChecked(false);
    Box.IDED_Width->setText("8");
    Box.IDED_Height->setText("8");
    Box.IDRB_Preview->click();
    ASSERT_EQ(child->Image(), FreshView(*child));

    // X goes in, the bad interval stops the apply before the outlines move.
    Box.IDED_X->setText("4");
    Box.IDED_Interval->setText("soon");
    QTest::keyClick(Box.IDED_Interval, Qt::Key_Return);
    ASSERT_EQ(Errors.size(), 1u);
    EXPECT_EQ(child->CropX(), 4);
    // A leave rule that falls back on the window's rectangle must not lose
    // the rectangle the outlines were drawn with.
    Box.IDED_Y->setText("?");
    Leave(Box.IDED_Y);
    // "?" is replaced by the window's crop top, which is still 0.
    EXPECT_EQ(Box.IDED_Y->text(), "0");
    ASSERT_EQ(Errors.size(), 2u);  // its Set hits the interval again

    Box.IDED_Interval->setText("25");
    Box.IDPB_SetClick();
    // The successful Set erased the outlines at X = 0 and drew them at X = 4; a mix of the two
    // would differ from the fresh view.
    EXPECT_EQ(child->Image(), FreshView(*child));
}

// Rebuilding depends on the view mode and on FNoInRowChanged; the host's count of image changes
// tells whether a Set drew anything.
TEST_F(ToolboxTest, SetRebuildsTheViewOnlyWhenItMust)
{
    auto child = NewChild();
    AddFrames(*child, 4, 8, 8);

    // Uncropped with No in row unchanged: the settings go in, nothing is drawn.
    Box.IDED_Border->setText("2");
    int before = Host.ImageChanges;
    Box.IDPB_SetClick();
    EXPECT_EQ(child->Border(), 2);
    EXPECT_EQ(Host.ImageChanges, before);

    // A changed No in row rebuilds once and clears the flag.
    Box.IDED_NoInRow->setText("2");
    EXPECT_TRUE(Box.FNoInRowChanged);
    Box.IDPB_SetClick();
    EXPECT_FALSE(Box.FNoInRowChanged);
    // Four 8 by 8 frames at two per row make two rows, so the view is 2 * 8 = 16 pixels each way.
    EXPECT_EQ(child->Image().Width(), 16);
    EXPECT_EQ(child->Image().Height(), 16);

    // Cropped: every Set rebuilds.
    Box.IDRB_Cropped->click();
    // A border of 2 takes 4 pixels off each tile's width, 8 - 4 = 4.
    EXPECT_EQ(child->Image().Width(), 8);  // 2 tiles of 4
    before = Host.ImageChanges;
    Box.IDPB_SetClick();
    EXPECT_GT(Host.ImageChanges, before);
}

// The flag belongs to the toolbox and not to a window. It is set while typing for A, survives the
// switch, and is used up by B's Set.
TEST_F(ToolboxTest, FNoInRowChangedIsOneFlagForAllWindows)
{
    auto a = NewChild("A");
    AddFrames(*a, 3, 8, 8);
    Box.IDED_NoInRow->setText("1");
    auto b = NewChild("B");  // binding B keeps the flag
    AddFrames(*b, 3, 8, 8);
    EXPECT_TRUE(Box.FNoInRowChanged);
    // Binding B replaced the typed 1 with B's own value, so the rebuild happens with an unchanged
    // number per row.
    Box.IDPB_SetClick();  // B's own 7: a rebuild all the same
    EXPECT_FALSE(Box.FNoInRowChanged);
    EXPECT_EQ(b->NoInRow(), 7);
}

// What marks a window is the user's change to a field or check box, not the transfer. Choosing a
// view mode does not mark it either. Setting a text to what it already holds causes no change
// signal, so that row stays unmarked.
TEST_F(ToolboxTest, ModifiedFlag)
{
    struct Case {
        const char* Name;
        std::function<void(TToolBox&)> Action;
        bool Modified;
    };
    const Case cases[] = {
        {"fill", [](TToolBox& b) { b.TransferData(false); }, false},
        {"apply alone", [](TToolBox& b) { b.TransferData(true); }, false},
        {"Set alone", [](TToolBox& b) { b.IDPB_SetClick(); }, false},
        {"view mode button", [](TToolBox& b) { b.IDRB_Cropped->click(); }, false},
        {"No in row typed", [](TToolBox& b) { b.IDED_NoInRow->setText("3"); }, true},
        {"Border typed", [](TToolBox& b) { b.IDED_Border->setText("1"); }, true},
        {"X typed", [](TToolBox& b) { b.IDED_X->setText("1"); }, true},
        {"Y typed", [](TToolBox& b) { b.IDED_Y->setText("1"); }, true},
        {"Width typed", [](TToolBox& b) { b.IDED_Width->setText("2"); }, true},
        {"Height typed", [](TToolBox& b) { b.IDED_Height->setText("2"); }, true},
        {"Interval typed", [](TToolBox& b) { b.IDED_Interval->setText("40"); }, true},
        {"Loop clicked", [](TToolBox& b) { b.IDCB_Loop->click(); }, true},
        {"Use Border clicked", [](TToolBox& b) { b.IDCH_UseBorder->click(); }, true},
        {"text set to what it holds", [](TToolBox& b) { b.IDED_X->setText(b.IDED_X->text()); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto child = NewChild();
        AddFrames(*child, 2, 8, 8);
        // Cleared after the frames are in, so the result depends on the row's action alone.
        Internals(*child).FModified = false;
        c.Action(Box);
        EXPECT_EQ(child->Modified(), c.Modified);
        EXPECT_TRUE(Errors.empty());
    }
}

// While a tiled import is pending the window's view holds the bitmap being
// imported and the window has no frames yet: no reaction of the toolbox may
// touch it. The import's OK applies the fields afterwards.
TEST_F(ToolboxTest, ReactionsLeaveAWindowWithAPendingImportAlone)
{
    struct Case {
        const char* Name;
        std::function<void(TToolBox&)> Action;
    };
    const Case cases[] = {
        {"Set", [](TToolBox& b) { b.IDPB_Set->click(); }},
        {"Cropped", [](TToolBox& b) { b.IDRB_Cropped->click(); }},
        {"Preview", [](TToolBox& b) { b.IDRB_Preview->click(); }},
        {"Enter in No in row",
         [](TToolBox& b) {
             b.IDED_NoInRow->setText("3");
             QTest::keyClick(b.IDED_NoInRow, Qt::Key_Return);
         }},
        {"Enter in Border", [](TToolBox& b) { QTest::keyClick(b.IDED_Border, Qt::Key_Enter); }},
        {"Use Border", [](TToolBox& b) { b.IDCH_UseBorder->click(); }},
        {"Loop", [](TToolBox& b) { b.IDCB_Loop->click(); }},
        {"Interval typed", [](TToolBox& b) { b.IDED_Interval->setText("40"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        auto child = NewChild();
        // BeginImport's state: the bitmap is the view's picture.
        Bitmap tiled(64, 32, 0xFF204060u);
        // One odd pixel makes the picture uneven, so a partly redrawn view does not pass for the
        // original.
        tiled.SetPixel(5, 7, 0xFF000000u);
        Internals(*child).FImage = tiled;
        Internals(*child).FImportPending = true;
        // A raised flag makes an ordinary Set rebuild the view, even in uncropped mode. Setting it
        // here gives the row's action a reason to redraw, which the pending import has to
        // overrule.
        Box.FNoInRowChanged = true;

        c.Action(Box);

        // The window must still hold the picture and the defaults it was created with: 7 in a row,
        // uncropped, Use Border on, interval 25.
        EXPECT_EQ(child->Image(), tiled);
        EXPECT_FALSE(child->Modified());
        EXPECT_EQ(child->NoInRow(), 7);
        EXPECT_EQ(child->ViewMode(), 0);
        EXPECT_TRUE(child->UseBorder());
        EXPECT_EQ(child->Interval(), 25);
        EXPECT_TRUE(Errors.empty());
        Errors.clear();
        // A fill is allowed during the import since it writes to the fields alone; it undoes what
        // the row typed or clicked.
        Box.TransferData(false);
    }

    // The OK of the import applies what the toolbox holds.
    auto child = NewChild();
    Internals(*child).FImportPending = true;
    // While the import is pending, the click and the text below change the toolbox but not the
    // window. They wait there until the transfer that follows the end of the import.
    Box.IDRB_Cropped->click();
    Box.IDED_NoInRow->setText("3");
    EXPECT_EQ(child->ViewMode(), 0);
    Internals(*child).FImportPending = false;
    Box.TransferData(true);
    EXPECT_EQ(child->ViewMode(), 1);
    EXPECT_EQ(child->NoInRow(), 3);
}

// A mode button applies the other fields too, which is how the typed border arrives. Clicking the
// checked button again changes no state and so starts no rebuild.
TEST_F(ToolboxTest, ViewModeButtonAppliesEverything)
{
    auto child = NewChild();
    AddFrames(*child, 2, 8, 8);
    Box.IDED_Border->setText("1");
    Box.IDRB_Cropped->click();
    EXPECT_EQ(child->ViewMode(), 1);
    EXPECT_EQ(child->Border(), 1);
    const int before = Host.ImageChanges;
    Box.IDRB_Cropped->click();  // already checked: nothing
    EXPECT_EQ(Host.ImageChanges, before);
}

TEST_F(ToolboxTest, EnterRunsTheLeaveRuleSetAndSelectsTheText)
{
    auto child = NewChild();
    AddFrames(*child, 2, 20, 20);
    Box.IDED_Border->setText("50");
    QTest::keyClick(Box.IDED_Border, Qt::Key_Return);
    // The rule runs before the Set: 50 is first cut to 20 / 2 - 1 = 9, and that value is applied
    // and selected for retyping.
    EXPECT_EQ(Box.IDED_Border->text(), "9");
    EXPECT_EQ(child->Border(), 9);
    EXPECT_EQ(Box.IDED_Border->selectedText(), "9");

    Box.IDED_NoInRow->setText("1");
    QTest::keyClick(Box.IDED_NoInRow, Qt::Key_Enter);  // the keypad's Enter too
    EXPECT_EQ(child->NoInRow(), 1);
    // One frame per row stacks the two 20 pixel frames to a height of 40.
    EXPECT_EQ(child->Image().Height(), 40);
    EXPECT_TRUE(Errors.empty());
}

// The draw button works through a callback that gets the window and its current rectangle.
// Returning false drops the result; returning true fills the four fields and switches Use Border
// off, so the rectangle takes effect.
TEST_F(ToolboxTest, OutlineFillsTheRectangleAndSwitchesToIt)
{
    auto child = NewChild();
    AddFrames(*child, 2, 32, 24);
    EXPECT_FALSE(Box.IDPB_DrawRect->isEnabled());

    TRect seen;
    bool accept = false;
    // The callback refers to locals of this test and stays installed in the toolbox, so it may run
    // only while they are in scope.
    Box.SetOutlineCropRect([&](TChild& c, TRect& r) {
        EXPECT_EQ(&c, child.get());
        seen = r;
        if (accept)
            r = TRect{3, 4, 13, 20};
        return accept;
    });
    EXPECT_TRUE(Box.IDPB_DrawRect->isEnabled());

    Internals(*child).FModified = false;
    Box.IDPB_DrawRect->click();  // cancelled
    // With Use Border on and a border of 0, the rectangle offered is the whole 32 by 24 frame.
    EXPECT_EQ(seen, (TRect{0, 0, 32, 24}));
    EXPECT_EQ(Box.IDED_X->text(), "0");
    EXPECT_TRUE(Box.IDCH_UseBorder->isChecked());
    EXPECT_FALSE(child->Modified());

    accept = true;
    Box.IDPB_DrawRect->click();
    EXPECT_EQ(Box.IDED_X->text(), "3");
    EXPECT_EQ(Box.IDED_Y->text(), "4");
    // The rectangle holds edges and the fields hold sizes: 13 - 3 = 10 wide and 20 - 4 = 16 high.
    EXPECT_EQ(Box.IDED_Width->text(), "10");
    EXPECT_EQ(Box.IDED_Height->text(), "16");
    EXPECT_FALSE(Box.IDCH_UseBorder->isChecked());
    EXPECT_TRUE(Box.IDED_X->isEnabled());
    EXPECT_FALSE(child->UseBorder());
    EXPECT_EQ(child->GetCropRect(), (TRect{3, 4, 13, 20}));
    EXPECT_TRUE(child->Modified());
    EXPECT_TRUE(Errors.empty());
}

TEST_F(ToolboxTest, StayOnTop)
{
    // Qt hides a visible widget when its window flags change, so the toolbox has to show itself
    // again. It is visible from the start to let the test notice if that is forgotten.
    Box.show();
    Box.SetStayOnTop(true);
    EXPECT_TRUE(Box.Stayontop->isChecked());
    EXPECT_TRUE(Box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Box.isVisible());  // re-creating the window does not hide it

    Box.StayontopClick();
    EXPECT_FALSE(Box.Stayontop->isChecked());
    EXPECT_FALSE(Box.windowFlags() & Qt::WindowStaysOnTopHint);
    Box.StayontopClick();
    Box.StayontopClick();  // twice: normal again
    EXPECT_FALSE(Box.StayOnTop());
    EXPECT_FALSE(Box.windowFlags() & Qt::WindowStaysOnTopHint);

    Box.Stayontop->trigger();  // the menu item as the user chooses it
    EXPECT_TRUE(Box.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Box.isVisible());
}

// Closing by the button or by the window frame merely hides the toolbox. It stays bound and keeps
// a typed value that was not applied.
TEST_F(ToolboxTest, CloseHidesAndKeepsValues)
{
    auto child = NewChild();
    Box.show();
    Box.IDED_Border->setText("3");
    QTest::mouseClick(Box.IDPB_Close, Qt::LeftButton);
    EXPECT_FALSE(Box.isVisible());
    EXPECT_EQ(Box.IDED_Border->text(), "3");
    Box.show();
    Box.close();  // the close box
    EXPECT_FALSE(Box.isVisible());
    EXPECT_EQ(Box.FChild, child.get());
}

TEST_F(ToolboxTest, WindowFrame)
{
    EXPECT_EQ(Box.windowTitle(), "Toolbox");
    EXPECT_EQ(Box.size(), QSize(385, 241));
    EXPECT_EQ(Box.minimumSize(), Box.maximumSize());
    // A spin button that took the focus would make the edit lose it, and the leave rule would run
    // in the middle of a step.
    EXPECT_EQ(Box.IDSB_X->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(Box.IDPB_Close->text(), "&Close");
}

// --- the spin button widget on its own

class SpinButtonTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // At 19 pixels high, y = 3 falls in the upper half and y = 15 in the lower, which the two
        // points below rely on.
        Spin.resize(15, 19);
        Spin.show();
        QObject::connect(&Spin, &TSpinButton::UpClick, [this] { ++Up; });
        QObject::connect(&Spin, &TSpinButton::DownClick, [this] { ++Down; });
    }
    const QPoint UpHalf{7, 3};
    const QPoint DownHalf{7, 15};
    TSpinButton Spin;
    int Up = 0, Down = 0;
};

// A click counts on release, and only if the pointer is then over the half that was pressed. The
// right button and a disabled widget do nothing.
TEST_F(SpinButtonTest, ReleaseOverThePressedHalfClicksOnce)
{
    QTest::mouseClick(&Spin, Qt::LeftButton, {}, UpHalf);
    EXPECT_EQ(Up, 1);
    QTest::mouseClick(&Spin, Qt::LeftButton, {}, DownHalf);
    EXPECT_EQ(Down, 1);

    // Pressed on one half, released on the other or outside: no click.
    QTest::mousePress(&Spin, Qt::LeftButton, {}, UpHalf);
    QTest::mouseRelease(&Spin, Qt::LeftButton, {}, DownHalf);
    QTest::mousePress(&Spin, Qt::LeftButton, {}, DownHalf);
    QTest::mouseRelease(&Spin, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(Up, 1);
    EXPECT_EQ(Down, 1);

    QTest::mouseClick(&Spin, Qt::RightButton, {}, UpHalf);
    EXPECT_EQ(Up, 1);
    Spin.setEnabled(false);
    QTest::mouseClick(&Spin, Qt::LeftButton, {}, UpHalf);
    EXPECT_EQ(Up, 1);
}

// Calls the timer's handler by hand to check the sequence without waiting: nothing on the press,
// the first step after the long interval, then the short one.
TEST_F(SpinButtonTest, HeldHalfRepeatsAfter400ThenEvery100)
{
    QTest::mousePress(&Spin, Qt::LeftButton, {}, UpHalf);
    EXPECT_EQ(Up, 0);
    ASSERT_TRUE(Spin.RepeatTimer().isActive());
    EXPECT_EQ(Spin.RepeatTimer().interval(), 400);

    Spin.RepeatTimerTimer();
    EXPECT_EQ(Up, 1);
    EXPECT_EQ(Spin.RepeatTimer().interval(), 100);
    Spin.RepeatTimerTimer();
    EXPECT_EQ(Up, 2);

    // Pointer off the half: the repeat pauses, and comes back with it.
    QTest::mouseMove(&Spin, DownHalf);
    Spin.RepeatTimerTimer();
    EXPECT_EQ(Up, 2);
    QTest::mouseMove(&Spin, UpHalf);
    Spin.RepeatTimerTimer();
    EXPECT_EQ(Up, 3);

    QTest::mouseRelease(&Spin, Qt::LeftButton, {}, UpHalf);
    // The release counts as a click of its own even after repeats: three from the timer and one
    // from here.
    EXPECT_EQ(Up, 4);
    EXPECT_FALSE(Spin.RepeatTimer().isActive());
    EXPECT_EQ(Down, 0);
}

// Checks that the real timer drives the repeat, with two steps due about 400 + 100 = 500 ms after
// the press. The 5000 ms limit keeps a broken timer from hanging the test.
TEST_F(SpinButtonTest, RepeatComesFromTheEventLoop)
{
    QTest::mousePress(&Spin, Qt::LeftButton, {}, DownHalf);
    QElapsedTimer waited;
    waited.start();
    while (Down < 2 && waited.elapsed() < 5000)
        QTest::qWait(20);
    EXPECT_GE(Down, 2);
    // Released outside the button so that the release adds no click; the count taken next is
    // final.
    QTest::mouseRelease(&Spin, Qt::LeftButton, {}, QPoint(40, 40));
    const int held = Down;
    // 250 ms covers two repeat intervals of 100, so a timer still running would raise the count.
    QTest::qWait(250);
    EXPECT_EQ(Down, held);
}

}  // namespace
