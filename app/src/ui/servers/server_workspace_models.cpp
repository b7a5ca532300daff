/*
 * Turns the JSON server entries handed out by the shared access object into variant maps for the
 * views, and turns the user's choices back into dialogs, requests and opened rooms. A common base
 * carries the dialog routing, drag and drop checks and error reporting used by the server rail,
 * the selected server's panel, its options menu and the sidebar cards. refresh() reads the current
 * servers, compares them with what the model holds and emits changed() when a rebuild is due. Menu
 * choices are checked again on the held entry before anything is opened or sent. Requests run
 * detached, and their messages return through notice() while the model still lives.
 */
#include "ui/servers/server_workspace_models.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"
#include "models/server_workspace.h"
#include "models/theme_documents.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/server_actions.h"
#include "ui/servers/server_channel_ordering.h"
#include "ui/servers/server_entry.h"
#include "ui/rooms/room_rules.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using namespace qv::servers;

namespace {

// The label is stored as given: the menus below pass the text marked with QV_TR_KEY without
// looking it up in AppLanguage, unlike the titles and the card texts. The value is the word that
// the choose methods compare against, so the two sides must stay in step.
QVariantMap entry(const char* value, const QString& label, const char* icon = "", bool warning = false)
{
    return {{QStringLiteral("value"), QString::fromLatin1(value)},
            {QStringLiteral("label"), label},
            {QStringLiteral("icon"), QString::fromLatin1(icon)},
            {QStringLiteral("warning"), warning}};
}

bool granted(const Json& server, const char* key)
{
    return qvServerPermission(server, QString::fromLatin1(key));
}

// An empty list stands for "not offered", and ServerSidebarModel::chooseCreation relies on that
// emptiness as its permission check. The three values are ones that openServerDialog understands.
QVariantList channelCreationMenu(bool canManage)
{
    if (!canManage)
        return {};
    return {entry("category", QStringLiteral(QV_TR_KEY("Créer une catégorie"))),
            entry("text", QStringLiteral(QV_TR_KEY("Créer un salon textuel"))),
            entry("voice", QStringLiteral(QV_TR_KEY("Créer un salon vocal")))};
}

// What the room list's tile shows of a text channel: the channel entry read as a public room of its server
// (name, mark, unread count, the open room's highlight, the manage button).
void addServerChannelTile(QVariantMap& row, const Json& channel, qint64 serverId, const std::optional<QvRoom>& open)
{
    Json entry = channel;
    // The id comes from the server whose list is being read, whatever the entry says; writing it
    // to a copy leaves the caller's entry untouched.
    entry["server_id"] = serverId;
    try {
        const QvRoom room = QvRoom::fromJson(entry, QStringLiteral("public"));
        // Replaces the name that channelRow has already put in the row. When the reader throws
        // before this point, that earlier name stays, which is what the catch below counts on.
        row.insert(QStringLiteral("name"), room.name());
        row.insert(QStringLiteral("leading"), qv::rooms::tileLeading(room));
        row.insert(QStringLiteral("iconText"), room.icon().value_or(QString()).trimmed());
        // The open channel counts as the open room does: read once its messages are shown, while the server's
        // entry keeps its count until the next refresh of the server list.
        const bool selected = open && open->id() == room.id() && open->type() == room.type();
        // With 3 unread in the server entry and 0 in the open room, the selected tile passes 0 to
        // counterText, while another channel passes its own entry's count.
        row.insert(QStringLiteral("counter"), qv::rooms::counterText(selected ? open->unreadCount() : room.unreadCount()));
        row.insert(QStringLiteral("selected"), selected);
        row.insert(QStringLiteral("manageButton"), qv::rooms::serverChannelActionsOffered(room));
        row.insert(QStringLiteral("profileColor"), room.profileColor());
        row.insert(QStringLiteral("presence"), room.presenceStatus());
    } catch (const std::exception&) {
        // A channel the room reader refuses still shows its name, unselected, without actions.
        row.insert(QStringLiteral("leading"), QStringLiteral("hash"));
        row.insert(QStringLiteral("selected"), false);
        row.insert(QStringLiteral("manageButton"), false);
    }
    // Set after the try block, so a readable channel and a refused one both carry these keys.
    row.insert(QStringLiteral("roomMenu"), false);
    row.insert(QStringLiteral("avatar"), QUrl());
}

// Builds one row for both the panel and the sidebar. The first keys are common to the two kinds;
// after that a voice row carries its whole entry under "channel", while a text row gets the
// flattened tile keys.
QVariantMap channelRow(const Json& channel, const char* kind, qint64 serverId, const std::optional<QvRoom>& open)
{
    QVariantMap row{{QStringLiteral("kind"), QString::fromLatin1(kind)},
                    {QStringLiteral("id"), qvInt(field(channel, "id"))},
                    {QStringLiteral("name"), textOf(channel, "name")},
                    {QStringLiteral("channelKind"), textOf(channel, "channel_kind")},
                    {QStringLiteral("icon"), textOf(channel, "icon")},
                    {QStringLiteral("canManage"), canManageServerChannel(channel)}};
    // kind is a C string, so its characters must be compared: == would compare the addresses of
    // two literals.
    if (qstrcmp(kind, "voice") == 0) {
        // The voice tile reads the whole entry, which always names its server.
        Json entry = channel;
        entry["server_id"] = serverId;
        row.insert(QStringLiteral("channel"), qv::jsonToVariant(entry));
    } else {
        addServerChannelTile(row, channel, serverId, open);
    }
    return row;
}

// Opens one of a server entry's text channels as the open room.
void openServerChannel(const ServerWorkspaceAccess& access, const Json& server, qint64 channelId)
{
    // Searches the text channels alone, so the id of a voice channel opens nothing here.
    for (const Json& channel : mapList(field(server, "text_channels"))) {
        if (qvInt(field(channel, "id")) != channelId)
            continue;
        // The room is read from the channel entry, which always names its server.
        Json entry = channel;
        entry["server_id"] = serverIdOf(server);
        try {
            // The room is read before selectRoom is called, so an entry that the reader refuses
            // ends in the catch with nothing started.
            qv::startDetached(access.selectRoom(QvRoom::fromJson(entry, QStringLiteral("public"))));
        } catch (const std::exception&) {
            // A channel that cannot be read as a room is not opened.
        }
        // The first entry with the id settles the search, even when it could not be read as a
        // room.
        return;
    }
}

// The open room as the tiles compare it: type and id, empty when none.
QString openRoomKeyOf(const std::optional<QvRoom>& open)
{
    // A room of type "public" with id 42 gives "public:42". The type is part of the key because
    // the tiles match a room on both values, not on the id alone.
    return open ? open->type() + u':' + QString::number(open->id()) : QString();
}

// The channels of a list whose category is `categoryId` (0: none), in list order.
std::vector<Json> inCategory(const std::vector<Json>& channels, qint64 categoryId)
{
    // Returns copies, so the result does not depend on the lifetime of the list passed in. Each
    // call walks the whole list: five categories plus the channels without one mean six walks per
    // list.
    std::vector<Json> list;
    for (const Json& channel : channels)
        if (qvInt(field(channel, "category_id")) == categoryId)
            list.push_back(channel);
    return list;
}

} // namespace

