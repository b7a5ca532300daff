#pragma once
// The community lists: an action followed by a reload of its list, or an action whose reply replaces the list
// (events, the teams document, the directory, the stories).
#include "core/json.h"
#include "models/content_audience.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class AppController;

namespace qv {

class CommunityListOperations
{
public:
    explicit CommunityListOperations(AppController& app) : _app(app) {}

    // Reloaded with a second action once the first succeeded; a failed reload keeps the list and is the error.
    QCoro::Task<void> friendAction(QString actionName, qint64 userId);
    QCoro::Task<void> sendFriendRequestByUsername(QString username);
    QCoro::Task<void> setUserBan(qint64 userId, qint64 hours, QString mode, QString reason);
    QCoro::Task<void> clearUserBan(qint64 userId);
    QCoro::Task<void> uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience);
    QCoro::Task<void> updateGalleryImage(qint64 imageId, QString caption, std::optional<QvContentAudience> audience);
    QCoro::Task<void> deleteGalleryImage(qint64 imageId);
    QCoro::Task<void> createAdvertisement(Json advertisement);
    QCoro::Task<void> updateAdvertisement(qint64 advertisementId, Json advertisement);
    QCoro::Task<void> deleteAdvertisement(qint64 advertisementId);
    QCoro::Task<void> saveServerPost(Json postFields, std::optional<qint64> postId);
    QCoro::Task<void> deleteServerPost(qint64 postId);

    // Replaced by the reply.
    QCoro::Task<void> loadDirectory();
    QCoro::Task<void> joinCommunityEvent(qint64 eventId, qint64 reminderMinutes);
    QCoro::Task<void> leaveCommunityEvent(qint64 eventId);
    QCoro::Task<void> deleteCommunityEvent(qint64 eventId);
    QCoro::Task<void> saveCommunityEvent(Json event, std::optional<qint64> eventId);
    QCoro::Task<void> saveCommunityTeam(Json team);
    QCoro::Task<void> joinCommunityTeam(QStringList answers);
    QCoro::Task<void> leaveCommunityTeam();
    QCoro::Task<void> deleteCommunityTeam(QString teamId);
    // Only the asking member's session takes the reply; errors are the caller's alone.
    QCoro::Task<void> createStory(QList<qint64> audienceServerIds, QString body, std::optional<QString> mediaPath,
                                  QString visibility);
    QCoro::Task<void> deleteStory(qint64 storyId);
    QCoro::Task<void> toggleStoryReaction(qint64 storyId, QString emoji);
    QCoro::Task<void> recordStoryView(qint64 storyId);

private:
    enum class List { directory, gallery, advertisements, serverPosts };
    QCoro::Task<void> thenReload(QCoro::Task<void> call, List list);
    QCoro::Task<void> replaceEvents(QCoro::Task<std::vector<Json>> call);
    QCoro::Task<void> replaceTeams(QCoro::Task<Json> call);
    QCoro::Task<void> replaceStories(QCoro::Task<std::vector<Json>> call);

    AppController& _app;
};

} // namespace qv
