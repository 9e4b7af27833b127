#pragma once

#include "frameset/frame.h"
#include "frameset/frame_list.h"

#include <QString>
#include <vector>

// A row as the user sees it: its text, which frame it holds, whether it is
// selected. Frames are told apart by a name of their own ("_" for a row
// with no frame).
struct RowState {
    QString Text;
    QString Frame;
    bool Selected;
    bool operator==(const RowState&) const = default;
};

inline std::vector<RowState> RowsOf(const FrameList& list)
{
    std::vector<RowState> rows;
    for (int i = 0; i < list.Count(); ++i)
        rows.push_back({list.Text(i), list.Frame(i) ? list.Frame(i)->FName : QString("_"), list.Selected(i)});
    return rows;
}
