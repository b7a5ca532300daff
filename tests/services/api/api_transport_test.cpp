/*
 * Runs the client's transport against a local fake server and pins both the exact bytes it sends
 * and the outcome a reply gives the caller. A test usually queues its replies first, lets
 * awaitTask drive the coroutine to its end, then compares the recorded requests with literal JSON.
 * Within a test one client goes on from step to step, so the csrf token, session generation and
 * capability flags left by one step are where the next begins. Replies that must still be out
 * while the session changes are held until releaseHeld.
 */
#include "services/api/server_client.h"
#include "services/api/transport/account_binding.h"

#include "core/fake_clock.h"
#include "core/json_document.h"
#include "models/model_errors.h"
#include "models/qv_readers.h"
#include "models/qv_user.h"
#include "support/await_task.h"
#include "services/http/http_client.h"
#include "services/http/scripted_transport.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QCoreApplication>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <gtest/gtest.h>

using qv::Json;
using qv::test::FakeReply;
using qv::test::FakeRequest;
using qv::test::FakeServer;

namespace {

// These texts are compared letter for letter with what the calls fail with, so rewording one in
// the client means rewording it here. They also tell the causes apart: this one belongs to
// account-bound calls, the next to a request out during a sign-in, the third to a confirmation
// overtaken by a session change or a cancel.
const QString interrupted = QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine.");
const QString sessionChanged = QStringLiteral("La session a changé. Réessayez depuis le compte actif.");
const QString keptSessionChanged = QStringLiteral("La session a changé. Le message est conservé.");
const QString declined = QStringLiteral("Envoi annulé : votre message est conservé.");
const QString invalidReply = QStringLiteral("Le serveur a renvoyé une réponse invalide. Réessayez.");
const QString generic = QStringLiteral("Une erreur est survenue.");
const QString unreachable = QStringLiteral("Impossible de joindre le serveur.");
// The accepted shape of a confirmation token. The parentheses matter: with braces the string would
// be the two characters "@a", since 64 would be taken as a character code.
const std::string token64(64, 'a');

// What a failed call told its caller. An empty status marks a failure not tied to an HTTP status,
// such as a dropped connection, an unreadable 200 or a session change.
struct ApiFailure
{
    QString message;
    std::optional<int> status;
};

// Runs the task to its end and turns a QvApiException into a value; nullopt means the call
// succeeded, and its result is dropped. Another kind of exception goes through to the test, which
// is why the format errors are checked with EXPECT_THROW on awaitTask instead.
template<class T>
std::optional<ApiFailure> apiFailure(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const QvApiException& error) {
        return ApiFailure{error.message(), error.statusCode()};
    }
    return std::nullopt;
}

Json bodyOf(const FakeRequest& request)
{
    return qv::parseJson(request.body);
}

// Lists the actions in the order the server recorded them, which is how a test sees a re-send or
// an extra "me".
QStringList actionsOf(const QList<FakeRequest>& requests)
{
    QStringList names;
    for (const auto& request : requests)
        names.append(qv::toQString(bodyOf(request)["action"]));
    return names;
}

// Keeps the event loop turning for up to five seconds until enough requests have arrived. The
// result of the wait is ignored because the assertion after it fails on a timeout as well as on
// one request too many. Earlier requests count too, unless clearRequests came between. A failed
// ASSERT leaves this helper, not the test that called it.
void waitForRequests(const FakeServer& server, int count)
{
    (void)QTest::qWaitFor([&] { return server.requests().size() >= count; }, 5000);
    ASSERT_EQ(server.requests().size(), count);
}

// Marks a reply to be kept back by the server until releaseHeld, so that a test can act while the
// request is out.
FakeReply held(FakeReply reply)
{
    reply.hold = true;
    return reply;
}

class ApiTransportTest : public testing::Test
{
protected:
    // The null argument means no scripted transport, so requests really travel to the fake server.
    // The client gets the address of the fixture's clock, which must outlive it.
    std::unique_ptr<ServerClient> makeApi()
    {
        return ServerClient::createWith(server.baseUrl().toString(), folder.filePath(QStringLiteral("cookies")), nullptr,
                                     &clock);
    }

    // Checks message and status together. The ASSERT returns before the empty optional would be
    // read when the call succeeded, and a nullopt status is a real expectation here: it does not
    // match a failure that carries a number.
    void expectFailure(QCoro::Task<Json> task, const QString& message, std::optional<int> status)
    {
        const auto failure = apiFailure(std::move(task));
        ASSERT_TRUE(failure.has_value()) << "the call should fail with " << message.toStdString();
        EXPECT_EQ(failure->message, message);
        EXPECT_EQ(failure->status, status);
    }

    FakeServer server;
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    // Declared last on purpose: makeApi uses the server, folder and clock, which must be built by
    // then, and the client is destroyed before them.
    std::unique_ptr<ServerClient> api = makeApi();
};

