#pragma once

#include <QString>
#include <exception>

// Base of every failure the program reports to the user. The text is shown
// as it stands in the default error box (a full stop may be added there).
class Exception : public std::exception {
public:
    explicit Exception(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};

// Raised by the toolbox when it has no frame-set window to work on.
class EInvalidChild : public Exception {
public:
    using Exception::Exception;
};
