/*
 * Drives TMainForm through its commands, close requests and drops, and checks the menus, status
 * panels, child windows, toolbox and settings file that result. Tests reach a child's private
 * fields through Internals to build a situation directly; such writes do not refresh the form, so
 * UpdateMenuItems or Activate follows where menus or panels are checked. ScriptedDialogs stands in
 * for message and file dialogs: answers are queued before the action, and the recorded messages
 * and requests are read after it. The last tests let the form be destroyed before they read its
 * settings file.
 */
#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/progress_dialog.h"
#include "shell/main_window.h"
#include "shell/settings_dialog.h"
#include "tests/support/scripted_dialogs.h"
#include "toolbox/toolbox.h"

#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QToolBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QProgressBar>
#include <QScrollArea>
#include <QUrl>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <deque>
#include <map>

namespace {

// n frames of w by h, as an add would leave them.
void AddFrames(TChild& child, int n, int w = 8, int h = 6)
{
    // The set takes its size from the first add; a later call with another w and h would size the
    // new bitmaps differently but leave these two fields alone.
    if (child.FrameCount() == 0) {
        Internals(child).FFrameWidth = w;
        Internals(child).FFrameHeight = h;
    }
    for (int i = 0; i < n; ++i) {
        // Numbering goes on from the present count, so a set of two frames gets frame2 next and
        // names do not repeat across calls.
        const QString name = QString("frame%1").arg(child.FrameCount());
        auto frame = TXBitmap::CreateNamed(&child, name);
        frame->SetSize(w, h, 0xFF3366CCu);
        Internals(child).FList.Add(std::move(frame));
        // The list and the count are separate fields and must grow together. FModified is left
        // alone, so a test that wants a changed set has to say so itself.
        ++Internals(child).FFrameCount;
    }
}

class MainWindowTest : public ::testing::Test {
protected:
    MainWindowTest() : scoped(&dialogs)
    {
        form.show();
        // EXPECT and not ASSERT, because ASSERT returns from the function and a constructor does
        // not allow that.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    // The body runs before the members are destroyed, so the form and its children still exist
    // while their flags are cleared.
    ~MainWindowTest() override
    {
        // Nothing asks questions while the fixture tears down.
        for (TChild* c : form.Children())
            Internals(*c).FModified = false;
    }

    void Activate(TChild* child)
    {
        // Activating the window alone does not cover fields changed through Internals beforehand,
        // hence the explicit update that follows.
        form.MdiArea()->setActiveSubWindow(form.FrameOf(child));
        form.UpdateMenuItems();
    }

    std::vector<QString> MenuTitles() const
    {
        std::vector<QString> titles;
        for (QMenu* m : form.MenuBarMenus())
            titles.push_back(m->title());
        return titles;
    }

    // The order of these three matters. The script is installed before the form is built and
    // outlives it, so a question asked while the form starts or ends still reaches the script and
    // not a real dialog that would wait for a user.
    ScriptedDialogs dialogs;
    ScopedDialogs scoped;
    TMainForm form;
};

TEST_F(MainWindowTest, StartsWithCaptionAndTheEnabledStatesOfTheTables)
{
    EXPECT_EQ(form.windowTitle(), "Quarn version 2.00");
    // Before UpdateMenuItems first runs only the Tools menu's Toolbox item
    // differs from its tool button.
    TMainForm fresh;
    EXPECT_TRUE(fresh.IDMI_Toolbox->isEnabled());
    EXPECT_FALSE(fresh.IDTB_Toolbox->isEnabled());
    for (QAction* a : {fresh.IDMB_New, fresh.IDMB_Open, fresh.IDMI_Import, fresh.IDMB_Exit, fresh.asdf,
                       fresh.IDMI_EnvironmentOptions, fresh.IDMI_Help, fresh.IDMI_Hints, fresh.IDMB_About,
                       fresh.ToolButton1, fresh.IDTB_Open, fresh.IDTB_About})
        EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
    for (QAction* a : {fresh.IDMB_Add, fresh.IDMB_Save, fresh.IDMB_SaveAs, fresh.IDMB_SaveAll, fresh.IDMB_Export,
                       fresh.IDMB_Cascade, fresh.IDMB_TileV, fresh.IDMB_TileH, fresh.IDMB_Arrange,
                       fresh.IDMB_Minimize, fresh.IDTB_Add, fresh.IDTB_Save, fresh.IDTB_Animate})
        EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

    EXPECT_EQ(fresh.IDMB_New->shortcut(), QKeySequence("Ctrl+N"));
    EXPECT_EQ(fresh.IDMB_Add->shortcut(), QKeySequence("Ctrl+A"));
    EXPECT_EQ(fresh.IDMB_Export->shortcut(), QKeySequence("Ctrl+E"));
    // Export Animation follows Export, with a mnemonic and no shortcut.
    const QList<QAction*> file = fresh.IDMI_File->actions();
    // Export must not be the last entry, or the index one past it would run off the end of the
    // list.
    ASSERT_LT(file.indexOf(fresh.IDMB_Export) + 1, file.size());
    EXPECT_EQ(file[file.indexOf(fresh.IDMB_Export) + 1], fresh.IDMB_ExportAnimation);
    EXPECT_EQ(fresh.IDMB_ExportAnimation->text(), "Export Ani&mation...");
    EXPECT_TRUE(fresh.IDMB_ExportAnimation->shortcut().isEmpty());
    EXPECT_FALSE(fresh.IDMB_ExportAnimation->isEnabled());
    EXPECT_TRUE(fresh.IDMB_SaveAs->shortcut().isEmpty());
    EXPECT_EQ(fresh.IDTB_About->statusTip(), "About Quarn...");
    EXPECT_TRUE(fresh.ToolButton1->statusTip().isEmpty());
}

// The enabled states and status bar texts of UpdateMenuItems, one row per
// situation.
struct MenuCase {
    const char* Name;
    std::function<void(TMainForm&)> Setup;
    // One flag may stand for several actions: Add also covers Toolbox, Save As and Export, and
    // Window covers the five commands that arrange or minimize windows. ExportAnimation is false
    // during a pending import even when the set has frames.
    bool Add, Save, Animate, SaveAll, Window;
    bool ExportAnimation;  // a frame set with at least one frame
    // Five texts in panel order: modified mark, name, number of bitmaps, width, height. An empty
    // text means the panel must be blank, not that it is left unchecked.
    std::vector<QString> Panels;
};

// The parameter is an index into MenuCases(), not the row itself, so the test body looks its row
// up again.
class UpdateMenuItemsTable : public MainWindowTest, public ::testing::WithParamInterface<int> {};

// The table is built on the first call and handed out by reference, so the range, the test names
// and the test body read the same rows.
const std::vector<MenuCase>& MenuCases()
{
    static const std::vector<MenuCase> cases = {
        {"no child", [](TMainForm&) {}, false, false, false, false, false, false, {"", "", "", "", ""}},
        {"zero frames", [](TMainForm& f) { f.CreateChild("NONAME1"); }, true, false, false, false, true, false,
         {"", "NONAME1", "", "", ""}},
        {"one frame",
         [](TMainForm& f) {
             // A single modified frame can be saved but not animated: Animate needs at least two
             // frames, as the next row shows.
             TChild* c = f.CreateChild("NONAME1");
             AddFrames(*c, 1, 16, 12);
             Internals(*c).FModified = true;
         },
         true, true, false, true, true, true,
         {"Modified", "NONAME1", "Nr of bitmaps: 1", "Bitmap Width: 16", "Bitmap Height: 12"}},
        {"two frames",
         [](TMainForm& f) {
             // Nothing is modified, so Save and Save All are off, yet Save As and Export stay on
             // because they follow Add.
             TChild* c = f.CreateChild("walk");
             AddFrames(*c, 2, 32, 24);
         },
         true, false, true, false, true, true,
         {"", "walk", "Nr of bitmaps: 2", "Bitmap Width: 32", "Bitmap Height: 24"}},
        {"import pending, not modified",
         [](TMainForm& f) {
             // A pending import turns off Add and the actions that follow it and blanks the name
             // panel, although the child is active and the window commands stay on.
             TChild* c = f.CreateChild("NONAME1");
             Internals(*c).FImportPending = true;
         },
         false, false, false, false, true, false, {"", "", "", "", ""}},
        {"import pending, modified",
         [](TMainForm& f) {
             // Save, Save All and Animate still go by the modified flag and the three frames,
             // while the import keeps Add and Export Animation off. The count and size panels are
             // filled; the modified mark and the name stay blank.
             TChild* c = f.CreateChild("NONAME1");
             AddFrames(*c, 3, 5, 7);
             Internals(*c).FModified = true;
             Internals(*c).FImportPending = true;
         },
         false, true, true, true, true, false, {"", "", "Nr of bitmaps: 3", "Bitmap Width: 5", "Bitmap Height: 7"}},
        {"only the inactive child modified",
         [](TMainForm& f) {
             // The second CreateChild makes NONAME2 active. Save looks at the active child and is
             // off; Save All looks at the others too and is on because of NONAME1.
             TChild* a = f.CreateChild("NONAME1");
             Internals(*a).FModified = true;
             f.CreateChild("NONAME2");
         },
         true, false, false, true, true, false, {"", "NONAME2", "", "", ""}},
    };
    return cases;
}

TEST_P(UpdateMenuItemsTable, EnabledStatesAndPanels)
{
    const MenuCase& c = MenuCases()[size_t(GetParam())];
    SCOPED_TRACE(c.Name);
    c.Setup(form);
    // Setup may have changed fields after CreateChild, so the states are worked out again before
    // they are read.
    form.UpdateMenuItems();

    for (QAction* a : {form.IDTB_Add, form.IDMB_Add, form.IDTB_Toolbox, form.IDMI_Toolbox, form.IDMB_SaveAs,
                       form.IDMB_Export})
        EXPECT_EQ(a->isEnabled(), c.Add) << a->text().toStdString();
    EXPECT_EQ(form.IDMB_Save->isEnabled(), c.Save);
    EXPECT_EQ(form.IDTB_Save->isEnabled(), c.Save);
    EXPECT_EQ(form.IDTB_Animate->isEnabled(), c.Animate);
    EXPECT_EQ(form.IDMB_SaveAll->isEnabled(), c.SaveAll);
    EXPECT_EQ(form.IDMB_ExportAnimation->isEnabled(), c.ExportAnimation);
    for (QAction* a : {form.IDMB_Cascade, form.IDMB_TileV, form.IDMB_TileH, form.IDMB_Arrange, form.IDMB_Minimize})
        EXPECT_EQ(a->isEnabled(), c.Window) << a->text().toStdString();
    // Never disabled.
    for (QAction* a : {form.IDMB_New, form.IDMB_Open, form.IDMI_Import, form.IDMB_Exit, form.asdf,
                       form.IDMI_EnvironmentOptions, form.IDMI_Help, form.IDMI_Hints, form.IDMB_About})
        EXPECT_TRUE(a->isEnabled());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(form.PanelText(i), c.Panels[size_t(i)]) << "panel " << i;
}

// The end of the range is exclusive and comes from the table's size, so a new row becomes a new
// test without a change here.
INSTANTIATE_TEST_SUITE_P(Cases, UpdateMenuItemsTable, ::testing::Range(0, int(MenuCases().size())),
                         [](const auto& info) {
                             std::string name = MenuCases()[size_t(info.param)].Name;
                             // Test names may hold letters, digits and underscores. \"import
                             // pending, modified\" becomes import_pending__modified, with one
                             // underscore each for the comma and the space. Two rows whose names
                             // differ only in punctuation would collide. The cast is needed
                             // because isalnum is undefined for negative char values.
                             for (char& ch : name)
                                 if (!isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(MainWindowTest, ActiveChildFollowsTheWindowSystemAndClosingEmptiesThePanels)
{
    TChild* a = form.CreateChild("NONAME1");
    EXPECT_EQ(form.ActiveChild(), a);
    TChild* b = form.CreateChild("NONAME2");
    EXPECT_EQ(form.ActiveChild(), b);
    Activate(a);
    EXPECT_EQ(form.ActiveChild(), a);
    EXPECT_EQ(form.PanelText(1), "NONAME1");

    // The closed window was the active one, so the other has to take over, and the panels have to
    // follow without a call to UpdateMenuItems from the test.
    form.CloseChild(a);
    EXPECT_EQ(form.ActiveChild(), b);
    EXPECT_EQ(form.PanelText(1), "NONAME2");
    form.CloseChild(b);
    EXPECT_EQ(form.ActiveChild(), nullptr);
    EXPECT_TRUE(form.Children().empty());
    EXPECT_EQ(form.PanelText(1), "");
    EXPECT_FALSE(form.IDMB_Cascade->isEnabled());
}

TEST_F(MainWindowTest, ClosingTheInnerWindowClosesItsFrameAfterOneQuestion)
{
    TChild* kept = form.CreateChild("NONAME1");
    Internals(*kept).FModified = true;
    // The QPointer becomes null when the frame is destroyed, which tells a frame that is gone from
    // one that is merely hidden.
    QPointer<QMdiSubWindow> keptFrame = form.FrameOf(kept);
    dialogs.Answers = {TModalResult::Cancel};
    form.WindowOf(kept)->close();
    // Gives a delayed second question or a delayed close time to happen, so that the count of one
    // and the visible frame mean something.
    QTest::qWait(20);
    ASSERT_EQ(dialogs.Messages.size(), 1u);
    ASSERT_FALSE(keptFrame.isNull());
    EXPECT_TRUE(keptFrame->isVisible());
    EXPECT_TRUE(form.WindowOf(kept)->isVisible());

    dialogs.Answers = {TModalResult::No};
    form.WindowOf(kept)->close();
    // The frame may be deleted on a later turn of the event loop, so this polls instead of
    // checking once.
    QTRY_VERIFY(keptFrame.isNull());
    // Messages was not cleared, so two in all means one question for each of the two attempts.
    EXPECT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_TRUE(form.Children().empty());
}

TEST_F(MainWindowTest, ChildOrderIsTheOrderOfMostRecentActivation)
{
    TChild* a = form.CreateChild("A");
    TChild* b = form.CreateChild("B");
    TChild* c = form.CreateChild("C");
    // Creating a child activates it, so the newest stands first.
    EXPECT_EQ(form.Children(), (std::vector<TChild*>{c, b, a}));
    Activate(a);
    EXPECT_EQ(form.Children(), (std::vector<TChild*>{a, c, b}));
    Activate(b);
    EXPECT_EQ(form.Children(), (std::vector<TChild*>{b, a, c}));
    form.CloseChild(a);
    EXPECT_EQ(form.Children(), (std::vector<TChild*>{b, c}));
}

TEST_F(MainWindowTest, ActiveChildsMenuStandsAfterFileAndBeforeGroupThirty)
{
    const std::vector<QString> plain{"&File", "&Edit", "&View", "&Window", "&Tools", "&Help"};
    EXPECT_EQ(MenuTitles(), plain);

    TChild* a = form.CreateChild("A");
    const std::vector<QString> merged{"&File", "&Edit", "&View", "&Tools", "&Window", "&Tools", "&Help"};
    EXPECT_EQ(MenuTitles(), merged);
    // With a child open two menus are titled \"&Tools\", so titles cannot tell them apart. The
    // pointers show that index 3 is the child's menu and index 5 the form's own.
    EXPECT_EQ(form.MenuBarMenus()[3], form.WindowOf(a)->ChildMenu());
    EXPECT_EQ(form.MenuBarMenus()[5], form.MenuItem4);

    // Only the active child's menu is merged.
    TChild* b = form.CreateChild("B");
    EXPECT_EQ(MenuTitles(), merged);
    EXPECT_EQ(form.MenuBarMenus()[3], form.WindowOf(b)->ChildMenu());
    Activate(a);
    EXPECT_EQ(form.MenuBarMenus()[3], form.WindowOf(a)->ChildMenu());

    form.CloseChild(a);
    // Closing the active child must hand its place in the menu bar to the next active child's
    // menu, not leave a gap or a menu whose window is gone.
    EXPECT_EQ(form.MenuBarMenus()[3], form.WindowOf(b)->ChildMenu());
    form.CloseChild(b);
    EXPECT_EQ(MenuTitles(), plain);
}

TEST_F(MainWindowTest, WindowMenuListsTheOpenWindowsWithTheActiveOneChecked)
{
    form.CreateChild("NONAME1");
    form.CreateChild("NONAME2");
    // The window list is brought up to date when the menu is about to open. Emitting the signal
    // does that without popping up the menu.
    emit form.Window1->aboutToShow();
    std::map<QString, bool> listed;
    // Window entries are told from the arranging commands by being checkable. The map sorts by
    // text, so the order in the menu is not tested.
    for (QAction* a : form.Window1->actions())
        if (a->isCheckable())
            listed[a->text()] = a->isChecked();
    EXPECT_EQ(listed, (std::map<QString, bool>{{"&1 NONAME1", false}, {"&2 NONAME2", true}}));
}

TEST_F(MainWindowTest, AnimateKeepsItsPressedLookAcrossChildren)
{
    TChild* a = form.CreateChild("A");
    AddFrames(*a, 3);
    TChild* b = form.CreateChild("B");
    AddFrames(*b, 2);
    Activate(a);
    ASSERT_TRUE(form.IDTB_Animate->isEnabled());

    form.IDTB_Animate->trigger();
    EXPECT_TRUE(a->Animating());
    EXPECT_TRUE(form.IDTB_Animate->isChecked());

    Activate(b);
    EXPECT_TRUE(form.IDTB_Animate->isChecked());  // nothing but a click changes it
    // The click acts on the active child's own state and the pressed look follows from the
    // outcome. The button already looks pressed from A, yet B is at rest, so the click starts B
    // and the button stays pressed.
    form.IDTB_Animate->trigger();  // starts B, whose animation was stopped
    EXPECT_TRUE(b->Animating());
    EXPECT_TRUE(form.IDTB_Animate->isChecked());
    // B is running now, so the same click stops it and releases the button, while A runs on
    // untouched.
    form.IDTB_Animate->trigger();
    EXPECT_FALSE(b->Animating());
    EXPECT_FALSE(form.IDTB_Animate->isChecked());
    EXPECT_TRUE(a->Animating());
    a->SetAnimating(false);
}

// The five panels hold what UpdateMenuItems wrote, whatever the pointer
// rests on or was clicked: the buttons' hints never take the status bar.
TEST_F(MainWindowTest, ToolButtonHintsNeverHideTheStatusPanels)
{
    TChild* a = form.CreateChild("A");
    AddFrames(*a, 3);
    Activate(a);
    // The search stays with the bar's own children, so a label nested inside another widget would
    // not be counted as a panel.
    const QList<QLabel*> panels = form.statusBar()->findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_EQ(panels.size(), 5);
    // These are the ways a button's status tip could reach the status bar: the pointer entering
    // the widget, the action being hovered, and a real click.
    const struct {
        const char* Name;
        std::function<void(QAction*, QWidget*)> Do;
    } pointer[] = {
        {"rests on", [](QAction*, QWidget* w) {
             QEvent enter(QEvent::Enter);
             QCoreApplication::sendEvent(w, &enter);
         }},
        {"hovers", [](QAction* a, QWidget*) { a->hover(); }},
        {"clicks", [](QAction*, QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }},
    };
    for (QAction* button : {form.IDTB_Open, form.IDTB_Animate, form.IDTB_Toolbox, form.IDTB_About}) {
        QWidget* w = form.ToolBar1->widgetForAction(button);
        ASSERT_NE(w, nullptr);
        for (const auto& p : pointer) {
            SCOPED_TRACE(testing::Message() << p.Name << " " << button->statusTip().toStdString());
            // Open and About would show their dialogs.
            if ((button == form.IDTB_About || button == form.IDTB_Open) && std::string(p.Name) == "clicks")
                continue;
            p.Do(button, w);
            // A temporary message hides the ordinary widgets of a QStatusBar, so an empty message
            // and visible panels belong together.
            EXPECT_TRUE(form.statusBar()->currentMessage().isEmpty());
            for (QLabel* panel : panels)
                EXPECT_TRUE(panel->isVisible());
            EXPECT_EQ(form.PanelText(1), "A");
            EXPECT_EQ(form.PanelText(2), "Nr of bitmaps: 3");
        }
    }
    // The loop clicked Animate once, which left A running.
    a->SetAnimating(false);
}

TEST_F(MainWindowTest, TileCommandsArrangeSideBySideThenOneAboveTheOther)
{
    form.resize(900, 700);
    QTest::qWait(20);
    TChild* a = form.CreateChild("A");
    TChild* b = form.CreateChild("B");
    const QRect area = form.MdiArea()->viewport()->rect();

    // V divides the area by a vertical line: equal tops, full height, and widths that share the
    // area.
    form.IDMB_TileV->trigger();
    QRect ra = form.FrameOf(a)->geometry(), rb = form.FrameOf(b)->geometry();
    EXPECT_EQ(ra.top(), rb.top());
    EXPECT_EQ(ra.height(), area.height());
    // The sum must be exact, so a pixel left over from an odd width has to go to one of the
    // windows: 901 could be split as 450 and 451, not as 450 twice.
    EXPECT_EQ(ra.width() + rb.width(), area.width());
    EXPECT_FALSE(ra.intersects(rb));

    // H divides by a horizontal line. It starts from the side by side layout, so both position and
    // size have to be set anew.
    form.IDMB_TileH->trigger();
    ra = form.FrameOf(a)->geometry();
    rb = form.FrameOf(b)->geometry();
    EXPECT_EQ(ra.left(), rb.left());
    EXPECT_EQ(ra.width(), area.width());
    EXPECT_EQ(ra.height() + rb.height(), area.height());
    EXPECT_FALSE(ra.intersects(rb));
}

TEST_F(MainWindowTest, MinimizeAllMinimizesEveryChild)
{
    for (const char* name : {"A", "B", "C"})
        form.CreateChild(name);
    form.IDMB_Minimize->trigger();
    for (TChild* c : form.Children())
        EXPECT_TRUE(form.FrameOf(c)->isMinimized());
    EXPECT_EQ(form.Children().size(), 3u);
}

TEST_F(MainWindowTest, ShutdownWithOneChildAnsweredCancelKeepsTheProgramRunning)
{
    QSignalSpy shutdown(&form, &TMainForm::ShutdownComplete);
    TChild* first = form.CreateChild("NONAME1");
    Internals(*first).FModified = true;
    TChild* second = form.CreateChild("NONAME2");
    Internals(*second).FModified = true;
    // The last in the child order is asked first.
    dialogs.Answers = {TModalResult::Cancel, TModalResult::No};

    // The child order is NONAME2, NONAME1, so NONAME1 is asked first and gets Cancel. That does
    // not end the round: NONAME2 is still asked, gets No and closes. The form refuses to close
    // because one child is left.
    EXPECT_FALSE(form.close());

    ASSERT_EQ(dialogs.Messages.size(), 2u);
    EXPECT_EQ(dialogs.Messages[0].Text, "Do you want to save changes to NONAME1?");
    EXPECT_EQ(dialogs.Messages[1].Text, "Do you want to save changes to NONAME2?");
    EXPECT_EQ(form.Children(), std::vector<TChild*>{first});
    EXPECT_TRUE(first->Modified());
    EXPECT_TRUE(form.isVisible());
    EXPECT_EQ(shutdown.count(), 0);

    // Asked again, the window closes and the program may end.
    dialogs.Answers = {TModalResult::No};
    EXPECT_TRUE(form.close());
    EXPECT_TRUE(form.Children().empty());
    // The spy has watched both attempts, so a count of one shows that the signal came with the
    // successful close alone.
    EXPECT_EQ(shutdown.count(), 1);
}

TEST_F(MainWindowTest, CloseAllSavesTheWindowBeingClosedNotTheActiveOne)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TChild* inactive = form.CreateChild("NONAME1");
    AddFrames(*inactive, 2);
    // With a file name set, Yes can save straight away and no Save As request has to be scripted.
    inactive->SetFileName(dir.filePath("inactive.qrn"));
    Internals(*inactive).FModified = true;
    TChild* active = form.CreateChild("NONAME2");
    AddFrames(*active, 2);
    active->SetFileName(dir.filePath("active.qrn"));
    Internals(*active).FModified = true;
    // The test depends on the modified window asked first not being the active one, so that a save
    // aimed at the active child would show up in the wrong file.
    ASSERT_EQ(form.ActiveChild(), active);

    // The inactive window is asked first: Yes saves it; Cancel keeps the
    // active one open and unsaved.
    dialogs.Answers = {TModalResult::Yes, TModalResult::Cancel};
    EXPECT_FALSE(form.close());

    EXPECT_TRUE(QFileInfo::exists(dir.filePath("inactive.qrn")));
    // Had the save gone to the active child, this file would exist and the other would not.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("active.qrn")));
    EXPECT_EQ(form.Children(), std::vector<TChild*>{active});
    EXPECT_TRUE(active->Modified());
    EXPECT_EQ(form.ActiveChild(), active);
}

TEST_F(MainWindowTest, CloseAllOffersSaveAsForAnUnnamedWindow)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    TChild* unnamed = form.CreateChild("NONAME1");
    AddFrames(*unnamed, 2);
    Internals(*unnamed).FModified = true;
    dialogs.Answers = {TModalResult::Yes};
    // An answer holds whether the dialog was accepted and the chosen files; the accepted one here
    // names the file that must exist afterwards.
    dialogs.FileAnswers = {{true, {dir.filePath("saved.qrn")}}};

    EXPECT_TRUE(form.close());

    ASSERT_EQ(dialogs.FileRequests.size(), 1u);
    EXPECT_TRUE(dialogs.FileRequests[0].Save);
    // The window's caption is offered as the file name, since the set has none of its own yet.
    EXPECT_EQ(dialogs.FileRequests[0].Options.FileName, "NONAME1");
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("saved.qrn")));
    EXPECT_TRUE(form.Children().empty());
}

// Yes to the save question, then no save: the name was cancelled or
// refused. The window keeps its frames and stays open, and an Exit stops
// as after Cancel in the question.
TEST_F(MainWindowTest, YesWithoutASaveKeepsTheWindowAndTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct Case {
        const char* Name;
        std::deque<ScriptedDialogs::FileAnswer> SaveAs;
        std::vector<QString> Messages;
    };
    // A cancelled name leaves the save question as the sole message. A name ending in .bmp is
    // accepted by the file dialog but then refused by the program, which adds a second message.
    const Case cases[] = {
        {"name cancelled", {{false, {}}}, {"Do you want to save changes to NONAME1?"}},
        {"name refused",
         {{true, {dir.filePath("walk.bmp")}}},
         {"Do you want to save changes to NONAME1?", "Unknown file extension."}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        QSignalSpy shutdown(&form, &TMainForm::ShutdownComplete);
        TChild* child = form.CreateChild("NONAME1");
        AddFrames(*child, 2);
        Internals(*child).FModified = true;
        // Both ways of closing run on the same child, so the close box attempt must leave it
        // intact for the Exit attempt to find it open and modified.
        for (bool exit : {false, true}) {
            SCOPED_TRACE(exit ? "Exit" : "close box");
            // Messages piles up across attempts, so it is emptied before each one and both scripts
            // are filled again.
            dialogs.Messages.clear();
            dialogs.Answers = {TModalResult::Yes};
            dialogs.FileAnswers = c.SaveAs;
            // trigger() returns nothing, so for Exit the refusal is seen in what is left
            // afterwards; close() reports it directly by returning false.
            if (exit)
                form.IDMB_Exit->trigger();
            else
                EXPECT_FALSE(form.FrameOf(child)->close());
            std::vector<QString> texts;
            for (const auto& m : dialogs.Messages)
                texts.push_back(m.Text);
            EXPECT_EQ(texts, c.Messages);
            EXPECT_EQ(form.Children(), std::vector<TChild*>{child});
            EXPECT_TRUE(child->Modified());
            EXPECT_EQ(child->List().Count(), 2);
            EXPECT_EQ(shutdown.count(), 0);
            EXPECT_TRUE(form.isVisible());
        }
        // With the flag cleared CloseChild asks nothing, and the next case starts without any
        // window.
        Internals(*child).FModified = false;
        form.CloseChild(child);
        ASSERT_TRUE(form.Children().empty());
    }
}

TEST_F(MainWindowTest, DroppedBitmapsBecomeFramesOfANewWindowWithTheProgressDialog)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QList<QUrl> urls;
    for (const char* name : {"a", "b"}) {
        QImage image(12, 10, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = dir.filePath(QString("%1.bmp").arg(name));
        // A drop carries file addresses and not pixels, so the pictures have to exist on disk.
        ASSERT_TRUE(image.save(path, "BMP"));
        urls.append(QUrl::fromLocalFile(path));
    }
    auto* progress = new TProgressDlg(&form);
    form.SetProgressDlg(progress);

    QMimeData data;
    data.setUrls(urls);
    const QPoint at = form.rect().center();
    // The events come in the order of a real drag. sendEvent handles each one before it returns,
    // so its result can be checked on the next line.
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&form, &drop);

    ASSERT_EQ(form.Children().size(), 1u);
    TChild* child = form.ActiveChild();
    ASSERT_NE(child, nullptr);
    ASSERT_EQ(child->List().Count(), 2);
    EXPECT_EQ(child->List().Text(0), "b");  // the last one reported comes first
    EXPECT_EQ(child->List().Text(1), "a");
    EXPECT_EQ(form.PanelText(0), "Modified");
    EXPECT_EQ(form.PanelText(2), "Nr of bitmaps: 2");
    // One step for each dropped file leaves the bar at 2, and the dialog is hidden again once the
    // work is done.
    EXPECT_EQ(progress->ProgressBar->value(), 2);
    EXPECT_FALSE(progress->isVisible());
    form.SetProgressDlg(nullptr);
}

// Files dropped on a window whose import is pending are refused there; the
// drop must not travel on to the main window and open a window of its own.
TEST_F(MainWindowTest, ADropRefusedByAWindowWithAPendingImportIsRefused)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("a.bmp");
    QImage image(12, 10, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "BMP"));
    TChild* importing = form.CreateChild("NONAME1");
    Internals(*importing).FImportPending = true;
    form.FrameOf(importing)->resize(400, 300);
    // The viewport is the innermost widget under the pointer, which is where a real drag over the
    // picture area would arrive.
    QWidget* target = form.WindowOf(importing)->IDSB_Image->viewport();

    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(path)});
    const QPoint at(20, 20);
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Qt offers an enter event that a widget does not accept to its parents in turn, and the one
    // that accepts it receives the moves and the drop. If the child window simply let the enter
    // pass, the main window would become the target.
    QCoreApplication::sendEvent(target, &enter);
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    EXPECT_FALSE(move.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);

    EXPECT_FALSE(drop.isAccepted());
    // The same children as before the drop, so no window was opened for the file.
    EXPECT_EQ(form.Children(), std::vector<TChild*>{importing});
    EXPECT_EQ(importing->FrameCount(), 0);

    // Once the import is done the same drop adds frames to that window.
    Internals(*importing).FImportPending = false;
    // New event objects are used because the earlier ones still carry the outcome of the refusal.
    QDragEnterEvent again(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &again);
    QDropEvent added(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &added);
    EXPECT_EQ(form.Children(), std::vector<TChild*>{importing});
    EXPECT_EQ(importing->FrameCount(), 1);
}

