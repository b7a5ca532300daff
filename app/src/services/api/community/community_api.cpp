/*
 * Turns community operations into named server actions: a method packs its arguments into a Json
 * object, sends it through the channel, awaits the reply and hands back the part the caller needs.
 * That part is a list found under one key, the whole reply as a map, or nothing. Media goes
 * through the channel's upload and yields a string, except for gallery images, which are posted as
 * a hand-built form straight through the transport. Nothing is cached between calls. Parameters
 * are taken by value because a coroutine can still be suspended after the caller's own variables
 * are gone.
 */
#include "services/api/community/community_api.h"

#include "l10n/translation_key.h"

#include "services/api/action_fields.h"
#include "services/api/transport/api_transport.h"

#include <QFileInfo>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Builds the exception without throwing it, so the throw stays visible at the call site. Status
// 422 is set locally, before any request is made, which lets callers handle it like a refusal from
// the server.
QvApiException audienceWithoutServer()
{
    return QvApiException(QStringLiteral(QV_TR_KEY("Sélectionnez au moins un serveur.")), 422);
}

// The audience is rebuilt from the caller's map rather than copied, so only the known visibilities and
// positive, distinct server ids reach the server.
void appendAudience(Json& fields, const Json& source)
{
    const Json audience = QvContentAudience::fromJson(source).toJson();
    // The fallbacks apply when the rebuilt audience lacks a key, so both keys are written in every
    // case: friends for the visibility and an empty array for the servers.
    fields["visibility"] = audience.value("visibility", Json("friends"));
    fields["audience_server_ids"] = audience.value("audience_server_ids", Json::array());
}

// Writes all six text keys whatever the source holds, with an empty string as the fallback. An
// update uses this as well, so its caller has to pass the complete set of texts and not just the
// changed ones.
void appendAdvertisementTexts(Json& fields, const Json& source)
{
    for (const char* key : {"title", "description", "body", "link_url", "icon_path", "banner_path"})
        fields[key] = af::valueOr(source, key, Json(""));
}

} // namespace

QCoro::Task<CommunityApi::MapList> CommunityApi::stories()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("stories"));
    const Json reply = co_await sent;
    // The list sits under a key of the reply. If that key is missing, a null Json is what gets
    // converted.
    co_return qv::api::maps(reply.value("stories", Json()));
}

// The visibility and the server ids are sent as given, with no local validity check, unlike the
// gallery methods. The returned list is read from the creation reply itself, so no separate
// stories request is made here.
QCoro::Task<CommunityApi::MapList> CommunityApi::createStory(QList<qint64> audienceServerIds, QString body,
                                                       std::optional<QString> mediaPath, QString visibility)
{
    Json fields = Json::object();
    fields["body"] = af::text(body);
    fields["visibility"] = af::text(visibility);
    fields["audience_server_ids"] = af::ids(audienceServerIds);
    // A missing path and an empty one are treated alike: media_path is left out. The optional has
    // to be tested first, since it may not be dereferenced when it holds nothing.
    if (mediaPath && !mediaPath->isEmpty())
        fields["media_path"] = af::text(*mediaPath);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_story"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("stories", Json()));
}

QCoro::Task<CommunityApi::MapList> CommunityApi::deleteStory(qint64 storyId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_story"), std::move(fields));
    const Json reply = co_await sent;
    // The reply to the deletion carries the list to show next, as it does for creating, reacting
    // and viewing.
    co_return qv::api::maps(reply.value("stories", Json()));
}

// Returns the whole reply as one map instead of a single list, so whatever the server puts beside
// the viewers stays available to the caller.
QCoro::Task<Json> CommunityApi::storyViewers(qint64 storyId, std::optional<qint64> beforeViewerId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    // Without a cursor the key is left out altogether instead of being sent as 0 or null.
    if (beforeViewerId)
        fields["before_viewer_id"] = *beforeViewerId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("story_viewers"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

QCoro::Task<void> CommunityApi::replyToStory(qint64 storyId, QString body)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    fields["body"] = af::text(body);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("reply_to_story"), std::move(fields));
    // The reply is dropped, but the await is still needed: it holds this coroutine until the
    // action ends and lets an exception from it reach the caller.
    co_await sent;
}

QCoro::Task<CommunityApi::MapList> CommunityApi::toggleStoryReaction(qint64 storyId, QString emoji)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    fields["emoji"] = af::text(emoji);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("toggle_story_reaction"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("stories", Json()));
}

QCoro::Task<CommunityApi::MapList> CommunityApi::recordStoryView(qint64 storyId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("story_view"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("stories", Json()));
}

QCoro::Task<CommunityApi::MapList> CommunityApi::gallery()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("gallery"));
    const Json reply = co_await sent;
    // The reply key does not always match the action name: gallery answers under images,
    // advertisements under posts, community_events under events and directory under members.
    co_return qv::api::maps(reply.value("images", Json()));
}

