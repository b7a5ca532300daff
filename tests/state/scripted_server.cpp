/*
 * Drives a real ServerClient against a local fake HTTP server whose answers the test scripts per
 * action. Requests leave through CountingNetworkAccess, reach answer() through the server's
 * handler, are recorded, and get the reply picked by next(). settle() compares the requests
 * started and finished with those held by the server to tell when the client has gone quiet.
 * makeClient() has to come first, because the session methods work on the transport it stores.
 */
#include "scripted_server.h"

#include "services/api/persistent_session_cookie_jar.h"
#include "services/api/session_cookie.h"
#include "support/await_task.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QThread>

#include <algorithm>

namespace qv::test {

CountingNetworkAccess::CountingNetworkAccess()
{
    // Qt emits this signal for failed and aborted replies too, so a request that ends in an error
    // does not stay counted as in flight.
    connect(this, &QNetworkAccessManager::finished, this, [this] { ++finished; });
}

// QNetworkAccessManager passes its get, post and similar calls through this virtual method, so one
// override counts them all.
QNetworkReply* CountingNetworkAccess::createRequest(Operation operation, const QNetworkRequest& request,
                                                    QIODevice* data)
{
    ++started;
    return QNetworkAccessManager::createRequest(operation, request, data);
}

namespace {

// A body that is not a JSON object with a string "action" gives a null name; answer() still
// records such a request.
QString actionOf(const FakeRequest& request)
{
    const std::optional<Json> body = tryParseJson(request.body);
    if (!body || !body->is_object() || !body->contains("action") || !(*body)["action"].is_string())
        return {};
    return toQString((*body)["action"]);
}

// A file goes to its endpoint as a form: it is known as "upload", without its fields.
QString recordedAction(const FakeRequest& request)
{
    return request.path() == "/api/upload.php" ? QStringLiteral("upload") : actionOf(request);
}


} // namespace

ScriptedServer::ScriptedServer(FakeClock& clock) : _clock(clock)
{
    _server.setHandler([this](const FakeRequest& request) { return answer(request); });
}

std::unique_ptr<ServerClient> ScriptedServer::makeClient()
{
    // The waits between attempts follow the fake clock; the network's own time-outs stay on the real one,
    // so a held reply waits for the test.
    std::unique_ptr<ServerClient> client =
        ServerClient::createWith(_server.baseUrl().toString(), _profile.filePath(QStringLiteral("cookies")), &_network);
    client->transport().setActionClock(&_clock);
    // A plain pointer into the client, which the caller owns: the client must stay alive while the
    // session methods or settle() are used.
    _transport = &client->transport();
    // Must follow the assignment above, since setSavedSession() does nothing without a transport.
    // The client thus starts with a kept session unless the test removes it.
    setSavedSession(true);
    return client;
}

std::optional<FakeReply> ScriptedServer::answer(const FakeRequest& request)
{
    const QString action = recordedAction(request);
    const bool upload = action == QLatin1String("upload");
    Json fields = upload ? Json::object() : tryParseJson(request.body).value_or(Json::object());
    // The action is already stored in the Call, and the token is not an argument of the operation,
    // so tests can compare the remaining fields directly.
    fields.erase("action");
    fields.erase("csrf");
    _calls.push_back(Call{action, std::move(fields), _clock.monotonicMs()});
    const Reply reply = next(action);
    switch (reply.kind) {
    case Reply::Kind::value:
        return FakeReply::json(dumpJson(reply.json));
    case Reply::Kind::failure: {
        const Json body = {{"error", toStd(reply.message)}};
        return FakeReply::json(dumpJson(body), reply.status);
    }
    case Reply::Kind::dropped: {
        // The connection closes in the middle of the answer: a connection closed before any answer would be
        // opened again by the network layer, which re-sends the request.
        FakeReply dropped = FakeReply::json("{");
        // Announces 64 bytes while the body holds one, so closing the connection leaves the answer
        // visibly incomplete.
        dropped.header("Content-Length", "64");
        dropped.closeAfter = true;
        return dropped;
    }
    // The server itself keeps the held request; release() later finds it by its action.
    case Reply::Kind::held: {
        FakeReply held;
        held.hold = true;
        return held;
    }
    }
    return std::nullopt;
}

// The order is queued reply, then default, then a built-in answer.
ScriptedServer::Reply ScriptedServer::next(const QString& action)
{
    auto queued = _queued.find(action);
    if (queued != _queued.end() && !queued->second.empty()) {
        Reply reply = queued->second.front();
        queued->second.pop_front();
        return reply;
    }
    const auto fallback = _defaults.find(action);
    if (fallback != _defaults.end())
        return fallback->second;
    // An unscripted upload gets a media object with a url instead of the empty object other
    // actions receive.
    if (action == QLatin1String("upload"))
        return Reply::of(Json{{"media", {{"url", "uploads/chat/file"}}}});
    return Reply::of(Json::object());
}

bool ScriptedServer::release(const QString& action, Json json)
{
    // Uses the same naming as answer(), so a held request is released under the name shown in
    // calls().
    const auto which = [action](const FakeRequest& request) { return recordedAction(request) == action; };
    return _server.releaseHeldWith(which, FakeReply::json(dumpJson(json)));
}

bool ScriptedServer::releaseFailure(const QString& action, int status, QString message)
{
    const auto which = [action](const FakeRequest& request) { return recordedAction(request) == action; };
    // Same body shape as a scripted failure, so the client reads both alike.
    const Json body = {{"error", toStd(message)}};
    return _server.releaseHeldWith(which, FakeReply::json(dumpJson(body), status));
}

int ScriptedServer::heldCount(const QString& action) const
{
    // The cast is there because the server's heldCount() is called on a non-const object; this
    // method changes nothing itself.
    return const_cast<FakeServer&>(_server).heldCount(
        [action](const FakeRequest& request) { return recordedAction(request) == action; });
}

int ScriptedServer::count(const QString& action) const
{
    return static_cast<int>(
        std::count_if(_calls.begin(), _calls.end(), [&](const Call& call) { return call.action == action; }));
}

QStringList ScriptedServer::actions(const QStringList& ignored) const
{
    QStringList out;
    for (const Call& call : _calls) {
        if (!ignored.contains(call.action))
            out << call.action;
    }
    return out;
}

// Comes from the client's real transport, and is 0 until makeClient() has run.
qint64 ScriptedServer::sessionGeneration() const
{
    return _transport ? _transport->sessionGeneration() : 0;
}

void ScriptedServer::setSavedSession(bool saved)
{
    if (!_transport)
        return;
    const std::shared_ptr<PersistentSessionCookieJar> jar = _transport->cookies();
    if (!saved) {
        // Waits for the deletion, so the jar is already empty when the method returns.
        awaitTask(jar->deleteAll());
        return;
    }
    SessionCookie cookie;
    cookie.name = QStringLiteral("QVSESSION");
    cookie.value = QStringLiteral("kept");
    cookie.path = QStringLiteral("/");
    cookie.maxAge = 86400;
    // Resolved against the transport's base address, so the cookie is stored for the host the
    // client really calls.
    const QUrl address = _transport->baseUri().resolved(QUrl(QStringLiteral("api/index.php")));
    awaitTask(jar->saveFromResponse(address, {cookie}));
}

// Returns after eight quiet turns in a row, or silently once ten real seconds have passed, so a
// caller should still check the state it expects.
void ScriptedServer::settle()
{
    QElapsedTimer limit;
    limit.start();
    int quiet = 0;
    while (quiet < 8 && limit.elapsed() < 10000) {
        const int startedBefore = _network.started;
        // Advancing by zero leaves fake time where it is; a retry due later needs the test to move
        // the clock.
        _clock.advance(0);
        QCoreApplication::processEvents();
        // A reply still on the wire, or come and still parsed on the transport's worker, is not settled: the
        // caller has not had it yet (a view waits for it the same way, its page arriving in a later turn).
        if (_network.started - _network.finished > _server.heldCount() || (_transport && _transport->parsesInFlight() > 0)) {
            // Held requests do not count as busy: with 5 started, 3 finished and 2 held, 2 > 2 is
            // false and the turn may be quiet. With only 1 held, one reply is still on its way and
            // the count restarts.
            quiet = 0;
            QThread::usleep(500);
            continue;
        }
        // A request started during this turn also restarts the count, since its reply may trigger
        // more work.
        quiet = _network.started == startedBefore ? quiet + 1 : 0;
    }
}

} // namespace qv::test