// Runs an operation without waiting for it and emits its text as a notice. An empty optional means
// there is nothing to tell, so success can stay silent.
void ServerScreenModel::showWhenDone(QCoro::Task<std::optional<QString>> operation)
{
    // The operation may finish after the model is gone; the QPointer turns null then, where a
    // plain this would dangle.
    QPointer<ServerScreenModel> self(this);
    // The pointer and the task are passed as parameters, not captured. Parameters are moved into
    // the coroutine frame, while captures live in the lambda object, which is destroyed at the end
    // of this statement, before a suspended coroutine resumes.
    qv::startDetached([](QPointer<ServerScreenModel> self, QCoro::Task<std::optional<QString>> operation) -> QCoro::Task<void> {
        const std::optional<QString> text = co_await std::move(operation);
        // The pointer is tested after the wait, since the model can disappear during it.
        if (self && text)
            emit self->notice(*text);
    }(self, std::move(operation)));
}

// Maps a menu value to its dialog and tells whether the value was known. It checks no permission
// itself: the choose methods that call it first make sure the value is one they offer. "text" and
// "voice" share one dialog, which receives the value as its channelType.
bool ServerScreenModel::openServerDialog(const QString& value, const Json& server)
{
    const qint64 id = serverIdOf(server);
    const QVariantMap byId{{QStringLiteral("serverId"), id}};
    // The settings and administration dialogs receive the server entry as it is now, as a
    // converted copy; the others work from the id.
    const QVariantMap byEntry{{QStringLiteral("serverId"), id}, {QStringLiteral("server"), qv::jsonToVariant(server)}};
    if (value == u"members")
        requestDialog(dialogs::members, byId);
    else if (value == u"settings")
        requestDialog(dialogs::settings, byEntry);
    else if (value == u"roles")
        requestDialog(dialogs::roles, byId);
    else if (value == u"administration")
        requestDialog(dialogs::administration, byEntry);
    else if (value == u"report")
        requestDialog(dialogs::report, byId);
    else if (value == u"category")
        requestDialog(dialogs::category, byId);
    else if (value == u"text" || value == u"voice")
        requestDialog(dialogs::createChannel, {{QStringLiteral("serverId"), id}, {QStringLiteral("channelType"), value}});
    else
        return false;
    return true;
}

// Gives the invite and report helpers a way to ask whether this model still exists. The function
// holds a QPointer and not this, so it can be called after the model is destroyed and then answers
// false.
std::function<bool()> ServerScreenModel::alive() const
{
    QPointer<const ServerScreenModel> self(this);
    return [self] { return !self.isNull(); };
}

// The map made here when a drag starts comes back as the payload of the accept and drop methods,
// where dragPayloadFrom reads it. The key names must therefore match on both sides.
QVariantMap ServerScreenModel::channelDragPayload(qint64 serverId, const QString& type, qint64 id)
{
    return {{QStringLiteral("id"), id}, {QStringLiteral("serverId"), serverId}, {QStringLiteral("type"), type}};
}

// Answers whether a channel or category row takes the dragged item. A null server means none was
// found and refuses the drop; the && keeps it from being dereferenced.
bool ServerScreenModel::channelRowAccepts(const Json* server, const QString& type, qint64 rowId, const QVariantMap& payload)
{
    return server && reorderTargetAccepts(serverIdOf(*server), type, rowId, granted(*server, "can_manage_channels"),
                                          dragPayloadFrom(payload));
}

