/*
 * Backs two parts of the server settings: the list of categories and channels, and the colours of
 * the channel list. Both keep the entry they were given and look up the controller's current entry
 * by its id when they need fresh data. The first turns that entry into translated cards, opens
 * dialogs and deletes an item after a question and its answer; the second edits a draft of the
 * colours and sends it on apply. Requests run as detached coroutines under a busy flag, so what
 * follows a wait must allow for the model being gone.
 */
#include "ui/servers/server_channel_settings.h"

#include "core/detached_task.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"
#include "models/server_workspace.h"
#include "models/theme_documents.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/qv_palette.h"
#include "ui/servers/server_entry.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using namespace qv::servers;

namespace {

// One row per kind of item: its group name, the server entry's key for its list, and two texts
// kept as translation keys. They are translated at each refresh, so the table itself does not
// depend on the language.
struct ChannelsGroup
{
    const char* group;
    const char* heading;
    const char* listKey;
    const char* createLabel;
};

const ChannelsGroup kChannelsGroups[] = {
    {"category", QV_TR_KEY("Catégories"), "categories", QV_TR_KEY("Créer une catégorie")},
    {"text", QV_TR_KEY("Salons textuels"), "text_channels", QV_TR_KEY("Créer un salon textuel")},
    {"voice", QV_TR_KEY("Salons vocaux"), "voice_channels", QV_TR_KEY("Créer un salon vocal")},
};

// Null for a group the table does not know, which create() and itemOf() use to turn down a bad
// name. The pointer leads into the static table and stays valid.
const ChannelsGroup* channelsGroupOf(const QString& group)
{
    for (const ChannelsGroup& g : kChannelsGroups)
        if (group == QLatin1String(g.group))
            return &g;
    return nullptr;
}

// The entry of `id` in the controller's list, else the entry given.
Json liveServerEntry(const ServerWorkspaceAccess& access, const Json& given)
{
    // The result is a copy, so a caller can go on reading it while the controller's list changes.
    // An id no longer in the list falls back to the given entry, which may be out of date.
    const qint64 id = serverIdOf(given);
    for (const Json& server : access.servers())
        if (serverIdOf(server) == id)
            return server;
    return given;
}

QString channelSettingsText(const QString& key, const QVariantMap& params = {})
{
    return AppLanguage::current().text(key, params);
}

QString itemName(const Json& item)
{
    const QString name = textOf(item, "name");
    return name.isEmpty() ? channelSettingsText(QStringLiteral(QV_TR_KEY("Sans nom"))) : name;
}

// The editor's field labels, by colour key.
QString channelColorLabel(const QString& key)
{
    if (key == u"background")
        return channelSettingsText(QStringLiteral(QV_TR_KEY("Fond principal")));
    if (key == u"surface")
        return channelSettingsText(QStringLiteral(QV_TR_KEY("Surfaces des salons")));
    if (key == u"text")
        return channelSettingsText(QStringLiteral(QV_TR_KEY("Texte principal")));
    if (key == u"muted")
        return channelSettingsText(QStringLiteral(QV_TR_KEY("Texte secondaire")));
    if (key == u"accent")
        return channelSettingsText(QStringLiteral(QV_TR_KEY("Couleur d’accent")));
    return key;
}

// Two digits per channel with a leading zero, alpha left out: red 11, green 32, blue 255 gives
// "#0B20FF".
QString upperHex(const QColor& color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color.red(), 2, 16, QLatin1Char('0'))
        .arg(color.green(), 2, 16, QLatin1Char('0'))
        .arg(color.blue(), 2, 16, QLatin1Char('0'))
        .toUpper();
}

} // namespace

// --- channels section

ServerChannelsWorkspaceModel::ServerChannelsWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                           QObject* parent)
    : ServerScreenModel(std::move(access), parent)
{
    // The cards hold finished texts, not keys, so a change of language has to rebuild them.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerChannelsWorkspaceModel::refresh);
}

void ServerChannelsWorkspaceModel::setServer(const Json& server)
{
    // Kept apart from `_server`: this entry supplies the id and the fallback, while refresh()
    // replaces `_server` with the current one.
    _given = server;
    refresh();
}

void ServerChannelsWorkspaceModel::setServerEntry(const QVariantMap& server)
{
    setServer(qv::variantToJson(server));
}

qint64 ServerChannelsWorkspaceModel::serverId() const { return serverIdOf(_given); }

