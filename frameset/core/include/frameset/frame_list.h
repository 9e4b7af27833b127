#pragma once

#include "frameset/change_notifier.h"
#include "frameset/frame.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// The one place that holds a frame set's frames: rows of (frame, selected)
// in frame order; a row shows its frame's name. Moves are a delete plus an
// insert, so a moved row comes back unselected while rows that stay keep
// their flag. A row may hold no frame (a drag's placeholder): it shows an
// empty name.
class FrameList {
public:
    // Rows taken out of the list, in list order: their frames, and the
    // index each had before. Two arrays rather than one of pairs: a large
    // delete's record takes 12 bytes a row, not 16 (most of its time was
    // the first touch of the new memory).
    struct TakenRows {
        std::vector<std::unique_ptr<TXBitmap>> Frames;
        std::vector<int> Index;
        size_t size() const { return Frames.size(); }
        bool empty() const { return Frames.empty(); }
    };

    int Count() const { return int(FRows.size()); }
    // The row's frame's name.
    const QString& Text(int i) const
    {
        const TXBitmap* frame = Frame(i);
        return frame ? frame->FName : NoText;
    }
    TXBitmap* Frame(int i) const { return FRows.at(size_t(i)).Frame(); }
    bool Selected(int i) const { return FRows.at(size_t(i)).Selected(); }
    void SetSelected(int i, bool on);
    int SelCount() const;
    void ClearSelection();

    // Sorted mode: rows added go to their place by name, case ignored
    // (after equal names). Switching it on re-sorts at once (stable) and
    // clears the selection; switching it off keeps the order.
    bool Sorted() const { return FSorted; }
    void SetSorted(bool on);

    // Appends, or in sorted mode inserts at the sorted place. Returns the row.
    int Add(std::unique_ptr<TXBitmap> frame);
    // Adds rows in their order, exactly as one Add per row would, moving
    // the frames out of the vector. Appends in one pass; in sorted mode a
    // list in order takes them by one stable merge (n log n), a list
    // reordered since by the same binary searches on row numbers kept in
    // blocks. Nothing is added on failure.
    void AddRows(std::vector<std::unique_ptr<TXBitmap>>& frames);
    // Inserts unselected at index (0..Count), ignoring the sorted mode.
    void Insert(int index, std::unique_ptr<TXBitmap> frame);
    // Deletes the row and frees its frame.
    void Delete(int index);
    // Removes the row and hands its frame to the caller.
    std::unique_ptr<TXBitmap> Take(int index);
    // Moves a row; it arrives unselected.
    void Move(int from, int to);
    // Moves the first k rows, in their order, to the end (RotateBack) or
    // the last k rows to the front (RotateForward): k single moves in one
    // pass. The moved rows arrive unselected; k is clamped to 0..Count.
    void RotateBack(int k);
    void RotateForward(int k);
    // The rows in reverse order, as moving row 0 to index k for k from
    // Count-1 down to 1: every row but the one that was last moved, so only
    // that row can still be selected.
    void Reverse();
    // Sort on name: entering sorted mode and leaving it again. An unsorted
    // list is sorted by name, case ignored, equal names keeping their
    // order; a list already in sorted mode keeps its order. Afterwards the
    // list is unsorted and no row is selected.
    void SortOnName();
    // Removes the selected rows in one pass and hands them over in list
    // order, each with its index before the removal.
    TakenRows RemoveSelected();
    // Removes the selected rows and appends their frames, in list order,
    // to the vector (one pass). Nothing is removed on failure.
    void TakeSelected(std::vector<std::unique_ptr<TXBitmap>>& frames);
    // Inserts rows at index (clamped), in their order, all with the given
    // selected flag, moving the frames out of the vector (one pass).
    // Nothing is moved on failure.
    void InsertRows(int index, std::vector<std::unique_ptr<TXBitmap>>& frames, bool selected);
    void Clear();

    // The rows' order, selection and sorted mode, by frame: what an undo
    // puts back after a reorder.
    struct TArrangement {
        std::vector<const TXBitmap*> Frames;
        std::vector<bool> Selected;
        bool Sorted = false;
        bool operator==(const TArrangement&) const = default;
    };
    TArrangement Arrangement() const;
    // The same into `into`, in the room it already has when that is enough.
    void Arrangement(TArrangement& into) const;
    // Puts the rows into the order and selection of `to`, which must hold
    // exactly the frames of the list (one pass); the sorted mode is set
    // without sorting.
    void Arrange(const TArrangement& to);
    // Removes the rows holding these frames in one pass and hands them
    // over in list order, each with its index before the removal.
    TakenRows RemoveFrames(const std::vector<const TXBitmap*>& frames);
    // The inverse of a removal: puts rows back at the indexes they carry
    // (ascending, as RemoveSelected and RemoveFrames hand them over), with
    // the given selected flag, moving their frames out (one pass).
    void PutBack(TakenRows& rows, bool selected);

    // Signals after every change of rows, order or selection; between
    // BeginUpdate and EndUpdate once at the end instead.
    TChangeNotifier& Notifier() const { return FNotifier; }
    void BeginUpdate() { ++FUpdateDepth; }
    void EndUpdate();

private:
    // A row is one word: the frame it owns, with the selection in bit 0,
    // so a whole-list command moves 8 bytes a row and never reads the
    // frames.
    class Row {
    public:
        Row() = default;
        Row(std::unique_ptr<TXBitmap> frame, bool selected) noexcept
            : FBits(reinterpret_cast<uintptr_t>(frame.release()) | (selected ? SelectedBit : 0))
        {
        }
        Row(Row&& other) noexcept : FBits(std::exchange(other.FBits, 0)) {}
        Row& operator=(Row&& other) noexcept
        {
            if (this != &other) {
                delete Frame();
                FBits = std::exchange(other.FBits, 0);
            }
            return *this;
        }
        ~Row() { delete Frame(); }

        TXBitmap* Frame() const { return reinterpret_cast<TXBitmap*>(FBits & ~SelectedBit); }
        bool Selected() const { return FBits & SelectedBit; }
        void SetSelected(bool on) { FBits = (FBits & ~SelectedBit) | (on ? SelectedBit : 0); }
        // Hands the frame over; the row is left empty.
        std::unique_ptr<TXBitmap> TakeFrame()
        {
            std::unique_ptr<TXBitmap> frame(Frame());
            FBits = 0;
            return frame;
        }

    private:
        friend class FrameList;
        static constexpr uintptr_t SelectedBit = 1;
        uintptr_t FBits = 0;
    };
    static_assert(alignof(TXBitmap) > 1, "bit 0 of a frame's address holds the selection");
    static_assert(sizeof(Row) == sizeof(void*), "a row is one word");
    int SortedPlace(const QString& text) const;
    static const QString NoText;
    void Changed() const;
    template <class Taking, class Put> void TakeRowsWhere(Taking taking, Put put);
    template <class Put> void TakeSelectedRows(Put put);

    mutable TChangeNotifier FNotifier;
    std::vector<Row> FRows;
    bool FSorted = false;
    int FUpdateDepth = 0;
    mutable bool FChangedDuringUpdate = false;
};
