#pragma once
// The member's rich presence in the external chat program: that the application is open, or which call the
// member is in and how many take part. Once started it publishes at once, on every change of the call
// state, and every 20 s, so that a program started later, or one that dropped the activity, shows it again.
// At most one send is in flight: a change that arrives meanwhile goes out with the next tick.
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

// What one "setActivity" carries besides the application id.
struct DiscordActivity
{
    QString details;
    QString state;
    qint64 partySize = 0;
    qint64 startedAtMs = 0;
    bool operator==(const DiscordActivity&) const = default;
};

class DiscordPresenceService : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 republishMs = 20000;
    // Sends one activity; true when the outside program accepted it. A refusal, an error answer of the host
    // or a missing handler answer false; other failures are thrown.
    using Publisher = std::function<QCoro::Task<bool>(DiscordActivity activity)>;

    explicit DiscordPresenceService(qv::Clock& clock, Publisher publisher = {}, QObject* parent = nullptr);
    // Publishes through the host's "quorvane/discord_presence" channel ("setActivity" with the application
    // id, the details, the state, the party size and the start in milliseconds since the epoch).
    static Publisher hostChannelPublisher(quorvane::engine::BinaryMessenger* messenger, QString applicationId);

    // The activity for a call state: the call's own lines during a call (its start, or `now` when unknown),
    // else the open application's lines with the presence's start.
    static DiscordActivity activityFor(const DiscordCallState& call, const QDateTime& serviceStartedAt,
                                       const std::optional<QDateTime>& callStartedAt, const QDateTime& now);

    // Once per process: remembers the start time, publishes once and waits for it, then every 20 s.
    virtual QCoro::Task<void> start();
    // Trims the name, a negative size counts as 0; a state equal to the last one is ignored; entering a call
    // stamps its start, leaving clears it; publishes once started.
    virtual QCoro::Task<void> updateCallState(bool inCall, qint64 partySize, QString name, bool isVoiceChannel);

    const DiscordCallState& callState() const { return _state; }
    bool started() const { return _started; }
    bool publishing() const { return _publishing; }

private:
    QCoro::Task<bool> publish();

    qv::Clock& _clock;
    Publisher _publisher;
    std::unique_ptr<qv::Timer> _timer;
    DiscordCallState _state;
    std::optional<QDateTime> _callStartedAt;
    QDateTime _startedAt;
    bool _started = false;
    bool _publishing = false;
};
