/*
 * Lays servers and their channels out as one flat list of rows. `setServers` skips servers equal
 * to the last ones, else `rowsOf` walks them in order and `channelRow` builds the channel rows.
 * Both row forms fill the same twelve roles, so a view can read any role on either kind.
 */
#include "state/list_models/server_tree_model.h"

#include "state/list_models/json_roles.h"

namespace qv {

namespace {

KeyedListModel::Row channelRow(const char* kind, const Json& channel, const Json& serverId)
{
    const qint64 id = qvInt(models::field(channel, "id"));
    // The kind is part of the key because a text and a voice channel may carry the same id:
    // `text:5` and `voice:5` stay two rows.
    const QString key = QStringLiteral("%1:%2").arg(QLatin1String(kind)).arg(id);
    const Json& participants = models::field(channel, "participants");
    // An explicit count wins over the list: a count of 3 beside two listed participants gives 3,
    // the list alone gives 2, and neither gives 0.
    const qint64 participantCount = channel.contains("participant_count")
                                        ? qvInt(models::field(channel, "participant_count"))
                                        : (participants.is_array() ? qint64(participants.size()) : 0);
    return KeyedListModel::Row{key,
                               {key, QLatin1String(kind), 1, id, qvInt(serverId), textRole(channel, "name"),
                                textRole(channel, "icon"), QVariant(), qvInt(models::field(channel, "category_id")),
                                textRole(channel, "channel_kind"), qvInt(models::field(channel, "unread_count")),
                                participantCount}};
}

} // namespace

ServerTreeModel::ServerTreeModel(QObject* parent)
    : KeyedListModel({"treeKey", "kind", "depth", "itemId", "serverId", "name", "icon", "iconPath", "categoryId",
                      "channelKind", "unreadCount", "participantCount"},
                     parent)
{
}

std::vector<KeyedListModel::Row> ServerTreeModel::rowsOf(const std::vector<Json>& servers)
{
    std::vector<Row> rows;
    for (const Json& server : servers) {
        if (!server.is_object())
            continue;
        // Kept as JSON beside the number because `channelRow` takes the server id in that form and
        // converts it itself.
        const Json& serverId = models::field(server, "id");
        const qint64 id = qvInt(serverId);
        const QString key = QStringLiteral("server:%1").arg(id);
        rows.push_back(Row{key,
                           {key, QStringLiteral("server"), 0, id, id, textRole(server, "name"), QVariant(),
                            textRole(server, "icon_path"), 0, QVariant(), 0, 0}});
        // The pair order sets the row order: text channels come before voice channels. A list that
        // is absent or not an array adds no rows, and the server row stays.
        for (const auto& [list, kind] : {std::pair{"text_channels", "text"}, std::pair{"voice_channels", "voice"}}) {
            const Json& channels = models::field(server, list);
            if (!channels.is_array())
                continue;
            for (const Json& channel : channels) {
                if (channel.is_object())
                    rows.push_back(channelRow(kind, channel, serverId));
            }
        }
    }
    return rows;
}

void ServerTreeModel::setServers(const std::vector<Json>& servers)
{
    if (servers == _servers)
        return;
    _servers = servers;
    applyRows(rowsOf(servers));
}

} // namespace qv
