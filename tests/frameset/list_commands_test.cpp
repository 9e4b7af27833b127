// Back and Forward by a number of steps, the Number of steps dialog, and
// moving the selected frames with the right mouse button.

#include "frameset/ui/child_window.h"
#include "tests/support/child_test_access.h"
#include "frameset/exception.h"
#include "frameset/ui/fonts.h"
#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/steps_dialog.h"
#include "tests/support/frame_fixtures.h"
#include "tests/support/recording_owner.h"
#include "tests/frameset/single_row_commands.h"
#include "tests/support/scripted_dialogs.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <deque>
#include <functional>
#include <random>
#include <gtest/gtest.h>

// Runs a child window's list commands and checks the document, the list view, the tiled picture
// and the buttons after them. Rows are written as short text pictures: SetRows builds the list
// from one and State reads it back, with a star for a selected row. The steps dialog is answered
// by a hook that takes its replies from a queue, so a test queues its answers before it calls a
// command that asks. MakeStale spoils the picture and the Delete button beforehand, which lets
// Redrawn and ButtonsRefreshed tell whether a command did its refresh. The later tests compare
// whole commands with single-row counterparts and check the view's selection across undo.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Owns everything a window needs and builds a fresh window with four unselected rows for each
// test. The window is deleted in the destructor body, while Owner and Env, whose addresses it was
// given, still exist.
class ListCommandsTest : public ::testing::Test {
protected:
    struct Shown {
        QString Caption;
        QString Text;
    };
    // The result defaults to Ok, so an answer written as just a text means that text typed and OK
    // pressed.
    struct Answer {
        QString Typed;
        TModalResult Result = TModalResult::Ok;
    };

