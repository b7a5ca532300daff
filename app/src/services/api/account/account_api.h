#pragma once
// The signed-in member's own account and profile, other members as people (profiles, friends, reports),
// presence and game activity, personal game artwork, the global search, the profile card theme, the
// browser-account link and the bug-report screenshots.
#include "services/api/action_types.h"
#include "services/api/transport/api_channel.h"

#include "models/game_activity_artwork.h"
#include "models/qv_user.h"

#include <vector>

class AccountApi
{
public:
    explicit AccountApi(ApiChannel& channel) : _channel(channel) {}

    QCoro::Task<qv::Json> profile(qint64 profileId, std::optional<qint64> serverId = std::nullopt);
    QCoro::Task<QvUser> updateProfile(QvUser edited, std::optional<QString> currentPassword,
                                      bool includeConnections, bool includeLiveStream);
    QCoro::Task<void> setPresence(QString status);
    QCoro::Task<QvUser> setGameActivity(std::optional<QString> activity, std::optional<QString> artworkKey,
                                        std::optional<qv::Json> steamAppId);
    QCoro::Task<void> friendAction(QString actionName, qint64 userId);
    QCoro::Task<void> sendFriendRequestByUsername(QString username);
    QCoro::Task<void> createReport(QString reason, qint64 targetId, QString targetType, QString details = {});
    QCoro::Task<qv::Json> globalSearch(QString query);
    QCoro::Task<QvProfileThemeStatus> profileThemeStatus();
    QCoro::Task<QvUser> setProfileTheme(std::optional<QvProfileTheme> theme, qint64 userId);

    QCoro::Task<std::vector<GameActivityArtwork>> listGameArtwork();
    QCoro::Task<std::vector<GameActivityCatalogGame>> searchGameArtwork(QString query);
    QCoro::Task<GameActivityArtwork> resolveGameArtwork(QString artworkKey);
    QCoro::Task<void> deleteGameArtwork(QString artworkKey);
    // A name and an icon and/or a banner (at most 3 MiB each) as the member's own artwork.
    QCoro::Task<GameActivityArtwork> uploadGameArtwork(QString title, std::optional<QString> iconPath,
                                                       std::optional<QString> bannerPath);

    QCoro::Task<QUrl> startNativeDiscordLink();
    QCoro::Task<QvUser> unlinkDiscord();

    QCoro::Task<QvUser> uploadProfileMedia(QString filePath, bool avatar);
    QCoro::Task<QByteArray> bugReportScreenshotBytes(QString screenshotId);
    QCoro::Task<QString> uploadBugReportScreenshot(QString filePath);

private:
    ApiChannel& _channel;
};
