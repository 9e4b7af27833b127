// Sorting and sorted adds of sets large enough to take the byte-wise sort,
// with names that defeat a sort on their first characters: long shared
// beginnings, names that are beginnings of others, embedded zero
// characters, folded case, duplicates and surrogate pairs. Each against one
// sorted insert per row.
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

// Pieces that names are glued from: equal under folded case or not,
// beyond Latin-1, the zero character, and one that is nothing at all.
const QStringList Pieces = {"sheet-", "Sheet-", "0", "1", "9", "a", "A", QString(QChar(0)), "\u00e9",
                            "\u00c9", "\u00df", "ss", "\u03a3", "\u03c3", "\u0130", "i", "walk", ""};

using Namer = std::function<QString(std::mt19937&, int i)>;

struct NameSet {
    const char* Name;
    int Rows;
    Namer Make;
};

QString Glued(std::mt19937& random, int most)
{
    QString name;
    const int n = int(random() % uint32_t(most + 1));
    for (int k = 0; k < n; ++k)
        name += Pieces[int(random() % uint32_t(Pieces.size()))];
    return name;
}

const NameSet Sets[] = {
    {"empty set", 0, [](std::mt19937&, int) { return QString(); }},
    {"one frame", 1, [](std::mt19937& r, int) { return Glued(r, 4); }},
    {"glued names", 900, [](std::mt19937& r, int) { return Glued(r, 4); }},
    {"all equal", 600, [](std::mt19937&, int) { return QString("sheet-007"); }},
    {"an import's names", 2500,
     [](std::mt19937&, int i) { return QString("sheet-%1").arg(i % 1000, 3, 10, QChar('0')); }},
    // One character repeated: every name begins every longer one.
    {"beginnings of one another", 800,
     [](std::mt19937& r, int) { return QString(int(r() % 21), r() % 2 ? QChar('a') : QChar('A')); }},
    // Sorted on thousands of characters before they differ.
    {"long names alike up to the end", 300,
     [](std::mt19937& r, int) { return QString(20000, QChar('w')) + QString::number(r() % 10); }},
    {"zero characters", 700,
     [](std::mt19937& r, int) {
         QString name = "ab";
         for (int k = int(r() % 8); k > 0; --k)
             name += r() % 3 ? QChar(0) : QChar('b');
         return name;
     }},
    {"case and letters beyond ASCII", 1200,
     [](std::mt19937& r, int) {
         static const QStringList words = {"Stra\u00dfe", "STRASSE", "strasse", "\u00c9t\u00e9", "\u00e9T\u00c9",
                                           "\u03a3\u03a3", "\u03c3\u03c2", "Walk10", "walk9", "WALK10x"};
         return words[int(r() % uint32_t(words.size()))] + QString::number(r() % 3);
     }},
    {"surrogate pairs", 500,
     [](std::mt19937& r, int) {
         // A letter outside the first plane and its capital: equal with case ignored.
         static const QStringList marks = {"\U0001d400", "\U00010428", "\U00010400"};
         return Glued(r, 2) + marks[int(r() % 3)] + Glued(r, 1);
     }},
};

void Build(FrameList& list, const NameSet& set, uint32_t seed, int rows, bool allSelected)
{
    std::mt19937 random(seed);
    for (int i = 0; i < rows; ++i) {
        list.Insert(i, TaggedFrame(set.Make(random, i), uint32_t(i)));
        list.SetSelected(i, allSelected || random() % 2);
    }
}

// Tagged apart from the rows of Build.
void NewRows(const NameSet& set, uint32_t seed, int n, std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    std::mt19937 random(seed + 1000);
    for (int i = 0; i < n; ++i)
        frames.push_back(TaggedFrame(set.Make(random, i), 1000000 + uint32_t(i)));
}

TEST(NameSort, SortOnNameSameAsOneInsertEach)
{
    for (const NameSet& set : Sets)
        for (uint32_t seed = 1; seed <= 3; ++seed) {
            SCOPED_TRACE(std::string(set.Name) + ", seed " + std::to_string(seed));
            FrameList fast, slow;
            Build(fast, set, seed, set.Rows, seed == 3);
            Build(slow, set, seed, set.Rows, seed == 3);
            fast.SortOnName();
            single_row::SortOnName(slow);
            ASSERT_EQ(RowsOf(fast), RowsOf(slow));
        }
}