    ListCommandsTest() : Scoped(&Script)
    {
        // The dialog is answered here: what the command showed is recorded,
        // the text typed and the button pressed.
        TNoForm::ExecHook = [this](TNoForm& form) {
            // Recorded before the answer is typed in, so Text is the count the command itself put
            // into the field.
            Asked.push_back({form.windowTitle(), form.IDED_NoSteps->text()});
            // With no answer queued the dialog counts as cancelled; the showing has still been
            // recorded in Asked.
            if (Answers.empty())
                return TModalResult::Cancel;
            // Taken as a copy, because pop_front destroys the element that front() refers to.
            const Answer a = Answers.front();
            Answers.pop_front();
            form.IDED_NoSteps->setText(a.Typed);
            return a.Result;
        };
        Window = new TChildWindow(&Owner, &Env, "NONAME1");
        SetRows("P Q R S");
    }
    ~ListCommandsTest() override
    {
        // The hook is static and captures this fixture, so it has to be gone before the fixture
        // is.
        TNoForm::ExecHook = nullptr;
        // Does nothing when a test has deleted the window itself, since the QPointer is null by
        // then.
        delete Window.data();
        // No event loop runs between tests, so objects waiting in deleteLater are destroyed here
        // and do not reach into the next test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    TChild& Child() { return Window->Child(); }
    FrameList& List() { return Internals(Window->Child()).FList; }

    // Rows from a picture such as "P Q* R S": one 8x8 marked frame per
    // name, '*' for a selected row.
    void SetRows(const QString& picture)
    {
        List().Clear();
        // The frame count is held apart from the list, so a test that changes the list directly
        // has to keep the two equal by hand.
        Internals(Child()).FFrameCount = 0;
        Internals(Child()).FFrameWidth = Internals(Child()).FFrameHeight = 8;
        // An empty picture gives no names at all, which is how the tests ask for an empty set.
        const QStringList names = picture.split(' ', Qt::SkipEmptyParts);
        for (int i = 0; i < names.size(); ++i) {
            QString name = names[i];
            const bool selected = name.endsWith('*');
            // The star is only notation and must not become part of the frame's name.
            name.remove('*');
            List().Add(Renamed(MarkedFrame(Child(), i, 8, 8), name));
            List().SetSelected(i, selected);
            ++Internals(Child()).FFrameCount;
        }
        Child().UpdateButtons();
        Child().RenderView();
        // Cleared last, after the list is built and drawn, so a later true comes from the command
        // under test.
        Internals(Child()).FModified = false;
    }

    // The list as a picture: '_' for the placeholder row.
    QString State()
    {
        QStringList rows;
        for (int i = 0; i < List().Count(); ++i) {
            // The placeholder is recognised by its missing frame, not by its text or its position.
            QString row = List().Frame(i) ? List().Text(i) : QString("_");
            if (List().Selected(i))
                row += '*';
            rows << row;
        }
        return rows.join(' ');
    }
    // Drops the selection marks, so two pictures compare equal when only the selection differs:
    // "P* Q R S" and "P Q R* S" both become "P Q R S".
    static QString Order(const QString& picture) { return QString(picture).remove('*'); }

    // The names as the document holds them. Comparing this with ShownRows, which asks the view's
    // model, finds a view that was not told of a change.
    QStringList Rows()
    {
        QStringList rows;
        for (int i = 0; i < List().Count(); ++i)
            rows << List().Text(i);
        return rows;
    }
    QStringList ShownRows() const
    {
        QStringList rows;
        QAbstractItemModel* model = Window->IDLB_Bitmaps->model();
        for (int i = 0; i < model->rowCount(); ++i)
            rows << model->data(model->index(i, 0)).toString();
        return rows;
    }

    // Makes the picture and the Delete button wrong on purpose: a redraw
    // and a button refresh each put their part right again.
    void MakeStale()
    {
        Internals(Child()).FImage.FillRect(TRect{0, 0, Child().Image().Width(), Child().Image().Height()}, Bitmap::White);
        // Exactly the opposite of what ButtonsRefreshed expects: with one row selected the button
        // is disabled here, and only a refresh enables it again.
        Window->IDTB_Delete->setEnabled(List().SelCount() == 0);
    }
    // Samples one pixel in each tile of the first tile row: frame 2 is looked up at x = 2 * 8 + 1
    // = 17, y = 2. It therefore suits only sets that fit in one row of tiles. A placeholder in the
    // list makes it false.
    bool Redrawn()
    {
        for (int i = 0; i < List().Count(); ++i)
            if (!List().Frame(i) || Child().Image().Pixel(i * 8 + 1, 2) != List().Frame(i)->Pixel(1, 2))
                return false;
        // An empty list has nothing to compare, so it counts as not redrawn instead of passing
        // unchecked.
        return List().Count() > 0;
    }
    bool ButtonsRefreshed() { return Window->IDTB_Delete->isEnabled() == (List().SelCount() > 0); }
    bool DragCursor() const
    {
        QWidget* viewport = Window->IDLB_Bitmaps->viewport();
        // The attribute is tested as well because cursor() on a widget without a cursor of its own
        // reports the one inherited from its parent.
        return viewport->testAttribute(Qt::WA_SetCursor) && viewport->cursor().shape() == Qt::DragMoveCursor;
    }

    ScriptedDialogs Script;
    // Declared after Script, so it is destroyed first, while the object it points to is still
    // alive.
    ScopedDialogs Scoped;
    TNoForm Form;  // the one instance the commands use
    std::vector<Shown> Asked;
    std::deque<Answer> Answers;
    RecordingOwner Owner;
    TEnvironment Env;
    // Turns null by itself when the window is deleted, which the test that closes the window
    // during a drag relies on.
    QPointer<TChildWindow> Window;
};

// ---------------------------------------------------------------- Back and Forward X steps

TEST_F(ListCommandsTest, StepsRotateByTheCountModuloTheFrameCount)
{
    struct Case {
        bool Back;
        const char* Typed;
        const char* Expected;  // from P* Q* R S
    };
    // With four frames, 6 steps are 6 % 4 = 2 and 2147483647 steps are 3; a negative count moves
    // nothing. " $A" is hexadecimal 10, again 2 steps, with the leading blank accepted. The row
    // that wraps round loses its selection: Back 1 carries P to the end unselected, and Forward 7,
    // three single steps, brings Q to the front unselected while P keeps its star. Where nothing
    // moves, both stars stay.
    const Case cases[] = {
        {true, "1", "Q* R S P"},
        {true, "2", "R S P Q"},
        {true, "3", "S P Q R"},
        {true, "4", "P* Q* R S"},
        {true, "6", "R S P Q"},
        {true, "0", "P* Q* R S"},
        {true, "-3", "P* Q* R S"},
        {true, " $A", "R S P Q"},
        {true, "2147483647", "S P Q R"},
        {true, "-2147483648", "P* Q* R S"},
        {false, "1", "S P* Q* R"},
        {false, "2", "R S P* Q*"},
        {false, "7", "Q R S P*"},
        {false, "8", "P* Q* R S"},
        {false, "-1", "P* Q* R S"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.Back ? "Back " : "Forward ") << c.Typed);
        SetRows("P* Q* R S");
        MakeStale();
        Asked.clear();
        Answers = {{c.Typed}};
        // Owner counts over the whole test, so each case compares with the number from just before
        // its command.
        const int menuUpdates = Owner.MenuUpdates;
        if (c.Back)
            Window->IDTB_BackXClick();
        else
            Window->IDTB_ForwardXClick();
        ASSERT_EQ(Asked.size(), 1u);
        EXPECT_EQ(Asked[0].Caption, c.Back ? "Back..." : "Forward...");
        EXPECT_EQ(Asked[0].Text, "2");
        EXPECT_EQ(State(), c.Expected);
        EXPECT_EQ(ShownRows(), Rows());
        // Redrawn and refreshed also when nothing moved.
        EXPECT_TRUE(Redrawn());
        EXPECT_TRUE(ButtonsRefreshed());
        // Only a changed order counts as a modification. Back 4 comes round to the same order, so
        // the document stays unmodified and the owner gets no menu update.
        const bool moved = Order(c.Expected) != "P Q R S";
        EXPECT_EQ(Child().Modified(), moved);
        EXPECT_EQ(Owner.MenuUpdates > menuUpdates, moved);
    }
}

TEST_F(ListCommandsTest, TheButtonsAskForTheCountEveryTimeAfresh)
{
    Answers = {{"1"}, {"1"}};
    // click() goes through the button's connection to its handler, which the tests that call the
    // handlers directly leave out.
    Window->IDTB_BackX->click();
    Window->IDTB_ForwardX->click();
    ASSERT_EQ(Asked.size(), 2u);
    EXPECT_EQ(Asked[0].Caption, "Back...");
    EXPECT_EQ(Asked[1].Caption, "Forward...");
    EXPECT_EQ(Asked[1].Text, "2");  // not the "1" typed before
    EXPECT_EQ(State(), "P Q R S");  // one back, one forward
}

TEST_F(ListCommandsTest, CancelChangesNothing)
{
    SetRows("P Q* R S");
    for (bool back : {true, false}) {
        MakeStale();
        // The text is still typed before Cancel is returned, so a command that ignored the result
        // would move one step and be noticed.
        Answers = {{"1", TModalResult::Cancel}};
        if (back)
            Window->IDTB_BackXClick();
        else
            Window->IDTB_ForwardXClick();
        EXPECT_EQ(State(), "P Q* R S");
        EXPECT_FALSE(Child().Modified());
        // The spoilt picture is still there, which shows that Cancel leaves the command before the
        // redraw.
        EXPECT_FALSE(Redrawn());
    }
    EXPECT_EQ(Asked.size(), 2u);
    EXPECT_TRUE(Script.Messages.empty());
}

