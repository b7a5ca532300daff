/*
 * Checks an HTTP client from two sides: against a local server for what really crosses the wire,
 * and against a scripted transport with a hand-moved clock for the time limits. A typical server
 * test queues a reply, sends a request and compares the response and what the server recorded. Any
 * HTTP status counts as a response, while failures to get one are thrown and read as error kinds
 * through httpFailureOf. The interceptor is shared between a test and the client it builds, so a
 * test can switch its failures on and read what it saw.
 */
#include "services/http/http_client.h"

#include "core/fake_clock.h"
#include "scripted_transport.h"
#include "support/await_task.h"
#include "support/fake_server.h"
#include "support/temp_app_folder.h"

#include <QCoro/QCoroTask>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>
#include "support/deflated.h"

#include <zlib.h>

using qv::test::FakeReply;
using qv::test::FakeServer;

namespace {

QByteArray gzipped(const QByteArray& bytes)
{
    // In zlib's window bits, 15 is the largest window and the added 16 asks for a gzip header and
    // trailer, which is what "Content-Encoding: gzip" promises.
    return qv::test::deflated(bytes, 15 + 16);
}

// Runs the task to its end and turns a thrown HttpError into its kind. Success gives nullopt, so
// comparing with a kind fails when the request unexpectedly worked; any other exception passes
// through and fails the test.
template<class T>
std::optional<HttpError::Kind> httpFailureOf(QCoro::Task<T> task)
{
    try {
        awaitTask(std::move(task));
    } catch (const HttpError& error) {
        return error.kind();
    }
    return std::nullopt;
}

// Records what it sees and adds a header taken from the request's extras.
class RecordingInterceptor : public HttpInterceptor
{
public:
    QList<QUrl> requested;
    // Optional because a response can arrive without a status.
    QList<std::optional<int>> statuses;
    bool failOnRequest = false;
    bool failOnResponse = false;

    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        // Noted before the refusal below, so a request that is refused is still on the list.
        requested.append(request.url);
        if (failOnRequest)
            throw std::runtime_error("refused");
        // The cast needs exactly a QByteArray: an extra stored as a plain string literal would
        // throw here and look like an interceptor failure.
        if (auto it = request.extras.find(QStringLiteral("tag")); it != request.extras.end())
            request.headers.append({"X-Tag", std::any_cast<QByteArray>(it->second)});
        // The interceptor works on its own copy, so the added header reaches the server only
        // through this return value.
        co_return request;
    }

    QCoro::Task<void> onResponse(HttpRequest, HttpResponse response) override
    {
        statuses.append(response.status);
        if (failOnResponse)
            throw std::runtime_error("cannot store");
        co_return;
    }
};

class HttpClientTest : public testing::Test
{
protected:
    HttpClientOptions options()
    {
        HttpClientOptions o;
        o.baseUrl = server.url(QStringLiteral("/api/index.php"));
        o.defaultHeaders = {{"Accept", "application/json"}, {"X-Platform", "test"}};
        o.contentType = "application/json";
        // The client gets the same object the fixture holds, which is how flags set after the
        // client was built still take effect.
        o.interceptors.push_back(interceptor);
        return o;
    }

    FakeServer server;
    std::shared_ptr<RecordingInterceptor> interceptor = std::make_shared<RecordingInterceptor>();
};

TEST_F(HttpClientTest, PostsToTheBaseAndHandsEveryStatusToTheCaller)
{
    // The two cookie lines differ in their attributes, so joining or reordering them would show
    // below.
    server.enqueue("/api/index.php", FakeReply::json(R"({"error":"x"})", 500)
                                         .setCookie("a=1; Path=/")
                                         .setCookie("b=2; Max-Age=60"));
    HttpClient client(options());
    HttpRequest request;
    request.method = "POST";
    request.body = R"({"action":"me"})";
    request.extras[QStringLiteral("tag")] = QByteArray("seen");
    const HttpResponse response = awaitTask(client.send(request));

    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, R"({"error":"x"})");
    // Looked up in lower case on purpose: header names match whatever their case.
    const auto cookies = httpHeaderValues(response.headers, "set-cookie");
    ASSERT_EQ(cookies.size(), 2) << "repeated Set-Cookie lines stay apart";
    EXPECT_EQ(cookies[0], "a=1; Path=/");
    EXPECT_EQ(cookies[1], "b=2; Max-Age=60");

    // The request named no URL, so its target is the base address itself.
    const auto& seen = server.lastRequest();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/index.php");
    EXPECT_EQ(seen.header("Accept"), "application/json");
    EXPECT_EQ(seen.header("X-Platform"), "test");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    EXPECT_EQ(seen.header("X-Tag"), "seen") << "extras reach the interceptors";
    EXPECT_FALSE(seen.hasHeader("Cookie"));
    EXPECT_EQ(seen.body, R"({"action":"me"})");
    // A 500 passes through the response step like a success.
    EXPECT_EQ(interceptor->statuses, QList<std::optional<int>>{500});

    // The network stack files some statuses under its own error kinds; none of them is a transport failure.
    for (int status : {400, 401, 403, 404, 407, 409, 418, 419, 429, 501, 503, 599}) {
        SCOPED_TRACE(status);
        // Queued without a path, and the same request object is sent again for each status, so
        // sending must not use up its body or extras.
        server.enqueue(FakeReply::json(R"({"error":"e"})", status));
        const HttpResponse other = awaitTask(client.send(request));
        EXPECT_EQ(other.status, status);
        EXPECT_EQ(other.body, R"({"error":"e"})");
    }
}

