#pragma once
// The move rules of a server's channel lists: what a dragged row may be dropped on and which request a drop
// sends. Rows of one kind (categories, text channels, voice channels) reorder among themselves; a channel
// dropped on a category header moves into that category. Nothing is reordered locally: the list shown stays
// the server's until its reply is taken in.
#include "core/json.h"
#include "ui/servers/server_workspace_access.h"

#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <vector>

namespace qv::servers {

// What a dragged row carries.
struct ChannelDragPayload
{
    qint64 id = 0;
    qint64 serverId = 0;
    // "text", "voice" or "category".
    QString type;
};

// A payload as QML hands it: {id, serverId, type}.
ChannelDragPayload dragPayloadFrom(const QVariantMap& payload);

// A row of one kind accepts another row of the same kind and server, never itself; a disabled row nothing.
bool reorderTargetAccepts(qint64 serverId, const QString& type, qint64 ownId, bool enabled, const ChannelDragPayload& payload);
// A category header accepts a text or voice channel of its own server, with the manage right only.
bool categoryHeaderAccepts(qint64 serverId, bool manage, const ChannelDragPayload& payload);

// The order after dropping `dragged` on `target`: the dragged id stands just before the target. None for a
// drop on itself or on an unknown target; a drop that leaves the order as it was still sends it.
std::optional<QList<qint64>> reorderedIds(const QList<qint64>& ids, qint64 dragged, qint64 target);

// The ids of one kind ("category", "text" or "voice") of a server entry, in list order.
QList<qint64> serverItemIds(const Json& server, const QString& type);

// The update that moves a dragged channel into `categoryId`, from the channel as `servers` hold it now: its
// name, icon, access mode ("public" when absent) and allowed members; none of the settings a row does not
// show. None when the server or the channel is gone.
std::optional<ServerChannelRequest> categoryMoveRequest(const std::vector<Json>& servers, qint64 serverId,
                                                        const ChannelDragPayload& payload, qint64 categoryId);

} // namespace qv::servers