TEST_F(ApiTransportTest, SendsOneJsonPostWithTheActionCsrfAndFieldsInOrder)
{
    // The token comes from the "csrf" key of a successful reply, so the first request has none to
    // send and the second one does.
    server.enqueue(FakeReply::json(R"({"csrf":"t1","user":null})"));
    awaitTask(api->transport().action(QStringLiteral("me")));
    const FakeRequest first = server.lastRequest();
    EXPECT_EQ(first.method, "POST");
    EXPECT_EQ(first.target, "/api/index.php");
    EXPECT_EQ(first.header("Accept"), "application/json");
    EXPECT_EQ(first.header("X-Quorvane-Platform"), "windows");
    EXPECT_EQ(first.header("Content-Type"), "application/json");
    EXPECT_EQ(first.body, R"({"action":"me"})") << "no csrf while the token is empty";

    // A later empty token keeps the one held.
    server.enqueue(FakeReply::json(R"({"csrf":""})"));
    Json fields = Json::object();
    // "zeta" goes in before "alpha" so that an object sorted by key would show. The expected order
    // is action, csrf, then the fields as they were inserted.
    fields["zeta"] = 1;
    fields["alpha"] = "é";
    awaitTask(api->transport().action(QStringLiteral("rooms"), fields));
    EXPECT_EQ(server.lastRequest().body, R"({"action":"rooms","csrf":"t1","zeta":1,"alpha":"é"})");
    server.enqueue(FakeReply::json("{}"));
    awaitTask(api->transport().action(QStringLiteral("rooms")));
    EXPECT_EQ(server.lastRequest().body, R"({"action":"rooms","csrf":"t1"})");

    // A failing reply writes nothing, even when it carries a token.
    server.enqueue(FakeReply::json(R"({"csrf":"t9","error":"Non."})", 403));
    // The outcome is dropped; what counts is the token the next request carries, still t1 and not
    // t9.
    apiFailure(api->transport().action(QStringLiteral("rooms")));
    server.enqueue(FakeReply::json("{}"));
    awaitTask(api->transport().action(QStringLiteral("rooms")));
    EXPECT_EQ(bodyOf(server.lastRequest())["csrf"], "t1");
}