TEST_F(HttpClientTest, RedirectsAreHandedOverUnlessTheRequestAllowsThem)
{
    HttpClient client(options());
    FakeReply moved = FakeReply::text("");
    moved.status = 302;
    moved.header("Location", "/second");
    server.enqueue("/first", moved);
    HttpRequest request;
    request.url = server.url(QStringLiteral("/first"));
    // Redirects are not followed by default: the 302 itself is the answer, and the single recorded
    // request shows that /second was never asked for.
    EXPECT_EQ(awaitTask(client.send(request)).status, 302);
    EXPECT_EQ(server.requests().size(), 1);
    // Cleared so that the count of 2 below covers the followed run alone.
    server.clearRequests();

    // Allowed: followed hop by hop, the interceptors see each hop.
    server.enqueue("/first", moved);
    server.enqueue("/second", FakeReply::text("done"));
    request.maxRedirects = 3;
    const HttpResponse followed = awaitTask(client.send(request));
    EXPECT_EQ(followed.status, 200);
    EXPECT_EQ(followed.body, "done");
    // The response carries the address that finally answered, not the one first asked for.
    EXPECT_EQ(followed.url.path(), "/second");
    EXPECT_EQ(server.requests().size(), 2);

    // Refused by the caller's check, or beyond the limit: a transport failure.
    server.enqueue("/first", moved);
    // maxRedirects is still 3 here, so the refusal can come from nothing but this check.
    request.allowRedirect = [](const QUrl&, const QUrl&) { return false; };
    EXPECT_EQ(httpFailureOf(client.send(request)), HttpError::Kind::Redirect);
    server.enqueue("/first", moved);
    FakeReply back = FakeReply::text("");
    back.status = 302;
    server.enqueue("/second", back.header("Location", "/first"));
    // With the check removed, the limit alone decides: /first to /second uses the one allowed hop,
    // and the redirect back to /first is one too many.
    request.allowRedirect = nullptr;
    request.maxRedirects = 1;
    EXPECT_EQ(httpFailureOf(client.send(request)), HttpError::Kind::Redirect);
}

TEST_F(HttpClientTest, InterceptorFailuresAreTransportFailures)
{
    HttpClient client(options());
    interceptor->failOnRequest = true;
    // The interceptor throws a plain runtime_error; the client has to turn it into its own error
    // type for the caller to see this kind.
    EXPECT_EQ(httpFailureOf(client.send(HttpRequest{})), HttpError::Kind::Interceptor);
    EXPECT_TRUE(server.requests().isEmpty()) << "a refused request is never sent";

    interceptor->failOnRequest = false;
    interceptor->failOnResponse = true;
    server.enqueue(FakeReply::json("{}"));
    EXPECT_EQ(httpFailureOf(client.send(HttpRequest{})), HttpError::Kind::Interceptor);
    EXPECT_EQ(server.requests().size(), 1) << "the server handled it before the response step failed";
}

