/*
 * Drives the scripted server with a real QNetworkAccessManager over loopback. Client and server
 * share the test's thread, so neither moves forward until an event loop runs. A test queues its
 * replies, sends a request, spins the loop until the reply finishes, then compares what the client
 * got with what the server recorded.
 */
#include "support/fake_server.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkCookie>
#include <QNetworkReply>
#include <QTimer>
#include <gtest/gtest.h>

namespace qv::test {
namespace {

// Runs the event loop until the reply finishes (a generous guard against a hang, never reached).
void waitFinished(QNetworkReply* reply)
{
    // A finished reply does not emit its signal again, so waiting for it would last the full ten
    // seconds.
    if (reply->isFinished()) {
        return;
    }
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    // A failed ASSERT leaves only this helper; the calling test still goes on with the unfinished
    // reply.
    ASSERT_TRUE(reply->isFinished());
}

class FakeServerTest : public testing::Test {
protected:
    FakeServer server;
    QNetworkAccessManager network;
};

TEST_F(FakeServerTest, RecordsTheRequestAndStreamsAChunkedDelayedReply)
{
    FakeReply reply;
    reply.status = 201;
    reply.delayMs = 5;
    // The pieces join to {"messages":[1,2]}; the 20 ms pauses let the client report one before the
    // next is sent.
    reply.chunks = {"{\"messages\":[", "1,2", "]}"};
    reply.chunkDelayMs = 20;
    reply.header("Content-Type", "application/json").setCookie("session=abc; Path=/; HttpOnly").setCookie("XSRF-TOKEN=t1; Path=/");
    server.enqueue("/api/send", reply);

    QNetworkRequest request(server.url("/api/send?room=7&x=%C3%A9"));
    request.setRawHeader("X-Requested-With", "XMLHttpRequest");
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::unique_ptr<QNetworkReply> r(network.post(request, R"({"text":"salut ’"})"));
    int reads = 0;
    QByteArray received;
    QObject::connect(r.get(), &QNetworkReply::readyRead, [&] {
        ++reads;
        received += r->readAll();
    });
    waitFinished(r.get());

    EXPECT_EQ(r->error(), QNetworkReply::NoError);
    EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 201);
    // Picks up bytes that no readyRead handler has taken yet.
    received += r->readAll();
    EXPECT_EQ(received, "{\"messages\":[1,2]}");
    // Two rather than three, since neighbouring chunks may be reported by a single readyRead.
    EXPECT_GE(reads, 2) << "the body should arrive in pieces";
    const auto cookies = r->header(QNetworkRequest::SetCookieHeader).value<QList<QNetworkCookie>>();
    ASSERT_EQ(cookies.size(), 2);
    EXPECT_EQ(cookies[0].name(), "session");
    EXPECT_EQ(cookies[1].value(), "t1");

    ASSERT_EQ(server.requests().size(), 1);
    const FakeRequest& seen = server.requests().first();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/send?room=7&x=%C3%A9");
    EXPECT_EQ(seen.path(), "/api/send");
    EXPECT_EQ(seen.query(), "room=7&x=%C3%A9");
    EXPECT_EQ(seen.header("x-requested-with"), "XMLHttpRequest");
    EXPECT_EQ(seen.header("Content-Type"), "application/json");
    // The ’ takes three bytes in UTF-8, so a body length counted in characters would fail here.
    EXPECT_EQ(seen.body, R"({"text":"salut ’"})");
}

TEST_F(FakeServerTest, ScriptOrderPathQueueThenHandlerThenAnyPath)
{
    server.enqueue(FakeReply::text("any-1"));
    server.enqueue(FakeReply::text("any-2", 404));
    server.enqueue("/a", FakeReply::text("a-1"));
    server.setHandler([](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.path() == "/h") {
            return FakeReply::json(R"({"echo":")" + r.query() + "\"}");
        }
        return std::nullopt;
    });
    struct Case {
        const char* target;
        int status;
        QByteArray body;
    };
    // The order matters, as each row uses up script entries. /b has no queue and the handler
    // declines, so it gets any-1; /a?q=1 finds the /a queue despite its query; /h is echoed by the
    // handler while any-2 stays queued; the next /a falls through to any-2 with its 404; the last
    // finds nothing left.
    const Case cases[] = {
        {"/b", 200, "any-1"},          {"/a?q=1", 200, "a-1"}, {"/h?z", 200, R"({"echo":"z"})"},
        {"/a", 404, "any-2"},          {"/a", 599, "no scripted reply for GET /a"},
    };
    for (const auto& c : cases) {
        std::unique_ptr<QNetworkReply> r(network.get(QNetworkRequest(server.url(c.target))));
        waitFinished(r.get());
        EXPECT_EQ(r->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), c.status) << c.target;
        EXPECT_EQ(r->readAll(), c.body) << c.target;
    }
    EXPECT_EQ(server.pendingReplies(), 0);
    EXPECT_EQ(server.requests().size(), 5);
}

TEST_F(FakeServerTest, HeldRepliesWaitForReleaseAndDroppedOnesFail)
{
    FakeReply held = FakeReply::text("late");
    held.hold = true;
    server.enqueue("/held", held);
    FakeReply dropped;
    dropped.drop = true;
    server.enqueue("/dropped", dropped);

    std::unique_ptr<QNetworkReply> r(network.get(QNetworkRequest(server.url("/held"))));
    QEventLoop loop;
    // Waits for the request to reach the server: releasing earlier would find no held reply, and
    // the unfinished check would prove nothing.
    QObject::connect(&server, &FakeServer::requestReceived, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(r->isFinished());
    server.releaseHeld();
    waitFinished(r.get());
    EXPECT_EQ(r->readAll(), "late");

    std::unique_ptr<QNetworkReply> d(network.get(QNetworkRequest(server.url("/dropped"))));
    waitFinished(d.get());
    EXPECT_NE(d->error(), QNetworkReply::NoError);
}

} // namespace
} // namespace qv::test
