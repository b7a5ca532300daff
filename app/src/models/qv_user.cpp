/*
 * Builds member records from a JSON map and derives changed copies of them. Reading gives each
 * absent text key either a default or no value, while copying starts from the current record and
 * overlays the arguments that are set. The longer half of the copy settles the game activity in a
 * fixed order: artwork key, app id, artwork, start time. Each step relies on the ones before it,
 * so they can't be reordered freely.
 */
#include "models/qv_user.h"

#include "l10n/translation_key.h"
#include "models/qv_readers.h"

using qv::Json;
using namespace qv::models;

QString QvUser::defaultUsername()
{
    return QStringLiteral(QV_TR_KEY("Membre"));
}

QvUser QvUser::fromJson(const Json& map)
{
    QvUser u;
    u._id = qvInt(field(map, "id"));
    u._username = text(map, "username", defaultUsername());
    u._email = text(map, "email", QString());
    u._role = text(map, "role", QStringLiteral("member"));
    u._profileColor = text(map, "profile_color", QStringLiteral("#7c8cff"));
    u._messageFontFamily = text(map, "message_font_family", QStringLiteral("system"));
    u._avatarPath = optText(map, "avatar_path");
    u._bannerPath = optText(map, "banner_path");
    u._bio = optText(map, "bio");
    u._pronouns = optText(map, "pronouns");
    u._stoatHandle = optText(map, "stoat_handle");
    u._discordUsername = optText(map, "discord_username");
    const Json& links = field(map, "profile_links");
    // Entries that are not strings are skipped, so ["a", 3, "b"] yields two links; anything but an
    // array leaves the list empty.
    if (links.is_array())
        for (const auto& e : links)
            if (e.is_string())
                u._profileLinks << qv::toQString(e);
    u._profileConnections = QvProfileConnection::parse(field(map, "profile_connections"));
    u._liveStreamEnabled = qvBool(field(map, "live_stream_enabled"));
    u._presenceStatus = text(map, "presence_status", QStringLiteral("offline"));
    u._customStatus = optText(map, "custom_status");
    u._gameActivity = optText(map, "game_activity");
    u._gameActivityStartedAt = qvActivityDate(field(map, "game_activity_started_at"));
    u._gameActivitySteamAppId = GameActivityArtwork::steamAppIdFromPresenceJson(map);
    u._gameActivityArtwork = GameActivityArtwork::fromPresenceJson(map);
    u._gameActivityArtworkKey = GameActivityArtwork::artworkKeyFromPresenceJson(map);
    // A stored windows-xp is read as midnight; copyWith has no such mapping and stores the theme
    // it is given.
    const QString theme = text(map, "theme", QStringLiteral("midnight"));
    u._theme = theme == u"windows-xp" ? QStringLiteral("midnight") : theme;
    u._profileTheme = QvProfileTheme::tryParse(field(map, "profile_theme"));
    return u;
}

