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
};
