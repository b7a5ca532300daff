/*
 * Binds the community page's set of functions to a live controller and keeps the default set. Each
 * function that needs the controller holds a guarded pointer to it, not the controller itself, so
 * the set can outlive it. Once the controller is gone, the list and address readers here give
 * empty values, a refresh ends quietly, and operations that save, delete, join, leave or upload
 * throw. The picker, the browser and the clipboard work without a controller.
 */
#include "ui/communities/listings/community_page_access.h"

#include "core/clock.h"
#include "file_picker.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "state/controller_readers.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>

namespace qv::communities {

namespace {

CommunityPageAccess& pageDefaultAccess()
{
    // Built on the first call, so it does not depend on the initialisation order of other files.
    // Until setDefault runs, its functions are empty, and calling an empty std::function throws.
    static CommunityPageAccess access;
    return access;
}

[[noreturn]] void controllerGone()
{
    throw QvApiException(ApiTransport::interruptedMessage);
}

} // namespace

void CommunityPageAccess::setDefault(CommunityPageAccess access)
{
    // Assigns into the one shared object, so references handed out earlier by defaultAccess see
    // the new functions.
    pageDefaultAccess() = std::move(access);
}

const CommunityPageAccess& CommunityPageAccess::defaultAccess()
{
    return pageDefaultAccess();
}

CommunityPageAccess CommunityPageAccess::over(AppController* controller)
{
    // QPointer turns null when the controller is destroyed; each lambda below copies it and tests
    // it at the time of the call.
    QPointer<AppController> owner(controller);
    CommunityPageAccess access;
    access.memberId = qv::signedInMemberOf(owner);
    access.sessionGeneration = qv::sessionGenerationOf(owner);
    access.servers = [owner] { return owner ? owner->servers() : std::vector<Json>{}; };
    access.serverPosts = [owner] { return owner ? owner->serverPosts() : std::vector<Json>{}; };
    access.communityTeams = [owner] { return owner ? owner->communityTeams() : Json::object(); };
    access.statistics = [owner] { return owner ? owner->communityStatistics() : std::vector<std::pair<QString, qint64>>{}; };
    access.privateConversationCount = [owner] { return owner ? qint64(owner->privateRooms().size()) : qint64(0); };
    // This lambda is itself a coroutine, and its capture lives in the lambda, not in the
    // coroutine's frame. The owner is read before the first suspension; code added after the
    // co_await must not rely on it.
    access.refreshAll = [owner]() -> QCoro::Task<void> {
        if (owner)
            co_await owner->refreshAll();
    };
    // With no co_await or co_return, this is a plain function passing on the controller's task.
    // When the controller is gone, the exception therefore leaves the call itself, before there is
    // a task to await, so a caller's try block has to cover the call as well. The operations below
    // follow the same pattern.
    access.saveServerPost = [owner](Json fields, std::optional<qint64> postId) -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->saveServerPost(std::move(fields), postId);
    };
    access.deleteServerPost = [owner](qint64 postId) -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->deleteServerPost(postId);
    };
    access.uploadServerPostMedia = [owner](QString path, bool banner, qint64 serverId) -> QCoro::Task<QString> {
        if (!owner)
            controllerGone();
        return owner->uploadServerPostMedia(std::move(path), banner, serverId);
    };
    access.saveCommunityTeam = [owner](Json team) -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->saveCommunityTeam(std::move(team));
    };
    access.deleteCommunityTeam = [owner](QString teamId) -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->deleteCommunityTeam(std::move(teamId));
    };
    access.joinCommunityTeam = [owner](QStringList answers) -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->joinCommunityTeam(std::move(answers));
    };
    access.leaveCommunityTeam = [owner]() -> QCoro::Task<void> {
        if (!owner)
            controllerGone();
        return owner->leaveCommunityTeam();
    };
    access.uploadCommunityTeamIcon = [owner](QString path) -> QCoro::Task<QString> {
        if (!owner)
            controllerGone();
        return owner->uploadCommunityTeamIcon(std::move(path));
    };
    access.pickImage = []() -> QCoro::Task<std::optional<QString>> {
        QCoro::Task<std::optional<qv::files::PlatformFile>> picking = qv::files::FilePicker::pickFile(qv::files::FileType::image);
        const std::optional<qv::files::PlatformFile> picked = co_await picking;
        if (!picked)
            co_return std::nullopt;
        const std::optional<QString> path = picked->path();
        // A file without a usable local path ends like a cancelled pick, so callers get either a
        // non-empty path or none.
        if (!path || path->isEmpty())
            co_return std::nullopt;
        co_return *path;
    };
    access.mediaImage = [owner](QString path) {
        return owner ? qvMediaImageProvider(owner->server().transport(), path).toString() : QString();
    };
    access.mediaAddress = [owner](QString path) {
        // FullyEncoded keeps the address percent-encoded, for instance a space as %20.
        return owner ? owner->server().transport().mediaUri(path).toString(QUrl::FullyEncoded) : QString();
    };
    access.serverBase = [owner] { return owner ? owner->server().transport().baseUri() : QUrl(); };
    access.openUrl = [](QUrl address) { return QDesktopServices::openUrl(address); };
    access.copyText = [](QString text) {
        if (QClipboard* clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    };
    // A borrowed pointer: copies of the access share this clock and none of them deletes it.
    access.clock = &Clock::system();
    access.watch = [owner](QObject* receiver, std::function<void()> onChange) {
        if (!owner)
            return;
        // The receiver is the connection's context, so Qt drops the connection when either side is
        // destroyed. Both signals run the same callback, which must therefore bear being called
        // several times in a row.
        QObject::connect(owner, &AppController::changed, receiver, onChange);
        QObject::connect(owner, &AppController::phaseChanged, receiver, onChange);
    };
    return access;
}

} // namespace qv::communities
