/*
 * Runs the role editor of one server: the role list, a form for one role or a new one, the
 * permission switches and the members who can be given the role. A load fetches roles, then
 * members, and populate copies one role into the form fields, where edits stay apart from the
 * loaded JSON and mark the form dirty. Saving, reordering and deleting set the busy flag and hand
 * their request to change, which refreshes the application and loads again. Code that resumes
 * after a wait first checks that the model still exists and is shown.
 */
#include "ui/servers/server_role_workspace.h"

#include "core/detached_task.h"
#include "core/text_cut.h"
#include "core/whole_match.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "models/server_permissions.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/server_entry.h"

#include <QPointer>

using qv::Json;
using qv::models::field;
using qv::models::mapList;
using namespace qv::servers;

namespace {

const QString kDefaultRoleColor = QStringLiteral("#7c8cff");

// The whole text must match: "#7c8cff" passes, "#fff" and "7c8cff" do not.
bool roleColorValid(const QString& color)
{
    static const QRegularExpression hex = qv::wholeRegex(QStringLiteral("#[a-fA-F0-9]{6}"));
    return qv::wholeMatch(hex, color);
}

QString roleWorkspaceText(const QString& key) { return AppLanguage::current().text(key); }

bool roleIsDefault(const Json& role) { return qvBool(field(role, "is_default")); }
bool roleEditable(const Json& role) { return qvBool(field(role, "can_edit")); }

// The workspace's server as the controller lists it now, an empty map when it is gone.
Json serverEntryOf(const ServerWorkspaceAccess& access, qint64 serverId)
{
    // The list is a local that must outlive the pointer taken from it, so the entry is returned as
    // a copy.
    const std::vector<Json> servers = access.servers();
    const Json* server = selectedServer(servers, serverId);
    return server ? *server : Json::object();
}

} // namespace

// The moderation setting is read once and holds for the life of the model. The form starts as a
// blank new role, so the getters have values to show before the first answer arrives.
ServerRoleWorkspaceModel::ServerRoleWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access, qint64 serverId,
                                                   QObject* parent)
    : QObject(parent), _access(std::move(access)), _serverId(serverId), _moderation(_access->moderationEnabled())
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerRoleWorkspaceModel::changed);
    populate(nullptr);
    qv::startDetached(load());
}

// Used for the first load, for later reloads and after a successful change. What differs is the
// populated flag: while it is false the form is filled from the new list, and once it is true a
// reload replaces the lists but leaves the selection and the unsaved edits alone.
QCoro::Task<void> ServerRoleWorkspaceModel::load()
{
    QPointer<ServerRoleWorkspaceModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    try {
        const qint64 serverId = _serverId;
        const Json reply = co_await access->serverRoles(serverId);
        if (!self || !self->_shown)
            co_return;
        std::vector<Json> members = co_await access->serverMembers(serverId);
        if (!self || !self->_shown)
            co_return;
        // Both lists are replaced together once both answers are in. If the members request fails,
        // the old roles stay beside the old members.
        self->_roles = mapList(field(reply, "roles"));
        self->_members = std::move(members);
        self->_state = QStringLiteral("loaded");
        if (!self->_populated) {
            // Takes the first role in the server's order, whichever was selected before; an empty
            // list leaves the form on a new role.
            self->populate(self->_roles.empty() ? nullptr : &self->_roles.front());
            self->_populated = true;
        }
    } catch (const std::exception&) {
        if (!self || !self->_shown)
            co_return;
        // Data already shown stays; only a first load shows the failure.
        if (self->_roles.empty())
            self->_state = QStringLiteral("failed");
    }
    emit self->changed();
}

void ServerRoleWorkspaceModel::reload()
{
    qv::startDetached(load());
}

// The pointer leads into the loaded list and is good until load replaces it, so it must not be
// kept across a wait. Null means a new role, or a selected id that the current list does not
// contain.
const Json* ServerRoleWorkspaceModel::selectedRole() const
{
    if (!_selected)
        return nullptr;
    for (const Json& role : _roles)
        if (qvInt(field(role, "id")) == *_selected)
            return &role;
    return nullptr;
}

