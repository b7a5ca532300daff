/*
 * Builds the table of functions through which the server screens reach the application. Each entry
 * that needs the controller holds a guarded pointer to it and checks that pointer when called:
 * once the controller is gone, queries answer an empty or false value and operations finish
 * without sending anything. Some operations go through the controller's own methods, others
 * straight to its server client, and the role preview and invitation calls go through a binding to
 * one member. Streamer mode, the clipboard and the image picker need no controller.
 */
#include "ui/servers/server_workspace_access.h"

#include "services/api/server_client.h"
#include "services/api/servers/servers_api.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/app_controller.h"
#include "file_picker.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

ServerWorkspaceAccess ServerWorkspaceAccess::over(AppController& controller)
{
    // Copied into the lambdas in place of the reference, because the returned access can outlive
    // the controller. QPointer turns null when the object is destroyed, which is what the `owner`
    // tests below rely on.
    QPointer<AppController> owner(&controller);
    // Each field is assigned below. A std::function left empty throws std::bad_function_call when
    // called, so a field added to the struct needs its entry here as well.
    ServerWorkspaceAccess access;
    access.servers = [owner] { return owner ? owner->servers() : std::vector<qv::Json>(); };
    access.selectedServerId = [owner] { return owner ? owner->selectedServerId() : std::nullopt; };
    access.profilesEnabled = [owner] { return owner && owner->serverProfilesEnabled(); };
    access.moderationEnabled = [owner] { return owner && owner->server().workspace().moderation(); };
    access.templatesEnabled = [owner] { return owner && owner->server().transport().supportsServerTemplates(); };
    access.baseUri = [owner] { return owner ? owner->server().transport().baseUri() : QUrl(); };
    // A path of nothing but spaces gives an empty URL; otherwise the trimmed path is what reaches
    // the provider, so surrounding spaces do not matter.
    access.mediaSource = [owner](const QString& path) {
        return owner && !path.trimmed().isEmpty() ? qvMediaImageProvider(owner->server().transport(), path.trimmed()) : QUrl();
    };
    access.invitesProtected = [] { return StreamerModeService::instance().protects(StreamerSensitiveKind::invites); };
    access.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    // Callers get a guard object in both cases, built over null when there is no controller left
    // to ask.
    access.currentGuard = [owner] { return owner ? owner->currentGuard() : qv::StaleGuard(nullptr); };
    access.pickImage = []() -> QCoro::Task<std::optional<QString>> {
        const std::optional<qv::files::PlatformFile> picked = co_await qv::files::FilePicker::pickFile(qv::files::FileType::image);
        // Two absences end up as the same empty result: no file picked, and a picked file that has
        // no path to give.
        co_return picked ? picked->path() : std::nullopt;
    };
    access.openRoom = [owner] { return owner ? owner->currentRoom() : std::nullopt; };
    // The pattern of the coroutine entries below: `owner` is read before the first suspension,
    // because a lambda's captures live in the closure and not in the coroutine's frame. Code added
    // after a `co_await` should use locals or parameters instead. Parameters are taken by value
    // for the same reason, as the frame keeps its own copies until the reply.
    access.selectServer = [owner](qint64 id) -> QCoro::Task<void> {
        if (owner)
            co_await owner->selectServer(id);
    };
    access.selectRoom = [owner](QvRoom room) -> QCoro::Task<void> {
        if (owner)
            co_await owner->selectRoom(room);
    };
    access.leaveServer = [owner](qint64 id) -> QCoro::Task<void> {
        if (owner)
            co_await owner->leaveServer(id);
    };
    access.createServer = [owner](QString name, QString description, std::optional<QString> icon,
                                  std::optional<QString> banner, QString templateId) -> QCoro::Task<void> {
        if (owner)
            co_await owner->createServer(name, description, icon, banner, templateId);
    };
    // An empty string is the answer when the controller is gone, so a caller should check the path
    // before using it.
    access.uploadServerMedia = [owner](QString path, bool banner) -> QCoro::Task<QString> {
        if (!owner)
            co_return QString();
        co_return co_await owner->uploadServerMedia(path, banner);
    };
    access.createServerInvite = [owner](qint64 id) -> QCoro::Task<qv::Json> {
        if (!owner)
            co_return qv::Json();
        co_return co_await owner->server().servers.createServerInvite(id);
    };
    access.reportServer = [owner](qint64 id, QString reason) -> QCoro::Task<void> {
        // The id is that of the reported server, and the literal "server" tells the report call
        // which kind of target it is.
        if (owner)
            co_await owner->server().account.createReport(reason, id, QStringLiteral("server"), QString());
    };
    access.managementEnabled = [owner] { return owner && owner->serverManagementEnabled(); };
    // Creation settles the age flag, sending false when the screen left it unset, whereas the slow
    // mode value is passed on as it stands. The request's `channelId` is not read here.
    access.createServerChannel = [owner](ServerChannelRequest r) -> QCoro::Task<void> {
        if (owner)
            co_await owner->createServerChannel(r.serverId, r.channelType, r.name, r.categoryId, r.icon, r.accessMode,
                                                r.memberIds, r.channelKind, r.options.isNsfw.value_or(false),
                                                r.options.slowmodeSeconds);
    };
    // Here the options travel whole, so an unset one stays distinguishable from false. The
    // argument order differs from creation: the access mode comes second and the name seventh, so
    // the two calls cannot be copied from one another.
    access.updateServerChannel = [owner](ServerChannelRequest r) -> QCoro::Task<void> {
        if (owner)
            co_await owner->updateServerChannel(r.serverId, r.accessMode, r.categoryId, r.channelId, r.icon, r.memberIds,
                                                r.name, r.channelType, r.channelKind, r.options);
    };
    access.deleteServerChannel = [owner](qint64 server, QString type, qint64 channel) -> QCoro::Task<void> {
        if (owner)
            co_await owner->deleteServerChannel(server, type, channel);
    };
    access.createServerCategory = [owner](qint64 server, QString name) -> QCoro::Task<void> {
        if (owner)
            co_await owner->createServerCategory(server, name);
    };
    access.updateServerCategory = [owner](qint64 server, qint64 category, QString name) -> QCoro::Task<void> {
        if (owner)
            co_await owner->updateServerCategory(server, category, name);
    };
    access.deleteServerCategory = [owner](qint64 server, qint64 category) -> QCoro::Task<void> {
        if (owner)
            co_await owner->deleteServerCategory(server, category);
    };
    access.reorderServerChannels = [owner](qint64 server, QList<qint64> ids, QString type) -> QCoro::Task<void> {
        if (owner)
            co_await owner->reorderServerChannels(server, ids, type);
    };
    access.scopePermissions = [owner](qv::Json scope) -> QCoro::Task<qv::Json> {
        if (!owner)
            co_return qv::Json();
        co_return co_await owner->server().servers.scopePermissions(std::move(scope));
    };
    // Sent straight through the server client, not through a controller method as the category
    // operations are; `refreshAll` below is the step that brings the effect into the controller.
    access.setScopePermission = [owner](qv::Json scope, QString type, qint64 id, qv::Json permissions) -> QCoro::Task<void> {
        if (owner)
            co_await owner->server().servers.setScopePermission(std::move(scope), type, id, std::move(permissions));
    };
    access.refreshAll = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshAll();
    };
    access.serverRoles = [owner](qint64 server) -> QCoro::Task<qv::Json> {
        if (!owner)
            co_return qv::Json();
        co_return co_await owner->server().servers.serverRoles(server);
    };
    // An empty `role` is passed on as it is, so the same entry serves a save that has no role id
    // yet.
    access.saveServerRole = [owner](qint64 server, std::optional<qint64> role, QString name, QString color,
                                    qv::Json permissions) -> QCoro::Task<void> {
        if (owner)
            co_await owner->server().servers.saveServerRole(server, role, name, color, std::move(permissions));
    };
    access.reorderServerRoles = [owner](qint64 server, QList<qint64> ids) -> QCoro::Task<void> {
        if (owner)
            co_await owner->server().servers.reorderServerRoles(server, ids);
    };
    // Unlike the save and reorder entries above, removal goes through the controller's own method.
    access.deleteServerRole = [owner](qint64 server, qint64 role) -> QCoro::Task<void> {
        if (owner)
            co_await owner->deleteServerRole(server, role);
    };
    access.serverMembers = [owner](qint64 server) -> QCoro::Task<std::vector<qv::Json>> {
        if (!owner)
            co_return std::vector<qv::Json>();
        co_return co_await owner->server().servers.serverMembers(server);
    };
    access.updateChannelTheme = [owner](qint64 server, qv::Json theme) -> QCoro::Task<void> {
        if (owner)
            co_await owner->server().servers.updateServerChannelTheme(server, std::move(theme));
    };
    access.rolePreviewEnabled = [owner] { return owner && owner->server().transport().supportsServerRolePreview(); };
    // The tests run left to right, so `user()` is dereferenced only when a controller exists, its
    // phase is signed in and a user is present; in any other state the answer is 0.
    access.signedInMemberId = [owner] { return owner && owner->phase() == AppPhase::signedIn && owner->user() ? owner->user()->id() : qint64(0); };
    access.serverRolePreview = [owner](qint64 server, qint64 role, qint64 member,
                                       std::function<bool()> stillValid) -> QCoro::Task<qv::Json> {
        if (!owner)
            co_return qv::Json();
        // Bound to the member who asked: the binding refuses to send, or to hand back the reply, once the
        // member, the session or the caller's test changed.
        auto binding = std::make_shared<AccountBinding>(owner->server().transport(), member, std::move(stillValid));
        // `binding` is declared before `api`, so it is destroyed after it; both are locals of the
        // coroutine and stay alive while the reply is awaited.
        ServersApi api(*binding);
        co_return co_await api.serverRolePreview(server, role);
    };
    access.serverInvitePreview = [owner](QString code, qint64 member, std::function<bool()> stillValid) -> QCoro::Task<qv::Json> {
        if (!owner)
            co_return qv::Json();
        // The member id comes from the caller and is not read again here, so the request stays
        // tied to whoever asked, even if another member has signed in since. `stillValid` is moved
        // into the binding, which holds the test from then on.
        auto binding = std::make_shared<AccountBinding>(owner->server().transport(), member, std::move(stillValid));
        ServersApi api(*binding);
        co_return co_await api.serverInvitePreview(code);
    };
    access.joinServerInvite = [owner](QString code, qint64 member, std::function<bool()> stillValid) -> QCoro::Task<void> {
        if (!owner)
            co_return;
        // Joining gets a binding of its own, so an earlier preview of the same code does not vouch
        // for it: the member and the caller's test count afresh for this request.
        auto binding = std::make_shared<AccountBinding>(owner->server().transport(), member, std::move(stillValid));
        ServersApi api(*binding);
        co_await api.joinServerInvite(code);
    };
    return access;
}
