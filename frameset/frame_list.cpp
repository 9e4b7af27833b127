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
        std::stable_sort(FRows.begin(), FRows.end(), [](const Row& a, const Row& b) {
            return a.Text.compare(b.Text, Qt::CaseInsensitive) < 0;
        });
        for (Row& row : FRows)
            row.Selected = false;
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
