#pragma once
// The member's servers and voice channels: each action answers the member's whole server list (or, for a
// voice channel of no server, the voice channel list), which replaces the workspace's.
#include "core/json.h"
#include "services/api/action_types.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppController;

namespace qv {

class ServerOperations
{
public:
    explicit ServerOperations(AppController& app) : _app(app) {}

    // Selects the first server the reply has that the list had not; an unchanged list selects nothing.
    QCoro::Task<void> createServer(QString name, QString description, std::optional<QString> iconPath,
                                   std::optional<QString> bannerPath, QString templateId);
    QCoro::Task<void> updateServer(qint64 serverId, QString name, QString description, std::optional<QString> iconPath,
                                   std::optional<QString> bannerPath);
    QCoro::Task<void> deleteServer(qint64 serverId);
    QCoro::Task<void> leaveServer(qint64 serverId);
    QCoro::Task<void> createServerCategory(qint64 serverId, QString name);
    QCoro::Task<void> updateServerCategory(qint64 serverId, qint64 categoryId, QString name);
    QCoro::Task<void> deleteServerCategory(qint64 serverId, qint64 categoryId);
    QCoro::Task<void> createServerChannel(qint64 serverId, QString channelType, QString name,
                                          std::optional<qint64> categoryId, QString icon, QString accessMode,
                                          QList<qint64> memberIds, std::optional<QString> channelKind, bool isNsfw,
                                          std::optional<qint64> slowmodeSeconds);
    QCoro::Task<void> updateServerChannel(qint64 serverId, QString accessMode, std::optional<qint64> categoryId,
                                          qint64 channelId, QString icon, QList<qint64> memberIds, QString name,
                                          QString channelType, std::optional<QString> channelKind,
                                          ServerChannelOptions options);
    QCoro::Task<void> reorderServerChannels(qint64 serverId, QList<qint64> channelIds, QString channelType);
    // Leaves the member's own voice channel locally (the server has already removed everyone) when it is the
    // one deleted; a reply after a sign-out or an account change is dropped.
    QCoro::Task<void> deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId);
    QCoro::Task<void> updateServerMemberRole(qint64 serverId, qint64 userId, QString role);
    QCoro::Task<void> deleteServerRole(qint64 serverId, qint64 roleId);

    // A voice channel of a server (its entry has a "server_id" above 0) goes through the server channel
    // actions; any other through the voice channel actions, whose reply replaces the voice channels.
    QCoro::Task<void> createVoiceChannel(QString name, QString accessMode, QList<qint64> memberIds, qint64 memberLimit,
                                         bool official);
    QCoro::Task<void> updateVoiceChannel(qint64 channelId, QString accessMode, QList<qint64> memberIds,
                                         qint64 memberLimit, QString name);
    QCoro::Task<void> deleteVoiceChannel(qint64 channelId);

private:
    void applyServers(const std::vector<Json>& servers);
    QCoro::Task<void> serverListAction(QCoro::Task<std::vector<Json>> call);
    // Applies the list; when it moved the selection or closed the open channel, selects the server now
    // selected as the member would.
    QCoro::Task<void> applyServersKeepingTheSelection(std::vector<Json> servers);
    QCoro::Task<void> replaceVoiceChannels(QCoro::Task<std::vector<Json>> call);

    AppController& _app;
};

} // namespace qv