// Repeats the test used while hovering, because the server's rights or lists may have changed
// between the last hover and the drop.
void ServerScreenModel::dropOnChannelRow(const Json* server, const QString& type, qint64 rowId, const QVariantMap& payload)
{
    if (!channelRowAccepts(server, type, rowId, payload))
        return;
    // The request carries the ids of that type in their new order, not a single move. Without a
    // new order nothing is sent, and the model's own list is left alone until a refresh brings the
    // result.
    if (const std::optional<QList<qint64>> order = reorderedIds(serverItemIds(*server, type), dragPayloadFrom(payload).id, rowId))
        sendShowingRefusal(_access->reorderServerChannels(serverIdOf(*server), *order, type));
}

bool ServerScreenModel::categoryHeaderTakes(const Json* server, const QVariantMap& payload)
{
    return server && categoryHeaderAccepts(serverIdOf(*server), granted(*server, "can_manage_channels"), dragPayloadFrom(payload));
}

// A drop on a category header moves the channel into that category, whereas a drop on a row
// reorders the list.
void ServerScreenModel::dropOnCategoryHeader(const Json* server, qint64 categoryId, const QVariantMap& payload)
{
    if (!categoryHeaderTakes(server, payload))
        return;
    // The request is built from the access object's current servers, not from the entry the model
    // holds. When no request comes back, nothing is sent.
    if (std::optional<ServerChannelRequest> move =
            categoryMoveRequest(_access->servers(), serverIdOf(*server), dragPayloadFrom(payload), categoryId))
        sendShowingRefusal(_access->updateServerChannel(*move));
}

// --- navigation

ServerWorkspaceNavigationModel::ServerWorkspaceNavigationModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                               QObject* parent)
    : ServerScreenModel(std::move(access), parent)
{
    // The header falls back to a translated title when no server is selected, so a language change
    // has to recompute it. With a server selected the title is its name, and refresh() then finds
    // nothing to announce.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerWorkspaceNavigationModel::refresh);
}

void ServerWorkspaceNavigationModel::refresh()
{
    // Kept in a named local because selectedServer returns a pointer that is read further down; a
    // temporary list would be gone by then.
    const std::vector<Json> servers = _access->servers();
    const std::optional<qint64> selected = _access->selectedServerId();
    const Json* current = selectedServer(servers, selected);
    const QString title =
        current ? serverNameOf(*current) : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Mes serveurs")));
    QVariantList buttons;
    for (const Json& server : servers) {
        const QString label = serverNameOf(server);
        buttons.append(QVariantMap{
            {QStringLiteral("id"), serverIdOf(server)},
            {QStringLiteral("label"), label},
            {QStringLiteral("initials"), serverInitials(label)},
            {QStringLiteral("iconSource"), pictureSource(textOf(server, "icon_path"))},
            {QStringLiteral("selected"), qvNullableInt(field(server, "id")).value_or(0) == selected.value_or(0)},
        });
    }
    // The controller changes often (every refresh): the views rebuild only when what they show changed.
    if (title == _headerTitle && buttons == _railButtons)
        return;
    // Both values are stored before the signal, so a view reading them from its changed() handler
    // sees the new state.
    _headerTitle = title;
    _railButtons = buttons;
    emit changed();
}

void ServerWorkspaceNavigationModel::select(qint64 serverId)
{
    // Starts the selection and returns at once. The highlight is not moved here: it follows when
    // refresh() reads the new selectedServerId.
    qv::startDetached(_access->selectServer(serverId));
}

// --- selected server panel

qint64 WorkspaceServerPanelModel::serverId() const { return serverIdOf(_server); }
QString WorkspaceServerPanelModel::name() const { return serverNameOf(_server); }
QString WorkspaceServerPanelModel::initials() const { return serverInitials(name()); }
QString WorkspaceServerPanelModel::description() const { return serverDescriptionOf(_server); }
bool WorkspaceServerPanelModel::official() const { return qvBool(field(_server, "is_official")); }
// The colours of the server's channel theme, by key. A theme that is absent or does not parse
// leaves the map empty.
QVariantMap WorkspaceServerPanelModel::channelColors() const
{
    QVariantMap colors;
    if (const std::optional<QvChannelTheme> theme = QvChannelTheme::tryParse(field(_server, "channel_theme")))
        for (const auto& [key, value] : theme->colors())
            colors.insert(key, value);
    return colors;
}

QUrl WorkspaceServerPanelModel::iconSource() const { return pictureSource(textOf(_server, "icon_path")); }
QUrl WorkspaceServerPanelModel::bannerSource() const { return pictureSource(textOf(_server, "banner_path")); }
bool WorkspaceServerPanelModel::canManage() const { return granted(_server, "can_manage_channels"); }

