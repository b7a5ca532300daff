#pragma once
// The server client of one server: the transport and one unit of each feature over it, made together and
// destroyed together (units before the transport). It holds no operation of its own: a server action lives
// in its feature's unit, and a caller takes the units it uses.
#include "services/api/account/account_api.h"
#include "services/api/calls/calls_api.h"
#include "services/api/community/community_api.h"
#include "services/api/media/media_api.h"
#include "services/api/messages/messages_api.h"
#include "services/api/rooms/known_workspace.h"
#include "services/api/rooms/rooms_api.h"
#include "services/api/servers/servers_api.h"
#include "services/api/session/session_api.h"
#include "services/api/study/study_api.h"
#include "services/api/transport/api_transport.h"

#include <memory>

class ServerClient
{
public:
    explicit ServerClient(std::unique_ptr<ApiTransport> transport);
    ServerClient(const ServerClient&) = delete;
    ServerClient& operator=(const ServerClient&) = delete;

    // The client over the built-in server address and the application-support folder's "cookies".
    static QCoro::Task<std::unique_ptr<ServerClient>> create();
    // The client for a base address and a cookie folder (see ApiTransport::createWith).
    static std::unique_ptr<ServerClient> createWith(const QString& baseAddress, const QString& cookieFolder,
                                                    QNetworkAccessManager* network = nullptr,
                                                    qv::Clock* clock = nullptr);

    ApiTransport& transport() { return *_transport; }
    const ApiTransport& transport() const { return *_transport; }
    // The workspace of the last "rooms" reply.
    const QvServerWorkspace& workspace() const { return _workspace.get(); }

private:
    std::unique_ptr<ApiTransport> _transport;
    KnownWorkspace _workspace;

public:
    SessionApi session;
    AccountApi account;
    RoomsApi rooms;
    MessagesApi messages;
    MediaApi media;
    CommunityApi community;
    ServersApi servers;
    CallsApi calls;
    StudyApi study;
};