TEST_F(MainWindowTest, ToolboxFollowsTheActiveChildAndHidesWithoutOne)
{
    // Parented to the main window, which outlives every use of it.
    TToolBox& toolbox = *new TToolBox(&form);
    form.SetToolBox(&toolbox);
    TChild* a = form.CreateChild("A");
    EXPECT_EQ(toolbox.FChild, a);
    form.IDTB_Toolbox->trigger();
    EXPECT_TRUE(toolbox.isVisible());

    // While an import is pending the toolbox keeps the window it had.
    TChild* importing = form.CreateChild("B");
    EXPECT_EQ(toolbox.FChild, importing);
    // Set after B was created, so the toolbox has already been bound to B once. Going to A binds
    // A, and going back to B must then leave A in place.
    Internals(*importing).FImportPending = true;
    Activate(a);
    EXPECT_EQ(toolbox.FChild, a);
    Activate(importing);
    EXPECT_EQ(form.ActiveChild(), importing);
    EXPECT_EQ(toolbox.FChild, a);
    EXPECT_TRUE(toolbox.isVisible());

    // The window it names goes away during the import: it is forgotten.
    form.CloseChild(a);
    // What the toolbox holds next is left open; it just must not keep a pointer to the window that
    // was closed.
    EXPECT_NE(toolbox.FChild, a);

    form.CloseChild(importing);
    EXPECT_FALSE(toolbox.isVisible());
}

