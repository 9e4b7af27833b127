#include "shell/application.h"

#include "frameset/ui/dialogs.h"
#include "frameset/exception.h"
#include "shell/lazy_icon_style.h"

// No application display name: the window system would append it to every
// caption ("Quarn version 2.00 — Quarn 2.0"). The title goes to the boxes.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv)
{
    setStyle(new TLazyIconStyle);  // the default style, its icons looked up when used
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowDefaultErrorBox(ExceptionMessage(e));
    } catch (...) {
        // Nothing of ours throws anything else; still never end the program.
        ShowDefaultErrorBox(QStringLiteral("Unknown error"));
    }
    return false;
}