TEST_F(HttpClientTest, MultipartFormKeepsItsOrderAndFileParts)
{
    qv::test::TempAppFolder folder;
    const QString path = folder.write(QStringLiteral("photo.jpg"), "JPEGDATA");
    HttpClient client(options());
    server.enqueue(FakeReply::json("{}"));
    HttpRequest request;
    request.method = "POST";
    // A relative address is resolved against the base: "upload.php" replaces the last segment of
    // /api/index.php and gives /api/upload.php.
    request.url = QUrl(QStringLiteral("upload.php"));
    MultipartForm form;
    // An empty value must still produce a part; leaving it out would make the csrf position below
    // -1.
    form.addField(QStringLiteral("csrf"), "");
    form.addField(QStringLiteral("kind"), "chat_image");
    // No file name is given, so it is taken from the path, here "photo.jpg".
    form.addFilePath(QStringLiteral("image"), path, {});
    // A raw quote would end the filename parameter early; it is expected on the wire as %22.
    form.addFileBytes(QStringLiteral("extra"), "BYTES", QStringLiteral("a\"b.txt"));
    request.multipart = form;
    awaitTask(client.send(request));

    const auto& seen = server.lastRequest();
    EXPECT_EQ(seen.path(), "/api/upload.php");
    EXPECT_TRUE(seen.header("Content-Type").startsWith("multipart/form-data; boundary="));
    const QByteArray body = seen.body;
    const qsizetype csrf = body.indexOf("name=\"csrf\"");
    const qsizetype kind = body.indexOf("name=\"kind\"");
    const qsizetype image = body.indexOf("name=\"image\"; filename=\"photo.jpg\"");
    const qsizetype extra = body.indexOf("name=\"extra\"; filename=\"a%22b.txt\"");
    // indexOf gives -1 for a missing part. As csrf must be at least 0 and each position larger
    // than the one before, this one condition proves both presence and order.
    EXPECT_TRUE(csrf >= 0 && csrf < kind && kind < image && image < extra) << body.constData();
    EXPECT_TRUE(body.contains("JPEGDATA"));
    EXPECT_TRUE(body.contains("BYTES"));
}

TEST_F(HttpClientTest, CancellingAbortsAsATransportFailure)
{
    HttpClient client(options());
    HttpCancelToken token;
    FakeReply held = FakeReply::json("{}");
    held.hold = true;
    server.enqueue(held);
    auto task = client.send(HttpRequest{}, token);
    // Waits until the server has the request, so the cancel hits one truly in flight; without this
    // it could be the never-sent case checked further down.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    token.cancel();
    EXPECT_EQ(httpFailureOf(std::move(task)), HttpError::Kind::Cancelled);

    // An already cancelled handle sends nothing at all.
    server.clearRequests();
    // The same token is used again: once cancelled it stays cancelled, for later requests too.
    EXPECT_EQ(httpFailureOf(client.send(HttpRequest{}, token)), HttpError::Kind::Cancelled);
    EXPECT_TRUE(server.requests().isEmpty());
}

// A client that goes with a request still out abandons it: the network access (which may outlive the client)
// answers later, and nothing of the client runs then; the waiting caller fails as cancelled.
TEST_F(HttpClientTest, AClientThatGoesAbandonsTheRequestsStillOut)
{
    // Declared outside the client so that it survives client.reset() and can still receive the
    // late answer.
    QNetworkAccessManager network;
    auto client = std::make_unique<HttpClient>(options(), &network);
    FakeReply held = FakeReply::json("{}");
    held.hold = true;
    server.enqueue(held);
    auto task = client->send(HttpRequest{});
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    // The client goes first and the reply is released after it; the other way round, the answer
    // could arrive while the client was still alive.
    client.reset();
    server.releaseHeld();
    EXPECT_EQ(httpFailureOf(std::move(task)), HttpError::Kind::Cancelled);
    EXPECT_TRUE(interceptor->statuses.isEmpty()); // the response steps of the client never ran
}

TEST_F(HttpClientTest, ConnectionFailuresAreTransportFailures)
{
    // Listening briefly makes the system pick a free port; once closed, nothing answers there and
    // the connection is refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const quint16 port = closed.serverPort();
    closed.close();
    HttpClientOptions o;
    o.baseUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(port));
    HttpClient client(o);
    EXPECT_EQ(httpFailureOf(client.send(HttpRequest{})), HttpError::Kind::Connection);

    HttpClient dropping(options());
    // The network stack may try a dropped connection again by itself; every attempt is dropped here.
    server.setHandler([](const qv::test::FakeRequest&) -> std::optional<FakeReply> {
        FakeReply dropped;
        dropped.drop = true;
        return dropped;
    });
    EXPECT_EQ(httpFailureOf(dropping.send(HttpRequest{})), HttpError::Kind::Connection);
}

