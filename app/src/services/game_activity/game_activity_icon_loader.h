#pragma once
// How a game activity card reads an application's own icon on this PC: the view that knows the application
// (the settings panel, the member's own profile) makes one around the service's icon read and hands it to
// the card, which calls it when its activity changes.
#include <QByteArray>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

using GameActivityIconRead = std::function<QCoro::Task<std::optional<QByteArray>>()>;

class GameActivityIconLoader : public QObject
{
    Q_OBJECT

public:
    explicit GameActivityIconLoader(GameActivityIconRead read, QObject* parent = nullptr)
        : QObject(parent), _read(std::move(read))
    {
    }
    const GameActivityIconRead& read() const { return _read; }

private:
    GameActivityIconRead _read;
};
