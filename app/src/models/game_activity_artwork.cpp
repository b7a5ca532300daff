/*
 * Reads game artwork and catalogue entries out of JSON and lets through only identifiers, names
 * and addresses of a fixed form. `tryFromJson` settles the provider and its id or key first,
 * because each address is then tested against a path built for that provider. The presence readers
 * come on top: they ignore a blank activity or an invisible member, then compare the artwork with
 * the id and key sent beside it. A bad address costs only that address, while a bad id or key
 * costs the whole artwork.
 */
#include "models/game_activity_artwork.h"

#include "core/strict_url.h"
#include "core/whole_match.h"

#include <QHash>
#include <QRegularExpression>
#include <QUrl>

using qv::Json;

namespace {
// The largest signed 32-bit value; it bounds Steam app ids, catalogue game ids and the number
// inside an artwork key alike.
constexpr qint64 maxAppId = 2147483647;

// Besides control characters, this finds the Unicode line and paragraph separators and the
// bidirectional controls, which could break a line or reorder the text displayed around the name.
bool hasBadGameNameChar(const QString& s)
{
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u <= 0x1F || u == 0x7F || u == 0x2028 || u == 0x2029 || (u >= 0x202A && u <= 0x202E)
            || (u >= 0x2066 && u <= 0x2069))
            return true;
    }
    return false;
}

// The checks every artwork address passes before its provider's own rule.
std::optional<QUrl> safeUri(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString s = qv::toQString(value);
    if (s.size() > 2048)
        return std::nullopt;
    // With "%" refused, the path carries no escapes that could hide a slash or a dot from the
    // patterns applied later.
    for (const QChar c : s)
        if (c.isSpace() || c.unicode() <= 0x1F || c.unicode() == 0x7F || c == u'%' || c == u'\\')
            return std::nullopt;
    // Tested on the raw text, before URL handling could resolve such segments away. "/a/../b" is
    // refused, while "/a/..b" passes because the dots are only part of a name.
    static const QRegularExpression dotSegment(QStringLiteral("(?:^|/)\\.{1,2}(?:/|$)"));
    if (dotSegment.match(s).hasMatch())
        return std::nullopt;
    const auto url = qv::parseStrictUrl(s);
    if (!url || url->scheme() != u"https" || qv::hasUserInfo(*url) || url->hasQuery() || url->hasFragment())
        return std::nullopt;
    // port(-1) gives -1 when the address names no port, so both an absent port and an explicit 443
    // pass.
    if (url->port(-1) != -1 && url->port(-1) != 443)
        return std::nullopt;
    return url;
}

QString written(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded);
}

std::optional<QString> steamUrl(const Json& value, qint64 appId)
{
    // The host must equal a listed one in full, so a subdomain of a listed host does not pass.
    const auto url = safeUri(value);
    if (!url || !GameActivityArtwork::steamCdnHosts().contains(url->host().toLower()))
        return std::nullopt;
    const QString n = QString::number(appId);
    // The id is followed by a slash, so for app 10 "/steam/apps/10/header.jpg" passes and
    // "/steam/apps/100/header.jpg" does not. Being a number, it needs no escaping in the pattern.
    const QRegularExpression apps(QStringLiteral("/(?:store_item_assets/)?steam/apps/") + n
                                  + QStringLiteral("/(?:[A-Za-z0-9_-]+/)*[A-Za-z0-9_.-]+\\.(?:jpg|jpeg|png|webp)"));
    const QRegularExpression community(QStringLiteral("/steamcommunity/public/images/apps/") + n
                                       + QStringLiteral("/[a-fA-F0-9]{40}\\.(?:jpg|png)"));
    const QString path = url->path(QUrl::FullyEncoded);
    if (!qv::wholeMatch(apps, path) && !qv::wholeMatch(community, path))
        return std::nullopt;
    return written(*url);
}

enum class Kind { Icon, Banner };

// Expects a key already accepted by `parseArtworkKey`: what lacks the "steamgriddb:" prefix is
// treated as custom, and its hex part goes into the pattern unescaped.
std::optional<QString> providerUrl(const Json& value, const QString& key, Kind kind)
{
    const auto url = safeUri(value);
    if (!url)
        return std::nullopt;
    const QString host = url->host().toLower();
    const QString path = url->path(QUrl::FullyEncoded);
    QString pattern;
    if (key.startsWith(QStringLiteral("steamgriddb:"))) {
        if (!GameActivityArtwork::catalogCdnHosts().contains(host))
            return std::nullopt;
        pattern = QStringLiteral("/(?:file/sgdb-cdn/)?")
            + (kind == Kind::Icon
                   ? QStringLiteral("icon/[a-f0-9]{32}(?:/[1-9][0-9]{0,8}/[1-9][0-9]{0,4}x[1-9][0-9]{0,4})?\\.png")
                   : QStringLiteral("hero/[a-f0-9]{32}\\.(?:png|jpg|jpeg|webp)"));
    } else {
        // A custom image must bear the key's own 32 hex digits in its file name, so one key cannot
        // show the image of another.
        if (host != GameActivityArtwork::serviceWebHost())
            return std::nullopt;
        const QString hex = key.mid(QStringLiteral("custom:").size());
        pattern = QStringLiteral("/uploads/game-activity/") + hex
            + (kind == Kind::Icon ? QStringLiteral("-icon\\.png") : QStringLiteral("-banner\\.jpg"));
    }
    if (!qv::wholeMatch(QRegularExpression(pattern), path))
        return std::nullopt;
    return written(*url);
}