TEST_F(ApiTransportTest, FailureTableForReplies)
{
    struct Case
    {
        int status;
        QByteArray body;
        QString message;
        std::optional<int> expectedStatus;
    };
    // Two rules meet here. Outside 2xx the status is kept, and the message is the reply's "error"
    // when that is text, the generic one when it is missing, null or the body is not JSON. In 2xx
    // the body must be a JSON object: a list, a bare string, plain text or nothing at all gives
    // the invalid-reply message without a status, even though the server answered 200 or 201.
    const std::vector<Case> cases = {
        {500, R"({"error":"Le serveur est en maintenance."})", QStringLiteral("Le serveur est en maintenance."), 500},
        {401, R"({})", generic, 401},
        {429, "pas du JSON", generic, 429},
        {404, R"({"error":null})", generic, 404},
        {200, "[1,2]", invalidReply, std::nullopt},
        {200, "pas du JSON", invalidReply, std::nullopt},
        {201, "\"texte\"", invalidReply, std::nullopt},
        {200, "", invalidReply, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        FakeReply reply = FakeReply::json(c.body, c.status);
        server.enqueue(reply);
        expectFailure(api->transport().action(QStringLiteral("rooms")), c.message, c.expectedStatus);
    }
    // An "error" that is not text is a broken reply, not a message to show.
    server.enqueue(FakeReply::json(R"({"error":42})", 400));
    EXPECT_THROW(awaitTask(api->transport().action(QStringLiteral("rooms"))), QvFormatError);
}

TEST_F(ApiTransportTest, TransportFailuresAndCancellationAreUnreachable)
{
    // A handler answers in place of the queue, here by dropping the request.
    server.setHandler([](const FakeRequest&) -> std::optional<FakeReply> {
        FakeReply dropped;
        dropped.drop = true;
        return dropped;
    });
    expectFailure(api->transport().action(QStringLiteral("rooms")), unreachable, std::nullopt);

    // Goes back to queued replies, and forgets the dropped request, since waitForRequests below
    // asks for a count of exactly one.
    server.setHandler(nullptr);
    server.clearRequests();
    server.enqueue(held(FakeReply::json("{}")));
    HttpCancelToken token;
    ActionOptions options;
    // The options get a copy of the token, yet cancelling the local one below reaches the request:
    // copies share their state.
    options.cancelToken = token;
    auto task = api->transport().send(QStringLiteral("send_message"), Json::object(), options);
    // Waiting for the arrival makes sure a request in flight is cancelled, not one that has yet to
    // leave.
    waitForRequests(server, 1);
    token.cancel();
    expectFailure(std::move(task), unreachable, std::nullopt);
}

// A reply past the transport's limit is refused with an error of its own, before it is read whole, whether
// its length is announced or it comes in chunks; a body read as a stream (a file) is bounded by its reader.
TEST_F(ApiTransportTest, RepliesPastTheLimitAreRefusedButStreamsAreNot)
{
    // The wrapping adds twelve bytes, ten before the filler and two after it, so the body is just
    // past the limit even though the filler alone would fit exactly.
    const QByteArray big = "{\"rooms\":\"" + QByteArray(ApiTransport::replyLimitBytes, 'a') + "\"}";
    const FakeReply announced = FakeReply::json(big);
    FakeReply chunked = FakeReply::json(QByteArray());
    // Cut into pieces of 4 MiB. The last one may be shorter, as mid stops at the end of the array.
    const qsizetype piece = 4 * 1024 * 1024;
    for (qsizetype at = 0; at < big.size(); at += piece)
        chunked.chunks << big.mid(at, piece);
    for (const FakeReply& reply : {announced, chunked}) {
        SCOPED_TRACE(reply.chunks.isEmpty() ? "announced length" : "chunked");
        server.enqueue(reply);
        expectFailure(api->transport().action(QStringLiteral("rooms")),
                      QStringLiteral("Réponse du serveur trop volumineuse."), std::nullopt);
    }

    // The same bytes through openStream, taken from the client's own HttpClient, so the difference
    // in outcome comes from the way of reading and not from the body.
    server.enqueue(FakeReply::text(big));
    HttpRequest request;
    request.url = server.url(QStringLiteral("/uploads/file.bin"));
    const std::unique_ptr<HttpStream> stream = awaitTask(api->transport().httpClient()->openStream(request));
    // The loop ends on an empty optional, not on an empty chunk; the sum proves that nothing was
    // cut off at the action limit.
    qsizetype received = 0;
    while (const std::optional<QByteArray> chunk = awaitTask(stream->next()))
        received += chunk->size();
    EXPECT_EQ(received, big.size());

    // The next action goes through as usual.
    server.enqueue(FakeReply::json(R"({"rooms":[]})"));
    EXPECT_EQ(awaitTask(api->transport().action(QStringLiteral("rooms"))).dump(), R"({"rooms":[]})");
}

TEST_F(ApiTransportTest, AResponseWithoutStatusFailsWithoutStatus)
{
    // Lets the test play the server's side by hand, which is how a reply can end without a status.
    // It is declared before the client that holds its address, so it is destroyed after it.
    ScriptedTransport transport;
    auto scripted = ServerClient::createWith(QStringLiteral("https://server.example/"), folder.filePath("other"),
                                          &transport, &clock);
    auto task = scripted->transport().action(QStringLiteral("rooms"));
    // The request reaches the scripted transport through the event loop, so events are processed
    // until its reply object exists; last() on an empty list would be invalid.
    while (transport.replies.isEmpty())
        QCoreApplication::processEvents();
    transport.replies.last()->connected();
    transport.replies.last()->chunk(R"({"error":"Sans statut"})");
    transport.replies.last()->finishWithoutStatus();
    // The body is still read for its "error", so the text survives although no status came with
    // it.
    expectFailure(std::move(task), QStringLiteral("Sans statut"), std::nullopt);
}

TEST_F(ApiTransportTest, A419IsResentOnceAfterOneMe)
{
    // 419 on "me" itself: never re-sent.
    server.enqueue(FakeReply::json(R"({"error":"Session expirée."})", 419));
    // restoreSession reads the 419 as "nobody signed in" and returns no user, while the plain
    // action below fails with the same reply's message and status.
    EXPECT_FALSE(awaitTask(api->session.restoreSession()).has_value());
    EXPECT_EQ(actionsOf(server.requests()), QStringList{"me"});
    server.clearRequests();
    server.enqueue(FakeReply::json(R"({"error":"Session expirée."})", 419));
    expectFailure(api->transport().action(QStringLiteral("me")), QStringLiteral("Session expirée."), 419);
    server.clearRequests();

    // Another action: one "me", then the same action again with the token "me" delivered.
    server.enqueue(FakeReply::json(R"({"error":"x"})", 419));
    server.enqueue(FakeReply::json(R"({"csrf":"fresh","user":{"id":7}})"));
    server.enqueue(FakeReply::json(R"({"rooms":[]})"));
    Json fields = Json::object();
    fields["room_id"] = 3;
    const Json result = awaitTask(api->transport().action(QStringLiteral("rooms"), fields));
    EXPECT_TRUE(result.contains("rooms"));
    EXPECT_EQ(actionsOf(server.requests()), (QStringList{"rooms", "me", "rooms"}));
    // The body is built anew for the second try, not replayed: the first "rooms" had no csrf, this
    // one has "fresh", and room_id is carried over.
    EXPECT_EQ(server.requests()[2].body, R"({"action":"rooms","csrf":"fresh","room_id":3})");
    server.clearRequests();

    // A second 419 surfaces.
    server.enqueue(FakeReply::json("{}", 419));
    server.enqueue(FakeReply::json(R"({"user":{"id":7}})"));
    server.enqueue(FakeReply::json(R"({"error":"Toujours expirée."})", 419));
    // The message is that of the second 419. Three requests in all, rooms, me, rooms, show that
    // the retry does not start over.
    expectFailure(api->transport().action(QStringLiteral("rooms")), QStringLiteral("Toujours expirée."), 419);
    EXPECT_EQ(server.requests().size(), 3);
    server.clearRequests();

    // A failing "me" ends the call with its own failure.
    server.enqueue(FakeReply::json("{}", 419));
    server.enqueue(FakeReply::json(R"({"error":"Panne."})", 503));
    // The caller sees the 503 of "me" and not the 419 that led to it, and with two requests sent
    // the action was not tried again.
    expectFailure(api->transport().action(QStringLiteral("rooms")), QStringLiteral("Panne."), 503);
    EXPECT_EQ(server.requests().size(), 2);
}

// Builds the body of a request for confirmation; the caller picks the HTTP status. The token and
// the types are Json and not strings, so that tests can put in a number or a bare text where the
// client expects something else.
QByteArray confirmationReply(const Json& token, const Json& types = Json::array({"phone", "email"}))
{
    Json reply = Json::object();
    reply["error"] = "Données personnelles détectées.";
    reply["code"] = "kestrive_confirmation_required";
    reply["confirmation_token"] = token;
    reply["sensitive_types"] = types;
    return qv::dumpJson(reply);
}

TEST_F(ApiTransportTest, ConfirmationRequestsThatDoNotQualifyAreOrdinaryErrors)
{
    int asked = 0;
    // The lambda is a coroutine, so its captures live in the lambda object and not in the
    // coroutine frame: both that object and the counter must outlive each call.
    api->transport().setKestriveConfirmer([&asked](QStringList) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    });
    struct Case
    {
        const char* name;
        const char* action;
        Json token;
    };
    // Each row breaks one condition and keeps the others: the action, the letter case, the length
    // (63 instead of 64), a trailing line feed, the type. The line feed has a row of its own
    // because in many regular expression dialects $ also matches before a final newline, which
    // would let 65 characters pass.
    const std::vector<Case> cases = {
        {"action outside the ten", "update_profile", token64},
        {"upper-case token", "send_message", std::string(64, 'A')},
        {"short token", "send_message", std::string(63, 'a')},
        {"token with a line feed", "send_message", std::string(64, 'a') + "\n"},
        {"token not text", "send_message", 12345},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(FakeReply::json(confirmationReply(c.token), 409));
        expectFailure(api->transport().action(QString::fromLatin1(c.action)), QStringLiteral("Données personnelles détectées."), 409);
    }
    // Counted over all the rows: a reply that does not qualify must not bring up a question at
    // all, not merely lead to the same error.
    EXPECT_EQ(asked, 0);

    // Without a confirmer installed the request is an ordinary error too.
    api->transport().setKestriveConfirmer(nullptr);
    server.enqueue(FakeReply::json(confirmationReply(token64), 409));
    expectFailure(api->transport().action(QStringLiteral("send_message")), QStringLiteral("Données personnelles détectées."), 409);
}

