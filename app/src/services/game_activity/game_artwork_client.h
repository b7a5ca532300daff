#pragma once
// The artwork actions of one account: catalogue search and resolution, the member's own uploaded artworks.
// Failures arrive as QvApiException with a French message.
#include "models/game_activity_artwork.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

class GameArtworkClient
{
public:
    virtual ~GameArtworkClient() = default;
    virtual QCoro::Task<std::vector<GameActivityCatalogGame>> searchGameArtwork(QString query) = 0;
    virtual QCoro::Task<GameActivityArtwork> resolveGameArtwork(QString artworkKey) = 0;
    virtual QCoro::Task<std::vector<GameActivityArtwork>> listGameArtwork() = 0;
    virtual QCoro::Task<GameActivityArtwork> uploadGameArtwork(QString title, std::optional<QString> iconPath,
                                                               std::optional<QString> bannerPath) = 0;
    virtual QCoro::Task<void> deleteGameArtwork(QString artworkKey) = 0;
};
