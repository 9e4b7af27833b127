#include "frameset/frame_set.h"
#include "frameset/import.h"
#include "frameset/ui/child_window.h"
#include "frameset/ui/frame_list_view.h"
#include "frameset/ui/picture_view.h"
#include "shell/main_window.h"
#include "tests/support/child_test_access.h"
#include "tests/support/scripted_dialogs.h"
#include "tests/support/test_steps.h"
#include "toolbox/toolbox.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QRadioButton>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include <functional>
#include <map>

namespace {

void AddFrames(TChild& child, int n, int w = 8, int h = 6)
{
    TChildTestAccess state = Internals(child);
    if (state.FFrameCount == 0) {
        state.FFrameWidth = w;
        state.FFrameHeight = h;
    }
    for (int i = 0; i < n; ++i) {
        const QString name = QString("frame%1").arg(state.FFrameCount);
        auto frame = TXBitmap::CreateNamed(&child, name);
        frame->SetSize(w, h, 0xFF3366CCu + uint32_t(i));
        Internals(child).FList.Add(std::move(frame));
        ++state.FFrameCount;
    }
    child.UpdateButtons();
    child.RenderView();
}

QByteArray FileBytes(const QString& path)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    return f.readAll();
}

// What the Edit commands show: enabled states and captions.
struct Shown {
    bool Undo, Redo;
    QString UndoText, RedoText;
    bool operator==(const Shown&) const = default;
};

void PrintTo(const Shown& s, std::ostream* os)
{
    *os << "{undo " << s.Undo << " \"" << s.UndoText.toStdString() << "\", redo " << s.Redo << " \""
        << s.RedoText.toStdString() << "\"}";
}

class EditViewTest : public ::testing::Test {
protected:
    EditViewTest() : Scoped(&Dialogs)
    {
        Form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&Form));
    }
    ~EditViewTest() override
    {
        for (TChild* c : Form.Children())
            c->MarkSaved();
    }

    void Activate(TChild* child)
    {
        Form.MdiArea()->setActiveSubWindow(Form.FrameOf(child));
        Form.UpdateMenuItems();
    }

    // Once for an undo, once for a redo: a window of 4 frames whose one
    // step `make` is done (to be undone) or undone (to be redone), checked
    // with the menu's action that takes it there; the window closes after.
    void ForUndoAndRedo(const std::function<void(TChild&)>& make,
                        const std::function<void(TChild&, QAction& action, bool redo)>& check)
    {
        for (const bool redo : {false, true}) {
            SCOPED_TRACE(redo ? "redo" : "undo");
            TChild* c = Form.CreateChild("A");
            AddFrames(*c, 4);
            Activate(c);
            make(*c);
            if (redo)
                Form.IDMB_Undo->trigger();
            Form.UpdateMenuItems();
            check(*c, redo ? *Form.IDMB_Redo : *Form.IDMB_Undo, redo);
            c->MarkSaved();
            Form.FrameOf(c)->close();
        }
    }

    Shown Edit() const
    {
        // The tool buttons always agree with the menu items.
        EXPECT_EQ(Form.IDTB_Undo->isEnabled(), Form.IDMB_Undo->isEnabled());
        EXPECT_EQ(Form.IDTB_Redo->isEnabled(), Form.IDMB_Redo->isEnabled());
        return {Form.IDMB_Undo->isEnabled(), Form.IDMB_Redo->isEnabled(), Form.IDMB_Undo->text(),
                Form.IDMB_Redo->text()};
    }

    ScriptedDialogs Dialogs;
    ScopedDialogs Scoped;
    TMainForm Form;
};

