#pragma once
// The game-activity service's detector on the desktop: asks the host program's "quorvane/game_activity"
// channel for the running applications ("snapshot", one request at a time, its reply awaited at most 4 s)
// and keeps the game of the latest answer. A game is an application the host matched to a Steam app id;
// the host lists the foreground application first, so a game in the foreground wins.
#include "core/clock.h"
#include "services/game_activity/game_activity_service.h"

#include "quorvane_engine/binary_messenger.h"
#include "quorvane_engine/encodable_value.h"

#include <QObject>

#include <optional>

class HostGameDetector : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* channelName = "quorvane/game_activity";
    static constexpr qint64 replyTimeoutMs = 4000;

    // The messenger is the application's side of the engine's messenger; it must outlive this object.
    HostGameDetector(quorvane::engine::BinaryMessenger* host, qv::Clock& clock, QObject* parent = nullptr);

    // The game of the latest answer (none before the first one, and after a failed, late or malformed one);
    // asks for the next answer unless a request is still out.
    std::optional<GameActivityApplication> detect();

    // The game of a "snapshot" reply: the first application with a usable name and a Steam app id; none for
    // a reply that is not the channel's map (a null reply included).
    static std::optional<GameActivityApplication> gameOf(const quorvane::engine::EncodableValue& reply);

private:
    QCoro::Task<void> ask();

    quorvane::engine::BinaryMessenger* _host;
    qv::Clock& _clock;
    std::optional<GameActivityApplication> _latest;
    bool _asking = false;
};
