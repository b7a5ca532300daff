#pragma once
// Everything the stories and the gallery use of the application: the signed-in member and session, the
// lists the controller holds, the server operations they call, the image provider, the image picker and the
// controller's change signal. `over` builds it over the application controller; tests give their own.
#include "core/json.h"
#include "models/content_audience.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <vector>

class AppController;

namespace qv::conversations::stories {

struct StoryGalleryAccess
{
    // The signed-in member (0 when none), whether they are an administrator, and the session generation.
    std::function<qint64()> memberId;
    std::function<bool()> memberIsAdmin;
    std::function<qint64()> sessionGeneration;
    // Whether the server offers content audiences, and the member's servers (maps with "id", "name",
    // "is_official").
    std::function<bool()> contentAudiences;
    std::function<std::vector<Json>()> servers;
    std::function<std::vector<Json>()> stories;
    std::function<std::vector<Json>()> gallery;
    // The image provider's source for a media path (empty when it may not be shown).
    std::function<QUrl(const QString& path)> imageSource;
    // One image file's path; none when the member cancels.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;

    std::function<QCoro::Task<QString>(QString filePath)> uploadStoryMedia;
    std::function<QCoro::Task<void>(QList<qint64> serverIds, QString body, std::optional<QString> mediaPath,
                                    QString visibility)>
        createStory;
    std::function<QCoro::Task<void>(qint64 storyId)> recordStoryView;
    std::function<QCoro::Task<void>(qint64 storyId, QString emoji)> toggleStoryReaction;
    std::function<QCoro::Task<void>(qint64 storyId)> deleteStory;
    std::function<QCoro::Task<void>(qint64 storyId, QString body)> replyToStory;
    std::function<QCoro::Task<Json>(qint64 storyId, std::optional<qint64> beforeViewerId)> storyViewers;

    std::function<QCoro::Task<void>(QString filePath, QString caption, QvContentAudience audience)> uploadGalleryImage;
    std::function<QCoro::Task<void>(qint64 imageId, QString caption, std::optional<QvContentAudience> audience)>
        updateGalleryImage;
    std::function<QCoro::Task<void>(qint64 imageId)> deleteGalleryImage;
    std::function<QCoro::Task<void>()> refreshAll;
    // An action sent for `memberId` (with "expected_user_id"), abandoned once `stillValid` answers false.
    std::function<QCoro::Task<Json>(qint64 memberId, std::function<bool()> stillValid, QString action, Json fields)>
        memberAction;
    // Copies `reply`'s keys over the gallery entry `imageId` held by the controller (shown at its next rebuild).
    std::function<void(qint64 imageId, const Json& reply)> mergeGalleryEntry;
    // Calls `onChange`, until `receiver` is destroyed, on every change of the controller.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static StoryGalleryAccess over(AppController* controller);
    // The access of the views made by QML; start-up sets it once, tests their own.
    static void setDefault(StoryGalleryAccess access);
    static const StoryGalleryAccess& current();
};

// The image button of story creation and gallery upload: opens the picker with the image filter and hands a
// picked path to `apply` while `owner` lives; a cancelled pick changes nothing.
void choosePickedImage(const StoryGalleryAccess& access, QObject* owner, std::function<void(const QString&)> apply);
// The preview's address of a picked path; empty for none.
QUrl pickedImagePreview(const QString& path);

} // namespace qv::conversations::stories
