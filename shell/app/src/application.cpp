#include "shell/application.h"

#include "frameset/ui/dialogs.h"
#include "frameset/exception.h"

QString ErrorBoxText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QChar('.'))
        return message + '.';
    return message;
}

void ShowDefaultErrorBox(const QString& message)
{
    Dialogs::Current().MessageDlg(kApplicationTitle, ErrorBoxText(message), TMsgDlgType::Error);
}

QString ExceptionMessage(const std::exception& e)
{
    if (auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromLocal8Bit(e.what());
}

// No application display name: the window system would append it to every
// caption ("Quarn version 2.00 — Quarn 2.0"). The title goes to the boxes.
TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {}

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
