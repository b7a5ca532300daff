#pragma once
// The server client of one server: the transport, the session unit and one unit of each feature over the
// transport, made together and destroyed together (units before the transport). It holds no operation of
// its own: a server action lives in its feature's unit, and a caller takes the units it uses. A member's
// own units are an `ApiUnits` over an `AccountBinding` of this transport.
#include "services/api/api_units.h"
#include "services/api/session/session_api.h"
#include "services/api/transport/api_transport.h"

#include <memory>

// Holds the transport so that it is made before the units and destroyed after them.
struct ApiTransportOwner
{
    explicit ApiTransportOwner(std::unique_ptr<ApiTransport> owned) : ownedTransport(std::move(owned)) {}
    std::unique_ptr<ApiTransport> ownedTransport;
};

class ServerClient : private ApiTransportOwner, public ApiUnits
{
public:
    explicit ServerClient(std::unique_ptr<ApiTransport> transport);

    // The client over the built-in server address and the application-support folder's "cookies".
    static QCoro::Task<std::unique_ptr<ServerClient>> create();
    // The client for a base address and a cookie folder (see ApiTransport::createWith).
    static std::unique_ptr<ServerClient> createWith(const QString& baseAddress, const QString& cookieFolder,
                                                    QNetworkAccessManager* network = nullptr,
                                                    qv::Clock* clock = nullptr);

    ApiTransport& transport() { return *ownedTransport; }
    const ApiTransport& transport() const { return *ownedTransport; }

    SessionApi session;
};
