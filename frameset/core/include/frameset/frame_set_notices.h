#pragma once

#include <QObject>

// What a frame set tells its views, as Qt signals. A view connects with
// itself as the context, so the connection ends with either side; nothing
// is asked back. The set owns one (TChild::Notices()).
class TFrameSetNotices : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    // The view image changed size or pixels: repaint now.
    void ImageChanged();
    void CaptionChanged();
    // The enabled states of the list buttons changed (TChild::Buttons()).
    void ButtonsChanged();
    // A tiled import became pending again (an undo of its OK) or done
    // again (a redo): the window shows the import panel or the frame list.
    void ImportStateChanged();
    // A tick of the running animation. The set does not act on it itself:
    // its window runs TChild::AnimationTimerTimer through the error edge,
    // so a failing tick shows the error box like any other command.
    void AnimationTick();
};
