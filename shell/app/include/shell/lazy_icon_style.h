#pragma once

#include <QProxyStyle>

// The application's style with one change: a standard icon is looked up
// (in the icon theme, then among the style's own pictures) only when it is
// first drawn or measured. Widgets ask for such icons when they are made,
// the menu bar for its overflow button and dialogs for their buttons, most
// of which are never seen; the look-ups were a large part of start-up.
// Everything else, and every icon once it is used, is the base style's.
class TLazyIconStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;
};
