// The frame list draws its rows itself, reading the selection from the
// list; these compare every pixel with what Qt's own list draws (the view
// hands painting to QListView while the selection rectangle is on, which
// changes nothing while no rubber band is dragged).
#include "frameset/ui/frame_list_view.h"

#include <QApplication>
#include <QImage>
#include <QAccessible>
#include <QLineEdit>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <functional>
#include <vector>
#include <gtest/gtest.h>

namespace {

struct Case {
    const char* Name;
    int Rows;
    // Selected rows: every `step`-th row from `first`; step 0 selects none.
    int First, Step;
    // Current row (-1: none), whether the view has the focus, where it is
    // scrolled to (in rows), and the view's height.
    int Current;
    bool Focus;
    int Scroll, Height;
};

QImage Grab(TFrameListView& view)
{
    QCoreApplication::processEvents();
    return view.viewport()->grab().toImage();
}

TEST(FrameListViewTest, RowsLookAsQtDrawsThem)
{
    const Case cases[] = {
        {"empty list", 0, 0, 0, -1, true, 0, 120},
        {"one row", 1, 0, 0, 0, true, 0, 120},
        {"one row selected", 1, 0, 1, 0, true, 0, 120},
        {"all selected", 40, 0, 1, 3, true, 0, 120},
        {"every other, current unselected", 40, 0, 2, 5, true, 0, 120},
        {"every other, no focus", 40, 1, 2, 5, false, 0, 120},
        {"scrolled, last row partial", 200, 1, 3, 197, true, 1000, 127},
        {"scrolled to the middle", 200, 0, 5, 60, true, 55, 127},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        FrameList list;
        for (int i = 0; i < c.Rows; ++i)
            list.Add(TXBitmap::CreateNamed(nullptr, QString("frame %1").arg(i)));
        for (int i = c.First; c.Step > 0 && i < c.Rows; i += c.Step)
            list.SetSelected(i, true);
        QWidget window;
        TFrameListView view(&window);
        QLineEdit other(&window);
        other.setGeometry(0, c.Height, 140, 20);
        view.SetList(&list);
        view.setGeometry(0, 0, 140, c.Height);
        window.resize(160, c.Height + 20);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        if (c.Focus)
            view.setFocus();
        else
            other.setFocus();
        if (c.Current >= 0)
            view.selectionModel()->setCurrentIndex(view.model()->index(c.Current, 0), QItemSelectionModel::NoUpdate);
        view.verticalScrollBar()->setValue(c.Scroll);
        QCoreApplication::processEvents();
        ASSERT_EQ(view.hasFocus(), c.Focus);

        const QImage own = Grab(view);
        view.setSelectionRectVisible(true);
        const QImage qt = Grab(view);
        ASSERT_FALSE(own.isNull());
        EXPECT_EQ(own, qt);
        // The case draws what it says: selected rows differ from plain ones.
        if (c.Rows > 1 && c.Step > 1) {
            EXPECT_NE(own.pixel(5, 2), own.pixel(5, 2 + TFrameListView::RowHeight));
        }
        view.SetList(nullptr);
    }
}

// A view over its own list, written back as the frame-set window does.
struct Bound {
    FrameList List;
    QWidget Window;
    TFrameListView View{&Window};

    Bound(int rows, const std::function<bool(int)>& selected)
    {
        for (int i = 0; i < rows; ++i) {
            List.Add(TXBitmap::CreateNamed(nullptr, QString("frame %1").arg(i)));
            List.SetSelected(i, selected(i));
        }
        QObject::connect(&View, &TFrameListView::SelectionEdited,
                         [this](const QItemSelection& on, const QItemSelection& off) {
                             for (const QItemSelectionRange& r : off)
                                 for (int i = r.top(); i <= r.bottom(); ++i)
                                     List.SetSelected(i, false);
                             for (const QItemSelectionRange& r : on)
                                 for (int i = r.top(); i <= r.bottom(); ++i)
                                     List.SetSelected(i, true);
                         });
        View.SetList(&List);
        View.setGeometry(0, 0, 140, 300);
        Window.resize(160, 320);
    }
    ~Bound() { View.SetList(nullptr); }

