#include "frameset/frame_list.h"

#include <QStringView>

#include <algorithm>
#include <numeric>
#include <stdexcept>
#include <unordered_map>
#include <string_view>

namespace {

// The names side by side in one buffer, with their case folded once:
// sorting a large set then reads one block of memory instead of one string
// per row scattered among the frames' pixels, and compares plain numbers.
// Orders exactly as QString::compare with case ignored, which folds each
// character alike; a name holding a surrogate pair is compared by Qt.
class NameKeys {
public:
    template <class TextOf>
    NameKeys(size_t n, TextOf textOf)
    {
        FStart.reserve(n + 1);
        FPlain.reserve(n);
        size_t total = 0;
        for (size_t i = 0; i < n; ++i)
            total += size_t(textOf(i).size());
        FText.reserve(total);
        FFolded.reserve(total);
        FStart.push_back(0);
        for (size_t i = 0; i < n; ++i) {
            // Each name's characters lie somewhere of their own: ask for
            // those a few rows ahead, so the waits for memory overlap.
            if (i + Ahead < n)
                __builtin_prefetch(textOf(i + Ahead).constData());
            const QString& text = textOf(i);
            bool plain = true;
            for (QChar c : text) {
                FText.push_back(c.unicode());
                FFolded.push_back(char16_t(c.toCaseFolded().unicode()));
                plain = plain && !c.isSurrogate();
            }
            FStart.push_back(FText.size());
            FPlain.push_back(plain);
        }
    }
    bool Less(uint32_t a, uint32_t b) const
    {
        if (FPlain[a] && FPlain[b])
            return View(FFolded, a).compare(View(FFolded, b)) < 0;
        const std::u16string_view x = View(FText, a), y = View(FText, b);
        return QStringView(x.data(), qsizetype(x.size())).compare(QStringView(y.data(), qsizetype(y.size())),
                                                                   Qt::CaseInsensitive) < 0;
    }

private:
    static constexpr size_t Ahead = 16;

    std::u16string_view View(const std::vector<char16_t>& chars, uint32_t i) const
    {
        return std::u16string_view(chars.data() + FStart[i], FStart[i + 1] - FStart[i]);
    }

    std::vector<char16_t> FText;
    std::vector<char16_t> FFolded;
    std::vector<size_t> FStart;
    std::vector<bool> FPlain;
};

// Row numbers in list order, in blocks of a few hundred, for a list that
// grows one insert at a time: finding the n-th row and inserting cost about
// a block's length instead of the whole list's.
class BlockedOrder {
public:
    explicit BlockedOrder(uint32_t n)
    {
        for (uint32_t first = 0; first < n || FBlocks.empty(); first += Block) {
            std::vector<uint32_t>& block = FBlocks.emplace_back();
            for (uint32_t k = first; k < std::min(n, first + Block); ++k)
                block.push_back(k);
        }
        Recount();
    }
    size_t Size() const { return FStarts.back(); }
    uint32_t At(size_t index) const
    {
        const size_t b = BlockOf(index);
        return FBlocks[b][index - FStarts[b]];
    }
    // Where std::upper_bound over the rows in this order ends, probing the
    // same rows in the same sequence.
    template <class Less>
    size_t UpperBound(uint32_t value, Less less) const
    {
        size_t first = 0, len = Size();
        while (len > 0) {
            const size_t half = len >> 1;
            if (less(value, At(first + half))) {
                len = half;
            } else {
                first += half + 1;
                len -= half + 1;
            }
        }
        return first;
    }
    void Insert(size_t index, uint32_t value)
    {
        const size_t b = index == Size() ? FBlocks.size() - 1 : BlockOf(index);
        std::vector<uint32_t>& block = FBlocks[b];
        block.insert(block.begin() + ptrdiff_t(index - FStarts[b]), value);
        if (block.size() >= 2 * Block) {
            std::vector<uint32_t> upper(block.begin() + Block, block.end());
            block.resize(Block);
            FBlocks.insert(FBlocks.begin() + ptrdiff_t(b) + 1, std::move(upper));
            Recount();
        } else {
            for (size_t k = b + 1; k < FStarts.size(); ++k)
                ++FStarts[k];
        }
    }
    std::vector<uint32_t> Flat() const
    {
        std::vector<uint32_t> out;
        out.reserve(Size());
        for (const std::vector<uint32_t>& block : FBlocks)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    }

private:
    static constexpr uint32_t Block = 512;

