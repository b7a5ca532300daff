/*
 * Turns account operations into named server actions: a method builds the JSON fields, sends them
 * through the ApiChannel, awaits the reply and reads it into a model or a list. Checks sit on both
 * sides. Several arguments are refused before anything is sent, and a reply without its expected
 * part throws rather than giving a half-filled model. Files take other routes: profile images post
 * a form straight through the transport, while screenshots and game artwork use the channel's own
 * upload and byte calls. The class keeps only a reference to the channel, which must therefore
 * outlive it.
 */
#include "services/api/account/account_api.h"

#include "l10n/translation_key.h"

#include "services/api/action_fields.h"
#include "services/api/transport/api_transport.h"
#include "services/api/transport/reply_readers.h"

#include "core/text_cut.h"
#include "core/whole_match.h"
#include "models/profile_connection.h"
#include "models/qv_models.h"
#include "models/theme_documents.h"

#include <QFileInfo>
#include <QUrlQuery>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Both caps limit how many received entries are looked at, not how many are accepted; the rest of
// a longer list is ignored.
constexpr qsizetype kArtworkListCap = 5;
constexpr qsizetype kCatalogResultCap = 30;

// An absent text is sent as an empty string, not as null.
Json optionalText(const std::optional<QString>& value) { return af::text(value.value_or(QString())); }

// Gives null when the reply has no "user", so callers need a single is_object test for both a
// missing and a malformed one.
Json userObject(const Json& reply)
{
    const auto found = reply.find("user");
    return found == reply.end() ? Json() : *found;
}

// 3 × 1024 × 1024 bytes, that is 3 MiB, applied to screenshots in both directions.
constexpr qint64 kBugReportScreenshotCap = 3'145'728;

// The id is the prefix followed by exactly 48 lowercase hexadecimal digits. Upload and download
// test against this same pattern, so an id returned by the one is accepted by the other.
const QRegularExpression& screenshotIdPattern()
{
    static const QRegularExpression pattern = qv::wholeRegex(QStringLiteral("bug-report-media:[a-f0-9]{48}"));
    return pattern;
}

const QString badAccountDiscordLink = QStringLiteral(QV_TR_KEY("Le serveur n’a pas fourni de lien Discord valide."));
const QString badAccountDiscordReply = QStringLiteral(QV_TR_KEY("La réponse Discord est invalide."));

QvUser discordUser(const qv::Json& reply)
{
    const auto user = reply.find("user");
    if (user == reply.end() || !user->is_object())
        throw QvApiException(badAccountDiscordReply);
    return QvUser::fromJson(*user);
}

} // namespace

QCoro::Task<Json> AccountApi::profile(qint64 profileId, std::optional<qint64> serverId)
{
    Json fields = Json::object();
    fields["profile_id"] = profileId;
    // An absent, zero or negative server id is left out of the request instead of being sent.
    if (serverId && *serverId > 0)
        fields["server_id"] = *serverId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("profile"), std::move(fields));
    const Json reply = co_await sent;
    // A missing profile becomes null here and fails the same test as one of the wrong type.
    const Json found = reply.value("profile", Json());
    if (!found.is_object())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Le profil demandé est indisponible.")));
    co_return found;
}

// Connections and the live-stream switch are sent only when asked for; the other fields go out on
// every call, so `edited` must be a complete user and not just the changes. It is taken by value
// because it is read again after the await, when the caller's own object may be gone. The card
// theme is not among the fields: setProfileTheme sends that one.
QCoro::Task<QvUser> AccountApi::updateProfile(QvUser edited, std::optional<QString> currentPassword,
                                             bool includeConnections, bool includeLiveStream)
{
    Json fields = Json::object();
    fields["username"] = af::trimmed(edited.username());
    fields["email"] = af::trimmed(edited.email());
    fields["bio"] = optionalText(edited.bio());
    fields["pronouns"] = optionalText(edited.pronouns());
    fields["profile_links"] = af::texts(edited.profileLinks());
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
    // Null means that no password was given, which stays distinct from an empty one.
    fields["current_password"] = currentPassword ? af::text(*currentPassword) : Json();
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_profile"), std::move(fields));
    const Json reply = co_await sent;
    Json user = userObject(reply);
    // A missing user raises QvTypeError here, where the other operations raise QvApiException.
    if (!user.is_object())
        throw QvTypeError(QStringLiteral("user"), "Map");
    // The server may leave the card theme out of its answer; the edited one then stands.
    if (!user.contains("profile_theme"))
        user["profile_theme"] = edited.profileTheme() ? edited.profileTheme()->toJson() : Json();
    // Only an absent theme key brings back the edited theme; a null sent by the server stays null.
    co_return QvUser::fromJson(user);
}

