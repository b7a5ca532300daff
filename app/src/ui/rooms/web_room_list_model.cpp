/*
 * Turns the backend's state into the section and row maps the room list shows, and the member's
 * gestures into backend calls. Each backend change runs follow(), which rebuilds the rows only
 * when the data they were made from differs from a kept snapshot, and signals only when something
 * shown has changed. Room actions arrive as ids: the room is looked up in the backend again, and
 * menu actions check the rights again. Backend calls run as detached coroutines, and code after a
 * wait asks a guard before it touches the model.
 */
#include "ui/rooms/web_room_list_model.h"

#include "core/detached_task.h"
#include "core/json.h"
#include "core/log.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"

namespace qv::rooms {

QVariantMap voiceRow(const Json& channel)
{
    // The voice tile reads the whole record (members, limit, kind); the id is the one the drop sends.
    QVariantMap row = channel.is_object() ? qv::jsonToVariant(channel).toMap() : QVariantMap();
    // Inserted after the conversion so that it replaces the record's own id. reorder() reads the
    // id through the same qvInt, so the row and the request agree. A record that is not an object
    // still gives a row, holding this id alone.
    row.insert(QStringLiteral("id"), qvInt(qv::models::field(channel, "id")));
    return row;
}

WebRoomListModel::WebRoomListModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent)
    : QObject(parent), _backend(backend), _notice(notice)
{
    // This has to come before follow(), which copies _expanded into the section maps.
    for (int i = 0; i < sectionCount; ++i)
        _expanded[i] = initiallyExpanded(static_cast<Section>(i));
    connect(backend, &RoomsBackend::changed, this, &WebRoomListModel::follow);
    // Titles and tooltips are translated while the rows are built, and a language change alters no
    // backend data, so follow() alone would keep the old texts.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &WebRoomListModel::remake);
    follow();
}

void WebRoomListModel::remake()
{
    // With no snapshot sourcesChanged() answers true, so follow() rebuilds and signals even though
    // the backend's data is the same.
    _sources.reset();
    _published.reset();
    follow();
}

// Whatever rebuild() reads from the backend must be kept in Sources and compared here, or the rows
// go stale without a signal. The backend must not be null; follow() checks that first.
bool WebRoomListModel::sourcesChanged() const
{
    if (!_sources)
        return true;
    const std::optional<QvUser> user = _backend->user();
    // In the test below, presence is compared before the ids, so _sources->current is dereferenced
    // only when both sides hold a room.
    const std::optional<QvRoom>& current = _backend->currentRoom();
    // The open room counts by what makes a tile selected: its type and id.
    const bool sameCurrent = current.has_value() == _sources->current.has_value()
                             && (!current || (current->id() == _sources->current->id()
                                              && current->type() == _sources->current->type()));
    // The cheap comparisons come first and || stops at the first difference, so the two lists are
    // compared in full only when all the rest is equal.
    return !sameCurrent || _sources->userId != (user ? std::optional<qint64>(user->id()) : std::nullopt)
           || _sources->official != canCreateOfficial(user) || _sources->createdRooms != _backend->userCreatedRoomCount()
           || _sources->pictureGeneration != _backend->pictureGeneration()
           || _sources->voiceChannels != _backend->voiceChannels() || _sources->publicRooms != _backend->publicRooms();
}

void WebRoomListModel::follow()
{
    if (!_backend)
        return;
    const bool remade = sourcesChanged();
    if (remade)
        rebuild();
    // These values are shown outside the rows. When only one of them changes, as when a refresh
    // starts, the signal goes out without the rows being made again.
    const Published now{error(), refreshing(), emptyText(), workspace()};
    if (!remade && _published == now)
        return;
    // Stored before the signal, so that a follow() set off by a listener compares with the new
    // values and does not signal them twice.
    _published = now;
    emit changed();
}

QString WebRoomListModel::error() const
{
    return _backend ? _backend->visibleError() : QString();
}

bool WebRoomListModel::refreshing() const
{
    return _backend && _backend->refreshing();
}

QString WebRoomListModel::emptyText() const
{
    // The refresh error is a server's message (no key: shown as written) or a key like the two fallbacks.
    return AppLanguage::current().text(emptyStateText(_backend ? _backend->roomListStatus() : QString(), refreshing()));
}