TEST_F(EditViewTest, EditStandsBetweenFileAndTheWindowsToolsWithButtonsAfterSave)
{
    TChild* a = Form.CreateChild("A");
    const std::vector<QMenu*> menus = Form.MenuBarMenus();
    ASSERT_GE(menus.size(), 4u);
    EXPECT_EQ(menus[0], Form.IDMI_File);
    EXPECT_EQ(menus[1], Form.IDMI_Edit);
    EXPECT_EQ(menus[2], Form.IDMI_View);
    EXPECT_EQ(menus[3], Form.WindowOf(a)->ChildMenu());
    EXPECT_EQ(Form.IDMI_Edit->title(), "&Edit");
    EXPECT_EQ(Form.IDMI_Edit->actions(), (QList<QAction*>{Form.IDMB_Undo, Form.IDMB_Redo}));
    EXPECT_EQ(Form.IDMB_Undo->shortcuts(), QList<QKeySequence>{QKeySequence("Ctrl+Z")});
    EXPECT_EQ(Form.IDMB_Redo->shortcuts(), (QList<QKeySequence>{QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")}));

    const QList<QAction*> bar = Form.ToolBar1->actions();
    const qsizetype save = bar.indexOf(Form.IDTB_Save);
    ASSERT_GE(save, 0);
    ASSERT_GT(bar.size(), save + 2);
    EXPECT_EQ(bar[save + 1], Form.IDTB_Undo);
    EXPECT_EQ(bar[save + 2], Form.IDTB_Redo);
    EXPECT_TRUE(bar[save + 3]->isSeparator());
}

TEST_F(EditViewTest, UndoAndRedoFollowTheActiveWindowAndNameTheStep)
{
    EXPECT_EQ(Edit(), (Shown{false, false, "&Undo", "&Redo"}));

    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    TChild* b = Form.CreateChild("B");
    AddFrames(*b, 3);
    Activate(b);
    EXPECT_EQ(Form.ActiveChild(), b);
    EXPECT_EQ(Edit(), (Shown{false, false, "&Undo", "&Redo"}));

    a->UndoStack()->push(std::make_unique<TestRowsStep>(*a, 2, "Sort", -1));
    // A step in a window that is not active changes nothing shown.
    EXPECT_EQ(Edit(), (Shown{false, false, "&Undo", "&Redo"}));
    Activate(a);
    EXPECT_EQ(Edit(), (Shown{true, false, "&Undo Sort", "&Redo"}));
    EXPECT_EQ(Form.IDTB_Undo->text(), "Undo Sort");

    Activate(b);
    EXPECT_EQ(Edit(), (Shown{false, false, "&Undo", "&Redo"}));
    b->UndoStack()->push(std::make_unique<TestRowsStep>(*b, 4, "Delete 3 frames", -1));
    EXPECT_EQ(Edit(), (Shown{true, false, "&Undo Delete 3 frames", "&Redo"}));

    Activate(a);
    Form.IDMB_Undo->trigger();
    EXPECT_EQ(a->NoInRow(), 7);
    EXPECT_EQ(b->NoInRow(), 4);  // the other window's step stays
    EXPECT_EQ(Edit(), (Shown{false, true, "&Undo", "&Redo Sort"}));
    Form.IDTB_Redo->trigger();
    EXPECT_EQ(a->NoInRow(), 2);
    EXPECT_EQ(Edit(), (Shown{true, false, "&Undo Sort", "&Redo"}));

    a->MarkSaved();
    b->MarkSaved();  // no save question
    Form.CloseChild(b);
    Form.CloseChild(a);
    EXPECT_TRUE(Form.Children().empty());
    EXPECT_EQ(Edit(), (Shown{false, false, "&Undo", "&Redo"}));
}

TEST_F(EditViewTest, PendingImportAndDragRefuseAndTheAnimationStopsFirst)
{
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    a->UndoStack()->push(std::make_unique<TestRowsStep>(*a, 2, "Sort", -1));
    Form.UpdateMenuItems();
    ASSERT_TRUE(Form.IDMB_Undo->isEnabled());

    TChildTestAccess state = Internals(*a);
    for (bool* pending : {&state.FImportPending, &state.FDragging}) {
        bool& flag = *pending;
        flag = true;
        Form.UpdateMenuItems();
        EXPECT_FALSE(Form.IDMB_Undo->isEnabled());
        EXPECT_FALSE(Form.IDTB_Undo->isEnabled());
        // Also when the command comes without a menu refresh (a key during
        // the drag): nothing happens.
        Form.IDMB_UndoClick();
        EXPECT_EQ(a->NoInRow(), 2);
        EXPECT_EQ(a->UndoStack()->index(), 1);
        flag = false;
    }

    Form.UpdateMenuItems();
    Form.IDTB_AnimateClick();
    ASSERT_TRUE(a->Animating());
    Form.IDMB_Undo->trigger();
    EXPECT_FALSE(a->Animating());
    EXPECT_FALSE(Form.IDTB_Animate->isChecked());
    EXPECT_EQ(a->NoInRow(), 7);
    // The view shows the set again, with the step undone: 3 frames in a row.
    EXPECT_EQ(a->Image().Width(), 3 * 8);
}

TEST_F(EditViewTest, TheModifiedFlagFollowsTheStack)
{
    QTemporaryDir dir;
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    TUndoStack* stack = a->UndoStack();
    auto shown = [&] {
        // The status panel and the close question agree with the flag.
        const bool panel = Form.PanelText(0) == "Modified";
        EXPECT_EQ(panel, a->Modified());
        return a->Modified();
    };
    EXPECT_FALSE(shown());

    stack->push(std::make_unique<TestRowsStep>(*a, 2));
    EXPECT_TRUE(shown());
    Form.IDMB_Undo->trigger();
    EXPECT_FALSE(shown()) << "back at the state of the new window";
    const size_t asked = Dialogs.Messages.size();
    EXPECT_TRUE(Form.WindowOf(a)->FormClose());
    EXPECT_EQ(Dialogs.Messages.size(), asked) << "no question for an unmodified window";

    Form.IDMB_Redo->trigger();
    EXPECT_TRUE(shown());
    a->SaveToFile(dir.filePath("a.qrn"));
    a->MarkSaved();  // as the Save command does
    Form.UpdateMenuItems();
    EXPECT_TRUE(stack->isClean());
    EXPECT_FALSE(shown());
    Form.IDMB_Undo->trigger();
    EXPECT_TRUE(shown()) << "undone past the saved state";
    Form.IDMB_Redo->trigger();
    EXPECT_FALSE(shown()) << "back at the saved state";

    // A view-mode step never marks the set modified, done or undone.
    a->SetViewMode(2);  // the document's own view-mode step
    EXPECT_FALSE(stack->isClean());
    EXPECT_FALSE(shown());
    Form.IDMB_Undo->trigger();
    EXPECT_FALSE(shown());

    // Held spin button: steps on one field merge into one.
    stack->push(std::make_unique<TestRowsStep>(*a, 3));
    stack->push(std::make_unique<TestRowsStep>(*a, 4));
    stack->push(std::make_unique<TestRowsStep>(*a, 5));
    EXPECT_EQ(stack->count(), 2);
    Form.IDMB_Undo->trigger();
    EXPECT_EQ(a->NoInRow(), 2);
    EXPECT_FALSE(shown());
}

TEST_F(EditViewTest, TheStackIsNotPartOfTheProjectFile)
{
    QTemporaryDir dir;
    TChild* stepped = Form.CreateChild("A");
    AddFrames(*stepped, 5);
    stepped->UndoStack()->push(std::make_unique<TestRowsStep>(*stepped, 3));
    stepped->UndoStack()->push(std::make_unique<TestRowsStep>(*stepped, 2, "Other", -1));
    stepped->UndoStack()->undo();
    TChild* plain = Form.CreateChild("A");
    AddFrames(*plain, 5);
    Internals(*plain).FNoInRow = 3;
    plain->RenderView();
    stepped->SaveToFile(dir.filePath("stepped.qrn"));
    plain->SaveToFile(dir.filePath("plain.qrn"));
    EXPECT_EQ(FileBytes(dir.filePath("stepped.qrn")), FileBytes(dir.filePath("plain.qrn")));
    // A loaded file starts a window with nothing to undo, unmodified.
    TChild* loaded = Form.CreateChild("L");
    loaded->UndoStack()->push(std::make_unique<TestRowsStep>(*loaded, 4));
    loaded->LoadFromFile(dir.filePath("stepped.qrn"));
    EXPECT_EQ(loaded->UndoStack()->count(), 0);
    EXPECT_TRUE(loaded->UndoStack()->isClean());
}

TEST_F(EditViewTest, ViewZoomFollowsTheActiveWindow)
{
    for (QAction* a : Form.IDMI_View->actions())
        if (!a->isSeparator()) {
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        }
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    TChild* b = Form.CreateChild("B");
    AddFrames(*b, 3);
    TChildWindow* wa = Form.WindowOf(a);
    TChildWindow* wb = Form.WindowOf(b);

    Form.IDMB_ZoomIn->trigger();
    Form.IDMB_ZoomIn->trigger();
    EXPECT_EQ(wb->ZoomFactor(), 3);
    EXPECT_EQ(wa->ZoomFactor(), 1);
    EXPECT_TRUE(Form.IDMB_ZoomFactors[2]->isChecked());
    Activate(a);
    EXPECT_TRUE(Form.IDMB_ZoomFactors[0]->isChecked());
    EXPECT_FALSE(Form.IDMB_ZoomOut->isEnabled());
    Form.IDMB_ZoomFactors.back()->trigger();
    EXPECT_EQ(wa->ZoomFactor(), 16);
    EXPECT_FALSE(Form.IDMB_ZoomIn->isEnabled());
    EXPECT_EQ(wa->ZoomPanel->text(), "16x");
    Form.IDMB_ZoomReset->trigger();
    EXPECT_EQ(wa->ZoomFactor(), 1);
    EXPECT_EQ(wb->ZoomFactor(), 3);
}

// Every shortcut of the program, pressed for real in the window that has
// it, runs its own command once: a new one that clashed with an old one
// would make Qt run neither.
TEST_F(EditViewTest, EveryShortcutStillRunsItsOwnCommand)
{
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    TChildWindow* window = Form.WindowOf(a);
    Form.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Form));
    window->IDLB_Bitmaps->setFocus();
    a->UndoStack()->push(std::make_unique<TestRowsStep>(*a, 2));
    Form.UpdateMenuItems();

    struct Key {
        QKeySequence Keys;
        QAction* Action;
    };
    const Key keys[] = {
        {QKeySequence("Ctrl+N"), Form.IDMB_New},       {QKeySequence("Ctrl+O"), Form.IDMB_Open},
        {QKeySequence("Ctrl+A"), Form.IDMB_Add},       {QKeySequence("Ctrl+I"), Form.IDMI_Import},
        {QKeySequence("Ctrl+S"), Form.IDMB_Save},
        {QKeySequence("Ctrl+E"), Form.IDMB_Export},    {QKeySequence("Ctrl+T"), window->ToolboxAction()},
        {QKeySequence("Ctrl+Z"), Form.IDMB_Undo},      {QKeySequence("Ctrl+Shift+Z"), Form.IDMB_Redo},
        {QKeySequence("Ctrl+Z"), Form.IDMB_Undo},      {QKeySequence("Ctrl+Y"), Form.IDMB_Redo},
        {QKeySequence("Ctrl++"), Form.IDMB_ZoomIn},    {QKeySequence("Ctrl+="), Form.IDMB_ZoomIn},
        {QKeySequence("Ctrl+-"), Form.IDMB_ZoomOut},   {QKeySequence("Ctrl+0"), Form.IDMB_ZoomReset},
    };
    std::map<QAction*, int> fired;
    std::vector<QMetaObject::Connection> spies;
    for (const Key& k : keys)
        if (fired.emplace(k.Action, 0).second)
            spies.push_back(QObject::connect(k.Action, &QAction::triggered, [&fired, action = k.Action] { ++fired[action]; }));
    for (const Key& k : keys) {
        SCOPED_TRACE(k.Keys.toString().toStdString());
        // New opens a window: back to this one for the next key.
        if (Form.ActiveChild() != a)
            Activate(a);
        window->IDLB_Bitmaps->setFocus();
        const int before = fired[k.Action];
        const QKeyCombination c = k.Keys[0];
        QTest::keyClick(QApplication::focusWidget(), c.key(), c.keyboardModifiers());
        EXPECT_EQ(fired[k.Action], before + 1);
    }
    for (auto& c : spies)
        QObject::disconnect(c);
    EXPECT_EQ(a->NoInRow(), 2) << "undone, redone, undone, redone";
}

TEST_F(EditViewTest, CtrlZInATextFieldIsTheFieldsOwnUndo)
{
    TToolBox& toolbox = *new TToolBox(&Form);
    Form.SetToolBox(&toolbox);
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 3);
    a->UndoStack()->push(std::make_unique<TestRowsStep>(*a, 2));
    Form.UpdateMenuItems();
    Form.IDTB_Toolbox->trigger();
    ASSERT_TRUE(toolbox.isVisible());
    toolbox.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&toolbox));

    QLineEdit* field = toolbox.IDED_Interval;
    field->setFocus();
    const QString before = field->text();
    field->selectAll();
    QTest::keyClicks(field, "40");
    ASSERT_EQ(field->text(), "40");
    QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field->text(), before);
    EXPECT_EQ(a->UndoStack()->index(), 1) << "the window's step stays";
    EXPECT_EQ(a->NoInRow(), 2);
}

}  // namespace

