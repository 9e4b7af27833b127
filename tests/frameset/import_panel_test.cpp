/*
 * Drives the import of a tiled bitmap in a child window as a user would, and checks the panel, the
 * document behind it and the owner. Script answers the file dialog and collects the error boxes.
 * Tests usually begin with ImportWalk, which loads a known picture and sets Panel; then they type,
 * click or send events and read the outcome from the panel's texts, from Window->Child() or from
 * the calls that Owner recorded. Two tests script a file of their own, and the one for a cancelled
 * dialog scripts none.
 */
#include "frameset/ui/import_panel.h"

#include "frameset/frame_set.h"
#include "frameset/ui/child_window.h"
#include "frameset/exception.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/recording_owner.h"
#include "tests/support/thrown_message.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFocusEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class ImportPanelTest : public ::testing::Test {
protected:
    // Scoped gets Script's address, so Script is declared before it: members are built in
    // declaration order and destroyed in reverse, which lets Script outlive Scoped.
    ImportPanelTest() : Scoped(&Script)
    {
        Env.ImportDir = "/pictures/";
        Window = new TChildWindow(&Owner, &Env, "NONAME1");
        Window->show();
    }
    ~ImportPanelTest() override
    {
        // This runs before the members are destroyed, so Owner and Env are still there while the
        // window goes. If a test has closed the window the pointer is null and the delete does
        // nothing.
        delete Window.data();
        // Deferred deletions wait for an event loop; carrying them out here keeps them from
        // running in a later test.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Green holds x and blue holds y, so up to 256 by 256 no two pixels are alike. Returns the
    // full path of the file.
    QString WriteBmp(const QString& name, int w, int h)
    {
        Bitmap b(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                b.SetPixel(x, y, 0xFF000000u | uint32_t(x & 0xFF) << 8 | uint32_t(y & 0xFF));
        b.SaveToFile(Dir.filePath(name));
        return Dir.filePath(name);
    }

    // The open dialog answers with a 256 by 96 walk.bmp.
    void ImportWalk()
    {
        // The answer has to be queued before ShowImportDialog asks for it. The panel's starting
        // grid of 8 by 3 divides this size evenly, into cells of 32 by 32.
        Script.FileAnswers.push_back({true, {WriteBmp("walk.bmp", 256, 96)}});
        Window->ShowImportDialog();
        Panel = Window->ImportPanelWidget();
        ASSERT_NE(Panel, nullptr);
    }

    static void Type(QLineEdit* edit, const QString& text)
    {
        // setText alone does not make the edit report a finished entry; the Return key does.
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    }
    // Sends the event straight to the edit without moving the real focus. The Tab reason marks it
    // as leaving the field, unlike a switch to another window.
    static void Leave(QLineEdit* edit)
    {
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QCoreApplication::sendEvent(edit, &out);
    }
    static void Mouse(QWidget* w, QEvent::Type type, QPoint pos)
    {
        // Qt reports the buttons still down after the event, so a release carries none.
        QMouseEvent e(type, QPointF(pos), w->mapToGlobal(QPointF(pos)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(w, &e);
    }
    // The spin button is 15 by 19 pixels, so (7, 3) falls in its upper half and the (7, 15) of
    // ClickDown in its lower one.
    static void ClickUp(QWidget* spin)
    {
        Mouse(spin, QEvent::MouseButtonPress, QPoint(7, 3));
        Mouse(spin, QEvent::MouseButtonRelease, QPoint(7, 3));
    }
    static void ClickDown(QWidget* spin)
    {
        Mouse(spin, QEvent::MouseButtonPress, QPoint(7, 15));
        Mouse(spin, QEvent::MouseButtonRelease, QPoint(7, 15));
    }
    // A closed window goes by a deferred delete, which is carried out first; a null pointer then
    // shows that the window is gone.
    bool Closed()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return Window.isNull();
    }

    ScriptedDialogs Script;
    ScopedDialogs Scoped;
    QTemporaryDir Dir;
    RecordingOwner Owner;
    TEnvironment Env;
    // Turns null by itself when the window is deleted. Closed() relies on that, and so does the
    // destructor.
    QPointer<TChildWindow> Window;
    // Set by ImportWalk and valid as long as that window lives; a test that opens another window
    // calls ImportWalk again.
    TImportPanel* Panel = nullptr;
};

TEST_F(ImportPanelTest, OpenDialogAsksForOneExistingBitmapInTheImportFolder)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    ASSERT_EQ(Script.FileRequests.size(), 1u);
    const TFileDialogOptions& o = Script.FileRequests[0].Options;
    EXPECT_FALSE(Script.FileRequests[0].Save);
    EXPECT_EQ(o.Title, "Import tiled bitmap");
    // Every image format, BMP's own filter last as before.
    EXPECT_TRUE(o.Filter.startsWith("All images (*.bmp *.png *.gif *.jpg *.jpeg *.webp *.tga);;PNG images (*.png);;"))
        << o.Filter.toStdString();
    EXPECT_TRUE(o.Filter.endsWith(";;Bitmap files (*.bmp)")) << o.Filter.toStdString();
    EXPECT_EQ(o.DefaultExt, "bmp");
    EXPECT_EQ(o.InitialDir, "/pictures/");
    EXPECT_TRUE(o.MustExist);
    EXPECT_FALSE(o.MultiSelect);

    // The panel replaces the frame list; the window is named after the file.
    EXPECT_EQ(Window->ImportPanel, Panel);
    // isHidden tells the widget's own state, whatever its parents show.
    EXPECT_FALSE(Panel->isHidden());
    EXPECT_TRUE(Window->RightPanel->isHidden());
    // The owner is given the folder of the chosen file, with a slash at its end.
    EXPECT_EQ(Owner.ImportDir, Dir.path() + "/");
    EXPECT_EQ(Window->windowTitle(), "walk");
    EXPECT_TRUE(Window->Child().ImportPending());
    // A fresh load proposes 8 by 3 frames over the whole bitmap: origin 0, 0 and size 256 by 96.
    EXPECT_EQ(Panel->IDED_NoInRow->text(), "8");
    EXPECT_EQ(Panel->IDED_NoOfRows->text(), "3");
    EXPECT_EQ(Panel->IDED_X->text(), "0");
    EXPECT_EQ(Panel->IDED_Y->text(), "0");
    EXPECT_EQ(Panel->IDED_Width->text(), "256");
    EXPECT_EQ(Panel->IDED_Height->text(), "96");
    EXPECT_TRUE(Panel->IDCH_ImportLetQuarnCalculate->isChecked());
    EXPECT_FALSE(Panel->IDED_ImportNoOfFrames->isEnabled());
    EXPECT_EQ(Panel->IDED_ImportNoOfFrames->text(), "0");
}

TEST_F(ImportPanelTest, CancelInTheOpenDialogClosesTheNewWindow)
{
    Window->ShowImportDialog();  // nothing scripted: the dialog is cancelled
    EXPECT_TRUE(Closed());
}

TEST_F(ImportPanelTest, LayoutCaptionsAndTabOrder)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    // Pending layout work has to be done before positions and sizes are read.
    QApplication::processEvents();
    EXPECT_EQ(Panel->width(), 194);
    EXPECT_EQ(Panel->mapTo(Window, QPoint(0, 0)).x() + Panel->width(), Window->centralWidget()->width());
    EXPECT_EQ(Panel->GroupBox2->title(), "Tiling Information:");
    EXPECT_EQ(Panel->GroupBox1->title(), "Image Extents:");
    EXPECT_EQ(Panel->GroupBox3->title(), "Max Number of Frames: ");
    EXPECT_LT(Panel->GroupBox2->y(), Panel->GroupBox1->y());
    EXPECT_LT(Panel->GroupBox1->y(), Panel->GroupBox3->y());

    QPushButton* buttons[] = {Panel->IDPB_SetImportValues, Panel->IDED_ImportOK, Panel->IDED_CancelImport};
    const char* captions[] = {"&Set", "&OK", "&Cancel"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(buttons[i]->size(), QSize(175, 25));
        EXPECT_EQ(buttons[i]->text(), captions[i]);
        if (i > 0) {
            EXPECT_GT(buttons[i]->y(), buttons[i - 1]->y());
        }
    }
    for (TImportSpin s : {TImportSpin::X, TImportSpin::Y, TImportSpin::Width, TImportSpin::Height}) {
        EXPECT_EQ(Panel->SpinButton(s)->size(), QSize(15, 19));
        // NoFocus keeps a click on an arrow from pulling the focus out of the field being edited.
        EXPECT_EQ(Panel->SpinButton(s)->focusPolicy(), Qt::NoFocus);
    }
    // QRect::right() is x + width - 1, so the + 1 means that the arrows touch the field without a
    // gap.
    EXPECT_EQ(Panel->IDSB_X->x(), Panel->IDED_X->geometry().right() + 1);

    const std::vector<QWidget*> order = {Panel->IDED_NoInRow, Panel->IDED_NoOfRows, Panel->IDED_X,
                                         Panel->IDED_Y, Panel->IDED_Width, Panel->IDED_Height,
                                         Panel->IDCH_ImportLetQuarnCalculate, Panel->IDED_ImportNoOfFrames,
                                         Panel->IDPB_SetImportValues, Panel->IDED_ImportOK,
                                         Panel->IDED_CancelImport};
    std::vector<QWidget*> chain;
    // Walks the focus chain from the first field and keeps just the listed widgets, since other
    // widgets of the window are in the chain too. The chain is a ring, so guard ends the walk if a
    // listed widget is missing from it.
    QWidget* w = order.front();
    for (int guard = 0; guard < 200 && chain.size() < order.size(); ++guard, w = w->nextInFocusChain())
        if (std::find(order.begin(), order.end(), w) != order.end())
            chain.push_back(w);
    EXPECT_EQ(chain, order);
}

