#include "state/operations/server_operations.h"

#include "models/qv_readers.h"
#include "services/api/server_client.h"
#include "state/operations/operation_support.h"

#include <set>

namespace qv {

namespace {

std::optional<Json> serverVoiceChannel(const std::vector<Json>& channels, qint64 channelId)
{
    for (const Json& entry : channels) {
        if (idOf(entry, "id") == channelId && idOf(entry, "server_id") > 0)
            return entry;
    }
    return std::nullopt;
}

} // namespace

void ServerOperations::applyServers(const std::vector<Json>& servers)
{
    ServerClient& server = _app.server();
    QvServerWorkspace next = server.workspace().withServers(servers);
    server.knownWorkspace.set(next);
    _app.session()->applyWorkspace(next);
}

QCoro::Task<void> ServerOperations::serverListAction(QCoro::Task<std::vector<Json>> call)
{
    const StaleGuard current = _app.currentGuard();
    const std::vector<Json> servers = co_await reported(_app, std::move(call));
    if (!current.stillCurrent())
        co_return;
    co_await applyServersKeepingTheSelection(servers);
    if (current.stillCurrent())
        _app.sessionChanged();
}

QCoro::Task<void> ServerOperations::applyServersKeepingTheSelection(std::vector<Json> servers)
{
    const std::optional<qint64> selectedBefore = _app.session()->workspace().selectedServerId;
    const bool roomOpenBefore = _app.session()->rooms().currentRoom.has_value();
    applyServers(servers);
    // A server left or deleted (or the open channel gone with the list) moves the selection or closes the
    // open channel: the room area then shows what selecting the server now selected shows, its first channel
    // or its overview, never an empty area beside a selected server. A conversation that stays open (a
    // private one) stays shown.
    const std::optional<qint64> selected = _app.session()->workspace().selectedServerId;
    const bool roomOpen = _app.session()->rooms().currentRoom.has_value();
    const bool roomClosed = roomOpenBefore && !roomOpen;
    if (selected && (roomClosed || (selected != selectedBefore && !roomOpen)))
        co_await _app.selectServer(*selected);
}

QCoro::Task<void> ServerOperations::createServer(QString name, QString description, std::optional<QString> iconPath,
                                                 std::optional<QString> bannerPath, QString templateId)
{
    if (!_app.session())
        co_return;
    std::set<qint64> known;
    for (const Json& server : _app.servers())
        known.insert(idOf(server, "id"));
    const StaleGuard current = _app.currentGuard();
    const std::vector<Json> servers = co_await reported(
        _app, _app.server().servers.createServer(name, description, iconPath, bannerPath, templateId));
    if (!current.stillCurrent())
        co_return;
    applyServers(servers);
    std::optional<qint64> created;
    for (const Json& server : _app.servers()) {
        if (!known.count(idOf(server, "id"))) {
            created = idOf(server, "id");
            break;
        }
    }
    if (created)
        co_await _app.selectServer(*created);
    if (current.stillCurrent())
        _app.sessionChanged();
}

QCoro::Task<void> ServerOperations::updateServer(qint64 serverId, QString name, QString description,
                                                 std::optional<QString> iconPath, std::optional<QString> bannerPath)
{
    co_await serverListAction(_app.server().servers.updateServer(serverId, name, description, iconPath, bannerPath));
}

QCoro::Task<void> ServerOperations::deleteServer(qint64 serverId)
{
    co_await serverListAction(_app.server().servers.deleteServer(serverId));
}

QCoro::Task<void> ServerOperations::leaveServer(qint64 serverId)
{
    co_await serverListAction(_app.server().servers.leaveServer(serverId));
}

QCoro::Task<void> ServerOperations::createServerCategory(qint64 serverId, QString name)
{
    co_await serverListAction(_app.server().servers.createServerCategory(serverId, name));
}

QCoro::Task<void> ServerOperations::updateServerCategory(qint64 serverId, qint64 categoryId, QString name)
{
    co_await serverListAction(_app.server().servers.updateServerCategory(serverId, categoryId, name));
}

QCoro::Task<void> ServerOperations::deleteServerCategory(qint64 serverId, qint64 categoryId)
{
    co_await serverListAction(_app.server().servers.deleteServerCategory(serverId, categoryId));
}

QCoro::Task<void> ServerOperations::createServerChannel(qint64 serverId, QString channelType, QString name,
                                                        std::optional<qint64> categoryId, QString icon,
                                                        QString accessMode, QList<qint64> memberIds,
                                                        std::optional<QString> channelKind, bool isNsfw,
                                                        std::optional<qint64> slowmodeSeconds)
{
    co_await serverListAction(_app.server().servers.createServerChannel(
        serverId, channelType, name, categoryId, icon, accessMode, memberIds, channelKind, isNsfw, slowmodeSeconds));
}

QCoro::Task<void> ServerOperations::updateServerChannel(qint64 serverId, QString accessMode,
                                                        std::optional<qint64> categoryId, qint64 channelId,
                                                        QString icon, QList<qint64> memberIds, QString name,
                                                        QString channelType, std::optional<QString> channelKind,
                                                        ServerChannelOptions options)
{
    co_await serverListAction(_app.server().servers.updateServerChannel(
        serverId, channelType, channelId, name, categoryId, icon, accessMode, memberIds, channelKind, options));
}

QCoro::Task<void> ServerOperations::reorderServerChannels(qint64 serverId, QList<qint64> channelIds,
                                                          QString channelType)
{
    co_await serverListAction(_app.server().servers.reorderServerChannels(serverId, channelIds, channelType));
}

QCoro::Task<void> ServerOperations::updateServerMemberRole(qint64 serverId, qint64 userId, QString role)
{
    co_await serverListAction(_app.server().servers.updateServerMemberRole(serverId, userId, role));
}

QCoro::Task<void> ServerOperations::deleteServerRole(qint64 serverId, qint64 roleId)
{
    co_await serverListAction(_app.server().servers.deleteServerRole(serverId, roleId));
}

QCoro::Task<void> ServerOperations::deleteServerChannel(qint64 serverId, QString channelType, qint64 channelId)
{
    if (!_app.session())
        co_return;
    // The session is the member and its generation: a reply after a sign-out or an account change is dropped.
    const StaleGuard current = _app.currentGuard();
    const std::vector<Json> servers =
        co_await reported(_app, _app.server().servers.deleteServerChannel(serverId, channelType, channelId));
    if (!current.stillCurrent())
        co_return;
    co_await holdOffRunningRefresh(_app);
    if (!current.stillCurrent())
        co_return;
    co_await applyServersKeepingTheSelection(servers);
    if (!current.stillCurrent())
        co_return;
    if (channelType == QLatin1String("text"))
        _app.session()->alerts().forgetRoom(QStringLiteral("public"), channelId);
    CallManager& calls = _app.callManager();
    const std::optional<Json>& call = calls.call();
    if (channelType == QLatin1String("voice") && calls.voiceMode() && call && idOf(*call, "id") == channelId &&
        idOf(*call, "server_id") == serverId) {
        co_await calls.leave(false);
        if (!current.stillCurrent())
            co_return;
    }
    _app.sessionChanged();
}

QCoro::Task<void> ServerOperations::replaceVoiceChannels(QCoro::Task<std::vector<Json>> call)
{
    const StaleGuard current = _app.currentGuard();
    std::vector<Json> list = co_await reported(_app, std::move(call));
    if (!current.stillCurrent())
        co_return;
    _app.session()->workspace().voiceChannels = std::move(list);
    _app.sessionChanged();
}

QCoro::Task<void> ServerOperations::createVoiceChannel(QString name, QString accessMode, QList<qint64> memberIds,
                                                       qint64 memberLimit, bool official)
{
    co_await replaceVoiceChannels(
        _app.server().calls.createVoiceChannel(name, accessMode, memberIds, memberLimit, official));
}

QCoro::Task<void> ServerOperations::updateVoiceChannel(qint64 channelId, QString accessMode, QList<qint64> memberIds,
                                                       qint64 memberLimit, QString name)
{
    if (!_app.session())
        co_return;
    if (const std::optional<Json> entry = serverVoiceChannel(_app.voiceChannels(), channelId)) {
        // Named before the wait: g++ 12 mishandles temporaries inside a co_await expression.
        const Json kind = entry->value("channel_kind", Json());
        const Json icon = entry->value("icon", Json());
        const qint64 serverId = idOf(*entry, "server_id");
        const std::optional<qint64> categoryId = qvNullableInt(entry->value("category_id", Json()));
        const QString iconText = icon.is_string() ? QString::fromStdString(icon.get<std::string>()) : QString();
        std::optional<QString> channelKind;
        if (kind.is_string())
            channelKind = QString::fromStdString(kind.get<std::string>());
        ServerChannelOptions options;
        options.memberLimit = memberLimit;
        const QString voice = QStringLiteral("voice");
        co_await updateServerChannel(serverId, accessMode, categoryId, channelId, iconText, memberIds, name, voice,
                                     channelKind, options);
        co_return;
    }
    co_await replaceVoiceChannels(
        _app.server().calls.updateVoiceChannel(channelId, accessMode, memberIds, memberLimit, name));
}

QCoro::Task<void> ServerOperations::deleteVoiceChannel(qint64 channelId)
{
    if (!_app.session())
        co_return;
    if (const std::optional<Json> entry = serverVoiceChannel(_app.voiceChannels(), channelId)) {
        const QString voice = QStringLiteral("voice");
        co_await deleteServerChannel(idOf(*entry, "server_id"), voice, channelId);
        co_return;
    }
    co_await replaceVoiceChannels(_app.server().calls.deleteVoiceChannel(channelId));
}

} // namespace qv