// Keeps the server's order. The positions passed to reorder count in this list, which is also how
// roles() begins, so the two must stay in step.
std::vector<Json> ServerRoleWorkspaceModel::movableRoles() const
{
    std::vector<Json> list;
    for (const Json& role : _roles)
        if (!roleIsDefault(role))
            list.push_back(role);
    return list;
}

QVariantList ServerRoleWorkspaceModel::roles() const
{
    QVariantList list;
    // The movable roles first, the default role after them.
    std::vector<Json> ordered = movableRoles();
    for (const Json& role : _roles)
        if (roleIsDefault(role))
            ordered.push_back(role);
    for (const Json& role : ordered) {
        const qint64 id = qvInt(field(role, "id"));
        const QString name = textOf(role, "name");
        const QString color = textOf(role, "color");
        // A stored colour that does not pass the check is replaced for display only. A row can't
        // be dragged while a request runs, and with no selection no row compares as selected.
        list.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name.isEmpty() ? roleWorkspaceText(QStringLiteral(QV_TR_KEY("Rôle"))) : name},
                                {QStringLiteral("color"), roleColorValid(color) ? color : kDefaultRoleColor},
                                {QStringLiteral("isDefault"), roleIsDefault(role)},
                                {QStringLiteral("movable"), !roleIsDefault(role) && roleEditable(role) && !_busy},
                                {QStringLiteral("selected"), _selected == id}});
    }
    return list;
}

qint64 ServerRoleWorkspaceModel::selectedRoleId() const { return _selected.value_or(0); }

QString ServerRoleWorkspaceModel::title() const
{
    const Json* role = selectedRole();
    return role ? textOf(*role, "name") : roleWorkspaceText(QStringLiteral(QV_TR_KEY("Créer un rôle")));
}

bool ServerRoleWorkspaceModel::editable() const
{
    const Json* role = selectedRole();
    // A new role has no rights entry to ask, so its form is open.
    return !role || roleEditable(*role);
}

void ServerRoleWorkspaceModel::setName(const QString& name)
{
    if (name == _name || !editable() || _busy)
        return;
    // The signal also makes the view read back the shortened name when the input was too long.
    _name = qv::cutCodePoints(name, 50);
    _dirty = true;
    emit changed();
}

void ServerRoleWorkspaceModel::setColor(const QString& color)
{
    if (color == _color || !editable() || _busy)
        return;
    // Taken unchecked so that a half-typed value such as "#7c8" can stand in the field; save
    // refuses it if it is still incomplete.
    _color = color;
    _dirty = true;
    emit changed();
}

// Replaces the whole form, dropping unsaved edits and the error text. It emits nothing, so callers
// signal once their own state is settled. Null gives a new role: no id, an empty name, the default
// colour and whatever rolePermissionValues returns for no role.
void ServerRoleWorkspaceModel::populate(const Json* role)
{
    _selected = role ? std::optional<qint64>(qvInt(field(*role, "id"))) : std::nullopt;
    _name = role ? textOf(*role, "name") : QString();
    const QString color = role ? textOf(*role, "color") : QString();
    // Only an empty colour gets the default. A malformed one stays visible in the field and blocks
    // saving until it is corrected.
    _color = color.isEmpty() ? kDefaultRoleColor : color;
    _permissions = rolePermissionValues(role, _moderation);
    _dirty = false;
    _errorText.clear();
}

