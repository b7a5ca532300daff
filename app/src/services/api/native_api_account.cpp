// The signed-in member's own account and profile, other members as people (profiles, friends, reports),
// presence and game activity, personal game artwork, the global search and the profile card theme.

#include "services/api/native_api.h"
#include "services/api/action_fields.h"

#include "core/text_cut.h"
#include "models/game_activity_artwork.h"
#include "models/profile_connection.h"
#include "models/qv_models.h"
#include "models/theme_documents.h"

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Counts rows of the reply, not accepted entries: listGameArtwork stops at index 4, and a row it
// rejects still uses up a place. With seven rows of which the second is unusable, at most four
// artworks come back.
constexpr qsizetype kArtworkListCap = 5;
// Bounds searchGameArtwork in the same way, by position in the reply: rows after the thirtieth are
// not looked at, even when earlier ones were skipped.
constexpr qsizetype kCatalogResultCap = 30;

// An unset optional goes out as empty text instead of being left out, so on the wire a field that
// was cleared and one that was not set look the same.
Json optionalText(const std::optional<QString>& value) { return af::text(value.value_or(QString())); }

// Gives a null value when the key is missing and otherwise whatever stands there, object or not.
// Callers therefore test is_object() before they hand the result to QvUser::fromJson.
Json userObject(const Json& reply)
{
    const auto found = reply.find("user");
    return found == reply.end() ? Json() : *found;
}

} // namespace

// Only a positive server id is sent, so an unset one, 0 and a negative number all ask for the
// profile without a server.
QCoro::Task<Json> NativeApi::profile(qint64 profileId, std::optional<qint64> serverId)
{
    Json fields = Json::object();
    fields["profile_id"] = profileId;
    if (serverId && *serverId > 0)
        fields["server_id"] = *serverId;
    QCoro::Task<Json> sent = action(QStringLiteral("profile"), std::move(fields));
    const Json reply = co_await sent;
    // The null default lets the single is_object() test below cover a missing key, an explicit
    // null and a value of the wrong type.
    const Json found = reply.value("profile", Json());
    if (!found.is_object())
        throw QvApiException(QStringLiteral("Le profil demandé est indisponible."));
    co_return found;
}

// Sends the whole edited profile, not a difference, so the caller must start from a complete
// QvUser or fields will go out blank. The parameter is taken by value because the coroutine reads
// the card theme from it again after the reply has arrived.
QCoro::Task<QvUser> NativeApi::updateProfile(QvUser edited, std::optional<QString> currentPassword,
                                             bool includeConnections, bool includeLiveStream)
{
    Json fields = Json::object();
    fields["username"] = af::trimmed(edited.username());
    fields["email"] = af::trimmed(edited.email());
    fields["bio"] = optionalText(edited.bio());
    fields["pronouns"] = optionalText(edited.pronouns());
    fields["profile_links"] = af::texts(edited.profileLinks());
    // With the flag off the key is absent; with it on and no connections left, an empty array is
    // sent. The flag is what keeps "not edited" apart from "all removed".
    if (includeConnections) {
        Json connections = Json::array();
        for (const QvProfileConnection& connection : edited.profileConnections())
            connections.push_back(connection.toJson());
        fields["profile_connections"] = std::move(connections);
    }
    if (includeLiveStream)
        fields["live_stream_enabled"] = edited.liveStreamEnabled();
    fields["custom_status"] = optionalText(edited.customStatus());
    fields["profile_color"] = af::text(edited.profileColor());
    fields["message_font_family"] = af::text(edited.messageFontFamily());
    fields["stoat_handle"] = optionalText(edited.stoatHandle());
    fields["theme"] = af::text(edited.theme());
    fields["presence_status"] = af::text(edited.presenceStatus());
    // The key is present either way: null stands for no password given, which differs from an
    // empty password sent as text.
    fields["current_password"] = currentPassword ? af::text(*currentPassword) : Json();
    QCoro::Task<Json> sent = action(QStringLiteral("update_profile"), std::move(fields));
    const Json reply = co_await sent;
    // A modifiable copy, since the theme may be added before parsing. Only a missing key is filled
    // in below: a null theme from the server counts as its answer and is kept.
    Json user = userObject(reply);
    if (!user.is_object())
        throw QvTypeError(QStringLiteral("user"), "Map");
    // The server may leave the card theme out of its answer; the edited one then stands.
    if (!user.contains("profile_theme"))
        user["profile_theme"] = edited.profileTheme() ? edited.profileTheme()->toJson() : Json();
    co_return QvUser::fromJson(user);
}

// The reply is awaited but not read, so an exception out of action() is the only sign of failure
// the caller gets.
QCoro::Task<void> NativeApi::setPresence(QString status)
{
    Json fields = Json::object();
    fields["presence_status"] = af::text(status);
    QCoro::Task<Json> sent = action(QStringLiteral("update_presence_status"), std::move(fields));
    co_await sent;
}

