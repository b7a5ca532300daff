/*
 * Keeps one server's settings in step with the controller's server list and runs the deletion
 * dialogue. A refresh picks the live entry, works out the sections the member may use, repairs the
 * selection, then creates or retires the hosted panes before announcing the change. The selection
 * is the section's title itself, compared as text throughout. Deletion goes through deleteServer,
 * which records who is asking, answerDelete, which checks that nothing has moved, and runDelete,
 * which sends the request. Panes are let go through retirePane, because QML may still be holding
 * them.
 */
#include "ui/servers/settings/server_settings_workspace.h"

#include "l10n/translation_key.h"
#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/app_language.h"
#include "models/server_permissions.h"
#include "models/server_workspace.h"
#include "ui/servers/server_entry.h"
#include "ui/servers/settings/server_identity_dialog.h"
#include "ui/servers/settings/server_kestrive_settings.h"
#include "ui/servers/settings/server_membership_settings.h"

#include <QQmlEngine>

using qv::Json;
using namespace qv::servers;

namespace qv::servers::settings {

// These are both identifiers and translation keys, so they stay in the source language whatever
// language is shown. Changing one changes its key as well as the value that select and
// rebuildPanes compare. The extern declarations in the header give these constants external
// linkage.
const QString kOverview = QStringLiteral(QV_TR_KEY("Vue d’ensemble"));
const QString kAppearance = QStringLiteral(QV_TR_KEY("Apparence"));
const QString kServerTag = QStringLiteral(QV_TR_KEY("Tag du serveur"));
const QString kKestrive = QStringLiteral(QV_TR_KEY("Sécurité · Kestrive"));
const QString kDelete = QStringLiteral(QV_TR_KEY("Supprimer le serveur"));
const QString kMembership = QStringLiteral(QV_TR_KEY("Accueil et inactivité"));
const QString kRoles = QStringLiteral(QV_TR_KEY("Rôles et permissions"));
const QString kMembers = QStringLiteral(QV_TR_KEY("Membres"));
const QString kChannels = QStringLiteral(QV_TR_KEY("Salons et catégories"));
const QString kModeration = QStringLiteral(QV_TR_KEY("Invitations et modération"));

// The order of the push_back calls is the display order. The overview and the members section
// carry no condition, so the list is never empty and callers may take its first entry.
std::vector<SettingsSection> visibleSections(const Json& server, bool managementEnabled)
{
    const auto can = [&server](const char* key) { return qvServerPermission(server, QString::fromLatin1(key)); };
    const bool manageServer = can("can_manage_server");
    std::vector<SettingsSection> list{{kOverview, QStringLiteral("information")}};
    if (manageServer) {
        list.push_back({kAppearance, QStringLiteral("palette")});
        list.push_back({kServerTag, QStringLiteral("tag")});
        list.push_back({kKestrive, QStringLiteral("shield-check")});
    }
    // Being allowed to manage the server is not enough here: deletion asks for ownership, and an
    // official server never offers it.
    if (isOwnedServer(server) && !qvBool(qv::models::field(server, "is_official")))
        list.push_back({kDelete, QStringLiteral("delete-forever")});
    if (manageServer && managementEnabled)
        list.push_back({kMembership, QStringLiteral("tune")});
    if (can("can_manage_roles"))
        list.push_back({kRoles, QStringLiteral("shield")});
    list.push_back({kMembers, QStringLiteral("people")});
    // A member without the server-wide right still gets this section when at least one channel is
    // manageable for them.
    if (can("can_manage_channels") || hasManageableServerChannel(server))
        list.push_back({kChannels, QStringLiteral("forum")});
    // The moderation keys count here whatever the moderation capability says.
    bool moderation = can("can_invite") || can("can_manage_members") || manageServer;
    // One right out of the set is enough to open the section; what it allows inside is not decided
    // here.
    for (const QString& key : moderationPermissionKeys())
        moderation = moderation || qvServerPermission(server, key);
    if (moderation)
        list.push_back({kModeration, QStringLiteral("admin")});
    return list;
}

// A screen 700 high gives 636; one of 900 would give 836 and is held to 760; one of 240 would give
// 176 and is raised to 200. The cast drops any fraction after the clamp.
int settingsDialogHeight(double screenHeight)
{
    return static_cast<int>(std::clamp(screenHeight - 64.0, 200.0, 760.0));
}

bool settingsUseSideList(double bodyWidth)
{
    return bodyWidth >= 720;
}

} // namespace qv::servers::settings