    // The block holding index: the last one starting at or before it.
    size_t BlockOf(size_t index) const
    {
        return size_t(std::upper_bound(FStarts.begin(), FStarts.end() - 1, index) - FStarts.begin()) - 1;
    }
    void Recount()
    {
        FStarts.assign(1, 0);
        for (const std::vector<uint32_t>& block : FBlocks)
            FStarts.push_back(FStarts.back() + block.size());
    }

    std::vector<std::vector<uint32_t>> FBlocks;
    // FStarts[b] is the index of block b's first row; the last entry is the size.
    std::vector<size_t> FStarts;
};

}  // namespace

void FrameList::Changed() const
{
    if (FUpdateDepth > 0)
        FChangedDuringUpdate = true;
    else
        emit FNotifier.Changed();
}

void FrameList::EndUpdate()
{
    if (FUpdateDepth > 0 && --FUpdateDepth == 0 && FChangedDuringUpdate) {
        FChangedDuringUpdate = false;
        Changed();
    }
}

void FrameList::SetSelected(int i, bool on)
{
    Row& row = FRows.at(size_t(i));
    if (row.Selected == on)
        return;
    row.Selected = on;
    Changed();
}

int FrameList::SelCount() const
{
    return int(std::count_if(FRows.begin(), FRows.end(), [](const Row& r) { return r.Selected; }));
}

void FrameList::ClearSelection()
{
    for (Row& row : FRows)
        row.Selected = false;
    Changed();
}

void FrameList::SetSorted(bool on)
{
    if (FSorted == on)
        return;
    FSorted = on;
    if (on) {
        const NameKeys keys(FRows.size(), [this](size_t i) -> const QString& { return FRows[i].Text; });
        std::vector<uint32_t> order(FRows.size());
        std::iota(order.begin(), order.end(), 0u);
        std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return keys.Less(a, b); });
        std::vector<Row> sorted;
        sorted.reserve(FRows.size());
        for (uint32_t k : order)
            sorted.push_back(Row{std::move(FRows[k].Text), std::move(FRows[k].Frame), false});
        FRows.swap(sorted);
    }
    Changed();
}

int FrameList::SortedPlace(const QString& text) const
{
    // After every row that sorts before or equal to text.
    auto it = std::upper_bound(FRows.begin(), FRows.end(), text, [](const QString& t, const Row& r) {
        return t.compare(r.Text, Qt::CaseInsensitive) < 0;
    });
    return int(it - FRows.begin());
}

int FrameList::Add(const QString& text, std::unique_ptr<TXBitmap> frame)
{
    const int index = FSorted ? SortedPlace(text) : Count();
    FRows.insert(FRows.begin() + index, Row{text, std::move(frame), false});
    Changed();
    return index;
}

void FrameList::AddRows(std::vector<QString>& texts, std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    const size_t m = std::min(texts.size(), frames.size());
    if (m == 0)
        return;
    const size_t n0 = FRows.size();
    if (!FSorted) {
        FRows.reserve(n0 + m);
        for (size_t i = 0; i < m; ++i)
            FRows.push_back(Row{std::move(texts[i]), std::move(frames[i]), false});
        Changed();
        return;
    }
    // Row numbers: the old rows first, then the new ones.
    const NameKeys keys(n0 + m, [&](size_t i) -> const QString& { return i < n0 ? FRows[i].Text : texts[i - n0]; });
    const auto less = [&](uint32_t a, uint32_t b) { return keys.Less(a, b); };
    std::vector<uint32_t> order(n0);
    std::iota(order.begin(), order.end(), 0u);
    std::vector<uint32_t> added(m);
    std::iota(added.begin(), added.end(), uint32_t(n0));
    std::vector<Row> rebuilt;
    rebuilt.reserve(n0 + m);
    if (std::is_sorted(order.begin(), order.end(), less)) {
        // Add puts a row after every row that sorts before or equal to it,
        // so the list stays in order and equal names keep their arrival
        // order: a stable sort of the new rows merged in after the old.
        std::stable_sort(added.begin(), added.end(), less);
        std::vector<uint32_t> merged(n0 + m);
        std::merge(order.begin(), order.end(), added.begin(), added.end(), merged.begin(), less);
        order.swap(merged);
    } else {
        // Rows reordered since (reverse, rotate, drag): each Add puts its row
        // where a binary search over the rows of that moment ends. The same
        // searches, on row numbers kept in blocks.
        BlockedOrder blocked{uint32_t(n0)};
        for (uint32_t j : added)
            blocked.Insert(blocked.UpperBound(j, less), j);
        order = blocked.Flat();
    }
    // From here on nothing allocates.
    for (uint32_t k : order) {
        if (k < n0)
            rebuilt.push_back(std::move(FRows[k]));
        else
            rebuilt.push_back(Row{std::move(texts[k - n0]), std::move(frames[k - n0]), false});
    }
    FRows.swap(rebuilt);
    Changed();
}

