#include "services/desktop/discord_presence_service.h"

DiscordPresenceService::DiscordPresenceService(qv::Clock& clock, Publisher publisher, QObject* parent)
    : QObject(parent), _clock(clock), _publisher(std::move(publisher))
{
}

QCoro::Task<void> DiscordPresenceService::start()
{
    if (_started)
        co_return;
    _started = true;
    _startedAt = _clock.nowUtc();
    _timer = _clock.createTimer();
    connect(_timer.get(), &qv::Timer::timeout, this, [this] { (void)publish(); });
    _timer->start(republishMs, false);
    co_await publish();
}

QCoro::Task<void> DiscordPresenceService::updateCallState(bool inCall, qint64 partySize, QString name,
                                                          bool isVoiceChannel)
{
    const DiscordCallState next{inCall, std::max<qint64>(0, partySize), name.trimmed(), isVoiceChannel};
    if (next == _state)
        co_return;
    if (next.inCall && !_state.inCall)
        _callStartedAt = _clock.nowUtc();
    else if (!next.inCall)
        _callStartedAt.reset();
    _state = next;
    if (_started)
        co_await publish();
}

QCoro::Task<void> DiscordPresenceService::publish()
{
    if (!_publisher)
        co_return;
    try {
        const DiscordPresence presence{_startedAt, _state, _callStartedAt};
        co_await _publisher(presence);
    } catch (...) {
    }
}
