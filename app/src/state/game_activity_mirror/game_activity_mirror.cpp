/*
 * Compares the game the service holds with both the mirror and the member's profile, and returns
 * the changes that bring the profile in line. The new values are recorded in the mirror before the
 * changes are returned. If the caller does not apply them, the next call returns them again, since
 * the profile still differs.
 */
#include "state/game_activity_mirror/game_activity_mirror.h"

#include "services/game_activity/game_activity_service.h"

namespace qv {

void GameActivityMirror::restart(std::optional<qint64> owner)
{
    *this = GameActivityMirror{};
    ownerId = owner;
}

std::optional<QvUser::Changes> GameActivityMirror::follow(const GameActivityService& service, const QvUser& member)
{
    // An empty owner differs from any id, so the first call restarts too.
    if (ownerId != member.id())
        restart(member.id());
    const auto& selected = service.selectedApplication();
    const std::optional<GameActivityArtwork> current = service.currentArtwork();
    const std::optional<QString> nextGame = selected ? std::optional<QString>(selected->name) : std::nullopt;
    const bool artworkHasKey = current && current->artworkKey();
    std::optional<qint64> steam;
    // An artwork key takes the place of the Steam id: with one, steam stays empty even if the
    // selection has id 620; without one, the selection's id comes before the artwork's.
    if (!artworkHasKey)
        steam = selected && selected->steamAppId ? selected->steamAppId
                                                 : (current ? current->steamAppId() : std::nullopt);
    std::optional<QString> key = selected ? selected->artworkKey : std::nullopt;
    if (!key && current)
        key = current->artworkKey();
    std::optional<GameActivityArtwork> nextArtwork = current;
    // The service has no artwork, but the profile shows the same game, id and key: its artwork is
    // kept rather than cleared.
    if (!nextArtwork && member.gameActivity() == nextGame && member.gameActivitySteamAppId() == steam &&
        member.gameActivityArtworkKey() == key)
        nextArtwork = member.gameActivityArtwork();

    if (nextGame)
        localSeen = true;
    const bool mirroredBefore = game || steamAppId || artworkKey || artwork;
    // Until a game was seen here, one the profile already shows is left alone.
    if (!localSeen)
        return std::nullopt;
    if (!service.enabled() && !service.selectedApplication() && !nextGame && !mirroredBefore)
        return std::nullopt;
    if (nextGame == game && steam == steamAppId && key == artworkKey && nextArtwork == artwork &&
        member.gameActivity() == nextGame && member.gameActivitySteamAppId() == steam &&
        member.gameActivityArtworkKey() == key && member.gameActivityArtwork() == nextArtwork)
        return std::nullopt;
    game = nextGame;
    steamAppId = steam;
    artworkKey = key;
    artwork = nextArtwork;
    QvUser::Changes changes;
    changes.gameActivity = nextGame;
    changes.gameActivitySteamAppId = steam ? std::optional<Json>(Json(*steam)) : std::nullopt;
    changes.gameActivityArtworkKey = key ? std::optional<Json>(Json(toStd(*key))) : std::nullopt;
    changes.gameActivityArtwork = nextArtwork;
    // A game with neither id nor key clears the metadata but keeps its name.
    changes.clearGameActivityMetadata = !steam && !key;
    changes.clearGameActivity = !nextGame;
    return changes;
}

} // namespace qv
