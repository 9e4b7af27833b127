#pragma once

#include "frameset/xbitmap.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

// The one place that holds a frame set's frames: rows of (name, frame,
// selected) in frame order. Moves are a delete plus an insert, so a moved
// row comes back unselected while rows that stay keep their flag.
class FrameList {
public:
    static constexpr int RowHeight = 15;

    int Count() const { return int(FRows.size()); }
    const QString& Text(int i) const { return FRows.at(size_t(i)).Text; }
    TXBitmap* Frame(int i) const { return FRows.at(size_t(i)).Frame.get(); }
    bool Selected(int i) const { return FRows.at(size_t(i)).Selected; }
    void SetSelected(int i, bool on);
    int SelCount() const;
    void ClearSelection();

    // Sorted mode: rows added go to their place by name, case ignored
    // (after equal names). Switching it on re-sorts at once (stable) and
    // clears the selection; switching it off keeps the order.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool on);

    // Appends, or in sorted mode inserts at the sorted place. Returns the row.
    int Add(const QString& text, std::unique_ptr<TXBitmap> frame);
    // Inserts unselected at index (0..Count), ignoring the sorted mode.
    void Insert(int index, const QString& text, std::unique_ptr<TXBitmap> frame);
    // Deletes the row and frees its frame.
    void Delete(int index);
    // Removes the row and hands its frame (and text) to the caller.
    std::unique_ptr<TXBitmap> Take(int index, QString* text = nullptr);
    // Moves a row; it arrives unselected.
    void Move(int from, int to);
    // Moves the first k rows, in their order, to the end (RotateBack) or
    // the last k rows to the front (RotateForward): k single moves in one
    // pass. The moved rows arrive unselected; k is clamped to 0..Count.
    void RotateBack(int k);
    void RotateForward(int k);
    // Removes the selected rows and appends their texts and frames, in list
    // order, to the two vectors (one pass). Nothing is removed on failure.
    void TakeSelected(std::vector<QString>& texts, std::vector<std::unique_ptr<TXBitmap>>& frames);
    // Inserts rows at index (clamped), in their order, all with the given
    // selected flag, moving the frames out of the vector (one pass).
    // Nothing is moved on failure.
    void InsertRows(int index, const std::vector<QString>& texts, std::vector<std::unique_ptr<TXBitmap>>& frames,
                    bool selected);
    void Clear();

    // Row under client y, given the first visible row; -1 past the last row.
    int ItemAtY(int y, int topIndex = 0) const;

    // Called after every change of rows, order or selection; between
    // BeginUpdate and EndUpdate once at the end instead.
    std::function<void()> OnChanged;
    void BeginUpdate() { ++FUpdateDepth; }
    void EndUpdate();

private:
    struct Row {
        QString Text;
        std::unique_ptr<TXBitmap> Frame;
        bool Selected = false;
    };
    int SortedPlace(const QString& text) const;
    void Changed() const;

    std::vector<Row> FRows;
    bool FSorted = false;
    int FUpdateDepth = 0;
    mutable bool FChangedDuringUpdate = false;
};
