/*
 * Loads the permission exceptions of one category or channel, lets the member edit those of one
 * target, and sends them back in one request. The constructor fixes the scope and starts `load()`;
 * the reply is kept whole, and `select()` copies the chosen target's exceptions out of it into
 * `_overrides`. `choose()` edits that list, `rows()` shows it, and `save()` hands a snapshot of it
 * to `submit()`. Selection and edits are refused while a save runs. Once `_shown` is false, a load
 * that ends changes nothing.
 */
#include "ui/servers/server_scope_permissions.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using qv::models::textOf;
using namespace qv::servers;

namespace {

// A target's line: the kind alone without a name, else the kind and the name.
QString scopeTargetText(const QString& bare, const QString& named, const QString& name)
{
    return name.isEmpty() ? AppLanguage::current().text(bare)
                          : AppLanguage::current().text(named, {{QStringLiteral("name"), name}});
}

} // namespace

ServerScopePermissionsModel::ServerScopePermissionsModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                         qint64 serverId, std::optional<qint64> categoryId,
                                                         std::optional<qint64> channelId, QString channelType,
                                                         QObject* parent)
    : QObject(parent), _access(std::move(access)), _scope(Json::object()), _category(categoryId.has_value()),
      _moderation(_access->moderationEnabled())
{
    // The scope names either a category or a channel. Category 5 of server 3 gives {server_id: 3,
    // category_id: 5}; the type goes with a channel alone, and is "text" for anything other than
    // "voice".
    _scope["server_id"] = serverId;
    if (categoryId) {
        _scope["category_id"] = *categoryId;
    } else {
        _scope["channel_id"] = channelId.value_or(0);
        _scope["type"] = channelType == u"voice" ? "voice" : "text";
    }
    // The texts are translated when read, so a language change has to make the view read them
    // again.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerScopePermissionsModel::changed);
    qv::startDetached(load());
}

QString ServerScopePermissionsModel::title() const
{
    return AppLanguage::current().text(_category ? QStringLiteral(QV_TR_KEY("Permissions de la catégorie"))
                                                 : QStringLiteral(QV_TR_KEY("Permissions du salon")));
}

QCoro::Task<void> ServerScopePermissionsModel::load()
{
    // The dialog may be deleted while the request waits: the weak pointer detects that, and the
    // local copy of the access keeps it alive without the model.
    QPointer<ServerScopePermissionsModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    try {
        Json reply = co_await access->scopePermissions(Json(_scope));
        if (!self || !self->_shown)
            co_return;
        self->_reply = std::move(reply);
        self->_state = QStringLiteral("loaded");
    } catch (const std::exception&) {
        // No retry inside the dialog: the member closes it and opens it again.
        if (!self || !self->_shown)
            co_return;
        self->_state = QStringLiteral("failed");
    }
    emit self->changed();
}

QVariantList ServerScopePermissionsModel::targets() const
{
    QVariantList list;
    for (const Json& role : mapList(field(_reply, "roles"))) {
        const QString name = textOf(role, "name");
        list.append(QVariantMap{{QStringLiteral("value"), QStringLiteral("role:%1").arg(qvInt(field(role, "id")))},
                                {QStringLiteral("text"), scopeTargetText(QStringLiteral(QV_TR_KEY("Rôle")),
                                                                           QStringLiteral(QV_TR_KEY("Rôle · {name}")), name)}});
    }
    for (const Json& member : mapList(field(_reply, "members"))) {
        // The id is taken from `user_id` when `id` is null.
        const Json& id = field(member, "id").is_null() ? field(member, "user_id") : field(member, "id");
        const QString name = textOf(member, "username");
        list.append(QVariantMap{{QStringLiteral("value"), QStringLiteral("member:%1").arg(qvInt(id))},
                                {QStringLiteral("text"), scopeTargetText(QStringLiteral(QV_TR_KEY("Membre")),
                                                                           QStringLiteral(QV_TR_KEY("Membre · {name}")), name)}});
    }
    return list;
}