TEST_F(HttpClientTest, StreamsTheBodyChunkByChunk)
{
    HttpClient client(options());
    FakeReply chunked;
    chunked.status = 206;
    chunked.chunks = {"one", "two", "three"};
    chunked.chunkDelayMs = 5;
    server.enqueue(chunked);
    auto stream = awaitTask(client.openStream(HttpRequest{}));
    // The status is readable as soon as the stream opens, before any piece of the body is taken.
    EXPECT_EQ(stream->status(), 206);
    QByteArray all;
    int pieces = 0;
    // An empty optional marks the end of the body.
    while (auto chunk = awaitTask(stream->next())) {
        all += *chunk;
        ++pieces;
    }
    EXPECT_EQ(all, "onetwothree");
    // Three chunks are sent, but the network may join neighbours, so an exact count would make the
    // test unsteady; two still shows that the body was not gathered into one.
    EXPECT_GE(pieces, 2);
    EXPECT_EQ(interceptor->statuses, QList<std::optional<int>>{206}) << "the response step runs once the head is known";
}

TEST_F(HttpClientTest, TheConnectLimitEndsOnceTheRequestIsOut)
{
    qv::FakeClock clock;
    HttpClient client(options(), nullptr, &clock);
    FakeReply slow = FakeReply::json("{}");
    slow.hold = true;
    server.enqueue(slow);
    HttpRequest request;
    request.method = "POST";
    request.body = "{}";
    auto task = client.send(request);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !server.requests().isEmpty(); }, 5000));
    QTest::qWait(50);  // the network stack reports from its own thread that the request went out
    // 24 s lies between the 15 s connect and 25 s receive limits that HttpTimeoutTest sets by
    // hand. options() leaves both at their defaults, so changing those defaults affects this step.
    clock.advance(24000);
    EXPECT_FALSE(task.isReady()) << "a server slow to answer is not a connection failure";
    server.releaseHeld();
    EXPECT_EQ(awaitTask(std::move(task)).status, 200);
}

// A body digested as it arrives: the same bytes give the same digest whatever pieces they come in, and a success
// with the digest the request names is left unread; any other reply (changed, failed, over its limit) is as before.
TEST_F(HttpClientTest, ADigestedBodyIsLeftUnreadOnlyWhenASuccessRepeatsTheNamedDigest)
{
    // More than three digest blocks of varied digits, so pieces cross block edges and no two
    // blocks are simply repeats.
    QByteArray body;
    for (int i = 0; body.size() < 3 * HttpBodyDigest::blockBytes + 777; ++i)
        body += QByteArray::number(i * 7919) + ',';
    const QByteArray digest = HttpBodyDigest::of(body);
    // The sizes sit around the block edge, one byte short, exact and one over, where buffering
    // mistakes would appear; 1 and 1000 need many pieces to fill a block.
    for (const qsizetype piece : {qsizetype(1), qsizetype(1000), HttpBodyDigest::blockBytes - 1,
                                  HttpBodyDigest::blockBytes, HttpBodyDigest::blockBytes + 1}) {
        HttpBodyDigest pieces;
        // The last piece is cut to what remains, since sliced() must not reach past the end.
        for (qsizetype at = 0; at < body.size(); at += piece)
            pieces.add(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
        EXPECT_EQ(pieces.take(), digest) << piece;
    }
    // One byte less or one zero byte more must change the digest, so the length counts even when
    // the added byte is zero.
    EXPECT_NE(HttpBodyDigest::of(QByteArrayView(body).chopped(1)), digest);
    EXPECT_NE(HttpBodyDigest::of(body + '\0'), digest);

    QByteArray changed = body;
    // The body holds digits and commas only, so '#' is certain to be a change. It keeps the length
    // and sits three quarters in, after much of the body has already matched.
    changed[changed.size() * 3 / 4] = '#';
    const auto inPieces = [](const QByteArray& bytes, int status) {
        FakeReply reply = FakeReply::json({}, status);
        // Sending in chunks leaves the length unannounced, which the limit case at the end relies
        // on.
        for (qsizetype at = 0; at < bytes.size(); at += 9000)
            reply.chunks.append(bytes.mid(at, 9000));
        reply.chunkDelayMs = 2;
        return reply;
    };
    // One reply with the digest the request names and the expected outcome; received stays empty
    // when the body is left unread.
    struct Case {
        const char* name;
        FakeReply reply;
        QByteArray unreadWhen;
        bool unread;
        QByteArray received;
    };
    // The compressed cases name the digest of the plain body, so digesting must happen after
    // decompression. The failed case repeats the named digest and is still read, because a caller
    // needs the text of an error.
    const Case cases[] = {
        {"the same body", FakeReply::json(body), digest, true, {}},
        {"the same body in other pieces", inPieces(body, 200), digest, true, {}},
        {"a changed body", inPieces(changed, 200), digest, false, changed},
        {"the same body, failed", FakeReply::json(body, 500), digest, false, body},
        {"no digest named", FakeReply::json(body), {}, false, body},
        {"the same body, compressed", FakeReply::json(gzipped(body)).header("Content-Encoding", "gzip"), digest, true, {}},
        {"a changed body, compressed", FakeReply::json(gzipped(changed)).header("Content-Encoding", "gzip"), digest, false,
         changed},
    };
    HttpClient client(options());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server.enqueue(c.reply);
        HttpRequest request;
        request.digestBody = true;
        request.unreadBodyDigest = c.unreadWhen;
        const HttpResponse response = awaitTask(client.send(request));
        EXPECT_EQ(response.bodyUnread, c.unread);
        EXPECT_EQ(response.body, c.received);
        // An unread body still reports its digest, computed over the full bytes although
        // response.body is empty.
        EXPECT_EQ(response.bodyDigest, HttpBodyDigest::of(c.unread ? body : c.received));
    }
    // The digested part counts against the limit of a body whose length was not announced.
    server.enqueue(inPieces(body, 200));
    HttpRequest limited;
    limited.digestBody = true;
    limited.unreadBodyDigest = digest;
    // One byte below the real size, with a digest that would otherwise match: counting only the
    // bytes kept for the caller would let this through as an unread success.
    limited.maxBodyBytes = body.size() - 1;
    EXPECT_EQ(httpFailureOf(client.send(limited)), HttpError::Kind::TooLarge);
}