TEST_F(ApiTransportTest, DeclinedConfirmationSendsNothingMore)
{
    QStringList seenKinds;
    api->transport().setKestriveConfirmer([&seenKinds](QStringList kinds) -> QCoro::Task<bool> {
        seenKinds = kinds;
        co_return false;
    });
    // The list mixes texts with a number and a null. Entries that are not text are left out, so
    // the confirmer gets two kinds out of four, in their order.
    server.enqueue(FakeReply::json(confirmationReply(token64, Json::array({"phone", 3, "address", nullptr})), 409));
    // The message is the client's own, not the "error" of the reply, but the status stays the 409
    // that asked for the confirmation.
    expectFailure(api->transport().action(QStringLiteral("send_message")), declined, 409);
    EXPECT_EQ(seenKinds, (QStringList{"phone", "address"}));
    EXPECT_EQ(server.requests().size(), 1);

    // A list that is not a list breaks the reply's format.
    server.enqueue(FakeReply::json(confirmationReply(token64, "phone"), 409));
    EXPECT_THROW(awaitTask(api->transport().action(QStringLiteral("send_message"))), QvFormatError);
}

TEST_F(ApiTransportTest, AcceptedConfirmationResendsOnceWithTheToken)
{
    int asked = 0;
    api->transport().setKestriveConfirmer([&asked](QStringList) -> QCoro::Task<bool> {
        ++asked;
        co_return true;
    });
    server.enqueue(FakeReply::json(confirmationReply(token64), 409));
    server.enqueue(FakeReply::json(R"({"message":{"id":1}})"));
    Json fields = Json::object();
    fields["room_id"] = 4;
    fields["body"] = "06 12 34 56 78";
    awaitTask(api->transport().action(QStringLiteral("send_message"), fields));
    ASSERT_EQ(server.requests().size(), 2);
    // The re-send is the same action and fields with the token added at the end. There is no csrf
    // because no reply in this test has delivered one.
    EXPECT_EQ(server.requests()[1].body,
              QByteArray(R"({"action":"send_message","room_id":4,"body":"06 12 34 56 78","kestrive_confirmation_token":")")
                  + QByteArray::fromStdString(token64) + "\"}");

    // A second request for confirmation on the re-send is an ordinary 409.
    server.clearRequests();
    server.enqueue(FakeReply::json(confirmationReply(token64), 409));
    // The second token has the accepted shape but differs from the first, so the refusal can only
    // come from this being the re-send already.
    server.enqueue(FakeReply::json(confirmationReply(std::string(64, 'b')), 409));
    expectFailure(api->transport().action(QStringLiteral("create_poll")), QStringLiteral("Données personnelles détectées."), 409);
    EXPECT_EQ(server.requests().size(), 2);
    // One question for the message and one for the poll; the confirmation asked for on the re-send
    // did not reach the confirmer.
    EXPECT_EQ(asked, 2);
}