bool WebRoomListModel::workspace() const
{
    return _backend && _backend->serverWorkspace();
}

QVariantMap WebRoomListModel::rowOf(const QvRoom& room, const std::optional<QvRoom>& current,
                                    std::optional<qint64> userId) const
{
    // Both id and type must match: a room of another type with the same id does not mark this
    // tile.
    const bool selected = current && current->id() == room.id() && current->type() == room.type();
    // A missing avatar and an empty path are treated alike: the row gets an empty QUrl and
    // mediaUri is not called.
    const QString avatarPath = room.avatarPath().value_or(QString());
    return {
        {QStringLiteral("id"), room.id()},
        {QStringLiteral("name"), room.name()},
        {QStringLiteral("leading"), tileLeading(room)},
        {QStringLiteral("iconText"), room.icon().value_or(QString()).trimmed()},
        {QStringLiteral("counter"), counterText(room.unreadCount())},
        {QStringLiteral("selected"), selected},
        {QStringLiteral("manageButton"), serverChannelActionsOffered(room)},
        {QStringLiteral("roomMenu"), roomMenuShown(room, userId)},
        {QStringLiteral("profileColor"), room.profileColor()},
        {QStringLiteral("presence"), room.presenceStatus()},
        {QStringLiteral("avatar"), avatarPath.isEmpty() || !_backend ? QUrl() : _backend->mediaUri(avatarPath)},
    };
}

void WebRoomListModel::rebuild()
{
    const std::vector<QvRoom>& publicRooms = _backend->publicRooms();
    const std::vector<Json>& voiceChannels = _backend->voiceChannels();
    // Kept beside the maps made below because reorder() takes its ids from these lists, in the
    // order the view shows.
    _rows = sortIntoSections(publicRooms, voiceChannels);
    _empty = nothingToList(_rows, voiceChannels);
    const std::optional<QvUser> user = _backend->user();
    const std::optional<qint64> userId = user ? std::optional<qint64>(user->id()) : std::nullopt;
    const std::optional<QvRoom>& current = _backend->currentRoom();
    const bool official = canCreateOfficial(user);
    // Sources holds copies of the lists. The backend hands out references to its own, and a
    // snapshot pointing at those would change along with them and never differ.
    _sources = Sources{publicRooms,     voiceChannels, current, userId, official, _backend->userCreatedRoomCount(),
                       _backend->pictureGeneration()};

    auto rooms = [&](const std::vector<QvRoom>& list) {
        QVariantList rows;
        for (const QvRoom& room : list)
            rows.push_back(rowOf(room, current, userId));
        return rows;
    };
    auto voices = [](const std::vector<Json>& list) {
        QVariantList rows;
        for (const Json& channel : list)
            rows.push_back(voiceRow(channel));
        return rows;
    };
    const AppLanguage& language = AppLanguage::current();
    // The empty tooltips match create(), which does nothing in those sections: the two official
    // ones for a member who is not an admin, and the private one for everybody.
    const QString tooltips[sectionCount] = {
        official ? language.text(QStringLiteral(QV_TR_KEY("Créer un salon officiel"))) : QString(),
        official ? language.text(QStringLiteral(QV_TR_KEY("Créer un vocal officiel"))) : QString(),
        language.text(publicRoomCreateTooltip(_backend->userCreatedRoomCount())),
        language.text(QStringLiteral(QV_TR_KEY("Créer un salon vocal"))),
        QString(),
    };
    // These arrays, like the tooltips, are indexed by the value of Section. Private rooms, entry
    // 4, is the only section with an entry in both.
    const QVariantList roomRows[sectionCount] = {rooms(_rows.officialRooms), {}, rooms(_rows.publicRooms), {},
                                                 rooms(_rows.privateRooms)};
    const QVariantList voiceRows[sectionCount] = {{}, voices(_rows.officialVoice), {}, voices(_rows.voiceRooms),
                                                  voices(_rows.privateVoice)};
    _sections.clear();
    for (int i = 0; i < sectionCount; ++i) {
        // The title is put in capitals after translation, because the key has to be looked up as
        // written. "reorderable" is true for sections 2 to 4, the same ones reorder() accepts.
        _sections.push_back(QVariantMap{
            {QStringLiteral("section"), i},
            {QStringLiteral("title"), language.text(sectionTitle(static_cast<Section>(i))).toUpper()},
            {QStringLiteral("expanded"), _expanded[i]},
            {QStringLiteral("createTooltip"), tooltips[i]},
            {QStringLiteral("reorderable"), i >= static_cast<int>(Section::publicRooms)},
            {QStringLiteral("rooms"), roomRows[i]},
            {QStringLiteral("voices"), voiceRows[i]},
        });
    }
}

