/*
 * Drives a child window and its frame list through Qt events, button clicks and direct calls, then
 * checks both the core's state and what the widgets paint. The base fixture owns the scripted
 * dialogs, a recording owner, the settings and at most one tracked window; derived fixtures add
 * drops, panning, animation and list commands. A test loads the scripted answers before the action
 * that asks a question, then reads the recorded messages and owner calls. Row checks compare the
 * core's list with the control's model, so a change that reaches just one of them fails.
 */
#include "frameset/ui/picture_view.h"
#include "tests/support/child_test_access.h"
#include "frameset/ui/child_window.h"
#include "frameset/exception.h"
#include "frameset/ui/frame_list_view.h"
#include "tests/support/frame_fixtures.h"
#include "tests/support/recording_owner.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QRegularExpression>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <functional>

namespace {

// Tests build the window themselves through Make, so settings that matter during construction can
// be changed in Env first. The window gets pointers to Owner and Env, which is why both live in
// the fixture and must outlast it.
class ChildWindowTest : public ::testing::Test {
protected:
    // Scoped takes the address of Script, so Script has to be declared before it: members are
    // constructed in declaration order and destroyed in reverse.
    ChildWindowTest() : Scoped(&Script) {}
    ~ChildWindowTest() override
    {
        // The destructor body runs before the members go, so the window dies while Owner, Env and
        // the scripted dialogs still exist. If the window was already closed and destroyed, the
        // QPointer is null and the delete does nothing.
        delete Window.data();
        // Objects released with deleteLater wait for an event loop that no longer runs here;
        // delivering the events now keeps them from reaching into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Overwrites Window without deleting the previous one. A test that builds several windows has
    // to delete the old one first, or it is no longer tracked and the destructor does not reach
    // it.
    TChildWindow* Make(const QString& caption = "NONAME1")
    {
        Window = new TChildWindow(&Owner, &Env, caption);
        return Window;
    }

    // Frames as the core would hold them, with the view rendered.
    void AddFrames(int n, int w = 8, int h = 8)
    {
        // The frames are put in first, then the buttons and the picture are brought up to date by
        // hand, since both depend on how many frames there are.
        AddMarkedFrames(Window->Child(), n, w, h);
        Window->Child().UpdateButtons();
        Window->Child().RenderView();
    }

    // The core's own list. ShownRows gives the control's side of the same rows, and tests compare
    // the two to see that they stay in step.
    QStringList Rows() const { return RowTexts(Window->Child().List()); }

    // What the list control shows, read through its model.
    QStringList ShownRows() const
    {
        QStringList rows;
        QAbstractItemModel* model = Window->IDLB_Bitmaps->model();
        for (int i = 0; i < model->rowCount(); ++i)
            rows << model->data(model->index(i, 0)).toString();
        return rows;
    }

    // The frame the view shows, read from its painted pixels: the marked
    // frames carry their index in the red channel; -1 for a white picture.
    int ShownFrame() const
    {
        // grab() paints the widget into a pixmap at once, so no event loop run is needed. An empty
        // grab gives -2, which can be confused neither with the white picture's -1 nor with a
        // frame index.
        const QImage shot = Window->Image->grab().toImage();
        if (shot.isNull())
            return -2;
        // The picture must be at least 2 pixels wide and 3 high for this position to exist; the
        // animation tests use 8 by 8 frames.
        const QRgb p = shot.pixel(1, 2);
        if (p == 0xFFFFFFFFu)
            return -1;
        // The whole colour has to match what Marked gives for this index at this position. A pixel
        // from something other than a marked frame thus fails here instead of passing as an index.
        EXPECT_EQ(p, Marked(qRed(p), 1, 2));
        return qRed(p);
    }

    // Sends the move straight to the target and returns after it has been handled, so tests can
    // check the result on the next line. The position is in the target's own coordinates, and
    // buttons says what is held during the move.
    static void Move(QWidget* target, QPoint pos, Qt::MouseButtons buttons)
    {
        // A move is caused by no button, hence NoButton as the event's button; a held one appears
        // only in the button state.
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), target->mapToGlobal(QPointF(pos)), Qt::NoButton, buttons,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }
    // Handles releases too, through the type argument. Qt's button state describes the moment
    // after the event: a press includes its own button, while a release no longer does.
    static void Press(QWidget* target, QPoint pos, Qt::MouseButton button, QEvent::Type type = QEvent::MouseButtonPress)
    {
        QMouseEvent e(type, QPointF(pos), target->mapToGlobal(QPointF(pos)), button,
                      type == QEvent::MouseButtonPress ? Qt::MouseButtons(button) : Qt::MouseButtons(Qt::NoButton),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }

    ScriptedDialogs Script;
    ScopedDialogs Scoped;
    RecordingOwner Owner;
    TEnvironment Env;
    // Becomes null by itself when the window is destroyed, which lets tests check for destruction
    // and keeps the fixture from deleting twice.
    QPointer<TChildWindow> Window;
};

// Covers the window as constructed, before a frame is added. The later button test shows how the
// enabled states change once frames exist.
TEST_F(ChildWindowTest, LayoutButtonsAndStartState)
{
    Make("NONAME2");
    Window->show();
    EXPECT_EQ(Window->windowTitle(), "NONAME2");
    EXPECT_EQ(Window->Child().Title(), "NONAME2");
    EXPECT_TRUE(Window->acceptDrops());
    // The way back from the core object to its window must give the same window that owns it.
    EXPECT_EQ(TChildWindow::FromChild(&Window->Child()), Window.data());
    // The core's constructor already ran its toolbox fill through the window.
    EXPECT_EQ(Owner.Transfers, std::vector<bool>{false});

    // Three panels, and the zoom's place beside them.
    EXPECT_EQ(Window->StatusBar->findChildren<QLabel*>(QRegularExpression("^StatusPanel[0-9]$")).size(), 3);
    // The fourth label is the one for the zoom: the name pattern above matches only StatusPanel
    // followed by a single digit. The width loop below includes it.
    EXPECT_EQ(Window->StatusBar->findChildren<QLabel*>().size(), 4);
    EXPECT_EQ(Window->ZoomPanel->text(), "1x");
    for (QLabel* panel : Window->StatusBar->findChildren<QLabel*>())
        EXPECT_EQ(panel->width(), 50);
    EXPECT_EQ(Window->RightPanel->minimumWidth(), 92);
    EXPECT_EQ(Window->IDSP_Splitter->handleWidth(), 3);
    EXPECT_EQ(Window->IDSP_Splitter->widget(0), Window->IDSB_Image);
    EXPECT_EQ(Window->IDSP_Splitter->widget(1), Window->RightPanel);
    EXPECT_EQ(Window->IDSB_Image->widget(), Window->Image);

    struct Button {
        QToolButton* Control;
        QWidget* Bar;
        const char* Hint;
        bool Enabled;
    };
    // Only the two commands that need a selection start disabled. The others are enabled here even
    // though the list is empty; after UpdateButtons with one frame, Sort and Forward one are
    // disabled.
    const Button buttons[] = {
        {Window->IDTB_Sort, Window->ToolBar1, "Sort on name", true},
        {Window->IDTB_Reverse, Window->ToolBar1, "Reverse list", true},
        {Window->IDTB_ClearSelection, Window->ToolBar1, "Clear Selection", false},
        {Window->IDTB_Delete, Window->ToolBar1, "Delete selection", false},
        {Window->IDTB_BackOne, Window->ToolBar2, "Back one", true},
        {Window->IDTB_BackX, Window->ToolBar2, "Back X...", true},
        {Window->IDTB_ForwardX, Window->ToolBar2, "Forward X...", true},
        {Window->IDTB_ForwardOne, Window->ToolBar2, "Forward one", true},
    };
    // One running position for each toolbar. Starting at -1 lets a first button at x = 0 pass the
    // greater-than check.
    int lastX[2] = {-1, -1};
    for (const Button& b : buttons) {
        SCOPED_TRACE(b.Hint);
        EXPECT_EQ(b.Control->parentWidget(), b.Bar);
        EXPECT_EQ(b.Control->toolTip(), b.Hint);
        EXPECT_EQ(b.Control->isEnabled(), b.Enabled);
        EXPECT_EQ(b.Control->size(), QSize(23, 22));
        EXPECT_FALSE(b.Control->icon().isNull());
        // The comparison serves as the index: false gives 0 for ToolBar1 and true gives 1 for
        // ToolBar2. It has to be a reference, so that the assignment below updates the array for
        // the next button of the same bar.
        int& last = lastX[b.Bar == Window->ToolBar2];
        EXPECT_GT(b.Control->x(), last);  // left to right in the listed order
        last = b.Control->x();
    }
}

// Reordering needs two frames and deleting needs a selection. The selection is followed in both
// directions: from the control into the core's list, then from the clear command back to the
// control.
TEST_F(ChildWindowTest, ButtonsFollowTheCoresEnabledStates)
{
    Make();
    AddFrames(1);
    EXPECT_FALSE(Window->IDTB_Sort->isEnabled());
    EXPECT_FALSE(Window->IDTB_ForwardOne->isEnabled());
    // Brings the list to two rows, the smallest number that can be reordered.
    AddFrames(1);
    EXPECT_TRUE(Window->IDTB_Reverse->isEnabled());
    EXPECT_FALSE(Window->IDTB_Delete->isEnabled());

    // A selection made in the list control reaches the frame list and the buttons.
    Window->IDLB_Bitmaps->selectionModel()->select(Window->IDLB_Bitmaps->model()->index(1, 0),
                                                   QItemSelectionModel::Select);
    EXPECT_TRUE(Window->Child().List().Selected(1));
    EXPECT_TRUE(Window->IDTB_Delete->isEnabled());
    EXPECT_TRUE(Window->IDTB_ClearSelection->isEnabled());

    // click() does nothing on a disabled button, so this step also relies on the enabled state
    // checked just above.
    Window->IDTB_ClearSelection->click();
    EXPECT_EQ(Window->Child().List().SelCount(), 0);
    EXPECT_FALSE(Window->IDLB_Bitmaps->selectionModel()->hasSelection());
    EXPECT_FALSE(Window->IDTB_Delete->isEnabled());
}

TEST_F(ChildWindowTest, ImportPanelStandsAtTheRightEdgeHiddenUntilShown)
{
    Make();
    Window->show();
    // Created without a parent. After SetImportPanel the window is its ancestor, so the panel is
    // destroyed along with the window and the test must not delete it.
    auto* panel = new QWidget;
    panel->setFixedWidth(194);
    Window->SetImportPanel(panel);
    EXPECT_EQ(Window->ImportPanel, panel);
    EXPECT_TRUE(Window->isAncestorOf(panel));
    EXPECT_TRUE(panel->isHidden());
    // Geometry is settled by the layout, so pending events are processed before positions are
    // read, here and again after the panels change places.
    QApplication::processEvents();
    // Hidden, it takes no room from the frame list.
    EXPECT_EQ(Window->RightPanel->mapTo(Window, QPoint(0, 0)).x() + Window->RightPanel->width(),
              Window->centralWidget()->width());

    panel->show();
    Window->RightPanel->hide();
    QApplication::processEvents();
    const QPoint panelLeft = panel->mapTo(Window, QPoint(0, 0));
    EXPECT_EQ(panelLeft.x() + panel->width(), Window->centralWidget()->width());
    // Greater-or-equal leaves room for a gap between image area and panel; what is ruled out is an
    // overlap.
    EXPECT_GE(panelLeft.x(), Window->IDSB_Image->mapTo(Window, QPoint(0, 0)).x() + Window->IDSB_Image->width());
}

TEST_F(ChildWindowTest, StatusBarFollowsTheSetting)
{
    // Set before Make, because the window takes its starting state from the setting while it is
    // built. The later SetStatusBarVisible call shows the bar although the setting itself stays
    // off.
    Env.ShowStatusBar = false;
    Make();
    // The window is never shown in this test, so isVisible() would be false in either case.
    // isHidden() looks at the bar's own flag.
    EXPECT_TRUE(Window->StatusBar->isHidden());
    Window->SetStatusBarVisible(true);
    EXPECT_FALSE(Window->StatusBar->isHidden());
}

TEST_F(ChildWindowTest, CloseQuestion)
{
    // Saves means that the owner was asked to save, not that the save went through: in the third
    // case the save is requested and cancelled, so Saves is true and Closes is false.
    struct Case {
        bool Modified;
        std::deque<TModalResult> Answers;
        bool Closes;
        bool Saves;
        bool SaveCancelled = false;
    };
    const Case cases[] = {
        {false, {}, true, false},
        {true, {TModalResult::Yes}, true, true},
        // Yes wants the work kept: a save that did not happen keeps the window.
        {true, {TModalResult::Yes}, false, true, true},
        {true, {TModalResult::No}, true, false},
        {true, {TModalResult::Cancel}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "modified " << c.Modified << ", answers " << c.Answers.size()
                                        << ", save cancelled " << c.SaveCancelled);
        // Owner and Script live through all the cases, so their records are reset each round.
        // Owner.Destroyed is not, which is why its last entry is checked below rather than its
        // size.
        Script.Messages.clear();
        Script.Answers = c.Answers;
        Owner.Saved.clear();
        Owner.SaveCancelled = c.SaveCancelled;
        Make("NONAME2");
        AddFrames(2);
        // Set after the frames are in, so the case's value is the one that counts when the window
        // closes.
        Internals(Window->Child()).FModified = c.Modified;
        // The QPointer is null once the window is gone, so the address is kept for comparing with
        // the owner's records. It must not be dereferenced after the close.
        TChildWindow* raw = Window;

        EXPECT_EQ(Window->close(), c.Closes);
        // A closed window may be deleted through a deferred event, which is delivered only on
        // request outside an event loop. Without this the null check below could run too early.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

        EXPECT_EQ(Window.isNull(), c.Closes);  // a closed window is destroyed
        if (c.Modified) {
            ASSERT_EQ(Script.Messages.size(), 1u);
            EXPECT_EQ(Script.Messages[0].Text, "Do you want to save changes to NONAME2?");
            EXPECT_EQ(Script.Messages[0].Type, TMsgDlgType::Confirmation);
        } else {
            EXPECT_TRUE(Script.Messages.empty());
        }
        EXPECT_EQ(Owner.Saved.size(), c.Saves ? 1u : 0u);
        if (c.Saves && !Owner.Saved.empty()) {
            EXPECT_EQ(Owner.Saved[0], raw);
        }
        if (!c.Closes) {
            // A refused close must leave the work as it was: still marked modified and with both
            // frames.
            EXPECT_TRUE(Window->Child().Modified());
            EXPECT_EQ(Window->Child().FrameCount(), 2);
        } else {
            EXPECT_EQ(Owner.Destroyed.back(), raw);
        }
        // A window that stayed open is removed here, before the next Make overwrites the pointer.
        // After a successful close this deletes null.
        delete Window.data();
    }
}

// The same failing save is tried by two routes: called directly, FormClose passes the exception
// on; through a close event the exception is turned into an error box and the window stays.
TEST_F(ChildWindowTest, SaveErrorAfterYesKeepsTheWindowOpen)
{
    Make("walk");
    AddFrames(1);
    Internals(Window->Child()).FModified = true;
    Owner.SaveFails = true;

    Script.Answers = {TModalResult::Yes};
    EXPECT_THROW(Window->FormClose(), Exception);

    // Through the close event: it stays refused when the save throws, and
    // the error box shows the failure there, before Qt's code sees it.
    Script.Answers = {TModalResult::Yes};
    Script.Messages.clear();
    // Built by hand instead of calling close(), so that the event's accepted flag can be read
    // afterwards.
    QCloseEvent event;
    // event() is protected in QWidget but public in QObject, so the call goes through the base
    // class. It is virtual and still runs the window's own handler.
    EXPECT_NO_THROW(static_cast<QObject*>(Window.data())->event(&event));
    ASSERT_EQ(Script.Messages.size(), 2u);  // the question, then the error
    EXPECT_EQ(Script.Messages[1].Text, "Cannot create file x.qrn.");
    EXPECT_EQ(Script.Messages[1].Type, TMsgDlgType::Error);
    EXPECT_FALSE(event.isAccepted());
    // Both attempts count, since the owner records a save request even when the save then throws.
    // Saved is not cleared between the two, unlike Messages.
    EXPECT_EQ(Owner.Saved.size(), 2u);
    ASSERT_FALSE(Window.isNull());
    EXPECT_TRUE(Window->Child().Modified());

    // Once the save works the window closes normally.
    Owner.SaveFails = false;
    Script.Answers = {TModalResult::Yes};
    EXPECT_TRUE(Window->close());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(Window.isNull());
}

// Adds real image files in a temporary directory and a helper that plays a drag from entering to
// dropping. The directory and its files are removed with the fixture.
class DropTest : public ChildWindowTest {
protected:
    // Returns the full path, while the list shows a loaded file by its name without directory and
    // extension: a.bmp becomes row "a".
    QString WriteBmp(const QString& name, int size)
    {
        const QString path = Dir.filePath(name);
        Bitmap(size, size, 0xFF204060u).SaveToFile(path);
        return path;
    }
    // Follows the order Qt uses: the drop is sent only if the drag was accepted on entering.
    // Accepted therefore holds the refusal from the first step or the result of the second.
    void Drop(const QList<QUrl>& urls)
    {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        // sendEvent finishes before it returns, so the events may point to the local mime data.
        QCoreApplication::sendEvent(Window, &enter);
        Accepted = enter.isAccepted();
        if (!Accepted)
            return;
        QDropEvent drop(QPointF(20, 20), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(Window, &drop);
        Accepted = drop.isAccepted();
    }

    QTemporaryDir Dir;
    bool Accepted = false;
};

// Four links are dropped, of which three are local files. Added from the last to the first they
// follow f00 as c, b, a, and the progress maximum of 3 shows that the web link is left out of the
// count as well.
TEST_F(DropTest, DroppedFilesArriveInReverseOrderAfterTheExistingOnes)
{
    ASSERT_TRUE(Dir.isValid());
    Make();
    AddFrames(1);
    const QString a = WriteBmp("a.bmp", 4), b = WriteBmp("b.bmp", 4), c = WriteBmp("c.bmp", 4);
    // Cleared after the setup so that the Modified check below can be true only because of the
    // drop.
    Internals(Window->Child()).FModified = false;

    Drop({QUrl::fromLocalFile(a), QUrl("https://example.org/x.bmp"), QUrl::fromLocalFile(b),
          QUrl::fromLocalFile(c)});

    EXPECT_TRUE(Accepted);
    EXPECT_EQ(Rows(), (QStringList{"f00", "c", "b", "a"}));  // the web link is no file
    EXPECT_EQ(ShownRows(), Rows());
    EXPECT_EQ(Window->Child().FrameCount(), 4);
    EXPECT_TRUE(Window->Child().Modified());
    EXPECT_EQ(Owner.ProgressLabel, "Loading... Please wait!");
    EXPECT_EQ(Owner.ProgressMaximum, 3);
    EXPECT_EQ(Owner.ProgressSteps, 3);
    EXPECT_FALSE(Owner.ProgressOpen);
}

TEST_F(DropTest, DropIsRefusedWhileAnImportIsPending)
{
    ASSERT_TRUE(Dir.isValid());
    Make();
    // Sets the core's flag directly, so no import has to be started to reach this state.
    Internals(Window->Child()).FImportPending = true;
    Drop({QUrl::fromLocalFile(WriteBmp("a.bmp", 4))});
    EXPECT_FALSE(Accepted);
    EXPECT_EQ(Window->Child().FrameCount(), 0);
}

TEST_F(DropTest, AFailingFileEndsTheDropWithTheLoadError)
{
    ASSERT_TRUE(Dir.isValid());
    Make();
    const QString good = WriteBmp("good.bmp", 4);
    // Added in reverse order, so the missing file comes first and nothing loads.
    EXPECT_THROW(Window->DropFiles({good, Dir.filePath("missing.bmp")}), Exception);
    // The frame counter and the list are held separately. A load that throws partway must leave
    // them equal, and it must close the progress display as well.
    EXPECT_EQ(Window->Child().FrameCount(), Window->Child().List().Count());
    EXPECT_FALSE(Owner.ProgressOpen);
}

// The box must be at least 4 pixels larger than the picture in both directions. For a 200 by 200
// picture 204 by 204 is enough and 203 is not; 600 by 300 is wide enough for 500 by 400 but too
// low, as 404 is needed.
TEST(ChildWindowPanning, PictureFitsWithFourPixelsToSpare)
{
    struct Case {
        QSize Box, Picture;
        bool Fits;
    };
    const Case cases[] = {
        {{204, 204}, {200, 200}, true},  {{203, 204}, {200, 200}, false}, {{204, 203}, {200, 200}, false},
        {{300, 300}, {500, 400}, false}, {{600, 300}, {500, 400}, false}, {{504, 404}, {500, 400}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TChildWindow::PictureFits(c.Box, c.Picture), c.Fits) << c.Box.width() << "x" << c.Box.height();
}

// Fixes the image area at 300 by 300, so whether a picture fits depends only on the size given to
// Picture: up to 296 in both directions it does.
class PanTest : public ChildWindowTest {
protected:
    void SetUp() override
    {
        Make();
        Window->show();
        Window->IDSB_Image->setFixedSize(300, 300);
        // Lets the fixed size reach the layout before a test reads scroll ranges.
        QApplication::processEvents();
    }
    // Resizes the core's image directly, then raises the change notice by hand so that the window
    // takes up the new size. The events are processed so that the scroll bars have their new
    // ranges on return.
    void Picture(int w, int h)
    {
        Internals(Window->Child()).FImage.SetSize(w, h);
        emit Window->Child().Notices().ImageChanged();
        QApplication::processEvents();
    }
    QScrollBar* H() { return Window->IDSB_Image->horizontalScrollBar(); }
    QScrollBar* V() { return Window->IDSB_Image->verticalScrollBar(); }
};

// The scroll position grows by anchor minus pointer. Starting from 10 and 5 with the anchor at
// (100, 100), moving to (60, 80) gives 10 + 40 = 50 and 5 + 20 = 25.
TEST_F(PanTest, LeftDragScrollsByTheAnchorMinusThePointer)
{
    Picture(500, 400);
    H()->setValue(10);
    V()->setValue(5);

    Press(Window->Image, {100, 100}, Qt::LeftButton);
    EXPECT_TRUE(Window->Panning());
    // An assertion, not an expectation, because the next line dereferences the cursor.
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Window->PanAnchor().x(), 100);
    EXPECT_EQ(Window->PanAnchor().y(), 100);

    Move(Window->Image, {60, 80}, Qt::LeftButton);
    EXPECT_EQ(H()->value(), 50);
    EXPECT_EQ(V()->value(), 25);
    EXPECT_EQ(Window->ScrollX(&Window->Child()), 50);
    EXPECT_EQ(Window->ScrollY(&Window->Child()), 25);

    // Dragging right and down scrolls back, never below 0 nor past the range.
    Move(Window->Image, {400, 300}, Qt::LeftButton);
    EXPECT_EQ(H()->value(), 0);
    EXPECT_EQ(V()->value(), 0);
    // The distance is 100 + 900 = 1000 in both directions, more than the whole 500 by 400 picture,
    // so the bars must stop at their maximum.
    Move(Window->Image, {-900, -900}, Qt::LeftButton);
    EXPECT_EQ(H()->value(), H()->maximum());
    EXPECT_EQ(V()->value(), V()->maximum());

    // Moving without the button pans nothing.
    const int h = H()->value();
    // The bar stands at its maximum, so a pan to 300 would move it back by 200; an unchanged value
    // shows that the move was ignored. The pan itself has not ended yet, as the release follows
    // below.
    Move(Window->Image, {300, 300}, Qt::NoButton);
    EXPECT_EQ(H()->value(), h);

    Press(Window->Image, {10, 10}, Qt::LeftButton, QEvent::MouseButtonRelease);
    EXPECT_FALSE(Window->Panning());
    // The override cursor belongs to the whole application. If it were left set, it would stay on
    // for the other windows and the tests that follow.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PanTest, APictureThatFitsIsNotPannedAndOtherButtonsDoNothing)
{
    Picture(296, 296);  // 300 - 4: fits exactly
    Press(Window->Image, {50, 50}, Qt::LeftButton);
    EXPECT_FALSE(Window->Panning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // A release with no pan under way must cause no trouble; it also balances the press before the
    // next picture is set.
    Press(Window->Image, {50, 50}, Qt::LeftButton, QEvent::MouseButtonRelease);

    // 297 + 4 = 301 is more than the 300 available, and being too large in one direction is
    // enough.
    Picture(297, 296);  // one pixel too wide: panning starts
    Press(Window->Image, {50, 50}, Qt::RightButton);
    EXPECT_FALSE(Window->Panning());
    Press(Window->Image, {50, 50}, Qt::LeftButton);
    EXPECT_TRUE(Window->Panning());
    // Any button going up ends it.
    Press(Window->Image, {50, 50}, Qt::RightButton, QEvent::MouseButtonRelease);
    EXPECT_FALSE(Window->Panning());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// The arrows step 1 pixel; the wheel scrolls as far as a notch scrolls
// any other scroll area here: the platform's lines per notch, 20 pixels each.
TEST_F(PanTest, TheWheelScrollsByTheUsualStep)
{
    // With 3 lines per notch, a common setting, this is 60 pixels.
    const int notch = QApplication::wheelScrollLines() * 20;
    // The bars step 1 pixel, so scrolling by lines times that step would move about 3 pixels a
    // notch. The expected distance has to be larger than that for the cases to tell the two apart.
    ASSERT_GT(notch, 3);
    // Each turn is an angle (120 a notch) and the pixels a touchpad gives.
    struct Turn {
        // Negative values scroll down or right. An empty Pixels means the device reports only an
        // angle, as a plain mouse wheel does.
        QPoint Angle, Pixels;
    };
    // H and V are the expected bar positions after all the turns, from 0. Two half notches of 60
    // make one of 120. For the touchpad the 37 pixels win over the angle, and a wheel over the
    // horizontal bar moves that bar even though it turns vertically.
    const struct {
        const char* Name;
        bool OnTheHorizontalBar;
        std::vector<Turn> Turns;
        int H, V;
    } cases[] = {
        {"one notch down", false, {{{0, -120}, {}}}, 0, notch},
        {"two notches down, one up", false, {{{0, -120}, {}}, {{0, -120}, {}}, {{0, 120}, {}}}, 0, notch},
        {"tilted right", false, {{{-120, 0}, {}}}, notch, 0},
        {"a fine wheel's half notches add up", false, {{{0, -60}, {}}, {{0, -60}, {}}}, 0, notch},
        {"a touchpad's own pixels", false, {{{0, -90}, {0, -37}}}, 0, 37},
        {"over the horizontal bar", true, {{{0, -120}, {}}}, notch, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Far larger than the 300 by 300 area, so two notches stay well inside the range and no
        // result is cut off at the maximum.
        Picture(4096, 4096);
        H()->setValue(0);
        V()->setValue(0);
        // A wheel over the picture reaches the viewport (the picture ignores
        // it); a synthetic event does not travel, so it goes there directly.
        QWidget* target = c.OnTheHorizontalBar ? static_cast<QWidget*>(H()) : Window->IDSB_Image->viewport();
        const QPointF at(5, 5);
        for (const Turn& t : c.Turns) {
            QWheelEvent e(at, target->mapToGlobal(at), t.Pixels, t.Angle, Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
            QCoreApplication::sendEvent(target, &e);
        }
        EXPECT_EQ(H()->value(), c.H);
        EXPECT_EQ(V()->value(), c.V);
    }
    // The arrows keep their 1-pixel step.
    EXPECT_EQ(H()->singleStep(), 1);
    EXPECT_EQ(V()->singleStep(), 1);
}

TEST_F(PanTest, CoordinatePanels)
{
    // Smaller than the image area, so the point (200, 200) of the viewport used below lies beside
    // the picture.
    Picture(100, 100);
    Move(Window->Image, {12, 34}, Qt::NoButton);
    EXPECT_EQ(Window->PanelText(0), "X: 12");
    EXPECT_EQ(Window->PanelText(1), "Y: 34");
    EXPECT_EQ(Window->PanelText(2), "");

    // Off the picture the numbers go but the labels "X: " and "Y: " stay.
    Move(Window->IDSB_Image->viewport(), {200, 200}, Qt::NoButton);
    EXPECT_EQ(Window->PanelText(0), "X: ");
    EXPECT_EQ(Window->PanelText(1), "Y: ");

    // With the status bar setting off the panels keep what they show.
    Env.ShowStatusBar = false;
    // The setting is read at each move, not stored at construction: changing Env takes effect with
    // no call to the window.
    Move(Window->Image, {5, 6}, Qt::NoButton);
    EXPECT_EQ(Window->PanelText(0), "X: ");
    Env.ShowStatusBar = true;
    Move(Window->Image, {5, 6}, Qt::NoButton);
    Env.ShowStatusBar = false;
    Move(Window->IDSB_Image->viewport(), {200, 200}, Qt::NoButton);
    // The pointer has left the picture, but with the setting off the panel is not cleared and
    // still shows the last value written.
    EXPECT_EQ(Window->PanelText(0), "X: 5");
}

// Starts with four marked 8 by 8 frames in a shown window, so ShownFrame can tell from the painted
// picture which frame a tick has brought up.
class AnimationViewTest : public ChildWindowTest {
protected:
    void SetUp() override
    {
        Make();
        Window->show();
        AddFrames(4, 8, 8);
    }
    // Shown frame after each of n ticks.
    std::vector<int> Ticks(int n)
    {
        std::vector<int> shown;
        for (int i = 0; i < n; ++i) {
            // Calls the tick handler directly, so the sequence does not depend on the clock. The
            // real timer fires only from the event loop, which this loop does not run.
            Window->Child().AnimationTimerTimer();
            shown.push_back(ShownFrame());
        }
        return shown;
    }
    // Adds to the selection that is already there. A test that needs exactly these rows has to
    // deselect the others first.
    void Select(std::initializer_list<int> rows)
    {
        for (int r : rows)
            Window->Child().SelectRow(r, true);
        // Needed by tests that go on to click Delete, since a click on a disabled button does
        // nothing.
        Window->Child().UpdateButtons();
    }
};

TEST_F(AnimationViewTest, StartShowsAWhiteFrameSizedPictureThenTheFrames)
{
    EXPECT_EQ(Window->Image->size(), QSize(32, 8));  // tiled: four in a row
    Window->Child().SetAnimating(true);
    EXPECT_EQ(Window->Image->size(), QSize(8, 8));
    EXPECT_EQ(ShownFrame(), -1);
    // Starting clears the picture and the first tick brings row 0, so six ticks over four frames
    // wrap around after row 3.
    EXPECT_EQ(Ticks(6), (std::vector<int>{0, 1, 2, 3, 0, 1}));

    Window->Child().SetAnimating(false);
    EXPECT_EQ(Window->Image->size(), QSize(32, 8));
    Window->Child().SetAnimating(true);
    EXPECT_EQ(Ticks(1), std::vector<int>{0});  // every start begins at row 0
}

// With rows 1 and 2 selected the normal run shows 0 and 3 in turn; the full sequence ignores the
// selection and shows all four.
TEST_F(AnimationViewTest, SelectedFramesAreSkippedUnlessTheFullSequenceIsOn)
{
    struct Case {
        bool Full;
        std::vector<int> Expected;
    };
    for (const Case& c : {Case{false, {0, 3, 0, 3}}, Case{true, {0, 1, 2, 3}}}) {
        SCOPED_TRACE(c.Full);
        Env.AnimateFullSequence = c.Full;
        Window->Child().DeselectAll();
        Select({1, 2});
        Window->Child().SetAnimating(true);
        EXPECT_EQ(Ticks(4), c.Expected);
        Window->Child().SetAnimating(false);
    }
}

// With every row selected no frame qualifies, so the ticks leave row 1 in view. Once row 0 is
// free, the search goes on past the selected rows 2 and 3 and wraps to 0; the next tick goes all
// the way round and finds 0 again.
TEST_F(AnimationViewTest, AllSelectedFreezesThePictureUntilARowIsFreed)
{
    Window->Child().SetAnimating(true);
    EXPECT_EQ(Ticks(2), (std::vector<int>{0, 1}));
    Select({0, 1, 2, 3});
    EXPECT_EQ(Ticks(3), (std::vector<int>{1, 1, 1}));
    Window->Child().SelectRow(0, false);
    // Goes on from the frame it had reached, skipping the selected ones.
    EXPECT_EQ(Ticks(2), (std::vector<int>{0, 0}));
}

TEST_F(AnimationViewTest, IntervalChangeAndRedrawWhileRunning)
{
    Window->Child().SetAnimating(true);
    EXPECT_TRUE(Window->Child().AnimationTimer().Running());
    EXPECT_EQ(Ticks(1), std::vector<int>{0});
    Window->Child().SetInterval(500);
    EXPECT_EQ(Window->Child().AnimationTimer().Interval(), 500);
    EXPECT_TRUE(Window->Child().AnimationTimer().Running());

    // A redraw while running clears the picture and keeps one frame's size.
    Window->Child().RenderView();
    EXPECT_EQ(ShownFrame(), -1);
    EXPECT_EQ(Window->Image->size(), QSize(8, 8));
    // The redraw cleared the picture but not the position: after frame 0 the next tick shows 1.
    EXPECT_EQ(Ticks(1), std::vector<int>{1});

    // An interval of 0 stops the timer without ending the animation. Running and Animating are
    // separate states, and code that checks one must not assume the other.
    Window->Child().SetInterval(0);
    EXPECT_FALSE(Window->Child().AnimationTimer().Running());
    EXPECT_TRUE(Window->Child().Animating());
}

TEST_F(AnimationViewTest, DeletingWhileRunningNeverShowsAFrameThatIsGone)
{
    // Without this the delete command would ask and need a scripted answer.
    Env.ConfirmOnDelete = false;
    Window->Child().SetAnimating(true);
    EXPECT_EQ(Ticks(3), (std::vector<int>{0, 1, 2}));  // next would be row 3
    Select({2, 3});
    Window->IDTB_Delete->click();
    EXPECT_EQ(Rows(), (QStringList{"f00", "f01"}));
    EXPECT_EQ(ShownRows(), Rows());
    EXPECT_TRUE(Window->Child().AnimationTimer().Running());  // the animation goes on
    // The next row would have been 3, but only rows 0 and 1 are left. The first tick must
    // therefore land on a row that exists, here 1, before wrapping to 0.
    EXPECT_EQ(Ticks(3), (std::vector<int>{1, 0, 1}));

    // Deleting every frame stops it and shows the empty tiled view.
    Select({0, 1});
    Window->IDTB_Delete->click();
    EXPECT_FALSE(Window->Child().Animating());
    EXPECT_FALSE(Window->Child().AnimationTimer().Running());
    // With no frames the tiled view shrinks to 1 by 1 pixel, not to an empty size.
    EXPECT_EQ(Window->Image->size(), QSize(1, 1));
    Window->Child().AnimationTimerTimer();  // a late tick does no harm
    EXPECT_EQ(Window->Child().FrameCount(), 0);
}

// A tick that fails comes from the real timer through the window's error
// edge: the default error box, and the program goes on. The failure here is
// the one a tick can meet: the animation has no frame left to show, and the
// tiled view it goes back to is too large to draw.
TEST_F(AnimationViewTest, AFailingTickShowsTheErrorBoxAndTheProgramGoesOn)
{
    TChild& child = Window->Child();
    child.SetInterval(5);
    child.SetAnimating(true);
    ASSERT_TRUE(child.AnimationTimer().Running());
    // Empties the list behind the core's back while the frame count stays at 4. The tiled view is
    // thus laid out for four frames of 70000 in a row: 4 x 70000 = 280000 wide and 70000 high, the
    // size named in the message.
    Internals(child).FList.Clear();
    Internals(child).FFrameWidth = Internals(child).FFrameHeight = 70000;

    QElapsedTimer clock;
    clock.start();
    // Unlike the other animation tests this one needs the real timer, so events are processed
    // until a message appears. The limit of 5 seconds turns a failure that never shows into a
    // failed assertion instead of an endless wait.
    while (Script.Messages.empty() && clock.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Title, "Quarn 2.0");
    EXPECT_EQ(Script.Messages[0].Text, "A view of 280000 by 70000 pixels is too large.");
    EXPECT_EQ(Script.Messages[0].Type, TMsgDlgType::Error);
    // The tick stopped the animation before it failed: no box follows.
    EXPECT_FALSE(child.Animating());
    EXPECT_FALSE(child.AnimationTimer().Running());
    // Ten times the 5 millisecond interval: a timer that was still running would have raised
    // another box by then.
    QTest::qWait(50);
    EXPECT_EQ(Script.Messages.size(), 1u);

    // The window goes on working.
    Internals(child).FFrameCount = 0;
    // The list was emptied directly, so count and frame size have to be put back by hand before
    // new frames go in; otherwise they would no longer agree with the list.
    Internals(child).FFrameWidth = Internals(child).FFrameHeight = 8;
    AddFrames(2, 8, 8);
    Window->IDTB_Reverse->click();
    EXPECT_EQ(Rows(), (QStringList{"f01", "f00"}));
    EXPECT_EQ(Script.Messages.size(), 1u);
}

// Four frames and a cleared modified flag. Tests that go through a table delete the window and
// call SetUp again, so each case starts from the same rows with nothing selected.
class ListCommandTest : public ChildWindowTest {
protected:
    void SetUp() override
    {
        Make();
        AddFrames(4);  // f00 f01 f02 f03
        Internals(Window->Child()).FModified = false;
    }
    // Refers to the list inside the current window. It is looked up at each call because a
    // reference kept across a rebuild would point into a destroyed window.
    FrameList& List() { return Internals(Window->Child()).FList; }
};

TEST_F(ListCommandTest, ReorderCommandsMoveRowsAndRedraw)
{
    struct Case {
        // A pointer to member instead of a button, since each case builds a new window and applies
        // it to that one.
        QToolButton* TChildWindow::*Button;
        QStringList Expected;
        std::vector<int> SelectedAfter;  // rows still selected, given f00 and f01 were
    };
    // A row that moves by one keeps its selection, and a row that wraps around loses it. Back one
    // takes f01 to row 0 still selected while f00 goes to the end unselected; forward one takes
    // f00 and f01 to rows 1 and 2. Reverse clears the selection.
    const Case cases[] = {
        {&TChildWindow::IDTB_Reverse, {"f03", "f02", "f01", "f00"}, {}},
        {&TChildWindow::IDTB_BackOne, {"f01", "f02", "f03", "f00"}, {0}},
        {&TChildWindow::IDTB_ForwardOne, {"f03", "f00", "f01", "f02"}, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Expected.join(' ').toStdString());
        delete Window.data();
        SetUp();
        List().SetSelected(0, true);
        List().SetSelected(1, true);
        (Window->*c.Button)->click();
        EXPECT_EQ(Rows(), c.Expected);
        EXPECT_EQ(ShownRows(), c.Expected);
        std::vector<int> selected;
        for (int i = 0; i < List().Count(); ++i)
            if (List().Selected(i)) {
                selected.push_back(i);
                EXPECT_TRUE(Window->IDLB_Bitmaps->selectionModel()->isRowSelected(i));
            }
        EXPECT_EQ(selected, c.SelectedAfter);
        EXPECT_TRUE(Window->Child().Modified());
        // The view follows the new order: its first tile is the new row 0.
        const int first = c.Expected[0].mid(1).toInt();
        // The list alone could be right while the picture still shows the old order. The index
        // comes from the expected name: "f03" gives 3.
        EXPECT_EQ(Window->Child().Image().Pixel(0, 0), Marked(first, 0, 0));
    }
}

TEST_F(ListCommandTest, SortOnNameIgnoresCaseAndLeavesTheListUnsorted)
{
    // Replaces the fixture's rows with names of its own. Working on the list directly does not go
    // through the core, so the frame count is set to match with each addition.
    List().Clear();
    Internals(Window->Child()).FFrameCount = 0;
    for (const char* name : {"b2", "A1", "a0"}) {
        List().Add(TXBitmap::CreateNamed(&Window->Child(), name));
        ++Internals(Window->Child()).FFrameCount;
    }
    List().SetSelected(0, true);
    Window->IDTB_Sort->click();
    // A comparison by character code would put A1 before a0; ignoring case puts a0 first.
    EXPECT_EQ(Rows(), (QStringList{"a0", "A1", "b2"}));
    EXPECT_EQ(ShownRows(), Rows());
    EXPECT_EQ(List().SelCount(), 0);
    EXPECT_FALSE(List().Sorted());
    EXPECT_FALSE(Window->IDTB_Delete->isEnabled());
    // Shows that sorting was a single action: a list still in sorted mode would place "0" at the
    // top, not at the end.
    List().Add(TXBitmap::CreateNamed(&Window->Child(), "0"));
    EXPECT_EQ(Rows().last(), "0");

    // A list kept sorted by "Automatic sort" loses its selection and its
    // sorted mode all the same.
    List().SetSorted(true);
    List().SetSelected(1, true);
    Window->IDTB_Sort->click();
    EXPECT_EQ(Rows(), (QStringList{"0", "a0", "A1", "b2"}));
    EXPECT_EQ(List().SelCount(), 0);
    EXPECT_FALSE(Window->IDLB_Bitmaps->selectionModel()->hasSelection());
    EXPECT_FALSE(List().Sorted());
}

TEST_F(ListCommandTest, FewerThanTwoFramesMoveNothing)
{
    // Deleted from the end, so the remaining indices do not shift in between.
    List().Delete(3);
    List().Delete(2);
    List().Delete(1);
    Internals(Window->Child()).FFrameCount = 1;
    for (QToolButton* b : {Window->IDTB_Reverse, Window->IDTB_BackOne, Window->IDTB_ForwardOne}) {
        b->setEnabled(true);  // the core disables them; the commands must cope anyway
        b->click();
    }
    EXPECT_EQ(Rows(), QStringList{"f00"});
    EXPECT_FALSE(Window->Child().Modified());
}

// The setting alone decides whether the button asks, and any answer but Yes leaves the rows, the
// selection and the modified flag as they were.
TEST_F(ListCommandTest, DeleteAsksOnlyWhenTheSettingSaysSo)
{
    struct Case {
        bool Confirm;
        std::deque<TModalResult> Answers;
        bool Deletes;
    };
    const Case cases[] = {
        {true, {TModalResult::Yes}, true},
        {true, {TModalResult::No}, false},
        {true, {TModalResult::Cancel}, false},
        {false, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Confirm << " " << c.Answers.size());
        delete Window.data();
        SetUp();
        // Set after the window exists: the setting is read when the command runs.
        Env.ConfirmOnDelete = c.Confirm;
        Script.Messages.clear();
        Script.Answers = c.Answers;
        List().SetSelected(1, true);
        // The row was selected directly in the list, so the button states are refreshed to make
        // sure the click is not lost on a disabled button.
        Window->Child().UpdateButtons();
        Window->IDTB_Delete->click();
        EXPECT_EQ(Script.Messages.size(), c.Confirm ? 1u : 0u);
        if (c.Confirm) {
            EXPECT_EQ(Script.Messages[0].Text, "Are you sure you want to delete?");
        }
        EXPECT_EQ(Rows(), c.Deletes ? (QStringList{"f00", "f02", "f03"}) : (QStringList{"f00", "f01", "f02", "f03"}));
        EXPECT_EQ(ShownRows(), Rows());
        EXPECT_EQ(Window->Child().FrameCount(), Rows().size());
        // Deleting takes the selection with it, which disables the button; after a refusal the row
        // is still selected and the button stays usable.
        EXPECT_EQ(Window->IDTB_Delete->isEnabled(), !c.Deletes);
        EXPECT_EQ(Window->Child().Modified(), c.Deletes);
    }
}

// The style paints the current row of a focused list with a fill of its
// own; a row that is not selected must never look like one that is.
TEST_F(ListCommandTest, OnlySelectedRowsLookSelected)
{
    const struct {
        const char* Name;
        std::function<void(TChildWindow&)> Command;
    } cases[] = {
        {"sort", [](TChildWindow& w) { w.IDTB_Sort->click(); }},
        {"reverse", [](TChildWindow& w) { w.IDTB_Reverse->click(); }},
        {"back one", [](TChildWindow& w) { w.IDTB_BackOne->click(); }},
        {"forward one", [](TChildWindow& w) { w.IDTB_ForwardOne->click(); }},
        {"clear selection", [](TChildWindow& w) { w.IDTB_ClearSelection->click(); }},
        {"control click on the selected row",
         [](TChildWindow& w) {
             TFrameListView* view = w.IDLB_Bitmaps;
             QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier,
                               view->visualRect(view->model()->index(2, 0)).center());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        delete Window.data();
        SetUp();
        Window->show();
        Window->activateWindow();
        // Keyboard focus counts only in the active window, and the current row of a focused list
        // is exactly what this test looks at.
        ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
        TFrameListView* view = Window->IDLB_Bitmaps;
        view->setFocus();
        // The user picks row 2: it becomes the list's current row.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                          view->visualRect(view->model()->index(2, 0)).center());
        ASSERT_TRUE(List().Selected(2));
        ASSERT_TRUE(view->hasFocus());
        c.Command(*Window);

        // Grabbed from the viewport, because visualRect gives its rectangles in viewport
        // coordinates.
        const QImage shot = view->viewport()->grab().toImage();
        const QRgb base = view->palette().color(QPalette::Base).rgb();
        for (int i = 0; i < List().Count(); ++i) {
            const QRect row = view->visualRect(view->model()->index(i, 0));
            // Right of the short names, inside the row.
            const QRgb inside = shot.pixel(row.right() - 4, row.center().y());
            EXPECT_EQ(inside != base, List().Selected(i)) << "row " << i;
        }
        // The keyboard's place still shows, as an outline.
        const QModelIndex current = view->currentIndex();
        // Checked only for a current row that is not selected; a selected one is already told
        // apart by its fill.
        if (current.isValid() && !List().Selected(current.row())) {
            const QRect row = view->visualRect(current);
            int marked = 0;
            for (int x = row.left(); x <= row.right(); ++x)
                marked += shot.pixel(x, row.top()) != base;
            // An outline may be dotted and leave gaps, so more than a quarter of the top edge
            // differing from the background is enough.
            EXPECT_GT(marked, row.width() / 4);
        }
    }
}

// Qt reports the keypad's Delete with an extra modifier, so a handler that compares the modifiers
// with none would miss it. Each combination must ask and then delete.
TEST_F(ListCommandTest, EveryDeleteKeyAsksAsDeleteDoes)
{
    const struct {
        const char* Name;
        Qt::KeyboardModifiers Modifiers;
    } cases[] = {
        {"main block", Qt::NoModifier},
        {"keypad", Qt::KeypadModifier},
        {"shift", Qt::ShiftModifier},
        {"shift on the keypad", Qt::ShiftModifier | Qt::KeypadModifier},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        delete Window.data();
        SetUp();
        Window->show();
        Window->IDLB_Bitmaps->setFocus();
        Script.Messages.clear();
        Script.Answers = {TModalResult::Yes};
        List().SetSelected(1, true);
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, c.Modifiers);
        QCoreApplication::sendEvent(Window->IDLB_Bitmaps, &key);
        ASSERT_EQ(Script.Messages.size(), 1u);
        EXPECT_EQ(Script.Messages[0].Text, "Are you sure?");
        EXPECT_EQ(Rows(), (QStringList{"f00", "f02", "f03"}));
    }
}

TEST_F(ListCommandTest, DeleteKeyAlwaysAsks)
{
    // This setting silences the question for the button but not for the key, whose wording differs
    // as well.
    Env.ConfirmOnDelete = false;
    Window->show();
    Window->IDLB_Bitmaps->setFocus();

    QKeyEvent none(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(Window->IDLB_Bitmaps, &none);
    EXPECT_TRUE(Script.Messages.empty());  // nothing selected: no question

    List().SetSelected(2, true);
    // No leaves row 2 selected, so the second press asks again and Yes then deletes f02. One
    // answer is used up by each question.
    Script.Answers = {TModalResult::No, TModalResult::Yes};
    for (int i = 0; i < 2; ++i) {
        QKeyEvent key(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
        QCoreApplication::sendEvent(Window->IDLB_Bitmaps, &key);
    }
    ASSERT_EQ(Script.Messages.size(), 2u);
    EXPECT_EQ(Script.Messages[0].Text, "Are you sure?");
    EXPECT_EQ(Rows(), (QStringList{"f00", "f01", "f03"}));
}

TEST_F(ListCommandTest, ListViewMirrorsTheFrameListAndKeepsItsScroll)
{
    Window->show();
    // Low enough that 44 rows cannot all be in view, so the list has to scroll.
    Window->resize(300, 120);
    for (int i = 0; i < 40; ++i) {
        List().Add(TXBitmap::CreateNamed(&Window->Child(), QString("z%1").arg(i, 2, 10, QChar('0'))));
        ++Internals(Window->Child()).FFrameCount;
    }
    QApplication::processEvents();
    EXPECT_EQ(Window->IDLB_Bitmaps->model()->rowCount(), 44);
    EXPECT_EQ(Window->IDLB_Bitmaps->visualRect(Window->IDLB_Bitmaps->model()->index(0, 0)).height(),
              TFrameListView::RowHeight);

    QScrollBar* bar = Window->IDLB_Bitmaps->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    // Halfway down, so a jump to either end after the reorder would be noticed.
    bar->setValue(bar->maximum() / 2);
    const int scroll = bar->value();
    Window->IDTB_Reverse->click();
    EXPECT_EQ(bar->value(), scroll);
    EXPECT_EQ(ShownRows(), Rows());

    // The core's selection shows in the control.
    List().SetSelected(5, true);
    EXPECT_TRUE(Window->IDLB_Bitmaps->selectionModel()->isRowSelected(5));
}

TEST_F(ListCommandTest, ClicksInTheListSelectWithTheLeftButtonOnly)
{
    Window->show();
    QApplication::processEvents();
    TFrameListView* view = Window->IDLB_Bitmaps;
    // Worked out anew at each call, so the point always matches the row's present place in the
    // viewport.
    auto centre = [view](int row) { return view->visualRect(view->model()->index(row, 0)).center(); };

    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, centre(1));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, centre(3));
    EXPECT_EQ(List().SelCount(), 2);
    EXPECT_TRUE(List().Selected(1));
    EXPECT_TRUE(List().Selected(3));
    EXPECT_TRUE(Window->IDTB_Delete->isEnabled());

    // The right button is kept for moving frames: a click on an unselected
    // row picks that row alone and moves nothing.
    QTest::mouseClick(view->viewport(), Qt::RightButton, Qt::NoModifier, centre(0));
    EXPECT_TRUE(List().Selected(0));
    EXPECT_EQ(List().SelCount(), 1);
    EXPECT_EQ(Rows(), (QStringList{"f00", "f01", "f02", "f03"}));

    // Shift selects the range from the last clicked row.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(0));
    // All four rows are selected because the range starts at row 3, the last one clicked with the
    // left button. Had the right click on row 0 moved the starting point, only that row would be
    // selected.
    EXPECT_EQ(List().SelCount(), 4);
}

TEST_F(ChildWindowTest, FocusAndDestructionAreReportedToTheOwner)
{
    Make();
    Window->show();
    Window->activateWindow();
    // Activation is granted by the window system and may come later, so the test waits for it
    // before reading the owner's record.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    Window->IDLB_Bitmaps->setFocus();
    ASSERT_FALSE(Owner.Activated.empty());
    EXPECT_EQ(Owner.Activated.back(), Window.data());
    // Focus moving inside the window is no new activation.
    const size_t activations = Owner.Activated.size();
    Window->IDSB_Image->setFocus();
    EXPECT_EQ(Owner.Activated.size(), activations);

    TChildWindow* raw = Window;
    // Deletes the window directly, without a close. The owner must hear of it exactly once, and
    // the teardown must not be reported as an activation. Afterwards raw is only compared, and the
    // fixture's pointer is null.
    delete raw;
    ASSERT_EQ(Owner.Destroyed.size(), 1u);
    EXPECT_EQ(Owner.Destroyed[0], raw);
    EXPECT_EQ(Owner.Activated.size(), activations);
}

// Rows are RowHeight pixels high from the first visible row on.
TEST(FrameListView, HitTestByRow)
{
    // The arguments are the number of rows, the y position and, optionally, the first visible row.
    // The row is y / 15 plus that first row, so three rows cover y from 0 to 44 and 45 falls below
    // the last one.
    EXPECT_EQ(TFrameListView::ItemAtY(3, 0), 0);
    EXPECT_EQ(TFrameListView::ItemAtY(3, 14), 0);
    EXPECT_EQ(TFrameListView::ItemAtY(3, 15), 1);
    EXPECT_EQ(TFrameListView::ItemAtY(3, 44), 2);
    EXPECT_EQ(TFrameListView::ItemAtY(3, 45), -1);
    // Negative positions need a check of their own: -1 / 15 is 0 in C++ and would otherwise hit
    // the first row.
    EXPECT_EQ(TFrameListView::ItemAtY(3, -1), -1);
    EXPECT_EQ(TFrameListView::ItemAtY(3, 0, 2), 2);
    // One row further down from first visible row 2 is row 3, which a list of three rows does not
    // have.
    EXPECT_EQ(TFrameListView::ItemAtY(3, 15, 2), -1);
}

}  // namespace