// Rebuilds the flat list of rows: channels without category first, then each category row followed
// by its channels when it is expanded.
void WorkspaceServerPanelModel::refresh()
{
    const std::vector<Json> servers = _access->servers();
    const Json* current = selectedServer(servers, _access->selectedServerId());
    // openRoom is an optional callback: when it is not set, the panel behaves as if no room were
    // open and marks no tile as selected.
    const std::optional<QvRoom> open = _access->openRoom ? _access->openRoom() : std::nullopt;
    const QString openKey = openRoomKeyOf(open);
    // Skips the rebuild when the entry and the open room are the same as last time. The open room
    // counts because the tiles carry its highlight, and _rebuild covers the folding of a category,
    // which neither comparison would notice.
    if (current && _server == *current && openKey == _openRoomKey && !_rows.isEmpty() && !_rebuild)
        return;
    // No server before and none now: there is nothing to clear. When a server has just been
    // deselected, the code goes on, empties the rows and announces it once.
    if (!current && !_server.is_object() && !_rebuild)
        return;
    _rebuild = false;
    _openRoomKey = openKey;
    // Must come before the rows are built: addChannels calls serverId(), which reads _server, and
    // would otherwise stamp the new rows with the previous server's id.
    _server = current ? *current : Json();
    _rows.clear();
    _noChannels = false;
    if (!current) {
        emit changed();
        return;
    }
    const std::vector<Json> categories = mapList(field(*current, "categories"));
    const std::vector<Json> text = mapList(field(*current, "text_channels"));
    const std::vector<Json> voice = mapList(field(*current, "voice_channels"));
    // Part of the folding key, so that categories are remembered per server: category 12 of server
    // 7 has the key "7:12".
    const QString serverKey = qvTextForm(field(*current, "id"));
    // Within one category the text channels come before the voice channels, each kind in the order
    // of its list.
    const auto addChannels = [&](qint64 categoryId) {
        for (const Json& channel : inCategory(text, categoryId))
            _rows.append(channelRow(channel, "text", serverId(), open));
        for (const Json& channel : inCategory(voice, categoryId))
            _rows.append(channelRow(channel, "voice", serverId(), open));
    };
    addChannels(0);
    for (const Json& category : categories) {
        const qint64 id = qvNullableInt(field(category, "id")).value_or(0);
        const QString key = serverKey + u':' + qvTextForm(field(category, "id"));
        // Categories start expanded, as the set holds the folded ones. It is not cleared when
        // another server is selected, so a folded category is still folded on coming back.
        const bool expanded = !_collapsed.contains(key);
        // The category gets its row even when folded, since the view needs that row to unfold it
        // again.
        _rows.append(QVariantMap{{QStringLiteral("kind"), QStringLiteral("category")},
                                 {QStringLiteral("id"), id},
                                 {QStringLiteral("name"), textOf(category, "name")},
                                 {QStringLiteral("key"), key},
                                 {QStringLiteral("expanded"), expanded}});
        // A category id of 0 never gathers the channels without category a second time.
        if (expanded && id != 0)
            addChannels(id);
    }
    // Counted on the server's lists and not on the rows: a server whose categories are all folded
    // still has channels.
    _noChannels = text.empty() && voice.empty();
    emit changed();
}

void WorkspaceServerPanelModel::toggleCategory(const QString& key)
{
    // remove() tells whether the key was there: a folded category is unfolded by the removal
    // itself, another one is added to the set.
    if (!_collapsed.remove(key))
        _collapsed.insert(key);
    // Folding changes neither the server entry nor the open room, so without this flag refresh()
    // would return early and keep the old rows.
    _rebuild = true;
    refresh();
}

void WorkspaceServerPanelModel::openChannel(qint64 channelId)
{
    openServerChannel(*_access, _server, channelId);
}

QVariantList WorkspaceServerPanelModel::creationMenu() const
{
    return channelCreationMenu(hasServer() && canManage());
}

void WorkspaceServerPanelModel::chooseCreation(const QString& value)
{
    // The value is limited to the three creation entries because openServerDialog also knows
    // others, such as "settings", which this menu does not offer.
    if (hasServer() && canManage() && (value == u"category" || value == u"text" || value == u"voice"))
        openServerDialog(value, _server);
}

QVariantMap WorkspaceServerPanelModel::dragPayload(const QString& type, qint64 id) const
{
    return channelDragPayload(serverId(), type, id);
}

bool WorkspaceServerPanelModel::rowAccepts(const QString& type, qint64 rowId, const QVariantMap& payload) const
{
    // Having no server is passed on as a null pointer, which the base methods answer with a
    // refusal; the drop and header methods below do the same.
    return channelRowAccepts(hasServer() ? &_server : nullptr, type, rowId, payload);
}

void WorkspaceServerPanelModel::dropOnRow(const QString& type, qint64 rowId, const QVariantMap& payload)
{
    dropOnChannelRow(hasServer() ? &_server : nullptr, type, rowId, payload);
}

bool WorkspaceServerPanelModel::headerAccepts(const QVariantMap& payload) const
{
    return categoryHeaderTakes(hasServer() ? &_server : nullptr, payload);
}

void WorkspaceServerPanelModel::dropOnCategory(qint64 categoryId, const QVariantMap& payload)
{
    dropOnCategoryHeader(hasServer() ? &_server : nullptr, categoryId, payload);
}

// atPointer changes the wording of the first entry alone. The values are the same in both forms,
// so chooseCategoryEntry serves both.
QVariantList WorkspaceServerPanelModel::categoryMenu(bool atPointer) const
{
    if (!hasServer() || !canManage())
        return {};
    return {entry("edit", atPointer ? QStringLiteral(QV_TR_KEY("Renommer")) : QStringLiteral(QV_TR_KEY("Modifier"))),
            entry("permissions", QStringLiteral(QV_TR_KEY("Permissions"))),
            entry("delete", QStringLiteral(QV_TR_KEY("Supprimer")), "", true)};
}