void WebRoomListModel::toggle(int section)
{
    // The number comes from the view and indexes _expanded directly.
    if (section < 0 || section >= sectionCount)
        return;
    _expanded[section] = !_expanded[section];
    // _expanded is not part of the snapshot, so only a forced rebuild brings the new state into
    // the section maps.
    remake();
}

void WebRoomListModel::askDialog(const QString& dialog, QVariantMap room)
{
    _dialog = dialog;
    _dialogRoom = std::move(room);
    emit dialogChanged();
}

// Also drops a deletion waiting for its answer: a confirmDeletion() that comes later finds nothing
// to delete.
void WebRoomListModel::closeDialog()
{
    _dialog.clear();
    _dialogRoom.clear();
    _deletion.clear();
    emit dialogChanged();
}

void WebRoomListModel::create(int section)
{
    if (!_backend)
        return;
    // A number outside the enum matches no case, so nothing happens.
    switch (static_cast<Section>(section)) {
    case Section::officialRooms:
        // The right is read again at the press, since it may have changed after the tooltips were
        // made.
        if (canCreateOfficial(_backend->user()))
            askDialog(QStringLiteral("official-room"));
        break;
    case Section::officialVoice:
        if (canCreateOfficial(_backend->user()))
            askDialog(QStringLiteral("official-voice"));
        break;
    case Section::publicRooms:
        // With 2 rooms created the dialog opens; with 3 the notice is shown in its place.
        if (roomLimitReached(_backend->userCreatedRoomCount()))
            _notice->show(roomLimitNotice);
        else
            askDialog(QStringLiteral("public-room"));
        break;
    case Section::voiceRooms:
        askDialog(QStringLiteral("voice"));
        break;
    case Section::privateRooms:
        break;
    }
}

void WebRoomListModel::retry()
{
    // A press while a refresh is running is ignored, so refreshes do not pile up.
    if (_backend && !_backend->refreshing())
        startQuietly(_backend->refreshAll(), "room list refresh", lcUi());
}

// Searches the public rooms only and returns a copy, which stays valid if the backend replaces its
// list during a wait. Empty when the room has gone since the row was drawn.
std::optional<QvRoom> WebRoomListModel::roomOf(qint64 id) const
{
    if (!_backend)
        return std::nullopt;
    for (const QvRoom& room : _backend->publicRooms()) {
        if (room.id() == id)
            return room;
    }
    return std::nullopt;
}

void WebRoomListModel::openRoom(qint64 id)
{
    startQuietly(open(id), "room selection", lcUi());
}

QCoro::Task<void> WebRoomListModel::open(qint64 id)
{
    const std::optional<QvRoom> room = roomOf(id);
    if (!room)
        co_return;
    // Made before the wait: the view, and this model with it, may go away while the room is being
    // selected.
    const StaleGuard mounted(this);
    co_await _backend->selectRoom(*room);
    // A failure thrown by selectRoom leaves the coroutine above this line, so `opened` is sent
    // only after a selection that succeeded.
    if (mounted.stillCurrent())
        emit opened();
}

void WebRoomListModel::drop(int section, bool voice, int oldIndex, int newIndex)
{
    startQuietly(reorder(static_cast<Section>(section), voice, oldIndex, newIndex), "room reorder", lcUi());
}

