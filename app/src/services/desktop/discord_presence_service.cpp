#include "services/desktop/discord_presence_service.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "services/native_channels/native_channel_error.h"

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

namespace {

QCoro::Task<void> publishThroughHost(quorvane::engine::BinaryMessenger* messenger, QString applicationId,
                                     DiscordPresence presence)
{
    using quorvane::engine::EncodableMap;
    using quorvane::engine::EncodableValue;
    const DiscordCallState& call = presence.call;
    const QDateTime started = call.inCall && presence.callStartedAt ? *presence.callStartedAt : presence.startedAt;
    // The outside program shows the line as it gets it: in the member's language at the time it is sent.
    const QString details = AppLanguage::current().text(call.inCall ? QStringLiteral(QV_TR_KEY("En appel"))
                                                                    : QStringLiteral(QV_TR_KEY("Sur Quorvane")));
    EncodableMap arguments;
    arguments.emplace(EncodableValue("applicationId"), EncodableValue(applicationId.toStdString()));
    arguments.emplace(EncodableValue("details"), EncodableValue(details.toStdString()));
    arguments.emplace(EncodableValue("state"), EncodableValue(call.inCall ? call.name.toStdString() : std::string()));
    arguments.emplace(EncodableValue("startedAt"),
                      EncodableValue(static_cast<std::int64_t>(started.isValid() ? started.toMSecsSinceEpoch() : 0)));
    arguments.emplace(EncodableValue("partySize"),
                      EncodableValue(static_cast<std::int32_t>(call.inCall ? std::min<qint64>(call.partySize, INT32_MAX) : 0)));
    const EncodableValue request(std::move(arguments));
    try {
        co_await invokeNativeMethod(messenger, "quorvane/discord_presence", "setActivity", request);
    } catch (const NativeChannelError&) {
    }
}

} // namespace

DiscordPresenceService::Publisher DiscordPresenceService::hostChannelPublisher(
    quorvane::engine::BinaryMessenger* messenger, QString applicationId)
{
    return [messenger, applicationId](DiscordPresence presence) {
        return publishThroughHost(messenger, applicationId, std::move(presence));
    };
}