// The trimmed name decides how the rest is treated. When it is blank, only an empty activity is
// sent, and the artwork key and Steam id are neither checked nor forwarded.
QCoro::Task<QvUser> NativeApi::setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                               std::optional<Json> steamAppId)
{
    const QString name = activity.value_or(QString()).trimmed();
    // Empty both when no key was passed and when the key was refused. The checks below look at the
    // argument and the parsed value together to tell these two cases apart.
    const std::optional<QString> key =
        artworkKey ? GameActivityArtwork::parseArtworkKey(af::text(*artworkKey)) : std::nullopt;
    const std::optional<qint64> appId =
        steamAppId ? GameActivityArtwork::parseSteamAppId(*steamAppId) : std::nullopt;
    // Both identifiers are checked before one is picked, so a bad Steam id fails the call even
    // beside a valid artwork key. When both are valid the key wins and the app id is dropped.
    if (!name.isEmpty()) {
        if (artworkKey && !key)
            throw QvApiException(QStringLiteral("Association de jeu invalide."), 422);
        if (steamAppId && !appId)
            throw QvApiException(QStringLiteral("Identifiant de jeu Steam invalide."));
    }
    Json fields = Json::object();
    fields["activity"] = af::text(name);
    if (!name.isEmpty()) {
        // A personal or catalogue artwork and a Steam app id never go together.
        if (key)
            fields["artwork_key"] = af::text(*key);
        else if (appId)
            fields["steam_app_id"] = *appId;
    }
    QCoro::Task<Json> sent = action(QStringLiteral("set_game_activity"), std::move(fields));
    const Json reply = co_await sent;
    const Json user = userObject(reply);
    if (!user.is_object())
        throw QvApiException(QStringLiteral("La réponse de l’activité est invalide."));
    co_return QvUser::fromJson(user);
}