namespace {

// The document's own steps through the Edit commands: each undone and
// redone gives back the frames and settings, and the flag agrees with the
// file last saved.
TEST_F(EditViewTest, TheDocumentsStepsThroughTheEditCommands)
{
    QTemporaryDir dir;
    TChild* a = Form.CreateChild("A");
    AddFrames(*a, 5);
    const struct {
        const char* Caption;
        std::function<void(TChild&)> Step;
    } steps[] = {
        {"Reverse", [](TChild& c) { c.ReverseFrames(); }},
        {"Frames per row", [](TChild& c) { c.SetNoInRow(2); }},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.Caption);
        a->SaveToFile(dir.filePath("a.qrn"));
        a->MarkSaved();
        Form.UpdateMenuItems();
        const QStringList names = a->Names();
        const std::vector<const TXBitmap*> before = a->FrameOrder();
        const int32_t rows = a->NoInRow();
        s.Step(*a);
        Form.UpdateMenuItems();
        EXPECT_TRUE(Form.IDMB_Undo->text().startsWith("&Undo ")) << Form.IDMB_Undo->text().toStdString();
        const std::vector<const TXBitmap*> after = a->FrameOrder();
        const bool marked = a->Modified();
        Form.IDMB_Undo->trigger();
        EXPECT_EQ(a->FrameOrder(), before);
        EXPECT_EQ(a->NoInRow(), rows);
        EXPECT_FALSE(a->Modified()) << "back at the saved state";
        Form.IDMB_Redo->trigger();
        EXPECT_EQ(a->FrameOrder(), after);
        EXPECT_EQ(a->Modified(), marked);
        // Saved after the step, then undone: the window differs from its
        // file again whenever the step marks the set.
        a->SaveToFile(dir.filePath("a.qrn"));
        a->MarkSaved();
        Form.IDMB_Undo->trigger();
        EXPECT_EQ(a->Modified(), marked) << "undone past the saved state";
        Form.IDMB_Redo->trigger();
        EXPECT_FALSE(a->Modified());
    }
}

}  // namespace

