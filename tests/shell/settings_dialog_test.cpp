/*
 * Checks the settings dialog and the step that puts changed settings into effect on open windows,
 * both against a fake main window. One table pairs the dialog's check boxes with environment flags
 * and captions, and the dialog tests loop over it to compare, flip and verify them. Those tests go
 * through a helper that queues the clicks first and then opens the dialog, because the opening
 * call returns only after the dialog closes. The fixture tests mostly skip the dialog: they change
 * the environment, call ApplyEnvironment and look at captions, lists, image pixels and hook calls.
 */
#include "tests/support/fake_main_window.h"
#include "frameset/bitmap.h"
#include "shell/settings_dialog.h"

#include <QCheckBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <functional>

namespace {

// Holds pointers to members, not to objects, so one static table serves whatever dialog and
// environment a test builds: dlg.*e.Box gives the widget and env.*e.Setting the flag.
struct Expected {
    QCheckBox* TSettingsDlg::*Box;
    bool TEnvironment::*Setting;
    const char* Caption;
};
// The order matters: the layout test takes these rows as the boxes from top to bottom and measures
// each against the one before.
const Expected Boxes[] = {
    {&TSettingsDlg::IDCH_AutomaticSort, &TEnvironment::AutomaticSort, "Automatic &sorting of bitmaps"},
    {&TSettingsDlg::IDCH_ConfirmOnDelete, &TEnvironment::ConfirmOnDelete, "&Confirm on delete"},
    {&TSettingsDlg::IDCH_AutomaticLoadOnNew, &TEnvironment::AutomaticLoadOnNew, "Automatic load on '&New'"},
    {&TSettingsDlg::IDCH_AlwaysAnimateFullSequence, &TEnvironment::AnimateFullSequence,
     "Always &animate full sequence"},
    {&TSettingsDlg::IDCH_SaveDesktop, &TEnvironment::SaveDesktop, "Save &desktop on exit"},
    {&TSettingsDlg::IDCH_ToolboxAlwaysOnTop, &TEnvironment::ToolboxAlwaysOnTop, "&Toolbox always on top"},
    {&TSettingsDlg::IDCH_ShowWholeFilename, &TEnvironment::DisplayFullPath, "Display full &path in title bar"},
    {&TSettingsDlg::IDCH_ShowStatusBar, &TEnvironment::ShowStatusBar, "Show status &bar in child windows"},
    {&TSettingsDlg::IDCH_Hints, &TEnvironment::ShowHints, "Show hints at start up"},
};

// Runs `inside` while the dialog is modal, then returns what
// ExecuteEnvironmentOptions returned.
bool RunDialog(TSettingsDlg& dlg, FakeMainWindow& main, const TApplySettingsHooks& hooks,
               std::function<void()> inside)
{
    // A zero timer fires only once an event loop runs, which here is the dialog's own, so it must
    // be set before the blocking call below. Capturing by reference works because this function
    // stays on the stack until the dialog closes. `inside` has to close the dialog, or the call
    // does not return.
    QTimer::singleShot(0, &dlg, [&] { inside(); });
    return ExecuteEnvironmentOptions(dlg, main, hooks);
}

TEST(SettingsDialog, NineBoxesInOrderWithButtons)
{
    TEnvironment env;
    TSettingsDlg dlg(env);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Environment Options"));
    // The design size, wider only where a caption needs it.
    EXPECT_GE(dlg.width(), 230);
    EXPECT_EQ(dlg.height(), 298);
    int lastY = -1;
    for (const Expected& e : Boxes) {
        QCheckBox* box = dlg.*e.Box;
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), QString::fromUtf8(e.Caption));
        // Readable whole with the fonts installed: not narrower than it asks
        // for, and inside the dialog.
        EXPECT_GE(box->width(), box->sizeHint().width()) << e.Caption;
        EXPECT_GE(box->height(), box->sizeHint().height()) << e.Caption;
        // QRect::right() is x + width - 1, so in a dialog 230 wide the last column a box may touch
        // is 229.
        EXPECT_LE(box->geometry().right(), dlg.width() - 1) << e.Caption;
        // The first box has no row above it, which the -1 start value marks. Later rows sit
        // exactly 24 pixels apart, so the ninth is 8 * 24 = 192 below the first.
        if (lastY >= 0) {
            EXPECT_EQ(box->y() - lastY, 24) << e.Caption;
        }
        lastY = box->y();
    }
    EXPECT_EQ(dlg.IDOK->text(), QStringLiteral("&OK"));
    EXPECT_EQ(dlg.IDPB_Cancel->text(), QStringLiteral("&Cancel"));
    // After the loop lastY holds the top of the last box, so the button has to start lower than
    // that.
    EXPECT_GT(dlg.IDOK->y(), lastY);
}

