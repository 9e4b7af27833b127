// Must not compile: the frame-set core links Qt Core only, not Qt Gui.
#include <QImage>