// The reply is awaited but its content is not read; the same holds for the other operations that
// return nothing.
QCoro::Task<void> AccountApi::setPresence(QString status)
{
    Json fields = Json::object();
    fields["presence_status"] = af::text(status);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_presence_status"), std::move(fields));
    co_await sent;
}

// A blank name sends just an empty activity: the artwork key and app id are then ignored, even
// malformed ones. With a name, an argument that was given but can't be parsed is refused before
// sending, whereas one not given is simply left out.
QCoro::Task<QvUser> AccountApi::setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                               std::optional<Json> steamAppId)
{
    const QString name = activity.value_or(QString()).trimmed();
    const std::optional<QString> key =
        artworkKey ? GameActivityArtwork::parseArtworkKey(af::text(*artworkKey)) : std::nullopt;
    const std::optional<qint64> appId =
        steamAppId ? GameActivityArtwork::parseSteamAppId(*steamAppId) : std::nullopt;
    if (!name.isEmpty()) {
        if (artworkKey && !key)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Association de jeu invalide.")), 422);
        if (steamAppId && !appId)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Identifiant de jeu Steam invalide.")));
    }
    Json fields = Json::object();
    fields["activity"] = af::text(name);
    // When both are valid the artwork key wins: the app id is checked but not sent.
    if (!name.isEmpty()) {
        // A personal or catalogue artwork and a Steam app id never go together.
        if (key)
            fields["artwork_key"] = af::text(*key);
        else if (appId)
            fields["steam_app_id"] = *appId;
    }
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("set_game_activity"), std::move(fields));
    const Json reply = co_await sent;
    const Json user = userObject(reply);
    if (!user.is_object())
        throw QvApiException(QStringLiteral(QV_TR_KEY("La réponse de l’activité est invalide.")));
    co_return QvUser::fromJson(user);
}

// The action name goes to the server as given, so the caller decides what happens to this user;
// nothing here restricts it.
QCoro::Task<void> AccountApi::friendAction(QString actionName, qint64 userId)
{
    Json fields = Json::object();
    fields["user_id"] = userId;
    QCoro::Task<Json> sent = _channel.action(actionName, std::move(fields));
    co_await sent;
}

QCoro::Task<void> AccountApi::sendFriendRequestByUsername(QString username)
{
    Json fields = Json::object();
    fields["username"] = af::trimmed(username);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("friend_request"), std::move(fields));
    co_await sent;
}

// Reason and details are trimmed, the target type is sent as it is. Without details an empty text
// is still sent.
QCoro::Task<void> AccountApi::createReport(QString reason, qint64 targetId, QString targetType, QString details)
{
    Json fields = Json::object();
    fields["target_type"] = af::text(targetType);
    fields["target_id"] = targetId;
    fields["reason"] = af::trimmed(reason);
    fields["details"] = af::trimmed(details);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_report"), std::move(fields));
    co_await sent;
}

QCoro::Task<Json> AccountApi::globalSearch(QString query)
{
    Json fields = Json::object();
    fields["query"] = af::trimmed(query);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("global_search"), std::move(fields));
    const Json reply = co_await sent;
    // Built afresh so that the four keys are present with a list under each, whatever the reply
    // left out. A caller can walk them without testing, and other keys of the reply are dropped.
    Json result = Json::object();
    for (const char* key : {"messages", "members", "posts", "gallery"}) {
        Json list = Json::array();
        for (Json& row : qv::api::maps(reply.value(key, Json())))
            list.push_back(std::move(row));
        result[key] = std::move(list);
    }
    co_return result;
}

// Only a literal true counts as available, and the theme is not read otherwise. When available,
// the reply must carry the theme key: null means the member has no theme, and a value that can't
// be parsed is an error, not a missing theme.
QCoro::Task<QvProfileThemeStatus> AccountApi::profileThemeStatus()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("profile_theme_status"));
    const Json reply = co_await sent;
    QvProfileThemeStatus status;
    const Json available = reply.value("available", Json());
    status.available = available.is_boolean() && available.get<bool>();
    if (status.available) {
        const auto found = reply.find("profile_theme");
        if (found == reply.end())
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le thème de profil reçu est invalide.")));
        if (!found->is_null()) {
            status.profileTheme = QvProfileTheme::tryParse(*found);
            if (!status.profileTheme)
                throw QvApiException(QStringLiteral(QV_TR_KEY("Le thème de profil reçu est invalide.")));
        }
    }
    co_return status;
}