TEST_F(ListCommandsTest, ACountThatIsNoNumberEndsTheCommandWithTheConversionError)
{
    // Text that only begins like a number is refused as a whole: "12x" is not read as 12 and "1.5"
    // is not read as 1. A "$" needs hexadecimal digits after it.
    for (const char* typed : {"abc", "", "1.5", "12x", "$"}) {
        for (bool back : {true, false}) {
            SCOPED_TRACE(testing::Message() << (back ? "Back '" : "Forward '") << typed << "'");
            SetRows("P Q* R S");
            MakeStale();
            Answers = {{typed}};
            try {
                if (back)
                    Window->IDTB_BackXClick();
                else
                    Window->IDTB_ForwardXClick();
                // Records the failure without leaving the test, so the state checks below still
                // run.
                ADD_FAILURE() << "no error";
            } catch (const Exception& e) {
                // The message quotes the typed text unchanged, and the error leaves the handler
                // for its caller to deal with.
                EXPECT_EQ(e.Message(), QString("'%1' is not a valid integer value").arg(typed));
            }
            EXPECT_EQ(State(), "P Q* R S");
            EXPECT_FALSE(Child().Modified());
            // Neither the redraw nor the button refresh ran.
            EXPECT_FALSE(Redrawn());
            EXPECT_FALSE(ButtonsRefreshed());
        }
    }
}

TEST_F(ListCommandsTest, FewerThanTwoFrames)
{
    // Forward asks nothing; Back asks and moves nothing.
    SetRows("P*");
    // Forward leaves both answers in the queue and Back takes the first. With one frame, 5 % 1 = 0
    // steps are made.
    Answers = {{"5"}, {"5"}};
    Window->IDTB_ForwardXClick();
    EXPECT_TRUE(Asked.empty());
    MakeStale();
    Window->IDTB_BackXClick();
    EXPECT_EQ(Asked.size(), 1u);
    EXPECT_EQ(State(), "P*");
    EXPECT_TRUE(Redrawn());
    EXPECT_FALSE(Child().Modified());

    // An empty set: no division by zero, but the count is still read.
    SetRows("");
    // The two Back commands use these up: 3 is read and moves nothing, x fails in the conversion.
    // Forward again asks nothing.
    Answers = {{"3"}, {"x"}};
    Window->IDTB_BackXClick();
    EXPECT_EQ(List().Count(), 0);
    EXPECT_THROW(Window->IDTB_BackXClick(), Exception);
    Window->IDTB_ForwardXClick();
    // One question from the single-frame part and two from the empty set.
    EXPECT_EQ(Asked.size(), 3u);
}

// ---------------------------------------------------------------- the dialog

TEST_F(ListCommandsTest, NumberOfStepsDialogLayout)
{
    // Constructing the fixture's form is enough to make it the instance that the commands find.
    EXPECT_EQ(&TNoForm::Instance(), &Form);
    EXPECT_EQ(Form.size(), QSize(190, 118));
    EXPECT_EQ(Form.font().family(), FormFont().family());
    EXPECT_EQ(Form.font().pointSize(), 8);
    EXPECT_EQ(Form.Label1->text(), "Number of steps:");
    EXPECT_EQ(Form.Label1->pos(), QPoint(8, 24));
    EXPECT_EQ(Form.IDED_NoSteps->geometry(), QRect(96, 16, 73, 21));
    EXPECT_EQ(Form.BitBtn1->text(), "OK");
    EXPECT_EQ(Form.BitBtn1->geometry(), QRect(8, 56, 75, 25));
    EXPECT_TRUE(Form.BitBtn1->isDefault());
    EXPECT_EQ(Form.BitBtn2->text(), "Cancel");
    EXPECT_EQ(Form.BitBtn2->geometry(), QRect(96, 56, 75, 25));
    EXPECT_FALSE(Form.BitBtn2->isDefault());
}

// Start-up makes no steps dialog; the first Back X or Forward X makes it,
// as a dialog of the main window.
TEST(NumberOfStepsDialog, FirstUseMakesItAsADialogOfTheWindowGiven)
{
    // Instance() may itself make the form deleted here. What matters is that none is left, so that
    // the next call makes one with the parent set just before it.
    delete &TNoForm::Instance();  // none left over, whoever made it
    QWidget owner;
    TNoForm::SetInstanceParent(&owner);
    TNoForm& form = TNoForm::Instance();
    EXPECT_EQ(form.parentWidget(), &owner);
    EXPECT_TRUE(form.isWindow());
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(&TNoForm::Instance(), &form);
    // owner is a local, so its address must not stay behind for a form made later. The form itself
    // is deleted with owner, as its child.
    TNoForm::SetInstanceParent(nullptr);
}

