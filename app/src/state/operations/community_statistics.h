#pragma once
// Read-only figures of the member's community, computed on every read from the lists as they are.
#include "core/json.h"
#include "models/qv_room.h"

#include <QString>

#include <utility>
#include <vector>

namespace qv {

// "servers", "text_channels", "voice_channels", "voice_participants" and "private_conversations", in this
// order. A participant counts once however many voice channels hold it, by its "id", else its "user_id";
// ids not above 0 and entries that are not maps do not count.
std::vector<std::pair<QString, qint64>> communityStatistics(const std::vector<Json>& servers,
                                                            const std::vector<QvRoom>& publicRooms,
                                                            const std::vector<Json>& voiceChannels,
                                                            const std::vector<QvRoom>& privateRooms);

// The public rooms `memberId` created that are not default rooms.
qint64 userCreatedRoomCount(const std::vector<QvRoom>& publicRooms, qint64 memberId);

} // namespace qv
