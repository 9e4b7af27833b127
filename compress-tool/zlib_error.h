#pragma once

#include <QString>
#include <exception>

// A failure of a file operation that the user must be told about: a source
// that cannot be read, a target that cannot be written, a file too large for
// the length field. The text is German and shown as it stands.
class ZlibToolError : public std::exception {
public:
    explicit ZlibToolError(QString message) : FMessage(std::move(message)), FUtf8(FMessage.toUtf8()) {}
    const QString& Message() const { return FMessage; }
    const char* what() const noexcept override { return FUtf8.constData(); }

private:
    QString FMessage;
    QByteArray FUtf8;
};
