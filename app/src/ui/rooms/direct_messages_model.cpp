#include "ui/rooms/direct_messages_model.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/stand_in_names.h"
#include "services/api/qv_api_exception.h"
#include "ui/calls/group_call_views.h"
#include "ui/rooms/friend_dialog_models.h"
#include "ui/rooms/room_rules.h"

namespace qv::rooms {

namespace {

// A subtitle is the member's own text (last message, custom status, call label) or a fallback key.
QString shownSubtitle(const QString& subtitle, const QvRoom& room, const GroupCallPresence* groupCall)
{
    if (groupCall && subtitle == groupCall->label())
        return qv::calls::presenceLabel(*groupCall);
    const bool written = (room.lastMessage() && subtitle == *room.lastMessage())
                         || (room.customStatus() && subtitle == *room.customStatus());
    return written ? subtitle : AppLanguage::current().text(subtitle);
}

// The other member's game for "Joue à …": a name that is not blank while they do not show as invisible.
QString shownGame(const QvRoom& room)
{
    const QString game = room.gameActivity().value_or(QString()).trimmed();
    return room.isGroup() || room.presenceStatus() == u"invisible" ? QString() : game;
}

} // namespace

PrivateRoomRowsModel::PrivateRoomRowsModel(QObject* parent)
    : KeyedListModel({"roomId", "name", "isGroup", "subtitle", "callLabel", "groupCall", "counter", "profileColor",
                      "avatar", "navigationSubtitle", "selected", "gameActivity"},
                     parent)
{
}

DirectMessagesModel::DirectMessagesModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    connect(backend, &RoomsBackend::changed, this, &DirectMessagesModel::rebuild);
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &DirectMessagesModel::rebuild);
    rebuild();
}

bool DirectMessagesModel::qrEnabled() const
{
    return _backend && _backend->user().has_value();
}

QString DirectMessagesModel::userName() const
{
    const std::optional<QvUser> user = _backend ? _backend->user() : std::nullopt;
    return user ? qv::l10n::shownUsername(*user) : QString();
}

bool DirectMessagesModel::refreshing() const
{
    return _backend && _backend->refreshing();
}

QUrl DirectMessagesModel::pictureOf(const std::optional<QString>& path) const
{
    return path && !path->isEmpty() && _backend ? _backend->mediaUri(*path) : QUrl();
}

void DirectMessagesModel::rebuild()
{
    if (!_backend)
        return;
    const FriendRequests requests = friendRequests(_backend->directory());
    _received.clear();
    _sent.clear();
    for (const Json& member : requests.received)
        _received.push_back(memberEntry(member, _backend, true));
    for (const Json& member : requests.sent)
        _sent.push_back(memberEntry(member, _backend, true));

    const std::map<qint64, GroupCallPresence> calls = _backend->groupCalls();
    const std::optional<QvRoom> current = _backend->currentRoom();
    const std::vector<QvRoom> rooms = _backend->privateRooms();
    std::vector<KeyedListModel::Row> rows;
    rows.reserve(rooms.size());
    for (const QvRoom& room : rooms) {
        const auto call = calls.find(room.id());
        const GroupCallPresence* groupCall = call != calls.end() ? &call->second : nullptr;
        const bool inCall = room.isGroup() && groupCall;
        rows.push_back({QString::number(room.id()),
                        {room.id(), qv::l10n::shownRoomName(room), room.isGroup(), shownSubtitle(pageSubtitle(room), room, nullptr),
                         inCall ? qv::calls::presenceLabel(*groupCall) : QString(),
                         inCall ? qv::calls::presenceMap(*groupCall) : QVariantMap(), counterText(room.unreadCount()),
                         room.profileColor(), pictureOf(room.avatarPath()),
                         shownSubtitle(navigationSubtitle(room, groupCall), room, groupCall),
                         current && current->type() == u"private" && current->id() == room.id(), shownGame(room)}});
    }
    _rows.applyRows(std::move(rows));
    emit changed();
}

void DirectMessagesModel::answer(qint64 memberId, bool accept)
{
    startQuietly(sendAnswer(memberId, accept), "friend request answer", lcUi());
}

QCoro::Task<void> DirectMessagesModel::sendAnswer(qint64 memberId, bool accept)
{
    if (!_backend)
        co_return;
    const StaleGuard mounted(this);
    try {
        co_await _backend->friendAction(accept ? QStringLiteral("accept_friend") : QStringLiteral("remove_friend"),
                                        memberId);
    } catch (const QvApiException& failure) {
        if (mounted.stillCurrent())
            _notice->show(failure.message());
    }
}

void DirectMessagesModel::openConversation(qint64 roomId)
{
    startQuietly(open(roomId), "conversation selection", lcUi());
}

QCoro::Task<void> DirectMessagesModel::open(qint64 roomId)
{
    if (!_backend)
        co_return;
    std::optional<QvRoom> chosen;
    for (const QvRoom& room : _backend->privateRooms()) {
        if (room.id() == roomId)
            chosen = room;
    }
    if (!chosen)
        co_return;
    const StaleGuard mounted(this);
    co_await _backend->selectRoom(*chosen);
    if (mounted.stillCurrent())
        emit opened();
}

void DirectMessagesModel::refresh()
{
    if (_backend && !_backend->refreshing())
        startQuietly(_backend->refreshAll(), "private page refresh", lcUi());
}

} // namespace qv::rooms