QVariantList ServerRoleWorkspaceModel::permissionCards() const
{
    // A member switches on only what they hold on the server, and can always switch off what is on.
    const std::vector<Json> servers = _access->servers();
    const Json* server = selectedServer(servers, _serverId);
    const Json own = server ? field(*server, "permissions") : Json();
    QVariantList cards;
    for (const PermissionGroup& group : permissionGroups()) {
        QVariantList rows;
        for (const auto& [key, hint] : group.hints) {
            // The rows follow the group's own order, but the values come from the form. A key the
            // form has no value for gets no row, and a group left without rows gets no card.
            const auto value = std::find_if(_permissions.begin(), _permissions.end(),
                                            [&key](const auto& entry) { return entry.first == key; });
            if (value == _permissions.end())
                continue;
            const bool held = own.is_object() && qvBool(field(own, key.toStdString().c_str()));
            QString label;
            for (const auto& [known, text] : permissionLabels())
                if (known == key)
                    label = roleWorkspaceText(text);
            const QString shownHint = _moderation && key == u"can_manage_members"
                ? roleWorkspaceText(QStringLiteral(QV_TR_KEY("Droit hérité de gestion des membres. Exclusions, bannissements et "
                                                            "modération vocale se règlent séparément.")))
                : roleWorkspaceText(hint);
            // A switch that is on while the member lacks the right can be turned off, but then
            // both held and value are false and it locks. Reverting the form brings it back.
            rows.append(QVariantMap{{QStringLiteral("key"), key},
                                    {QStringLiteral("label"), label},
                                    {QStringLiteral("hint"), shownHint},
                                    {QStringLiteral("value"), value->second},
                                    {QStringLiteral("enabled"), editable() && !_busy && (held || value->second)}});
        }
        if (rows.isEmpty())
            continue;
        // A group's title is its key, so the sensitive group is told by it in every language.
        cards.append(QVariantMap{{QStringLiteral("title"), roleWorkspaceText(group.title)},
                                 {QStringLiteral("alert"), group.title == QStringLiteral(QV_TR_KEY("Permissions sensibles"))},
                                 {QStringLiteral("rows"), rows}});
    }
    return cards;
}

// Looks the key up in the freshly built cards, so the rule that greys out a switch also refuses
// the call. An unknown key or a disabled row changes nothing, and setting the value it already has
// does not mark the form dirty.
void ServerRoleWorkspaceModel::setPermission(const QString& key, bool on)
{
    if (_busy || !editable())
        return;
    for (const QVariant& card : permissionCards())
        for (const QVariant& row : card.toMap().value(QStringLiteral("rows")).toList()) {
            const QVariantMap map = row.toMap();
            if (map.value(QStringLiteral("key")).toString() != key || !map.value(QStringLiteral("enabled")).toBool())
                continue;
            for (auto& entry : _permissions)
                if (entry.first == key && entry.second != on) {
                    entry.second = on;
                    _dirty = true;
                    emit changed();
                }
            return;
        }
}

// False means that unsaved edits stand in the way and the caller has to ask again with discard
// set. While a request runs the answer is true although the selection does not move, so no
// question about discarding comes up.
bool ServerRoleWorkspaceModel::choose(qint64 roleId, bool discard)
{
    if (_busy)
        return true;
    if (_dirty && !discard)
        return false;
    // Id 0 and an id that is not in the list both leave this null, which opens the form for a new
    // role.
    const Json* role = nullptr;
    for (const Json& entry : _roles)
        if (roleId != 0 && qvInt(field(entry, "id")) == roleId)
            role = &entry;
    populate(role);
    emit changed();
    return true;
}

void ServerRoleWorkspaceModel::revert()
{
    if (_busy)
        return;
    // The loaded role was never touched by the edits, so filling the form from it undoes them; for
    // a new role the form becomes blank again.
    populate(selectedRole());
    emit changed();
}

