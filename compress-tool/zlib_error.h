#pragma once

#include <QFile>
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

    static ZlibToolError CannotRead(const QString& path)
    {
        if (!QFile::exists(path))
            return ZlibToolError(QString::fromUtf8("Die Quelldatei „%1“ wurde nicht gefunden.").arg(path));
        return ZlibToolError(QString::fromUtf8("Die Quelldatei „%1“ kann nicht gelesen werden.").arg(path));
    }

    static ZlibToolError CannotWrite(const QString& path)
    {
        return ZlibToolError(QString::fromUtf8("Die Zieldatei „%1“ kann nicht geschrieben werden.").arg(path));
    }

private:
    QString FMessage;
    QByteArray FUtf8;
};