// Start-up hands the hidden windows over as makers: each is made once, by
// the first command that needs it, and nothing else makes it.
TEST_F(MainWindowTest, HiddenWindowsAreMadeByTheFirstCommandThatNeedsThem)
{
    int toolboxes = 0, settingsDialogs = 0, progressDialogs = 0;
    TToolBox* toolbox = nullptr;
    TSettingsDlg* settings = nullptr;
    TProgressDlg* progress = nullptr;
    // Each maker counts its calls and keeps the window it made, so the test can tell both whether
    // and how often it ran.
    form.SetToolBox([&] { ++toolboxes; return toolbox = new TToolBox(&form); });
    form.SetSettingsDlg([&] { ++settingsDialogs; return settings = new TSettingsDlg(form.Environment(), &form); });
    form.SetProgressDlg([&] { ++progressDialogs; return progress = new TProgressDlg(&form); });

    // Menu updates without a window, steps and the end of a progress that
    // never started need none of them.
    form.UpdateMenuItems();
    form.ProgressStep();
    form.ProgressFinish();
    EXPECT_EQ(toolboxes + settingsDialogs + progressDialogs, 0);

    // The first frame-set window binds the toolbox, made now and hidden.
    TChild* a = form.CreateChild("A");
    ASSERT_EQ(toolboxes, 1);
    EXPECT_EQ(toolbox->FChild, a);
    EXPECT_FALSE(toolbox->isVisible());
    TChild* b = form.CreateChild("B");
    // B became active after the toolbox was made, so the command shows the existing toolbox, now
    // bound to B, instead of asking the maker again.
    form.IDTB_Toolbox->trigger();
    EXPECT_EQ(toolboxes, 1);
    EXPECT_EQ(toolbox->FChild, b);
    EXPECT_TRUE(toolbox->isVisible());

    // The first run makes the dialog and the second has to reuse it.
    for (int run = 0; run < 2; ++run) {
        // The command does not return until the dialog ends, so the rejection is queued first and
        // runs inside the dialog's own event loop. Without it the test would hang.
        QTimer::singleShot(0, &form, [&] {
            ASSERT_NE(settings, nullptr);
            settings->reject();
        });
        form.IDMI_EnvironmentOptions->trigger();
    }
    EXPECT_EQ(settingsDialogs, 1);

    form.ProgressStart("Loading", 3);
    form.ProgressStep();
    form.ProgressFinish();
    ASSERT_EQ(progressDialogs, 1);
    // The bar stands at 1 of 3: the step sent earlier, before any progress had started, is not
    // counted.
    EXPECT_EQ(progress->ProgressBar->value(), 1);
    form.SetProgressDlg(nullptr);
}

