/*
 * Builds rooms and member records from small JSON maps and serves them to the room views through
 * plain public fields. Getters hand those fields straight back, while the operations all pass
 * through `step`, which logs the call, waits if asked to, then throws or returns. Apart from
 * `selectRoom`, operations leave the fields as they are, so a test writes the resulting state
 * itself. Writing a field signals nothing: call `touch` afterwards for the views to read again.
 */
#pragma once
// A room views' backend with lists the test sets and operations it records; an operation fails with the
// queued failure, and waits on the fake clock while `holdMs` is set (so a test sees the state mid-request).
#include "core/fake_clock.h"
#include "services/api/qv_api_exception.h"
#include "ui/rooms/rooms_backend.h"

#include <QStringList>
#include <deque>

namespace qv::test {

// `extra` is merged last, so its keys replace the defaults: `{"name": "x"}` with id 7 gives "x"
// instead of "salon-7". The type is passed beside the map, not in it.
inline QvRoom publicRoom(qint64 id, qv::Json extra = qv::Json::object())
{
    qv::Json map = {{"id", id}, {"name", "salon-" + std::to_string(id)}};
    map.update(extra);
    return QvRoom::fromJson(map, QStringLiteral("public"));
}

inline QvRoom privateRoom(qint64 id, qv::Json extra = qv::Json::object())
{
    qv::Json map = {{"id", id}, {"name", "conv-" + std::to_string(id)}};
    map.update(extra);
    return QvRoom::fromJson(map, QStringLiteral("private"));
}

// Without a name the "username" key is absent rather than null; an empty name still adds the key.
inline qv::Json member(qint64 id, const char* relationship, const char* name = nullptr)
{
    qv::Json map = {{"id", id}, {"relationship", relationship}};
    if (name)
        map["username"] = name;
    return map;
}

class FakeRoomsBackend : public qv::rooms::RoomsBackend
{
public:
    explicit FakeRoomsBackend(qv::FakeClock& clock) : _clock(clock) {}

    std::optional<QvUser> me;
    std::vector<QvRoom> publicList;
    std::vector<QvRoom> privateList;
    std::vector<qv::Json> voices;
    std::vector<qv::Json> members;
    std::map<qint64, GroupCallPresence> calls;
    std::optional<QvRoom> open;
    bool busy = false;
    QString error;
    QString status;
    bool workspace = false;
    qint64 created = 0;
    // Every operation as "name arg…".
    QStringList sent;
    // Each operation takes at most one entry, oldest first, so two entries fail the next two
    // operations to get past their wait.
    std::deque<QString> failures;
    qint64 holdMs = 0;
    // The picture addresses' generation, and how many addresses the views asked for: a row made again asks
    // for its picture again.
    qint64 pictures = 0;
    mutable int picturesAsked = 0;

    // Emits the base class's signal by hand, once all the fields of a change are set.
    void touch() { emit changed(); }

    std::optional<QvUser> user() const override { return me; }
    const std::vector<QvRoom>& publicRooms() const override { return publicList; }
    const std::vector<QvRoom>& privateRooms() const override { return privateList; }
    const std::vector<qv::Json>& voiceChannels() const override { return voices; }
    const std::vector<qv::Json>& directory() const override { return members; }
    const std::map<qint64, GroupCallPresence>& groupCalls() const override { return calls; }
    const std::optional<QvRoom>& currentRoom() const override { return open; }
    bool refreshing() const override { return busy; }
    QString visibleError() const override { return error; }
    QString roomListStatus() const override { return status; }
    bool serverWorkspace() const override { return workspace; }
    qint64 userCreatedRoomCount() const override { return created; }
    QUrl mediaUri(const QString& path) const override
    {
        ++picturesAsked;
        return QUrl(QStringLiteral("image://media/%1/%2").arg(pictures).arg(path));
    }
    qint64 pictureGeneration() const override { return pictures; }

    QCoro::Task<void> refreshAll() override { co_await step(QStringLiteral("refreshAll")); }
    QCoro::Task<void> selectRoom(QvRoom room) override
    {
        co_await step(QStringLiteral("selectRoom %1 %2").arg(room.type()).arg(room.id()));
        // Reached only when `step` didn't throw: a failed or still waiting selection leaves the
        // previous room open. `room` is taken by value, so it outlives the wait.
        open = room;
    }
    QCoro::Task<void> reorderChannels(QList<qint64> ids, QString type) override
    {
        co_await step(QStringLiteral("reorderChannels %1 %2").arg(joined(ids), type));
    }
    QCoro::Task<void> deleteServerChannel(qint64 serverId, QString type, qint64 id) override
    {
        co_await step(QStringLiteral("deleteServerChannel %1 %2 %3").arg(serverId).arg(type).arg(id));
    }
    QCoro::Task<void> friendAction(QString action, qint64 userId) override
    {
        co_await step(QStringLiteral("friendAction %1 %2").arg(action).arg(userId));
    }
    QCoro::Task<void> sendFriendRequestByUsername(QString username) override
    {
        // The brackets around free text make blanks and empty values visible in the log.
        co_await step(QStringLiteral("sendFriendRequestByUsername [%1]").arg(username));
    }
    QCoro::Task<void> startPrivateConversation(qint64 id) override
    {
        co_await step(QStringLiteral("startPrivateConversation %1").arg(id));
    }
    QCoro::Task<void> createGroup(QString name, QList<qint64> ids) override
    {
        co_await step(QStringLiteral("createGroup [%1] %2").arg(name, joined(ids)));
    }
    QCoro::Task<void> loadDirectory() override { co_await step(QStringLiteral("loadDirectory")); }
    QCoro::Task<void> createPublicRoom(QString name, QString mode, QList<qint64> ids, bool official) override
    {
        // `official` is logged as 1 or 0, for example "createPublicRoom [Club] whitelist 3,5 0".
        co_await step(QStringLiteral("createPublicRoom [%1] %2 %3 %4").arg(name, mode, joined(ids)).arg(official));
    }
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason) override
    {
        co_await step(QStringLiteral("setUserBan %1 %2 %3 [%4]").arg(userId).arg(hours).arg(mode, reason));
    }
    QCoro::Task<void> clearUserBan(qint64 userId) override { co_await step(QStringLiteral("clearUserBan %1").arg(userId)); }

private:
    // Keeps the order given, which `reorderChannels` depends on; an empty list gives an empty
    // text, leaving a blank at the end of a `createGroup` entry.
    static QString joined(const QList<qint64>& ids)
    {
        QStringList parts;
        for (qint64 id : ids)
            parts << QString::number(id);
        return parts.join(u',');
    }
    QCoro::Task<void> step(QString what)
    {
        // Logged before the wait and the failure, so `sent` also holds pending and failed
        // operations. QCoro tasks start at the call, so the entry is there even before anyone
        // awaits.
        sent << what;
        if (holdMs > 0)
            co_await _clock.sleep(holdMs);
        if (!failures.empty()) {
            const QString message = failures.front();
            // Removed before the throw, so a retry succeeds unless another failure is queued.
            failures.pop_front();
            throw QvApiException(message, 422);
        }
    }
    // Held by reference: the clock must outlive the backend and any waiting operation.
    qv::FakeClock& _clock;
};

} // namespace qv::test