TEST_F(ListCommandsTest, NumberOfStepsDialogRunsModallyWithOkAndEsc)
{
    // Without the hook ShowModal runs a real event loop, so the keys have to come from a timer.
    TNoForm::ExecHook = nullptr;
    struct Step {
        bool Escape;
        TModalResult Expected;
    };
    for (const Step& step : {Step{false, TModalResult::Ok}, Step{true, TModalResult::Cancel}}) {
        SCOPED_TRACE(step.Escape ? "Esc" : "Enter");
        Form.setWindowTitle("Back...");
        Form.IDED_NoSteps->setText("2");
        bool focused = false, allSelected = false, modal = false;
        // Queued before ShowModal, which blocks until the dialog closes; the zero delay lets it
        // run as soon as the dialog's own loop handles events.
        QTimer::singleShot(0, &Form, [&] {
            modal = QApplication::activeModalWidget() == &Form;
            if (QTest::qWaitForWindowActive(&Form)) {
                focused = QApplication::focusWidget() == Form.IDED_NoSteps;
                allSelected = Form.IDED_NoSteps->selectedText() == "2";
            }
            // Typing replaces the selected count; Enter is the default OK.
            QTest::keyClicks(Form.IDED_NoSteps, "7");
            QTest::keyClick(Form.IDED_NoSteps, step.Escape ? Qt::Key_Escape : Qt::Key_Return);
        });
        // Never hang the run: a dialog still open after a while is closed.
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, &Form, [this] { Form.done(QDialog::Rejected); });
        guard.start(5000);
        const TModalResult result = Form.ShowModal();
        // A single-shot timer that has fired is no longer active. This tells a dialog closed by
        // Esc from one closed by the guard, since both are rejections.
        EXPECT_TRUE(guard.isActive()) << "the dialog did not close by itself";
        EXPECT_EQ(result, step.Expected);
        EXPECT_TRUE(modal);
        EXPECT_TRUE(focused);
        EXPECT_TRUE(allSelected);
        // Holds after Esc as well: cancelling leaves the typed text in the field, and only the
        // result says that it does not count.
        EXPECT_EQ(Form.IDED_NoSteps->text(), "7");
        EXPECT_FALSE(Form.isVisible());
    }
}

// ---------------------------------------------------------------- moving frames with the right button

TEST_F(ListCommandsTest, DragMovesTheSelectionBeforeTheRowUnderThePointer)
{
    // During is the list after the moves with the button still down, and End is the list after the
    // release.
    struct Case {
        const char* Start;
        int Press;
        std::vector<int> Moves;  // rows hovered in turn, -1 off the rows
        const char* During;
        int Release;
        const char* End;
    };
    // Hovering puts the placeholder before the row seen under the pointer. In "P Q* _ R S" row 3
    // is R, so the placeholder stays at 2, while row 4 is S and takes it to 3. The release row is
    // counted with the placeholder gone: row 3 is then S, and Q lands before it, giving "P R Q*
    // S". Past the last row, or at -1, the frames go to the end. Hovering a selected row leaves
    // the placeholder as it is, and pressing an unselected row makes it the whole selection.
    const Case cases[] = {
        {"P Q* R S", 1, {2}, "P Q* _ R S", 2, "P Q* R S"},
        {"P Q* R S", 1, {2, 3}, "P Q* _ R S", 3, "P R Q* S"},
        {"P Q* R S", 1, {2, 3, 4}, "P Q* R _ S", 4, "P R S Q*"},
        {"P Q R S*", 3, {2, 1}, "P _ Q R S*", 1, "P S* Q R"},
        {"P Q R S*", 3, {2, 1, 0}, "_ P Q R S*", 0, "S* P Q R"},
        {"P* Q R* S", 0, {1, 2, 3, 4}, "P* Q R* _ S", 4, "Q S P* R*"},
        {"P Q* R S", 1, {2, 3, -1}, "P Q* R S", -1, "P R S Q*"},
        {"P* Q R S", 0, {}, "P* Q R S", -1, "Q R S P*"},
        {"P* Q R S", 2, {}, "P Q R* S", 2, "P Q R* S"},
        {"P Q* R S", 1, {1}, "P Q* R S", 1, "P Q* R S"},
        {"P Q R* S", 2, {0, 1, 3}, "_ P Q R* S", 0, "R* P Q S"},
        {"P* Q* R* S*", 0, {3}, "P* Q* R* S*", 3, "P* Q* R* S*"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Start << " -> " << c.End);
        SetRows(c.Start);
        Window->IDLB_BitmapsMouseDown(Qt::RightButton, c.Press);
        EXPECT_TRUE(Child().Dragging());
        EXPECT_TRUE(DragCursor());
        for (int row : c.Moves)
            Window->IDLB_BitmapsMouseMove(Qt::RightButton, row);
        EXPECT_EQ(State(), c.During);
        // indexOf gives -1 when the picture has no "_", the same value Placeholder() has when
        // there is none.
        EXPECT_EQ(Child().Placeholder(), int(QString(c.During).split(' ').indexOf("_")));
        // The placeholder is a row of the view too, so the view must have gained or lost it
        // together with the list.
        EXPECT_EQ(ShownRows().size(), List().Count());
        EXPECT_TRUE(ButtonsRefreshed());

        // Spoilt only now, so the checks after the release show the drop's own refresh and not one
        // left from the press or the moves.
        MakeStale();
        Window->IDLB_BitmapsMouseUp(Qt::RightButton, c.Release);
        EXPECT_EQ(State(), c.End);
        EXPECT_EQ(Child().Placeholder(), -1);
        EXPECT_FALSE(Child().Dragging());
        EXPECT_FALSE(DragCursor());
        EXPECT_EQ(Child().FrameCount(), List().Count());
        EXPECT_EQ(ShownRows(), Rows());
        EXPECT_TRUE(Redrawn());
        EXPECT_TRUE(ButtonsRefreshed());
        // A drag that only changes the selection, such as the press on unselected R that ends
        // where it began, does not modify the document.
        EXPECT_EQ(Child().Modified(), Order(c.End) != Order(c.Start));
    }
}

TEST_F(ListCommandsTest, OnlyTheRightButtonOnARowStartsADragAndNotWhileAnimating)
{
    struct Case {
        bool Animating;
        Qt::MouseButton Button;
        int Row;
    };
    // The last two rows lie just outside the list: -1 stands for no row, and 4 is one past the
    // last of four.
    const Case cases[] = {
        {true, Qt::RightButton, 1},  {false, Qt::LeftButton, 1}, {false, Qt::MiddleButton, 1},
        {false, Qt::RightButton, -1}, {false, Qt::RightButton, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Animating << " " << int(c.Button) << " " << c.Row);
        SetRows("P* Q R S");
        Child().SetAnimating(c.Animating);
        Window->IDLB_BitmapsMouseDown(c.Button, c.Row);
        EXPECT_FALSE(Child().Dragging());
        EXPECT_FALSE(DragCursor());
        // After a refused press, a move and a release with the right button must find no drag to
        // continue.
        Window->IDLB_BitmapsMouseMove(Qt::RightButton, 2);
        Window->IDLB_BitmapsMouseUp(Qt::RightButton, 3);
        // P still being the only selected row shows that the refused press did not select the row
        // it was on either.
        EXPECT_EQ(State(), "P* Q R S");
        EXPECT_FALSE(Child().Modified());
        // Switched off again so that the next case is refused for its own reason and not for the
        // animation.
        Child().SetAnimating(false);
    }
}

