#pragma once
// The member's own game as shown on their profile, mirrored from the game-activity service as soon as it
// detects or holds a game, before the server answers.
#include "models/game_activity_artwork.h"
#include "models/qv_user.h"

#include <QString>

#include <optional>

class GameActivityService;

namespace qv {

struct GameActivityMirror
{
    std::optional<qint64> ownerId;
    std::optional<QString> game;
    std::optional<qint64> steamAppId;
    std::optional<QString> artworkKey;
    std::optional<GameActivityArtwork> artwork;
    // A game was seen locally since the mirror started for its owner.
    bool localSeen = false;

    // Starts over for `owner`.
    void restart(std::optional<qint64> owner);
    // The profile changes that show the service's game on `member`'s profile; none when nothing is to change.
    std::optional<QvUser::Changes> follow(const GameActivityService& service, const QvUser& member);
};

} // namespace qv
