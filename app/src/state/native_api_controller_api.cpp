#include "state/native_api_controller_api.h"

#include "services/api/native_api.h"
#include "services/api/persistent_session_cookie_jar.h"

NativeApiControllerApi::NativeApiControllerApi(std::unique_ptr<NativeApi> api) : _api(std::move(api)) {}

NativeApiControllerApi::~NativeApiControllerApi() = default;

qint64 NativeApiControllerApi::sessionGeneration() const
{
    return _api->sessionGeneration();
}

QvServerWorkspace NativeApiControllerApi::workspace() const
{
    return _api->workspace();
}

QCoro::Task<std::optional<QvUser>> NativeApiControllerApi::restoreSession()
{
    co_return co_await _api->restoreSession();
}

QCoro::Task<bool> NativeApiControllerApi::hasSavedSession()
{
    const std::shared_ptr<PersistentSessionCookieJar> jar = _api->cookies();
    if (!jar)
        co_return true;
    try {
        const std::vector<SessionCookie> cookies =
            co_await jar->loadForRequest(_api->baseUri().resolved(QUrl(QStringLiteral("api/index.php"))));
        co_return !cookies.empty();
    } catch (...) {
        co_return true;
    }
}

QCoro::Task<QvUser> NativeApiControllerApi::login(QString email, QString password, bool remember)
{
    co_return co_await _api->login(email, password, remember);
}

QCoro::Task<QvUser> NativeApiControllerApi::registerAccount(QString username, QString email, QString password,
                                                            QString invitationCode)
{
    co_return co_await _api->registerAccount(username, email, password, invitationCode);
}

QCoro::Task<QvUser> NativeApiControllerApi::completeNativeDiscordLogin(QString ticket, QString nonce, bool remember)
{
    co_return co_await _api->completeNativeDiscordLogin(ticket, nonce, remember);
}

void NativeApiControllerApi::acceptNativePasskeySession()
{
    _api->acceptNativePasskeySession();
}

QCoro::Task<void> NativeApiControllerApi::logout()
{
    co_await _api->logout();
}

void NativeApiControllerApi::invalidateSession()
{
    _api->invalidateSession();
}

QCoro::Task<void> NativeApiControllerApi::clearLocalSession()
{
    co_await _api->clearLocalSession();
}

QCoro::Task<QvRoomLists> NativeApiControllerApi::roomLists()
{
    co_return co_await _api->roomLists();
}

QCoro::Task<std::vector<QvMessage>> NativeApiControllerApi::messages(QvRoom room)
{
    co_return co_await _api->messages(room);
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::typingMembers(QvRoom room)
{
    co_return co_await _api->typingMembers(room);
}

QCoro::Task<void> NativeApiControllerApi::markRoomRead(QvRoom room, qint64 lastMessageId)
{
    co_await _api->markRoomRead(room, lastMessageId);
}

QCoro::Task<void> NativeApiControllerApi::setTyping(QvRoom room, bool typing)
{
    co_await _api->setTyping(room, typing);
}

QCoro::Task<void> NativeApiControllerApi::sendMessageWithMedia(QvRoom room, QString body, QStringList attachments,
                                                               QStringList images, std::optional<qint64> replyTo,
                                                               SendMediaOptions options)
{
    co_await _api->sendMessageWithMedia(room, body, attachments, images, replyTo, std::move(options));
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::voiceChannels()
{
    co_return co_await _api->voiceChannels();
}

QCoro::Task<std::map<qint64, GroupCallPresence>> NativeApiControllerApi::groupCallPresence()
{
    co_return co_await _api->groupCallPresence();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::directory()
{
    co_return co_await _api->directory();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::serverPosts()
{
    co_return co_await _api->serverPosts();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::advertisements()
{
    co_return co_await _api->advertisements();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::communityEvents()
{
    co_return co_await _api->communityEvents();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::stories()
{
    co_return co_await _api->stories();
}

QCoro::Task<qv::Json> NativeApiControllerApi::communityTeams()
{
    co_return co_await _api->communityTeams();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::gallery()
{
    co_return co_await _api->gallery();
}

QCoro::Task<ControllerApi::MapList> NativeApiControllerApi::incomingCalls()
{
    co_return co_await _api->incomingCalls();
}

QCoro::Task<void> NativeApiControllerApi::leaveCall(qint64 callId)
{
    co_await _api->leaveCall(callId);
}

QCoro::Task<void> NativeApiControllerApi::leaveVoiceChannel(qint64 channelId)
{
    co_await _api->leaveVoiceChannel(channelId);
}

QCoro::Task<QvUser> NativeApiControllerApi::setGameActivity(std::optional<QString> activity,
                                                            std::optional<QString> artworkKey,
                                                            std::optional<qint64> steamAppId)
{
    std::optional<qv::Json> steam;
    if (steamAppId)
        steam = qv::Json(*steamAppId);
    co_return co_await _api->setGameActivity(activity, artworkKey, steam);
}
