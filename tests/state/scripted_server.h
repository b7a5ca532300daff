#pragma once
// The service's server for the controller tests: a fake server on loopback whose replies the test scripts
// per action (a value, a failure, a dropped connection, or a reply held until the test releases it), and
// the real server client over it. Every action received is recorded with the fake clock's time.
#include "core/fake_clock.h"
#include "core/json.h"
#include "services/api/server_client.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QNetworkAccessManager>
#include <QPointer>
#include <QStringList>

#include <deque>
#include <map>
#include <memory>
#include <vector>

namespace qv::test {

// Counts the requests the client started and those that ended, so a test can wait until none is out.
class CountingNetworkAccess : public QNetworkAccessManager
{
public:
    CountingNetworkAccess();
    int started = 0;
    int finished = 0;

protected:
    QNetworkReply* createRequest(Operation operation, const QNetworkRequest& request, QIODevice* data) override;
};

class ScriptedServer
{
public:
    struct Reply
    {
        enum class Kind { value, failure, dropped, held } kind = Kind::value;
        Json json = Json::object();
        QString message;
        int status = 200;

        static Reply of(Json json) { return Reply{Kind::value, std::move(json), {}, 200}; }
        // The server's answer with this status and its "error" text.
        static Reply fail(int status, QString message = QStringLiteral("Erreur du serveur."))
        {
            return Reply{Kind::failure, Json::object(), std::move(message), status};
        }
        // The connection closes without an answer.
        static Reply failWithoutStatus() { return Reply{Kind::dropped, Json::object(), {}, 0}; }
        static Reply held() { return Reply{Kind::held, Json::object(), {}, 200}; }
    };
    struct Call
    {
        QString action;
        Json fields;
        qint64 atMs = 0;
    };

    explicit ScriptedServer(FakeClock& clock);

    // The client the controller owns: the real transport and feature units over this server (made once).
    std::unique_ptr<ServerClient> makeClient();

    // The next call of `action` gets `reply` (queued replies are used in order before the default, which is
    // an empty object unless set).
    void queue(const QString& action, Reply reply) { _queued[action].push_back(std::move(reply)); }
    void setDefault(const QString& action, Reply reply) { _defaults[action] = std::move(reply); }
    // Answers the oldest held call of `action`; false when none is held.
    bool release(const QString& action, Json json = Json::object());
    bool releaseFailure(const QString& action, int status, QString message = QStringLiteral("Erreur du serveur."));
    int heldCount(const QString& action) const;

    const std::vector<Call>& calls() const { return _calls; }
    int count(const QString& action) const;
    // The actions called, in order, leaving out those in `ignored`.
    QStringList actions(const QStringList& ignored = {}) const;
    void clearCalls() { _calls.clear(); }
    // The requests the client has handed to the network so far (sent, not necessarily received).
    int requestsStarted() const { return _network.started; }

    qint64 sessionGeneration() const;
    // Whether the profile keeps a session cookie from an earlier run (it does unless the test says otherwise).
    void setSavedSession(bool saved);

    // Runs the event loop, without moving the fake clock, until every request the client sent has its answer
    // (held ones excepted) and the work those answers started has run.
    void settle();

    FakeServer& fake() { return _server; }

private:
    std::optional<FakeReply> answer(const FakeRequest& request);
    Reply next(const QString& action);

    FakeClock& _clock;
    FakeServer _server;
    TempAppFolder _profile;
    CountingNetworkAccess _network;
    QPointer<ApiTransport> _transport;
    std::map<QString, std::deque<Reply>> _queued;
    std::map<QString, Reply> _defaults;
    std::vector<Call> _calls;
};

} // namespace qv::test