namespace {

// The whole frame set as the user can tell it apart: frame objects, their
// pixels and names, order, selection, settings and the modified flag.
struct SetState {
    std::vector<const TXBitmap*> Frames;
    std::vector<QString> Names;
    std::vector<std::vector<uint32_t>> Pixels;
    std::vector<bool> Selected;
    TFrameSetSettings Settings;
    int32_t FrameWidth = 0, FrameHeight = 0;
    bool Modified = false;
    bool operator==(const SetState&) const = default;
};

void PrintTo(const SetState& s, std::ostream* os)
{
    for (size_t i = 0; i < s.Names.size(); ++i)
        *os << s.Names[i].toStdString() << (s.Selected[i] ? "* " : " ");
    *os << "| per row " << s.Settings.NoInRow << ", mode " << int(s.Settings.ViewMode) << ", interval "
        << s.Settings.Interval << ", loop " << s.Settings.Loop << ", border " << s.Settings.Crop.Border
        << ", modified " << s.Modified;
}

SetState StateOf(const TChild& c)
{
    SetState s;
    const FrameList& list = c.List();
    for (int i = 0; i < list.Count(); ++i) {
        const TXBitmap* f = list.Frame(i);
        s.Frames.push_back(f);
        s.Names.push_back(f ? f->FName : QString());
        s.Pixels.push_back(f ? f->Pixels() : std::vector<uint32_t>());
        s.Selected.push_back(list.Selected(i));
    }
    s.Settings = c.Settings();
    s.FrameWidth = c.FrameWidth();
    s.FrameHeight = c.FrameHeight();
    s.Modified = c.Modified();
    return s;
}

SetState Unmarked(SetState s)
{
    s.Modified = false;
    return s;
}

TCropSettings CropRect(int x, int y, int w, int h)
{
    TCropSettings crop;
    crop.UseBorder = false;
    crop.X = x, crop.Y = y, crop.Width = w, crop.Height = h;
    return crop;
}

struct EditCase {
    const char* Name;
    std::function<void(TChild&)> Command;
    bool Marks;  // the step makes the set differ from its file
};

const EditCase kEditCases[] = {
    {"add", [](TChild& c) {
         std::vector<std::unique_ptr<TXBitmap>> frames;
         for (int i = 0; i < 2; ++i) {
             frames.push_back(TXBitmap::CreateNamed(&c, QString("new%1").arg(i)));
             frames.back()->SetSize(8, 6, 0xFF00AA00u + uint32_t(i));
         }
         c.AddFrames(std::move(frames));
     }, true},
    {"delete", [](TChild& c) { c.DeleteSelection(); }, true},
    {"sort", [](TChild& c) { c.SortFrames(); }, true},
    {"reverse", [](TChild& c) { c.ReverseFrames(); }, true},
    {"back one", [](TChild& c) { c.RotateOne(true); }, true},
    {"forward one", [](TChild& c) { c.RotateOne(false); }, true},
    {"back by steps", [](TChild& c) { c.RotateBySteps(true, 3); }, true},
    {"forward by steps", [](TChild& c) { c.RotateBySteps(false, 2); }, true},
    {"right-button drag", [](TChild& c) {
         ASSERT_TRUE(c.DragPress(1));
         c.DragMove(4);
         c.DragDrop(5);
     }, true},
    {"clear selection", [](TChild& c) { c.ClearSelection(); }, false},
    {"view mode", [](TChild& c) { c.SetViewMode(1); }, false},
    {"frames per row", [](TChild& c) { c.SetNoInRow(2); }, false},
    {"border", [](TChild& c) {
         TCropSettings crop;
         crop.Border = 1;
         c.SetCrop(crop);
     }, false},
    {"crop", [](TChild& c) { c.SetCrop(CropRect(1, 1, 4, 3)); }, false},
    {"interval", [](TChild& c) { c.SetInterval(75); }, false},
    {"loop", [](TChild& c) { c.SetLoop(!c.Loop()); }, false},
};

}  // namespace

