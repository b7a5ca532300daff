#pragma once
// What a member listens to on Spotify, as the server observed it: accepted only when every field is well
// formed and the observation is still fresh (at most 30 seconds old by its own expiry). And the check of the
// Spotify authorisation address the server hands over before the browser opens it.
#include "core/json.h"
#include "models/activity_instant.h"

#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The Spotify hosts the client accepts (settings of the build).
struct QvSpotifyHosts
{
    static QString trackPage();   // the track pages
    static QString images();      // the cover images
    static QString accounts();    // the authorisation pages
    static QString account();     // the member's page of authorised applications
};

class QvSpotifyActivity
{
public:
    static constexpr qint64 maxDurationMs = 86'400'000;
    static constexpr qint64 maxPredictionMs = 30'000;

    // The observation in `value` when it is valid at `now`; none for anything else. Never throws.
    static std::optional<QvSpotifyActivity> parse(const qv::Json& value, qv::ActivityInstant now);
    // The estimated playback position at `time`: the observed one plus the time since (0 to 30 s), within
    // the track.
    qint64 positionAt(qv::ActivityInstant time) const;
    // "m:ss" of whole seconds, without an hour part (75 minutes read 75:00).
    static QString timeText(qint64 ms);

    const QString& title() const { return _title; }
    const QString& album() const { return _album; }
    const QStringList& artists() const { return _artists; }
    const QUrl& trackPage() const { return _trackPage; }
    const std::optional<QUrl>& image() const { return _image; }
    qv::ActivityInstant checkedAt() const { return _checkedAt; }
    qv::ActivityInstant expiresAt() const { return _expiresAt; }
    qint64 durationMs() const { return _durationMs; }
    qint64 progressMs() const { return _progressMs; }

private:
    QString _title;
    QString _album;
    QStringList _artists;
    QUrl _trackPage;
    std::optional<QUrl> _image;
    qv::ActivityInstant _checkedAt;
    qv::ActivityInstant _expiresAt;
    qint64 _durationMs = 1;
    qint64 _progressMs = 0;
};

// The authorisation address `value` when it is exactly the Spotify authorisation request this service makes
// (https on the accounts host, the eight known parameters each at most once, code flow with an S256
// challenge, the one playback scope, the return to "api/spotify.php" on `serverBase`); none otherwise.
std::optional<QUrl> qvSpotifyAuthorizationUri(const qv::Json& value, const QUrl& serverBase);