void ServerChannelsWorkspaceModel::refresh()
{
    // The language can change before a server has been set; there is nothing to build then.
    if (!_given.is_object())
        return;
    _server = liveServerEntry(*_access, _given);
    const bool canCreate = qvServerPermission(_server, QStringLiteral("can_manage_channels"));
    QVariantList groups;
    for (const ChannelsGroup& group : kChannelsGroups) {
        const QString name = QString::fromLatin1(group.group);
        QVariantList items;
        for (const Json& item : mapList(field(_server, group.listKey))) {
            // The group name is part of the key because a category and a channel may carry the
            // same id, and their cards must still differ.
            QVariantMap card{{QStringLiteral("key"), QStringLiteral("server-managed-") + name + u'-' + qvTextForm(field(item, "id"))},
                             {QStringLiteral("id"), qvInt(field(item, "id"))},
                             {QStringLiteral("name"), itemName(item)},
                             {QStringLiteral("canManage"), mayManage(_server, name, item)}};
            if (name != u"category") {
                // The label stays when the channel's category id matches none in the list, so a
                // channel whose category has gone still gets a card.
                QString category = channelSettingsText(QStringLiteral(QV_TR_KEY("Sans catégorie")));
                for (const Json& c : mapList(field(_server, "categories")))
                    if (qvInt(field(c, "id")) == qvInt(field(item, "category_id"))) {
                        category = textOf(c, "name");
                        break;
                    }
                card.insert(QStringLiteral("category"), category);
            }
            items.append(card);
        }
        groups.append(QVariantMap{{QStringLiteral("group"), name},
                                  {QStringLiteral("heading"), channelSettingsText(QString::fromUtf8(group.heading))},
                                  {QStringLiteral("createLabel"), channelSettingsText(QString::fromUtf8(group.createLabel))},
                                  {QStringLiteral("canCreate"), canCreate},
                                  {QStringLiteral("items"), items}});
    }
    _groups = groups;
    emit changed();
}

// Returns a copy, which stays usable after `_server` is replaced; nothing for an unknown group or
// an id not in its list.
std::optional<Json> ServerChannelsWorkspaceModel::itemOf(const Json& server, const QString& group, qint64 id) const
{
    const ChannelsGroup* g = channelsGroupOf(group);
    if (!g)
        return std::nullopt;
    for (const Json& item : mapList(field(server, g->listKey)))
        if (qvInt(field(item, "id")) == id)
            return item;
    return std::nullopt;
}

// A category goes by the server-wide right, a channel by its own entry. A member may therefore
// manage one channel without being allowed to create any.
bool ServerChannelsWorkspaceModel::mayManage(const Json& server, const QString& group, const Json& item) const
{
    return group == u"category" ? qvServerPermission(server, QStringLiteral("can_manage_channels"))
                                : canManageServerChannel(item);
}

void ServerChannelsWorkspaceModel::create(const QString& group)
{
    // The rights are checked here again and not left to the card's flags, since QML can call this
    // with any group. While a deletion is on its way no dialog opens.
    if (_busy || !channelsGroupOf(group) || !qvServerPermission(_server, QStringLiteral("can_manage_channels")))
        return;
    openServerDialog(group, _server);
}

void ServerChannelsWorkspaceModel::edit(const QString& group, qint64 id)
{
    const std::optional<Json> item = itemOf(_server, group, id);
    if (_busy || !item || !mayManage(_server, group, *item))
        return;
    // The dialog receives the whole entry so that it can fill its form; the permission dialogs
    // below get ids alone.
    if (group == u"category")
        requestDialog(qv::servers::dialogs::category,
                      {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("category"), qv::jsonToVariant(*item)}});
    else
        requestDialog(qv::servers::dialogs::channel, {{QStringLiteral("serverId"), serverId()},
                                                      {QStringLiteral("channelType"), group},
                                                      {QStringLiteral("channel"), qv::jsonToVariant(*item)}});
}

void ServerChannelsWorkspaceModel::permissions(const QString& group, qint64 id)
{
    const std::optional<Json> item = itemOf(_server, group, id);
    if (_busy || !item || !mayManage(_server, group, *item))
        return;
    if (group == u"category")
        requestDialog(qv::servers::dialogs::categoryPermissions,
                      {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("categoryId"), id}});
    else
        requestDialog(qv::servers::dialogs::channelPermissions, {{QStringLiteral("serverId"), serverId()},
                                                                 {QStringLiteral("channelType"), group},
                                                                 {QStringLiteral("channelId"), id}});
}

