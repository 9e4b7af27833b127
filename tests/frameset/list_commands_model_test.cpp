// Every whole-list command against the same command done one row at a time
// (single moves, deletes and sorted inserts): same rows, same frames, same
// selection afterwards, on random sets and on the edge cases.
#include "frameset/frame_list.h"
#include "tests/frameset/single_row_commands.h"
#include "tests/support/frame_list_rows.h"

#include <QStringList>
#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

std::string Show(const std::vector<RowState>& rows)
{
    std::string out;
    for (const RowState& r : rows)
        out += (r.Text + "/" + r.Frame + (r.Selected ? "* " : " ")).toStdString();
    return out;
}

// Names with equal ones, letter case and characters beyond ASCII, so the
// sorts must keep the order of equal names and fold case as the list does.
const QStringList Alphabet = {"a",      "A",      "b2",     "B1",     "b1",          "walk10",
                               "Walk9",  "\u00e9", "\u00c9", "z",      "",            "e",
                               "\u00df", "ss",     "\u1e9e", "\u03a3", "\u03c2",       "\u03c3",
                               "_",      "[",      "\u0130", "i",      "\U0001d400x", "\U0001d401",
                               "\U00010400", "\U00010428", "\u2126", "\u03c9"};

struct SetShape {
    const char* Name;
    int Rows;
    // Chance of a row being selected, in percent.
    int SelectedPercent;
    bool SortedMode;
};

void Build(FrameList& list, const SetShape& shape, uint32_t seed)
{
    std::mt19937 random(seed);
    list.Clear();
    list.SetSorted(false);
    for (int i = 0; i < shape.Rows; ++i) {
        const QString text = Alphabet[int(random() % uint32_t(Alphabet.size()))];
        list.Insert(i, TaggedFrame(text, uint32_t(i)));
        list.SetSelected(i, int(random() % 100) < shape.SelectedPercent);
    }
    if (shape.SortedMode) {
        // Sorted mode, then reordered: a window that keeps its list sorted
        // also reorders it by the commands.
        std::vector<bool> selected;
        for (int i = 0; i < list.Count(); ++i)
            selected.push_back(list.Selected(i));
        list.SetSorted(true);
        for (int i = 0; i < list.Count(); ++i)
            list.SetSelected(i, selected[size_t(i)]);
    }
}

// Tags of the new rows for the adds, apart from those of the rows already there.
constexpr uint32_t NewTags = 1000000;

void NewRows(std::vector<std::unique_ptr<TXBitmap>>& frames, int n, uint32_t seed)
{
    std::mt19937 random(seed);
    for (int i = 0; i < n; ++i)
        frames.push_back(TaggedFrame(Alphabet[int(random() % uint32_t(Alphabet.size()))], NewTags + uint32_t(i)));
}

struct Command {
    const char* Name;
    std::function<void(FrameList&, uint32_t seed)> Fast;
    std::function<void(FrameList&, uint32_t seed)> OneAtATime;
};

int Steps(const FrameList& list, uint32_t seed) { return list.Count() > 0 ? int(seed % uint32_t(list.Count())) : 0; }