void WorkspaceServerPanelModel::chooseCategoryEntry(qint64 categoryId, const QString& value)
{
    // The rights are asked again at the moment of the choice, as the entry may have been refreshed
    // while the menu was open.
    if (!hasServer() || !canManage())
        return;
    // Editing uses the same dialog as creation; what differs is the category passed along with the
    // server id. A category that has left the list since the menu opened matches nothing, and no
    // dialog appears.
    if (value == u"edit") {
        for (const Json& category : mapList(field(_server, "categories")))
            if (qvInt(field(category, "id")) == categoryId)
                requestDialog(dialogs::category, {{QStringLiteral("serverId"), serverId()},
                                                  {QStringLiteral("category"), qv::jsonToVariant(category)}});
    } else if (value == u"permissions") {
        requestDialog(dialogs::categoryPermissions,
                      {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("categoryId"), categoryId}});
    } else if (value == u"delete") {
        // This choice opens a dialog and sends nothing; the request itself goes out from
        // deleteCategory.
        requestDialog(dialogs::categoryDelete,
                      {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("categoryId"), categoryId}});
    }
}

void WorkspaceServerPanelModel::deleteCategory(qint64 categoryId)
{
    if (hasServer() && canManage())
        sendShowingRefusal(_access->deleteServerCategory(serverId(), categoryId));
}

void WorkspaceServerPanelModel::manageChannel(const QString& type, qint64 channelId)
{
    // Any type other than "voice" is looked up among the text channels, and the dialog is then
    // given "text" as its type.
    const char* list = type == u"voice" ? "voice_channels" : "text_channels";
    // Either right is enough: managing the server's channels as a whole, or managing this one
    // channel.
    for (const Json& channel : mapList(field(_server, list)))
        if (qvInt(field(channel, "id")) == channelId && (canManage() || canManageServerChannel(channel)))
            requestDialog(dialogs::channel, {{QStringLiteral("serverId"), serverId()},
                                             {QStringLiteral("channelType"), type == u"voice" ? type : QStringLiteral("text")},
                                             {QStringLiteral("channel"), qv::jsonToVariant(channel)}});
}

