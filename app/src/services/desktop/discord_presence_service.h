#pragma once
// The member's rich presence in the external chat program: the call state, republished every 20 s once
// started. The local pipe to that program is handed in as a publisher.
#include "core/clock.h"

#include "quorvane_engine/binary_messenger.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

struct DiscordCallState
{
    bool inCall = false;
    qint64 partySize = 0;
    QString name;
    bool isVoiceChannel = false;
    bool operator==(const DiscordCallState&) const = default;
};

struct DiscordPresence
{
    QDateTime startedAt;
    DiscordCallState call;
    std::optional<QDateTime> callStartedAt;
};

class DiscordPresenceService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 republishMs = 20000;
    using Publisher = std::function<QCoro::Task<void>(DiscordPresence presence)>;

    explicit DiscordPresenceService(qv::Clock& clock, Publisher publisher = {}, QObject* parent = nullptr);
    // Publishes through the host's "quorvane/discord_presence" channel ("setActivity" with the application
    // id, the line "En appel" or "Sur Quorvane" in the interface language of the moment, the call's name and
    // size, and the start in milliseconds since the epoch: the call's during a call, else the service's). A
    // false reply, an error or a missing handler change nothing.
    static Publisher hostChannelPublisher(quorvane::engine::BinaryMessenger* messenger, QString applicationId);

    // Once per process: remembers the start time, publishes at once and then every 20 s.
    virtual QCoro::Task<void> start();
    // Trims the name, a negative size counts as 0; a state equal to the last one is ignored; entering a call
    // stamps its start, leaving clears it; republishes once started.
    virtual QCoro::Task<void> updateCallState(bool inCall, qint64 partySize, QString name, bool isVoiceChannel);

    const DiscordCallState& callState() const { return _state; }
    bool started() const { return _started; }

private:
    QCoro::Task<void> publish();

    qv::Clock& _clock;
    Publisher _publisher;
    std::unique_ptr<qv::Timer> _timer;
    DiscordCallState _state;
    std::optional<QDateTime> _callStartedAt;
    QDateTime _startedAt;
    bool _started = false;
};