TEST_F(ListCommandsTest, OnlyTheRightButtonDrivesAStartedDrag)
{
    SetRows("P Q* R S");
    Window->IDLB_BitmapsMouseDown(Qt::RightButton, 1);
    Window->IDLB_BitmapsMouseMove(Qt::LeftButton, 2);
    Window->IDLB_BitmapsMouseMove(Qt::NoButton, 2);
    EXPECT_EQ(State(), "P Q* R S");
    // The right button held together with another one still counts: the move looks for it among
    // the held buttons and does not ask for it alone.
    Window->IDLB_BitmapsMouseMove(Qt::RightButton | Qt::LeftButton, 2);
    EXPECT_EQ(State(), "P Q* _ R S");
    Window->IDLB_BitmapsMouseUp(Qt::LeftButton, 3);
    // Releasing another button neither drops the frames nor ends the drag, and the placeholder
    // stays until the right button comes up.
    EXPECT_TRUE(Child().Dragging());
    EXPECT_EQ(State(), "P Q* _ R S");
    Window->IDLB_BitmapsMouseUp(Qt::RightButton, 3);
    EXPECT_EQ(State(), "P R Q* S");
}

TEST_F(ListCommandsTest, ThePlaceholderNeverStaysBehind)
{
    // The list hidden in the middle of a drag (the window minimised or
    // deactivated): the release will not come, so the drag ends there.
    Window->show();
    // Lets the shown window be laid out first, since the pointer positions below come from the
    // rows' rectangles.
    QApplication::processEvents();
    SetRows("P Q* R S");
    TFrameListView* view = Window->IDLB_Bitmaps;
    const QPoint q = view->visualRect(view->model()->index(1, 0)).center();
    const QPoint r = view->visualRect(view->model()->index(2, 0)).center();
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier, q);
    // Built by hand because a move has to name the right button as held; a move with no button
    // would be ignored by the drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(r), view->viewport()->mapToGlobal(QPointF(r)), Qt::NoButton,
                     Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
    ASSERT_EQ(State(), "P Q* _ R S");
    Window->hide();
    EXPECT_EQ(State(), "P Q* R S");
    EXPECT_FALSE(Child().Dragging());
    EXPECT_FALSE(DragCursor());
    Window->show();
    // The late release reaches a list that is no longer dragging, so it has nothing to drop.
    QTest::mouseRelease(view->viewport(), Qt::RightButton, Qt::NoModifier, r);
    EXPECT_EQ(State(), "P Q* R S");

    // A press that finds a placeholder left from a drag whose release was
    // lost clears it and starts nothing.
    Window->IDLB_BitmapsMouseDown(Qt::RightButton, 1);
    Window->IDLB_BitmapsMouseMove(Qt::RightButton, 2);
    ASSERT_EQ(State(), "P Q* _ R S");
    Window->IDLB_BitmapsMouseDown(Qt::RightButton, 3);
    EXPECT_EQ(State(), "P Q* R S");
    EXPECT_FALSE(Child().Dragging());

    // Rows deleted under the drag: the placeholder is found by having no
    // frame, never a frame deleted in its place.
    Window->IDLB_BitmapsMouseDown(Qt::RightButton, 1);
    Window->IDLB_BitmapsMouseMove(Qt::RightButton, 2);
    ASSERT_EQ(State(), "P Q* _ R S");
    // Deleted straight from the list, behind the drag's back. The rows become "Q* _ R S", so the
    // placeholder now stands at 1 although it was put at 2.
    List().Delete(0);
    --Internals(Child()).FFrameCount;
    // Row 3 is S in the shortened list, so the placeholder leaves its real place at 1 and goes in
    // before S.
    Window->IDLB_BitmapsMouseMove(Qt::RightButton, 3);
    EXPECT_EQ(State(), "Q* R _ S");
    List().Delete(0);
    --Internals(Child()).FFrameCount;
    // Q, the only selected row, is gone by now, so the drop has nothing to move and only takes the
    // placeholder out.
    Window->IDLB_BitmapsMouseUp(Qt::RightButton, 0);
    EXPECT_EQ(State(), "R S");
    EXPECT_FALSE(Child().Dragging());
}

TEST_F(ListCommandsTest, ClosingTheWindowInTheMiddleOfADragIsSafe)
{
    Window->show();
    QApplication::processEvents();
    TFrameListView* view = Window->IDLB_Bitmaps;
    QTest::mousePress(view->viewport(), Qt::RightButton, Qt::NoModifier,
                      view->visualRect(view->model()->index(1, 0)).center());
    ASSERT_TRUE(Child().Dragging());
    // The child goes with its window, so nothing may be asked of it afterwards; the test lies in
    // getting through the deletion with a drag still open.
    delete Window.data();
    EXPECT_TRUE(Window.isNull());
}

