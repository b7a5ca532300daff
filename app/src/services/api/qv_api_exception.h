#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

// The error of every server call: a French sentence shown to the member unchanged, and the HTTP status
// of the reply that failed (none for failures found on the client side).
class QvApiException : public std::exception
{
public:
    explicit QvApiException(QString message, std::optional<int> statusCode = std::nullopt)
        : _message(std::move(message)), _statusCode(statusCode), _what(_message.toStdString())
    {
    }

    const QString& message() const { return _message; }
    std::optional<int> statusCode() const { return _statusCode; }
    const char* what() const noexcept override { return _what.c_str(); }

private:
    QString _message;
    std::optional<int> _statusCode;
    std::string _what;
};
