#pragma once
// The server screens' tests against the real stand-in on loopback: the server workspaces on, lea and bob
// registered (each keeps the cookies of that session) and the demo servers seeded — lea founds the workshop,
// bob the club where lea is a plain member.
#include "services/api/server_client.h"
#include "state/standin_controller_services.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <memory>

namespace qv::test {

struct ServersStandin
{
    QTemporaryDir data;
    QTemporaryDir leaCookies;
    QTemporaryDir bobCookies;
    std::unique_ptr<qv::standin::StandinServer> server;
    QString base;
    qint64 leaId = 0;
    qint64 bobId = 0;

    // False when the stand-in cannot listen.
    bool start()
    {
        qv::standin::StandinOptions options = standinOptions(data.path());
        options.serverWorkspaces = true;
        server = std::make_unique<qv::standin::StandinServer>(options);
        if (server->listenLoopback(0) == 0)
            return false;
        base = server->baseUrl().toString();
        {
            auto lea = ServerClient::createWith(base, leaCookies.path());
            leaId = awaitTask(lea->session.registerAccount(QStringLiteral("lea"), QStringLiteral("lea@test.example"),
                                                           QStringLiteral("correct horse 1"), QString()))
                        .id();
            auto bob = ServerClient::createWith(base, bobCookies.path());
            bobId = awaitTask(bob->session.registerAccount(QStringLiteral("bob"), QStringLiteral("bob@test.example"),
                                                           QStringLiteral("correct horse 2"), QString()))
                        .id();
        }
        auto& service = server->service();
        service.database().transaction([&] { service.seedDemoServers({leaId, bobId}); });
        return true;
    }
};

} // namespace qv::test