using namespace qv::servers::settings;

namespace {

// A pane QML may still hold goes at the next turn of the loop, once dismissed.
template<class Pane>
void retirePane(std::unique_ptr<Pane>& pane)
{
    // After this call the pointer is empty, so retiring twice does nothing. The pane is dismissed
    // first so that its running steps stop changing it, and release() comes before deleteLater so
    // that the unique_ptr does not delete it at once.
    if (!pane)
        return;
    pane->dismiss();
    pane.release()->deleteLater();
}

} // namespace

ServerSettingsWorkspaceModel::ServerSettingsWorkspaceModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                           std::shared_ptr<const ServerSettingsAccess> settings,
                                                           Json server, QObject* parent)
    : ServerSettingsPane(std::move(access), std::move(settings), parent), _opened(std::move(server)), _selected(kOverview)
{
    // Titles and placeholders are translated when they are read, so a language change only has to
    // make the view read them again; the panes and the selection stay as they are.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ServerSettingsWorkspaceModel::changed);
    // Fills _live and the first selection. Called from a constructor, it runs this class's version
    // even if a derived class overrides it.
    refresh();
}

ServerSettingsWorkspaceModel::~ServerSettingsWorkspaceModel()
{
    // Without these calls the unique_ptr members would delete the panes on the spot, while QML may
    // still refer to them.
    retirePane(_identity);
    retirePane(_membership);
    retirePane(_kestrive);
}

void ServerSettingsWorkspaceModel::refresh()
{
    // The id comes from the entry the workspace was opened with, so it stays the same even when
    // the server leaves the list and _live falls back to that entry.
    const qint64 id = serverIdOf(_opened);
    const std::vector<Json> servers = _access->servers ? _access->servers() : std::vector<Json>();
    const Json* live = selectedServer(servers, id);
    // This has to be a copy, since the pointer leads into a local list that ends with this
    // function. It also has to come before sectionTitles, which judges the rights on _live.
    _live = live ? *live : _opened;
    // A section whose condition no longer holds gives way to the first one.
    const QStringList titles = sectionTitles();
    if (!titles.contains(_selected))
        _selected = titles.first();
    // Comes after the selection is settled and before the signal, so that a view reading the panes
    // on changed finds those of the section now shown.
    rebuildPanes();
    emit changed();
}

void ServerSettingsWorkspaceModel::rebuildPanes()
{
    // A hosted pane lives only while its section is shown; it follows the live entry.
    if (_selected == kMembership) {
        // Selecting this section creates the pane and starts its load. A refresh while it is shown
        // keeps the same pane and only passes it the new entry, and moving to another section
        // retires it, so coming back starts a fresh one.
        if (!_membership) {
            _membership = std::make_unique<ServerMembershipSettingsModel>(_access, _settings, _live);
            // The unique_ptr owns the pane; this keeps the QML engine's garbage collector from
            // deleting an object that was handed to it without a parent.
            QQmlEngine::setObjectOwnership(_membership.get(), QQmlEngine::CppOwnership);
            // Connected before load() is called, because a QCoro task starts running at the call
            // and could already emit a notice.
            connect(_membership.get(), &ServerScreenModel::notice, this, &ServerScreenModel::notice);
            qv::startQuietly(_membership->load(), "server roles load", lcUi());
        } else {
            _membership->setServer(_live);
        }
    } else {
        retirePane(_membership);
    }
    if (_selected == kKestrive) {
        if (!_kestrive) {
            _kestrive = std::make_unique<ServerKestriveSettingsModel>(_access, _settings, _live);
            QQmlEngine::setObjectOwnership(_kestrive.get(), QQmlEngine::CppOwnership);
            connect(_kestrive.get(), &ServerScreenModel::notice, this, &ServerScreenModel::notice);
        }
    } else {
        retirePane(_kestrive);
    }
}