TEST(SettingsDialog, CancelChangesNothingAndNextShowReloads)
{
    FakeMainWindow main;
    main.Env.AutomaticSort = true;  // one off-default value among the rest
    TChild* child = main.CreateChild(QStringLiteral("NONAME1"));
    // Both hooks add to one counter, so a single zero check covers the two of them.
    int hookCalls = 0;
    TApplySettingsHooks hooks{[&] { ++hookCalls; }, [&](TChild*, bool) { ++hookCalls; }};

    TSettingsDlg dlg(main.Env);
    // A copy taken before the dialog opens, to compare with whatever main.Env holds afterwards.
    const TEnvironment before = main.Env;
    bool shownAsSettings = true;
    const bool ok = RunDialog(dlg, main, hooks, [&] {
        for (const Expected& e : Boxes) {
            // Compared before the same box is flipped on the next line. The results are gathered
            // in one flag and checked after the dialog has closed.
            shownAsSettings = shownAsSettings && (dlg.*e.Box)->isChecked() == before.*e.Setting;
            (dlg.*e.Box)->setChecked(!(dlg.*e.Box)->isChecked());
        }
        dlg.IDPB_Cancel->click();
    });
    EXPECT_FALSE(ok);
    EXPECT_TRUE(shownAsSettings);
    for (const Expected& e : Boxes)
        EXPECT_EQ(main.Env.*e.Setting, before.*e.Setting) << e.Caption;
    EXPECT_EQ(hookCalls, 0);
    EXPECT_EQ(child->Caption(), QStringLiteral("NONAME1"));

    // Shown again, the boxes show the settings, not what was clicked.
    bool reloaded = true;
    // The same dialog object is opened again. Its boxes were left flipped by the first run, so
    // they match main.Env only if showing the dialog loads them anew.
    RunDialog(dlg, main, hooks, [&] {
        for (const Expected& e : Boxes)
            reloaded = reloaded && (dlg.*e.Box)->isChecked() == main.Env.*e.Setting;
        dlg.reject();  // closing the window any other way is no OK either
    });
    EXPECT_TRUE(reloaded);
    EXPECT_EQ(hookCalls, 0);
}

TEST(SettingsDialog, OkCopiesEveryBox)
{
    FakeMainWindow main;
    const TEnvironment before = main.Env;
    TSettingsDlg dlg(main.Env);
    // No hooks are given, so the OK path has to work without them.
    const bool ok = RunDialog(dlg, main, {}, [&] {
        // Flipping, rather than setting to true, makes every box differ from its start value
        // whatever the default is, so a box that is not copied shows up.
        for (const Expected& e : Boxes)
            (dlg.*e.Box)->setChecked(!(dlg.*e.Box)->isChecked());
        dlg.IDOK->click();
    });
    EXPECT_TRUE(ok);
    for (const Expected& e : Boxes)
        EXPECT_EQ(main.Env.*e.Setting, !(before.*e.Setting)) << e.Caption;
}

// Members are destroyed in reverse order, so Main and its windows go before Dir deletes the frame
// files.
class ApplySettingsTest : public ::testing::Test {
protected:
    // A frame file of 4 by 4 pixels in one colour, named name.bmp.
    QString Frame(const QString& name, uint32_t colour)
    {
        const QString path = Dir.filePath(name + QStringLiteral(".bmp"));
        Bitmap(4, 4, colour).SaveToFile(path);
        return path;
    }
    // Frames lie side by side in the child's image, 4 pixels each. Index 2 samples x = 9, y = 1,
    // inside the tile that covers columns 8 to 11.
    static uint32_t TileColour(const TChild* child, int index) { return child->Image().Pixel(index * 4 + 1, 1); }

    QTemporaryDir Dir;
    FakeMainWindow Main;
};

TEST_F(ApplySettingsTest, DisplayFullPathWithTwoWindows)
{
    TChild* saved = Main.CreateChild(QStringLiteral("NONAME1"));
    saved->SetFileName(QStringLiteral("/art/walk.qrn"));
    // This window gets no file name, so its caption must stay the same whether full paths are on
    // or off.
    TChild* fresh = Main.CreateChild(QStringLiteral("NONAME2"));
    ASSERT_EQ(saved->Caption(), QStringLiteral("walk"));

    Main.Env.DisplayFullPath = true;
    ApplyEnvironment(Main.Env, Main.Children(), {});
    EXPECT_EQ(saved->Caption(), QStringLiteral("/art/walk.qrn"));
    EXPECT_EQ(fresh->Caption(), QStringLiteral("NONAME2"));

    Main.Env.DisplayFullPath = false;
    ApplyEnvironment(Main.Env, Main.Children(), {});
    EXPECT_EQ(saved->Caption(), QStringLiteral("walk"));
    EXPECT_EQ(fresh->Caption(), QStringLiteral("NONAME2"));
}

