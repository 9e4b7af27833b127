#pragma once

class TChild;
class QString;

// What a frame set must ask of the outside: the menus' state, the toolbox's
// transfer, the progress dialog and the view's scroll position. (What it
// only tells its views goes by TFrameSetNotices.) Every hook defaults to
// doing nothing so the core runs without any window.
class ChildHost {
public:
    virtual ~ChildHost() = default;

    virtual void UpdateMenuItems(TChild*) {}
    // Toolbox fill (apply false) or apply (apply true).
    virtual void TransferData(bool /*apply*/) {}

    virtual void ProgressStart(const QString& /*label*/, int /*maximum*/) {}
    virtual void ProgressStep() {}
    virtual void ProgressFinish() {}

    // Horizontal and vertical scroll position of the view.
    virtual int ScrollX(const TChild*) const { return 0; }
    virtual int ScrollY(const TChild*) const { return 0; }
};
