#pragma once
// What the room list, the private messages page and the friend and group dialogs read and call of the
// application state. The application controller is adapted to it (app_controller_rooms.h); tests and the
// preview tool give their own.
#include "core/json.h"
#include "models/group_call_presence.h"
#include "models/qv_room.h"
#include "models/qv_user.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>
#include <vector>

namespace qv::rooms {

class RoomsBackend : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // The lists are read, never copied, at each change: a member may have a thousand rooms.
    virtual std::optional<QvUser> user() const = 0;
    virtual const std::vector<QvRoom>& publicRooms() const = 0;
    // Newest activity first.
    virtual const std::vector<QvRoom>& privateRooms() const = 0;
    virtual const std::vector<qv::Json>& voiceChannels() const = 0;
    virtual const std::vector<qv::Json>& directory() const = 0;
    virtual const std::map<qint64, GroupCallPresence>& groupCalls() const = 0;
    virtual const std::optional<QvRoom>& currentRoom() const = 0;
    virtual bool refreshing() const = 0;
    // The last server error shown to the member, empty when none.
    virtual QString visibleError() const = 0;
    // The message of the last failed room-list load, empty when none.
    virtual QString roomListStatus() const = 0;
    virtual bool serverWorkspace() const = 0;
    virtual qint64 userCreatedRoomCount() const = 0;
    // The image provider's address of a server picture path.
    virtual QUrl mediaUri(const QString& path) const = 0;
    // Changes when the addresses `mediaUri` gives may change (a protected picture's address carries the
    // session it was asked in): rows keeping their addresses make them again then.
    virtual qint64 pictureGeneration() const { return 0; }

    // Server failures arrive as QvApiException.
    virtual QCoro::Task<void> refreshAll() = 0;
    virtual QCoro::Task<void> selectRoom(QvRoom room) = 0;
    virtual QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType) = 0;
    virtual QCoro::Task<void> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId) = 0;
    virtual QCoro::Task<void> friendAction(QString actionName, qint64 userId) = 0;
    virtual QCoro::Task<void> sendFriendRequestByUsername(QString username) = 0;
    virtual QCoro::Task<void> startPrivateConversation(qint64 recipientId) = 0;
    virtual QCoro::Task<void> createGroup(QString name, QList<qint64> memberIds) = 0;
    virtual QCoro::Task<void> loadDirectory() = 0;
    // Public room creation (the controller refuses an ordinary room past the creation limit before sending),
    // and the site administrators' account bans; each reloads what it changed.
    virtual QCoro::Task<void> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official) = 0;
    virtual QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason) = 0;
    virtual QCoro::Task<void> clearUserBan(qint64 userId) = 0;

signals:
    // Anything above changed.
    void changed();
};

} // namespace qv::rooms
