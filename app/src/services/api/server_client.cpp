/*
 * Obtains a transport, awaited in `create` and built at once in `createWith`, and passes its
 * ownership to a new client.
 */
#include "services/api/server_client.h"

// The owning base is built first, so `*ownedTransport` exists when the units and the session bind
// to it.
ServerClient::ServerClient(std::unique_ptr<ApiTransport> transport)
    : ApiTransportOwner(std::move(transport)), ApiUnits(*ownedTransport), session(*ownedTransport)
{
}

QCoro::Task<std::unique_ptr<ServerClient>> ServerClient::create()
{
    std::unique_ptr<ApiTransport> transport = co_await ApiTransport::create();
    co_return std::make_unique<ServerClient>(std::move(transport));
}

std::unique_ptr<ServerClient> ServerClient::createWith(const QString& baseAddress, const QString& cookieFolder,
                                                       QNetworkAccessManager* network, qv::Clock* clock)
{
    return std::make_unique<ServerClient>(ApiTransport::createWith(baseAddress, cookieFolder, network, clock));
}
