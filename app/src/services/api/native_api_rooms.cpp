// Rooms (public channels, private conversations and groups) and the messages inside them.

#include "services/api/native_api.h"
#include "services/api/action_fields.h"

#include "core/clock.h"
#include "core/whole_match.h"
#include "core/worker_call.h"
#include "models/qv_models.h"
#include "models/model_errors.h"
#include "models/server_workspace.h"

#include <QPointer>
#include <QRegularExpression>

#include <exception>
#include <memory>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

// Turns operations on rooms and messages into named server actions and reads what comes back. The
// usual path is to fill a JSON object, await action() and pick one key from the reply. roomLists()
// retries roomListsOnce(), which also refreshes _workspace, and roomDetails() later searches that
// workspace for a server's channels instead of asking again. Text channels of a server branch off
// to the server channel operations. Link previews share one request per address through
// _linkPreviews.
constexpr int kRoomListAttempts = 3;
// In milliseconds. Three attempts leave room for two pauses, so the waiting adds at most 1100 ms
// to the requests themselves.
constexpr qint64 kRoomListRetryDelayMs = 550;

// The fields that designate a room in a request; callers add their own keys to the returned
// object.
Json roomFields(const QvRoom& room)
{
    Json fields = Json::object();
    fields["type"] = af::text(room.type());
    fields["room_id"] = room.id();
    return fields;
}

// A server's text channel is administered through the server actions, never through the group and
// public-channel actions.
bool isServerTextChannel(const QvRoom& room)
{
    // An absent server id reads as 0, which makes the room an ordinary public channel. When this
    // answers true, serverId() holds a value, and callers dereference it on that ground.
    return room.type() == QLatin1String("public") && room.serverId().value_or(0) > 0;
}

// Builds the exception without throwing it, so the throw stays visible where it happens.
QvApiException roomsMissing()
{
    return QvApiException(QStringLiteral("Le serveur n’a pas renvoyé les discussions attendues."));
}

// Below this many rooms the records build in well under a frame, on the interface thread.
constexpr std::size_t kWorkerRoomCount = 1000;

// Runs before the reply has been validated, so a missing list or one of another kind simply counts
// as zero. The two lists add up: 600 public and 400 private rooms reach the worker threshold.
std::size_t roomCount(const Json& reply)
{
    std::size_t count = 0;
    for (const char* key : {"public", "private"}) {
        const auto list = reply.find(key);
        if (list != reply.end() && list->is_array())
            count += list->size();
    }
    return count;
}

} // namespace

// One attempt at the room lists. The reply is read into a Reading, on a worker when it is large,
// then applied on return: first the workspace, then either the failure or the lists.
QCoro::Task<QvRoomLists> NativeApi::roomListsOnce()
{
    QPointer<NativeApi> self(this);
    QCoro::Task<Json> sent = action(QStringLiteral("rooms"));
    // Shared and constant, so the reading function below can be handed to a worker without copying
    // a large reply.
    const auto reply = std::make_shared<const Json>(co_await sent);

    // What the reply yields: the workspace, once it reads well, even when the lists then fail.
    struct Reading {
        std::optional<QvServerWorkspace> workspace;
        QvRoomLists lists;
        // Holds the exception as a value, so it can travel back from the worker and be rethrown
        // after the workspace has been stored.
        std::exception_ptr failure;
    };
    // Captures the reply and not the client, so it touches no member and can run on another thread
    // even while the client is being destroyed.
    const auto read = [reply] {
        Reading reading;
        try {
            // Both lists must be present before anything is read, so a reply without them leaves
            // the current workspace in place.
            const auto publicList = reply->find("public");
            const auto privateList = reply->find("private");
            if (publicList == reply->end() || !publicList->is_array() || privateList == reply->end()
                || !privateList->is_array())
                throw roomsMissing();
            try {
                // Read before the lists and kept when they fail: a good workspace survives bad lists.
                reading.workspace = QvServerWorkspace::fromRooms(*reply);
            } catch (const QvFormatError&) {
                // Translated because roomLists() retries on QvApiException alone.
                throw QvApiException(QStringLiteral("La liste des serveurs reçue est invalide."));
            }
            reading.lists.publicRooms = _roomList(*publicList, QStringLiteral("public"));
            reading.lists.privateRooms = _roomList(*privateList, QStringLiteral("private"));
        } catch (...) {
            // Catches whatever was thrown, so that a workspace already read is returned along with
            // the error.
            reading.failure = std::current_exception();
        }
        return reading;
    };

    Reading reading;
    if (roomCount(*reply) >= kWorkerRoomCount) {
        // Thousands of records would hold the interface: they are built on a worker.
        const qint64 generation = _sessionGeneration;
        auto building = qv::onWorker(read);
        reading = co_await building;
        // Must come before the session number is read, since that is a member of the client.
        if (!self)
            throw QvApiException(interruptedMessage);
        // A reply read for the previous session must not replace the workspace of the new one.
        if (_sessionGeneration != generation)
            throw QvApiException(sessionChangedMessage);
    } else {
        reading = read();
    }
    // Stored before the failure is rethrown; in the opposite order, bad lists would cost the good
    // workspace too.
    if (reading.workspace)
        _workspace = std::move(*reading.workspace);
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    co_return std::move(reading.lists);
}