TEST_F(ListCommandsTest, AFailingRedrawAfterTheDropStillEndsTheDrag)
{
    SetRows("P Q* R S");
    Window->IDLB_BitmapsMouseDown(Qt::RightButton, 1);
    Window->IDLB_BitmapsMouseMove(Qt::RightButton, 3);
    // A view far too large to build: the redraw fails.
    Internals(Child()).FFrameWidth = Internals(Child()).FFrameHeight = 1 << 15;
    // The error reaches the caller, but by then the frames have moved and the drag state is
    // cleared. If the redraw came before the clean-up, the placeholder or the drag cursor would
    // remain.
    EXPECT_THROW(Window->IDLB_BitmapsMouseUp(Qt::RightButton, 3), Exception);
    EXPECT_EQ(State(), "P R Q* S");
    EXPECT_EQ(Child().Placeholder(), -1);
    EXPECT_FALSE(Child().Dragging());
    EXPECT_FALSE(DragCursor());
}

TEST_F(ListCommandsTest, DragWithTheMouseInTheList)
{
    Window->show();
    // A fixed size leaves room under the four rows for the release below the last one, which a
    // later assertion confirms.
    Window->resize(400, 300);
    QApplication::processEvents();
    TFrameListView* view = Window->IDLB_Bitmaps;
    QWidget* viewport = view->viewport();
    // Anywhere across a row counts, also right of its text.
    auto at = [view, viewport](int row) {
        return QPoint(viewport->width() - 2, view->visualRect(view->model()->index(row, 0)).center().y());
    };
    auto move = [viewport](QPoint pos) {
        QMouseEvent e(QEvent::MouseMove, QPointF(pos), viewport->mapToGlobal(QPointF(pos)), Qt::NoButton,
                      Qt::RightButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &e);
    };

    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at(1));
    EXPECT_EQ(State(), "P Q* R S");
    // No row was selected before the press, so the enabled button shows that the press both
    // selected Q and refreshed the buttons.
    EXPECT_TRUE(Window->IDTB_Delete->isEnabled());
    EXPECT_TRUE(DragCursor());
    move(at(2));
    EXPECT_EQ(State(), "P Q* _ R S");
    EXPECT_EQ(ShownRows(), (QStringList{"P", "Q", "", "R", "S"}));
    // With the placeholder at 2, row 3 is R, and the place before R is where it already stands.
    move(at(3));
    EXPECT_EQ(State(), "P Q* _ R S");

    // While frames are carried, the left button and the keys do nothing.
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, at(0));
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, at(0));
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QCoreApplication::sendEvent(view, &del);
    // An empty message list shows that the Delete key did not get as far as asking for
    // confirmation.
    EXPECT_TRUE(Script.Messages.empty());
    EXPECT_EQ(State(), "P Q* _ R S");

    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at(3));
    EXPECT_EQ(State(), "P R Q* S");
    EXPECT_FALSE(DragCursor());
    // The view's own selection has followed Q to its new row and keeps nothing at the old one.
    EXPECT_TRUE(view->selectionModel()->isRowSelected(2));
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 1);

    // Released below the last row: the frames go to the end.
    const QPoint below(5, view->visualRect(view->model()->index(3, 0)).bottom() + 20);
    ASSERT_LT(below.y(), viewport->height());
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at(0));
    move(below);
    // Off the rows there is no placeholder, yet the drag goes on. The press on P has also replaced
    // the earlier selection of Q.
    EXPECT_EQ(State(), "P* R Q S");
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, below);
    EXPECT_EQ(State(), "R Q S P*");
    EXPECT_TRUE(Child().Modified());

    // The second press of a quick double click starts a drag too.
    QMouseEvent twice(QEvent::MouseButtonDblClick, QPointF(at(1)), viewport->mapToGlobal(QPointF(at(1))),
                      Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QCoreApplication::sendEvent(viewport, &twice);
    EXPECT_TRUE(Child().Dragging());
    EXPECT_EQ(State(), "R Q* S P");
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at(1));
    EXPECT_FALSE(Child().Dragging());
    EXPECT_EQ(State(), "R Q* S P");
}

// More rows than the 16-bit count of the held rows can tell.
TEST(ListDragCore, EveryTakenRowComesBackSelected)
{
    // Works on the document alone, with no window and no owner behind it.
    TChild child(nullptr, nullptr, "NONAME1");
    const int n = 70000;
    for (int i = 0; i < n; ++i)
        Internals(child).FList.Add(TXBitmap::CreateNamed(&child, QString("r%1").arg(i)));
    Internals(child).FFrameCount = n;
    // Selects 69999 rows. Cut to 16 bits that is 69999 - 65536 = 4463, so a drop that went by such
    // a count would select too few rows again.
    for (int i = 1; i < n; ++i)
        child.SelectRow(i, true);
    ASSERT_TRUE(child.DragPress(1));
    child.DragMove(0);
    EXPECT_EQ(child.Placeholder(), 0);
    // Dropped before row 0, the selected rows keep their order and r0, the only unselected one,
    // ends up last.
    child.DragDrop(0);
    const FrameList& list = child.List();
    ASSERT_EQ(list.Count(), n);
    EXPECT_EQ(list.Text(0), "r1");
    EXPECT_EQ(list.Text(n - 2), QString("r%1").arg(n - 1));
    EXPECT_EQ(list.Text(n - 1), "r0");
    EXPECT_EQ(list.SelCount(), n - 1);
    EXPECT_FALSE(list.Selected(n - 1));
    EXPECT_EQ(child.Selected().Count, 0);
}

}  // namespace

// ---------------------------------------------------------------- whole-list commands in the window

