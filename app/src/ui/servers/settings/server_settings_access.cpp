/*
 * Builds the table of functions through which the server settings screens reach the controller.
 * The functions share one weak pointer to the controller and look it up when called, so a screen
 * may outlive it. Plain readers then give empty or false values, the controller's own operations
 * finish without doing anything, and the member-bound requests throw. Each bound request wraps the
 * transport in an AccountBinding carrying the caller's member id and validity test, then sends
 * through a ServersApi made for that call.
 */
#include "ui/servers/settings/server_settings_access.h"

#include "services/api/server_client.h"
#include "services/api/servers/servers_api.h"
#include "services/api/transport/account_binding.h"
#include "state/app_controller.h"
#include "state/controller_readers.h"

#include <QPointer>

ServerSettingsAccess ServerSettingsAccess::over(AppController& controller)
{
    // Captured by copy into the lambdas below. A QPointer turns null when the controller is
    // destroyed, so each lambda has to test it on every call; a raw pointer or the reference
    // itself would dangle in a screen that is still open.
    QPointer<AppController> owner(&controller);
    ServerSettingsAccess access;
    access.memberId = qv::signedInMemberOf(owner);
    access.sessionGeneration = qv::sessionGenerationOf(owner);
    access.channelThemesEnabled = [owner] { return owner && owner->channelThemesEnabled(); };
    access.memberProfile = [owner] {
        // Starts as an object so that a signed-out caller gets an empty map rather than a null
        // value. The avatar and colour keys are added only when there is something to put in them,
        // so readers must accept missing keys.
        qv::Json profile = qv::Json::object();
        if (!owner || !owner->user())
            return profile;
        const QvUser& user = *owner->user();
        profile["username"] = qv::toStd(user.username());
        if (user.avatarPath())
            profile["avatar_path"] = qv::toStd(*user.avatarPath());
        if (!user.profileColor().isEmpty())
            profile["profile_color"] = qv::toStd(user.profileColor());
        return profile;
    };
    access.updateServer = [owner](qint64 server, QString name, QString description, std::optional<QString> icon,
                                  std::optional<QString> banner) -> QCoro::Task<void> {
        // The captured pointer is read only before the task can suspend. A lambda's captures live
        // in the function object and not in the coroutine frame, so code added after the co_await
        // must not rely on them unless the table is known to be alive.
        if (owner)
            co_await owner->updateServer(server, name, description, icon, banner);
    };
    access.deleteServer = [owner](qint64 server) -> QCoro::Task<void> {
        if (owner)
            co_await owner->deleteServer(server);
    };
    access.refreshMessages = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshMessages();
    };
    // No cropAvatar: the per-server profile editor frames the photo in its crop dialog.

    // Each bound request makes its binding over the controller's transport of that moment; a controller that
    // is gone refuses as an interrupted send.
    access.serverRoles = [owner](ServerAccountBound bound, qint64 server) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        // The binding and the api are locals of the coroutine, so they stay alive until the
        // awaited reply is in. Returning the inner task directly, without co_return co_await,
        // would destroy both while the request was still running.
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.serverRoles(server);
    };
    access.updateServerSettings = [owner](ServerAccountBound bound, qint64 server, qv::Json settings) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_await api.updateServerSettings(server, std::move(settings));
    };
    access.serverProfile = [owner](ServerAccountBound bound, qint64 server, qint64 user) -> QCoro::Task<qv::Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.serverProfile(server, user);
    };
    access.updateServerProfile = [owner](ServerAccountBound bound, qint64 server, std::optional<QString> name,
                                         std::optional<QString> bio, std::optional<QString> avatar) -> QCoro::Task<void> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_await api.updateServerProfile(server, name, bio, avatar);
    };
    access.uploadServerProfileAvatar = [owner](ServerAccountBound bound, qint64 server, QString path) -> QCoro::Task<QString> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), bound.owner, bound.stillValid);
        ServersApi api(binding);
        co_return co_await api.uploadServerProfileAvatar(server, path);
    };
    return access;
}
