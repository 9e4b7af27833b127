#pragma once

#include "frameset/frame_set.h"
#include "tests/support/child_test_access.h"

#include <QString>
#include <QStringList>
#include <memory>

// Frames whose every pixel tells where it came from: frame index in red,
// y in green, x in blue. A rendered pixel can then be traced back exactly.
inline uint32_t Marked(int frame, int x, int y)
{
    return 0xFF000000u | (uint32_t(frame & 0xFF) << 16) | (uint32_t(y & 0xFF) << 8) | uint32_t(x & 0xFF);
}

inline std::unique_ptr<TXBitmap> MarkedFrame(TChild& child, int index, int w, int h)
{
    auto frame = TXBitmap::CreateNamed(&child, QString("f%1").arg(index, 2, 10, QChar('0')));
    frame->SetSize(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            frame->SetPixel(x, y, Marked(index, x, y));
    return frame;
}

// The frame, named anew.
inline std::unique_ptr<TXBitmap> Renamed(std::unique_ptr<TXBitmap> frame, const QString& name)
{
    frame->FName = name;
    return frame;
}

// Puts n marked frames of w by h into the set, as an add would.
inline void AddMarkedFrames(TChild& child, int n, int w, int h)
{
    if (child.FrameCount() == 0) {
        Internals(child).FFrameWidth = w;
        Internals(child).FFrameHeight = h;
    }
    for (int i = 0; i < n; ++i) {
        auto frame = MarkedFrame(child, child.FrameCount(), w, h);
        Internals(child).FList.Add(std::move(frame));
        ++Internals(child).FFrameCount;
    }
}

// The texts of a frame list's rows, in order.
inline QStringList RowTexts(const FrameList& list)
{
    QStringList rows;
    for (int i = 0; i < list.Count(); ++i)
        rows << list.Text(i);
    return rows;
}