TEST(NameSort, SortedAddsSameAsOneInsertEach)
{
    for (const NameSet& set : Sets)
        for (uint32_t seed = 1; seed <= 2; ++seed)
            // Into an empty list (an import with sorting on) and into half a set.
            for (int old : {0, set.Rows / 2}) {
                SCOPED_TRACE(std::string(set.Name) + ", seed " + std::to_string(seed) + ", rows before " +
                             std::to_string(old));
                FrameList fast, slow;
                fast.SetSorted(true);
                slow.SetSorted(true);
                Build(fast, set, seed, old, false);
                Build(slow, set, seed, old, false);
                std::vector<std::unique_ptr<TXBitmap>> frames, slowFrames;
                NewRows(set, seed, set.Rows - old, frames);
                NewRows(set, seed, set.Rows - old, slowFrames);
                fast.AddRows(frames);
                for (std::unique_ptr<TXBitmap>& frame : slowFrames)
                    slow.Add(std::move(frame));
                ASSERT_EQ(RowsOf(fast), RowsOf(slow));
            }
}

}  // namespace

namespace {

// Sets of more names than one core folds: the names go in parts, and a
// character above 255 or a surrogate in a late part only must still switch
// every part to the wide keys or to Qt's comparison.
struct ManyNames {
    const char* Name;
    std::function<QString(std::mt19937&, int i)> Make;
};

const ManyNames ManySets[] = {
    {"long names", [](std::mt19937& r, int) { return "sheet-" + Glued(r, 3) + QString::number(r() % 5000); }},
    {"beyond Latin-1 late",
     [](std::mt19937& r, int i) {
         return QString("f%1").arg(r() % 9000, 5, 10, QChar('0')) + (i > 30000 && r() % 7 == 0 ? "\u03a3" : "");
     }},
    // A letter outside the first plane and its capital, equal with case
    // ignored, on a few names alike.
    {"surrogates late",
     [](std::mt19937& r, int i) {
         if (i <= 30000)
             return QString("f%1").arg(r() % 9000, 5, 10, QChar('0'));
         return QString("f%1").arg(r() % 20, 5, 10, QChar('0')) + (r() % 2 ? "\U00010400" : "\U00010428");
     }},
};

// What one sorted insert per row gives: the rows in a stable order by name,
// case ignored, as the list compares them.
std::vector<RowState> StablySorted(std::vector<RowState> rows)
{
    std::stable_sort(rows.begin(), rows.end(), [](const RowState& a, const RowState& b) {
        return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
    });
    for (RowState& row : rows)
        row.Selected = false;
    return rows;
}

TEST(NameSort, ManyNamesFoldedInPartsSortAsOneInsertEach)
{
    constexpr int Rows = 34000;
    for (const ManyNames& set : ManySets) {
        SCOPED_TRACE(set.Name);
        std::mt19937 random(3);
        FrameList list;
        std::vector<std::unique_ptr<TXBitmap>> frames;
        for (int i = 0; i < Rows; ++i)
            frames.push_back(TaggedFrame(set.Make(random, i), uint32_t(i)));
        list.AddRows(frames);
        const std::vector<RowState> expected = StablySorted(RowsOf(list));
        list.SortOnName();
        ASSERT_EQ(RowsOf(list), expected);
        // A sorted add into the sorted list of half as many more.
        list.SetSorted(true);
        std::vector<RowState> all = RowsOf(list);
        frames.clear();
        for (int i = 0; i < Rows / 2; ++i) {
            frames.push_back(TaggedFrame(set.Make(random, Rows - i), uint32_t(Rows + i)));
            all.push_back({frames.back()->FName, TagOf(frames.back().get()), false});
        }
        list.AddRows(frames);
        ASSERT_EQ(RowsOf(list), StablySorted(all));
    }
}

}  // namespace