TEST_F(ApiTransportTest, SessionChangeOrCancelDuringConfirmationKeepsTheMessage)
{
    // Stands for whatever happens while the question is on screen. It must be set before a call,
    // since calling an empty std::function throws.
    std::function<void()> duringDialog;
    api->transport().setKestriveConfirmer([&duringDialog](QStringList) -> QCoro::Task<bool> {
        duringDialog();
        co_return true;
    });
    // The confirmer still answers yes afterwards, so the test shows that the session is checked
    // again after the answer and before the re-send.
    duringDialog = [this] { api->transport().invalidateSession(); };
    server.enqueue(FakeReply::json(confirmationReply(token64), 409));
    expectFailure(api->transport().action(QStringLiteral("send_message")), keptSessionChanged, std::nullopt);

    HttpCancelToken token;
    // Cancelled here, the call reports that the message is kept. A cancel with the request still
    // out gives the unreachable message instead, as the earlier cancellation test shows.
    duringDialog = [token]() mutable { token.cancel(); };
    server.enqueue(FakeReply::json(confirmationReply(token64), 409));
    ActionOptions options;
    options.cancelToken = token;
    expectFailure(api->transport().send(QStringLiteral("send_message"), Json::object(), options), keptSessionChanged,
                  std::nullopt);
    // One request for each half of the test.
    EXPECT_EQ(server.requests().size(), 2) << "nothing re-sent";
}

// The replies that come every few seconds (a room list, a page of messages: tens to hundreds of kilobytes) are
// read on the parsing worker, their long list straight from the fast reader's document; a short one is read where
// it arrives, from its tree.
TEST_F(ApiTransportTest, PollSizedRepliesAreReadOnTheWorker)
{
    struct Case {
        std::size_t messages;
        bool onWorker;
    };
    // A message takes about 420 bytes, so the three bodies are near 450 bytes, 42 KB and 630 KB.
    for (const Case c : {Case{1, false}, Case{100, true}, Case{1500, true}}) {
        SCOPED_TRACE(c.messages);
        Json messages = Json::array();
        for (std::size_t id = 1; id <= c.messages; ++id)
            messages.push_back(Json{{"id", id}, {"body", std::string(400, 'x')}});
        const QByteArray body = QByteArray::fromStdString(Json{{"messages", messages}, {"has_more", true}}.dump());
        // Guards the test data: should the messages change size, this fails before the thread
        // checks could mislead.
        ASSERT_EQ(body.size() < 1000, !c.onWorker);
        ASSERT_LT(body.size(), 1024 * 1024);
        server.enqueue(FakeReply::json(body));
        // Stays empty when the reader is not called at all, which is what happens with the short
        // reply.
        std::optional<QThread*> readOn;
        std::size_t read = 0;
        ActionOptions options;
        // Names the lists that readDocument takes from the document. On the worker path they are
        // then missing from the returned tree, so a caller has to handle both forms: the list
        // handed to the reader, or the list still in the reply.
        options.documentLists = {"messages"};
        options.readDocument = [&readOn, &read](const qv::DocValue& reply) {
            readOn = QThread::currentThread();
            for (const auto& [key, value] : reply.members())
                read += key == "messages" ? value.items().size() : 0;
            return true;
        };
        const Json reply = awaitTask(api->transport().send(QStringLiteral("messages"), Json::object(), options));
        EXPECT_EQ(readOn.has_value(), c.onWorker);
        if (readOn) {
            // The callback runs off the calling thread, so whatever it touches must not belong to
            // that thread alone. The test looks at its two variables after awaitTask has returned.
            EXPECT_NE(*readOn, QThread::currentThread());
            EXPECT_EQ(read, c.messages);
            EXPECT_EQ(reply.dump(), R"({"has_more":true})");
        } else {
            EXPECT_EQ(reply.at("messages").size(), c.messages);
        }
    }
}