void FrameList::Insert(int index, const QString& text, std::unique_ptr<TXBitmap> frame)
{
    index = std::clamp(index, 0, Count());
    FRows.insert(FRows.begin() + index, Row{text, std::move(frame), false});
    Changed();
}

void FrameList::Delete(int index)
{
    FRows.erase(FRows.begin() + index);
    Changed();
}

std::unique_ptr<TXBitmap> FrameList::Take(int index, QString* text)
{
    Row& row = FRows.at(size_t(index));
    std::unique_ptr<TXBitmap> frame = std::move(row.Frame);
    if (text)
        *text = row.Text;
    FRows.erase(FRows.begin() + index);
    Changed();
    return frame;
}

void FrameList::Move(int from, int to)
{
    if (from < 0 || from >= Count())
        return;
    Row row = std::move(FRows[size_t(from)]);
    FRows.erase(FRows.begin() + from);
    row.Selected = false;
    to = std::clamp(to, 0, Count());
    FRows.insert(FRows.begin() + to, std::move(row));
    Changed();
}

void FrameList::RotateBack(int k)
{
    k = std::clamp(k, 0, Count());
    if (k == 0)
        return;
    for (int i = 0; i < k; ++i)
        FRows[size_t(i)].Selected = false;
    std::rotate(FRows.begin(), FRows.begin() + k, FRows.end());
    Changed();
}

void FrameList::RotateForward(int k)
{
    k = std::clamp(k, 0, Count());
    if (k == 0)
        return;
    const int first = Count() - k;
    for (int i = first; i < Count(); ++i)
        FRows[size_t(i)].Selected = false;
    std::rotate(FRows.begin(), FRows.begin() + first, FRows.end());
    Changed();
}

void FrameList::Reverse()
{
    if (FRows.size() < 2)
        return;
    std::reverse(FRows.begin(), FRows.end());
    for (size_t i = 1; i < FRows.size(); ++i)
        FRows[i].Selected = false;
    Changed();
}

void FrameList::SortOnName()
{
    BeginUpdate();
    SetSorted(true);
    SetSorted(false);
    // Leaving sorted mode rebuilds the list too: no row stays selected.
    ClearSelection();
    EndUpdate();
}

std::vector<FrameList::TakenRow> FrameList::RemoveSelected()
{
    std::vector<TakenRow> taken;
    const size_t taking = size_t(SelCount());
    if (taking == 0)
        return taken;
    taken.reserve(taking);
    // From here on nothing allocates.
    size_t kept = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        Row& row = FRows[i];
        if (row.Selected) {
            taken.push_back(TakenRow{int(i), std::move(row.Text), std::move(row.Frame)});
        } else {
            if (kept != i)
                FRows[kept] = std::move(row);
            ++kept;
        }
    }
    FRows.erase(FRows.begin() + ptrdiff_t(kept), FRows.end());
    Changed();
    return taken;
}

