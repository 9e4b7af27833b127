// Must not compile: the frame-set core does not link Qt Widgets.
#include <QWidget>
