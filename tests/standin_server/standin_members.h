#pragma once
// Members of a stand-in as the client's real server client sees them: one registered under a name (its
// cookies kept in a folder of the test's own), and the server's refusal text of a call.
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "standin_server/standin_server.h"
#include "support/await_task.h"

#include <QTemporaryDir>

#include <memory>

namespace qv::standin::test {

inline std::unique_ptr<ServerClient> registeredMember(const StandinServer& server, const QTemporaryDir& cookies,
                                                      const QString& name)
{
    auto api = ServerClient::createWith(server.baseUrl().toString(), cookies.path());
    awaitTask(api->session.registerAccount(name, name + QStringLiteral("@test.example"), QStringLiteral("correct horse 1"), QString()));
    return api;
}

// The message of the server's refusal of `call()`'s task; empty when the server accepted it.
template<class Call>
QString serverRefusal(Call call)
{
    try {
        awaitTask(call());
    } catch (const QvApiException& error) {
        return error.message();
    }
    return QString();
}

} // namespace qv::standin::test