// Reads a text channel of the held server as a room, for the channel menu and its actions. The
// result is empty for an unknown id, for a voice channel, whose list is not searched, and for an
// entry the room reader refuses.
std::optional<QvRoom> WorkspaceServerPanelModel::channelRoom(qint64 channelId) const
{
    for (const Json& channel : mapList(field(_server, "text_channels"))) {
        if (qvInt(field(channel, "id")) != channelId)
            continue;
        Json entry = channel;
        entry["server_id"] = serverId();
        try {
            return QvRoom::fromJson(entry, QStringLiteral("public"));
        } catch (const std::exception&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Whether actions are offered is decided by the room rules on the channel itself, the same test
// that shows the tile's manage button, and not by canManage().
QVariantList WorkspaceServerPanelModel::channelMenu(qint64 channelId) const
{
    const std::optional<QvRoom> room = channelRoom(channelId);
    if (!room || !qv::rooms::serverChannelActionsOffered(*room))
        return {};
    return {entry("edit", QStringLiteral(QV_TR_KEY("Modifier le salon"))),
            entry("permissions", QStringLiteral(QV_TR_KEY("Permissions"))),
            entry("delete", QStringLiteral(QV_TR_KEY("Supprimer le salon")), "", true)};
}

void WorkspaceServerPanelModel::chooseChannelEntry(qint64 channelId, const QString& value)
{
    // Looks the channel up again and repeats the menu's test, so a choice made on an outdated menu
    // has no effect.
    const std::optional<QvRoom> room = channelRoom(channelId);
    if (!room || !qv::rooms::serverChannelActionsOffered(*room))
        return;
    if (value == u"edit")
        manageChannel(QStringLiteral("text"), channelId);
    else if (value == u"permissions")
        openChannelPermissions(QStringLiteral("text"), channelId);
    else if (value == u"delete")
        // The channel and its messages go for every member: the member confirms first.
        requestDialog(dialogs::channelDelete, {{QStringLiteral("serverId"), serverId()},
                                               {QStringLiteral("channelId"), channelId},
                                               {QStringLiteral("name"), room->name()}});
}

void WorkspaceServerPanelModel::deleteChannel(qint64 channelId)
{
    // Asked again on the list of this moment: a channel gone or no longer managed sends nothing.
    const std::optional<QvRoom> room = channelRoom(channelId);
    // The type is fixed to "text" because channelRoom searches only the text channels.
    if (room && qv::rooms::serverChannelActionsOffered(*room))
        sendShowingRefusal(_access->deleteServerChannel(serverId(), QStringLiteral("text"), channelId));
}

void WorkspaceServerPanelModel::openChannelPermissions(const QString& type, qint64 channelId)
{
    requestDialog(dialogs::channelPermissions, {{QStringLiteral("serverId"), serverId()},
                                                {QStringLiteral("channelType"), type},
                                                {QStringLiteral("channelId"), channelId}});
}

// Sends a request whose success needs no message: a refusal by the API becomes the notice text,
// and success becomes an empty optional, which showWhenDone passes over.
void ServerScreenModel::sendShowingRefusal(QCoro::Task<void> call)
{
    // The task is a parameter, so it is moved into the coroutine frame. The lambda captures
    // nothing, and its coroutine therefore does not depend on the lambda object after this
    // function returns.
    const auto refusal = [](QCoro::Task<void> call) -> QCoro::Task<std::optional<QString>> {
        try {
            co_await std::move(call);
        } catch (const QvApiException& error) {
            // Only API errors become a message; an exception of another type leaves this coroutine
            // and reaches the co_await in showWhenDone.
            co_return error.message();
        }
        co_return std::nullopt;
    };
    showWhenDone(refusal(std::move(call)));
}

// --- options menu

void ServerOptionsModel::refresh()
{
    const std::vector<Json> servers = _access->servers();
    const Json* current = selectedServer(servers, _access->selectedServerId());
    setServer(current ? *current : Json());
}

void ServerOptionsModel::setServer(const Json& server)
{
    // An equal entry is ignored, so a refresh that brings nothing new does not make the menu
    // redraw.
    if (server == _server)
        return;
    // An open menu closes when another server takes its place, but stays open when the same server
    // merely changes: a new name for server 7 keeps it open, a switch from 7 to 9 closes it.
    if (serverIdOf(server) != serverIdOf(_server))
        _expanded = false;
    _server = server;
    emit changed();
}

// Builds the menu from the rights in the held entry and the features enabled on the access object.
// choose() reads this same list, so a change of condition here also changes which values are
// accepted.
QVariantList ServerOptionsModel::entries() const
{
    if (!_server.is_object())
        return {};
    // Worked out once because it opens two entries, the settings and the administration.
    const bool moderation = moderationPermissionGranted(_server, _access->moderationEnabled());
    QVariantList list;
    if (_access->profilesEnabled())
        list.append(entry("profile", QStringLiteral(QV_TR_KEY("Mon profil sur ce serveur")), "person"));
    list.append(entry("events", QStringLiteral(QV_TR_KEY("Événements du serveur")), "calendar"));
    if (granted(_server, "can_invite"))
        list.append(entry("invite", QStringLiteral(QV_TR_KEY("Créer une invitation")), "link"));
    list.append(entry("members", QStringLiteral(QV_TR_KEY("Membres du serveur")), "people"));
    // One of these rights is enough, down to managing a single channel of the server.
    if (granted(_server, "can_manage_server") || granted(_server, "can_manage_channels")
        || hasManageableServerChannel(_server) || granted(_server, "can_manage_members")
        || granted(_server, "can_manage_roles") || moderation)
        list.append(entry("settings", QStringLiteral(QV_TR_KEY("Paramètres du serveur")), "gear"));
    if (granted(_server, "can_manage_roles"))
        list.append(entry("roles", QStringLiteral(QV_TR_KEY("Gérer les rôles")), "shield"));
    if (granted(_server, "can_invite") || granted(_server, "can_manage_members") || granted(_server, "can_manage_server")
        || moderation)
        list.append(entry("administration", QStringLiteral(QV_TR_KEY("Invitations et modération")), "admin"));
    list.append(entry("report", QStringLiteral(QV_TR_KEY("Signaler le serveur")), "flag"));
    // The owner is not offered to leave. The last argument flags the entry as a warning for the
    // view.
    if (!isOwnedServer(_server))
        list.append(entry("leave", QStringLiteral(QV_TR_KEY("Quitter le serveur")), "exit", true));
    return list;
}

QStringList ServerOptionsModel::entryValues() const
{
    QStringList values;
    for (const QVariant& item : entries())
        values.append(item.toMap().value(QStringLiteral("value")).toString());
    return values;
}

QString ServerOptionsModel::leaveTitle() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Quitter {name} ?")),
                                       {{QStringLiteral("name"), serverNameOf(_server)}});
}

void ServerOptionsModel::toggle()
{
    _expanded = !_expanded;
    emit changed();
}

void ServerOptionsModel::choose(const QString& value)
{
    // Accepts only what the menu offers at this moment, so a right withdrawn while the menu was
    // open also withdraws the action.
    if (!_server.is_object() || !entryValues().contains(value))
        return;
    // Profile, events, invitation and leaving are handled here because they need other data or no
    // dialog; the remaining values go to openServerDialog.
    const qint64 id = serverIdOf(_server);
    if (value == u"profile")
        requestDialog(dialogs::profile, {{QStringLiteral("serverId"), id}, {QStringLiteral("server"), qv::jsonToVariant(_server)}});
    else if (value == u"events")
        requestDialog(dialogs::events, {{QStringLiteral("serverId"), id}});
    else if (value == u"invite")
        showWhenDone(copyServerInvite(*_access, id, alive()));
    else if (value == u"leave")
        requestDialog(dialogs::leave, {{QStringLiteral("serverId"), id}, {QStringLiteral("title"), leaveTitle()}});
    else
        openServerDialog(value, _server);
}

// Takes the id the question was asked for, not the current one, so that leave() can tell whether
// the selection has changed in the meantime. A "no" does nothing.
void ServerOptionsModel::confirmLeave(qint64 serverId, bool yes)
{
    if (yes)
        qv::startDetached(leave(serverId));
}

QCoro::Task<void> ServerOptionsModel::leave(qint64 serverId)
{
    // The menu must still show the server the question was about.
    if (!_server.is_object() || serverIdOf(_server) != serverId)
        co_return;
    // Taken before the wait, because the model may be destroyed while the request runs; after it,
    // only self is used.
    QPointer<ServerOptionsModel> self(this);
    try {
        co_await _access->leaveServer(serverId);
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    }
}

void ServerOptionsModel::sendReport(qint64 serverId, const QString& reason)
{
    showWhenDone(reportServer(*_access, serverId, reason, alive()));
}

int ServerOptionsModel::eventsDialogHeight(double windowHeight)
{
    // The window height less 64, kept between 200 and 760: a window of 600 gives 536, one of 1000
    // gives 760 and one of 240 gives 200. The fraction is cut off.
    return int(qBound(200.0, windowHeight - 64, 760.0));
}

// --- sidebar

ServerSidebarModel::ServerSidebarModel(std::shared_ptr<const ServerWorkspaceAccess> access, QObject* parent)
    : ServerScreenModel(std::move(access), parent)
{
    // The cards are rebuilt only when the servers change; a new language rebuilds them too.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, [this] {
        // Empty cards make refresh() pass its comparison. With the servers and the open room
        // unchanged it would otherwise return and leave the texts in the old language.
        _cards.clear();
        refresh();
    });
}