const std::vector<Command>& Commands()
{
    static const std::vector<Command> commands = {
        {"reverse", [](FrameList& l, uint32_t) { l.Reverse(); },
         [](FrameList& l, uint32_t) { single_row::Reverse(l); }},
        {"back one", [](FrameList& l, uint32_t) { l.RotateBack(l.Count() >= 2 ? 1 : 0); },
         [](FrameList& l, uint32_t) { single_row::Back(l, 1); }},
        {"forward one", [](FrameList& l, uint32_t) { l.RotateForward(l.Count() >= 2 ? 1 : 0); },
         [](FrameList& l, uint32_t) { single_row::Forward(l, 1); }},
        {"back x", [](FrameList& l, uint32_t seed) { l.RotateBack(Steps(l, seed)); },
         [](FrameList& l, uint32_t seed) { single_row::Back(l, Steps(l, seed)); }},
        {"forward x", [](FrameList& l, uint32_t seed) { l.RotateForward(Steps(l, seed)); },
         [](FrameList& l, uint32_t seed) { single_row::Forward(l, Steps(l, seed)); }},
        {"clear selection", [](FrameList& l, uint32_t) { l.ClearSelection(); },
         [](FrameList& l, uint32_t) { single_row::ClearSelection(l); }},
        {"sort on name", [](FrameList& l, uint32_t) { l.SortOnName(); },
         [](FrameList& l, uint32_t) { single_row::SortOnName(l); }},
        {"delete selected",
         [](FrameList& l, uint32_t) {
             // The selected rows come back in list order with their old index.
             const std::vector<RowState> before = RowsOf(l);
             FrameList::TakenRows taken = l.RemoveSelected();
             ASSERT_EQ(taken.Index.size(), taken.Frames.size());
             size_t next = 0;
             for (size_t i = 0; i < before.size(); ++i) {
                 if (!before[i].Selected)
                     continue;
                 ASSERT_LT(next, taken.size());
                 EXPECT_EQ(taken.Index[next], int(i));
                 EXPECT_EQ(taken.Frames[next]->FName, before[i].Text);
                 EXPECT_EQ(TagOf(taken.Frames[next].get()), before[i].Frame);
                 ++next;
             }
             EXPECT_EQ(next, taken.size());
         },
         [](FrameList& l, uint32_t) { single_row::DeleteSelected(l); }},
        {"drag move",
         [](FrameList& l, uint32_t seed) {
             std::vector<std::unique_ptr<TXBitmap>> frames;
             // One drop, one update, as the window's drag does it.
             l.BeginUpdate();
             l.TakeSelected(frames);
             l.InsertRows(Steps(l, seed), frames, true);
             l.EndUpdate();
         },
         [](FrameList& l, uint32_t seed) {
             std::vector<std::unique_ptr<TXBitmap>> frames;
             for (int i = 0; i < l.Count();)
                 if (l.Selected(i))
                     frames.push_back(l.Take(i));
                 else
                     ++i;
             const int at = Steps(l, seed);
             for (size_t i = frames.size(); i-- > 0;) {
                 l.Insert(at, std::move(frames[i]));
                 l.SetSelected(at, true);
             }
         }},
        {"add",
         [](FrameList& l, uint32_t seed) {
             std::vector<std::unique_ptr<TXBitmap>> frames;
             NewRows(frames, int(seed % 40), seed);
             l.AddRows(frames);
         },
         [](FrameList& l, uint32_t seed) {
             std::vector<std::unique_ptr<TXBitmap>> frames;
             NewRows(frames, int(seed % 40), seed);
             for (std::unique_ptr<TXBitmap>& frame : frames)
                 l.Add(std::move(frame));
         }},
    };
    return commands;
}

const SetShape Sets[] = {
    {"empty", 0, 50, false},
    {"one frame", 1, 100, false},
    {"one frame unselected", 1, 0, false},
    {"two frames", 2, 50, false},
    {"none selected", 23, 0, false},
    {"all selected", 23, 100, false},
    {"random", 40, 50, false},
    {"few selected", 61, 10, false},
    {"sorted mode", 30, 50, true},
    {"sorted mode, all selected", 17, 100, true},
};

TEST(WholeListCommands, SameAsOneRowAtATime)
{
    for (const Command& command : Commands())
        for (const SetShape& set : Sets)
            for (uint32_t seed = 1; seed <= 12; ++seed) {
                SCOPED_TRACE(std::string(command.Name) + ", " + set.Name + ", seed " + std::to_string(seed));
                FrameList fast, slow;
                Build(fast, set, seed);
                Build(slow, set, seed);
                int fastNotes = 0;
                QObject::connect(&fast.Notifier(), &TChangeNotifier::Changed, [&] { ++fastNotes; });
                command.Fast(fast, seed);
                command.OneAtATime(slow, seed);
                ASSERT_EQ(RowsOf(fast), RowsOf(slow)) << "fast: " << Show(RowsOf(fast)) << "\nslow: " << Show(RowsOf(slow));
                EXPECT_EQ(fast.Sorted(), slow.Sorted());
                // One notice per command at most: the view updates once.
                EXPECT_LE(fastNotes, 1);
            }
}

