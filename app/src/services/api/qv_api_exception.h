#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The error of every server call: a sentence shown to the member as it is, and the HTTP status of the reply
// that failed (none for failures found on the client side). The client's own messages are French keys
// (QV_TR_KEY) translated into the interface language here, where the error is made; a server's own
// sentence, which is no key, stays as the server wrote it.
class QvApiException : public std::exception
{
public:
    explicit QvApiException(const QString& message, std::optional<int> statusCode = std::nullopt);

    const QString& message() const { return _message; }
    std::optional<int> statusCode() const { return _statusCode; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::optional<int> _statusCode;
    std::string _what;
};
