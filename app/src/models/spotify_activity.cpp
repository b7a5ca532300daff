/*
 * Checks two things the server sends: a playback observation and an authorisation address. Each is
 * refused as a whole, by returning none, as soon as one part fails. parse bounds the times,
 * duration and position it stores, and positionAt relies on those bounds to extrapolate without
 * asking the server again. The configured hosts are built into the expected addresses, so the text
 * received must agree with them.
 */
#include "models/spotify_activity.h"

#include "core/strict_url.h"
#include "core/text_cut.h"
#include "core/whole_match.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

using qv::ActivityInstant;
using qv::Json;
using namespace std::chrono;

QString QvSpotifyHosts::trackPage() { return QStringLiteral(QUORVANE_SPOTIFY_TRACK_HOST); }
QString QvSpotifyHosts::images() { return QStringLiteral(QUORVANE_SPOTIFY_IMAGE_HOST); }
QString QvSpotifyHosts::accounts() { return QStringLiteral(QUORVANE_SPOTIFY_ACCOUNTS_HOST); }
QString QvSpotifyHosts::account() { return QStringLiteral(QUORVANE_SPOTIFY_ACCOUNT_HOST); }

namespace {

// Covers U+0000 to U+001F and U+007F, so tabs and line breaks count. As limitedText tests before
// it trims, a title ending in a line break is refused, not shortened.
bool hasControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.unicode() <= 0x1F || c.unicode() == 0x7F; });
}

// The limits and the control test apply to the text as received; the trim comes after them.
std::optional<QString> limitedText(const Json& value, qsizetype limit)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = qv::toQString(value);
    if (qv::codePointCount(text) > limit || hasControl(text))
        return std::nullopt;
    return text.trimmed();
}


} // namespace