    std::vector<bool> Selection() const
    {
        std::vector<bool> rows;
        for (int i = 0; i < List.Count(); ++i)
            rows.push_back(List.Selected(i));
        return rows;
    }
    // Rows where the selection model and the list disagree.
    std::vector<int> Disagreeing() const
    {
        std::vector<int> rows;
        for (int i = 0; i < List.Count(); ++i)
            if (View.selectionModel()->isRowSelected(i) != List.Selected(i))
                rows.push_back(i);
        return rows;
    }
    QPoint At(int row) const { return View.visualRect(View.model()->index(row, 0)).center(); }
};

TEST(FrameListViewTest, SelectionModelHoldsTheListsSelectionOnceRead)
{
    constexpr int many = 3 * TFrameListView::MirroredStretches + 41;
    struct Selection {
        const char* Name;
        int Rows;
        std::function<bool(int)> Selected;
        bool MirroredAtOnce;
    };
    const Selection cases[] = {
        {"empty", 0, [](int) { return false; }, true},
        {"one row", 1, [](int) { return true; }, true},
        {"all selected", many, [](int) { return true; }, true},
        {"none selected", many, [](int) { return false; }, true},
        {"as many stretches as are mirrored at once", 2 * TFrameListView::MirroredStretches,
         [](int i) { return i % 2 == 0; }, true},
        {"one stretch more", 2 * TFrameListView::MirroredStretches + 1, [](int i) { return i % 2 == 0; }, false},
        {"every other, the last row selected", many, [](int i) { return i % 2 == 0; }, false},
        {"every third, the last row not", many, [](int i) { return i % 3 == 1; }, false},
    };
    for (const Selection& c : cases) {
        SCOPED_TRACE(c.Name);
        Bound b(c.Rows, c.Selected);
        EXPECT_EQ(b.View.Mirrored(), c.MirroredAtOnce);
        if (c.MirroredAtOnce) {
            EXPECT_EQ(b.Disagreeing(), std::vector<int>{});
        } else {
            // Only the first stretch so far: the model has a selection, as the list has.
            EXPECT_EQ(b.View.selectionModel()->selection().size(), 1);
            EXPECT_TRUE(b.View.selectionModel()->isRowSelected(b.List.Selected(0) ? 0 : 1));
        }
        b.View.Mirror();
        EXPECT_TRUE(b.View.Mirrored());
        EXPECT_EQ(b.Disagreeing(), std::vector<int>{});
        // A refresh after a change in the list starts over.
        if (c.Rows > 0) {
            b.List.SetSelected(c.Rows - 1, !b.List.Selected(c.Rows - 1));
            b.View.Mirror();
            EXPECT_EQ(b.Disagreeing(), std::vector<int>{});
        }
    }
}

// Assistive tools read the selection model at any time, so while they are
// on it holds the whole selection.
TEST(FrameListViewTest, AccessibilityOnMirrorsTheWholeSelection)
{
    const int rows = 3 * TFrameListView::MirroredStretches + 41;
    Bound b(rows, [](int i) { return i % 2 == 0; });
    ASSERT_FALSE(b.View.Mirrored());
    QAccessible::setActive(true);
    const auto off = qScopeGuard([] { QAccessible::setActive(false); });
    EXPECT_TRUE(b.View.Mirrored());
    EXPECT_EQ(b.Disagreeing(), std::vector<int>{});
    // A change of the list while they are on.
    b.List.SetSelected(1, true);
    EXPECT_TRUE(b.View.Mirrored());
    EXPECT_EQ(b.Disagreeing(), std::vector<int>{});
}

// What the user does in a list whose selection model has not been filled
// yet must come out as in one whose model holds the whole selection.
TEST(FrameListViewTest, InputOnAListNotYetMirroredActsOnTheWholeSelection)
{
    constexpr int rows = 2 * TFrameListView::MirroredStretches + 41;
    using Action = std::function<void(Bound&)>;
    auto click = [](int row, Qt::KeyboardModifiers modifiers) {
        return [row, modifiers](Bound& b) { QTest::mouseClick(b.View.viewport(), Qt::LeftButton, modifiers, b.At(row)); };
    };
    auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers) {
        return [k, modifiers](Bound& b) { QTest::keyClick(&b.View, k, modifiers); };
    };
    auto program = [](int row, QItemSelectionModel::SelectionFlags command) {
        return [row, command](Bound& b) { b.View.selectionModel()->select(b.View.model()->index(row, 0), command); };
    };
    const struct {
        const char* Name;
        Action Act;
    } cases[] = {
        // Qt selects the pressed row alone only on the release when it was selected.
        {"press on a selected row", [](Bound& b) { QTest::mousePress(b.View.viewport(), Qt::LeftButton, {}, b.At(10)); }},
        {"click on a selected row", click(10, Qt::NoModifier)},
        {"click on an unselected row", click(11, Qt::NoModifier)},
        {"ctrl+click on a selected row", click(10, Qt::ControlModifier)},
        {"ctrl+click on an unselected row", click(11, Qt::ControlModifier)},
        {"shift+click", click(12, Qt::ShiftModifier)},
        {"ctrl+shift+click", click(13, Qt::ShiftModifier | Qt::ControlModifier)},
        {"down", key(Qt::Key_Down, Qt::NoModifier)},
        {"shift+down", key(Qt::Key_Down, Qt::ShiftModifier)},
        {"ctrl+space", key(Qt::Key_Space, Qt::ControlModifier)},
        {"ctrl+a", key(Qt::Key_A, Qt::ControlModifier)},
        {"drag with the left button",
         [](Bound& b) {
             QWidget* viewport = b.View.viewport();
             QTest::mousePress(viewport, Qt::LeftButton, {}, b.At(3));
             QMouseEvent move(QEvent::MouseMove, b.At(8), viewport->mapToGlobal(b.At(8)), Qt::NoButton,
                              Qt::LeftButton, Qt::NoModifier);
             QCoreApplication::sendEvent(viewport, &move);
             QTest::mouseRelease(viewport, Qt::LeftButton, {}, b.At(8));
         }},
        {"program selects a row alone", program(7, QItemSelectionModel::ClearAndSelect)},
        {"program adds a row", program(7, QItemSelectionModel::Select)},
        {"program toggles a selected row", program(10, QItemSelectionModel::Toggle)},
        {"program clears", [](Bound& b) { b.View.selectionModel()->clearSelection(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Bound lazy(rows, [](int i) { return i % 2 == 0; });
        Bound mirrored(rows, [](int i) { return i % 2 == 0; });
        mirrored.View.Mirror();
        ASSERT_FALSE(lazy.View.Mirrored());
        const std::vector<bool> before = lazy.Selection();
        for (Bound* b : {&lazy, &mirrored}) {
            b->Window.show();
            b->Window.activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(&b->Window));
            b->View.setFocus();
            b->View.selectionModel()->setCurrentIndex(b->View.model()->index(5, 0), QItemSelectionModel::NoUpdate);
            c.Act(*b);
            b->Window.hide();
        }
        EXPECT_EQ(lazy.Selection(), mirrored.Selection());
        EXPECT_EQ(lazy.Disagreeing(), std::vector<int>{});
        EXPECT_EQ(lazy.View.currentIndex().row(), mirrored.View.currentIndex().row());
        if (QString(c.Name) == "press on a selected row")
            EXPECT_EQ(lazy.Selection(), before);
        else
            EXPECT_NE(lazy.Selection(), before);
    }
}

}  // namespace