void ServerSidebarModel::refresh()
{
    std::vector<Json> servers = _access->servers();
    const std::optional<QvRoom> open = _access->openRoom ? _access->openRoom() : std::nullopt;
    const QString openKey = openRoomKeyOf(open);
    // The open room is compared as well as the servers, because the channel rows inside the cards
    // carry its highlight.
    if (servers == _servers && openKey == _openRoomKey && !_cards.isEmpty())
        return;
    // Moved only after the comparison, which still needed the local list. From here on the cards
    // are built from _servers, the same entries that find() searches later.
    _servers = std::move(servers);
    _openRoomKey = openKey;
    const AppLanguage& language = AppLanguage::current();
    // The title is the name of the first server in the list; the sidebar does not look at the
    // selected one.
    _title = _servers.empty() ? language.text(QStringLiteral(QV_TR_KEY("Serveur"))) : serverNameOf(_servers.front());
    _cards.clear();
    for (const Json& server : _servers) {
        const std::vector<Json> text = mapList(field(server, "text_channels"));
        const std::vector<Json> voice = mapList(field(server, "voice_channels"));
        const auto channelsOf = [&](qint64 categoryId) {
            QVariantList list;
            for (const Json& channel : inCategory(text, categoryId))
                list.append(channelRow(channel, "text", serverIdOf(server), open));
            for (const Json& channel : inCategory(voice, categoryId))
                list.append(channelRow(channel, "voice", serverIdOf(server), open));
            return list;
        };
        QVariantList sections;
        for (const Json& category : mapList(field(server, "categories"))) {
            const qint64 id = qvInt(field(category, "id"));
            // A category keeps its section even without channels. One with id 0 is left empty,
            // since 0 gathers the channels without category, and those go to the section added
            // below.
            sections.append(QVariantMap{{QStringLiteral("label"), textOf(category, "name")},
                                        {QStringLiteral("categoryId"), id},
                                        {QStringLiteral("isCategory"), true},
                                        {QStringLiteral("channels"), id == 0 ? QVariantList() : channelsOf(id)}});
        }
        const QVariantList loose = channelsOf(0);
        // Channels without category come last here, whereas the panel puts them first, and the
        // section appears only when there are some. isCategory tells the view that this header is
        // not a real category.
        if (!loose.isEmpty())
            sections.append(QVariantMap{{QStringLiteral("label"), language.text(QStringLiteral(QV_TR_KEY("AUTRES SALONS")))},
                                        {QStringLiteral("categoryId"), 0},
                                        {QStringLiteral("isCategory"), false},
                                        {QStringLiteral("channels"), loose}});
        const QString name = serverNameOf(server);
        // The member text is translated while the card is built, which is why a language change
        // has to build the cards again.
        _cards.append(QVariantMap{
            {QStringLiteral("id"), serverIdOf(server)},
            {QStringLiteral("name"), name},
            {QStringLiteral("initials"), serverInitials(name)},
            {QStringLiteral("description"), serverDescriptionOf(server)},
            {QStringLiteral("iconSource"), pictureSource(textOf(server, "icon_path"))},
            {QStringLiteral("bannerSource"), pictureSource(textOf(server, "banner_path"))},
            {QStringLiteral("memberText"), language.text(QStringLiteral(QV_TR_KEY("{count} membre(s)")),
                                                          {{QStringLiteral("count"), qvInt(field(server, "member_count"))}})},
            {QStringLiteral("canManage"), granted(server, "can_manage_channels")},
            {QStringLiteral("sections"), sections},
        });
    }
    emit changed();
}

void ServerSidebarModel::openChannel(qint64 serverId, qint64 channelId)
{
    if (const Json* server = find(serverId))
        openServerChannel(*_access, *server, channelId);
}

