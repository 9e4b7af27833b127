#pragma once

#include "frameset/child_host.h"
#include "frameset/frame_set.h"
#include "toolbox/toolbox.h"

// Stands in for the main window in the toolbox's tests: the frame set's
// transfers reach the toolbox, and its repaints are counted.
class ToolboxHost : public ChildHost {
public:
    TToolBox* Box = nullptr;
    int ImageChanges = 0;
    // A window under construction is not active yet here (the real main
    // window makes it active first), so its own fill waits for the binding.
    bool Constructing = false;
    void TransferData(bool apply) override
    {
        if (!Constructing && Box)
            Box->TransferData(apply);
    }
    // Counts the repaints the set asks its views for.
    void Watch(const TChild& child)
    {
        QObject::connect(&child.Notices(), &TFrameSetNotices::ImageChanged, [this] { ++ImageChanges; });
    }
};
