#pragma once

#include <QApplication>
#include <QString>
#include <exception>

// The application title: the default error box and the program's own
// message boxes. It is not made the application display name, which the
// window system would append to every caption.
inline const QString kApplicationTitle = QStringLiteral("Quarn 2.0");

// Text of the default error box: the message, with a full stop added when
// its last character sorts after ".".
QString ErrorBoxText(const QString& message);

// The default error box: modal, error icon, one OK button, titled with the
// application title. Goes through Dialogs::Current(), so tests answer it.
void ShowDefaultErrorBox(const QString& message);
// The message of any exception the program may raise.
QString ExceptionMessage(const std::exception& e);

// The program's application object. Its notify() is the one edge where an
// exception that ends a command is caught: the error box shows it and the
// event loop goes on with the next event.
class TApplication : public QApplication {
    Q_OBJECT
public:
    TApplication(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