void FrameList::TakeSelected(std::vector<QString>& texts, std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    const size_t taking = size_t(SelCount());
    if (taking == 0)
        return;
    texts.reserve(texts.size() + taking);
    frames.reserve(frames.size() + taking);
    // From here on nothing allocates.
    size_t kept = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        Row& row = FRows[i];
        if (row.Selected) {
            texts.push_back(std::move(row.Text));
            frames.push_back(std::move(row.Frame));
        } else {
            if (kept != i)
                FRows[kept] = std::move(row);
            ++kept;
        }
    }
    FRows.resize(kept);
    Changed();
}

void FrameList::InsertRows(int index, std::vector<QString>& texts,
                           std::vector<std::unique_ptr<TXBitmap>>& frames, bool selected)
{
    const size_t n = std::min(texts.size(), frames.size());
    if (n == 0)
        return;
    index = std::clamp(index, 0, Count());
    // Empty rows first, so a failure leaves every frame where it was.
    FRows.resize(FRows.size() + n);
    std::rotate(FRows.begin() + index, FRows.end() - ptrdiff_t(n), FRows.end());
    for (size_t i = 0; i < n; ++i) {
        Row& row = FRows[size_t(index) + i];
        row.Text = std::move(texts[i]);
        row.Frame = std::move(frames[i]);
        row.Selected = selected;
    }
    Changed();
}

FrameList::TArrangement FrameList::Arrangement() const
{
    TArrangement a;
    a.Frames.reserve(FRows.size());
    a.Selected.reserve(FRows.size());
    for (const Row& row : FRows) {
        a.Frames.push_back(row.Frame.get());
        a.Selected.push_back(row.Selected);
    }
    a.Sorted = FSorted;
    return a;
}

void FrameList::Arrange(const TArrangement& to)
{
    if (to.Frames.size() != FRows.size() || to.Selected.size() != FRows.size())
        throw std::logic_error("arrangement of another list");
    std::unordered_map<const TXBitmap*, size_t> at;
    at.reserve(FRows.size());
    for (size_t i = 0; i < FRows.size(); ++i)
        at.emplace(FRows[i].Frame.get(), i);
    std::vector<Row> rows(FRows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        const auto found = at.find(to.Frames[i]);
        if (found == at.end())
            throw std::logic_error("arrangement of another list");
        rows[i].Text = FRows[found->second].Text;
        rows[i].Selected = to.Selected[i];
    }
    // Nothing can fail from here on: the frames move last.
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i].Frame = std::move(FRows[at.find(to.Frames[i])->second].Frame);
    FRows = std::move(rows);
    FSorted = to.Sorted;
    Changed();
}

std::vector<FrameList::TakenRow> FrameList::RemoveFrames(const std::vector<const TXBitmap*>& frames)
{
    std::vector<TakenRow> taken;
    if (frames.empty())
        return taken;
    // One sorted block rather than a node per frame: a delete of many
    // frames allocates a few blocks, not one per frame.
    std::vector<const TXBitmap*> wanted(frames.begin(), frames.end());
    std::sort(wanted.begin(), wanted.end());
    taken.reserve(frames.size());
    size_t kept = 0;
    for (size_t i = 0; i < FRows.size(); ++i) {
        Row& row = FRows[i];
        if (row.Frame && std::binary_search(wanted.begin(), wanted.end(), row.Frame.get())) {
            taken.push_back(TakenRow{int(i), std::move(row.Text), std::move(row.Frame)});
        } else {
            if (kept != i)
                FRows[kept] = std::move(row);
            ++kept;
        }
    }
    FRows.erase(FRows.begin() + ptrdiff_t(kept), FRows.end());
    Changed();
    return taken;
}

void FrameList::PutBack(std::vector<TakenRow>& rows, bool selected)
{
    if (rows.empty())
        return;
    std::vector<Row> merged(FRows.size() + rows.size());
    size_t from = 0, next = 0;
    for (size_t i = 0; i < merged.size(); ++i) {
        if (next < rows.size() && (size_t(rows[next].Index) <= i || from == FRows.size())) {
            merged[i].Text = std::move(rows[next].Text);
            merged[i].Frame = std::move(rows[next].Frame);
            merged[i].Selected = selected;
            ++next;
        } else {
            merged[i] = std::move(FRows[from++]);
        }
    }
    FRows = std::move(merged);
    rows.clear();
    Changed();
}

void FrameList::Clear()
{
    FRows.clear();
    Changed();
}
