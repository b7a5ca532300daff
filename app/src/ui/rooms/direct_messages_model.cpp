/*
 * Keeps the private messages page in step with the backend. A backend change runs `follow`, which
 * updates the friend requests, then the room rows, and emits `changed` only when a value read
 * through that signal differs; rows reach the views through their own list model. Each row is
 * remembered with the room, call and selection it was made from, so unchanged rooms are not
 * formatted again. Answers and selections run as coroutines that check the model still exists
 * before touching it.
 */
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

#include <QHash>
#include <algorithm>

namespace qv::rooms {

namespace {

// A subtitle is the member's own text (last message, custom status, call label) or a fallback key.
QString shownSubtitle(const QString& subtitle, const QvRoom& room, const GroupCallPresence* groupCall)
{
    if (groupCall && subtitle == groupCall->label())
        return qv::calls::presenceLabel(*groupCall);
    // Only fallback keys may be translated: a last message that happens to spell a key must stay
    // as its author typed it.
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

// The values of a row in `followRooms` are given by position, so both lists must keep the same
// order and length.
PrivateRoomRowsModel::PrivateRoomRowsModel(QObject* parent)
    : KeyedListModel({"roomId", "name", "isGroup", "subtitle", "callLabel", "groupCall", "counter", "profileColor",
                      "avatar", "navigationSubtitle", "selected", "gameActivity"},
                     parent)
{
}

DirectMessagesModel::DirectMessagesModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    connect(backend, &RoomsBackend::changed, this, &DirectMessagesModel::follow);
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &DirectMessagesModel::remake);
    follow();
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

void DirectMessagesModel::remake()
{
    // The requests and rows hold translated names and labels, which would be kept as long as the
    // backend's data stayed equal. Clearing `_published` makes `follow` emit `changed` even if no
    // value differs.
    _madeDirectory.reset();
    _made.clear();
    _published.reset();
    follow();
}

void DirectMessagesModel::follow()
{
    if (!_backend)
        return;
    // The requests come first: they compare the picture generation with `_madeGeneration`, which
    // `followRooms` then updates. In the other order a new session's generation would already look
    // known and the requests would keep their old picture addresses.
    const bool requestsChanged = followRequests();
    followRooms();
    const Published now{qrEnabled(), userName(), refreshing()};
    // An unset `_published` equals nothing, so the first run and the one after `remake` emit.
    if (!requestsChanged && _published == now)
        return;
    _published = now;
    emit changed();
}

bool DirectMessagesModel::followRequests()
{
    const std::vector<Json>& directory = _backend->directory();
    if (_madeDirectory == directory && _madeGeneration == _backend->pictureGeneration())
        return false;
    _madeDirectory = directory;
    const FriendRequests requests = friendRequests(directory);
    QVariantList received;
    QVariantList sent;
    for (const Json& member : requests.received)
        received.push_back(memberEntry(member, _backend, true));
    for (const Json& member : requests.sent)
        sent.push_back(memberEntry(member, _backend, true));
    // The directory can change without touching a pending request, for instance in a friend's
    // presence; the requests then count as unchanged.
    if (received == _received && sent == _sent)
        return false;
    _received = std::move(received);
    _sent = std::move(sent);
    return true;
}

void DirectMessagesModel::followRooms()
{
    const std::map<qint64, GroupCallPresence>& calls = _backend->groupCalls();
    const std::optional<QvRoom>& current = _backend->currentRoom();
    const std::vector<QvRoom>& rooms = _backend->privateRooms();
    const auto callOf = [&calls](const QvRoom& room) -> const GroupCallPresence* {
        const auto call = calls.find(room.id());
        return call != calls.end() ? &call->second : nullptr;
    };
    const auto selected = [&current](const QvRoom& room) {
        // Ids are compared only for a private current room, so an open room of another type with
        // the same id selects no row.
        return current && current->type() == u"private" && current->id() == room.id();
    };
    const auto madeFrom = [&](const MadeRow& made, const QvRoom& room) {
        const GroupCallPresence* call = callOf(room);
        // A call that ended counts as a difference too: with none now and one remembered,
        // `!made.call` is false.
        return made.selected == selected(room) && (call ? made.call == *call : !made.call) && made.room == room;
    };

    // Pictures of another session have other addresses: every row is made again.
    const qint64 generation = _backend->pictureGeneration();
    if (generation != _madeGeneration) {
        _made.clear();
        _madeGeneration = generation;
    }
    // The usual notification: nothing the rows show changed (a call poll, a refresh read the same list).
    if (_made.size() == rooms.size() && std::equal(_made.begin(), _made.end(), rooms.begin(), madeFrom))
        return;

    // These pointers lead into `_made`, which must not be resized until the loop below ends.
    QHash<qint64, MadeRow*> earlier;
    earlier.reserve(static_cast<qsizetype>(_made.size()));
    for (MadeRow& made : _made)
        earlier.insert(made.room.id(), &made);
    std::vector<MadeRow> next;
    next.reserve(rooms.size());
    std::vector<KeyedListModel::Row> rows;
    rows.reserve(rooms.size());
    for (const QvRoom& room : rooms) {
        // Taking the entry out means a second room with the same id finds null and gets a fresh
        // row, instead of one already moved from.
        MadeRow* before = earlier.take(room.id());
        if (before && madeFrom(*before, room)) {
            rows.push_back(before->row);
            next.push_back(std::move(*before));
            continue;
        }
        const GroupCallPresence* groupCall = callOf(room);
        const bool inCall = room.isGroup() && groupCall;
        const bool isSelected = selected(room);
        KeyedListModel::Row row{QString::number(room.id()),
                                {room.id(), qv::l10n::shownRoomName(room), room.isGroup(),
                                 shownSubtitle(pageSubtitle(room), room, nullptr),
                                 inCall ? qv::calls::presenceLabel(*groupCall) : QString(),
                                 inCall ? qv::calls::presenceMap(*groupCall) : QVariantMap(),
                                 counterText(room.unreadCount()), room.profileColor(), pictureOf(room.avatarPath()),
                                 shownSubtitle(navigationSubtitle(room, groupCall), room, groupCall), isSelected,
                                 shownGame(room)}};
        rows.push_back(row);
        next.push_back({room, groupCall ? std::optional<GroupCallPresence>(*groupCall) : std::nullopt, isSelected,
                        std::move(row)});
    }
    _made = std::move(next);
    _rows.applyRows(std::move(rows));
}

void DirectMessagesModel::answer(qint64 memberId, bool accept)
{
    startQuietly(sendAnswer(memberId, accept), "friend request answer", lcUi());
}

QCoro::Task<void> DirectMessagesModel::sendAnswer(qint64 memberId, bool accept)
{
    if (!_backend)
        co_return;
    // Made before the wait and asked after it: the page may be gone by then, and `_notice` is
    // reached through this object.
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
    // The room is copied because the backend's list may be replaced while the selection is
    // awaited; an id that is not in the list ends the task without `opened`.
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
