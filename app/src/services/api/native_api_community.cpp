// Community content: stories, the gallery, advertisements, community events and teams, and the member
// directory. Every row stays a string-keyed map that the screens read.

#include "services/api/native_api.h"
#include "services/api/action_fields.h"

#include "models/content_audience.h"

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Returns the exception instead of throwing it, so the throw stays visible at the call site. The
// 422 marks input refused here, before a request is made.
QvApiException audienceWithoutServer()
{
    return QvApiException(QStringLiteral("Sélectionnez au moins un serveur."), 422);
}

// The audience is rebuilt from the caller's map rather than copied, so only the known visibilities and
// positive, distinct server ids reach the server.
void appendAudience(Json& fields, const Json& source)
{
    // The defaults apply only if the rebuilt map lacks a key: "friends" for the visibility and an
    // empty list for the servers.
    const Json audience = QvContentAudience::fromJson(source).toJson();
    fields["visibility"] = audience.value("visibility", Json("friends"));
    fields["audience_server_ids"] = audience.value("audience_server_ids", Json::array());
}

// All six keys are written each time, with empty text for those the source lacks. An update made
// from a map with only a title therefore sends five blanks, so callers should pass the complete
// set.
void appendAdvertisementTexts(Json& fields, const Json& source)
{
    for (const char* key : {"title", "description", "body", "link_url", "icon_path", "banner_path"})
        fields[key] = af::valueOr(source, key, Json(""));
}

} // namespace

QCoro::Task<NativeApi::MapList> NativeApi::stories()
{
    QCoro::Task<Json> sent = action(QStringLiteral("stories"));
    const Json reply = co_await sent;
    co_return _maps(reply.value("stories", Json()));
}