void ServerChannelsWorkspaceModel::askDeletion(const QString& group, qint64 id)
{
    const std::optional<Json> item = itemOf(_server, group, id);
    if (_busy || !item || !mayManage(_server, group, *item))
        return;
    // The member and session of this moment: a confirmation given for another account sends nothing.
    _askedGuard = _access->currentGuard();
    // The answer brings back just yes or no, so the item is remembered here. Asking about another
    // item replaces the guard, the item and the question together.
    _askedGroup = group;
    _askedId = id;
    const bool category = group == u"category";
    const QVariantMap named{{QStringLiteral("name"), itemName(*item)}};
    const QString title = category ? channelSettingsText(QStringLiteral(QV_TR_KEY("Supprimer la catégorie « {name} » ?")), named)
                                   : channelSettingsText(QStringLiteral(QV_TR_KEY("Supprimer le salon « {name} » ?")), named);
    const QString text =
        category ? QStringLiteral(QV_TR_KEY("Les salons resteront dans le serveur, sans catégorie."))
        : group == u"voice" ? QStringLiteral(QV_TR_KEY("Le salon vocal sera supprimé pour tous les membres."))
                            : QStringLiteral(QV_TR_KEY("Le salon et tous ses messages seront supprimés. Cette action est définitive."));
    _question = {{QStringLiteral("title"), title}, {QStringLiteral("text"), channelSettingsText(text)}};
    emit changed();
}

void ServerChannelsWorkspaceModel::answer(bool yes)
{
    if (_question.isEmpty())
        return;
    // The guard is taken out and the question cleared before changed() is emitted, so one question
    // can start at most one deletion: a second answer finds no question and returns.
    const std::optional<qv::StaleGuard> asked = std::exchange(_askedGuard, std::nullopt);
    _question.clear();
    emit changed();
    if (!yes || _busy || !asked || !asked->stillCurrent())
        return;
    // The coroutine takes its arguments by value, so a later question that overwrites the
    // remembered group and id does not alter a deletion already started.
    qv::startDetached(remove(_askedGroup, _askedId, *asked));
}

QCoro::Task<void> ServerChannelsWorkspaceModel::remove(QString group, qint64 id, qv::StaleGuard asked)
{
    // Looked up again on the controller's list of this moment: an item already gone, or no longer the
    // member's to manage, is left alone without a word.
    const Json server = liveServerEntry(*_access, _given);
    const std::optional<Json> item = itemOf(server, group, id);
    if (_busy || !item || !mayManage(server, group, *item))
        co_return;
    // The model may be destroyed during the wait. The pointer then reads null, while the local
    // `access` keeps the service alive and the server id has already been read.
    QPointer<ServerChannelsWorkspaceModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const qint64 ownServerId = serverId();
    // Set after the last check that can return and before the first wait, so no early exit leaves
    // the flag on and a second call stops at the test above.
    _busy = true;
    emit changed();
    try {
        if (group == u"category")
            co_await access->deleteServerCategory(ownServerId, id);
        else
            co_await access->deleteServerChannel(ownServerId, group, id);
    } catch (const QvApiException& error) {
        // A refusal is shown just to the account that confirmed the deletion; after a change of
        // account it is dropped, yet the busy flag below is still cleared.
        if (self && asked.stillCurrent())
            emit self->notice(error.message());
    } catch (const std::exception&) {
        // Left to the application's own error handling.
    }
    // Reached after success and failure alike. The cards stay as the last refresh() built them;
    // this lifts the busy state and nothing else.
    if (self) {
        self->_busy = false;
        emit self->changed();
    }
}

// --- channel-list colours

ServerChannelThemeSettingsModel::ServerChannelThemeSettingsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                                 QObject* parent)
    : ServerScreenModel(std::move(access), parent)
{
    // Every change of the colours goes through changed(); the field rows follow it by diff.
    connect(this, &ServerChannelThemeSettingsModel::changed, this, &ServerChannelThemeSettingsModel::_refreshFieldRows);
    // The field labels and the error text are translated when read, so passing the signal on is
    // enough to renew them, field rows included.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerChannelThemeSettingsModel::changed);
}

void ServerChannelThemeSettingsModel::setServer(const Json& server)
{
    // Leaves a draft in progress alone: the colours being edited are replaced by edit(), not by a
    // new server entry.
    _given = server;
    emit changed();
}

void ServerChannelThemeSettingsModel::setServerEntry(const QVariantMap& server)
{
    setServer(qv::variantToJson(server));
}

bool ServerChannelThemeSettingsModel::custom() const
{
    // Until a save has succeeded the given entry decides. Afterwards the saved outcome does,
    // because saving does not touch `_given`, which would still show the earlier theme.
    return _custom ? *_custom : QvChannelTheme::tryParse(field(_given, "channel_theme")).has_value();
}

