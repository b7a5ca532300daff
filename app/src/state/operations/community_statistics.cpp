/*
 * Turns lists already in memory into plain counts, without a server call or stored state. Most
 * figures are list sizes; the voice participants are gathered in a set instead, since one person
 * may be listed by several channels.
 */
#include "state/operations/community_statistics.h"

#include "state/operations/operation_support.h"

#include <algorithm>
#include <set>

namespace qv {

std::vector<std::pair<QString, qint64>> communityStatistics(const std::vector<Json>& servers,
                                                            const std::vector<QvRoom>& publicRooms,
                                                            const std::vector<Json>& voiceChannels,
                                                            const std::vector<QvRoom>& privateRooms)
{
    std::set<qint64> participants;
    for (const Json& channel : voiceChannels) {
        // value() throws on a Json that is not an object, so the type is tested first. A channel
        // without a participants list adds nobody here but still counts in "voice_channels".
        const Json list = channel.is_object() ? channel.value("participants", Json()) : Json();
        if (!list.is_array())
            continue;
        for (const Json& entry : list) {
            if (!entry.is_object())
                continue;
            // A present "id" wins even when it is unusable: {"id": 0, "user_id": 7} gives 0 and is
            // not counted, while {"user_id": 7} counts as 7.
            const qint64 id = entry.contains("id") ? idOf(entry, "id") : idOf(entry, "user_id");
            if (id > 0)
                participants.insert(id);
        }
    }
    return {
        {QStringLiteral("servers"), qint64(servers.size())},
        {QStringLiteral("text_channels"), qint64(publicRooms.size())},
        {QStringLiteral("voice_channels"), qint64(voiceChannels.size())},
        {QStringLiteral("voice_participants"), qint64(participants.size())},
        {QStringLiteral("private_conversations"), qint64(privateRooms.size())},
    };
}

qint64 userCreatedRoomCount(const std::vector<QvRoom>& publicRooms, qint64 memberId)
{
    return std::count_if(publicRooms.begin(), publicRooms.end(), [memberId](const QvRoom& room) {
        return room.createdBy() == memberId && !room.isDefault();
    });
}

} // namespace qv