// Each command through the window on sets of several tiled rows, the last
// one partial: the same rows, frames and selection as the command done one
// row at a time, the list view showing exactly that after one reset, and
// the tiled view drawn from the new order with the empty cells white.
TEST_F(ListCommandsTest, EachCommandInTheWindowMatchesOneRowAtATime)
{
    // Names that differ only in case, hold numbers or lie outside ASCII give the sort something to
    // decide, and 17 or 24 rows cannot avoid repeats among nine names. None contains a blank or a
    // star, which SetRows would read as notation.
    const QStringList names = {"a", "A", "b2", "B1", "walk10", "Walk9", "\u00e9", "\u00c9", "z"};
    struct Case {
        const char* Name;
        std::function<void(TChildWindow&, int steps)> Command;
        std::function<void(FrameList&, int steps)> OneAtATime;
    };
    const Case cases[] = {
        {"reverse", [](TChildWindow& w, int) { w.IDTB_ReverseClick(); },
         [](FrameList& l, int) { single_row::Reverse(l); }},
        {"back one", [](TChildWindow& w, int) { w.IDTB_BackOneClick(); },
         [](FrameList& l, int) { single_row::Back(l, 1); }},
        {"forward one", [](TChildWindow& w, int) { w.IDTB_ForwardOneClick(); },
         [](FrameList& l, int) { single_row::Forward(l, 1); }},
        {"back x", [](TChildWindow& w, int) { w.IDTB_BackXClick(); },
         [](FrameList& l, int steps) { single_row::Back(l, steps); }},
        {"forward x", [](TChildWindow& w, int) { w.IDTB_ForwardXClick(); },
         [](FrameList& l, int steps) { single_row::Forward(l, steps); }},
        {"clear selection", [](TChildWindow& w, int) { w.IDTB_ClearSelectionClick(); },
         [](FrameList& l, int) { single_row::ClearSelection(l); }},
        {"sort", [](TChildWindow& w, int) { w.IDTB_SortClick(); }, [](FrameList& l, int) { single_row::SortOnName(l); }},
        {"delete", [](TChildWindow& w, int) { w.IDTB_DeleteClick(); },
         [](FrameList& l, int) { single_row::DeleteSelected(l); }},
        // Pressed on the first selected row (or row 0) before the count
        // starts; the release over row steps, without hovering first.
        {"drag", [](TChildWindow& w, int steps) { w.IDLB_BitmapsMouseUp(Qt::RightButton, steps); },
         [](FrameList& l, int steps) {
             // Must find the same row as the search before the real press below. With nothing
             // selected it stops at the last row, which then becomes the whole selection, as a
             // press on an unselected row does.
             int press = 0;
             while (press < l.Count() - 1 && !l.Selected(press))
                 ++press;
             if (l.Count() > 0 && !l.Selected(press)) {
                 single_row::ClearSelection(l);
                 l.SetSelected(press, true);
             }
             single_row::Drop(l, steps);
         }},
    };
    // Lets the delete command run through without a question.
    Env.ConfirmOnDelete = false;
    for (const Case& c : cases)
        for (int n : {0, 1, 7, 17, 24})
            for (uint32_t seed = 1; seed <= 4; ++seed) {
                SCOPED_TRACE(testing::Message() << c.Name << ", " << n << " frames, seed " << seed);
                // Seeded from the seed and the row count alone, so each command meets the same
                // sets and a failing trace can be repeated.
                std::mt19937 random(seed * 31 + uint32_t(n));
                QStringList picture;
                for (int i = 0; i < n; ++i) {
                    const int chance = seed == 1 ? 0 : seed == 2 ? 100 : 50;  // none, all, some
                    picture << names[int(random() % uint32_t(names.size()))] + (int(random() % 100) < chance ? "*" : "");
                }
                SetRows(picture.join(' '));
                // Between 0 and n - 1, so it serves both as a step count and as a row to release
                // over. The test for zero keeps the modulo from dividing by zero.
                const int steps = n > 0 ? int(random() % uint32_t(n)) : 0;
                // Queued for every command although only the two X commands ask; what is left over
                // is cleared after the command.
                Answers.push_back({QString::number(steps)});

                // The same rows with their own frames, for the one-at-a-time run.
                FrameList slow;
                for (int i = 0; i < List().Count(); ++i) {
                    // A copy: the pixels tell which frame it stands for.
                    auto frame = TXBitmap::CreateNamed(nullptr, List().Text(i));
                    // Assigns only the Bitmap part, so the pixels are copied while the new frame
                    // keeps the name it was created with.
                    static_cast<Bitmap&>(*frame) = *List().Frame(i);
                    slow.Insert(i, std::move(frame));
                    slow.SetSelected(i, List().Selected(i));
                }
                c.OneAtATime(slow, steps);

                if (QString(c.Name) == "drag") {
                    int press = 0;
                    while (press < List().Count() - 1 && !List().Selected(press))
                        ++press;
                    Window->IDLB_BitmapsMouseDown(Qt::RightButton, press);
                }
                // Counted from after the press, so only the command itself is measured. A command
                // with nothing to do may cause no reset at all.
                int resets = 0;
                const QMetaObject::Connection counting = QObject::connect(
                    Window->IDLB_Bitmaps->model(), &QAbstractItemModel::modelReset, [&] { ++resets; });
                c.Command(*Window, steps);
                QObject::disconnect(counting);
                Answers.clear();

                // Stops here on a mismatch, because the loop below uses the row numbers of one
                // list on both.
                ASSERT_EQ(List().Count(), slow.Count());
                for (int i = 0; i < slow.Count(); ++i) {
                    SCOPED_TRACE(i);
                    EXPECT_EQ(List().Text(i), slow.Text(i));
                    EXPECT_EQ(List().Frame(i)->Pixel(0, 0), slow.Frame(i)->Pixel(0, 0));
                    EXPECT_EQ(List().Selected(i), slow.Selected(i));
                    EXPECT_EQ(Window->IDLB_Bitmaps->selectionModel()->isRowSelected(i), slow.Selected(i));
                }
                EXPECT_EQ(ShownRows(), Rows());
                EXPECT_LE(resets, 1);
                EXPECT_EQ(Child().FrameCount(), List().Count());

                // Tile i shows the frame of row i; the rest of the last row is white.
                const Bitmap& image = Child().Image();
                // Rounds the original count up to whole rows of seven: 17 frames give 7 * (23 / 7)
                // = 21 cells, of which 17 to 20 are empty. After a delete the picture may be
                // smaller than that, so cells outside it are skipped.
                for (int i = 0; i < 7 * ((n + 6) / 7); ++i) {
                    // A point inside the tile: tile 8 is column 1, row 1, so it is looked up at
                    // (11, 13), which is pixel (3, 5) of its frame.
                    const int x = (i % 7) * 8 + 3, y = (i / 7) * 8 + 5;
                    if (i < List().Count()) {
                        EXPECT_EQ(image.Pixel(x, y), List().Frame(i)->Pixel(3, 5)) << "tile " << i;
                    } else if (x < image.Width() && y < image.Height()) {
                        EXPECT_EQ(image.Pixel(x, y), Bitmap::White) << "tile " << i;
                    }
                }
            }
}