// Passing nullopt changes the caption alone, as neither audience key is then sent. An audience
// that is present but invalid throws before any request; since this is a coroutine, the caller
// sees that when awaiting the task.
QCoro::Task<void> CommunityApi::updateGalleryImage(qint64 imageId, QString caption,
                                                std::optional<QvContentAudience> audience)
{
    if (audience && !audience->isValid())
        throw audienceWithoutServer();
    Json fields = Json::object();
    fields["image_id"] = imageId;
    fields["caption"] = af::trimmed(caption);
    // Visibility and server ids go together or not at all, so the request never holds one without
    // the other.
    if (audience) {
        const Json wire = audience->toJson();
        fields["visibility"] = wire.value("visibility", Json("friends"));
        fields["audience_server_ids"] = wire.value("audience_server_ids", Json::array());
    }
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_gallery_image"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CommunityApi::deleteGalleryImage(qint64 imageId)
{
    Json fields = Json::object();
    fields["image_id"] = imageId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_gallery_image"), std::move(fields));
    co_await sent;
}

QCoro::Task<CommunityApi::MapList> CommunityApi::advertisements()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("advertisements"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("posts", Json()));
}

// The audience is always sent here, unlike in an update: an advertisement map without one still
// produces a visibility and a server list.
QCoro::Task<void> CommunityApi::createAdvertisement(Json advertisement)
{
    Json fields = Json::object();
    appendAdvertisementTexts(fields, advertisement);
    appendAudience(fields, advertisement);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_advertisement"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CommunityApi::updateAdvertisement(qint64 advertisementId, Json advertisement)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    appendAdvertisementTexts(fields, advertisement);
    // The visibility key decides whether the audience is touched. A map holding just
    // audience_server_ids sends no audience at all, so a caller changing the servers must include
    // the visibility too.
    if (advertisement.is_object() && advertisement.contains("visibility"))
        appendAudience(fields, advertisement);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("update_advertisement"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CommunityApi::deleteAdvertisement(qint64 advertisementId)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_advertisement"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> CommunityApi::recordAdvertisementView(qint64 advertisementId)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("advertisement_view"), std::move(fields));
    co_await sent;
}

QCoro::Task<CommunityApi::MapList> CommunityApi::communityEvents()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("community_events"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("events", Json()));
}

// Serves both creation and editing, with eventId as the switch. With eventId 12 the request
// carries event_id 12, goes to update_community_event and drops any client_request_id; with
// nullopt there is no event_id and it goes to create_community_event.
QCoro::Task<CommunityApi::MapList> CommunityApi::saveCommunityEvent(Json event, std::optional<qint64> eventId)
{
    Json fields = Json::object();
    if (eventId)
        fields["event_id"] = *eventId;
    // Only present when the caller chose a server (the server workspace is on).
    if (event.is_object() && event.contains("server_id"))
        fields["server_id"] = event["server_id"];
    // These keys are written even when the caller left them out, with an empty string as the
    // fallback, so an edit must supply the full event.
    for (const char* key : {"title", "description", "location", "starts_at", "ends_at"})
        fields[key] = af::valueOr(event, key, Json(""));
    // The fallback is the number 0, not an empty string, because this field is a numeric id.
    fields["voice_channel_id"] = af::valueOr(event, "voice_channel_id", Json(0));
    for (const char* key : {"icon_path", "banner_path"})
        fields[key] = af::valueOr(event, key, Json(""));
    // The editor's one id for every attempt at a creation, so that a retry does not make the event twice.
    if (!eventId && event.is_object() && event.contains("client_request_id"))
        fields["client_request_id"] = event["client_request_id"];
    const QString name = eventId ? QStringLiteral("update_community_event") : QStringLiteral("create_community_event");
    QCoro::Task<Json> sent = _channel.action(name, std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("events", Json()));
}

QCoro::Task<CommunityApi::MapList> CommunityApi::deleteCommunityEvent(qint64 eventId)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("events", Json()));
}

// The reminder value is passed on as given, 0 included; no range is applied here.
QCoro::Task<CommunityApi::MapList> CommunityApi::joinCommunityEvent(qint64 eventId, qint64 reminderMinutes)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    fields["reminder_minutes"] = reminderMinutes;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("join_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("events", Json()));
}

QCoro::Task<CommunityApi::MapList> CommunityApi::leaveCommunityEvent(qint64 eventId)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("leave_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("events", Json()));
}

QCoro::Task<Json> CommunityApi::communityTeams()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("community_teams"));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

QCoro::Task<Json> CommunityApi::saveCommunityTeam(Json team)
{
    // The map is forwarded whole, whereas events and advertisements are copied key by key, so any
    // extra key the caller adds is sent too. Anything that is not an object becomes an empty
    // object.
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("save_community_team"), team.is_object() ? team : Json::object());
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