TEST_F(ImportPanelTest, EnterAndLeavingCheckTheFieldAndRedrawTheGrid)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    TChild& c = Window->Child();
    // Width is set first because it decides the room for X: 256 - 96 = 160, and an entry of 300 is
    // cut to that.
    Type(Panel->IDED_Width, "96");
    EXPECT_EQ(c.ImportWidth(), 96);
    Type(Panel->IDED_X, "300");
    EXPECT_EQ(Panel->IDED_X->text(), "160");
    EXPECT_EQ(c.ImportX(), 160);

    // A count below 1 is raised to 1, in the field as well as in the document.
    Panel->IDED_NoInRow->setText("-2");
    Leave(Panel->IDED_NoInRow);
    EXPECT_EQ(Panel->IDED_NoInRow->text(), "1");
    EXPECT_EQ(c.ImportNoInRow(), 1);

    // Another window taking the focus is no leaving of the field.
    Panel->IDED_Y->setText("-7");
    QFocusEvent away(QEvent::FocusOut, Qt::ActiveWindowFocusReason);
    QCoreApplication::sendEvent(Panel->IDED_Y, &away);
    EXPECT_EQ(Panel->IDED_Y->text(), "-7");

    // A text that is no number goes on to the error box and stores nothing.
    Panel->IDED_Y->setText("up");
    // FieldExit is called directly so that its exception reaches ThrownMessage. The bad text stays
    // in the field, while the document keeps its old Y of 0.
    EXPECT_EQ(ThrownMessage([&] { Panel->FieldExit(TImportField::Y); }), "'up' is not a valid integer value");
    EXPECT_EQ(Panel->IDED_Y->text(), "up");
    EXPECT_EQ(c.ImportY(), 0);
}