void ServerRoleWorkspaceModel::save()
{
    if (_busy || !editable())
        return;
    // The trimmed name is what gets checked and sent, so a name made of spaces is refused like an
    // empty one.
    const QString name = _name.trimmed();
    if (name.isEmpty() || !roleColorValid(_color)) {
        _errorText = roleWorkspaceText(QStringLiteral(QV_TR_KEY("Vérifiez le nom et la couleur du rôle.")));
        emit changed();
        return;
    }
    Json permissions = Json::object();
    // Sends every value of the form, including those whose switch is disabled, not just the ones
    // that changed.
    for (const auto& [key, value] : _permissions)
        permissions[key.toStdString()] = value;
    // Set and signalled before the request, because this flag is what holds off further edits,
    // another choice and a second save. An empty _selected goes along for a new role.
    _busy = true;
    _errorText.clear();
    emit changed();
    qv::startDetached(change(_access->saveServerRole(_serverId, _selected, name, _color, std::move(permissions)),
                             roleWorkspaceText(QStringLiteral(QV_TR_KEY("Impossible d’enregistrer le rôle. Réessayez.")))));
}

// Works out the order after a drag without touching any state. The result holds the ids of the new
// order, a refusal text, or neither when there is nothing to do.
ServerRoleMove serverRoleMove(const std::vector<Json>& movable, int oldIndex, int newIndex)
{
    // newIndex is a gap counted while the moved role is still in the list, so a downward move
    // loses one place on removal. With A, B, C, D, moving 0 to 3 becomes 0 to 2 and gives B, C, A,
    // D; moving 0 to 1 becomes 0 to 0 and does nothing.
    if (newIndex > oldIndex)
        --newIndex;
    const int count = int(movable.size());
    // Dropping below the default role also ends here: with 4 movable roles, moving 1 to 5 gives 4,
    // which is past the last index 3.
    if (oldIndex == newIndex || oldIndex < 0 || newIndex < 0 || newIndex >= count || oldIndex >= count)
        return {};
    // Every role between the two places, both included, must be one the member may change.
    for (int i = std::min(oldIndex, newIndex); i <= std::max(oldIndex, newIndex); ++i)
        if (!roleEditable(movable[std::size_t(i)]))
            return {std::nullopt,
                    roleWorkspaceText(QStringLiteral(QV_TR_KEY("Les rôles protégés par la hiérarchie ne peuvent pas être déplacés.")))};
    std::vector<Json> order = movable;
    Json moved = order[std::size_t(oldIndex)];
    // Removal comes first because newIndex already counts in the shortened list.
    order.erase(order.begin() + oldIndex);
    order.insert(order.begin() + newIndex, std::move(moved));
    // The request carries the complete order of the movable roles, without the default role.
    QList<qint64> ids;
    for (const Json& role : order)
        ids.append(qvInt(field(role, "id")));
    return {ids, QString()};
}

void ServerRoleWorkspaceModel::reorder(int oldIndex, int newIndex)
{
    if (_busy)
        return;
    // A successful reorder fills the form anew from the loaded list, which would lose the edits,
    // so they have to be settled first.
    if (_dirty) {
        _errorText =
            roleWorkspaceText(QStringLiteral(QV_TR_KEY("Enregistrez ou annulez vos modifications avant de réorganiser les rôles.")));
        emit changed();
        return;
    }
    const ServerRoleMove move = serverRoleMove(movableRoles(), oldIndex, newIndex);
    if (!move.refusal.isEmpty()) {
        _errorText = move.refusal;
        emit changed();
        return;
    }
    // No ids and no refusal: the role was dropped where it was, or outside the movable ones.
    if (!move.ids)
        return;
    const QList<qint64> ids = *move.ids;
    _busy = true;
    _errorText.clear();
    emit changed();
    qv::startDetached(change(_access->reorderServerRoles(_serverId, ids), QString()));
}

bool ServerRoleWorkspaceModel::deletable() const
{
    const Json* role = selectedRole();
    // A new role has nothing stored to delete, and the default role is excluded even when it can
    // be edited.
    return role && editable() && !roleIsDefault(*role);
}

QString ServerRoleWorkspaceModel::roleNote() const
{
    const Json* role = selectedRole();
    if (role && roleIsDefault(*role))
        return QStringLiteral(QV_TR_KEY("@everyone s’applique automatiquement à tous les membres. Ce rôle ne peut pas être "
                                        "supprimé ni attribué."));
    return QStringLiteral(
        QV_TR_KEY("Les rôles se cumulent. Un membre ne peut gérer que les rôles et les membres de rang inférieur au sien."));
}

