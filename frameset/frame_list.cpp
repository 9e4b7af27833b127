#include "frameset/frame_list.h"

#include <algorithm>

void FrameList::Changed() const
{
    if (FUpdateDepth > 0)
        FChangedDuringUpdate = true;
    else if (OnChanged)
        OnChanged();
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
        std::stable_sort(FRows.begin(), FRows.end(), Before);
        for (Row& row : FRows)
            row.Selected = false;
    }
    Changed();
}

bool FrameList::Before(const Row& a, const Row& b) { return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0; }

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

void FrameList::AddRows(const std::vector<QString>& texts, std::vector<std::unique_ptr<TXBitmap>>& frames)
{
    const size_t m = std::min(texts.size(), frames.size());
    if (m == 0)
        return;
    const size_t n0 = FRows.size();
    FRows.reserve(n0 + m);
    // A list in sorted mode whose rows were reordered since (reverse,
    // rotate, drag) is no longer in order: there each Add puts its row
    // where a binary search over the rows of that moment ends.
    const bool inOrder = !FSorted || std::is_sorted(FRows.begin(), FRows.end(), Before);
    std::vector<uint32_t> order;
    std::vector<Row> rebuilt;
    if (!inOrder) {
        order.reserve(n0 + m);
        rebuilt.reserve(n0 + m);
    }
    // From here on nothing allocates: texts are shared, not copied.
    for (size_t i = 0; i < m; ++i)
        FRows.push_back(Row{texts[i], std::move(frames[i]), false});
    if (FSorted && inOrder) {
        // Add puts a row after every row that sorts before or equal to it,
        // so the list stays in order and equal names keep their arrival
        // order: a stable sort of the new rows merged in after the old.
        std::stable_sort(FRows.begin() + ptrdiff_t(n0), FRows.end(), Before);
        std::inplace_merge(FRows.begin(), FRows.begin() + ptrdiff_t(n0), FRows.end(), Before);
    } else if (FSorted) {
        // The same binary searches as one Add per row, on row numbers
        // instead of rows: still one shift per row, but of 4-byte numbers.
        for (uint32_t i = 0; i < n0; ++i)
            order.push_back(i);
        for (size_t j = n0; j < n0 + m; ++j) {
            const Row& row = FRows[j];
            const auto at = std::upper_bound(order.begin(), order.end(), row,
                                             [this](const Row& r, uint32_t k) { return Before(r, FRows[k]); });
            order.insert(at, uint32_t(j));
        }
        for (uint32_t k : order)
            rebuilt.push_back(std::move(FRows[k]));
        FRows.swap(rebuilt);
    }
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

void FrameList::InsertRows(int index, const std::vector<QString>& texts,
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
        row.Text = texts[i];
        row.Frame = std::move(frames[i]);
        row.Selected = selected;
    }
    Changed();
}

void FrameList::Clear()
{
    FRows.clear();
    Changed();
}

int FrameList::ItemAtY(int y, int topIndex) const
{
    if (y < 0)
        return -1;
    const int index = topIndex + y / RowHeight;
    return index < Count() ? index : -1;
}