void ServerSettingsWorkspaceModel::dismiss()
{
    // Marks the workspace first, then the hosted panes, each of which has its own shown flag. The
    // panes are not freed here, since bindings may read them until the workspace itself goes.
    ServerSettingsPane::dismiss();
    if (_identity)
        _identity->dismiss();
    if (_membership)
        _membership->dismiss();
    if (_kestrive)
        _kestrive->dismiss();
}

QVariantMap ServerSettingsWorkspaceModel::serverEntry() const
{
    return qv::jsonToVariant(_live).toMap();
}

qint64 ServerSettingsWorkspaceModel::serverId() const
{
    return serverIdOf(_live);
}

QString ServerSettingsWorkspaceModel::title() const
{
    return AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Paramètres de {name}")),
                                       {{QStringLiteral("name"), serverNameOf(_live)}});
}

QString ServerSettingsWorkspaceModel::serverName() const
{
    return serverNameOf(_live);
}

QString ServerSettingsWorkspaceModel::descriptionText() const
{
    // Shown as sent: only an absent or empty description has the placeholder.
    const QString description = textOf(_live, "description");
    return description.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Aucune description."))) : description;
}

QVariantList ServerSettingsWorkspaceModel::sections() const
{
    QVariantList list;
    // An unset managementEnabled function counts as disabled, which hides the welcome and
    // inactivity section. sectionTitles has to use the same arguments, or the titles would no
    // longer match the rows.
    for (const SettingsSection& section : visibleSections(_live, _access->managementEnabled && _access->managementEnabled()))
        list.append(QVariantMap{{QStringLiteral("title"), section.title}, {QStringLiteral("icon"), section.icon}});
    return list;
}

QStringList ServerSettingsWorkspaceModel::sectionTitles() const
{
    QStringList titles;
    for (const SettingsSection& section : visibleSections(_live, _access->managementEnabled && _access->managementEnabled()))
        titles << section.title;
    return titles;
}

bool ServerSettingsWorkspaceModel::canManageServer() const
{
    return qvServerPermission(_live, QStringLiteral("can_manage_server"));
}

bool ServerSettingsWorkspaceModel::channelThemesEnabled() const
{
    return _settings->channelThemesEnabled && _settings->channelThemesEnabled();
}

QObject* ServerSettingsWorkspaceModel::identity() const
{
    return _identity.get();
}

QObject* ServerSettingsWorkspaceModel::membership() const
{
    return _membership.get();
}

QObject* ServerSettingsWorkspaceModel::kestrive() const
{
    return _kestrive.get();
}

int ServerSettingsWorkspaceModel::dialogHeight(double screenHeight)
{
    return settingsDialogHeight(screenHeight);
}

bool ServerSettingsWorkspaceModel::useSideList(double bodyWidth)
{
    return settingsUseSideList(bodyWidth);
}

void ServerSettingsWorkspaceModel::select(const QString& title)
{
    // Checked against the sections visible now, so a title that a change of rights has just
    // removed is ignored. Selecting the current section again emits nothing and leaves its pane
    // alone.
    if (title == _selected || !sectionTitles().contains(title))
        return;
    _selected = title;
    rebuildPanes();
    emit changed();
}

