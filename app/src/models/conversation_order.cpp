/*
 * Sorts a copy of the rooms by a chain of tie-breaks, leaving the caller's list untouched. A room
 * without a last message ranks by its creation time, and one with neither counts as 0.
 */
#include "models/conversation_order.h"

#include <algorithm>

namespace {
qint64 activityMs(const QvRoom& room)
{
    const auto& at = room.lastMessageAt() ? room.lastMessageAt() : room.createdAt();
    return at ? at->toMSecsSinceEpoch() : 0;
}
} // namespace

std::vector<QvRoom> sortPrivateConversations(const std::vector<QvRoom>& rooms)
{
    std::vector<QvRoom> out = rooms;
    std::stable_sort(out.begin(), out.end(), [](const QvRoom& a, const QvRoom& b) {
        const qint64 ta = activityMs(a), tb = activityMs(b);
        if (ta != tb)
            return ta > tb;
        if (a.lastMessageId() != b.lastMessageId())
            return a.lastMessageId() > b.lastMessageId();
        return a.id() > b.id();
    });
    return out;
}