// The open room's list asked for again: a body the same as the last one's, in whatever pieces it comes, answers the
// tree read then and is not read; a changed one is read and leaves its own digest.
TEST_F(ApiTransportTest, ARepeatedListIsReadOnlyWhenItsBodyChanged)
{
    // Two hundred messages of which the last alone depends on the argument, so a comparison of the
    // first part of the body would miss the change.
    const auto room = [](const char* lastBody) {
        Json messages = Json::array();
        for (int id = 1; id <= 200; ++id)
            messages.push_back(Json{{"id", id}, {"body", id == 200 ? std::string(lastBody) : std::string(400, 'x')}});
        return QByteArray::fromStdString(Json{{"messages", messages}, {"has_more", false}}.dump());
    };
    struct Sent {
        std::size_t read = 0;
        ReplyReading reading;
        Json reply;
    };
    const auto send = [this](const FakeReply& reply, std::shared_ptr<const ReplyMemo> last) {
        server.enqueue(reply);
        Sent sent;
        ActionOptions options;
        options.documentLists = {"messages"};
        options.readDocument = [&sent](const qv::DocValue& document) {
            // Set by the reader alone, so zero at the end means the document was not read.
            sent.read = qv::models::DocMap(document).find("messages")->items().size();
            return true;
        };
        options.lastReply = std::move(last);
        // Shared with the call, which fills it in; it is copied out once the task is done.
        const auto reading = std::make_shared<ReplyReading>();
        options.reading = reading;
        sent.reply = awaitTask(api->transport().send(QStringLiteral("messages"), Json::object(), options));
        sent.reading = *reading;
        return sent;
    };
    const Sent first = send(FakeReply::json(room("un")), nullptr);
    EXPECT_EQ(first.read, 200u);
    EXPECT_FALSE(first.reading.sameAsLast);
    ASSERT_FALSE(first.reading.digest.isEmpty());
    EXPECT_EQ(first.reply.dump(), R"({"has_more":false})");
    // Pairs the digest with the tree that came back, which holds has_more but not the messages.
    // Whoever keeps such a memo must keep the list it read as well, since a repeated body brings
    // it no second time.
    const auto memo = std::make_shared<const ReplyMemo>(ReplyMemo{first.reading.digest, first.reply});

    // Pieces of 5000 bytes cut through the middle of messages. An equal digest therefore means it
    // depends on the bytes joined together and not on how they were split.
    FakeReply inPieces = FakeReply::json({});
    const QByteArray again = room("un");
    for (qsizetype at = 0; at < again.size(); at += 5000)
        inPieces.chunks.append(again.mid(at, 5000));
    const Sent same = send(inPieces, memo);
    EXPECT_EQ(same.read, 0u) << "not read again";
    EXPECT_TRUE(same.reading.sameAsLast);
    EXPECT_EQ(same.reading.digest, first.reading.digest);
    EXPECT_EQ(same.reply, first.reply);

    // The old memo is passed again; the new digest does not match it, so the reader runs and the
    // result carries what the next memo needs.
    const Sent changed = send(FakeReply::json(room("deux")), memo);
    EXPECT_EQ(changed.read, 200u);
    EXPECT_FALSE(changed.reading.sameAsLast);
    EXPECT_NE(changed.reading.digest, first.reading.digest);
}

// The JSON reader grown for a reply over a megabyte (a room read whole) is kept while such replies keep coming,
// each one putting its giving back off, and given back once they have rested; a reply read then still reads.
TEST_F(ApiTransportTest, TheReaderOfALargeReplyIsGivenBackOnceLargeRepliesRest)
{
    // Puts the rest period on the fake clock, so it passes by advance and not by waiting.
    api->transport().setActionClock(&clock);
    // The kept reader is shared by the whole process, so one left by an earlier test is given back
    // first.
    qv::JsonDocument::giveBackLargeReader();
    // Three thousand messages of about 420 bytes make some 1.26 MB. The starting id changes the
    // body from one call to the next.
    const auto largeReply = [](int first) {
        Json messages = Json::array();
        for (int id = first; id < first + 3000; ++id)
            messages.push_back(Json{{"id", id}, {"body", std::string(400, 'x')}});
        return QByteArray::fromStdString(Json{{"messages", messages}}.dump());
    };
    const auto read = [this](const QByteArray& body) {
        server.enqueue(FakeReply::json(body));
        std::size_t count = 0;
        ActionOptions options;
        options.documentLists = {"messages"};
        options.readDocument = [&count](const qv::DocValue& reply) {
            count = qv::models::DocMap(reply).find("messages")->items().size();
            return true;
        };
        awaitTask(api->transport().send(QStringLiteral("messages"), Json::object(), options));
        return count;
    };
    // Waits for the thread pool to fall idle before measuring, otherwise work still queued there
    // could be missed. A small reader may remain, so the bound is the large-reply size and not
    // zero.
    const auto givenBack = [] {
        QThreadPool::globalInstance()->waitForDone();
        return qv::JsonDocument::keptReaderBytes() <= std::size_t(ApiTransport::largeReplyBytes);
    };
    const QByteArray first = largeReply(1);
    ASSERT_GT(first.size(), ApiTransport::largeReplyBytes);
    EXPECT_EQ(read(first), 3000u);
    EXPECT_FALSE(givenBack()) << "kept after the reply";
    // With R for the rest period: the first reply comes at 0 and would be given back at R. The
    // second comes at R-1 and moves that to 2R-1, so the reader is still there at 2R-2 and gone
    // one millisecond later.
    clock.advance(ApiTransport::largeReaderRestMs - 1);
    EXPECT_FALSE(givenBack());
    EXPECT_EQ(read(largeReply(5000)), 3000u);
    clock.advance(ApiTransport::largeReaderRestMs - 1);
    EXPECT_FALSE(givenBack()) << "the second large reply put it off";
    clock.advance(1);
    EXPECT_TRUE(givenBack());
    // Reading after the give-back has to grow a reader again, from the same body as at the start.
    EXPECT_EQ(read(first), 3000u);
}

