#pragma once
// The picture set of a member's game: icon, banner and fallback banner, with where they come from. Every
// address is checked again here against the provider's hosts and exact paths; an address that fails is
// dropped, an artwork whose key rules fail is not built.
#include "core/json.h"

#include <QString>
#include <QStringList>
#include <optional>

class GameActivityArtwork
{
public:
    const QString& provider() const { return _provider; }
    std::optional<qint64> steamAppId() const { return _steamAppId; }
    const std::optional<QString>& artworkKey() const { return _artworkKey; }
    std::optional<qint64> gameId() const { return _gameId; }
    const std::optional<QString>& gameName() const { return _gameName; }
    const std::optional<QString>& iconUrl() const { return _iconUrl; }
    const std::optional<QString>& bannerUrl() const { return _bannerUrl; }
    const std::optional<QString>& bannerFallbackUrl() const { return _bannerFallbackUrl; }

    static std::optional<GameActivityArtwork> tryFromJson(const qv::Json& value);
    qv::Json toJson() const;

    static std::optional<qint64> parseSteamAppId(const qv::Json& value);
    static std::optional<QString> parseArtworkKey(const qv::Json& value);
    static std::optional<QString> safeGameName(const qv::Json& value);

    // Readers of a user, message or room map's game activity; none while the member shows no game or is
    // invisible.
    static std::optional<GameActivityArtwork> fromPresenceJson(const qv::Json& map);
    static std::optional<qint64> steamAppIdFromPresenceJson(const qv::Json& map);
    static std::optional<QString> artworkKeyFromPresenceJson(const qv::Json& map);

    // Equality ignores gameId, which follows from the key.
    friend bool operator==(const GameActivityArtwork& a, const GameActivityArtwork& b)
    {
        return a._provider == b._provider && a._artworkKey == b._artworkKey && a._gameName == b._gameName
            && a._steamAppId == b._steamAppId && a._iconUrl == b._iconUrl && a._bannerUrl == b._bannerUrl
            && a._bannerFallbackUrl == b._bannerFallbackUrl;
    }

    // The host settings the address rules use.
    static const QStringList& steamCdnHosts();
    static const QStringList& catalogCdnHosts();
    static QString serviceWebHost();

private:
    QString _provider;
    std::optional<qint64> _steamAppId;
    std::optional<QString> _artworkKey;
    std::optional<qint64> _gameId;
    std::optional<QString> _gameName;
    std::optional<QString> _iconUrl;
    std::optional<QString> _bannerUrl;
    std::optional<QString> _bannerFallbackUrl;
};

size_t qHash(const GameActivityArtwork& artwork, size_t seed = 0);

// One game of the artwork catalogue.
struct GameActivityCatalogGame
{
    qint64 id = 0;
    QString name;
    QString artworkKey;

    static std::optional<GameActivityCatalogGame> tryFromJson(const qv::Json& value);
};
