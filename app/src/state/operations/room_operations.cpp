/*
 * Creates, changes and removes rooms on the server and brings the local room lists back in line.
 * Creations share openCreatedRoom, which refreshes the lists and then opens the new room. Removal
 * and update first divert server channels to the controller's own channel methods; for other rooms
 * they await the call, hold off a running refresh and then refresh everything. The session is
 * checked again after these waits, since it may have ended meanwhile.
 */
#include "state/operations/room_operations.h"

#include "l10n/translation_key.h"
#include "services/api/server_client.h"
#include "state/operations/operation_support.h"

namespace qv {

namespace {

// The screens show these as they show a server's message, translated at display time.
const QString roomLimitMessage = QStringLiteral(QV_TR_KEY(
    "Vous avez atteint la limite de 3 salons créés. Supprimez un de vos salons pour en créer un autre."));
const QString privateOnlyMessage = QStringLiteral(QV_TR_KEY("Cette action concerne les discussions privées."));
const QString hangUpFirstMessage =
    QStringLiteral(QV_TR_KEY("Raccrochez avant de quitter ou de fermer cette discussion."));

// A missing server id and an id of 0 both mean that the room belongs to no server. Callers
// dereference serverId() only after this has returned true.
bool isServerChannel(const QvRoom& room)
{
    return room.type() == QLatin1String("public") && room.serverId().value_or(0) > 0;
}

} // namespace

QCoro::Task<void> RoomOperations::toggleRoomNotifications()
{
    if (!_app.session() || !_app.currentRoom())
        co_return;
    const QvRoom room = *_app.currentRoom();
    // The flag is inverted from the room as it was before the call: notificationsMuted() true
    // sends false.
    co_await reportedVoid(_app, _app.server().rooms.setRoomNotifications(room, !room.notificationsMuted()));
    co_await _app.refreshAll();
}

QCoro::Task<void> RoomOperations::reorderChannels(QList<qint64> channelIds, QString channelType)
{
    // A refused order throws here, so the refresh runs only after a success.
    co_await reportedVoid(_app, _app.server().servers.reorderChannels(channelIds, channelType));
    co_await _app.refreshAll();
}

QCoro::Task<void> RoomOperations::openCreatedRoom(QCoro::Task<QvRoom> call, bool isPublic)
{
    const StaleGuard current = _app.currentGuard();
    const QvRoom created = co_await reported(_app, std::move(call));
    if (!current.stillCurrent())
        co_return;
    co_await _app.refreshAll();
    // Checked a second time because the refresh suspends too; a room created by one session must
    // not be opened in the next.
    if (!current.stillCurrent())
        co_return;
    // The refreshed list's record is the complete one; the reply's stands in when the list lacks the room.
    QvRoom target = created;
    for (const QvRoom& room : isPublic ? _app.publicRooms() : _app.privateRooms()) {
        if (room.id() == created.id()) {
            target = room;
            break;
        }
    }
    co_await _app.selectRoom(target);
}

QCoro::Task<void> RoomOperations::startPrivateConversation(qint64 recipientId)
{
    co_await openCreatedRoom(_app.server().rooms.createPrivate(recipientId), false);
}

QCoro::Task<void> RoomOperations::createGroup(QString name, QList<qint64> memberIds)
{
    co_await openCreatedRoom(_app.server().rooms.createGroup(name, memberIds), false);
}

QCoro::Task<void> RoomOperations::createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds,
                                                   bool official)
{
    // Official rooms are exempt from the member's limit. The refusal comes before the create call
    // is made, so nothing reaches the server.
    if (!official && !_app.canCreatePublicRoom())
        throw QvApiException(roomLimitMessage, 422);
    co_await openCreatedRoom(_app.server().rooms.createPublicRoom(name, accessMode, memberIds, official), true);
}

QCoro::Task<void> RoomOperations::removeRoom(QvRoom room, bool close, bool leave)
{
    if (!_app.session())
        co_return;
    if (isServerChannel(room)) {
        // A server channel can be deleted but neither closed nor left.
        if (close || leave)
            throw QvApiException(privateOnlyMessage, 422);
        const QString text = QStringLiteral("text");
        co_await _app.deleteServerChannel(*room.serverId(), text, room.id());
        co_return;
    }
    CallManager& calls = _app.callManager();
    // Only the conversation that carries the current call is held back: a call with
    // conversation_id 12 blocks private room 12 but not room 13. The type is tested as well as the
    // id, and a call in voice mode blocks nothing.
    const std::optional<Json>& call = calls.call();
    if (room.type() == QLatin1String("private") && call && !calls.voiceMode() &&
        idOf(*call, "conversation_id") == room.id())
        throw QvApiException(hangUpFirstMessage, 409);

    const StaleGuard current = _app.currentGuard();
    // Not wrapped in reported, so a refusal is the caller's alone and the local lists stay as they
    // were.
    co_await _app.server().rooms.removeRoom(room, close, leave);
    if (!current.stillCurrent())
        co_return;
    // Must come before the erasure below: a refresh that began earlier could still list the room
    // and bring it back.
    co_await holdOffRunningRefresh(_app);
    if (!current.stillCurrent())
        co_return;
    Session& session = *_app.session();
    RoomDirectoryStore& rooms = session.rooms();
    const auto same = [&room](const QvRoom& other) { return sameRoom(other, room); };
    std::erase_if(rooms.publicRooms, same);
    std::erase_if(rooms.privateRooms, same);
    session.alerts().forgetRoom(room.type(), room.id());
    if (rooms.isOpen(room)) {
        if (room.type() == QLatin1String("private"))
            _app.setMessageViewVisible(false);
        session.closeRoom();
    }
    // Announced before the full refresh, so the room disappears at once instead of after another
    // round trip.
    _app.sessionChanged();
    co_await _app.refreshAll();
}

QCoro::Task<void> RoomOperations::updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name)
{
    if (!_app.session())
        co_return;
    if (isServerChannel(room)) {
        ServerChannelOptions options;
        // What the caller does not edit (this flag, the icon, the category and the kind) is taken
        // from the given room, so the update sends it along unchanged. A missing icon is sent as
        // an empty string.
        options.isNsfw = room.isNsfw();
        const QString icon = room.icon().value_or(QString());
        const QString text = QStringLiteral("text");
        const std::optional<QString> kind = room.channelKind();
        co_await _app.updateServerChannel(*room.serverId(), accessMode, room.categoryId(), room.id(), icon, memberIds,
                                          name, text, kind, options);
        co_return;
    }
    const StaleGuard current = _app.currentGuard();
    co_await _app.server().rooms.updateRoom(room, accessMode, memberIds, name);
    if (!current.stillCurrent())
        co_return;
    // Nothing is changed locally here; the wait lets a refresh begun before the update finish, so
    // that the one below reads the lists afterwards.
    co_await holdOffRunningRefresh(_app);
    if (current.stillCurrent())
        co_await _app.refreshAll();
}

} // namespace qv