void ServerRoleWorkspaceModel::remove()
{
    if (_busy || !deletable())
        return;
    _busy = true;
    emit changed();
    // Reading _selected is sound here because deletable requires a selected role from the list.
    // The empty text means that a failure other than an API error ends without a message.
    qv::startDetached(change(_access->deleteServerRole(_serverId, *_selected), QString()));
}

// Common end of save, reorder and delete. On success it refreshes the application, reopens the
// form on the first role and loads; on failure it keeps the edits, shows the error text if there
// is one and frees the form.
QCoro::Task<void> ServerRoleWorkspaceModel::change(QCoro::Task<void> call, QString otherFailure)
{
    QPointer<ServerRoleWorkspaceModel> self(this);
    // The model may go away during a wait, so the access object is held by the coroutine itself.
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const qv::StaleGuard current = access->currentGuard();
    try {
        co_await std::move(call);
        // The refresh is optional and runs before the reload, so the application's server list is
        // brought up to date ahead of this screen.
        if (self && self->_shown && access->refreshAll)
            co_await access->refreshAll();
        // If the guard no longer holds after the request, neither the reload nor the reset
        // happens; control falls to the end, which only releases the busy flag.
        if (self && self->_shown && current.stillCurrent()) {
            self->_dirty = false;
            // Makes the following load fill the form again. Without it the old field values would
            // stay beside the new list.
            self->_populated = false;
            self->_busy = false;
            emit self->changed();
            co_await self->load();
            co_return;
        }
    } catch (const QvApiException& error) {
        if (self && self->_shown)
            self->_errorText = error.message();
    } catch (const std::exception&) {
        // An empty text leaves _errorText as the caller set it.
        if (self && self->_shown && !otherFailure.isEmpty())
            self->_errorText = otherFailure;
    }
    if (self && self->_shown) {
        self->_busy = false;
        emit self->changed();
    }
}

// Empty when the member may not preview roles. The label speaks of the saved role because
// previewRole passes on just its id, so unsaved edits play no part in the preview.
QString ServerRoleWorkspaceModel::previewLabel() const
{
    if (!canPreviewRoles(serverEntryOf(*_access, _serverId)))
        return QString();
    return roleWorkspaceText(_selected ? QStringLiteral(QV_TR_KEY("Voir comme ce rôle (enregistré)"))
                                       : QStringLiteral(QV_TR_KEY("Voir comme un membre ordinaire")));
}

void ServerRoleWorkspaceModel::previewRole()
{
    if (_busy || !canPreviewRoles(serverEntryOf(*_access, _serverId)))
        return;
    // Missing the right ends silently above, while a member who has it is told that the server
    // does not offer the preview.
    if (!_access->rolePreviewEnabled || !_access->rolePreviewEnabled()) {
        emit notice(roleWorkspaceText(QStringLiteral(QV_TR_KEY("L’aperçu des permissions n’est pas encore disponible sur ce serveur."))));
        return;
    }
    // Without a known member this is 0, and the test below is then false from the start.
    const qint64 memberId = _access->signedInMemberId ? _access->signedInMemberId() : 0;
    QPointer<ServerRoleWorkspaceModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const qv::StaleGuard session = access->currentGuard();
    const qint64 serverId = _serverId;
    // The preview keeps this test and may call it after the workspace is gone, so it captures a
    // guarded pointer and the shared access instead of this. The order matters: memberId != 0
    // comes before signedInMemberId is called, as that function was found present only when the id
    // is not 0. The right to preview is looked up afresh on each call, so losing it ends the
    // preview.
    std::function<bool()> stillValid = [self, access, session, memberId, serverId] {
        return self && self->_shown && memberId != 0 && session.stillCurrent() && access->signedInMemberId() == memberId &&
               canPreviewRoles(serverEntryOf(*access, serverId));
    };
    // 0 goes out for a new role, the value the preview uses for an ordinary member.
    if (openPreview)
        openPreview(_selected.value_or(0), memberId, std::move(stillValid));
}