TEST_F(MainWindowTest, ToolboxAlwaysOnTopPutsItOnTopWhenShown)
{
    // Parented to the main window, which outlives every use of it.
    TToolBox& toolbox = *new TToolBox(&form);
    form.SetToolBox(&toolbox);
    form.CreateChild("A");
    // Changed after the toolbox was handed over and bound, so the command has to read the option
    // at the moment it shows the toolbox.
    form.Environment().ToolboxAlwaysOnTop = true;
    form.IDTB_Toolbox->trigger();
    EXPECT_TRUE(toolbox.StayOnTop());
    // The toolbox's own menu entry must agree with the state, or the next click on it would seem
    // to do the opposite.
    EXPECT_TRUE(toolbox.Stayontop->isChecked());
}

TEST_F(MainWindowTest, EnvironmentOptionsAppliesToTheOpenWindowsAndTheToolbox)
{
    auto* settings = new TSettingsDlg(form.Environment(), &form);
    form.SetSettingsDlg(settings);
    TToolBox& toolbox = *new TToolBox(&form);
    form.SetToolBox(&toolbox);
    TChild* a = form.CreateChild("NONAME1");
    TChild* b = form.CreateChild("NONAME2");
    // isVisibleTo() answers for the bar's own state even if the windows above it are hidden. It
    // must start out visible, or the check after the dialog would prove nothing.
    ASSERT_TRUE(form.WindowOf(a)->StatusBar->isVisibleTo(form.WindowOf(a)));

    // Queued before the command for the same reason as any modal dialog: the clicks have to run
    // while it is open. The OK click both stores the two boxes and ends the dialog.
    QTimer::singleShot(0, settings, [settings] {
        settings->IDCH_ShowStatusBar->setChecked(false);
        settings->IDCH_ToolboxAlwaysOnTop->setChecked(true);
        settings->IDOK->click();
    });
    form.IDMI_EnvironmentOptions->trigger();

    EXPECT_FALSE(form.Environment().ShowStatusBar);
    for (TChild* c : {a, b})
        EXPECT_FALSE(form.WindowOf(c)->StatusBar->isVisibleTo(form.WindowOf(c)));
    // The toolbox was not shown in this test, so the option has to reach a hidden one too.
    EXPECT_TRUE(toolbox.StayOnTop());
}

}  // namespace