std::optional<QvSpotifyActivity> QvSpotifyActivity::parse(const Json& value, ActivityInstant now)
{
    // is_playing has to be the JSON boolean true; the number 1 does not compare equal to it.
    if (!value.is_object() || qv::activityField(value, "source") != "spotify_api" || qv::activityField(value, "is_playing") != true)
        return std::nullopt;
    const Json& trackId = qv::activityField(value, "track_id");
    static const QRegularExpression trackPattern(QStringLiteral("[A-Za-z0-9]{22}"));
    if (!trackId.is_string() || !qv::wholeMatch(trackPattern, qv::toQString(trackId)))
        return std::nullopt;
    QvSpotifyActivity activity;
    const auto title = limitedText(qv::activityField(value, "title"), 300);
    const auto album = limitedText(qv::activityField(value, "album"), 300);
    // Text made only of spaces is empty once trimmed. That refuses a title, and an artist further
    // down, but an album may be empty.
    if (!title || title->isEmpty() || !album)
        return std::nullopt;
    const Json& artists = qv::activityField(value, "artists");
    if (!artists.is_array() || artists.empty() || artists.size() > 20)
        return std::nullopt;
    const auto checked = qv::parseActivityInstant(qv::activityField(value, "checked_at"), 6);
    const auto expires = qv::parseActivityInstant(qv::activityField(value, "expires_at"), 6);
    // A check time up to 5 seconds ahead of `now` is tolerated, so slightly different clocks do
    // not refuse a fresh observation.
    if (!checked || !expires || *checked > now + seconds{5})
        return std::nullopt;
    // Checked at 12:00:00 and expiring at 12:00:30, an observation passes at 12:00:29 and is
    // refused at 12:00:30. The comparison with the check time is needed as well: with a check 4
    // seconds ahead of `now` and an expiry 3 seconds ahead, the first test alone would pass.
    if (*expires <= now || *expires <= *checked || *expires - *checked > seconds{30})
        return std::nullopt;

    const Json& duration = qv::activityField(value, "duration_ms");
    if (!duration.is_number())
        return std::nullopt;
    const double durationValue = duration.get<double>();
    // 180000 and 180000.0 pass, 180000.5 does not. Finiteness and range are settled here so that
    // the later conversion to qint64 cannot overflow.
    if (!std::isfinite(durationValue) || durationValue <= 0 || durationValue > double(maxDurationMs)
        || std::trunc(durationValue) != durationValue)
        return std::nullopt;
    const Json& progress = qv::activityField(value, "progress_ms");
    // No range is required of the position, because it is clamped to the track below; only a value
    // that is not finite has to be stopped.
    if (!progress.is_number() || !std::isfinite(progress.get<double>()))
        return std::nullopt;

    for (const Json& entry : artists) {
        const auto artist = limitedText(entry, 160);
        if (!artist || artist->isEmpty())
            return std::nullopt;
        activity._artists.append(*artist);
    }
    const QString id = qv::toQString(trackId);
    // The page is rebuilt from the checked id and the received address must equal it exactly, so a
    // link to another track or host refuses the observation.
    const QString page = QStringLiteral("https://") + QvSpotifyHosts::trackPage() + QStringLiteral("/track/") + id;
    const Json& external = qv::activityField(value, "external_url");
    if (!external.is_string() || qv::toQString(external) != page)
        return std::nullopt;
    const Json& image = qv::activityField(value, "image_url");
    // A null image just leaves the cover unset, but an address of the wrong form refuses the whole
    // observation. The host is escaped so that its dots match only dots.
    if (!image.is_null()) {
        const QRegularExpression imagePattern(QStringLiteral("https://") + QRegularExpression::escape(QvSpotifyHosts::images())
                                              + QStringLiteral("/image/[A-Za-z0-9]{1,128}"));
        if (!image.is_string() || !qv::wholeMatch(imagePattern, qv::toQString(image)))
            return std::nullopt;
        activity._image = QUrl(qv::toQString(image), QUrl::StrictMode);
    }

    activity._title = *title;
    activity._album = *album;
    activity._trackPage = QUrl(page, QUrl::StrictMode);
    activity._checkedAt = *checked;
    activity._expiresAt = *expires;
    // Set before the position, which the integer branches clamp against it: in a 180000 ms track,
    // 200000 becomes 180000 and -5 becomes 0. Unsigned values are compared as unsigned, since a
    // very large one would turn negative if converted first.
    activity._durationMs = qint64(durationValue);
    // An integer position stays exact; a real one is clamped first, then its fraction dropped.
    if (progress.is_number_float())
        activity._progressMs = qint64(std::trunc(std::clamp(progress.get<double>(), 0.0, durationValue)));
    else if (progress.is_number_unsigned())
        activity._progressMs = qint64(std::min<std::uint64_t>(progress.get<std::uint64_t>(), std::uint64_t(activity._durationMs)));
    else
        activity._progressMs = std::clamp<qint64>(progress.get<std::int64_t>(), 0, activity._durationMs);
    return activity;
}

qint64 QvSpotifyActivity::positionAt(ActivityInstant time) const
{
    // A time before the check counts as no time elapsed, and the estimate stops advancing after 30
    // seconds. From 170000 in a 180000 ms track, 15 seconds later gives 185000, which the next
    // line holds at 180000.
    const qint64 elapsed = std::clamp<qint64>(duration_cast<milliseconds>(time - _checkedAt).count(), 0, maxPredictionMs);
    return std::clamp<qint64>(_progressMs + elapsed, 0, _durationMs);
}

