/*
 * Answers controller operations from scripted replies, with no network involved. An operation
 * packs its arguments into JSON fields and passes them to send() under an action name; send()
 * records the call, asks next() for the reply, then returns it, throws, or parks the call in
 * _held. release() and releaseFailure() finish parked calls, after which the operation turns the
 * JSON into its result type. The reply is chosen while send() runs, so a test has to script an
 * action before the controller calls it.
 */
#include "scripted_controller_api.h"

namespace qv::test {

namespace {
// Type and id are recorded together, so a test can tell apart two rooms of different types that
// share an id.
Json roomFields(const QvRoom& room)
{
    Json fields = Json::object();
    fields["type"] = toStd(room.type());
    fields["room_id"] = room.id();
    return fields;
}

// Tolerates replies of the wrong shape: a value that is not an array gives an empty list, and
// elements that are not objects are dropped. For example [{"id":1}, 5, null] gives one element.
// The results are copies, so they stay valid after the reply is gone.
std::vector<Json> objects(const Json& value)
{
    std::vector<Json> out;
    if (value.is_array()) {
        for (const Json& element : value) {
            if (element.is_object())
                out.push_back(element);
        }
    }
    return out;
}
} // namespace

// Queued replies are used up one per call; the default is reused without limit, and an action with
// neither gets an empty object. An action's deque stays in the map once drained, hence the empty()
// test before front().
ScriptedControllerApi::Reply ScriptedControllerApi::next(const QString& action)
{
    auto queued = _queued.find(action);
    if (queued != _queued.end() && !queued->second.empty()) {
        // Copied out first, because pop_front() destroys the element that front() refers to.
        Reply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    const auto fallback = _defaults.find(action);
    return fallback != _defaults.end() ? fallback->second : Reply::of(Json::object());
}

// Arguments are taken by value because the coroutine can stay suspended long after the caller's
// own variables are gone. The call is recorded before its reply is chosen, so failed and held
// calls appear in calls() and count() too.
QCoro::Task<Json> ScriptedControllerApi::send(QString action, Json fields)
{
    _calls.push_back(Call{action, fields, _clock.monotonicMs()});
    const Reply reply = next(action);
    // The exception reaches the caller where it awaits the task, just as a failure delivered later
    // by releaseFailure() does.
    if (reply.kind == Reply::Kind::failure)
        throw QvApiException(reply.message, reply.status);
    if (reply.kind == Reply::Kind::value)
        co_return reply.json;
    // The copy stored in _held and this local one stand for the same pending result: completing
    // the stored copy ends the wait below. The json of a held reply is not used; release()
    // supplies the value.
    SharedFuture<Json> pending;
    _held.push_back(Held{action, pending});
    co_return co_await pending;
}

bool ScriptedControllerApi::release(const QString& action, Json json)
{
    for (auto it = _held.begin(); it != _held.end(); ++it) {
        if (it->action == action) {
            // The future is copied and its entry erased before it is completed. If completion
            // resumes the waiting coroutine at once, that code may call send() again and grow
            // _held, which would invalidate the iterator.
            SharedFuture<Json> reply = it->reply;
            _held.erase(it);
            reply.setValue(std::move(json));
            return true;
        }
    }
    return false;
}

// Searches and erases in the same order as release(), but the waiting send() rethrows the
// exception instead of returning JSON.
bool ScriptedControllerApi::releaseFailure(const QString& action, int status, QString message)
{
    for (auto it = _held.begin(); it != _held.end(); ++it) {
        if (it->action == action) {
            SharedFuture<Json> reply = it->reply;
            _held.erase(it);
            reply.setException(std::make_exception_ptr(QvApiException(message, status)));
            return true;
        }
    }
    return false;
}

int ScriptedControllerApi::heldCount(const QString& action) const
{
    return static_cast<int>(std::count_if(_held.begin(), _held.end(), [&](const Held& h) { return h.action == action; }));
}

// Counts calls whatever their outcome, since the last clearCalls().
int ScriptedControllerApi::count(const QString& action) const
{
    return static_cast<int>(std::count_if(_calls.begin(), _calls.end(), [&](const Call& c) { return c.action == action; }));
}

// Repeated calls are kept: rooms, messages, rooms with messages ignored gives rooms, rooms.
QStringList ScriptedControllerApi::actions(const QStringList& ignored) const
{
    QStringList out;
    for (const Call& call : _calls) {
        if (!ignored.contains(call.action))
            out << call.action;
    }
    return out;
}

// The key is a bare pointer read after the wait, so it must outlive the suspension; the callers
// here pass string literals. A reply without that key gives an empty list, so an unscripted list
// action succeeds with no items.
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::list(QString action, const char* key, Json fields)
{
    const Json reply = co_await send(action, std::move(fields));
    co_return objects(reply.value(key, Json()));
}

// Unlike login(), this leaves the session generation alone.
QCoro::Task<std::optional<QvUser>> ScriptedControllerApi::restoreSession()
{
    const Json reply = co_await send(QStringLiteral("me"));
    const Json user = reply.value("user", Json());
    // A missing or null user means nobody is signed in, which is also the outcome when "me" is not
    // scripted.
    if (!user.is_object())
        co_return std::nullopt;
    co_return QvUser::fromJson(user);
}

QCoro::Task<QvUser> ScriptedControllerApi::login(QString email, QString password, bool remember)
{
    // Raised before the request goes out, so a login that fails or is held has already changed the
    // generation, for example from 1 to 2.
    ++_generation;
    Json fields = {{"email", toStd(email)}, {"password", toStd(password)}, {"remember", remember}};
    const Json reply = co_await send(QStringLiteral("login"), fields);
    co_return QvUser::fromJson(reply.value("user", Json::object()));
}

QCoro::Task<QvUser> ScriptedControllerApi::registerAccount(QString username, QString email, QString password,
                                                           QString invitationCode)
{
    ++_generation;
    // The recorded key is "invite_code", which differs from the parameter name; tests that inspect
    // the fields must use that key.
    Json fields = {{"username", toStd(username)}, {"email", toStd(email)}, {"password", toStd(password)},
                   {"invite_code", toStd(invitationCode)}};
    const Json reply = co_await send(QStringLiteral("register"), fields);
    co_return QvUser::fromJson(reply.value("user", Json::object()));
}

QCoro::Task<QvUser> ScriptedControllerApi::completeNativeDiscordLogin(QString ticket, QString nonce, bool remember)
{
    ++_generation;
    Json fields = {{"ticket", toStd(ticket)}, {"nonce", toStd(nonce)}, {"remember", remember}};
    const Json reply = co_await send(QStringLiteral("native_discord_login_complete"), fields);
    co_return QvUser::fromJson(reply.value("user", Json::object()));
}

// The generation rises once before the request and once after it, for example 1 to 2 to 3. Work
// begun while the logout is pending therefore carries a generation that is outdated when it ends.
QCoro::Task<void> ScriptedControllerApi::logout()
{
    ++_generation;
    try {
        co_await send(QStringLiteral("logout"));
    } catch (...) {
        // A failed logout raises the generation as often as a successful one, then passes the
        // error on.
        ++_generation;
        throw;
    }
    ++_generation;
}

// Sends nothing, so the call leaves no trace in calls(); only the generation shows it.
QCoro::Task<void> ScriptedControllerApi::clearLocalSession()
{
    ++_generation;
    co_return;
}

// Also refreshes the value returned by workspace(). When send() throws, the exception leaves
// before the assignment and the previous workspace stays.
QCoro::Task<QvRoomLists> ScriptedControllerApi::roomLists()
{
    const Json reply = co_await send(QStringLiteral("rooms"));
    // A reply that cannot be read as a workspace resets it to the default without failing the
    // call; the room lists are still built from the same reply.
    try {
        _workspace = QvServerWorkspace::fromRooms(reply);
    } catch (...) {
        _workspace = QvServerWorkspace();
    }
    QvRoomLists lists;
    // Each room is parsed with the name of the list it came from.
    for (const Json& room : objects(reply.value("public", Json())))
        lists.publicRooms.push_back(QvRoom::fromJson(room, QStringLiteral("public")));
    for (const Json& room : objects(reply.value("private", Json())))
        lists.privateRooms.push_back(QvRoom::fromJson(room, QStringLiteral("private")));
    co_return lists;
}

QCoro::Task<std::vector<QvMessage>> ScriptedControllerApi::messages(QvRoom room)
{
    const Json reply = co_await send(QStringLiteral("messages"), roomFields(room));
    std::vector<QvMessage> out;
    for (const Json& message : objects(reply.value("messages", Json())))
        out.push_back(QvMessage::fromJson(message));
    co_return out;
}

QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::typingMembers(QvRoom room)
{
    co_return co_await list(QStringLiteral("typing_members"), "members", roomFields(room));
}

// The reply's content is ignored, but awaiting it lets a test delay this operation or make it
// fail.
QCoro::Task<void> ScriptedControllerApi::markRoomRead(QvRoom room, qint64 lastMessageId)
{
    Json fields = roomFields(room);
    fields["last_message_id"] = lastMessageId;
    co_await send(QStringLiteral("mark_room_read"), fields);
}

QCoro::Task<void> ScriptedControllerApi::setTyping(QvRoom room, bool typing)
{
    Json fields = roomFields(room);
    fields["typing"] = typing;
    co_await send(QStringLiteral("set_typing"), fields);
}

// Attachments and images are recorded as counts, not paths: two attachments give "attachments": 2.
// The media options are not recorded.
QCoro::Task<void> ScriptedControllerApi::sendMessageWithMedia(QvRoom room, QString body, QStringList attachments,
                                                              QStringList images, std::optional<qint64> replyTo,
                                                              SendMediaOptions)
{
    Json fields = roomFields(room);
    fields["body"] = toStd(body);
    fields["attachments"] = static_cast<int>(attachments.size());
    fields["images"] = static_cast<int>(images.size());
    // The key is present even without a reply target, with null as its value.
    fields["reply_to"] = replyTo ? Json(*replyTo) : Json();
    co_await send(QStringLiteral("send_message"), fields);
}

QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::voiceChannels()
{
    co_return co_await list(QStringLiteral("voice_channels"), "channels");
}

QCoro::Task<std::map<qint64, GroupCallPresence>> ScriptedControllerApi::groupCallPresence()
{
    const MapList calls = co_await list(QStringLiteral("group_call_presence"), "calls");
    std::map<qint64, GroupCallPresence> out;
    for (const Json& call : calls) {
        const GroupCallPresence presence = GroupCallPresence::fromJson(call);
        // emplace() keeps the first entry when two calls share a conversation id.
        out.emplace(presence.conversationId, presence);
    }
    co_return out;
}

QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::directory()
{
    co_return co_await list(QStringLiteral("directory"), "items");
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::serverPosts()
{
    co_return co_await list(QStringLiteral("server_posts"), "items");
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::advertisements()
{
    co_return co_await list(QStringLiteral("advertisements"), "items");
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::communityEvents()
{
    co_return co_await list(QStringLiteral("community_events"), "items");
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::stories()
{
    co_return co_await list(QStringLiteral("stories"), "items");
}
// Hands over the whole reply unfiltered, unlike the list operations around it.
QCoro::Task<Json> ScriptedControllerApi::communityTeams()
{
    co_return co_await send(QStringLiteral("community_teams"));
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::gallery()
{
    co_return co_await list(QStringLiteral("gallery"), "items");
}
QCoro::Task<ControllerApi::MapList> ScriptedControllerApi::incomingCalls()
{
    co_return co_await list(QStringLiteral("call_incoming"), "calls");
}

QCoro::Task<void> ScriptedControllerApi::leaveCall(qint64 callId)
{
    Json fields = {{"call_id", callId}};
    co_await send(QStringLiteral("call_leave"), fields);
}

QCoro::Task<void> ScriptedControllerApi::leaveVoiceChannel(qint64 channelId)
{
    Json fields = {{"channel_id", channelId}};
    co_await send(QStringLiteral("voice_leave"), fields);
}

QCoro::Task<void> ScriptedControllerApi::setPresence(QString status)
{
    const Json fields = {{"presence_status", toStd(status)}};
    co_await send(QStringLiteral("update_presence_status"), fields);
}

QCoro::Task<QvUser> ScriptedControllerApi::setGameActivity(std::optional<QString> activity,
                                                           std::optional<QString> artworkKey,
                                                           std::optional<qint64> steamAppId)
{
    // The activity key is sent even when no activity is given, so clearing the activity is still a
    // recorded call.
    Json fields = {{"activity", toStd(activity.value_or(QString()))}};
    // At most one artwork source is sent, and the artwork key wins: with both a key and a Steam
    // id, only "artwork_key" appears.
    if (artworkKey)
        fields["artwork_key"] = toStd(*artworkKey);
    else if (steamAppId)
        fields["steam_app_id"] = *steamAppId;
    const Json reply = co_await send(QStringLiteral("set_game_activity"), fields);
    co_return QvUser::fromJson(reply.value("user", Json::object()));
}

} // namespace qv::test
