#pragma once
// A member's live stream, as the server observed it on the platform: accepted only for a canonical channel
// address and a fresh observation (at most 30 seconds old by its own expiry).
#include "core/json.h"
#include "models/activity_instant.h"
#include "models/live_channel.h"

#include <optional>

class QvLiveActivity
{
public:
    static constexpr qsizetype maxTitleLength = 125;

    // The observation in `value` when it is valid at `now`; none for anything else. Never throws.
    static std::optional<QvLiveActivity> parse(const qv::Json& value, qv::ActivityInstant now);
    // The time since `start` at `now`: "1 h 02 min" from an hour on, else "4:07".
    static QString durationText(qv::ActivityInstant start, qv::ActivityInstant now);

    const QvLiveChannel& channel() const { return _channel; }
    const QString& title() const { return _title; }
    qv::ActivityInstant expiresAt() const { return _expiresAt; }
    const std::optional<qv::ActivityInstant>& startedAt() const { return _startedAt; }

private:
    QvLiveChannel _channel;
    QString _title;
    qv::ActivityInstant _expiresAt;
    std::optional<qv::ActivityInstant> _startedAt;
};