// Repeats roomListsOnce() after a QvApiException, up to three attempts in all. Other kinds of
// exception leave at once.
QCoro::Task<QvRoomLists> NativeApi::roomLists()
{
    QPointer<NativeApi> self(this);
    for (int attempt = 1;; ++attempt) {
        std::optional<QvApiException> failure;
        try {
            QCoro::Task<QvRoomLists> attemptTask = roomListsOnce();
            co_return co_await attemptTask;
        } catch (const QvApiException& error) {
            const auto status = error.statusCode();
            // A 401 or 403 would meet the same refusal again, so it is passed on without a retry,
            // as is the failure of the last attempt.
            if (status == 401 || status == 403 || attempt >= kRoomListAttempts)
                throw;
            // Copied out of the handler because C++ does not allow co_await inside a catch block,
            // and the pause has to be awaited.
            failure = error;
        }
        // The clock is reached through the client, so it is fetched only while the client exists;
        // otherwise the failure just met is reported.
        qv::Clock* clock = self ? &self->actionClock() : nullptr;
        if (!clock)
            throw *failure;
        QCoro::Task<void> pause = clock->sleep(kRoomListRetryDelayMs);
        co_await pause;
        // The client may have gone during the pause, and the next attempt would use its members.
        if (!self)
            throw *failure;
    }
}

// Reads the list as a whole: a single bad element throws and no partial list is returned. A value
// that is not an array gives an empty list, a case roomListsOnce() rules out beforehand.
std::vector<QvRoom> NativeApi::_roomList(const Json& list, const QString& type)
{
    std::vector<QvRoom> rooms;
    if (!list.is_array())
        return rooms;
    rooms.reserve(list.size());
    const auto invalidId = [] {
        return QvApiException(QStringLiteral("Une discussion reçue a un identifiant invalide."));
    };
    for (const Json& element : list) {
        if (!element.is_object())
            throw invalidId();
        std::optional<QvRoom> room;
        try {
            room = QvRoom::fromJson(element, type);
        } catch (const QvTypeError&) {
            // Translated so that roomLists() counts it as a failed attempt and tries again.
            throw QvApiException(QStringLiteral("Le format des discussions reçues est invalide."));
        }
        // Ids start at 1: zero or a negative number is refused, since later requests designate the
        // room by this id.
        if (room->id() <= 0)
            throw invalidId();
        rooms.push_back(std::move(*room));
    }
    return rooms;
}