QCoro::Task<void> WebRoomListModel::reorder(Section section, bool voice, int oldIndex, int newIndex)
{
    if (!_backend)
        co_return;
    // Only the rows of the section where the drop happened: its rooms, or its voice rooms.
    QList<qint64> ids;
    // The official sections, an unknown section number and a mismatched pair, such as a voice drop
    // in the public rooms, fall through to the last branch and send nothing.
    if (!voice && (section == Section::publicRooms || section == Section::privateRooms)) {
        // The ids come from _rows, not from the backend's list, because the view's indices count
        // the rows of one section and the backend's list mixes them.
        for (const QvRoom& room : section == Section::publicRooms ? _rows.publicRooms : _rows.privateRooms)
            ids.push_back(room.id());
    } else if (voice && (section == Section::voiceRooms || section == Section::privateRooms)) {
        for (const Json& channel : section == Section::voiceRooms ? _rows.voiceRooms : _rows.privateVoice)
            ids.push_back(qvInt(qv::models::field(channel, "id")));
    } else {
        co_return;
    }
    const QList<qint64> next = reorderedIds(ids, oldIndex, newIndex);
    // Out-of-range indices and a row dropped back in its place both give the same order. From 1 to
    // 2, for example, the row is inserted at 1 again, and no request is sent.
    if (next == ids)
        co_return;
    const StaleGuard mounted(this);
    try {
        // The whole new order of the section is sent, not just the moved id. Private rooms also go
        // as "public": this argument only tells text rooms from voice rooms.
        co_await _backend->reorderChannels(next, voice ? QStringLiteral("voice") : QStringLiteral("public"));
    } catch (const QvApiException& failure) {
        // The guard is asked before _notice, a member of this model, is used.
        if (mounted.stillCurrent())
            _notice->show(failure.message());
    }
}

QStringList WebRoomListModel::menuEntries(qint64 id) const
{
    const std::optional<QvRoom> room = roomOf(id);
    if (!room || !serverChannelActionsOffered(*room))
        return {};
    // The texts are untranslated keys. menuAction() does not take them: it expects "edit",
    // "permissions" or "delete".
    return {QStringLiteral(QV_TR_KEY("Modifier le salon")), QStringLiteral(QV_TR_KEY("Permissions")),
            QStringLiteral(QV_TR_KEY("Supprimer le salon"))};
}

// The map handed to the channel dialogs and kept for a pending deletion. A room without a category
// or server keeps the key with an invalid QVariant, so a reader can tell "none" from an id of 0.
QVariantMap WebRoomListModel::channelEntry(const QvRoom& room) const
{
    return {{QStringLiteral("id"), room.id()},
            {QStringLiteral("name"), room.name()},
            {QStringLiteral("icon"), room.icon().value_or(QString())},
            {QStringLiteral("access_mode"), room.isWhitelist() ? QStringLiteral("whitelist") : QStringLiteral("public")},
            {QStringLiteral("category_id"), room.categoryId() ? QVariant(*room.categoryId()) : QVariant()},
            {QStringLiteral("server_id"), room.serverId() ? QVariant(*room.serverId()) : QVariant()}};
}

void WebRoomListModel::menuAction(qint64 id, const QString& value)
{
    const std::optional<QvRoom> room = roomOf(id);
    // The room may have gone, or the right been lost, while the menu was open.
    if (!room || !serverChannelActionsOffered(*room))
        return;
    if (value == u"edit") {
        askDialog(QStringLiteral("channel-editor"), channelEntry(*room));
    } else if (value == u"permissions") {
        askDialog(QStringLiteral("channel-permissions"), channelEntry(*room));
    } else if (value == u"delete") {
        // Deleting removes the channel for every member at once: the member confirms first.
        _deletion = channelEntry(*room);
        emit dialogChanged();
    }
}

void WebRoomListModel::confirmDeletion()
{
    // The pending entry is cleared on the first confirmation, so a second press stops here.
    if (_deletion.isEmpty())
        return;
    // The id has to be read before the entry is cleared. The room is then looked up afresh, so a
    // channel already gone, or no longer managed by this member, is not sent for deletion.
    const std::optional<QvRoom> room = roomOf(_deletion.value(QStringLiteral("id")).toLongLong());
    _deletion.clear();
    emit dialogChanged();
    if (room && serverChannelActionsOffered(*room))
        startQuietly(deleteChannel(*room), "channel deletion", lcUi());
}

// `room` is taken by value so that the coroutine owns it: the caller's copy dies when
// confirmDeletion() returns, which can be before the deletion ends. The caller must have checked
// serverChannelActionsOffered(), which guarantees the serverId() dereferenced here.
QCoro::Task<void> WebRoomListModel::deleteChannel(QvRoom room)
{
    // A failure is the controller's visible error; nothing more here.
    if (_backend)
        co_await _backend->deleteServerChannel(*room.serverId(), QStringLiteral("text"), room.id());
}

} // namespace qv::rooms