// The field texts are the document's: the panel copies them in before a
// call and shows what the call left, so a panel built again over the same
// set shows them too.
TEST_F(ImportPanelTest, TheFieldTextsLiveInTheDocument)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    // A reference into the document, so it shows later changes without being fetched again.
    const TImportFields& fields = Window->Child().Import().Fields;
    EXPECT_EQ(fields.Width, "256");  // the loaded bitmap's width
    EXPECT_EQ(Panel->IDED_Width->text(), "256");
    // The room for X is 256 - 256 = 0 here, so 300 becomes 0; once Width is 96 the same entry
    // gives 160.
    Type(Panel->IDED_X, "300");
    EXPECT_EQ(fields.X, "0");  // X is checked against the old Width of 256
    Type(Panel->IDED_Width, "96");
    Type(Panel->IDED_X, "300");
    EXPECT_EQ(fields.X, "160");
    EXPECT_EQ(fields.Width, "96");
    Panel->IDCH_ImportLetQuarnCalculate->click();
    EXPECT_FALSE(fields.LetQuarnCalculate);

    // No import is run for this second panel, so what it shows can only come from the document.
    TImportPanel again(Window->Child());
    EXPECT_EQ(again.IDED_X->text(), "160");
    EXPECT_EQ(again.IDED_Width->text(), "96");
    EXPECT_FALSE(again.IDCH_ImportLetQuarnCalculate->isChecked());
}