// Every step taken back and done again through the Edit menu's own
// actions leaves the whole set as it was; saved after the step and then
// undone, the set differs from its file exactly when the step marked it.
TEST_F(EditViewTest, EveryStepUndoneAndRedoneThroughTheEditMenu)
{
    QTemporaryDir dir;
    for (const EditCase& e : kEditCases) {
        SCOPED_TRACE(e.Name);
        TChild* c = Form.CreateChild("A");
        // Names out of order, so that Sort changes something.
        {
            TChildTestAccess state = Internals(*c);
            state.FFrameWidth = 8;
            state.FFrameHeight = 6;
            for (const char* name : {"f", "b", "e", "a", "d", "c"}) {
                auto frame = TXBitmap::CreateNamed(c, name);
                frame->SetSize(8, 6, 0xFF3366CCu + uint32_t(state.FFrameCount) * 0x10101u);
                Internals(*c).FList.Add(std::move(frame));
                ++state.FFrameCount;
            }
            c->UpdateButtons();
            c->RenderView();
        }
        c->SelectRow(1, true);
        c->SelectRow(2, true);
        const QString path = dir.filePath(QString("%1.qrn").arg(e.Name));
        c->SaveToFile(path);
        c->MarkSaved();
        Activate(c);

        const SetState before = StateOf(*c);
        e.Command(*c);
        Form.UpdateMenuItems();
        const SetState after = StateOf(*c);
        EXPECT_NE(Unmarked(after), Unmarked(before));
        EXPECT_EQ(after.Modified, e.Marks);
        ASSERT_TRUE(Form.IDMB_Undo->isEnabled());

        Form.IDMB_Undo->trigger();
        EXPECT_EQ(StateOf(*c), before);
        EXPECT_FALSE(Form.IDMB_Undo->isEnabled()) << "back at the first state";
        Form.IDMB_Redo->trigger();
        EXPECT_EQ(StateOf(*c), after);

        // Saved after the step: undoing it leaves the file behind.
        c->SaveToFile(path);
        c->MarkSaved();
        Form.IDMB_Undo->trigger();
        EXPECT_EQ(StateOf(*c).Modified, e.Marks) << "undone past the saved state";
        EXPECT_EQ(Unmarked(StateOf(*c)), Unmarked(before));
        Form.IDMB_Redo->trigger();
        EXPECT_EQ(StateOf(*c), Unmarked(after)) << "back at the saved state";
        EXPECT_TRUE(c->TakeCommandError() == nullptr);
        c->MarkSaved();
        Form.FrameOf(c)->close();
    }
}

