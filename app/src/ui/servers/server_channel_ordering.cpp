/*
 * Works out what a drop in the channel lists means. The payload is read out of its QML map, tested
 * against the row or header under it, and then turned into a new id order for the list or into an
 * update that gives the channel another category. The functions keep no state and leave the JSON
 * they read unchanged, so the result depends on the server list passed in at the moment of the
 * drop.
 */
#include "ui/servers/server_channel_ordering.h"

#include "models/qv_readers.h"
#include "ui/servers/server_entry.h"

using qv::models::field;
using qv::models::mapList;

namespace qv::servers {

ChannelDragPayload dragPayloadFrom(const QVariantMap& payload)
{
    // A missing key reads as 0 or an empty type, and a category header then refuses the payload by
    // its type.
    return {payload.value(QStringLiteral("id")).toLongLong(), payload.value(QStringLiteral("serverId")).toLongLong(),
            payload.value(QStringLiteral("type")).toString()};
}

bool reorderTargetAccepts(qint64 serverId, const QString& type, qint64 ownId, bool enabled, const ChannelDragPayload& payload)
{
    return enabled && payload.id != ownId && payload.serverId == serverId && payload.type == type;
}

bool categoryHeaderAccepts(qint64 serverId, bool manage, const ChannelDragPayload& payload)
{
    return manage && payload.serverId == serverId && (payload.type == u"text" || payload.type == u"voice");
}

std::optional<QList<qint64>> reorderedIds(const QList<qint64>& ids, qint64 dragged, qint64 target)
{
    if (dragged == target)
        return std::nullopt;
    QList<qint64> order = ids;
    order.removeOne(dragged);
    // The target is looked up after the dragged id is taken out, since the removal shifts later
    // positions. With 4, 5, 6 and 4 dropped on 6, the list becomes 5, 6, the target is at 1, and
    // the result is 5, 4, 6.
    const qsizetype at = order.indexOf(target);
    if (at < 0)
        return std::nullopt;
    order.insert(at, dragged);
    return order;
}

QList<qint64> serverItemIds(const Json& server, const QString& type)
{
    const char* key = type == u"category" ? "categories" : type == u"voice" ? "voice_channels" : "text_channels";
    QList<qint64> ids;
    for (const Json& item : mapList(field(server, key)))
        ids.append(qvInt(field(item, "id")));
    return ids;
}

std::optional<ServerChannelRequest> categoryMoveRequest(const std::vector<Json>& servers, qint64 serverId,
                                                        const ChannelDragPayload& payload, qint64 categoryId)
{
    const Json* server = selectedServer(servers, serverId);
    if (!server)
        return std::nullopt;
    const char* list = payload.type == u"voice" ? "voice_channels" : "text_channels";
    for (const Json& channel : mapList(field(*server, list))) {
        if (qvInt(field(channel, "id")) != payload.id)
            continue;
        ServerChannelRequest request;
        request.serverId = serverId;
        request.channelType = payload.type;
        request.channelId = payload.id;
        request.name = textOf(channel, "name");
        request.categoryId = categoryId;
        request.icon = textOf(channel, "icon");
        const QString access = textOf(channel, "access_mode");
        request.accessMode = access.isEmpty() ? QStringLiteral("public") : access;
        const Json& allowed = field(channel, "allowed_member_ids");
        // Anything but an array leaves the member list empty, and entries that do not read as a
        // positive id are skipped.
        if (allowed.is_array())
            for (const Json& id : allowed)
                if (const qint64 value = qvInt(id); value > 0)
                    request.memberIds.append(value);
        return request;
    }
    return std::nullopt;
}

} // namespace qv::servers