// The caller chooses the server action and this method adds nothing but the user id, so it suits
// only actions that need no other field.
QCoro::Task<void> NativeApi::friendAction(QString actionName, qint64 userId)
{
    Json fields = Json::object();
    fields["user_id"] = userId;
    QCoro::Task<Json> sent = action(actionName, std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::sendFriendRequestByUsername(QString username)
{
    Json fields = Json::object();
    fields["username"] = af::trimmed(username);
    QCoro::Task<Json> sent = action(QStringLiteral("friend_request"), std::move(fields));
    co_await sent;
}

// The type and the details are neighbouring strings, and the reason is a string too, so swapped
// arguments still compile. Check the order at each call.
QCoro::Task<void> NativeApi::createReport(QString reason, qint64 targetId, QString targetType, QString details)
{
    Json fields = Json::object();
    fields["target_type"] = af::text(targetType);
    fields["target_id"] = targetId;
    fields["reason"] = af::trimmed(reason);
    fields["details"] = af::trimmed(details);
    QCoro::Task<Json> sent = action(QStringLiteral("create_report"), std::move(fields));
    co_await sent;
}

// Rebuilds the reply with exactly four lists, all of them set, so a screen can walk each one
// without testing for its key. Other keys of the reply are dropped.
QCoro::Task<Json> NativeApi::globalSearch(QString query)
{
    Json fields = Json::object();
    fields["query"] = af::trimmed(query);
    QCoro::Task<Json> sent = action(QStringLiteral("global_search"), std::move(fields));
    const Json reply = co_await sent;
    Json result = Json::object();
    for (const char* key : {"messages", "members", "posts", "gallery"}) {
        Json list = Json::array();
        // The loop keeps the list returned by _maps alive until it ends, which is why its rows can
        // be moved out instead of copied.
        for (Json& row : _maps(reply.value(key, Json())))
            list.push_back(std::move(row));
        result[key] = std::move(list);
    }
    co_return result;
}

// Has two outcomes besides failure: not available, where the theme part of the reply is not looked
// at, and available, with or without a theme.
QCoro::Task<QvProfileThemeStatus> NativeApi::profileThemeStatus()
{
    QCoro::Task<Json> sent = action(QStringLiteral("profile_theme_status"));
    const Json reply = co_await sent;
    QvProfileThemeStatus status;
    const Json available = reply.value("available", Json());
    // Only a JSON true counts. A number 1 or the text "true" leaves the feature unavailable
    // instead of raising an error.
    status.available = available.is_boolean() && available.get<bool>();
    if (status.available) {
        // Three cases are kept apart: a missing key is an invalid reply, null means that no theme
        // is set, and any other value must parse. Merging the first two would show a broken reply
        // as an empty theme.
        const auto found = reply.find("profile_theme");
        if (found == reply.end())
            throw QvApiException(QStringLiteral("Le thème de profil reçu est invalide."));
        if (!found->is_null()) {
            status.profileTheme = QvProfileTheme::tryParse(*found);
            if (!status.profileTheme)
                throw QvApiException(QStringLiteral("Le thème de profil reçu est invalide."));
        }
    }
    co_return status;
}

// An unset theme is sent as null. The reply is accepted only if it holds a theme key, a null or
// readable theme, and a user whose id is the one passed in.
QCoro::Task<QvUser> AccountFeatureApi::setProfileTheme(std::optional<QvProfileTheme> theme, qint64 userId)
{
    Json fields = Json::object();
    fields["expected_user_id"] = userId;
    fields["profile_theme"] = theme ? theme->toJson() : Json();
    QCoro::Task<Json> sent = action(QStringLiteral("set_profile_theme"), std::move(fields));
    const Json reply = co_await sent;
    const auto invalid = [] { return QvApiException(QStringLiteral("La réponse du thème de profil est invalide.")); };
    const auto themeValue = reply.find("profile_theme");
    if (themeValue == reply.end())
        throw invalid();
    std::optional<QvProfileTheme> parsed;
    if (!themeValue->is_null()) {
        parsed = QvProfileTheme::tryParse(*themeValue);
        if (!parsed)
            throw invalid();
    }
    Json user = userObject(reply);
    // The id comparison keeps the answer for one account from being taken as the profile of
    // another.
    if (!user.is_object() || qvInt(user.value("id", Json())) != userId)
        throw invalid();
    // The theme at the top level of the reply replaces whatever the user object carries, so the
    // returned QvUser agrees with the value checked above.
    user["profile_theme"] = parsed ? parsed->toJson() : Json();
    co_return QvUser::fromJson(user);
}

// A reply without an array is an error, while single rows that do not parse, or whose provider is
// not "custom", are skipped silently.
QCoro::Task<std::vector<GameActivityArtwork>> AccountFeatureApi::listGameArtwork()
{
    QCoro::Task<Json> sent = action(QStringLiteral("list_game_artwork"));
    const Json reply = co_await sent;
    const Json artworks = reply.value("artworks", Json());
    if (!artworks.is_array())
        throw QvApiException(QStringLiteral("Liste de visuels invalide."));
    std::vector<GameActivityArtwork> result;
    for (qsizetype i = 0; i < qsizetype(artworks.size()) && i < kArtworkListCap; ++i) {
        auto artwork = GameActivityArtwork::tryFromJson(artworks[size_t(i)]);
        if (artwork && artwork->provider() == QLatin1String("custom"))
            result.push_back(std::move(*artwork));
    }
    co_return result;
}

QCoro::Task<std::vector<GameActivityCatalogGame>> AccountFeatureApi::searchGameArtwork(QString query)
{
    const QString trimmedQuery = query.trimmed();
    // Counted in code points, not UTF-16 units: one emoji outside the basic plane has a QString
    // size of 2 but counts as 1 here, so alone it is refused.
    const qsizetype length = qv::codePointCount(trimmedQuery);
    if (length < 2 || length > 100)
        throw QvApiException(QStringLiteral("Saisissez entre 2 et 100 caractères."), 422);
    Json fields = Json::object();
    fields["query"] = af::text(trimmedQuery);
    QCoro::Task<Json> sent = action(QStringLiteral("search_game_artwork"), std::move(fields));
    const Json reply = co_await sent;
    const Json games = reply.value("games", Json());
    if (!games.is_array())
        throw QvApiException(QStringLiteral("Catalogue invalide."));
    std::vector<GameActivityCatalogGame> result;
    for (qsizetype i = 0; i < qsizetype(games.size()) && i < kCatalogResultCap; ++i) {
        if (auto game = GameActivityCatalogGame::tryFromJson(games[size_t(i)]))
            result.push_back(std::move(*game));
    }
    co_return result;
}

QCoro::Task<GameActivityArtwork> AccountFeatureApi::resolveGameArtwork(QString artworkKey)
{
    // The parsed key, not the caller's text, is used from here on, both in the request and in the
    // comparison with the reply.
    const std::optional<QString> key = GameActivityArtwork::parseArtworkKey(af::text(artworkKey));
    if (!key)
        throw QvApiException(QStringLiteral("Association de jeu invalide."), 422);
    Json fields = Json::object();
    fields["artwork_key"] = af::text(*key);
    QCoro::Task<Json> sent = action(QStringLiteral("resolve_game_artwork"), std::move(fields));
    const Json reply = co_await sent;
    auto artwork = GameActivityArtwork::tryFromJson(reply.value("artwork", Json()));
    // An artwork for another key is refused like an unreadable one, so the caller does not attach
    // the wrong pictures to a game.
    if (!artwork || artwork->artworkKey() != *key)
        throw QvApiException(QStringLiteral("Visuels du jeu invalides."));
    co_return std::move(*artwork);
}

QCoro::Task<void> AccountFeatureApi::deleteGameArtwork(QString artworkKey)
{
    const std::optional<QString> key = GameActivityArtwork::parseArtworkKey(af::text(artworkKey));
    // A valid key is not enough: only those starting with "custom:" may be deleted. The test runs
    // before the request, so a catalogue key does not reach the server from here.
    if (!key || !key->startsWith(QLatin1String("custom:")))
        throw QvApiException(QStringLiteral("Visuel personnel invalide."), 422);
    Json fields = Json::object();
    fields["artwork_key"] = af::text(*key);
    QCoro::Task<Json> sent = action(QStringLiteral("delete_game_artwork"), std::move(fields));
    co_await sent;
}

