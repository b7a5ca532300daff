/*
 * Finds which messages of a freshly loaded room are new and plays a sound and shows a notification
 * for them. announce() is the way in: it lets learn() compare the list with the ids kept for the
 * room, then passes the new messages to alert(), which suspends while sounds and notifications
 * run. The ids and the digest of the reply they came from are kept per room under one key and must
 * change together.
 */
#include "state/alerts/message_alerts.h"

#include "models/qv_sound.h"
#include "services/notifications/notification_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "services/sounds/sound_service.h"

#include <algorithm>

namespace qv {

namespace {

// Gives keys such as "private:42". forgetRoom() builds the same form by hand, so both have to
// change together.
QString knownKey(const QvRoom& room)
{
    return room.type() + QLatin1Char(':') + QString::number(room.id());
}

} // namespace

MessageAlerts::MessageAlerts(SoundService& sound, NotificationService& notifications,
                             StreamerModeService& streamerMode)
    : _sound(sound), _notifications(notifications), _streamerMode(streamerMode)
{
}

bool MessageAlerts::knowsRoom(const QvRoom& room) const
{
    return _knownMessageIds.count(knownKey(room)) > 0;
}

QCoro::Task<void> MessageAlerts::announce(StaleGuard guard, std::function<bool()> stillCurrent, QvRoom room,
                                          const std::vector<QvMessage>& list, QString memberName, QByteArray readingDigest)
{
    std::vector<QvMessage> fresh;
    // announce() is a plain function and not a coroutine, so `list` is fully read here, before the
    // caller gets the task back.
    if (guard.stillCurrent() && stillCurrent())
        fresh = learn(room, list, readingDigest);
    return alert(std::move(guard), std::move(stillCurrent), std::move(room), std::move(fresh), std::move(memberName));
}

std::vector<QvMessage> MessageAlerts::learn(const QvRoom& room, const std::vector<QvMessage>& list,
                                            const QByteArray& readingDigest)
{
    const QString key = knownKey(room);
    const auto known = _knownMessageIds.find(key);
    if (known != _knownMessageIds.end() && !readingDigest.isEmpty()) {
        const auto announced = _announcedReadings.find(key);
        if (announced != _announcedReadings.end() && announced->second == readingDigest)
            return {};
    }
    // A list without a digest drops the stored one; otherwise a later reply with that old digest
    // would be skipped although the ids had been replaced in between.
    if (readingDigest.isEmpty())
        _announcedReadings.erase(key);
    else
        _announcedReadings[key] = readingDigest;
    std::set<qint64> ids;
    for (const QvMessage& message : list)
        ids.insert(message.id());
    if (known == _knownMessageIds.end()) {
        _knownMessageIds[key] = std::move(ids);
        return {};
    }
    const bool isPrivate = room.type() == QLatin1String("private");
    std::vector<QvMessage> fresh;
    for (const QvMessage& message : list) {
        if (message.own() || known->second.count(message.id()) || message.isCall())
            continue;
        if (isPrivate && message.isEmptyLegacyCall())
            continue;
        fresh.push_back(message);
    }
    // The ids are replaced, not merged: after {1,2,3}, a list {2,3,4} alerts for 4 and leaves
    // {2,3,4}, so the set does not grow with the room's history.
    known->second = std::move(ids);
    return fresh;
}

QCoro::Task<void> MessageAlerts::alert(StaleGuard guard, std::function<bool()> stillCurrent, QvRoom room,
                                       std::vector<QvMessage> fresh, QString memberName)
{
    if (fresh.empty())
        co_return;
    const bool isPrivate = room.type() == QLatin1String("private");
    // The services outlive every session; `this` is only touched while the guard holds.
    StreamerModeService& streamer = _streamerMode;
    // Bound to locals before the first wait, so the loop below does not go through `this` once it
    // has suspended.
    SoundService& sound = _sound;
    NotificationService& notifications = _notifications;
    const auto muted = [&streamer] { return streamer.config().notificationsMuted(); };
    if (room.notificationsMuted() || muted())
        co_return;
    const QString mention = QLatin1Char('@') + memberName;
    // With five new messages only the first three in list order alert; the other two are already
    // learned and will not alert at the next refresh.
    const int count = std::min<int>(maxAlertsPerRefresh, static_cast<int>(fresh.size()));
    for (int i = 0; i < count; ++i) {
        const QvMessage& message = fresh[static_cast<size_t>(i)];
        if (!guard.stillCurrent() || !stillCurrent() || muted())
            co_return;
        QvSound played = QvSound::message;
        // A mention takes precedence over the private sound, so "@name" in a private conversation
        // plays the mention.
        if (message.body().contains(mention))
            played = QvSound::mention;
        else if (isPrivate)
            played = QvSound::privateMessage;
        co_await sound.play(played);
        // Asked again because the member may have signed out, left the room or muted notifications
        // while the sound played.
        if (!guard.stillCurrent() || !stillCurrent() || muted())
            co_return;
        co_await notifications.showMessage(message.author(), message.body(), message.id(), room.name());
    }
}

} // namespace qv