// On a set whose selection is more stretches than the list view's selection
// model takes at once, the view still shows and edits the document's
// selection after every command and its undo: a Ctrl+click toggles that one
// row of the whole selection.
TEST_F(ListCommandsTest, ManyStretchesStayTheDocumentsSelectionAcrossCommandsAndUndo)
{
    Env.ConfirmOnDelete = false;
    Window->show();
    Window->resize(400, 300);
    QApplication::processEvents();
    TFrameListView* view = Window->IDLB_Bitmaps;
    // Every second row is selected below, so about half of these rows are stretches of their own,
    // roughly one and a half times the limit plus twenty.
    const int rows = 3 * TFrameListView::MirroredStretches + 41;
    // One answer for each of the two X commands, taken in the order of the table; the other
    // commands leave the queue alone.
    Answers.push_back({QString::number(rows / 3)});
    Answers.push_back({QString::number(rows / 3)});
    const struct {
        const char* Name;
        std::function<void()> Command;
    } cases[] = {
        {"back one", [&] { Window->IDTB_BackOneClick(); }},
        {"forward one", [&] { Window->IDTB_ForwardOneClick(); }},
        {"back x", [&] { Window->IDTB_BackXClick(); }},
        {"forward x", [&] { Window->IDTB_ForwardXClick(); }},
        {"reverse", [&] { Window->IDTB_ReverseClick(); }},
        {"sort", [&] { Window->IDTB_SortClick(); }},
        {"clear selection", [&] { Window->IDTB_ClearSelectionClick(); }},
        {"delete", [&] { Window->IDTB_DeleteClick(); }},
        {"drag",
         [&] {
             // Row 0 is one of the selected rows, so the press keeps the whole selection and the
             // drag carries all of it.
             Window->IDLB_BitmapsMouseDown(Qt::RightButton, 0);
             Window->IDLB_BitmapsMouseMove(Qt::RightButton, rows / 2 + 1);
             // The placeholder stands in the list now.
             EXPECT_EQ(view->model()->rowCount(), rows + 1);
             Window->IDLB_BitmapsMouseUp(Qt::RightButton, rows / 2 + 1);
         }},
    };
    // Returns the rows where view and document differ instead of a bool, so a failure prints which
    // ones they are.
    auto agree = [&] {
        std::vector<int> wrong;
        for (int i = 0; i < List().Count(); ++i)
            if (view->selectionModel()->isRowSelected(i) != List().Selected(i))
                wrong.push_back(i);
        return wrong;
    };
    auto selection = [&] {
        std::vector<bool> on;
        for (int i = 0; i < List().Count(); ++i)
            on.push_back(List().Selected(i));
        return on;
    };
    // A real Ctrl+click on row 4 flips it alone, then a second one puts it back.
    auto ctrlClickFlipsOneRow = [&] {
        // Too few rows to have a row 4, as may happen after a delete.
        if (List().Count() < 5)
            return;
        std::vector<bool> expected = selection();
        expected[4] = !expected[4];
        const QPoint at = view->visualRect(view->model()->index(4, 0)).center();
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
        // Every other row must be unchanged: a view that held only part of the selection would
        // lose the rest on this click.
        EXPECT_EQ(selection(), expected);
        EXPECT_EQ(agree(), std::vector<int>{});
        QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        QStringList picture;
        for (int i = 0; i < rows; ++i)
            picture << QString("n%1%2").arg((i * 7919) % rows, 4, 10, QChar('0')).arg(i % 2 == 0 ? "*" : "");
        SetRows(picture.join(' '));
        // SetRows changes the list directly, so older undo steps would no longer fit it; an empty
        // stack also means that canUndo() speaks of this command alone.
        Child().UndoStack()->clear();
        const std::vector<bool> before = selection();
        c.Command();
        int stretches = 0;
        // A stretch starts at a selected row with no selected row just above it: on, off, on, on,
        // off makes two.
        for (int i = 0; i < List().Count(); ++i)
            stretches += List().Selected(i) && (i == 0 || !List().Selected(i - 1));
        EXPECT_EQ(view->Mirrored(), stretches <= TFrameListView::MirroredStretches);
        // Brings the selection model up to date before it is compared, since with too many
        // stretches the view does not count as mirrored after the command.
        view->Mirror();
        EXPECT_EQ(agree(), std::vector<int>{});
        ctrlClickFlipsOneRow();
        // A command that left no undo step has nothing more to check here.
        if (Child().UndoStack()->canUndo()) {
            Child().UndoStack()->undo();
            // Undo has to bring back which rows were selected, not only their order.
            EXPECT_EQ(selection(), before);
            view->Mirror();
            EXPECT_EQ(agree(), std::vector<int>{});
            ctrlClickFlipsOneRow();
        }
    }
}
