/*
 * Gives the account tests a real server to talk to and, where a reply has to be forced, a channel
 * that plays it back. The server fixture registers both members before the demo data is seeded,
 * since the seeding needs their ids, and bound() wraps a client's transport for the model under
 * test. The scripted channel borrows such a transport but takes its answers from queues the test
 * fills beforehand, and it logs each action and feature upload as it is called.
 */
#pragma once
// Two members of the stand-in on loopback (camille, noah), each with a client of their own and a client
// bound to their account, the account tools' demo data seeded; and a scripted channel that answers from a
// queue, for the replies the stand-in never gives.
#include "models/game_activity_artwork.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"
#include "standin_server/standin_server.h"
#include "support/await_task.h"

#include <QCoroTimer>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <map>
#include <memory>
#include <variant>

namespace qv::account::test {

// The folders are declared before the server and the clients, so they are removed after both have
// been destroyed.
class AccountToolsStandin : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
        standin::StandinOptions options;
        options.dataDir = data.path();
        options.passwordIterations = 1000;
        server = std::make_unique<standin::StandinServer>(options);
        // Port 0 lets the system pick a free port, so test processes can run side by side; a
        // returned 0 means that listening failed.
        ASSERT_NE(server->listenLoopback(0), 0);
        camille = ServerClient::createWith(server->baseUrl().toString(), camilleCookies.path());
        noah = ServerClient::createWith(server->baseUrl().toString(), noahCookies.path());
        camilleId = awaitTask(camille->session.registerAccount(QStringLiteral("camille"), QStringLiteral("camille@test.example"),
                                                               QStringLiteral("correct horse 1"), QString())).id();
        noahId = awaitTask(noah->session.registerAccount(QStringLiteral("noah"), QStringLiteral("noah@test.example"),
                                                         QStringLiteral("correct horse 2"), QString())).id();
        server->service().database().transaction([&] { server->service().seedAccountToolsDemo(camilleId, noahId); });
    }
    std::shared_ptr<ApiChannel> bound(ServerClient& client, qint64 id)
    {
        return std::make_shared<AccountBinding>(client.transport(), id, [] { return true; });
    }
    qint64 count(const QString& sql, const QVariantList& binds)
    {
        return server->service().database().scalarInt(sql, binds);
    }

    // The fourth folder is for a further client that a test makes itself, such as a second
    // computer or a third member.
    QTemporaryDir data, camilleCookies, noahCookies, otherCookies;
    std::unique_ptr<standin::StandinServer> server;
    std::unique_ptr<ServerClient> camille, noah;
    qint64 camilleId = 0, noahId = 0;
};

// Answers each action from a queue of its own (a reply, or a failure to throw), after an optional delay;
// uploads answer from the queue named "upload". Records what was sent, in order.
class ScriptedChannel : public ApiChannel
{
public:
    // Keeps a reference, so the client whose transport is passed in has to outlive the channel.
    explicit ScriptedChannel(ApiTransport& transport) : _transport(transport) {}
    using Answer = std::variant<Json, QvApiException>;
    std::map<QString, std::deque<Answer>> replies;
    std::map<QString, int> delayMs;
    std::vector<std::pair<QString, Json>> sent;

    int count(const QString& name) const
    {
        return int(std::count_if(sent.begin(), sent.end(), [&](const auto& entry) { return entry.first == name; }));
    }
    ApiTransport& transport() override { return _transport; }
    QCoro::Task<Json> action(QString name, Json fields, ActionOptions) override
    {
        // Logged before the pause, so sent and count() include calls that are still waiting for
        // their answer.
        sent.emplace_back(name, fields);
        QCoro::Task<Json> reply = answer(name);
        co_return co_await std::move(reply);
    }
    QCoro::Task<QString> upload(QString, QString, QString, UploadOptions) override { co_return QString(); }
    QCoro::Task<Json> featureUpload(QString endpoint, QString filePath, Json, qint64, std::function<bool()>) override
    {
        sent.emplace_back(QStringLiteral("upload"), Json{{"endpoint", toStd(endpoint)}, {"file", toStd(filePath)}});
        QCoro::Task<Json> reply = answer(QStringLiteral("upload"));
        co_return co_await std::move(reply);
    }
    QCoro::Task<GameActivityArtwork> gameArtworkUpload(QString, std::optional<QString>, std::optional<QString>,
                                                       std::function<bool()>) override
    {
        // The function is no coroutine, so this is thrown at the call itself and not when the task
        // is awaited.
        throw QvApiException(QStringLiteral("unused"));
    }
    QCoro::Task<QByteArray> featureBytes(QUrl, qint64, std::function<bool()>) override { co_return QByteArray(); }

private:
    QCoro::Task<Json> answer(QString name)
    {
        // Without a delay of its own an action still waits 1 ms, so the caller really suspends and
        // its busy state can be seen.
        QCoro::Task<void> pause = QCoro::sleepFor(std::chrono::milliseconds(delayMs.count(name) ? delayMs[name] : 1));
        co_await std::move(pause);
        // Read after the pause: an answer queued during the delay still counts, and overlapping
        // calls to one action take answers in the order their pauses end. An unknown name gets an
        // empty queue, hence the 500.
        std::deque<Answer>& queue = replies[name];
        if (queue.empty())
            throw QvApiException(QStringLiteral("no answer"), 500);
        Answer next = std::move(queue.front());
        queue.pop_front();
        if (auto* failure = std::get_if<QvApiException>(&next))
            throw *failure;
        co_return std::get<Json>(next);
    }

    ApiTransport& _transport;
};

} // namespace qv::account::test