// A server's text channel is looked up in the workspace kept from the last room list, without a
// request, so it is as recent as that list. Groups and other channels are asked from the server.
QCoro::Task<Json> NativeApi::roomDetails(QvRoom room)
{
    if (isServerTextChannel(room)) {
        const qint64 serverId = *room.serverId();
        for (const Json& server : workspace().servers()) {
            // A missing id reads as 0, which cannot match because isServerTextChannel() has
            // established that serverId is above 0.
            if (qvNullableInt(server.value("id", Json())).value_or(0) != serverId)
                continue;
            for (const Json& channel : _maps(server.value("text_channels", Json()))) {
                if (qvNullableInt(channel.value("id", Json())).value_or(0) == room.id())
                    co_return channel;
            }
        }
        // This 404 is set here, not received: the channel is absent from the workspace in memory.
        throw QvApiException(QStringLiteral("Ce salon du serveur est indisponible."), 404);
    }
    Json fields = Json::object();
    QString name;
    // Both branches below set it, so the reply is read under the key that belongs to the action
    // sent.
    const char* replyKey;
    if (room.isGroup()) {
        fields["conversation_id"] = room.id();
        name = QStringLiteral("group_details");
        replyKey = "group";
    } else {
        fields["channel_id"] = room.id();
        name = QStringLiteral("public_channel_details");
        replyKey = "channel";
    }
    QCoro::Task<Json> sent = action(name, std::move(fields));
    const Json reply = co_await sent;
    // A missing key becomes null, which the object test then refuses like a value of the wrong
    // kind.
    const Json details = reply.value(replyKey, Json());
    if (!details.is_object())
        throw QvApiException(QStringLiteral("Les paramètres de cette discussion sont indisponibles."));
    co_return details;
}

namespace {

// The created room; a reply without a room object is a broken server, reported as a format error.
QvRoom createdRoom(const Json& reply, const QString& type)
{
    const Json room = reply.value("room", Json());
    if (!room.is_object())
        throw QvTypeError(QStringLiteral("room"), "Map");
    return QvRoom::fromJson(room, type);
}

} // namespace

// The new room comes from the reply, not from the arguments, so its id is the server's.
QCoro::Task<QvRoom> NativeApi::createPrivate(qint64 recipientId)
{
    Json fields = Json::object();
    fields["recipient_id"] = recipientId;
    QCoro::Task<Json> sent = action(QStringLiteral("create_private"), std::move(fields));
    const Json reply = co_await sent;
    co_return createdRoom(reply, QStringLiteral("private"));
}

QCoro::Task<QvRoom> NativeApi::createGroup(QString name, QList<qint64> memberIds)
{
    Json fields = Json::object();
    fields["name"] = af::trimmed(name);
    fields["member_ids"] = af::ids(memberIds);
    QCoro::Task<Json> sent = action(QStringLiteral("create_group"), std::move(fields));
    const Json reply = co_await sent;
    // A group is read with the "private" type, there being no separate type for it; isGroup()
    // tells it apart from a conversation between two members.
    co_return createdRoom(reply, QStringLiteral("private"));
}

QCoro::Task<QvRoom> NativeApi::createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds,
                                                bool official)
{
    Json fields = Json::object();
    fields["name"] = af::trimmed(name);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    fields["official"] = official;
    QCoro::Task<Json> sent = action(QStringLiteral("create_public"), std::move(fields));
    const Json reply = co_await sent;
    co_return createdRoom(reply, QStringLiteral("public"));
}

// Takes one of three routes: a server's text channel, a group or a public channel. The reply is
// not used for the room passed in, which keeps its old values.
QCoro::Task<void> NativeApi::updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name)
{
    if (isServerTextChannel(room)) {
        // The channel update also takes settings this method has no parameter for. The NSFW flag,
        // category, icon and kind are passed back from the room as it stands, with an empty string
        // for an absent icon.
        ServerChannelOptions options;
        options.isNsfw = room.isNsfw();
        // The server answers its whole server list; the refresh loop applies it, not this call.
        QCoro::Task<MapList> sent = updateServerChannel(*room.serverId(), QStringLiteral("text"), room.id(), name,
                                                        room.categoryId(), room.icon().value_or(QString()),
                                                        accessMode, memberIds, room.channelKind(), options);
        co_await sent;
        co_return;
    }
    Json fields = Json::object();
    QString actionName;
    // A group has no access mode, so accessMode is not sent on this route.
    if (room.isGroup()) {
        actionName = QStringLiteral("update_group");
        fields["conversation_id"] = room.id();
        fields["name"] = af::trimmed(name);
        fields["member_ids"] = af::ids(memberIds);
    } else {
        actionName = QStringLiteral("update_public_channel_access");
        fields["channel_id"] = room.id();
        fields["name"] = af::trimmed(name);
        fields["member_ids"] = af::ids(memberIds);
        fields["access_mode"] = af::text(accessMode);
    }
    QCoro::Task<Json> sent = action(actionName, std::move(fields));
    co_await sent;
}

