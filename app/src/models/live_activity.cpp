/*
 * Checks an observed stream against the caller's clock and formats how long it has run. Source,
 * channel and freshness are settled first, and a failure there drops the whole observation. Title
 * and start time are extras: a bad one is left out and the rest is kept.
 */
#include "models/live_activity.h"

#include "core/text_cut.h"

#include <algorithm>

using qv::ActivityInstant;
using qv::Json;
using namespace std::chrono;

std::optional<QvLiveActivity> QvLiveActivity::parse(const Json& value, ActivityInstant now)
{
    if (!value.is_object() || qv::activityField(value, "source") != "platform_api")
        return std::nullopt;
    const auto channel = QvLiveChannel::parse(value);
    const auto checked = qv::parseActivityInstant(qv::activityField(value, "checked_at"), 3);
    const auto expires = qv::parseActivityInstant(qv::activityField(value, "expires_at"), 3);
    // The canonical address only: "www.", "m." or a final "/" are accepted by the channel reader, not here.
    const Json& name = qv::activityField(value, "channel");
    const Json& url = qv::activityField(value, "url");
    if (!channel || !name.is_string() || qv::toQString(name) != channel->name || !url.is_string()
        || qv::toQString(url) != channel->url || !checked || !expires)
        return std::nullopt;
    // The check may lie up to 5 seconds ahead, which tolerates clocks that differ. Checked at
    // 12:00:00 and expiring at 12:00:30, an observation passes at 12:00:29 and fails at 12:00:30.
    if (*checked > now + seconds{5} || *expires <= now || *expires <= *checked || *expires - *checked > seconds{30})
        return std::nullopt;

    QvLiveActivity activity;
    activity._channel = *channel;
    const Json& title = qv::activityField(value, "title");
    if (title.is_string()) {
        QString text = qv::toQString(title);
        // Control characters go before the cut, so they use up none of the 125 code points.
        text.removeIf([](QChar c) { return c.unicode() <= 0x1F || c.unicode() == 0x7F; });
        activity._title = qv::cutCodePoints(text, maxTitleLength);
    }
    activity._expiresAt = *expires;
    const auto start = qv::parseActivityInstant(qv::activityField(value, "started_at"), 3);
    if (start && year_month_day{floor<days>(*start)}.year() >= year{2000} && *start <= now + seconds{5})
        activity._startedAt = start;
    return activity;
}

QString QvLiveActivity::durationText(ActivityInstant start, ActivityInstant now)
{
    // A start in the future shows as 0:00. The variable hides the chrono name inside its own
    // initializer, hence the qualified std::chrono::seconds. For 3725 seconds: 1 hour, then 125 /
    // 60 = 2 minutes.
    const qint64 seconds = std::clamp<qint64>(duration_cast<std::chrono::seconds>(now - start).count(), 0, 2147483647);
    const qint64 hours = seconds / 3600;
    const qint64 minutes = seconds % 3600 / 60;
    const auto twoDigits = [](qint64 n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); };
    if (hours >= 1)
        return QString::number(hours) + QStringLiteral(" h ") + twoDigits(minutes) + QStringLiteral(" min");
    return QString::number(minutes) + u':' + twoDigits(seconds % 60);
}
