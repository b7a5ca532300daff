#include "ui/conversations/stories/story_gallery_access.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "file_picker.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "services/media/media_image_provider.h"
#include "state/app_controller.h"
#include "state/community_feed/community_feed_store.h"
#include "state/session/session.h"

#include <QPointer>

namespace qv::conversations::stories {

namespace {

StoryGalleryAccess& defaultStoryGalleryAccess()
{
    static StoryGalleryAccess access;
    return access;
}

QCoro::Task<void> choosingPickedImage(const StoryGalleryAccess& access, QPointer<QObject> owner,
                                      std::function<void(const QString&)> apply)
{
    QCoro::Task<std::optional<QString>> picking = access.pickImage();
    const std::optional<QString> picked = co_await picking;
    if (owner && picked && !picked->isEmpty())
        apply(*picked);
}

void storyGalleryGone()
{
    throw QvApiException(AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Session expirée."))), 401);
}

QCoro::Task<Json> storyGalleryMemberAction(QPointer<AppController> controller, qint64 memberId,
                                           std::function<bool()> stillValid, QString action, Json fields)
{
    if (!controller)
        storyGalleryGone();
    // The member's own client: the server checks "expected_user_id", and the request stops with the account.
    AccountBinding binding(controller->server().transport(), memberId, std::move(stillValid));
    QCoro::Task<Json> sent = binding.action(action, std::move(fields));
    co_return co_await sent;
}

QCoro::Task<std::optional<QString>> storyGalleryPickImage()
{
    QCoro::Task<std::optional<qv::files::PlatformFile>> picking = qv::files::FilePicker::pickFile(qv::files::FileType::image);
    const std::optional<qv::files::PlatformFile> picked = co_await picking;
    co_return picked ? std::optional<QString>(picked->path()) : std::nullopt;
}

} // namespace

StoryGalleryAccess StoryGalleryAccess::over(AppController* owner)
{
    QPointer<AppController> controller(owner);
    StoryGalleryAccess access;
    access.memberId = [controller] { return controller && controller->user() ? controller->user()->id() : qint64(0); };
    access.memberIsAdmin = [controller] { return controller && controller->user() && controller->user()->isAdmin(); };
    access.sessionGeneration = [controller] {
        return controller ? controller->server().transport().sessionGeneration() : qint64(-1);
    };
    access.contentAudiences = [controller] { return controller && controller->contentAudiencesEnabled(); };
    access.servers = [controller] { return controller ? controller->servers() : std::vector<Json>(); };
    access.stories = [controller] { return controller ? controller->stories() : std::vector<Json>(); };
    access.gallery = [controller] { return controller ? controller->gallery() : std::vector<Json>(); };
    access.imageSource = [controller](const QString& path) {
        return controller && !path.isEmpty() ? qvMediaImageProvider(controller->server().transport(), path) : QUrl();
    };
    access.pickImage = [] { return storyGalleryPickImage(); };
    access.uploadStoryMedia = [controller](QString filePath) -> QCoro::Task<QString> {
        if (!controller)
            storyGalleryGone();
        return controller->server().community.uploadStoryMedia(filePath);
    };
    access.createStory = [controller](QList<qint64> ids, QString body, std::optional<QString> media,
                                      QString visibility) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->createStory(std::move(ids), std::move(body), std::move(media), std::move(visibility));
    };
    access.recordStoryView = [controller](qint64 id) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->recordStoryView(id);
    };
    access.toggleStoryReaction = [controller](qint64 id, QString emoji) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->toggleStoryReaction(id, std::move(emoji));
    };
    access.deleteStory = [controller](qint64 id) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->deleteStory(id);
    };
    access.replyToStory = [controller](qint64 id, QString body) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->server().community.replyToStory(id, std::move(body));
    };
    access.storyViewers = [controller](qint64 id, std::optional<qint64> before) -> QCoro::Task<Json> {
        if (!controller)
            storyGalleryGone();
        return controller->server().community.storyViewers(id, before);
    };
    access.uploadGalleryImage = [controller](QString file, QString caption, QvContentAudience audience) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->uploadGalleryImage(std::move(file), std::move(caption), std::move(audience));
    };
    access.updateGalleryImage = [controller](qint64 id, QString caption,
                                             std::optional<QvContentAudience> audience) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->updateGalleryImage(id, std::move(caption), std::move(audience));
    };
    access.deleteGalleryImage = [controller](qint64 id) -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->deleteGalleryImage(id);
    };
    access.refreshAll = [controller]() -> QCoro::Task<void> {
        if (!controller)
            storyGalleryGone();
        return controller->refreshAll();
    };
    access.memberAction = [controller](qint64 memberId, std::function<bool()> stillValid, QString action, Json fields) {
        return storyGalleryMemberAction(controller, memberId, std::move(stillValid), std::move(action), std::move(fields));
    };
    access.mergeGalleryEntry = [controller](qint64 imageId, const Json& reply) {
        if (!controller || !controller->session() || !reply.is_object())
            return;
        for (Json& entry : controller->session()->community().gallery)
            if (entry.is_object() && qvInt(entry.value("id", Json())) == imageId)
                for (const auto& [key, value] : reply.items())
                    entry[key] = value;
    };
    access.watch = [controller](QObject* receiver, std::function<void()> onChange) {
        if (controller)
            QObject::connect(controller, &AppController::changed, receiver, onChange);
    };
    return access;
}

void StoryGalleryAccess::setDefault(StoryGalleryAccess access)
{
    defaultStoryGalleryAccess() = std::move(access);
}

const StoryGalleryAccess& StoryGalleryAccess::current()
{
    return defaultStoryGalleryAccess();
}

void choosePickedImage(const StoryGalleryAccess& access, QObject* owner, std::function<void(const QString&)> apply)
{
    if (access.pickImage)
        startQuietly(choosingPickedImage(access, owner, std::move(apply)), "picked image", lcUi());
}

QUrl pickedImagePreview(const QString& path)
{
    return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
}

} // namespace qv::conversations::stories
