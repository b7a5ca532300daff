/*
 * Gives the room views their state and operations from an `AppController`, through getters for
 * what they show and coroutines for what they ask. The object keeps no copy of that state, so two
 * reads around a change can differ. Views read again after `changed`, which the constructor ties
 * to the controller's signal.
 */
#pragma once
// The room views' backend over the application controller.
#include "ui/rooms/rooms_backend.h"

#include <QPointer>

class AppController;

namespace qv::rooms {

class AppControllerRooms : public RoomsBackend
{
    Q_OBJECT
public:
    // The controller is not owned and must exist here, because its signal is connected at once;
    // `parent` owns this object in the usual Qt way.
    explicit AppControllerRooms(AppController* controller, QObject* parent = nullptr);

    std::optional<QvUser> user() const override;
    const std::vector<QvRoom>& publicRooms() const override;
    const std::vector<QvRoom>& privateRooms() const override;
    const std::vector<qv::Json>& voiceChannels() const override;
    const std::vector<qv::Json>& directory() const override;
    const std::map<qint64, GroupCallPresence>& groupCalls() const override;
    const std::optional<QvRoom>& currentRoom() const override;
    bool refreshing() const override;
    QString visibleError() const override;
    QString roomListStatus() const override;
    bool serverWorkspace() const override;
    qint64 userCreatedRoomCount() const override;
    QUrl mediaUri(const QString& path) const override;
    qint64 pictureGeneration() const override;

    QCoro::Task<void> refreshAll() override;
    QCoro::Task<void> selectRoom(QvRoom room) override;
    QCoro::Task<void> reorderChannels(QList<qint64> channelIds, QString channelType) override;
    QCoro::Task<void> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId) override;
    QCoro::Task<void> friendAction(QString actionName, qint64 userId) override;
    QCoro::Task<void> sendFriendRequestByUsername(QString username) override;
    QCoro::Task<void> startPrivateConversation(qint64 recipientId) override;
    QCoro::Task<void> createGroup(QString name, QList<qint64> memberIds) override;
    QCoro::Task<void> loadDirectory() override;
    QCoro::Task<void> createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds, bool official) override;
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason) override;
    QCoro::Task<void> clearUserBan(qint64 userId) override;

private:
    // Turns null by itself when the controller is destroyed, which is what the methods test before
    // use; a plain pointer would dangle there.
    QPointer<AppController> _controller;
};

} // namespace qv::rooms
