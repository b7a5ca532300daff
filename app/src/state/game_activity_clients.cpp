/*
 * Makes the game-activity service's server calls on behalf of one given account. Each of the two
 * factories returns a callable that wraps the server's transport in an AccountBinding and runs an
 * AccountApi over it. Publishing builds a fresh pair for each call, while an artwork client keeps
 * its pair for its whole life. Both callables hold the server by reference, so it must outlive
 * them.
 */
#include "state/game_activity_clients.h"

#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"

namespace qv {

namespace {

// The artwork actions of one account, through a client bound to it.
class AccountGameArtworkClient final : public GameArtworkClient
{
public:
    AccountGameArtworkClient(ApiTransport& root, qint64 owner, std::function<bool()> stillValid)
        : _binding(root, owner, std::move(stillValid)), _api(_binding)
    {
    }
    QCoro::Task<std::vector<GameActivityCatalogGame>> searchGameArtwork(QString query) override
    {
        return _api.searchGameArtwork(std::move(query));
    }
    QCoro::Task<GameActivityArtwork> resolveGameArtwork(QString key) override
    {
        return _api.resolveGameArtwork(std::move(key));
    }
    QCoro::Task<std::vector<GameActivityArtwork>> listGameArtwork() override { return _api.listGameArtwork(); }
    QCoro::Task<GameActivityArtwork> uploadGameArtwork(QString title, std::optional<QString> icon,
                                                       std::optional<QString> banner) override
    {
        return _api.uploadGameArtwork(std::move(title), std::move(icon), std::move(banner));
    }
    QCoro::Task<void> deleteGameArtwork(QString key) override { return _api.deleteGameArtwork(std::move(key)); }

private:
    // Declared before _api, since members are built in declaration order and destroyed in reverse:
    // _api is handed a binding that already exists and is gone before it.
    AccountBinding _binding;
    AccountApi _api;
};

// "set_game_activity" for `owner` through a client bound to that account while the request is current.
QCoro::Task<QvUser> publishGameActivity(ServerClient* server, qint64 owner, std::function<bool()> stillCurrent,
                                        std::optional<QString> activity, std::optional<QString> key,
                                        std::optional<qint64> steam)
{
    // Binding and API are locals of the coroutine, so they stay alive in its frame until the
    // awaited reply is back.
    AccountBinding binding(server->transport(), owner, std::move(stillCurrent));
    AccountApi api(binding);
    std::optional<Json> steamAppId;
    if (steam)
        steamAppId = Json(*steam);
    co_return co_await api.setGameActivity(std::move(activity), std::move(key), std::move(steamAppId));
}

} // namespace

GameActivityService::Publisher gameActivityPublisher(ServerClient& server)
{
    return [&server](qint64 owner, std::function<bool()> stillCurrent, std::optional<QString> activity,
                     std::optional<QString> key, std::optional<qint64> steam) {
        // The coroutine gets the server as a parameter, so once started it no longer needs this
        // lambda's captures.
        return publishGameActivity(&server, owner, std::move(stillCurrent), std::move(activity), std::move(key), steam);
    };
}

GameActivityService::ArtworkClientFactory gameArtworkClients(ServerClient& server)
{
    return [&server](qint64 owner, std::function<bool()> stillValid) -> std::shared_ptr<GameArtworkClient> {
        return std::make_shared<AccountGameArtworkClient>(server.transport(), owner, std::move(stillValid));
    };
}

} // namespace qv
