#pragma once
// The sound and desktop alert for messages that arrived since the room was last loaded: the ids already
// seen per room, and at most three alerts per refresh.
#include "core/stale_guard.h"
#include "models/qv_message.h"
#include "models/qv_room.h"

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <set>
#include <vector>

class NotificationService;
class SoundService;
class StreamerModeService;

namespace qv {

class MessageAlerts
{
public:
    static constexpr int maxAlertsPerRefresh = 3;

    MessageAlerts(SoundService& sound, NotificationService& notifications, StreamerModeService& streamerMode);

    // Learns the ids of `list` and alerts for the new messages of others; the first load of a room after
    // sign-in never alerts. Stops as soon as `guard` (the session) or `stillCurrent` no longer holds.
    // `readingDigest`, when given, is the digest of the reply `list` was read from: the same reply as the one
    // last announced for the room holds no new message, and its ten thousand ids are not gone through again.
    // `list` is read before the call returns (the store's own list is passed, and never copied for a refresh that
    // brings nothing new).
    QCoro::Task<void> announce(StaleGuard guard, std::function<bool()> stillCurrent, QvRoom room,
                               const std::vector<QvMessage>& list, QString memberName, QByteArray readingDigest = {});

    bool knowsRoom(const QvRoom& room) const;
    // Forgets the ids seen in the room of that type ("public" or "private") and id.
    void forgetRoom(const QString& type, qint64 id)
    {
        _knownMessageIds.erase(type + u':' + QString::number(id));
        _announcedReadings.erase(type + u':' + QString::number(id));
    }

private:
    // Learns the ids of `list`; answers the new messages of others to alert for.
    std::vector<QvMessage> learn(const QvRoom& room, const std::vector<QvMessage>& list, const QByteArray& readingDigest);
    QCoro::Task<void> alert(StaleGuard guard, std::function<bool()> stillCurrent, QvRoom room,
                            std::vector<QvMessage> fresh, QString memberName);

    SoundService& _sound;
    NotificationService& _notifications;
    StreamerModeService& _streamerMode;
    std::map<QString, std::set<qint64>> _knownMessageIds;
    // The digest of the reply whose ids `_knownMessageIds` holds, per room, when it had one.
    std::map<QString, QByteArray> _announcedReadings;
};

} // namespace qv