// Visibility and server ids are sent as given, without the rebuild that appendAudience does for
// advertisements. The result is the story list from the reply, which the caller can show in place
// of its old one.
QCoro::Task<NativeApi::MapList> NativeApi::createStory(QList<qint64> audienceServerIds, QString body,
                                                       std::optional<QString> mediaPath, QString visibility)
{
    Json fields = Json::object();
    fields["body"] = af::text(body);
    fields["visibility"] = af::text(visibility);
    fields["audience_server_ids"] = af::ids(audienceServerIds);
    // An empty path is treated like an unset one, so the key is present only when there is a
    // medium to attach.
    if (mediaPath && !mediaPath->isEmpty())
        fields["media_path"] = af::text(*mediaPath);
    QCoro::Task<Json> sent = action(QStringLiteral("create_story"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("stories", Json()));
}

QCoro::Task<NativeApi::MapList> NativeApi::deleteStory(qint64 storyId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    QCoro::Task<Json> sent = action(QStringLiteral("delete_story"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("stories", Json()));
}

// The bound is sent whenever it is set, even if it is 0. The whole reply map is returned, not a
// single list, so that any values beside the rows stay available to the screen.
QCoro::Task<Json> NativeApi::storyViewers(qint64 storyId, std::optional<qint64> beforeViewerId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    if (beforeViewerId)
        fields["before_viewer_id"] = *beforeViewerId;
    QCoro::Task<Json> sent = action(QStringLiteral("story_viewers"), std::move(fields));
    const Json reply = co_await sent;
    co_return _map(reply);
}

// Unlike the other calls that change a story, this one returns nothing: the reply is awaited only
// so that a failure reaches the caller.
QCoro::Task<void> NativeApi::replyToStory(qint64 storyId, QString body)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    fields["body"] = af::text(body);
    QCoro::Task<Json> sent = action(QStringLiteral("reply_to_story"), std::move(fields));
    co_await sent;
}

// No on or off value is sent, so the caller learns whether the reaction is now set from the
// returned stories. Sending the call again is not a harmless repeat.
QCoro::Task<NativeApi::MapList> NativeApi::toggleStoryReaction(qint64 storyId, QString emoji)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    fields["emoji"] = af::text(emoji);
    QCoro::Task<Json> sent = action(QStringLiteral("toggle_story_reaction"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("stories", Json()));
}

// Returns the refreshed stories, whereas recordAdvertisementView discards its reply.
QCoro::Task<NativeApi::MapList> NativeApi::recordStoryView(qint64 storyId)
{
    Json fields = Json::object();
    fields["story_id"] = storyId;
    QCoro::Task<Json> sent = action(QStringLiteral("story_view"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("stories", Json()));
}

QCoro::Task<NativeApi::MapList> NativeApi::gallery()
{
    QCoro::Task<Json> sent = action(QStringLiteral("gallery"));
    const Json reply = co_await sent;
    // The rows are under "images", not under the name of the action. With a wrong key the lookup
    // would only yield null, without a message that points to the mistake.
    co_return _maps(reply.value("images", Json()));
}

// An unset audience means that only the caption is edited: both audience keys stay out of the
// request. A set one must be valid, and this is tested before anything is sent.
QCoro::Task<void> NativeApi::updateGalleryImage(qint64 imageId, QString caption,
                                                std::optional<QvContentAudience> audience)
{
    if (audience && !audience->isValid())
        throw audienceWithoutServer();
    Json fields = Json::object();
    fields["image_id"] = imageId;
    fields["caption"] = af::trimmed(caption);
    if (audience) {
        // Visibility and server ids are taken from the same converted map and sent together, so
        // one does not go out without the other.
        const Json wire = audience->toJson();
        fields["visibility"] = wire.value("visibility", Json("friends"));
        fields["audience_server_ids"] = wire.value("audience_server_ids", Json::array());
    }
    QCoro::Task<Json> sent = action(QStringLiteral("update_gallery_image"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::deleteGalleryImage(qint64 imageId)
{
    Json fields = Json::object();
    fields["image_id"] = imageId;
    QCoro::Task<Json> sent = action(QStringLiteral("delete_gallery_image"), std::move(fields));
    co_await sent;
}

QCoro::Task<NativeApi::MapList> NativeApi::advertisements()
{
    QCoro::Task<Json> sent = action(QStringLiteral("advertisements"));
    const Json reply = co_await sent;
    // The advertisement rows arrive under "posts".
    co_return _maps(reply.value("posts", Json()));
}

// The audience is added even when the caller's map holds none, in contrast to updateAdvertisement.
// What then applies is whatever QvContentAudience::fromJson makes of such a map.
QCoro::Task<void> NativeApi::createAdvertisement(Json advertisement)
{
    Json fields = Json::object();
    appendAdvertisementTexts(fields, advertisement);
    appendAudience(fields, advertisement);
    QCoro::Task<Json> sent = action(QStringLiteral("create_advertisement"), std::move(fields));
    co_await sent;
}

// The texts are replaced as a complete set, while the audience is optional. A map that lacks
// "visibility" sends no audience at all.
QCoro::Task<void> NativeApi::updateAdvertisement(qint64 advertisementId, Json advertisement)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    appendAdvertisementTexts(fields, advertisement);
    // "visibility" is the only key tested: a map that holds just "audience_server_ids" does not
    // have its ids sent.
    if (advertisement.is_object() && advertisement.contains("visibility"))
        appendAudience(fields, advertisement);
    QCoro::Task<Json> sent = action(QStringLiteral("update_advertisement"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::deleteAdvertisement(qint64 advertisementId)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    QCoro::Task<Json> sent = action(QStringLiteral("delete_advertisement"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::recordAdvertisementView(qint64 advertisementId)
{
    Json fields = Json::object();
    fields["advertisement_id"] = advertisementId;
    QCoro::Task<Json> sent = action(QStringLiteral("advertisement_view"), std::move(fields));
    co_await sent;
}

QCoro::Task<NativeApi::MapList> NativeApi::communityEvents()
{
    QCoro::Task<Json> sent = action(QStringLiteral("community_events"));
    const Json reply = co_await sent;
    co_return _maps(reply.value("events", Json()));
}

// One method serves both creating and editing. A set event id adds the id field here and selects
// the update action further down, and these two choices have to stay in step.
QCoro::Task<NativeApi::MapList> NativeApi::saveCommunityEvent(Json event, std::optional<qint64> eventId)
{
    Json fields = Json::object();
    if (eventId)
        fields["event_id"] = *eventId;
    // Only present when the caller chose a server (the server workspace is on).
    if (event.is_object() && event.contains("server_id"))
        fields["server_id"] = event["server_id"];
    // Absent texts are sent as empty strings, so an edit also has to pass the values that did not
    // change.
    for (const char* key : {"title", "description", "location", "starts_at", "ends_at"})
        fields[key] = af::valueOr(event, key, Json(""));
    // Kept apart from the loops because its fallback is the number 0 and not empty text.
    fields["voice_channel_id"] = af::valueOr(event, "voice_channel_id", Json(0));
    for (const char* key : {"icon_path", "banner_path"})
        fields[key] = af::valueOr(event, key, Json(""));
    // The test is whether an id was passed, not its value, so an id of 0 also selects the update.
    const QString name = eventId ? QStringLiteral("update_community_event") : QStringLiteral("create_community_event");
    QCoro::Task<Json> sent = action(name, std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("events", Json()));
}

QCoro::Task<NativeApi::MapList> NativeApi::deleteCommunityEvent(qint64 eventId)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    QCoro::Task<Json> sent = action(QStringLiteral("delete_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("events", Json()));
}

// The reminder is part of every join request; there is no way here to leave it out. As with the
// other event calls, the refreshed list comes back.
QCoro::Task<NativeApi::MapList> NativeApi::joinCommunityEvent(qint64 eventId, qint64 reminderMinutes)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    fields["reminder_minutes"] = reminderMinutes;
    QCoro::Task<Json> sent = action(QStringLiteral("join_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("events", Json()));
}

QCoro::Task<NativeApi::MapList> NativeApi::leaveCommunityEvent(qint64 eventId)
{
    Json fields = Json::object();
    fields["event_id"] = eventId;
    QCoro::Task<Json> sent = action(QStringLiteral("leave_community_event"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("events", Json()));
}

// The team calls return the whole reply map, where the event calls pick out one list, so the
// screens read its keys themselves.
QCoro::Task<Json> NativeApi::communityTeams()
{
    QCoro::Task<Json> sent = action(QStringLiteral("community_teams"));
    const Json reply = co_await sent;
    co_return _map(reply);
}

QCoro::Task<Json> NativeApi::saveCommunityTeam(Json team)
{
    // The caller's map is sent as it stands, with no list of known keys as in saveCommunityEvent,
    // so any extra key in it goes out too. Anything other than an object is replaced by an empty
    // one.
    QCoro::Task<Json> sent = action(QStringLiteral("save_community_team"), team.is_object() ? team : Json::object());
    const Json reply = co_await sent;
    co_return _map(reply);
}

// Teams are identified by text, while events and stories use integer ids, so the two kinds are not
// interchangeable in shared code.
QCoro::Task<Json> NativeApi::deleteCommunityTeam(QString teamId)
{
    Json fields = Json::object();
    fields["team_id"] = af::text(teamId);
    QCoro::Task<Json> sent = action(QStringLiteral("delete_community_team"), std::move(fields));
    const Json reply = co_await sent;
    co_return _map(reply);
}

// Only the answers are sent, with no team id, so the caller cannot choose a team through this
// method.
QCoro::Task<Json> NativeApi::joinCommunityTeam(QStringList answers)
{
    Json fields = Json::object();
    fields["answers"] = af::texts(answers);
    QCoro::Task<Json> sent = action(QStringLiteral("join_community_team"), std::move(fields));
    const Json reply = co_await sent;
    co_return _map(reply);
}

// Takes no team id either: the request consists of the action name alone.
QCoro::Task<Json> NativeApi::leaveCommunityTeam()
{
    QCoro::Task<Json> sent = action(QStringLiteral("leave_community_team"));
    const Json reply = co_await sent;
    co_return _map(reply);
}

QCoro::Task<NativeApi::MapList> NativeApi::directory()
{
    QCoro::Task<Json> sent = action(QStringLiteral("directory"));
    const Json reply = co_await sent;
    // The rows are under "members", the same key that globalSearch uses for its own member
    // results.
    co_return _maps(reply.value("members", Json()));
}

