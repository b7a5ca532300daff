#pragma once
// A sound failure: one message, of one of two kinds. Screens show a format error as it stands (it tells the
// member what is wrong with their file or value) and replace a storage error by their own notice. The
// message is a French key (QV_TR_KEY) translated into the interface language when the error is made.
#include <QString>

#include <stdexcept>

class SoundError : public std::runtime_error
{
public:
    enum class Kind { storage, format };
    SoundError(Kind kind, const QString& message);
    static SoundError storage(const QString& message) { return SoundError(Kind::storage, message); }
    static SoundError format(const QString& message) { return SoundError(Kind::format, message); }

    Kind kind() const { return _kind; }
    bool isFormat() const { return _kind == Kind::format; }
    const QString& message() const { return _message; }

private:
    Kind _kind;
    QString _message;
};
