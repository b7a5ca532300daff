#include "services/api/server_client.h"

ServerClient::ServerClient(std::unique_ptr<ApiTransport> transport)
    : _transport(std::move(transport)),
      session(*_transport),
      account(*_transport),
      rooms(*_transport, _workspace),
      messages(*_transport),
      media(*_transport),
      community(*_transport),
      servers(*_transport),
      calls(*_transport, _workspace),
      study(*_transport)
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
