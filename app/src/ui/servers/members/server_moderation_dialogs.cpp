/*
 * Maps four dialog names to four pointers and holds at most one live model behind each. open()
 * replaces the model of that name, wires its signals and announces dialogsChanged; close() drops
 * it. A request coming from an adopted dialog goes to open() first and is passed on as
 * dialogRequested when the name is not handled here. configure() must have supplied an access
 * before open() builds anything, and supplying another one closes whatever was built on the
 * previous one.
 */
#include "ui/servers/members/server_moderation_dialogs.h"

#include "models/qv_readers.h"

#include <QQmlEngine>

using qv::Json;

namespace {
const QString kMembersName = QStringLiteral("_ServerMembersDialog");
const QString kMemberRolesName = QStringLiteral("_ServerMemberRolesDialog");
const QString kInfractionsName = QStringLiteral("_ServerInfractionsDialog");
const QString kAdministrationName = QStringLiteral("_ServerAdministrationDialog");

// The pointer is cleared at once, so the getters answer null while the object itself waits for the
// event loop. Deferred deletion also lets a dialog be closed from a call that still runs inside
// it.
template<class Dialog>
void closeModerationDialog(QPointer<Dialog>& dialog)
{
    if (!dialog)
        return;
    dialog->dismiss();
    dialog->deleteLater();
    dialog.clear();
}
} // namespace

ServerModerationDialogs::~ServerModerationDialogs()
{
    for (const QString& name : {kMembersName, kMemberRolesName, kInfractionsName, kAdministrationName})
        close(name);
}

void ServerModerationDialogs::configure(std::shared_ptr<const ServerModerationAccess> access, QObject* changes)
{
    // Open models hold the previous access, so they go before it is replaced.
    for (const QString& name : {kMembersName, kMemberRolesName, kInfractionsName, kAdministrationName})
        close(name);
    QObject::disconnect(_changes);
    _access = std::move(access);
    // `changes` is a plain QObject, so its signal is found by name at run time; follow() has to
    // stay a slot for the same reason.
    if (changes)
        _changes = connect(changes, SIGNAL(changed()), this, SLOT(follow()));
}

void ServerModerationDialogs::follow()
{
    // The casts give the list one element type. The member roles model is not among them.
    for (ServerModerationDialog* dialog :
         {static_cast<ServerModerationDialog*>(_members.data()), static_cast<ServerModerationDialog*>(_infractions.data()),
          static_cast<ServerModerationDialog*>(_administration.data())})
        if (dialog)
            dialog->follow();
}

// A non-empty `server` map wins, then the listed server whose id is `serverId`, then a bare entry:
// id 7 without a match gives {"id": 7}. Needs _access, which open() has checked.
Json ServerModerationDialogs::serverEntry(const QVariantMap& arguments) const
{
    const QVariant given = arguments.value(QStringLiteral("server"));
    if (given.isValid() && !given.toMap().isEmpty())
        return qv::variantToJson(given.toMap());
    const qint64 id = arguments.value(QStringLiteral("serverId")).toLongLong();
    for (const Json& server : _access->servers())
        if (qvInt(qv::models::field(server, "id")) == id)
            return server;
    return Json{{"id", id}};
}

void ServerModerationDialogs::adopt(ServerModerationDialog* dialog, const QString& name)
{
    QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
    connect(dialog, &ServerModerationDialog::notice, this, &ServerModerationDialogs::notice);
    // Queued, so the dialog has finished emitting before it is closed.
    connect(dialog, &ServerModerationDialog::closeRequested, this, [this, name] { close(name); }, Qt::QueuedConnection);
    connect(dialog, &ServerModerationDialog::dialogRequested, this, [this](const QString& next, const QVariantMap& arguments) {
        if (!open(next, arguments))
            emit dialogRequested(next, arguments);
    });
}

bool ServerModerationDialogs::open(const QString& name, const QVariantMap& arguments)
{
    if (name != kMembersName && name != kMemberRolesName && name != kInfractionsName && name != kAdministrationName)
        return false;
    // The name is known, so the answer stays true and the handler in adopt() does not forward it.
    if (!_access)
        return true;
    close(name);
    const qint64 serverId = arguments.value(QStringLiteral("serverId")).toLongLong();
    if (name == kMembersName) {
        _members = new ServerMembersDialogModel(_access, serverId);
        adopt(_members, name);
    } else if (name == kMemberRolesName) {
        std::vector<Json> roles;
        for (const QVariant& role : arguments.value(QStringLiteral("roles")).toList())
            if (role.canConvert<QVariantMap>())
                roles.push_back(qv::variantToJson(role.toMap()));
        _memberRoles = new ServerMemberRolesDialogModel(
            _access, serverId, qv::variantToJson(arguments.value(QStringLiteral("member")).toMap()), std::move(roles));
        QQmlEngine::setObjectOwnership(_memberRoles, QQmlEngine::CppOwnership);
        // This model is wired here and not through adopt(): its `finished` signal is what closes
        // it.
        connect(_memberRoles, &ServerMemberRolesDialogModel::finished, this, [this] { close(kMemberRolesName); },
                Qt::QueuedConnection);
    } else if (name == kInfractionsName) {
        const QVariant member = arguments.value(QStringLiteral("member"));
        _infractions = new ServerInfractionsDialogModel(
            _access, serverEntry(arguments), member.toMap().isEmpty() ? Json() : qv::variantToJson(member.toMap()));
        adopt(_infractions, name);
    } else {
        _administration = new ServerAdministrationDialogModel(_access, serverEntry(arguments));
        adopt(_administration, name);
    }
    emit dialogsChanged();
    return true;
}

void ServerModerationDialogs::close(const QString& name)
{
    if (name == kMembersName && _members) {
        closeModerationDialog(_members);
    } else if (name == kMemberRolesName && _memberRoles) {
        // Read first, because the pointer is null after closing.
        const qint64 serverId = _memberRoles->serverId();
        closeModerationDialog(_memberRoles);
        emit memberRolesClosed(serverId);
        if (_members)
            _members->memberRolesClosed();
    } else if (name == kInfractionsName && _infractions) {
        closeModerationDialog(_infractions);
    } else if (name == kAdministrationName && _administration) {
        closeModerationDialog(_administration);
    } else {
        // Nothing was open under this name, so a repeated close emits no signal.
        return;
    }
    emit dialogsChanged();
}

QVariantList ServerModerationDialogs::roleChips(const QVariant& member) const
{
    return qv::servers::serverRoleChips(qv::variantToJson(member.toMap()));
}