// Save, Reverse, save, undo: the set no longer matches its file. Undo
// back to the first save: it matches again.
TEST_F(EditViewTest, UndoPastASaveMarksAndBackToItClears)
{
    QTemporaryDir dir;
    TChild* c = Form.CreateChild("A");
    AddFrames(*c, 4);
    Activate(c);
    c->SaveToFile(dir.filePath("a.qrn"));
    c->MarkSaved();
    c->SetViewMode(1);  // a view-mode step never marks
    c->ReverseFrames();
    c->SaveToFile(dir.filePath("a.qrn"));
    c->MarkSaved();
    Form.IDMB_Undo->trigger();
    EXPECT_TRUE(c->Modified());
    Form.IDMB_Undo->trigger();
    EXPECT_TRUE(c->Modified()) << "the Reverse stays undone, the view mode step does not clear it";
    Form.IDMB_Redo->trigger();
    Form.IDMB_Redo->trigger();
    EXPECT_FALSE(c->Modified()) << "at the second save";
    Form.IDMB_Undo->trigger();
    Form.IDMB_Undo->trigger();
    EXPECT_TRUE(c->Modified());
}

// A step that fails while it is undone or redone reaches the user as the
// error box, through the menu's own actions, and nothing leaves for Qt.
TEST_F(EditViewTest, AFailingUndoOrRedoShowsTheErrorBox)
{
    ForUndoAndRedo([](TChild& c) { c.SetNoInRow(2); },
                   [&](TChild& c, QAction& action, bool) {
                       const int32_t width = c.FrameWidth();
                       Internals(c).FFrameWidth = 1 << 27;  // no view of that size can be built
                       const size_t shown = Dialogs.Messages.size();
                       action.trigger();
                       ASSERT_EQ(Dialogs.Messages.size(), shown + 1);
                       EXPECT_EQ(Dialogs.Messages.back().Type, TMsgDlgType::Error);
                       EXPECT_EQ(Dialogs.Messages.back().Title, "Quarn 2.0");
                       EXPECT_FALSE(c.TakeCommandError()) << "the window took it";
                       Internals(c).FFrameWidth = width;
                   });
}