// No theme is sent as an explicit null. The reply must confirm both the theme, null or parseable,
// and the member.
QCoro::Task<QvUser> AccountApi::setProfileTheme(std::optional<QvProfileTheme> theme, qint64 userId)
{
    Json fields = Json::object();
    fields["expected_user_id"] = userId;
    fields["profile_theme"] = theme ? theme->toJson() : Json();
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("set_profile_theme"), std::move(fields));
    const Json reply = co_await sent;
    const auto invalid = [] { return QvApiException(QStringLiteral(QV_TR_KEY("La réponse du thème de profil est invalide."))); };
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
    // A reply about another member is refused: asked for 42, a user with id 43 throws.
    if (!user.is_object() || qvInt(user.value("id", Json())) != userId)
        throw invalid();
    // The theme beside the user replaces whatever the user object carried, so the returned model
    // holds the one checked above.
    user["profile_theme"] = parsed ? parsed->toJson() : Json();
    co_return QvUser::fromJson(user);
}

QCoro::Task<std::vector<GameActivityArtwork>> AccountApi::listGameArtwork()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("list_game_artwork"));
    const Json reply = co_await sent;
    const Json artworks = reply.value("artworks", Json());
    if (!artworks.is_array())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Liste de visuels invalide.")));
    std::vector<GameActivityArtwork> result;
    // The position counts, not the number kept: of eight entries received, the last three are not
    // examined, and if the second is not "custom" at most four come back. Unreadable entries are
    // skipped without an error.
    for (qsizetype i = 0; i < qsizetype(artworks.size()) && i < kArtworkListCap; ++i) {
        auto artwork = GameActivityArtwork::tryFromJson(artworks[size_t(i)]);
        if (artwork && artwork->provider() == QLatin1String("custom"))
            result.push_back(std::move(*artwork));
    }
    co_return result;
}

QCoro::Task<std::vector<GameActivityCatalogGame>> AccountApi::searchGameArtwork(QString query)
{
    const QString trimmedQuery = query.trimmed();
    // The limits apply to the trimmed text and count code points rather than UTF-16 units, so a
    // single emoji stored as two units has length 1 and is refused.
    const qsizetype length = qv::codePointCount(trimmedQuery);
    if (length < 2 || length > 100)
        throw QvApiException(QStringLiteral(QV_TR_KEY("Saisissez entre 2 et 100 caractères.")), 422);
    Json fields = Json::object();
    fields["query"] = af::text(trimmedQuery);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("search_game_artwork"), std::move(fields));
    const Json reply = co_await sent;
    const Json games = reply.value("games", Json());
    if (!games.is_array())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Catalogue invalide.")));
    std::vector<GameActivityCatalogGame> result;
    // Unreadable games are skipped, so an empty result may also come from a list that had entries.
    for (qsizetype i = 0; i < qsizetype(games.size()) && i < kCatalogResultCap; ++i) {
        if (auto game = GameActivityCatalogGame::tryFromJson(games[size_t(i)]))
            result.push_back(std::move(*game));
    }
    co_return result;
}

// The parsed key, not the raw argument, is sent and then compared with the answer, so artwork that
// belongs to another key is refused.
QCoro::Task<GameActivityArtwork> AccountApi::resolveGameArtwork(QString artworkKey)
{
    const std::optional<QString> key = GameActivityArtwork::parseArtworkKey(af::text(artworkKey));
    if (!key)
        throw QvApiException(QStringLiteral(QV_TR_KEY("Association de jeu invalide.")), 422);
    Json fields = Json::object();
    fields["artwork_key"] = af::text(*key);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("resolve_game_artwork"), std::move(fields));
    const Json reply = co_await sent;
    auto artwork = GameActivityArtwork::tryFromJson(reply.value("artwork", Json()));
    if (!artwork || artwork->artworkKey() != *key)
        throw QvApiException(QStringLiteral(QV_TR_KEY("Visuels du jeu invalides.")));
    co_return std::move(*artwork);
}

QCoro::Task<void> AccountApi::deleteGameArtwork(QString artworkKey)
{
    const std::optional<QString> key = GameActivityArtwork::parseArtworkKey(af::text(artworkKey));
    // A well-formed key is not enough: it must also start with "custom:", so a catalogue key is
    // refused before any request.
    if (!key || !key->startsWith(QLatin1String("custom:")))
        throw QvApiException(QStringLiteral(QV_TR_KEY("Visuel personnel invalide.")), 422);
    Json fields = Json::object();
    fields["artwork_key"] = af::text(*key);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_game_artwork"), std::move(fields));
    co_await sent;
}

