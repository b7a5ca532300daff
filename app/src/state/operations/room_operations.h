#pragma once
// The member's rooms: each action is followed by a full refresh; a new room is opened, a removed one leaves
// the lists at once.
#include "models/qv_room.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

class AppController;

namespace qv {

class RoomOperations
{
public:
    explicit RoomOperations(AppController& app) : _app(app) {}

    // Nothing without an open room; sends the open room with the opposite of its muted flag.
    QCoro::Task<void> toggleRoomNotifications();
    QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType);
    // Each opens the new room: the refreshed list's record with the returned id, else the reply's record.
    QCoro::Task<void> startPrivateConversation(qint64 recipientId);
    QCoro::Task<void> createGroup(QString name, QList<qint64> memberIds);
    // Unless official, refused without a request once the member has created 3 rooms.
    QCoro::Task<void> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official);
    // A server's text channel is deleted as a server channel (and refuses the close and leave flags); a private
    // conversation with its call running is refused. The room leaves the lists before the refresh.
    QCoro::Task<void> removeRoom(QvRoom room, bool close, bool leave);
    // A server's text channel is updated as a server channel.
    QCoro::Task<void> updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name);

private:
    QCoro::Task<void> openCreatedRoom(QCoro::Task<QvRoom> call, bool isPublic);

    AppController& _app;
};

} // namespace qv
