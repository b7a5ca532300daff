#pragma once
// Valid "spotify_activity" and "live_activity" values observed at a given moment, for the view tests.
#include "core/json.h"

#include <QDateTime>
#include <QTimeZone>

namespace qv::test {

inline std::string activityInstant(const QDateTime& time)
{
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
}

// Playing 61.5 s into a 3:35 track, observed at `checked` and valid 30 s.
inline Json spotifyActivityAt(const QDateTime& checked)
{
    return Json{{"source", "spotify_api"},
                {"is_playing", true},
                {"track_id", "4uLU6hMCjMI75M1A2tKUQC"},
                {"title", "Clair de lune"},
                {"album", ""},
                {"artists", Json::array({"Claude Debussy", "Orchestre"})},
                {"checked_at", activityInstant(checked)},
                {"expires_at", activityInstant(checked.addSecs(30))},
                {"duration_ms", 215000},
                {"progress_ms", 61500},
                {"external_url", "https://open.spotify.com/track/4uLU6hMCjMI75M1A2tKUQC"},
                {"image_url", nullptr}};
}

// Live on twitch.tv/streamer_1 since 3,725 s before `checked`, valid 30 s.
inline Json liveActivityAt(const QDateTime& checked)
{
    return Json{{"source", "platform_api"},
                {"platform", "twitch"},
                {"url", "https://twitch.tv/streamer_1"},
                {"channel", "streamer_1"},
                {"checked_at", activityInstant(checked)},
                {"expires_at", activityInstant(checked.addSecs(30))},
                {"title", "Partie du soir"},
                {"started_at", activityInstant(checked.addSecs(-3725))}};
}

} // namespace qv::test
