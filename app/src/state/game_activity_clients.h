#pragma once
// The game-activity service's server calls, each through a client bound to the account they act for.
#include "services/game_activity/game_activity_service.h"

class ServerClient;

namespace qv {

// Sends "set_game_activity" for the owner while the request is current.
GameActivityService::Publisher gameActivityPublisher(ServerClient& server);
// The artwork actions of one account.
GameActivityService::ArtworkClientFactory gameArtworkClients(ServerClient& server);

} // namespace qv
