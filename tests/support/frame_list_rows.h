#pragma once

#include "frameset/frame.h"
#include "frameset/frame_list.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <vector>

// A frame of the given name told apart from every other by a tag, which
// its one pixel holds.
inline std::unique_ptr<TXBitmap> TaggedFrame(const QString& name, uint32_t tag)
{
    auto frame = TXBitmap::CreateNamed(nullptr, name);
    frame->SetSize(1, 1, tag);
    return frame;
}

// The tag of a frame made by TaggedFrame, "_" for no frame.
inline QString TagOf(const TXBitmap* frame) { return frame ? QString::number(frame->Pixel(0, 0)) : QString("_"); }

// A row as the user sees it: its text, which frame it holds (by its tag),
// whether it is selected.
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
        rows.push_back({list.Text(i), TagOf(list.Frame(i)), list.Selected(i)});
    return rows;
}
