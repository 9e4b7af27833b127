/*
 * Fills small lists of named frames and compares the row names, the selection and the frame
 * pointers after each change. Sorted and unsorted lists are both covered, as are a row without a
 * frame and changes grouped into one notification. Two helpers add frames by name and read the
 * names back, so that one comparison checks order and count together.
 */
#include "frameset/frame_list.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace {
QStringList Texts(const FrameList& list)
{
    QStringList out;
    for (int i = 0; i < list.Count(); ++i)
        out << list.Text(i);
    return out;
}

std::unique_ptr<TXBitmap> Frame(const QString& name) { return TXBitmap::CreateNamed(nullptr, name); }

void AddAll(FrameList& list, const QStringList& names)
{
    for (const QString& n : names)
        list.Add(Frame(n));
}
}  // namespace

// "b" and "B" tie when case is ignored, and the later one goes below the earlier: b, C, a, B ends
// as a, b, B, C.
TEST(FrameList, UnsortedAppendsAndSortedInsertsIgnoringCase)
{
    FrameList plain;
    AddAll(plain, {"b", "A", "c"});
    EXPECT_EQ(Texts(plain), QStringList({"b", "A", "c"}));

    FrameList sorted;
    sorted.SetSorted(true);
    AddAll(sorted, {"b", "C", "a", "B"});
    EXPECT_EQ(Texts(sorted), QStringList({"a", "b", "B", "C"}));
}

TEST(FrameList, SwitchingSortedOnResortsAndClearsSelection)
{
    FrameList list;
    AddAll(list, {"walk2", "Walk1", "run"});
    const TXBitmap* walk2 = list.Frame(0);
    const TXBitmap* run = list.Frame(2);
    for (int i = 0; i < list.Count(); ++i)
        list.SetSelected(i, true);
    list.SetSorted(true);
    EXPECT_EQ(Texts(list), QStringList({"run", "Walk1", "walk2"}));
    EXPECT_EQ(list.SelCount(), 0);
    // The frames themselves moved.
    EXPECT_EQ(list.Frame(0), run);
    EXPECT_EQ(list.Frame(2), walk2);
    // Switching sorted mode off keeps the order reached, and "a" is then appended last instead of
    // going first.
    list.SetSorted(false);
    list.Add(Frame("a"));
    EXPECT_EQ(Texts(list), QStringList({"run", "Walk1", "walk2", "a"}));
}

TEST(FrameList, MovedRowsArriveUnselectedOthersKeepTheirFlag)
{
    FrameList list;
    AddAll(list, {"0", "1", "2", "3"});
    for (int i = 0; i < 4; ++i)
        list.SetSelected(i, true);
    list.Move(0, 3);
    EXPECT_EQ(Texts(list), QStringList({"1", "2", "3", "0"}));
    EXPECT_TRUE(list.Selected(0));
    EXPECT_TRUE(list.Selected(2));
    EXPECT_FALSE(list.Selected(3));

    // The rows are now 1, 2, 3 and 0, the first three selected. The new row pushes 2 and 3 down
    // and their flags go with them, so the count stays 3.
    list.Insert(1, Frame("new"));
    EXPECT_EQ(list.Text(1), "new");
    EXPECT_FALSE(list.Selected(1));
    EXPECT_EQ(list.SelCount(), 3);
}

TEST(FrameList, TakeHandsOverTheFrameDeleteFreesIt)
{
    FrameList list;
    AddAll(list, {"a", "b"});
    TXBitmap* b = list.Frame(1);
    std::unique_ptr<TXBitmap> taken = list.Take(1);
    EXPECT_EQ(taken.get(), b);
    EXPECT_EQ(list.Count(), 1);
    EXPECT_EQ(list.Text(0), "a");
    list.Delete(0);
    EXPECT_EQ(list.Count(), 0);
}

// A drag's placeholder holds no frame: it shows an empty name, which sorts
// first.
TEST(FrameList, RowWithoutFrameShowsAnEmptyName)
{
    FrameList list;
    AddAll(list, {"b", "a"});
    list.Insert(1, nullptr);
    EXPECT_EQ(list.Frame(1), nullptr);
    EXPECT_EQ(list.Text(1), QString());
    list.SortOnName();
    EXPECT_EQ(Texts(list), QStringList({"", "a", "b"}));
    EXPECT_EQ(list.Frame(0), nullptr);
    list.SetSorted(true);
    // The empty name ties with the row that has no frame and goes below it, to row 1.
    list.Add(Frame(""));
    EXPECT_EQ(list.Frame(1)->FName, "");
    EXPECT_EQ(list.Frame(0), nullptr);
}

TEST(FrameList, BatchedChangesNotifyOnce)
{
    FrameList list;
    int calls = 0;
    QObject::connect(&list.Notifier(), &TChangeNotifier::Changed, [&] { ++calls; });
    list.Add(Frame("a"));
    EXPECT_EQ(calls, 1);
    list.BeginUpdate();
    AddAll(list, {"b", "c", "d"});
    // Three adds and this move make one notification, sent at EndUpdate: the count goes from 1 to
    // 2.
    list.Move(0, 2);
    EXPECT_EQ(calls, 1);
    list.EndUpdate();
    EXPECT_EQ(calls, 2);
}