void ServerRoleWorkspaceModel::setMemberQuery(const QString& query)
{
    if (query == _memberQuery)
        return;
    _memberQuery = query;
    emit changed();
}

// Says why no member can be given the selected role. An empty text means that a stored,
// non-default role is selected, and memberRows relies on that.
QString ServerRoleWorkspaceModel::membersNote() const
{
    const Json* role = selectedRole();
    if (!role)
        return roleWorkspaceText(QStringLiteral(QV_TR_KEY("Enregistrez ce rôle avant de l’attribuer.")));
    if (roleIsDefault(*role))
        return roleWorkspaceText(QStringLiteral(QV_TR_KEY("Tous les membres possèdent automatiquement ce rôle.")));
    return QString();
}

QVariantList ServerRoleWorkspaceModel::memberRows() const
{
    // Past this test a role is selected, which makes reading *_selected below valid.
    if (!membersNote().isEmpty())
        return {};
    const QString query = _memberQuery.toLower();
    QVariantList rows;
    for (std::size_t i = 0; i < _members.size(); ++i) {
        const Json& member = _members[i];
        const QString name = qv::models::textOf(member, "username");
        // An empty query matches everyone. The test uses the stored name, so a member without one
        // is found by an empty query but not by typing the replacement label.
        if (!name.toLower().contains(query))
            continue;
        bool holds = false;
        const Json& ids = field(member, "role_ids");
        if (ids.is_array())
            for (const Json& id : ids)
                holds = holds || qvInt(id) == *_selected;
        // The index counts in the full list, not among the rows shown: with Ana, Bob and Boris,
        // the query "bo" gives rows with indexes 1 and 2, which is what assign expects.
        rows.append(QVariantMap{{QStringLiteral("index"), int(i)},
                                {QStringLiteral("username"), name.isEmpty() ? roleWorkspaceText(QStringLiteral(QV_TR_KEY("Membre"))) : name},
                                {QStringLiteral("holds"), holds},
                                {QStringLiteral("canAssign"), qvBool(field(member, "can_assign_roles"))}});
    }
    return rows;
}

void ServerRoleWorkspaceModel::assign(int memberIndex)
{
    // The index comes from the view, whose rows may be older than the current list, so both the
    // range and the member's right are checked again.
    if (memberIndex < 0 || std::size_t(memberIndex) >= _members.size())
        return;
    const Json& member = _members[std::size_t(memberIndex)];
    if (!qvBool(field(member, "can_assign_roles")))
        return;
    QVariantList roles;
    for (const Json& role : _roles)
        roles.append(qv::jsonToVariant(role));
    // Set before the signal, so that a dialog that saves or closes at once already finds the
    // reload pending.
    _assignPending = true;
    emit dialogRequested(QStringLiteral("_ServerMemberRolesDialog"), {{QStringLiteral("serverId"), _serverId},
                                                                      {QStringLiteral("member"), qv::jsonToVariant(member)},
                                                                      {QStringLiteral("roles"), roles}});
}

void ServerRoleWorkspaceModel::controllerChanged()
{
    // The member-roles dialog saves, then refreshes the controller: the workspace takes the members again,
    // keeping its selection and the edit in progress.
    if (_assignPending && _shown && !_busy) {
        // Cleared before the reload, so one assignment causes one reload and the later closing of
        // the dialog adds none. While busy the flag stays set, leaving the reload to a later
        // controller change or to the closing.
        _assignPending = false;
        reload();
    }
}

// Covers a dialog that closes before a controller change has used up the pending flag, also when
// nothing was saved. The reload leaves the edit in progress alone.
void ServerRoleWorkspaceModel::memberRolesClosed()
{
    if (_assignPending && _shown) {
        _assignPending = false;
        reload();
    }
}
