/*
 * Passes the controller's calls on to one ServerClient, choosing for each the part of the client
 * that serves it, such as session, rooms, messages, calls or community. Session work is split:
 * signing in, restoring and logging out go through the session part, while the generation number,
 * the saved-session check and local clearing go straight to the transport. Coroutines here catch
 * nothing, so an exception from the client reaches whoever awaits the task. The client must not be
 * null, since the methods use it unchecked.
 */
#include "state/native_api_controller_api.h"

#include "services/api/server_client.h"

NativeApiControllerApi::NativeApiControllerApi(std::unique_ptr<ServerClient> client) : _client(std::move(client)) {}

// Defined where server_client.h is included, because deleting a ServerClient needs its complete
// type.
NativeApiControllerApi::~NativeApiControllerApi() = default;

qint64 NativeApiControllerApi::sessionGeneration() const
{
    // Read from the transport on each call and not kept here, so a caller comparing generations
    // before and after an await sees a change.
    return _client->transport().sessionGeneration();
}

QvServerWorkspace NativeApiControllerApi::workspace() const
{
    return _client->workspace();
}

QCoro::Task<std::optional<QvUser>> NativeApiControllerApi::restoreSession()
{
    co_return co_await _client->session.restoreSession();
}

QCoro::Task<bool> NativeApiControllerApi::hasSavedSession()
{
    co_return co_await _client->transport().hasSavedSession();
}

// The strings are taken by value, as in the other coroutines here, so they live in the coroutine's
// frame until the awaited call ends, even if the caller's own are gone.
QCoro::Task<QvUser> NativeApiControllerApi::login(QString email, QString password, bool remember)
{
    co_return co_await _client->session.login(email, password, remember);
}

QCoro::Task<QvUser> NativeApiControllerApi::registerAccount(QString username, QString email, QString password,
                                                            QString invitationCode)
{
    co_return co_await _client->session.registerAccount(username, email, password, invitationCode);
}

QCoro::Task<QvUser> NativeApiControllerApi::completeNativeDiscordLogin(QString ticket, QString nonce, bool remember)
{
    co_return co_await _client->session.completeNativeDiscordLogin(ticket, nonce, remember);
}

// Not a coroutine, and unlike login it hands back no user.
void NativeApiControllerApi::acceptNativePasskeySession()
{
    _client->session.acceptNativePasskeySession();
}

QCoro::Task<void> NativeApiControllerApi::logout()
{
    co_await _client->session.logout();
}

// Runs to its end before returning, so callers that cannot await may use it; clearLocalSession
// below has to be awaited.
void NativeApiControllerApi::invalidateSession()
{
    _client->transport().invalidateSession();
}

QCoro::Task<void> NativeApiControllerApi::clearLocalSession()
{
    co_await _client->transport().clearLocalSession();
}

QCoro::Task<QvRoomLists> NativeApiControllerApi::roomLists()
{
    co_return co_await _client->rooms.roomLists();
}

QCoro::Task<std::vector<QvMessage>> NativeApiControllerApi::messages(QvRoom room)
{
    co_return co_await _client->messages.messages(room);
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::typingMembers(QvRoom room)
{
    co_return co_await _client->rooms.typingMembers(room);
}

QCoro::Task<void> NativeApiControllerApi::markRoomRead(QvRoom room, qint64 lastMessageId)
{
    co_await _client->rooms.markRoomRead(room, lastMessageId);
}

QCoro::Task<void> NativeApiControllerApi::setTyping(QvRoom room, bool typing)
{
    co_await _client->rooms.setTyping(room, typing);
}

// The parameters match the composer's SendMessageWithMedia function in type and order. Attachments
// and images are both string lists, so swapping them would still compile.
QCoro::Task<void> NativeApiControllerApi::sendMessageWithMedia(QvRoom room, QString body, QStringList attachments,
                                                               QStringList images, std::optional<qint64> replyTo,
                                                               SendMediaOptions options)
{
    // Only the options are moved, as nothing here reads them afterwards; an absent replyTo is
    // passed on as absent.
    co_await _client->messages.sendMessageWithMedia(room, body, attachments, images, replyTo, std::move(options));
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::voiceChannels()
{
    co_return co_await _client->calls.voiceChannels();
}

QCoro::Task<void> NativeApiControllerApi::setPresence(QString status)
{
    co_await _client->account.setPresence(status);
}

QCoro::Task<std::map<qint64, GroupCallPresence>> NativeApiControllerApi::groupCallPresence()
{
    co_return co_await _client->calls.groupCallPresence();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::directory()
{
    co_return co_await _client->community.directory();
}

// Served by the servers part of the client, unlike the community lists around it.
QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::serverPosts()
{
    co_return co_await _client->servers.serverPosts();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::advertisements()
{
    co_return co_await _client->community.advertisements();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::communityEvents()
{
    co_return co_await _client->community.communityEvents();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::stories()
{
    co_return co_await _client->community.stories();
}

// Hands on the JSON value as the client gives it, where the neighbouring calls return a MapList.
QCoro::Task<qv::Json> NativeApiControllerApi::communityTeams()
{
    co_return co_await _client->community.communityTeams();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::gallery()
{
    co_return co_await _client->community.gallery();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::incomingCalls()
{
    co_return co_await _client->calls.incomingCalls();
}

QCoro::Task<void> NativeApiControllerApi::leaveCall(qint64 callId)
{
    co_await _client->calls.leaveCall(callId);
}

QCoro::Task<void> NativeApiControllerApi::leaveVoiceChannel(qint64 channelId)
{
    co_await _client->calls.leaveVoiceChannel(channelId);
}

// Wraps the app id in JSON because the account call takes that argument as an optional JSON value;
// the other two pass through unchanged.
QCoro::Task<QvUser> NativeApiControllerApi::setGameActivity(std::optional<QString> activity,
                                                            std::optional<QString> artworkKey,
                                                            std::optional<qint64> steamAppId)
{
    std::optional<qv::Json> steam;
    // Tests whether an id was given, not its value: 42 becomes JSON 42 and 0 becomes JSON 0, while
    // no id leaves steam empty instead of holding a JSON null.
    if (steamAppId)
        steam = qv::Json(*steamAppId);
    co_return co_await _client->account.setGameActivity(activity, artworkKey, steam);
}
