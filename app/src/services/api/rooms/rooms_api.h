#pragma once
// Rooms: the room lists (public channels, private conversations and groups) with the server workspace of
// the same reply, their details, creation, settings, removal, read marks and typing. A server's text
// channel is administered through the server actions.
#include "services/api/action_types.h"
#include "services/api/servers/servers_api.h"
#include "services/api/transport/api_channel.h"
#include "services/api/transport/reply_readers.h"

#include <QList>
#include <QObject>

#include <vector>

class KnownWorkspace;

class RoomsApi : public QObject
{
public:
    using MapList = qv::api::MapList;
    RoomsApi(ApiChannel& channel, KnownWorkspace& workspace)
        : _channel(channel), _workspace(workspace), _servers(channel)
    {
    }

    // "rooms", up to three attempts 550 ms apart (never after a 401 or 403). The reply is read once, into
    // the lists answered and the workspace kept in the known workspace (kept even when the lists fail).
    QCoro::Task<QvRoomLists> roomLists();
    QCoro::Task<qv::Json> roomDetails(QvRoom room);
    QCoro::Task<QvRoom> createPrivate(qint64 recipientId);
    QCoro::Task<QvRoom> createGroup(QString name, QList<qint64> memberIds);
    QCoro::Task<QvRoom> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official);
    QCoro::Task<void> updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name);
    QCoro::Task<void> removeRoom(QvRoom room, bool close, bool leave);
    QCoro::Task<void> setRoomNotifications(QvRoom room, bool muted);
    QCoro::Task<void> markRoomRead(QvRoom room, qint64 lastMessageId);
    QCoro::Task<void> setTyping(QvRoom room, bool typing);
    QCoro::Task<MapList> typingMembers(QvRoom room);
    QCoro::Task<MapList> mentionSuggestions(QvRoom room, QString query);
    QCoro::Task<QString> uploadGroupIcon(qint64 conversationId, QString filePath);

    // The rooms of one list of a "rooms" reply, every one with a positive id.
    static std::vector<QvRoom> roomList(const qv::Json& list, const QString& type);

private:
    QCoro::Task<QvRoomLists> roomListsOnce();

    ApiChannel& _channel;
    KnownWorkspace& _workspace;
    ServersApi _servers;
};