void ServerSettingsWorkspaceModel::openIdentity()
{
    // Tested again here because QML can call this method whatever the view is showing.
    if (!canManageServer())
        return;
    retirePane(_identity);
    _identity = std::make_unique<ServerIdentityDialogModel>(_access, _settings, _live);
    QQmlEngine::setObjectOwnership(_identity.get(), QQmlEngine::CppOwnership);
    connect(_identity.get(), &ServerScreenModel::notice, this, &ServerScreenModel::notice);
    // Queued because closeIdentity retires the very object that emits the signal; the dialog gets
    // to finish its own emission before it is dismissed.
    connect(_identity.get(), &ServerIdentityDialogModel::finished, this, &ServerSettingsWorkspaceModel::closeIdentity,
            Qt::QueuedConnection);
    emit identityChanged();
}

void ServerSettingsWorkspaceModel::closeIdentity()
{
    // Closing from QML and the dialog's queued signal can both arrive; the later call finds no
    // dialog and does not emit again.
    if (!_identity)
        return;
    retirePane(_identity);
    emit identityChanged();
}

void ServerSettingsWorkspaceModel::openMembers()
{
    requestDialog(dialogs::members, {{QStringLiteral("serverId"), serverId()}});
}

void ServerSettingsWorkspaceModel::openAdministration()
{
    requestDialog(dialogs::administration,
                  {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("server"), qv::jsonToVariant(_live)}});
}

void ServerSettingsWorkspaceModel::openServerTag()
{
    requestDialog("_ServerTagEditor",
                  {{QStringLiteral("serverId"), serverId()}, {QStringLiteral("server"), qv::jsonToVariant(_live)}});
}

void ServerSettingsWorkspaceModel::deleteServer()
{
    // Repeats the conditions of the delete section, since QML can call this directly. An open
    // question is left as it is, so a second click cannot replace the recorded member, session and
    // server.
    if (_deleting || !_deleteQuestion.isEmpty() || !isOwnedServer(_live) || qvBool(qv::models::field(_live, "is_official")))
        return;
    // The member, session and server the answer will be checked against.
    _deleteMember = signedInMember();
    _deleteGeneration = generationNow();
    // The answer uses this stored id, not whatever the live entry holds when it comes.
    _deleteServer = serverId();
    const QString name = textOf(_live, "name");
    _deleteQuestion = name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Supprimer ce serveur ?")))
                                     : AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Supprimer {name} ?")),
                                                                   {{QStringLiteral("name"), name}});
    emit changed();
}

void ServerSettingsWorkspaceModel::answerDelete(bool yes)
{
    if (_deleteQuestion.isEmpty())
        return;
    // Cleared before anything else, for a yes as for a no: a second answer then finds no question
    // and returns, so one question sends at most one deletion.
    _deleteQuestion.clear();
    emit changed();
    const std::optional<qint64> member = signedInMember();
    const qint64 generation = generationNow();
    // Another member, or a new session of any member, while the question was open: nothing is sent.
    if (!yes || !_shown || _deleting || !member || member != _deleteMember || generation != _deleteGeneration)
        return;
    qv::startQuietly(runDelete(_deleteServer), "server deletion", lcUi());
}

QCoro::Task<void> ServerSettingsWorkspaceModel::runDelete(qint64 id)
{
    const QPointer<ServerSettingsWorkspaceModel> self(this);
    // A shared copy keeps the function table, and with it the closure being awaited, alive even if
    // the workspace is destroyed during the request.
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    // Still inside answerDelete's call, as a QCoro task runs at once up to its first suspension,
    // so the flag is up before another click can be handled.
    _deleting = true;
    emit changed();
    std::exception_ptr failure;
    try {
        co_await settings->deleteServer(id);
    } catch (...) {
        failure = std::current_exception();
    }
    // Nothing of this object may be touched before the test. A workspace that is gone or dismissed
    // drops the outcome, failure included; the deletion itself is not cancelled.
    if (!self || !self->_shown)
        co_return;
    self->_deleting = false;
    emit self->changed();
    if (!failure) {
        emit self->finished();
        co_return;
    }
    // A refusal is shown with its own message and the dialog stays open. Any other failure has no
    // text for the member and is thrown on to whoever started the task.
    if (const std::optional<QString> text = refusalText(failure))
        emit self->notice(*text);
    else
        std::rethrow_exception(failure);
}