TEST_F(ApiTransportTest, ARequestOutDuringASignInFailsEvenOnSuccess)
{
    server.enqueue("/api/index.php", held(FakeReply::json(R"({"rooms":[]})")));
    auto rooms = api->transport().action(QStringLiteral("rooms"));
    // "rooms" must have reached the server before the sign-in begins, so that it belongs to the
    // older session generation.
    waitForRequests(server, 1);
    const qint64 before = api->transport().sessionGeneration();
    server.enqueue(FakeReply::json(R"({"user":{"id":5,"username":"ana"},"csrf":"c"})"));
    auto login = api->session.login(QStringLiteral("  ana@example.org "), QStringLiteral(" secret "), true);
    // Nothing has been awaited since login was called, so the advance happens in the part that
    // runs at once, before its first suspension.
    EXPECT_EQ(api->transport().sessionGeneration(), before + 1) << "advanced before the sign-in is sent";
    waitForRequests(server, 2);
    server.releaseHeld();
    // The server answered 200 with a valid list, yet the call fails: its result belongs to the
    // session before the sign-in.
    expectFailure(std::move(rooms), sessionChanged, std::nullopt);
    const QvUser user = awaitTask(std::move(login));
    EXPECT_EQ(user.id(), 5);
    // The address is trimmed, the password goes out with its spaces, as they may be part of it.
    EXPECT_EQ(server.requests()[1].body,
              R"({"action":"login","email":"ana@example.org","password":" secret ","remember":true})");
}

TEST_F(ApiTransportTest, SessionCallsReadTheUser)
{
    struct Case
    {
        int status;
        QByteArray body;
        bool hasUser;
    };
    // A user is read only from a 2xx reply whose "user" is an object: null and a list count as
    // nobody signed in. A 401 or 419 means the same whatever the body says, even in the last row
    // where a user comes along. As "me" is not re-sent after a 419, each row uses one reply.
    for (const Case& c : std::vector<Case>{{200, R"({"user":{"id":9}})", true},
                                           {200, R"({"user":null})", false},
                                           {200, R"({"user":[1]})", false},
                                           {401, R"({})", false},
                                           {419, R"({})", false},
                                           {401, R"({"error":"Session expirée."})", false},
                                           {419, R"({"error":"Jeton expiré.","user":{"id":9}})", false}}) {
        SCOPED_TRACE(c.body.toStdString());
        server.enqueue(FakeReply::json(c.body, c.status));
        const auto user = awaitTask(api->session.restoreSession());
        EXPECT_EQ(user.has_value(), c.hasUser);
        if (user) {
            EXPECT_EQ(user->id(), 9);
        }
    }
    server.enqueue(FakeReply::json(R"({"error":"Indisponible."})", 503));
    // Unlike 401 and 419, a 503 or the 403 below stays a failure with its status, so the caller
    // can tell an outage or a ban from being signed out.
    EXPECT_EQ(apiFailure(api->session.restoreSession())->status, 503);
    // A refusal is still read as a reply first: a malformed one is the format error it always was.
    server.enqueue(FakeReply::json(R"({"error":5})", 401));
    EXPECT_THROW(awaitTask(api->session.restoreSession()), QvFormatError);
    server.enqueue(FakeReply::json(R"({"error":"Interdit."})", 403));
    EXPECT_EQ(apiFailure(api->session.restoreSession())->status, 403);

    server.enqueue(FakeReply::json(R"({"ok":true})"));
    // A sign-in without a "user" is a format error, whereas restoring a session accepts a null
    // one.
    EXPECT_THROW(awaitTask(api->session.login(QStringLiteral("a@b.c"), QStringLiteral("p"), false)), QvFormatError);

    server.enqueue(FakeReply::json(R"({"user":{"id":11}})"));
    EXPECT_EQ(awaitTask(api->session.registerAccount(QStringLiteral(" ana "), QStringLiteral(" a@b.c "), QStringLiteral(" pw "),
                                             QStringLiteral(" CODE_1 ")))
                  .id(),
              11);
    // Name, address and invite code are trimmed; the password again is not.
    EXPECT_EQ(server.lastRequest().body,
              R"({"action":"register","username":"ana","email":"a@b.c","password":" pw ","invite_code":"CODE_1"})");
}

TEST_F(ApiTransportTest, CapabilityFlagsComeOnlyFromTheirKeysIn2xxReplies)
{
    struct Case
    {
        const char* capabilities;
        int status;
        bool templates;
        bool rolePreview;
    };
    // Each row starts from the previous row's flags.
    const std::vector<Case> cases = {
        {R"({"server_templates":true})", 200, false, false},
        {R"({"server_workspaces":true,"server_templates":true,"server_role_preview":true})", 200, true, true},
        {R"({"server_workspaces":true,"server_templates":false})", 403, true, true},
        {R"({"server_templates":false})", 200, true, true},
        {R"({"server_workspaces":false})", 200, false, true},
        {R"({"server_role_preview":"yes"})", 200, false, false},
        {R"([1])", 200, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.capabilities);
        server.enqueue(FakeReply::json(QByteArray(R"({"capabilities":)") + c.capabilities + "}", c.status));
        // The outcome is dropped because the 403 row fails and the others succeed; the flags are
        // checked either way.
        apiFailure(api->transport().action(QStringLiteral("rooms")));
        EXPECT_EQ(api->transport().supportsServerTemplates(), c.templates);
        EXPECT_EQ(api->transport().supportsServerRolePreview(), c.rolePreview);
    }
}

