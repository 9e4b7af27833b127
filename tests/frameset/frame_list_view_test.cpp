// The frame list draws its rows itself, reading the selection from the
// list; these compare every pixel with what Qt's own list draws (the view
// hands painting to QListView while the selection rectangle is on, which
// changes nothing while no rubber band is dragged).
#include "frameset/ui/frame_list_view.h"

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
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
            list.Add(QString("frame %1").arg(i), TXBitmap::CreateNamed(nullptr, QString::number(i)));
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

}  // namespace