QvColorMap ServerChannelThemeSettingsModel::defaultColors()
{
    // Taken from the "midnight" palette by name, not from the palette in use, so the defaults are
    // the same for every member. The keys are those channelColorLabel() knows.
    const QvPalette midnight = QvPalette::fromName(QStringLiteral("midnight"));
    return {{QStringLiteral("background"), upperHex(midnight.sidebar())},
            {QStringLiteral("surface"), upperHex(midnight.raised())},
            {QStringLiteral("text"), upperHex(midnight.text())},
            {QStringLiteral("muted"), upperHex(midnight.muted())},
            {QStringLiteral("accent"), upperHex(midnight.accent())}};
}

void ServerChannelThemeSettingsModel::_refreshFieldRows()
{
    std::vector<qv::KeyedListModel::Row> rows;
    rows.reserve(_colors.size());
    // A field's text is a colour in the one form every theme colour takes, "#RRGGBB".
    for (const auto& [key, value] : _colors)
        rows.push_back({key, {key, channelColorLabel(key), value, QvProfileTheme::isColor(value)}});
    _fieldRows.applyRows(std::move(rows));
}

QString ServerChannelThemeSettingsModel::editorError() const
{
    // Outside the editor no rule is applied and the text is empty, so an empty error alone does
    // not mean that a valid draft exists.
    const std::optional<QString> refusal = _editing ? QvChannelTheme::validateColors(_colors) : std::nullopt;
    return refusal ? channelSettingsText(*refusal) : QString();
}

void ServerChannelThemeSettingsModel::edit()
{
    if (_busy || _editing)
        return;
    // Read from the controller's list, not from `_given`, so reopening the editor starts from the
    // colours held there now. A missing or unreadable theme starts from the defaults.
    const Json server = liveServerEntry(*_access, _given);
    const std::optional<QvChannelTheme> theme = QvChannelTheme::tryParse(field(server, "channel_theme"));
    _colors = theme ? theme->colors() : defaultColors();
    _editing = true;
    emit changed();
}

void ServerChannelThemeSettingsModel::setField(const QString& key, const QString& value)
{
    // Writes to the draft alone. An unknown key changes nothing, and an unchanged value emits
    // nothing, which keeps a text field bound to this value from setting off another round of
    // updates.
    for (auto& [k, v] : _colors)
        if (k == key && v != value) {
            v = value;
            emit changed();
        }
}

void ServerChannelThemeSettingsModel::cancel()
{
    // The draft is not reset here: edit() fills it anew before the editor shows again.
    _editing = false;
    emit changed();
}

void ServerChannelThemeSettingsModel::apply()
{
    // Both tests are needed, since editorError() is empty while the editor is closed. One colour
    // that breaks the rules keeps the editor open with its message.
    if (!_editing || !editorError().isEmpty())
        return;
    _editing = false;
    emit changed();
    try {
        qv::startDetached(save(QvChannelTheme(_colors)));
    } catch (const std::exception&) {
        // The rules above already refused what the constructor would.
    }
}

void ServerChannelThemeSettingsModel::restoreDefaults()
{
    // No theme stands for the defaults: save() sends a JSON null instead of a set of colours.
    qv::startDetached(save(std::nullopt));
}

// Shared by apply() and restoreDefaults(). The theme is taken by value because the coroutine may
// outlive the call that started it.
QCoro::Task<void> ServerChannelThemeSettingsModel::save(std::optional<QvChannelTheme> theme)
{
    if (_busy)
        co_return;
    // As with a deletion, the model may go away during a wait. `_given` is read before the first
    // one; after it, the code uses the locals and reaches the model through `self`.
    QPointer<ServerChannelThemeSettingsModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    _busy = true;
    emit changed();
    try {
        // Named before the wait: g++ 12 destroys a conditional's temporaries twice inside a co_await.
        Json document = theme ? theme->toJson() : Json(nullptr);
        QCoro::Task<void> sent = access->updateChannelTheme(serverIdOf(_given), std::move(document));
        co_await std::move(sent);
        // The lists are fetched again before success is announced, so an error from either call
        // skips both the new custom state and the notice.
        co_await access->refreshAll();
        if (self) {
            // True after a theme was saved, false after the defaults were restored; custom()
            // answers from this from now on.
            self->_custom = theme.has_value();
            emit self->notice(channelSettingsText(QStringLiteral(QV_TR_KEY("Thème des salons enregistré."))));
        }
    } catch (const QvApiException& error) {
        if (self)
            emit self->notice(error.message());
    } catch (const std::exception&) {
        // Left to the application's own error handling.
    }
    // Runs after success and after a caught error, so a refused save leaves the model ready for
    // another try.
    if (self) {
        self->_busy = false;
        emit self->changed();
    }
}