TEST_F(ApiTransportTest, AccountBoundClientCarriesItsUserAndStopsWhenNoLongerValid)
{
    bool valid = true;
    // The predicate reads the local variable by reference, so the test can end the binding's
    // validity at a chosen moment.
    auto bound = std::make_unique<AccountBinding>(api->transport(), 42, [&valid] { return valid; });
    server.enqueue(FakeReply::json(R"({"ok":true})"));
    Json fields = Json::object();
    fields["room_id"] = 1;
    awaitTask(bound->action(QStringLiteral("logout"), fields));
    // The user id is appended after the fields, so the server can compare it with the session's
    // user.
    EXPECT_EQ(server.lastRequest().body, R"({"action":"logout","room_id":1,"expected_user_id":42})");
    EXPECT_EQ(api->transport().sessionGeneration(), 0) << "an account-bound client never advances the generation";

    // The predicate turned false while the request was out: abandoned after the reply.
    server.enqueue(held(FakeReply::json("{}")));
    auto out = bound->action(QStringLiteral("rooms"));
    waitForRequests(server, 2);
    // Flipped between the arrival of the request and its reply, so the call passes its first check
    // and is stopped by the one after the reply.
    valid = false;
    server.releaseHeld();
    expectFailure(std::move(out), interrupted, std::nullopt);

    // Made before a local sign-out: every later call fails at once and sends nothing.
    valid = true;
    // This predicate stays true, so the failure below can only come from the sign-out that
    // follows.
    auto stale = std::make_unique<AccountBinding>(api->transport(), 42, [] { return true; });
    awaitTask(api->transport().clearLocalSession());
    expectFailure(stale->action(QStringLiteral("rooms")), interrupted, std::nullopt);
    // Its predicate is true again as well, but a binding made before the sign-out does not come
    // back to life.
    expectFailure(bound->action(QStringLiteral("rooms")), interrupted, std::nullopt);
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(ApiTransportTest, LogoutClearsTheLocalSessionEvenWhenItFails)
{
    server.enqueue(FakeReply::json(R"({"csrf":"t"})").setCookie("sid=abc; Max-Age=3600; Path=/"));
    awaitTask(api->transport().action(QStringLiteral("me")));
    server.enqueue(FakeReply::json(R"({"error":"Déjà déconnecté."})", 401));
    const qint64 before = api->transport().sessionGeneration();
    const auto failure = apiFailure(api->session.logout());
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("Déjà déconnecté."));
    // The sign-out request still carries the cookie, so the local session is cleared after it was
    // sent and not before.
    EXPECT_EQ(server.lastRequest().header("Cookie"), "sid=abc");
    // A sign-out moves the generation on twice, even one the server refuses with 401.
    EXPECT_EQ(api->transport().sessionGeneration(), before + 2);

    server.enqueue(FakeReply::json("{}"));
    awaitTask(api->transport().action(QStringLiteral("me")));
    EXPECT_FALSE(server.lastRequest().hasHeader("Cookie")) << "the jar was emptied";
    EXPECT_EQ(server.lastRequest().body, R"({"action":"me"})") << "the token was dropped";
}

TEST(ApiReplyReaders, MapAndMaps)
{
    EXPECT_TRUE(qv::api::maps(Json("text")).empty());
    EXPECT_TRUE(qv::api::maps(Json(3)).empty());
    EXPECT_TRUE(qv::api::maps(Json()).empty());
    // Keeps the objects in their order and skips the rest: six entries give two maps, and the
    // empty list inside is not taken for an empty map.
    const auto maps = qv::api::maps(Json::parse(R"([{"a":1},2,"x",{"b":2},null,[]])"));
    ASSERT_EQ(maps.size(), 2u);
    EXPECT_EQ(maps[1]["b"], 2);
    EXPECT_EQ(qv::api::map(Json::parse(R"({"k":"v"})"))["k"], "v");
    try {
        // Where maps gives an empty result for the wrong type, map throws; the line after it is
        // reached only if it did not.
        qv::api::map(Json::array());
        ADD_FAILURE();
    } catch (const QvApiException& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Réponse du serveur invalide."));
        EXPECT_FALSE(error.statusCode());
    }
}

TEST(ApiTransportBase, OnlyHttpsOrLoopbackHttp)
{
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"https://quorvane.example", "https://quorvane.example/"},
        {"https://quorvane.example/app/", "https://quorvane.example/app/"},
        {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/"},
        {"http://localhost:8765", "http://localhost:8765/"},
        {"http://quorvane.example/", nullptr},
        {"http://10.0.0.1/", nullptr},
        {"https://user:pw@quorvane.example/", nullptr},
        {"ftp://quorvane.example/", nullptr},
        {"https://quorvane.example/?x=1", nullptr},
        {"quorvane.example", nullptr},
    };
    for (const auto& [input, expected] : cases) {
        SCOPED_TRACE(input);
        const auto url = ApiTransport::acceptedBaseAddress(QString::fromLatin1(input));
        if (expected) {
            // A refused address becomes an empty URL here, so the row fails as a mismatch and does
            // not read an empty optional.
            EXPECT_EQ(url.value_or(QUrl()).toString(), QString::fromLatin1(expected));
        } else {
            EXPECT_FALSE(url.has_value());
        }
    }
    // The same rule applies when a client is made, where a refusal is an exception.
    EXPECT_THROW(ServerClient::createWith(QStringLiteral("http://quorvane.example/"), QStringLiteral("/tmp/x")),
                 std::invalid_argument);
}

}  // namespace
