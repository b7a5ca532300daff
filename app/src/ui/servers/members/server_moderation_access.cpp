/*
 * Connects the dialogs' set of functions to the application controller. Those that use the
 * controller hold a guarded pointer to it and read it at call time, so they can be called after it
 * is destroyed. Queries then give neutral values, the two request functions throw an interruption
 * error, and the role change and refresh end quietly.
 */
#include "ui/servers/members/server_moderation_access.h"

#include "models/qv_user.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/app_controller.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

#include <memory>

ServerModerationAccess ServerModerationAccess::over(AppController& controller)
{
    QPointer<AppController> owner(&controller);
    ServerModerationAccess access;
    access.servers = [owner] { return owner ? owner->servers() : std::vector<qv::Json>(); };
    access.moderationEnabled = [owner] { return owner && owner->server().workspace().moderation(); };
    access.memberId = [owner]() -> qint64 { return owner && owner->user() ? owner->user()->id() : 0; };
    // With the controller gone this gives -1, so a dialog that noted generation 5 no longer
    // matches and stops being current.
    access.sessionGeneration = [owner]() -> qint64 { return owner ? owner->server().transport().sessionGeneration() : -1; };
    // A coroutine lambda reads its captures from the closure stored in this struct, not from a
    // copy. The struct must therefore live until the task ends, which callers ensure by holding
    // their shared pointer while they wait.
    access.boundAction = [owner](qint64 member, std::function<bool()> stillValid, QString name,
                                 qv::Json fields) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        // The binding lives as long as its request.
        const auto binding = std::make_shared<AccountBinding>(owner->server().transport(), member, std::move(stillValid));
        co_return co_await binding->action(name, std::move(fields));
    };
    access.action = [owner](QString name, qv::Json fields) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        co_return co_await owner->server().transport().action(name, std::move(fields));
    };
    access.updateServerMemberRole = [owner](qint64 server, qint64 user, QString role) -> QCoro::Task<void> {
        if (owner)
            co_await owner->updateServerMemberRole(server, user, role);
    };
    access.refreshAll = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshAll();
    };
    access.baseUri = [owner] { return owner ? owner->server().transport().baseUri() : QUrl(); };
    access.mediaSource = [owner](const QString& path) {
        // A path of spaces alone counts as no picture.
        return owner && !path.trimmed().isEmpty() ? qvMediaImageProvider(owner->server().transport(), path.trimmed()) : QUrl();
    };
    access.invitesProtected = [] { return StreamerModeService::instance().protects(StreamerSensitiveKind::invites); };
    access.copyText = [](const QString& text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    return access;
}