QString QvSpotifyActivity::timeText(qint64 ms)
{
    // Milliseconds are dropped, not rounded: 59999 reads 0:59 and 65000 reads 1:05.
    const qint64 seconds = ms / 1000;
    return QString::number(seconds / 60) + u':' + QStringLiteral("%1").arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

std::optional<QUrl> qvSpotifyAuthorizationUri(const Json& value, const QUrl& serverBase)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = qv::toQString(value);
    const QString prefix = QStringLiteral("https://") + QvSpotifyHosts::accounts() + QStringLiteral("/authorize?");
    if (text.size() > 8192 || !text.startsWith(prefix))
        return std::nullopt;
    const auto uri = qv::parseStrictUrl(text);
    // The prefix test fixed the raw spelling; this one looks at the parsed address, so both
    // readings must agree on scheme, host and path. A port is refused even when it is the default
    // one.
    if (!uri || uri->scheme() != u"https" || uri->host() != QvSpotifyHosts::accounts().toLower()
        || uri->path(QUrl::FullyEncoded) != u"/authorize" || qv::hasUserInfo(*uri) || uri->port(-1) != -1
        || uri->hasFragment() || qv::hasExplicitPort(*uri))
        return std::nullopt;

    // The query read as a form: "+" is a space, percent escapes decoded; a malformed escape refuses it.
    static const QSet<QString> known{"client_id",      "response_type",         "redirect_uri", "scope", "state",
                                     "code_challenge", "code_challenge_method", "show_dialog"};
    QHash<QString, QString> parameters;
    // The query stays encoded until it has been split, otherwise an escaped "&" or "=" inside a
    // value would act as a separator.
    const QString query = uri->query(QUrl::FullyEncoded);
    // Empty pairs are kept, so a doubled or trailing "&" yields an empty name, which is not a
    // known parameter and refuses the address.
    for (const QString& pair : query.split(u'&')) {
        const qsizetype equals = pair.indexOf(u'=');
        const auto decode = [](QString part) -> std::optional<QString> {
            // Done before the percent decoding, so that an escaped plus sign, %2B, remains a plus.
            part.replace(u'+', u' ');
            static const QRegularExpression badEscape(QStringLiteral("%(?![0-9A-Fa-f]{2})"));
            if (badEscape.match(part).hasMatch())
                return std::nullopt;
            const QByteArray bytes = QByteArray::fromPercentEncoding(part.toLatin1());
            const QString decoded = QString::fromUtf8(bytes);
            // Invalid UTF-8 decodes to replacement characters, which encode back to different
            // bytes; the round trip exposes it.
            if (decoded.toUtf8() != bytes)
                return std::nullopt;
            return decoded;
        };
        const auto name = decode(equals < 0 ? pair : pair.left(equals));
        const auto content = decode(equals < 0 ? QString() : pair.mid(equals + 1));
        if (!name || !content || !known.contains(*name) || parameters.contains(*name))
            return std::nullopt;
        parameters.insert(*name, *content);
    }
    const auto matches = [&parameters](const char* name, const char* pattern) {
        return parameters.contains(QString::fromLatin1(name))
               && qv::wholeMatch(QRegularExpression(QString::fromLatin1(pattern)), parameters.value(QString::fromLatin1(name)));
    };
    const auto equals = [&parameters](const char* name, const QString& expected) {
        return parameters.contains(QString::fromLatin1(name)) && parameters.value(QString::fromLatin1(name)) == expected;
    };
    // These seven parameters must all be present; only show_dialog, checked next, may be missing.
    // The return address is resolved against serverBase, so the final slash matters: a base path
    // of "/app/" gives "/app/api/spotify.php", but "/app" gives "/api/spotify.php".
    if (!equals("response_type", QStringLiteral("code")) || !matches("client_id", "[a-fA-F0-9]{32}")
        || !matches("state", "[A-Za-z0-9_-]{43}") || !matches("code_challenge", "[A-Za-z0-9_-]{43}")
        || !equals("code_challenge_method", QStringLiteral("S256"))
        || !equals("scope", QStringLiteral("user-read-playback-state"))
        || !equals("redirect_uri", serverBase.resolved(QUrl(QStringLiteral("api/spotify.php"))).toString()))
        return std::nullopt;
    if (parameters.contains(QStringLiteral("show_dialog")) && !equals("show_dialog", QStringLiteral("true"))
        && !equals("show_dialog", QStringLiteral("false")))
        return std::nullopt;
    return uri;
}
