#pragma once

// The frame list's commands done one row at a time, with nothing but single
// moves, deletes, takes, inserts and sorted adds: the plain meaning of each
// command, against which the whole-list versions are checked.
#include "frameset/frame_list.h"

#include <memory>
#include <vector>

namespace single_row {

inline void Reverse(FrameList& l)
{
    for (int k = l.Count() - 1; k >= 1; --k)
        l.Move(0, k);
}

inline void Back(FrameList& l, int steps)
{
    for (int i = 0; i < steps && l.Count() >= 2; ++i)
        l.Move(0, l.Count() - 1);
}

inline void Forward(FrameList& l, int steps)
{
    for (int i = 0; i < steps && l.Count() >= 2; ++i)
        l.Move(l.Count() - 1, 0);
}

inline void ClearSelection(FrameList& l)
{
    for (int i = 0; i < l.Count(); ++i)
        l.SetSelected(i, false);
}

// Sorted mode re-adds every row by one sorted insert; a list already in
// sorted mode is left in its order. Leaving sorted mode keeps the order;
// both rebuilds leave no row selected.
inline void SortOnName(FrameList& l)
{
    if (!l.Sorted()) {
        FrameList sorted;
        sorted.SetSorted(true);
        while (l.Count() > 0)
            sorted.Add(l.Take(0));
        while (sorted.Count() > 0)
            l.Insert(l.Count(), sorted.Take(0));
    }
    l.SetSorted(false);
    ClearSelection(l);
}

inline void DeleteSelected(FrameList& l)
{
    for (int i = 0; i < l.Count();)
        if (l.Selected(i))
            l.Delete(i);
        else
            ++i;
}

// The drop of a drag: the selected rows out one by one, counting the target
// down for each above it, then back in at the target (the end for -1),
// selected, in their order.
inline void Drop(FrameList& l, int target)
{
    std::vector<std::unique_ptr<TXBitmap>> frames;
    int at = target;
    for (int i = 0; i < l.Count();)
        if (l.Selected(i)) {
            frames.push_back(l.Take(i));
            if (i < at)
                --at;
        } else {
            ++i;
        }
    if (target < 0)
        at = l.Count();
    for (size_t i = frames.size(); i-- > 0;) {
        l.Insert(at, std::move(frames[i]));
        l.SetSelected(at, true);
    }
}

}  // namespace single_row
