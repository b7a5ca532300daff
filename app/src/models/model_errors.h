#pragma once
// The two ways a model read fails. Readers that must never fail catch neither; the operation that called
// the read reports the failure.
#include <QString>
#include <stdexcept>

// A present value of the wrong type under a key read as text (or as a list where a list is required).
class QvTypeError : public std::runtime_error
{
public:
    explicit QvTypeError(const QString& key, const char* expected = "String")
        : std::runtime_error(("type error: '" + key + "' is not a " + expected).toStdString()), _key(key) {}
    const QString& key() const { return _key; }

private:
    QString _key;
};

// A document that breaks its format. The message is shown to the member when it is French, or logged when
// it is one of the English texts meant for developers.
class QvFormatError : public std::runtime_error
{
public:
    explicit QvFormatError(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& message() const { return _message; }

private:
    QString _message;
};