TEST_F(ImportPanelTest, SpinArrowsStepTheRegionAndRepeatWhileHeld)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    TChild& c = Window->Child();
    Type(Panel->IDED_Width, "96");
    Panel->IDED_NoInRow->setFocus();
    QWidget* focused = QApplication::focusWidget();

    // With 8 frames in a row a click moves Width by 8: from 96 up to 104, then twice down to 88.
    ClickUp(Panel->IDSB_Width);
    EXPECT_EQ(Panel->IDED_Width->text(), "104");
    EXPECT_EQ(c.ImportWidth(), 104);
    ClickDown(Panel->IDSB_Width);
    ClickDown(Panel->IDSB_Width);
    EXPECT_EQ(Panel->IDED_Width->text(), "88");
    // Clicks on the arrows must leave the focus where it was, whichever widget had it.
    EXPECT_EQ(QApplication::focusWidget(), focused);

    // Held down: the first repeat after 400 ms, then every 100 ms.
    TSpinButton* x = Panel->IDSB_X;
    // The timer's handler is called by hand below, so the test need not wait. The two repeats
    // bring X to 2, and the release adds a last step to 3.
    Mouse(x, QEvent::MouseButtonPress, QPoint(7, 3));
    EXPECT_TRUE(x->RepeatTimer().isActive());
    EXPECT_EQ(x->RepeatTimer().interval(), 400);
    x->RepeatTimerTimer();
    EXPECT_EQ(x->RepeatTimer().interval(), 100);
    x->RepeatTimerTimer();
    EXPECT_EQ(c.ImportX(), 2);
    Mouse(x, QEvent::MouseButtonRelease, QPoint(7, 3));
    EXPECT_EQ(c.ImportX(), 3);
    EXPECT_FALSE(x->RepeatTimer().isActive());

    // A click that fails shows the error box and ends the press: no repeat
    // after it.
    Panel->IDED_Height->setText("tall");
    // A step of X works with the other fields too, so the bad text in Height makes it fail.
    Mouse(x, QEvent::MouseButtonPress, QPoint(7, 3));
    // Drops whatever the press may have shown, so the count below is for the repeat alone.
    Script.Messages.clear();
    // The handler must show the exception and not pass it on. The box adds a full stop that the
    // exception's own text lacks.
    EXPECT_NO_THROW(x->RepeatTimerTimer());
    ASSERT_EQ(Script.Messages.size(), 1u);
    EXPECT_EQ(Script.Messages[0].Text, "'tall' is not a valid integer value.");
    EXPECT_EQ(Script.Messages[0].Type, TMsgDlgType::Error);
    EXPECT_EQ(x->Pressed(), TSpinButton::THalf::None);
    EXPECT_FALSE(x->RepeatTimer().isActive());
}

TEST_F(ImportPanelTest, OkWithAFrameCountCutsAndShowsTheFrameList)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    Panel->IDCH_ImportLetQuarnCalculate->click();
    EXPECT_TRUE(Panel->IDED_ImportNoOfFrames->isEnabled());
    Type(Panel->IDED_ImportNoOfFrames, "100");
    // The grid has 8 * 3 = 24 cells, so a count of 100 is cut to 24.
    EXPECT_EQ(Panel->IDED_ImportNoOfFrames->text(), "24");
    Type(Panel->IDED_ImportNoOfFrames, "10");

    // Forgets the calls made while loading, so the list checked below is that of OK alone.
    Owner.Calls.clear();
    Panel->IDED_ImportOK->click();
    TChild& c = Window->Child();
    EXPECT_FALSE(c.ImportPending());
    EXPECT_TRUE(c.Modified());
    EXPECT_EQ(c.FrameCount(), 10);
    // Names count from 0 with three digits, so the tenth frame is walk-009.
    EXPECT_EQ(c.List().Text(9), "walk-009");
    // The OK's step on the undo stack refreshes the menus once more.
    EXPECT_EQ(Owner.Calls, QStringList({"UpdateMenuItems", "Apply", "UpdateMenuItems"}));
    EXPECT_FALSE(Window->RightPanel->isHidden());
    EXPECT_TRUE(Panel->isHidden());

    // Checking the box again disables the count.
    Panel->IDCH_ImportLetQuarnCalculate->click();
    EXPECT_FALSE(Panel->IDED_ImportNoOfFrames->isEnabled());
}

// An undo of OK brings the panel back over the waiting picture; a redo
// shows the frame list again.
TEST_F(ImportPanelTest, UndoOfOkShowsThePanelAgain)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    Panel->IDED_ImportOK->click();
    TChild& c = Window->Child();
    // IDCH_ImportLetQuarnCalculate is still checked, so all 8 * 3 cells become frames.
    ASSERT_EQ(c.FrameCount(), 24);
    c.UndoStack()->undo();
    EXPECT_TRUE(c.ImportPending());
    // OK hides the panel without deleting it, so the same pointer serves through undo and redo.
    EXPECT_FALSE(Panel->isHidden());
    EXPECT_TRUE(Window->RightPanel->isHidden());
    c.UndoStack()->redo();
    EXPECT_FALSE(c.ImportPending());
    EXPECT_TRUE(Panel->isHidden());
    EXPECT_FALSE(Window->RightPanel->isHidden());
    EXPECT_EQ(c.FrameCount(), 24);
}

