#pragma once

class TChild;
class QString;

// What a frame set calls outside itself: its window, the main window, the
// toolbox and the progress dialog. Every hook defaults to doing nothing so
// the core runs without any window.
class ChildHost {
public:
    virtual ~ChildHost() = default;

    virtual void UpdateMenuItems(TChild*) {}
    // Toolbox fill (apply false) or apply (apply true).
    virtual void TransferData(bool /*apply*/) {}

    virtual void ProgressStart(const QString& /*label*/, int /*maximum*/) {}
    virtual void ProgressStep() {}
    virtual void ProgressFinish() {}

    // The view image changed size or pixels: repaint now.
    virtual void ImageChanged(TChild*) {}
    virtual void CaptionChanged(TChild*) {}
    // Enabled states of the list buttons changed (TChild::Buttons).
    virtual void ButtonsChanged(TChild*) {}
    // A tiled import became pending again (an undo of its OK) or done
    // again (a redo): the window shows the import panel or the frame list.
    virtual void ImportStateChanged(TChild*) {}
    // Horizontal and vertical scroll position of the view.
    virtual int ScrollX(const TChild*) const { return 0; }
    virtual int ScrollY(const TChild*) const { return 0; }
};