TEST_F(ApplySettingsTest, AutomaticSortSortsClearsSelectionAndRedrawsEveryList)
{
    const uint32_t red = 0xFFFF0000u, green = 0xFF00FF00u, blue = 0xFF0000FFu;
    TChild* first = Main.CreateChild(QStringLiteral("NONAME1"));
    // Added in the order c, A, b, each in its own colour, so the pixel checks can tell whether the
    // image was redrawn in the order of the sorted names.
    first->AddBitmapFiles({Frame("c", blue), Frame("A", red), Frame("b", green)});
    TChild* second = Main.CreateChild(QStringLiteral("NONAME2"));
    second->AddBitmapFiles({Frame("b", green), Frame("A", red)});
    first->SelectRow(0, true);
    first->UpdateButtons();
    // Delete has to be enabled first, or finding it disabled after the sort would prove nothing.
    ASSERT_TRUE(first->Buttons().Delete);
    ASSERT_EQ(TileColour(first, 0), blue);

    Main.Env.AutomaticSort = true;
    ApplyEnvironment(Main.Env, Main.Children(), {});

    EXPECT_EQ(first->List().Text(0), QStringLiteral("A"));
    EXPECT_EQ(first->List().Text(1), QStringLiteral("b"));
    EXPECT_EQ(first->List().Text(2), QStringLiteral("c"));
    EXPECT_EQ(first->List().SelCount(), 0);
    EXPECT_FALSE(first->Buttons().Delete);
    EXPECT_EQ(TileColour(first, 0), red);
    EXPECT_EQ(TileColour(first, 1), green);
    EXPECT_EQ(TileColour(first, 2), blue);
    EXPECT_EQ(second->List().Text(0), QStringLiteral("A"));
    EXPECT_EQ(TileColour(second, 0), red);
    EXPECT_EQ(TileColour(second, 1), green);

    // Later rows go to their sorted place; leaving sorted mode keeps order.
    second->AddBitmapFiles({Frame("a2", blue)});
    // The list held A and b, so a2 lands between them at row 1 and not at the end.
    EXPECT_EQ(second->List().Text(1), QStringLiteral("a2"));
    Main.Env.AutomaticSort = false;
    ApplyEnvironment(Main.Env, Main.Children(), {});
    EXPECT_FALSE(second->List().Sorted());
    // The order stays A, a2 and does not go back to the order of adding, which began with b.
    EXPECT_EQ(second->List().Text(0), QStringLiteral("A"));
    EXPECT_EQ(second->List().Text(1), QStringLiteral("a2"));
}

TEST_F(ApplySettingsTest, StatusBarsInChildOrderAndToolboxOnlyWhenOn)
{
    TChild* a = Main.CreateChild(QStringLiteral("NONAME1"));
    TChild* b = Main.CreateChild(QStringLiteral("NONAME2"));
    Main.Focus(b);  // b is now first in the child order
    std::vector<std::pair<TChild*, bool>> bars;
    int toolbox = 0;
    // Each status bar call is recorded with its window and flag, so both the order and the values
    // can be checked.
    TApplySettingsHooks hooks{[&] { ++toolbox; }, [&](TChild* c, bool on) { bars.push_back({c, on}); }};

    Main.Env.ShowStatusBar = false;
    Main.Env.ToolboxAlwaysOnTop = false;
    ApplyEnvironment(Main.Env, Main.Children(), hooks);
    EXPECT_EQ(toolbox, 0) << "turning the switch off leaves the toolbox alone";
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_EQ(bars[0], std::make_pair(b, false));
    EXPECT_EQ(bars[1], std::make_pair(a, false));

    bars.clear();
    Main.Env.ShowStatusBar = true;
    Main.Env.ToolboxAlwaysOnTop = true;
    ApplyEnvironment(Main.Env, Main.Children(), hooks);
    // The counter was still 0 after the first call, so 1 means a single toolbox call although two
    // windows are open.
    EXPECT_EQ(toolbox, 1);
    ASSERT_EQ(bars.size(), 2u);
    EXPECT_TRUE(bars[0].second && bars[1].second);
}

// Joins the two halves: a click in the dialog must reach the environment and then the caption of a
// window that is already open.
TEST_F(ApplySettingsTest, OkInDialogAppliesToOpenWindows)
{
    TChild* child = Main.CreateChild(QStringLiteral("NONAME1"));
    child->SetFileName(QStringLiteral("/art/run.qrn"));
    TSettingsDlg dlg(Main.Env);
    RunDialog(dlg, Main, {}, [&] {
        dlg.IDCH_ShowWholeFilename->setChecked(true);
        dlg.IDOK->click();
    });
    EXPECT_TRUE(Main.Env.DisplayFullPath);
    EXPECT_EQ(child->Caption(), QStringLiteral("/art/run.qrn"));
}

}  // namespace