// Time-outs run on the injected clock against a transport the test drives.
class HttpTimeoutTest : public testing::Test
{
protected:
    // Connect limit 15000 ms, receive limit 25000 ms, and no headers or interceptors that could
    // affect the timing.
    HttpTimeoutTest() : client(HttpClientOptions{QUrl(QStringLiteral("https://server.example/")), {}, {}, 15000, 25000, {}}, &transport, &clock) {}

    // The reply of the newest request. A request must have been started first, and after a second
    // send this means the second reply.
    ScriptedReply& reply() { return *transport.replies.last(); }

    // Clock and transport stand before the client because it is built with their addresses;
    // members are destroyed in reverse, so the client goes first.
    qv::FakeClock clock;
    ScriptedTransport transport;
    HttpClient client;
};

TEST_F(HttpTimeoutTest, ConnectLimitIsFifteenSeconds)
{
    auto task = client.send(HttpRequest{});
    // One millisecond short of the limit and then exactly on it, which fixes the boundary: 14999
    // still waits, 15000 fails.
    clock.advance(14999);
    EXPECT_FALSE(task.isReady());
    clock.advance(1);
    EXPECT_EQ(httpFailureOf(std::move(task)), HttpError::Kind::ConnectTimeout);
}

TEST_F(HttpTimeoutTest, ReceiveLimitIsTwentyFiveSecondsOfSilence)
{
    auto task = client.send(HttpRequest{});
    // Connected at 10 s, head at 34 s, a piece at 58 s: each silence is under 25 s though the
    // total is far over. The last silence then runs to 24999 ms without failing, and one more
    // millisecond ends it at 83 s.
    clock.advance(10000);
    reply().connected();
    clock.advance(24000);
    reply().headers(200);
    clock.advance(24000);
    reply().chunk("a");
    clock.advance(24999);
    EXPECT_FALSE(task.isReady()) << "each arrival restarts the limit; the connect limit no longer applies";
    clock.advance(1);
    EXPECT_EQ(httpFailureOf(std::move(task)), HttpError::Kind::ReceiveTimeout);
}

TEST_F(HttpTimeoutTest, AWholeBodyIsTakenFromTheReplyOnceAtItsEndAndStillLimitedAsItArrives)
{
    // A large reply arrives in hundreds of pieces: they stay in the reply until the end, then one read.
    HttpRequest request;
    auto task = client.send(request);
    reply().connected();
    reply().headers(200);
    QByteArray expected;
    for (int i = 0; i < 300; ++i) {
        // The letter changes from piece to piece, so lost or swapped neighbours would not compare
        // equal.
        const QByteArray piece(1000, char('a' + i % 26));
        expected += piece;
        reply().chunk(piece);
        // 300 steps of 20 s make 100 minutes in all, yet no single gap reaches 25 s.
        clock.advance(20000);  // each piece restarts the receive limit
    }
    reply().finish();
    const HttpResponse response = awaitTask(std::move(task));
    EXPECT_EQ(response.body, expected);
    // Counts the reads that returned bytes: one means the pieces were not copied out as they came.
    EXPECT_EQ(reply().readsWithBytes, 1);

    // Pieces past the limit fail the request as they arrive, before the end.
    request.maxBodyBytes = 2500;
    auto limited = client.send(request);
    reply().connected();
    reply().headers(200);
    reply().chunk(QByteArray(2000, 'x'));
    EXPECT_FALSE(limited.isReady());
    reply().chunk(QByteArray(1000, 'x'));
    EXPECT_EQ(httpFailureOf(std::move(limited)), HttpError::Kind::TooLarge);
}