// Sorted mode whose rows were reordered afterwards: the adds must land
// where one sorted insert each would put them, disorder and all.
TEST(WholeListCommands, SortedAddsIntoReorderedRowsMatchOneInsertEach)
{
    const Command& add = Commands().back();
    for (void (FrameList::*reorder)() : {&FrameList::Reverse, &FrameList::ClearSelection})
        for (uint32_t seed = 1; seed <= 30; ++seed) {
            SCOPED_TRACE(seed);
            const SetShape set{"sorted", int(seed % 25), 30, true};
            FrameList fast, slow;
            Build(fast, set, seed);
            Build(slow, set, seed);
            (fast.*reorder)();
            (slow.*reorder)();
            fast.RotateBack(int(seed % 3));
            slow.RotateBack(int(seed % 3));
            add.Fast(fast, seed + 7);
            add.OneAtATime(slow, seed + 7);
            ASSERT_EQ(RowsOf(fast), RowsOf(slow)) << "fast: " << Show(RowsOf(fast)) << "\nslow: " << Show(RowsOf(slow));
        }
    // Long enough that the row numbers fill many blocks and split them.
    const SetShape big{"big", 1500, 30, true};
    FrameList fast, slow;
    Build(fast, big, 99);
    Build(slow, big, 99);
    fast.Reverse();
    slow.Reverse();
    std::vector<std::unique_ptr<TXBitmap>> frames, slowFrames;
    NewRows(frames, 2500, 5);
    NewRows(slowFrames, 2500, 5);
    fast.AddRows(frames);
    for (std::unique_ptr<TXBitmap>& frame : slowFrames)
        slow.Add(std::move(frame));
    EXPECT_EQ(RowsOf(fast), RowsOf(slow));
}

// Names of many rows, as the sorted adds into reordered rows see them: a
// code of their keys that tells every key apart (digits), one that keeps
// only the highest bits (letters), keys of two-byte characters, and names
// that only tie.
struct BigNames {
    const char* Name;
    std::function<QString(std::mt19937&)> Make;
};

const BigNames BigSets[] = {
    {"digits", [](std::mt19937& r) { return QString("f%1").arg(r() % 9000, 5, 10, QChar('0')); }},
    {"letters",
     [](std::mt19937& r) {
         QString name;
         for (int k = 3 + int(r() % 10); k > 0; --k)
             name += QChar(char16_t((r() % 2 ? u'a' : u'A') + r() % 26));
         return name;
     }},
    {"beyond Latin-1",
     [](std::mt19937& r) {
         QString name;
         for (int k = 1 + int(r() % 6); k > 0; --k)
             name += QChar(char16_t(u'\u03b1' + r() % 6));
         return name;
     }},
    {"all alike", [](std::mt19937&) { return QString("sheet"); }},
    // Up to 12 of four characters from the zero character on: keys whose
    // differing bits leave room in the code for how long the names go on,
    // names ending within their key or past it, lengths deciding.
    {"lengths, few characters",
     [](std::mt19937& r) {
         QString name;
         for (int k = int(r() % 13); k > 0; --k)
             name += QChar(char16_t(r() % 4));
         return name;
     }},
};

// Enough rows that they fill dozens of blocks, split many of them and shift
// every block's start, after a reverse and a rotation.
TEST(WholeListCommands, LargeSortedAddsIntoReorderedRowsMatchOneInsertEach)
{
    for (const BigNames& set : BigSets) {
        SCOPED_TRACE(set.Name);
        std::mt19937 random(7);
        FrameList fast, slow;
        fast.SetSorted(true);
        slow.SetSorted(true);
        std::vector<std::unique_ptr<TXBitmap>> frames, slowFrames;
        for (uint32_t i = 0; i < 6000; ++i) {
            const QString name = set.Make(random);
            frames.push_back(TaggedFrame(name, i));
            slowFrames.push_back(TaggedFrame(name, i));
        }
        fast.AddRows(frames);
        slow.AddRows(slowFrames);
        fast.Reverse();
        slow.Reverse();
        fast.RotateBack(2500);
        slow.RotateBack(2500);
        frames.clear();
        slowFrames.clear();
        for (uint32_t i = 0; i < 14000; ++i) {
            const QString name = set.Make(random);
            frames.push_back(TaggedFrame(name, NewTags + i));
            slowFrames.push_back(TaggedFrame(name, NewTags + i));
        }
        fast.AddRows(frames);
        for (std::unique_ptr<TXBitmap>& frame : slowFrames)
            slow.Add(std::move(frame));
        ASSERT_EQ(RowsOf(fast), RowsOf(slow));
    }
}

}  // namespace