// The pointer leads into _servers and becomes invalid when refresh() replaces that list, so it is
// to be used within the call and not stored. An unknown id gives null.
const Json* ServerSidebarModel::find(qint64 serverId) const
{
    for (const Json& server : _servers)
        if (serverIdOf(server) == serverId)
            return &server;
    return nullptr;
}

QVariantMap ServerSidebarModel::dragPayload(qint64 serverId, const QString& type, qint64 id) const
{
    return channelDragPayload(serverId, type, id);
}

bool ServerSidebarModel::rowAccepts(qint64 serverId, const QString& type, qint64 rowId, const QVariantMap& payload) const
{
    // An id that is no longer listed gives a null server, which the base takes as a refusal; the
    // three methods below rely on the same rule.
    return channelRowAccepts(find(serverId), type, rowId, payload);
}

void ServerSidebarModel::dropOnRow(qint64 serverId, const QString& type, qint64 rowId, const QVariantMap& payload)
{
    dropOnChannelRow(find(serverId), type, rowId, payload);
}

bool ServerSidebarModel::headerAccepts(qint64 serverId, const QVariantMap& payload) const
{
    return categoryHeaderTakes(find(serverId), payload);
}

void ServerSidebarModel::dropOnCategory(qint64 serverId, qint64 categoryId, const QVariantMap& payload)
{
    dropOnCategoryHeader(find(serverId), categoryId, payload);
}

// Works like the options menu but with its own conditions: moderation rights play no part here,
// and channel creation is offered directly. chooseCardEntry accepts exactly the values of this
// list.
QVariantList ServerSidebarModel::cardMenu(qint64 serverId) const
{
    const Json* server = find(serverId);
    if (!server)
        return {};
    QVariantList list;
    if (granted(*server, "can_invite"))
        list.append(entry("invite", QStringLiteral(QV_TR_KEY("Copier un lien d’invitation"))));
    // Managing one channel is enough for the settings entry, as in the options menu.
    if (granted(*server, "can_manage_server") || granted(*server, "can_manage_channels") || hasManageableServerChannel(*server))
        list.append(entry("settings", QStringLiteral(QV_TR_KEY("Paramètres du serveur"))));
    if (granted(*server, "can_manage_members"))
        list.append(entry("members", QStringLiteral(QV_TR_KEY("Gérer les membres"))));
    if (granted(*server, "can_manage_roles"))
        list.append(entry("roles", QStringLiteral(QV_TR_KEY("Gérer les rôles"))));
    if (granted(*server, "can_invite") || granted(*server, "can_manage_members") || granted(*server, "can_manage_server"))
        list.append(entry("administration", QStringLiteral(QV_TR_KEY("Invitations et modération"))));
    if (granted(*server, "can_manage_channels")) {
        list.append(entry("text", QStringLiteral(QV_TR_KEY("Créer un salon textuel"))));
        list.append(entry("voice", QStringLiteral(QV_TR_KEY("Créer un salon vocal"))));
    }
    if (!isOwnedServer(*server))
        list.append(entry("leave", QStringLiteral(QV_TR_KEY("Quitter le serveur"))));
    list.append(entry("report", QStringLiteral(QV_TR_KEY("Signaler le serveur"))));
    return list;
}

void ServerSidebarModel::chooseCardEntry(qint64 serverId, const QString& value)
{
    const Json* server = find(serverId);
    // The menu is built again from the held entry and searched for the value. An unknown server
    // has an empty menu, so nothing counts as offered.
    bool offered = false;
    for (const QVariant& item : cardMenu(serverId))
        offered = offered || item.toMap().value(QStringLiteral("value")).toString() == value;
    if (!server || !offered)
        return;
    // Leaving from a card starts the request straight away, while the options menu asks through a
    // dialog first.
    if (value == u"invite")
        showWhenDone(copyServerInvite(*_access, serverId, alive()));
    else if (value == u"leave")
        qv::startDetached(leaveAtOnce(serverId));
    else
        openServerDialog(value, *server);
}

// The card stays in place while the request runs: nothing is removed here, and the list changes
// when refresh() receives other servers.
QCoro::Task<void> ServerSidebarModel::leaveAtOnce(qint64 serverId)
{
    QPointer<ServerSidebarModel> self(this);
    try {
        co_await _access->leaveServer(serverId);
    } catch (const QvApiException& error) {
        // The model may have been destroyed during the wait, so the message is emitted through the
        // guarded pointer.
        if (self)
            emit self->notice(error.message());
    } catch (...) {
        // Any other failure is dropped without a message; the server stays listed.
    }
}

QVariantList ServerSidebarModel::creationMenu(qint64 serverId) const
{
    const Json* server = find(serverId);
    // An unknown server and a missing right both give false, hence an empty menu.
    return channelCreationMenu(server && granted(*server, "can_manage_channels"));
}

void ServerSidebarModel::chooseCreation(qint64 serverId, const QString& value)
{
    const Json* server = find(serverId);
    // The non-empty menu stands for the right to create, and the value is held to the three
    // creation entries because openServerDialog would open others as well.
    if (server && !creationMenu(serverId).isEmpty() && (value == u"category" || value == u"text" || value == u"voice"))
        openServerDialog(value, *server);
}

void ServerSidebarModel::sendReport(qint64 serverId, const QString& reason)
{
    showWhenDone(reportServer(*_access, serverId, reason, alive()));
}