// Gives a missing entry and an explicit null the same result, a shared null value, so callers can
// test the type without looking the key up first.
const Json& at(const Json& map, const char* key)
{
    static const Json null;
    const auto it = map.find(key);
    return it == map.end() ? null : *it;
}

// The gate of all three presence readers. Only the text "invisible" hides an activity; a missing
// or non-text status does not.
bool activityActive(const Json& map)
{
    if (!map.is_object())
        return false;
    const Json& activity = at(map, "game_activity");
    if (!activity.is_string() || qv::toQString(activity).trimmed().isEmpty())
        return false;
    const Json& presence = at(map, "presence_status");
    return !(presence.is_string() && presence.get_ref<const std::string&>() == "invisible");
}
} // namespace

const QStringList& GameActivityArtwork::steamCdnHosts()
{
    static const QStringList hosts{
        QStringLiteral("cdn.akamai.steamstatic.com"),   QStringLiteral("cdn.cloudflare.steamstatic.com"),
        QStringLiteral("cdn.fastly.steamstatic.com"),   QStringLiteral("shared.akamai.steamstatic.com"),
        QStringLiteral("shared.cloudflare.steamstatic.com"), QStringLiteral("shared.fastly.steamstatic.com"),
    };
    return hosts;
}

const QStringList& GameActivityArtwork::catalogCdnHosts()
{
    static const QStringList hosts{QStringLiteral("cdn2.steamgriddb.com"), QStringLiteral("cdn.steamgriddb.com"),
                                   QStringLiteral("steamgriddb.com")};
    return hosts;
}

QString GameActivityArtwork::serviceWebHost()
{
    // QStringLiteral needs a literal at compile time, so the macro must expand to a quoted string.
    return QStringLiteral(QUORVANE_WEB_HOST);
}

std::optional<qint64> GameActivityArtwork::parseSteamAppId(const Json& value)
{
    std::optional<qint64> n;
    if (value.is_number_integer())
        n = value.get<qint64>();
    else if (value.is_number_unsigned())
        n = value.get<quint64>() <= quint64(maxAppId) ? std::optional<qint64>(qint64(value.get<quint64>())) : std::nullopt;
    else if (value.is_string()) {
        // No sign, blank or leading zero is accepted. Ten digits fit in 64 bits, so "2147483648"
        // converts without overflow and is then dropped by the range test below.
        static const QRegularExpression digits(QStringLiteral("[1-9][0-9]{0,9}"));
        const QString s = qv::toQString(value);
        if (qv::wholeMatch(digits, s))
            n = s.toLongLong();
    }
    if (!n || *n < 1 || *n > maxAppId)
        return std::nullopt;
    return n;
}

std::optional<QString> GameActivityArtwork::parseArtworkKey(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString s = qv::toQString(value);
    static const QRegularExpression custom(QStringLiteral("custom:[a-f0-9]{32}"));
    static const QRegularExpression grid(QStringLiteral("steamgriddb:[1-9][0-9]{0,9}"));
    if (qv::wholeMatch(custom, s))
        return s;
    // 12 is the length of "steamgriddb:". Reading the rest as an id adds the upper limit, which
    // the ten-digit pattern alone does not impose.
    if (qv::wholeMatch(grid, s) && parseSteamAppId(Json(qv::toStd(s.mid(12)))))
        return s;
    return std::nullopt;
}

std::optional<QString> GameActivityArtwork::safeGameName(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    // Trimmed before the tests, so outer blanks count neither towards the limit nor as content.
    // The limit counts UTF-16 units, so an emoji outside the basic plane takes two.
    const QString s = qv::toQString(value).trimmed();
    if (s.isEmpty() || s.size() > 120 || hasBadGameNameChar(s))
        return std::nullopt;
    return s;
}