TEST_F(ImportPanelTest, AFailingToolboxApplyStillEndsTheImport)
{
    ASSERT_TRUE(Dir.isValid());
    // Throws just when apply is true, the transfer that OK asks for. The frames must be cut and
    // the panel hidden in spite of it.
    struct Failing : RecordingOwner {
        void TransferData(bool apply) override
        {
            if (apply)
                throw Exception("'x' is not a valid integer value");
        }
    } owner;
    auto* window = new TChildWindow(&owner, &Env, "NONAME2");
    QPointer<TChildWindow> guard(window);
    Script.FileAnswers.push_back({true, {WriteBmp("run.bmp", 64, 32)}});
    window->ShowImportDialog();
    // Calls the handler itself and not click(), since an exception should not pass through Qt's
    // signal delivery.
    EXPECT_EQ(ThrownMessage([&] { window->ImportPanelWidget()->IDED_ImportOKClick(); }),
              "'x' is not a valid integer value");
    EXPECT_FALSE(window->Child().ImportPending());
    EXPECT_EQ(window->Child().FrameCount(), 24);
    EXPECT_FALSE(window->RightPanel->isHidden());
    EXPECT_TRUE(window->ImportPanelWidget()->isHidden());
    // The view shows the frames, not the bitmap being imported.
    EXPECT_EQ(window->Child().Image().Width(), 8 * 8);
    // 32 rows divided by 3 give frames 10 high with 2 rows left over, so the image is 30 high
    // where the bitmap had 32. The width is 64 for both and could not tell them apart.
    EXPECT_EQ(window->Child().Image().Height(), 3 * 10);
    // Deleted by hand while owner, a local of this test, still exists.
    delete window;
}

TEST_F(ImportPanelTest, CancelButtonAndEscapeCloseTheWindow)
{
    ASSERT_TRUE(Dir.isValid());
    ImportWalk();
    Panel->IDED_CancelImport->click();
    EXPECT_TRUE(Closed());

    // The first window is gone, so Escape gets a new one, and ImportWalk points Panel at the panel
    // of that window.
    Window = new TChildWindow(&Owner, &Env, "NONAME1");
    Window->show();
    ImportWalk();
    Window->activateWindow();
    // setFocus takes hold only in the active window, so the test waits for activation before using
    // it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window));
    Panel->IDED_X->setFocus();
    QTest::keyClick(Panel->IDED_X, Qt::Key_Escape);
    EXPECT_TRUE(Closed());
}

TEST_F(ImportPanelTest, ALoadErrorLeavesThePanelShownAndCancelCloses)
{
    ASSERT_TRUE(Dir.isValid());
    QFile junk(Dir.filePath("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The BM signature is there, but no usable header follows it.
    junk.write("BM but not really");
    junk.close();
    Script.FileAnswers.push_back({true, {Dir.filePath("junk.bmp")}});
    EXPECT_EQ(ThrownMessage([&] { Window->ShowImportDialog(); }), "Bitmap image is not valid");
    TImportPanel* panel = Window->ImportPanelWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(Window->RightPanel->isHidden());
    // The import stays pending although no bitmap was loaded, so the panel still has to cope with
    // input.
    EXPECT_TRUE(Window->Child().ImportPending());
    // Enter in a field and leaving it bring no message about its values.
    for (QLineEdit* edit : {panel->IDED_NoInRow, panel->IDED_Width, panel->IDED_Height}) {
        // Enters each field's own text again, so the check runs on the values that the failed load
        // left behind.
        EXPECT_EQ(ThrownMessage([&] { Type(edit, edit->text()); }), "<nothing thrown>");
        EXPECT_EQ(ThrownMessage([&] { Leave(edit); }), "<nothing thrown>");
    }
    EXPECT_EQ(panel->IDED_Width->text(), "1");
    // Set and OK both throw when there is nothing to cut, so Cancel is the button that still
    // works.
    EXPECT_EQ(ThrownMessage([&] { panel->IDPB_SetImportValuesClick(); }), "There is no bitmap to import");
    EXPECT_EQ(ThrownMessage([&] { panel->IDED_ImportOKClick(); }), "There is no bitmap to import");
    panel->IDED_CancelImport->click();
    EXPECT_TRUE(Closed());
}

}  // namespace