// Team ids are strings, unlike the numeric ids used for stories, images and events.
QCoro::Task<Json> CommunityApi::deleteCommunityTeam(QString teamId)
{
    Json fields = Json::object();
    fields["team_id"] = af::text(teamId);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("delete_community_team"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

// The request holds the answers and no team id, so it does not say which team is joined; leaving
// sends no fields at all.
QCoro::Task<Json> CommunityApi::joinCommunityTeam(QStringList answers)
{
    Json fields = Json::object();
    fields["answers"] = af::texts(answers);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("join_community_team"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

QCoro::Task<Json> CommunityApi::leaveCommunityTeam()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("leave_community_team"));
    const Json reply = co_await sent;
    co_return qv::api::map(reply);
}

QCoro::Task<CommunityApi::MapList> CommunityApi::directory()
{
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("directory"));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("members", Json()));
}

// Uploads the file and returns a string; no story exists until createStory is called separately.
QCoro::Task<QString> CommunityApi::uploadStoryMedia(QString filePath)
{
    QCoro::Task<QString> sent = _channel.upload(QStringLiteral("story_media"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

// Unlike the other uploads this one also publishes, so caption and audience travel in the same
// form as the file. The audience is mandatory and is checked before the form is built.
QCoro::Task<void> CommunityApi::uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience)
{
    if (!audience.isValid())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Sélectionnez au moins un serveur.")), 422);
    const Json wire = audience.toJson();
    // Published in this one request: no member id, continuation, re-sign-in or confirmation here.
    MultipartForm form;
    ApiTransport& transport = _channel.transport();
    // The form bypasses the channel's upload, so the token and the kind have to be added by hand
    // here.
    form.addField(QStringLiteral("csrf"), transport.csrfToken().toUtf8());
    form.addField(QStringLiteral("kind"), QByteArray("gallery"));
    // Surrounding spaces are removed, so a caption made up of spaces is sent as an empty field.
    form.addField(QStringLiteral("caption"), caption.trimmed().toUtf8());
    form.addField(QStringLiteral("visibility"), audience.visibility.toUtf8());
    // A form field holds bytes, not a list, so the ids are written as JSON text such as [3,8].
    form.addField(QStringLiteral("audience_server_ids"),
                  qv::dumpJson(wire.value("audience_server_ids", Json::array())));
    // The name given for the file is its last path component: /tmp/photos/cat.png is announced as
    // cat.png, without the local folders.
    form.addFilePath(QStringLiteral("image"), filePath, QFileInfo(filePath).fileName());
    QCoro::Task<ApiTransport::FormReply> sent = transport.postUploadForm(std::move(form), QStringLiteral(QV_TR_KEY("Impossible de publier l’image.")));
    const ApiTransport::FormReply reply = co_await sent;
    // A reply without a status counts as 500 and therefore fails the check below. Status 204
    // passes, while 302 throws. The exception carries the original optional, so a caller can still
    // tell a missing status from a real 500.
    const int status = reply.status.value_or(500);
    if (status < 200 || status > 299)
        throw QvApiException(qv::api::errorOr(reply.body, QStringLiteral(QV_TR_KEY("La publication a échoué."))), reply.status);
}

// The flag changes only the upload kind; the returned string has to be passed on by the caller, as
// no advertisement is changed here.
QCoro::Task<QString> CommunityApi::uploadAdvertisementMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _channel.upload(banner ? QStringLiteral("advertisement_banner") : QStringLiteral("advertisement_icon"), filePath,
                QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> CommunityApi::uploadCommunityEventMedia(QString filePath, bool banner)
{
    QCoro::Task<QString> sent =
        _channel.upload(banner ? QStringLiteral("event_banner") : QStringLiteral("event_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

QCoro::Task<QString> CommunityApi::uploadCommunityTeamIcon(QString filePath)
{
    QCoro::Task<QString> sent = _channel.upload(QStringLiteral("team_icon"), filePath, QStringLiteral("image"));
    co_return co_await sent;
}

// The flag selects the kind and the last name argument together: voice_entrance_audio goes with
// file, server_tag_icon with image. Both choices must stay in step when a kind is added.
QCoro::Task<QString> CommunityApi::uploadCommunityMedia(QString filePath, bool entranceSound, qint64 ownerUserId)
{
    Json fields = Json::object();
    // The expected owner is sent along with the file, so the request itself states which account
    // the upload is meant for.
    fields["expected_user_id"] = ownerUserId;
    UploadOptions options = uploadWithFields(std::move(fields));
    // The upload stops when the member signs out or changes account meanwhile.
    options.shouldContinue = _channel.transport().sameSession();
    QCoro::Task<QString> sent =
        _channel.upload(entranceSound ? QStringLiteral("voice_entrance_audio") : QStringLiteral("server_tag_icon"), filePath,
                entranceSound ? QStringLiteral("file") : QStringLiteral("image"), std::move(options));
    co_return co_await sent;
}