// Chooses the action from the room's kind and the two flags, then sends the room's id under the
// matching key.
QCoro::Task<void> NativeApi::removeRoom(QvRoom room, bool close, bool leave)
{
    if (isServerTextChannel(room)) {
        // Refused before anything is sent: without this test, a request to close or leave would go
        // on to delete the server's channel.
        if (close || leave)
            throw QvApiException(QStringLiteral("Cette action concerne les discussions privées."), 422);
        QCoro::Task<MapList> sent = deleteServerChannel(*room.serverId(), QStringLiteral("text"), room.id());
        co_await sent;
        co_return;
    }
    QString actionName;
    // Tested first, so when both flags are set on a group it is closed rather than left.
    if (close)
        actionName = QStringLiteral("close_private_room");
    else if (room.isGroup())
        actionName = leave ? QStringLiteral("leave_group") : QStringLiteral("delete_group");
    else
        actionName = QStringLiteral("delete_public_channel");
    Json fields = Json::object();
    // The key follows the room's type and not isGroup(), so private conversations and groups both
    // use "conversation_id".
    fields[room.type() == QLatin1String("private") ? "conversation_id" : "channel_id"] = room.id();
    QCoro::Task<Json> sent = action(actionName, std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::setRoomNotifications(QvRoom room, bool muted)
{
    Json fields = roomFields(room);
    fields["muted"] = muted;
    QCoro::Task<Json> sent = action(QStringLiteral("set_room_notifications"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::markRoomRead(QvRoom room, qint64 lastMessageId)
{
    // Without a real message id there is nothing to mark, and no request is sent.
    if (lastMessageId <= 0)
        co_return;
    Json fields = roomFields(room);
    fields["last_message_id"] = lastMessageId;
    QCoro::Task<Json> sent = action(QStringLiteral("mark_room_read"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::setTyping(QvRoom room, bool typing)
{
    Json fields = roomFields(room);
    fields["typing"] = typing;
    QCoro::Task<Json> sent = action(QStringLiteral("set_typing"), std::move(fields));
    co_await sent;
}

QCoro::Task<NativeApi::MapList> NativeApi::mentionSuggestions(QvRoom room, QString query)
{
    Json fields = roomFields(room);
    fields["query"] = af::text(query);
    QCoro::Task<Json> sent = action(QStringLiteral("mention_suggestions"), std::move(fields));
    const Json reply = co_await sent;
    // The maps are returned as received; a missing "members" is passed to _maps as null.
    co_return _maps(reply.value("members", Json()));
}

// Asks for a room's messages, around a given one when contextMessageId is set; the key is left out
// otherwise rather than sent as null.
QCoro::Task<std::vector<QvMessage>> NativeApi::messages(QvRoom room, std::optional<qint64> contextMessageId)
{
    Json fields = roomFields(room);
    if (contextMessageId)
        fields["context_message_id"] = *contextMessageId;
    QCoro::Task<Json> sent = action(QStringLiteral("messages"), std::move(fields));
    const Json reply = co_await sent;
    std::vector<QvMessage> result;
    // Keeps the server's order. An exception from fromJson abandons the whole list, so callers do
    // not get a partial one.
    for (const Json& message : _maps(reply.value("messages", Json())))
        result.push_back(QvMessage::fromJson(message));
    co_return result;
}

QCoro::Task<void> NativeApi::updateMessage(qint64 messageId, QString body)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["body"] = af::trimmed(body);
    QCoro::Task<Json> sent = action(QStringLiteral("update_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::deleteMessage(qint64 messageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = action(QStringLiteral("delete_message"), std::move(fields));
    co_await sent;
}

// The flag is the present state, not the wanted one: true sends "unpin_message" and false sends
// "pin_message".
QCoro::Task<void> NativeApi::togglePin(qint64 messageId, bool pinned)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = action(pinned ? QStringLiteral("unpin_message") : QStringLiteral("pin_message"), std::move(fields));
    co_await sent;
}

// Returns plain maps, where messages() builds QvMessage records.
QCoro::Task<NativeApi::MapList> NativeApi::pinnedMessages(QvRoom room)
{
    QCoro::Task<Json> sent = action(QStringLiteral("pinned_messages"), roomFields(room));
    const Json reply = co_await sent;
    co_return _maps(reply.value("messages", Json()));
}

// Unlike togglePin, there is a single action name and the flag is sent to the server unchanged.
QCoro::Task<void> NativeApi::toggleSavedMessage(qint64 messageId, bool saved)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["saved"] = saved;
    QCoro::Task<Json> sent = action(QStringLiteral("toggle_saved_message"), std::move(fields));
    co_await sent;
}

QCoro::Task<NativeApi::MapList> NativeApi::savedMessages()
{
    QCoro::Task<Json> sent = action(QStringLiteral("saved_messages"));
    const Json reply = co_await sent;
    co_return _maps(reply.value("messages", Json()));
}

// The request carries no wanted state, just the message and the emoji, so repeating the call is
// not the same as making it once.
QCoro::Task<void> NativeApi::toggleReaction(qint64 messageId, QString emoji)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["emoji"] = af::text(emoji);
    QCoro::Task<Json> sent = action(QStringLiteral("toggle_message_reaction"), std::move(fields));
    co_await sent;
}

QCoro::Task<NativeApi::MapList> NativeApi::messageReactions(qint64 messageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    QCoro::Task<Json> sent = action(QStringLiteral("message_reactions"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("reactions", Json()));
}

QCoro::Task<void> NativeApi::votePoll(qint64 pollId, qint64 optionId)
{
    Json fields = Json::object();
    fields["poll_id"] = pollId;
    fields["option_id"] = optionId;
    QCoro::Task<Json> sent = action(QStringLiteral("vote_poll"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> NativeApi::createPoll(QvRoom room, QString question, QStringList options)
{
    Json fields = roomFields(room);
    fields["question"] = af::trimmed(question);
    fields["options"] = af::texts(options);
    QCoro::Task<Json> sent = action(QStringLiteral("create_poll"), std::move(fields));
    co_await sent;
}

// Returns the whole reply, with no key picked out, so its shape is for the caller to check.
QCoro::Task<Json> NativeApi::messageTools()
{
    QCoro::Task<Json> sent = action(QStringLiteral("message_tools"));
    co_return co_await sent;
}

QCoro::Task<Json> AccountFeatureApi::translateMessage(qint64 messageId, QString targetLanguage,
                                                      QString expectedProvider)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["target_language"] = af::text(targetLanguage);
    // Consent is not a parameter: calling this method declares it, so the member has to be asked
    // before the call.
    fields["consent"] = true;
    fields["expected_provider"] = af::text(expectedProvider);
    QCoro::Task<Json> sent = action(QStringLiteral("message_translate"), std::move(fields));
    co_return co_await sent;
}

QCoro::Task<QString> AccountFeatureApi::revealMessageImage(qint64 messageId, qint64 imageId)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["image_id"] = imageId;
    QCoro::Task<Json> sent = action(QStringLiteral("message_image_reveal"), std::move(fields));
    const Json reply = co_await sent;
    // The path is later fetched with the member's session: only our own chat uploads are accepted.
    static const QRegularExpression pattern =
        qv::wholeRegex(QStringLiteral("uploads/chat/[a-f0-9]{48}\\.(jpg|png|gif|webp)"));
    const Json image = reply.value("image", Json());
    // Each step falls back to null, so a missing image, one of another kind or a missing address
    // all end in the exception below.
    const Json url = image.is_object() ? image.value("url", Json()) : Json();
    if (url.is_string()) {
        const QString path = toQString(url);
        // The whole text must match, so an absolute address or a path with dot segments is
        // refused, as is a name that is not 48 lowercase hexadecimal digits.
        if (qv::wholeMatch(pattern, path))
            co_return path;
    }
    // The 502 is set here: the server did answer, but with nothing that can be used.
    throw QvApiException(QStringLiteral("Cette image est indisponible."), 502);
}

QCoro::Task<NativeApi::MapList> NativeApi::searchGifs(QString query)
{
    Json fields = Json::object();
    fields["query"] = af::trimmed(query);
    QCoro::Task<Json> sent = action(QStringLiteral("giphy_search"), std::move(fields));
    const Json reply = co_await sent;
    co_return _maps(reply.value("gifs", Json()));
}

// Uses the ordinary "send_message" action with an empty body; the GIF's id takes the place of text
// and files.
QCoro::Task<void> NativeApi::sendGiphyGif(QvRoom room, QString gifId)
{
    Json fields = roomFields(room);
    fields["body"] = "";
    fields["giphy_id"] = af::text(gifId);
    QCoro::Task<Json> sent = action(QStringLiteral("send_message"), std::move(fields));
    co_await sent;
}

// Calls for the same address share one request and its result. A success stays in _linkPreviews
// and answers later calls while the entry remains there.
QCoro::Task<Json> NativeApi::linkPreview(QString url)
{
    // The trimmed address is both the key and what is sent, so surrounding spaces do not cause a
    // second request.
    const QString key = url.trimmed();
    std::shared_ptr<LinkPreviewEntry> entry;
    if (auto cached = _linkPreviews.find(key); cached != _linkPreviews.end()) {
        entry = cached->second;
    } else {
        // Stored before anything is sent, so a second call for the same address joins this request.
        entry = std::make_shared<LinkPreviewEntry>();
        _linkPreviews[key] = entry;
        entry->preview = qv::SharedFuture<Json>(fetchLinkPreview(key));
    }
    QPointer<NativeApi> self(this);
    try {
        // Waits on a local copy of the future, because the entry may be erased from the map by
        // another caller during the wait.
        const qv::SharedFuture<Json> preview = entry->preview;
        co_return co_await preview;
    } catch (...) {
        // A failure is not remembered: the next call for the address asks again.
        if (self) {
            auto cached = self->_linkPreviews.find(key);
            // Erases only the entry this call waited on. If callers A and B share a failed
            // request, A erases it and C may already have stored a new one; B then finds a
            // different entry and leaves it alone.
            if (cached != self->_linkPreviews.end() && cached->second == entry)
                self->_linkPreviews.erase(cached);
        }
        throw;
    }
}

// Sends the request behind linkPreview(), which is where the caching happens; calling this
// directly would bypass it.
QCoro::Task<Json> NativeApi::fetchLinkPreview(QString url)
{
    Json fields = Json::object();
    fields["url"] = af::text(url);
    QCoro::Task<Json> sent = action(QStringLiteral("link_preview"), std::move(fields));
    const Json reply = co_await sent;
    const Json preview = reply.value("preview", Json());
    // A reply without a preview gives an empty object rather than an error, so linkPreview() keeps
    // it like any other success.
    co_return preview.is_object() ? preview : Json::object();
}

// Returns the reply whole, leaving the caller to read the transcription and its state.
QCoro::Task<Json> NativeApi::voiceNoteTranscription(qint64 messageId, QString filePath)
{
    Json fields = Json::object();
    fields["message_id"] = messageId;
    fields["file_path"] = af::text(filePath);
    QCoro::Task<Json> sent = action(QStringLiteral("voice_note_transcription"), std::move(fields));
    co_return co_await sent;
}

// Carries the body alone; unlike the room methods, it names no room in the request.
QCoro::Task<void> NativeApi::sendVoiceMessage(QString body)
{
    Json fields = Json::object();
    fields["body"] = af::trimmed(body);
    QCoro::Task<Json> sent = action(QStringLiteral("voice_send_message"), std::move(fields));
    co_await sent;
}


// Prefers the clock set on this client and falls back to the system's. The retry pause in
// roomLists() goes through it, so a substituted clock also controls that delay.
qv::Clock& NativeApi::actionClock() const
{
    return _actionClock ? *_actionClock : qv::Clock::system();
}
