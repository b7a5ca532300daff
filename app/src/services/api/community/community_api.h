/*
 * Declares the awaitable community requests over one shared channel. Methods that change stories
 * or events return the fresh list from the same reply, while gallery and advertisement changes
 * return nothing, so their callers ask for the list again if they need it. Media uploads mostly
 * come first and yield a string for a later create or save call; the gallery upload publishes at
 * once.
 */
#pragma once
// Community content: stories, the gallery, advertisements, community events and teams, the member
// directory, and their media. Every row stays a string-keyed map that the screens read.
#include "services/api/transport/api_channel.h"
#include "services/api/transport/reply_readers.h"

#include "models/content_audience.h"

#include <QList>
#include <QStringList>

// Holds one reference and no data of its own, so calls have no required order within the object.
class CommunityApi
{
public:
    using MapList = qv::api::MapList;
    // Explicit, so a channel is not silently converted into this class. The channel is not owned
    // and must outlive the object and its running tasks.
    explicit CommunityApi(ApiChannel& channel) : _channel(channel) {}

    QCoro::Task<MapList> stories();
    QCoro::Task<MapList> createStory(QList<qint64> audienceServerIds, QString body, std::optional<QString> mediaPath,
                                     QString visibility);
    QCoro::Task<MapList> deleteStory(qint64 storyId);
    QCoro::Task<qv::Json> storyViewers(qint64 storyId, std::optional<qint64> beforeViewerId = std::nullopt);
    QCoro::Task<void> replyToStory(qint64 storyId, QString body);
    QCoro::Task<MapList> toggleStoryReaction(qint64 storyId, QString emoji);
    QCoro::Task<MapList> recordStoryView(qint64 storyId);
    QCoro::Task<MapList> gallery();
    // A nullopt audience means leave it unchanged; an invalid one throws.
    QCoro::Task<void> updateGalleryImage(qint64 imageId, QString caption, std::optional<QvContentAudience> audience);
    QCoro::Task<void> deleteGalleryImage(qint64 imageId);
    QCoro::Task<MapList> advertisements();
    QCoro::Task<void> createAdvertisement(qv::Json advertisement);
    QCoro::Task<void> updateAdvertisement(qint64 advertisementId, qv::Json advertisement);
    QCoro::Task<void> deleteAdvertisement(qint64 advertisementId);
    QCoro::Task<void> recordAdvertisementView(qint64 advertisementId);
    QCoro::Task<MapList> communityEvents();
    // Creates when eventId is nullopt and updates otherwise.
    QCoro::Task<MapList> saveCommunityEvent(qv::Json event, std::optional<qint64> eventId = std::nullopt);
    QCoro::Task<MapList> deleteCommunityEvent(qint64 eventId);
    QCoro::Task<MapList> joinCommunityEvent(qint64 eventId, qint64 reminderMinutes);
    QCoro::Task<MapList> leaveCommunityEvent(qint64 eventId);
    QCoro::Task<qv::Json> communityTeams();
    QCoro::Task<qv::Json> saveCommunityTeam(qv::Json team);
    QCoro::Task<qv::Json> deleteCommunityTeam(QString teamId);
    QCoro::Task<qv::Json> joinCommunityTeam(QStringList answers);
    QCoro::Task<qv::Json> leaveCommunityTeam();
    QCoro::Task<MapList> directory();

    QCoro::Task<QString> uploadStoryMedia(QString filePath);
    // Returns no path, unlike the uploads around it, because the image is already published when
    // the task completes.
    QCoro::Task<void> uploadGalleryImage(QString filePath, QString caption, QvContentAudience audience);
    QCoro::Task<QString> uploadAdvertisementMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityEventMedia(QString filePath, bool banner);
    QCoro::Task<QString> uploadCommunityTeamIcon(QString filePath);
    // The owner's id is sent with the file, and the upload is bound to the session in which it
    // began.
    QCoro::Task<QString> uploadCommunityMedia(QString filePath, bool entranceSound, qint64 ownerUserId);

private:
    ApiChannel& _channel;
};
