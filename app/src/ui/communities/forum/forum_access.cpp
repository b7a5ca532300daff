/*
 * Builds the set of functions through which the forum screens reach the application, each reading
 * the controller anew when called. Requests go through an account binding made for that one call,
 * and changes of the controller or its phase reach the receiver through one callback.
 */
#include "ui/communities/forum/forum_access.h"

#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "state/controller_readers.h"

#include <QPointer>

namespace qv::communities {

ForumAccess ForumAccess::over(AppController* controller)
{
    // Shared by the functions below: once the controller is destroyed it reads as null, so they
    // answer empty or throw instead of following a dangling pointer.
    QPointer<AppController> owner(controller);
    ForumAccess access;
    access.memberId = qv::signedInMemberOf(owner);
    access.sessionGeneration = qv::sessionGenerationOf(owner);
    access.openRoom = [owner]() -> std::optional<ForumRoomRef> {
        if (!owner || !owner->currentRoom())
            return std::nullopt;
        const QvRoom& room = *owner->currentRoom();
        return ForumRoomRef{room.id(), room.type(), room.serverId(), room.name(), room.canPostForum(), room.permissions()};
    };
    // Captures live in the closure, not in the coroutine frame, so `owner` is read before the wait
    // and not after it.
    access.action = [owner](qint64 member, std::function<bool()> stillValid, QString name, Json fields) -> QCoro::Task<Json> {
        if (!owner)
            throw QvApiException(ApiTransport::interruptedMessage);
        AccountBinding binding(owner->server().transport(), member, std::move(stillValid));
        co_return co_await binding.action(std::move(name), std::move(fields));
    };
    access.mediaImage = [owner](QString path) {
        return owner && !path.isEmpty() ? qvMediaImageProvider(owner->server().transport(), path).toString() : QString();
    };
    access.watch = [owner](QObject* receiver, std::function<void()> onChange) {
        if (!owner)
            return;
        QObject::connect(owner, &AppController::changed, receiver, onChange);
        QObject::connect(owner, &AppController::phaseChanged, receiver, onChange);
    };
    return access;
}

} // namespace qv::communities