int ServerScopePermissionsModel::targetIndex() const
{
    // An empty selection matches no entry, since the values start with "role:" or "member:", so
    // the result is -1 until a target is chosen.
    const QVariantList list = targets();
    for (int i = 0; i < list.size(); ++i)
        if (list[i].toMap().value(QStringLiteral("value")).toString() == _selected)
            return i;
    return -1;
}

QVariantList ServerScopePermissionsModel::rows() const
{
    QVariantList list;
    if (_selected.isEmpty())
        return list;
    // The order comes from the label table. A key that is not overridable under this moderation
    // setting gets no row, though its value stays in `_overrides`.
    const QStringList keys = overridablePermissionKeys(_moderation);
    for (const auto& [key, label] : permissionLabels()) {
        if (!keys.contains(key))
            continue;
        QString choice = QStringLiteral("inherit");
        for (const auto& [set, value] : _overrides)
            if (set == key)
                choice = value ? QStringLiteral("allow") : QStringLiteral("deny");
        list.append(QVariantMap{{QStringLiteral("key"), key},
                                {QStringLiteral("label"), AppLanguage::current().text(label)},
                                {QStringLiteral("choice"), choice}});
    }
    return list;
}

void ServerScopePermissionsModel::select(const QString& target)
{
    if (_saving || _state != u"loaded")
        return;
    // Choosing a target, even the current one, reads the loaded reply again and so drops unsaved
    // edits. "member:42" splits into the type "member" and the id 42.
    _selected = target;
    const QString type = target.section(u':', 0, 0);
    const qint64 id = target.section(u':', -1).toLongLong();
    // Every key the server holds for this target, shown or not, so that a save sends the hidden ones back.
    _overrides = overridePermissionsFor(field(_reply, "overrides"), type, id);
    emit changed();
}

void ServerScopePermissionsModel::choose(const QString& key, const QString& choice)
{
    if (_saving || _selected.isEmpty())
        return;
    // A missing entry means inherit, so that choice erases the entry instead of storing a value.
    // An existing key keeps its place and a new one goes to the end; a choice outside the three
    // words changes no entry.
    const auto at = std::find_if(_overrides.begin(), _overrides.end(), [&key](const auto& entry) { return entry.first == key; });
    if (choice == u"inherit") {
        if (at != _overrides.end())
            _overrides.erase(at);
    } else if (choice == u"allow" || choice == u"deny") {
        if (at != _overrides.end())
            at->second = choice == u"allow";
        else
            _overrides.emplace_back(key, choice == u"allow");
    }
    emit changed();
}

Json ServerScopePermissionsModel::permissions() const
{
    // An allowed key is sent as true and a denied one as false; an inherited key is absent, so a
    // target without exceptions gives an empty object.
    Json map = Json::object();
    for (const auto& [key, value] : _overrides)
        map[key.toStdString()] = value;
    return map;
}

void ServerScopePermissionsModel::save()
{
    if (_saving || _selected.isEmpty())
        return;
    qv::startDetached(submit(permissions()));
}

QCoro::Task<void> ServerScopePermissionsModel::submit(Json permissions)
{
    qv::StaleGuard stillShown(this);
    stillShown.require([this] { return _shown; });
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const QString type = _selected.section(u':', 0, 0);
    const qint64 id = _selected.section(u':', -1).toLongLong();
    bool saved = false;
    QCoro::Task<void> saving = qv::runBusyStep(
        stillShown, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString text) { emit notice(text); },
        [this, access, type, id, permissions = std::move(permissions), &saved]() mutable -> QCoro::Task<void> {
            // `saved` turns true after both calls return. If the change or the refresh throws, it
            // stays false and the dialog is not closed.
            co_await access->setScopePermission(Json(_scope), type, id, std::move(permissions));
            co_await access->refreshAll();
            saved = true;
        });
    co_await saving;
    // The member may have closed the dialog during the wait, so this is checked again before
    // `finished` asks for the close.
    if (saved && stillShown.stillCurrent()) {
        _shown = false;
        emit finished();
    }
}
