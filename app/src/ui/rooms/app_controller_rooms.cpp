/*
 * Answers the room views' questions and carries out their operations by passing each call to the
 * application controller held in `_controller`. Reads return the controller's current state, or an
 * empty value of the same type once the controller has been destroyed. Operations are coroutines
 * that wait for the controller's own task, so its exceptions reach the caller; nothing is caught
 * or cached here. The controller's `changed` signal is repeated as the backend's, which tells the
 * models when to read again.
 */
#include "ui/rooms/app_controller_rooms.h"

#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"

namespace qv::rooms {

AppControllerRooms::AppControllerRooms(AppController* controller, QObject* parent)
    : RoomsBackend(parent), _controller(controller)
{
    // Signal to signal: the room models connect to the backend's signal, not to the controller's,
    // and without this relay they would keep showing the state they read first.
    connect(controller, &AppController::changed, this, &RoomsBackend::changed);
}

std::optional<QvUser> AppControllerRooms::user() const
{
    return _controller ? _controller->user() : std::nullopt;
}

namespace {

// What a list reads while the controller is gone.
template<class T>
const T& none()
{
    // The getters return references, so the empty value must outlive the call: one constant per
    // type, built at first use and kept for the whole run. A local without `static` would leave
    // the caller with a dangling reference.
    static const T value;
    return value;
}

} // namespace

const std::vector<QvRoom>& AppControllerRooms::publicRooms() const
{
    return _controller ? _controller->publicRooms() : none<std::vector<QvRoom>>();
}

const std::vector<QvRoom>& AppControllerRooms::privateRooms() const
{
    return _controller ? _controller->privateRooms() : none<std::vector<QvRoom>>();
}

const std::vector<qv::Json>& AppControllerRooms::voiceChannels() const
{
    return _controller ? _controller->voiceChannels() : none<std::vector<qv::Json>>();
}

const std::vector<qv::Json>& AppControllerRooms::directory() const
{
    return _controller ? _controller->directory() : none<std::vector<qv::Json>>();
}

const std::map<qint64, GroupCallPresence>& AppControllerRooms::groupCalls() const
{
    return _controller ? _controller->groupCalls() : none<std::map<qint64, GroupCallPresence>>();
}

const std::optional<QvRoom>& AppControllerRooms::currentRoom() const
{
    return _controller ? _controller->currentRoom() : none<std::optional<QvRoom>>();
}

bool AppControllerRooms::refreshing() const
{
    return _controller && _controller->refreshing();
}

QString AppControllerRooms::visibleError() const
{
    return _controller ? _controller->errorText() : QString();
}

QString AppControllerRooms::roomListStatus() const
{
    // No refresh error reads as an empty text, the same as a controller that is gone.
    return _controller ? _controller->refreshError().value_or(QString()) : QString();
}

bool AppControllerRooms::serverWorkspace() const
{
    return _controller && _controller->serverWorkspacesEnabled();
}

qint64 AppControllerRooms::userCreatedRoomCount() const
{
    return _controller ? _controller->userCreatedRoomCount() : 0;
}

QUrl AppControllerRooms::mediaUri(const QString& path) const
{
    return _controller ? qvMediaImageProvider(_controller->server().transport(), path) : QUrl();
}

qint64 AppControllerRooms::pictureGeneration() const
{
    // `DirectMessagesModel` compares this number with the one its rows were made under and drops
    // them when it differs; a controller that is gone reads as -1, which also differs from the 0
    // that model starts with.
    return _controller ? _controller->server().transport().sessionGeneration() : -1;
}

// Each operation is the controller's; a controller gone in the meantime does nothing.
QCoro::Task<void> AppControllerRooms::refreshAll()
{
    if (_controller)
        co_await _controller->refreshAll();
}

QCoro::Task<void> AppControllerRooms::selectRoom(QvRoom room)
{
    // The room was taken by value, so the coroutine owns it; it is moved on because it is not read
    // again here.
    if (_controller)
        co_await _controller->selectRoom(std::move(room));
}

QCoro::Task<void> AppControllerRooms::reorderChannels(QList<qint64> channelIds, QString channelType)
{
    if (_controller)
        co_await _controller->reorderChannels(std::move(channelIds), std::move(channelType));
}

QCoro::Task<void> AppControllerRooms::deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId)
{
    if (_controller)
        co_await _controller->deleteServerChannel(serverId, std::move(channelType), channelId);
}

QCoro::Task<void> AppControllerRooms::friendAction(QString actionName, qint64 userId)
{
    // An API failure passes through this wait: `DirectMessagesModel::sendAnswer` catches it and
    // shows its message.
    if (_controller)
        co_await _controller->friendAction(std::move(actionName), userId);
}

QCoro::Task<void> AppControllerRooms::sendFriendRequestByUsername(QString username)
{
    if (_controller)
        co_await _controller->sendFriendRequestByUsername(std::move(username));
}

QCoro::Task<void> AppControllerRooms::startPrivateConversation(qint64 recipientId)
{
    if (_controller)
        co_await _controller->startPrivateConversation(recipientId);
}

QCoro::Task<void> AppControllerRooms::createGroup(QString name, QList<qint64> memberIds)
{
    if (_controller)
        co_await _controller->createGroup(std::move(name), std::move(memberIds));
}

QCoro::Task<void> AppControllerRooms::loadDirectory()
{
    // The task carries no result: once it has ended, the dialogs read the list through
    // `directory()`.
    if (_controller)
        co_await _controller->loadDirectory();
}

QCoro::Task<void> AppControllerRooms::createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official)
{
    if (_controller)
        co_await _controller->createPublicRoom(std::move(name), std::move(accessMode), std::move(memberIds), official);
}

QCoro::Task<void> AppControllerRooms::setUserBan(qint64 userId, qint64 hours, QString mode, QString reason)
{
    if (_controller)
        co_await _controller->setUserBan(userId, hours, std::move(mode), std::move(reason));
}

QCoro::Task<void> AppControllerRooms::clearUserBan(qint64 userId)
{
    if (_controller)
        co_await _controller->clearUserBan(userId);
}

} // namespace qv::rooms