namespace {

// A file that cannot be opened gives the same empty result as an empty file; both fail the
// comparisons made with it below.
QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

// A settings file too large to read whole: what was read counts, the user
// is told once at start, and the file is left as it was at the end.
TEST(MainWindowSettings, FileTooLargeToReadWholeIsToldOnceAndKept)
{
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(&dialogs);
    QTemporaryDir dir;
    const QString file = dir.filePath("Quarn");
    // 3 << 20 is 3 * 1048576, so 3145728 newlines follow the settings. The settings stand at the
    // front, within the part that is read, and the padding adds no keys.
    const QByteArray bytes = QByteArray("[Environment Settings]\nShow hints at start up=0\nAutomatic sort=1\n")
                             + QByteArray(3 << 20, '\n');
    {
        // The block closes the file, which writes out its buffer, before the form opens it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }
    {
        // The form has its own block because ordinary settings are written when it is destroyed,
        // and the file must be looked at after that.
        TMainForm form(file);
        form.SetProgramFolder(dir.path() + "/");
        EXPECT_TRUE(form.Environment().AutomaticSort);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        // Lets work queued by the first showing run. Hiding and showing once more then tests that
        // the notice does not come back.
        QCoreApplication::processEvents();
        form.hide();
        form.show();
        QCoreApplication::processEvents();
        ASSERT_EQ(dialogs.Messages.size(), 1u);
        EXPECT_EQ(dialogs.Messages[0].Text, TMainForm::TooLargeSettingsNotice(file));
        EXPECT_EQ(dialogs.Messages[0].Type, TMsgDlgType::Error);
        form.Environment().ConfirmOnDelete = false;  // a change that is not written
    }
    // Destroying the form must not bring a second notice about the file it leaves alone.
    EXPECT_EQ(dialogs.Messages.size(), 1u);
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of three megabytes.
    EXPECT_TRUE(FileBytes(file) == bytes);
}

// The same run with a file of ordinary size writes the change at the end.
TEST(MainWindowSettings, OrdinaryFileIsWrittenAtTheEnd)
{
    ScriptedDialogs dialogs;
    ScopedDialogs scoped(&dialogs);
    QTemporaryDir dir;
    const QString file = dir.filePath("Quarn");
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Environment Settings]\nShow hints at start up=0\n");
    }
    {
        TMainForm form(file);
        form.SetProgramFolder(dir.path() + "/");
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        QCoreApplication::processEvents();
        // The key is not in the file at the start, so finding it afterwards proves that the form
        // wrote it.
        form.Environment().ConfirmOnDelete = false;
    }
    EXPECT_TRUE(dialogs.Messages.empty());
    // The newlines on both sides make this match a whole line, not part of a longer key or value.
    EXPECT_TRUE(FileBytes(file).contains("\nConfirm on delete=0\n"));
}