TEST_F(HttpTimeoutTest, StreamedChunkGapsAreLimitedToo)
{
    // Opening completes once the head is there; after that, waiting for the body is the business
    // of next().
    auto opening = client.openStream(HttpRequest{});
    reply().connected();
    reply().headers(200);
    auto stream = awaitTask(std::move(opening));
    reply().chunk("x");
    EXPECT_EQ(awaitTask(stream->next()), QByteArray("x"));
    // Asked for with nothing buffered, so the full 25 s of silence count and the error comes out
    // of next(), not out of the opening.
    auto next = stream->next();
    clock.advance(25000);
    EXPECT_EQ(httpFailureOf(std::move(next)), HttpError::Kind::ReceiveTimeout);
}

TEST_F(HttpTimeoutTest, AResponseWithoutStatusIsHandedOver)
{
    auto task = client.send(HttpRequest{});
    reply().connected();
    reply().chunk("{}");
    reply().finishWithoutStatus();
    const HttpResponse response = awaitTask(std::move(task));
    // A missing status is passed on as an empty optional with the body intact, not turned into an
    // error or a made-up number.
    EXPECT_FALSE(response.status.has_value());
    EXPECT_EQ(response.body, "{}");
    // A finished request must stop its time limits; a timer left running could fire on a request
    // that is already gone.
    EXPECT_EQ(clock.activeTimerCount(), 0);
}

}  // namespace

namespace {

struct LoggedLine
{
    QString category;
    QtMsgType type;
    QString text;
};
// Global because a Qt message handler is a plain function and cannot capture a test's local list.
QList<LoggedLine> loggedLines;

void recordLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    // The category pointer may be null and is replaced with an empty text. Nothing is passed on to
    // the previous handler, so messages are not printed while this one is installed.
    loggedLines.append({QString::fromLatin1(context.category ? context.category : ""), type, text});
}

} // namespace

TEST_F(HttpClientTest, RequestTracingIsWrittenOnlyWhenItsCategoryIsSwitchedOn)
{
    HttpClient client(options());
    HttpRequest request;
    request.method = "POST";
    request.body = R"({"action":"rooms"})";
    // The list outlives single tests, so earlier lines are dropped first.
    loggedLines.clear();
    const QtMessageHandler previous = qInstallMessageHandler(recordLine);

    server.enqueue("/api/index.php", FakeReply::json("{}"));
    awaitTask(client.send(request));
    // A copy of its own: lines logged by the second request do not appear in it.
    const QList<LoggedLine> quiet = loggedLines;

    QLoggingCategory::setFilterRules(QStringLiteral("quorvane.api.requests.debug=true"));
    // A different status from the first reply, so the traced 503 can belong to this request alone.
    server.enqueue("/api/index.php", FakeReply::json("{}", 503));
    awaitTask(client.send(request));
    // Filter rules and message handler belong to the whole process, so both are set back before
    // the first check, as an ASSERT may leave the test early.
    QLoggingCategory::setFilterRules(QString());
    qInstallMessageHandler(previous);

    EXPECT_TRUE(quiet.isEmpty()) << "by default a request writes nothing";
    QStringList traced;
    for (const LoggedLine& line : loggedLines) {
        EXPECT_EQ(line.category, QStringLiteral("quorvane.api.requests")) << line.text.toStdString();
        EXPECT_EQ(line.type, QtDebugMsg);
        traced.append(line.text);
    }
    // One line for the request and one for its answer; asserted because both are read by index
    // below.
    ASSERT_EQ(traced.size(), 2) << traced.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(traced[0].startsWith(QStringLiteral("HTTP")) && traced[0].contains(QStringLiteral("POST"))) << traced[0].toStdString();
    EXPECT_TRUE(traced[1].contains(QStringLiteral("503"))) << traced[1].toStdString();
}