// Fields without a counterpart in Changes, such as the id, the role and the Discord name, pass
// through unchanged.
QvUser QvUser::copyWith(const Changes& c) const
{
    QvUser n = *this;
    const auto keep = [](auto& target, const auto& argument) {
        if (argument)
            target = *argument;
    };
    keep(n._username, c.username);
    keep(n._email, c.email);
    keep(n._profileColor, c.profileColor);
    keep(n._messageFontFamily, c.messageFontFamily);
    // These fields are optional themselves: a set argument replaces the value, but no argument can
    // return one of them to none.
    if (c.avatarPath) n._avatarPath = c.avatarPath;
    if (c.bannerPath) n._bannerPath = c.bannerPath;
    if (c.bio) n._bio = c.bio;
    if (c.pronouns) n._pronouns = c.pronouns;
    if (c.stoatHandle) n._stoatHandle = c.stoatHandle;
    if (c.customStatus) n._customStatus = c.customStatus;
    keep(n._profileLinks, c.profileLinks);
    keep(n._profileConnections, c.profileConnections);
    keep(n._liveStreamEnabled, c.liveStreamEnabled);
    keep(n._theme, c.theme);
    if (c.profileTheme)
        n._profileTheme = *c.profileTheme;

    // The game activity and its metadata move together: a new game, a hidden presence or a cleared activity
    // drops the artwork identity and the start time; the same game with the same identity keeps them.
    const std::optional<QString> activity = c.clearGameActivity ? std::nullopt : (c.gameActivity ? c.gameActivity : _gameActivity);
    const QString presence = c.presenceStatus.value_or(_presenceStatus);
    // A title made only of spaces counts as no activity for the metadata, though the title itself
    // is still stored as given.
    const bool blank = !activity || activity->trimmed().isEmpty();
    // The presence tested is the one after the change, so any copy of a member who stays invisible
    // drops the metadata too.
    const bool dropped = c.clearGameActivity || c.clearGameActivityMetadata || blank || presence == u"invisible";
    // Giving the current title again counts as unchanged: "Chess" over "Chess" can keep the
    // identity, "Chess" over "Go" cannot.
    const bool unchanged = !c.gameActivity || c.gameActivity == _gameActivity;
    // A null value counts as an argument not given.
    const auto given = [](const std::optional<qv::Json>& argument) {
        return argument && !argument->is_null() ? &*argument : nullptr;
    };
    const qv::Json* appIdArgument = given(c.gameActivitySteamAppId);
    const qv::Json* keyArgument = given(c.gameActivityArtworkKey);

    // Three sources are tried in turn: the key argument, the key of a new artwork, then the
    // current key. The last needs an unchanged game and no app id argument, because a given app id
    // replaces the old identity.
    std::optional<QString> key;
    if (!dropped) {
        if (keyArgument)
            key = GameActivityArtwork::parseArtworkKey(*keyArgument);
        if (!key && c.gameActivityArtwork)
            key = c.gameActivityArtwork->artworkKey();
        if (!key && unchanged && !appIdArgument)
            key = _gameActivityArtworkKey;
    }
    std::optional<qint64> appId;
    // A key rules out an app id, so the copy carries at most one of the two.
    if (!dropped && !key) {
        // Once an app id argument is present its parsed result is final, with no fallback to the
        // artwork or the current id.
        if (appIdArgument)
            appId = GameActivityArtwork::parseSteamAppId(*appIdArgument);
        else {
            if (c.gameActivityArtwork)
                appId = c.gameActivityArtwork->steamAppId();
            if (!appId && unchanged)
                appId = _gameActivitySteamAppId;
        }
    }
    // Compared only after both ids are settled: the same title with its app id going from 10 to 20
    // is another identity, so the old artwork and start time are not carried over.
    const bool sameIdentity = unchanged && appId == _gameActivitySteamAppId && key == _gameActivityArtworkKey;
    std::optional<GameActivityArtwork> artwork;
    if (!dropped) {
        if (c.gameActivityArtwork)
            artwork = c.gameActivityArtwork;
        else if (sameIdentity)
            artwork = _gameActivityArtwork;
    }
    std::optional<QDateTime> startedAt;
    // The metadata flag acts here through sameIdentity: it leaves key and app id unset, so the
    // start time stays only if the record had neither.
    if (!c.clearGameActivity && !blank && presence != u"invisible" && sameIdentity)
        startedAt = _gameActivityStartedAt;
    // An artwork that disagrees with the settled id or key is dropped; with neither settled it
    // stays.
    if (artwork && ((appId && artwork->steamAppId() != appId) || (key && artwork->artworkKey() != key)))
        artwork.reset();

    n._gameActivity = activity;
    n._presenceStatus = presence;
    n._gameActivityArtworkKey = key;
    n._gameActivitySteamAppId = appId;
    n._gameActivityArtwork = artwork;
    n._gameActivityStartedAt = startedAt;
    return n;
}