std::optional<GameActivityArtwork> GameActivityArtwork::tryFromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const Json& provider = at(value, "provider");
    GameActivityArtwork a;
    // An absent provider means Steam, which is also how `toJson` writes it.
    if (provider.is_null() || provider == "steam") {
        const auto appId = parseSteamAppId(at(value, "steam_app_id"));
        if (!appId)
            return std::nullopt;
        a._provider = QStringLiteral("steam");
        a._steamAppId = appId;
        a._iconUrl = steamUrl(at(value, "icon_url"), *appId);
        a._bannerUrl = steamUrl(at(value, "banner_url"), *appId);
        a._bannerFallbackUrl = steamUrl(at(value, "banner_fallback_url"), *appId);
        return a;
    }
    if (provider != "steamgriddb" && provider != "custom")
        return std::nullopt;
    a._provider = qv::toQString(provider);
    const auto key = parseArtworkKey(at(value, "artwork_key"));
    // The key's prefix must agree with the stated provider: "custom" with the key "steamgriddb:42"
    // is refused.
    if (!key || !key->startsWith(a._provider + u':'))
        return std::nullopt;
    if (a._provider == u"steamgriddb") {
        // The game id is sent twice and both must agree: "steamgriddb:42" needs a `game_id` of 42,
        // as a number or as digits.
        const auto gameId = parseSteamAppId(at(value, "game_id"));
        if (!gameId || *key != QStringLiteral("steamgriddb:") + QString::number(*gameId))
            return std::nullopt;
        a._gameId = gameId;
    }
    a._artworkKey = key;
    a._gameName = safeGameName(at(value, "game_name"));
    a._iconUrl = providerUrl(at(value, "icon_url"), *key, Kind::Icon);
    a._bannerUrl = providerUrl(at(value, "banner_url"), *key, Kind::Banner);
    if (a._provider == u"steamgriddb")
        a._bannerFallbackUrl = providerUrl(at(value, "banner_fallback_url"), *key, Kind::Banner);
    return a;
}

Json GameActivityArtwork::toJson() const
{
    Json out = Json::object();
    if (_steamAppId)
        out["steam_app_id"] = *_steamAppId;
    if (_provider != u"steam")
        out["provider"] = qv::toStd(_provider);
    // Absent fields are left out rather than written as null.
    const auto put = [&out](const char* key, const std::optional<QString>& v) {
        if (v)
            out[key] = qv::toStd(*v);
    };
    put("artwork_key", _artworkKey);
    if (_gameId)
        out["game_id"] = *_gameId;
    put("game_name", _gameName);
    put("icon_url", _iconUrl);
    put("banner_url", _bannerUrl);
    put("banner_fallback_url", _bannerFallbackUrl);
    return out;
}

std::optional<GameActivityArtwork> GameActivityArtwork::fromPresenceJson(const Json& map)
{
    if (!activityActive(map))
        return std::nullopt;
    const auto artwork = tryFromJson(at(map, "game_activity_artwork"));
    const auto appId = parseSteamAppId(at(map, "game_activity_steam_app_id"));
    const Json& rawKey = at(map, "game_activity_artwork_key");
    const auto key = parseArtworkKey(rawKey);
    // A key that is present must be readable and equal to the artwork's own. Steam artwork has no
    // key, so it fails here whenever one is sent.
    if (!rawKey.is_null() && (!key || !artwork || artwork->_artworkKey != key))
        return std::nullopt;
    if (key && appId)
        return std::nullopt;
    if (!artwork)
        return std::nullopt;
    // A separate app id must match: 10 beside artwork for app 20 gives nothing, as does 10 beside
    // keyed artwork. Without it, the artwork stands on its own id.
    if (appId && artwork->_steamAppId != appId)
        return std::nullopt;
    return artwork;
}

std::optional<qint64> GameActivityArtwork::steamAppIdFromPresenceJson(const Json& map)
{
    // Any non-null key, even an unreadable one, rules out a Steam id.
    if (!activityActive(map) || !at(map, "game_activity_artwork_key").is_null())
        return std::nullopt;
    // The plain id is enough; artwork is consulted only when that id is missing or invalid.
    if (const auto appId = parseSteamAppId(at(map, "game_activity_steam_app_id")))
        return appId;
    if (const auto artwork = fromPresenceJson(map))
        return artwork->steamAppId();
    return std::nullopt;
}

std::optional<QString> GameActivityArtwork::artworkKeyFromPresenceJson(const Json& map)
{
    if (!activityActive(map))
        return std::nullopt;
    if (auto key = parseArtworkKey(at(map, "game_activity_artwork_key")))
        return key;
    if (const auto artwork = fromPresenceJson(map))
        return artwork->artworkKey();
    return std::nullopt;
}

size_t qHash(const GameActivityArtwork& a, size_t seed)
{
    // Absent texts get a fixed value and an absent app id gets -1, which no parsed id can be. The
    // game id can be left out because `tryFromJson` ties it to the artwork key.
    const auto h = [](const std::optional<QString>& s) { return s ? qHash(*s) : size_t(0x9e3779b9); };
    return qHashMulti(seed, a.provider(), h(a.artworkKey()), h(a.gameName()), a.steamAppId().value_or(-1),
                      h(a.iconUrl()), h(a.bannerUrl()), h(a.bannerFallbackUrl()));
}

std::optional<GameActivityCatalogGame> GameActivityCatalogGame::tryFromJson(const Json& value)
{
    if (!value.is_object())
        return std::nullopt;
    const auto id = GameActivityArtwork::parseSteamAppId(at(value, "id"));
    const auto name = GameActivityArtwork::safeGameName(at(value, "name"));
    const Json& key = at(value, "artwork_key");
    if (!id || !name || !key.is_string())
        return std::nullopt;
    // The key is rebuilt from the id and compared as text, so an entry with id 42 must carry
    // exactly "steamgriddb:42".
    const QString expected = QStringLiteral("steamgriddb:") + QString::number(*id);
    if (qv::toQString(key) != expected)
        return std::nullopt;
    return GameActivityCatalogGame{*id, *name, expected};
}
