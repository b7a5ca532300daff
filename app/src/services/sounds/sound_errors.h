#pragma once
// A sound failure: one French message, of one of two kinds. Screens show a format error as it stands (it
// tells the member what is wrong with their file or value) and replace a storage error by their own notice.
#include <QString>

#include <stdexcept>

class SoundError : public std::runtime_error
{
public:
    enum class Kind { storage, format };
    SoundError(Kind kind, QString message)
        : std::runtime_error(message.toStdString()), _kind(kind), _message(std::move(message))
    {
    }
    static SoundError storage(QString message) { return SoundError(Kind::storage, std::move(message)); }
    static SoundError format(QString message) { return SoundError(Kind::format, std::move(message)); }

    Kind kind() const { return _kind; }
    bool isFormat() const { return _kind == Kind::format; }
    const QString& message() const { return _message; }

private:
    Kind _kind;
    QString _message;
};
