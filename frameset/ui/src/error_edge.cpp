/*
 * Turns exceptions into message text and shows error text in a box through the current Dialogs.
 */
#include "frameset/ui/error_edge.h"

#include "frameset/ui/dialogs.h"
#include "frameset/exception.h"

QString ErrorBoxText(const QString& message)
{
    // QChar compares by code value: "Bad name" gains a full stop, "Stop!" does not.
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