// A step whose change fails leaves the set and the Edit menu as they were:
// the error box tells why, the menu offers the same step, and once the
// cause is gone that step works.
TEST_F(EditViewTest, AStepThatFailsKeepsItsPlaceInTheEditMenu)
{
    ForUndoAndRedo([](TChild& c) { c.ReverseFrames(); },
                   [&](TChild& c, QAction& action, bool redo) {
                       const QString undoCaption = Form.IDMB_Undo->text(), redoCaption = Form.IDMB_Redo->text();
                       const std::vector<const TXBitmap*> rows = c.FrameOrder();
                       // A row the step never knew: its arrangement no longer fits the list.
                       Internals(c).FList.Add(TXBitmap::CreateNamed(&c, "stranger"));
                       const size_t shown = Dialogs.Messages.size();
                       action.trigger();
                       ASSERT_EQ(Dialogs.Messages.size(), shown + 1);
                       EXPECT_EQ(Dialogs.Messages.back().Type, TMsgDlgType::Error);
                       EXPECT_TRUE(Dialogs.Messages.back().Text.contains("arrangement of another list"))
                           << Dialogs.Messages.back().Text.toStdString();
                       EXPECT_FALSE(c.TakeCommandError());
                       EXPECT_EQ(c.UndoStack()->index(), redo ? 0 : 1);
                       Form.UpdateMenuItems();
                       EXPECT_EQ(Form.IDMB_Undo->text(), undoCaption);
                       EXPECT_EQ(Form.IDMB_Redo->text(), redoCaption);
                       Internals(c).FList.Delete(4);
                       EXPECT_EQ(c.FrameOrder(), rows);

                       action.trigger();
                       EXPECT_EQ(Dialogs.Messages.size(), shown + 1);
                       EXPECT_EQ(c.UndoStack()->index(), redo ? 1 : 0);
                       EXPECT_EQ(c.FrameOrder(), std::vector<const TXBitmap*>(rows.rbegin(), rows.rend()));
                   });
}

