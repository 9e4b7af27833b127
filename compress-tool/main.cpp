#include "frmmain.h"
#include "tool_dialogs.h"

#include <QApplication>
#include <QTranslator>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ZLib"));

    // The window speaks German; let Qt's own dialogs and buttons do so too.
    QTranslator qtGerman;
    InstallQtGerman(qtGerman);

    frmMain window(QtToolDialogs::Instance());
    window.show();
    return app.exec();
}
