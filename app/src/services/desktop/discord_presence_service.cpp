/*
 * Turns the current call state into a short activity text and sends it through an exchangeable
 * publisher function. State changes are stored even before the start, and from the start on both
 * they and a repeating timer lead to the same publish step, which lets one send through at a time.
 * The supplied publisher sends over a host channel and turns the reply into a yes or no. Because a
 * send suspends, the code checks that the service still exists before it touches its members
 * again.
 */
#include "services/desktop/discord_presence_service.h"

#include "core/detached_task.h"
#include "l10n/translation_key.h"
#include "services/native_channels/native_channel_error.h"

#include <QPointer>

#include <climits>

DiscordPresenceService::DiscordPresenceService(qv::Clock& clock, Publisher publisher, QObject* parent)
    : QObject(parent), _clock(clock), _publisher(std::move(publisher))
{
}

// Depends on its arguments alone. A call named "Studio" with 3 people gives the state line "Studio
// - 3 participants"; sizes 0 and 1 both read "1 participant", while the number is passed on
// unchanged. Outside a call the party size is 0, and an invalid service start becomes 0
// milliseconds.
DiscordActivity DiscordPresenceService::activityFor(const DiscordCallState& call, const QDateTime& serviceStartedAt,
                                                    const std::optional<QDateTime>& callStartedAt, const QDateTime& now)
{
    // The outside program shows these lines as they are sent, in French.
    if (!call.inCall)
        return {QStringLiteral(QV_AS_WRITTEN("Quorvane est ouvert")),
                QStringLiteral(QV_AS_WRITTEN("Communauté et discussions")), 0,
                serviceStartedAt.isValid() ? serviceStartedAt.toMSecsSinceEpoch() : 0};
    QString name = call.name;
    if (name.isEmpty())
        name = call.isVoiceChannel ? QStringLiteral(QV_AS_WRITTEN("Salon vocal Quorvane"))
                                   : QStringLiteral(QV_AS_WRITTEN("Appel privé Quorvane"));
    const QString size = call.partySize > 1
                             ? QString::number(call.partySize) + QStringLiteral(QV_AS_WRITTEN(" participants"))
                             : QStringLiteral(QV_AS_WRITTEN("1 participant"));
    const QDateTime started = callStartedAt ? *callStartedAt : now;
    return {call.isVoiceChannel ? QStringLiteral(QV_AS_WRITTEN("En salon vocal"))
                                : QStringLiteral(QV_AS_WRITTEN("En appel privé")),
            name + QStringLiteral(" - ") + size, call.partySize, started.toMSecsSinceEpoch()};
}

QCoro::Task<void> DiscordPresenceService::start()
{
    if (_started)
        co_return;
    // Set before the first suspension, so a second call made during the first publish returns at
    // once; publish also refuses to send until it is set.
    _started = true;
    _startedAt = _clock.nowUtc();
    const QPointer<DiscordPresenceService> self(this);
    co_await publish();
    // The service may have been destroyed while the publish was suspended, so the guard is tested
    // before any member is read.
    if (!self || _timer)
        co_return;
    _timer = _clock.createTimer();
    connect(_timer.get(), &qv::Timer::timeout, this, [this] {
        // The coroutine receives the service as a parameter, which is copied into its frame. A
        // capture would belong to the temporary lambda and be gone after the first suspension.
        qv::startDetached([](QPointer<DiscordPresenceService> service) -> QCoro::Task<void> {
            if (service)
                co_await service->publish();
        }(this));
    });
    _timer->start(republishMs, false);
}

QCoro::Task<void> DiscordPresenceService::updateCallState(bool inCall, qint64 partySize, QString name,
                                                          bool isVoiceChannel)
{
    // Cleaning up comes before the comparison, so " Studio " after "Studio", or a size of -1 after
    // 0, counts as no change and sends nothing.
    const DiscordCallState next{inCall, std::max<qint64>(0, partySize), name.trimmed(), isVoiceChannel};
    if (next == _state)
        co_return;
    // Only the step from outside into a call stamps the time. A change during the call, such as 2
    // to 3 participants, keeps the start and with it the elapsed time shown.
    if (next.inCall && !_state.inCall)
        _callStartedAt = _clock.nowUtc();
    else if (!next.inCall)
        _callStartedAt.reset();
    _state = next;
    if (_started)
        co_await publish();
}

QCoro::Task<bool> DiscordPresenceService::publish()
{
    // False here means that nothing was sent: not started, another send still running, or no
    // publisher set.
    if (!_started || _publishing || !_publisher)
        co_return false;
    _publishing = true;
    const QPointer<DiscordPresenceService> self(this);
    const DiscordActivity activity = activityFor(_state, _startedAt, _callStartedAt, _clock.nowUtc());
    bool accepted = false;
    try {
        accepted = co_await _publisher(activity);
    } catch (...) {
        // The flag has to be cleared on failure as well, or every later publish would be turned
        // away as if a send were still running.
        if (self)
            _publishing = false;
        throw;
    }
    if (self)
        _publishing = false;
    co_return accepted;
}

namespace {

QCoro::Task<bool> publishThroughHost(quorvane::engine::BinaryMessenger* messenger, QString applicationId,
                                     DiscordActivity activity)
{
    using quorvane::engine::EncodableMap;
    using quorvane::engine::EncodableValue;
    EncodableMap arguments;
    arguments.emplace(EncodableValue("applicationId"), EncodableValue(applicationId.toStdString()));
    arguments.emplace(EncodableValue("details"), EncodableValue(activity.details.toStdString()));
    arguments.emplace(EncodableValue("state"), EncodableValue(activity.state.toStdString()));
    arguments.emplace(EncodableValue("partySize"),
                      EncodableValue(static_cast<std::int32_t>(std::min<qint64>(activity.partySize, INT32_MAX))));
    arguments.emplace(EncodableValue("startedAt"), EncodableValue(static_cast<std::int64_t>(activity.startedAtMs)));
    EncodableValue request(std::move(arguments));
    EncodableValue reply;
    try {
        reply = co_await invokeNativeMethod(messenger, "quorvane/discord_presence", "setActivity", std::move(request));
    } catch (const NativeChannelError&) {
        co_return false;
    }
    // A reply that is not a boolean, including an empty one, counts as not accepted.
    const bool* accepted = reply.getIf<bool>();
    co_return accepted && *accepted;
}

} // namespace

DiscordPresenceService::Publisher DiscordPresenceService::hostChannelPublisher(
    quorvane::engine::BinaryMessenger* messenger, QString applicationId)
{
    // The messenger is captured as a plain pointer and must outlive the returned publisher.
    return [messenger, applicationId](DiscordActivity activity) {
        return publishThroughHost(messenger, applicationId, std::move(activity));
    };
}