// The toolbox's own Set and Outline... make steps the Edit menu takes back
// and does again, leaving the whole set as it was each time.
TEST_F(EditViewTest, ToolboxAppliesAndTheCropOutlineUndoneThroughTheEditMenu)
{
    TToolBox& toolbox = *new TToolBox(&Form);
    Form.SetToolBox(&toolbox);
    toolbox.SetOutlineCropRect([](TChild&, TRect& r) {
        r = TRect{1, 1, 5, 4};  // the dialog's OK with a drawn rectangle
        return true;
    });
    const struct {
        const char* Name;
        std::function<void(TToolBox&)> Apply;
    } cases[] = {
        {"view mode", [](TToolBox& t) { t.IDRB_Preview->click(); t.IDPB_Set->click(); }},
        {"frames per row", [](TToolBox& t) { t.IDED_NoInRow->setText("2"); t.IDPB_Set->click(); }},
        {"border", [](TToolBox& t) {
             t.IDCH_UseBorder->setChecked(true);
             t.IDED_Border->setText("1");
             t.IDPB_Set->click();
         }},
        {"interval", [](TToolBox& t) { t.IDED_Interval->setText("75"); t.IDPB_Set->click(); }},
        {"loop", [](TToolBox& t) { t.IDCB_Loop->click(); t.IDPB_Set->click(); }},
        {"crop outline OK", [](TToolBox& t) { t.IDPB_DrawRect->click(); }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.Name);
        TChild* c = Form.CreateChild("A");
        AddFrames(*c, 4);
        Activate(c);
        Form.IDTB_Toolbox->trigger();
        ASSERT_TRUE(toolbox.isVisible());
        const SetState before = StateOf(*c);
        k.Apply(toolbox);
        Form.UpdateMenuItems();
        const SetState after = StateOf(*c);
        ASSERT_NE(Unmarked(after), Unmarked(before));
        ASSERT_TRUE(Form.IDMB_Undo->isEnabled());
        Form.IDMB_Undo->trigger();
        EXPECT_EQ(Unmarked(StateOf(*c)), Unmarked(before));
        EXPECT_FALSE(StateOf(*c).Modified) << "back at the first state";
        Form.IDMB_Redo->trigger();
        EXPECT_EQ(StateOf(*c), after);
        c->MarkSaved();
        Form.FrameOf(c)->close();
    }
}

// The import's OK undone through the Edit menu: the picture waits again
// with no frame cut, and the Edit commands wait for its own OK or Cancel;
// a second OK cuts the same frames again.
TEST_F(EditViewTest, TheImportsOkUndoneThroughTheEditMenu)
{
    QTemporaryDir dir;
    Bitmap picture(16, 8, 0xFF102030u);
    for (int x = 0; x < 16; ++x)
        picture.SetPixel(x, x % 8, 0xFFFF0000u);
    picture.SaveToFile(dir.filePath("walk.bmp"));
    TChild* c = Form.CreateChild("A");
    Activate(c);
    TImport import(*c);
    import.BeginImport(dir.filePath("walk.bmp"));
    import.Fields.NoInRow = "4";
    import.Fields.NoOfRows = "2";
    import.ApplyImportValues();
    const SetState before = StateOf(*c);
    ASSERT_TRUE(c->ImportPending());
    import.Confirm();
    Form.UpdateMenuItems();
    ASSERT_EQ(c->FrameCount(), 8);
    const SetState after = StateOf(*c);
    EXPECT_TRUE(after.Modified);
    ASSERT_TRUE(Form.IDMB_Undo->isEnabled());

    Form.IDMB_Undo->trigger();
    EXPECT_TRUE(c->ImportPending());
    EXPECT_EQ(StateOf(*c), before);
    EXPECT_FALSE(Form.IDMB_Redo->isEnabled()) << "the pending import waits for its own OK";
    import.Confirm();
    SetState again = StateOf(*c);
    EXPECT_EQ(again.Pixels, after.Pixels);
    EXPECT_EQ(again.Names, after.Names);
    EXPECT_EQ(again.Settings, after.Settings);
    c->MarkSaved();
}