// Gives the caller the address to open; the account is not linked yet when this returns.
QCoro::Task<QUrl> AccountApi::startNativeDiscordLink()
{
    const qv::Json reply = co_await _channel.action(QStringLiteral("native_discord_link"));
    const auto url = qv::api::browserAddress(reply);
    if (!url)
        throw QvApiException(badAccountDiscordLink);
    co_return *url;
}

QCoro::Task<QvUser> AccountApi::unlinkDiscord()
{
    const qv::Json reply = co_await _channel.action(QStringLiteral("unlink_discord"));
    co_return discordUser(reply);
}

QCoro::Task<QvUser> AccountApi::uploadProfileMedia(QString filePath, bool avatar)
{
    // Its own request: no continuation, no session test and no re-send after 419.
    MultipartForm form;
    // This form bypasses the channel's action call, so the CSRF token has to be added by hand as a
    // field.
    ApiTransport& transport = _channel.transport();
    form.addField(QStringLiteral("csrf"), transport.csrfToken().toUtf8());
    form.addField(QStringLiteral("kind"), avatar ? QByteArray("avatar") : QByteArray("banner"));
    form.addFilePath(QStringLiteral("image"), filePath, QFileInfo(filePath).fileName());
    QCoro::Task<ApiTransport::FormReply> sent = transport.postUploadForm(std::move(form), QStringLiteral(QV_TR_KEY("Impossible d’envoyer l’image de profil.")));
    const ApiTransport::FormReply reply = co_await sent;
    // A reply without a status counts as 500 and so fails. The exception below still carries the
    // original, unset status, which lets the caller tell it from a real 500.
    const int status = reply.status.value_or(500);
    if (status >= 200 && status <= 299) {
        const auto user = reply.body.find("user");
        if (user == reply.body.end() || !user->is_object())
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le serveur n’a pas retourné le profil.")));
        co_return QvUser::fromJson(*user);
    }
    // The fallback text serves when errorOr finds no message in the body.
    throw QvApiException(qv::api::errorOr(reply.body, QStringLiteral(QV_TR_KEY("L’envoi de l’image a échoué."))), reply.status);
}

QCoro::Task<QByteArray> AccountApi::bugReportScreenshotBytes(QString screenshotId)
{
    // This test must come first: it guarantees the colon on which the id is cut below, and that
    // only hexadecimal digits reach the query.
    if (!qv::wholeMatch(screenshotIdPattern(), screenshotId))
        throw QvApiException(QStringLiteral(QV_TR_KEY("Capture invalide.")), 422);
    // Resolved as a relative address, so the base must end with a slash or its last path segment
    // is replaced.
    QUrl address = _channel.transport().baseUri().resolved(QUrl(QStringLiteral("api/bug-report-media.php")));
    QUrlQuery query;
    // Only the 48 digits after the colon are sent, without the prefix.
    query.addQueryItem(QStringLiteral("id"), screenshotId.mid(screenshotId.lastIndexOf(QLatin1Char(':')) + 1));
    address.setQuery(query);
    QCoro::Task<QByteArray> sent = _channel.featureBytes(address, kBugReportScreenshotCap);
    co_return co_await sent;
}

QCoro::Task<QString> AccountApi::uploadBugReportScreenshot(QString filePath)
{
    QCoro::Task<Json> sent = _channel.featureUpload(QStringLiteral("bug-report-media.php"), filePath, Json::object(),
                                            kBugReportScreenshotCap);
    const Json reply = co_await sent;
    const auto path = reply.find("screenshot_path");
    // Despite its key, the value must be an id in the full prefixed form, not a path. Anything
    // else falls through to the exception, so a returned id can go straight to
    // bugReportScreenshotBytes.
    if (path != reply.end() && path->is_string()) {
        const QString id = qv::toQString(*path);
        if (qv::wholeMatch(screenshotIdPattern(), id))
            co_return id;
    }
    throw QvApiException(QStringLiteral(QV_TR_KEY("La capture n’a pas été confirmée par le serveur.")));
}

// Passes everything on to the channel, with no check of the title or the files here.
QCoro::Task<GameActivityArtwork> AccountApi::uploadGameArtwork(QString title, std::optional<QString> iconPath,
                                                               std::optional<QString> bannerPath)
{
    co_return co_await _channel.gameArtworkUpload(std::move(title), std::move(iconPath), std::move(bannerPath));
}
