// The stand-in behaves like a real server towards its connections: limits are enforced from a request's
// head, slow or idle connections are closed, their number is capped, and password work neither tells
// known from unknown e-mails by its cost nor holds up other requests.
#include "raw_connection.h"
#include "standin_fixture.h"

#include <QElapsedTimer>

#include <algorithm>

namespace qv::standin::test {
namespace {

class StandinConnections : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override
    {
        options.headerTimeoutMs = 200;
        options.idleTimeoutMs = 400;
        options.maxConnections = 3;
    }
    quint16 port() const { return quint16(server->baseUrl().port()); }
};

TEST_F(StandinConnections, OversizedBodiesAreRefusedFromTheirLengthBeforeTheyAreSent)
{
    struct Case {
        QByteArray method, path;
        qint64 length;
    };
    for (const Case& c : {Case{"POST", "/api/index.php", 1024 * 1024 + 1}, Case{"POST", "/api/upload.php", 2000000000},
                          Case{"GET", "/updates/windows/native/latest.json", 10 * 1024 * 1024}}) {
        RawConnection connection(port());
        // Only the head is sent: a server that waits for the body never answers.
        connection.send(head(c.method, c.path, c.length));
        EXPECT_TRUE(connection.runUntilClosed()) << c.path.constData();
        EXPECT_EQ(connection.status(), 413) << c.path.constData();
        EXPECT_TRUE(connection.received.contains("Connection: close"));
    }
    // Lengths that are not a plain count, and chunked bodies, are refused the same way.
    for (const QByteArray& more : {QByteArray("Content-Length: 5\r\n"), QByteArray("Transfer-Encoding: chunked\r\n")}) {
        RawConnection connection(port());
        connection.send(head("POST", "/api/index.php", 2, more));
        EXPECT_TRUE(connection.runUntilClosed());
        EXPECT_NE(connection.status(), 200);
        EXPECT_GE(connection.status(), 400);
    }
}

TEST_F(StandinConnections, SlowHeadsAndIdleConnectionsAreClosed)
{
    // A head that trickles in is cut at the head time limit, however often a byte arrives.
    RawConnection slow(port());
    QElapsedTimer timer;
    timer.start();
    const QByteArray partial = head("GET", "/updates/windows/native/latest.json", 0).chopped(2);
    for (int i = 0; i < partial.size() && !slow.closed() && timer.elapsed() < 3000; ++i) {
        slow.send(partial.mid(i, 1));
        slow.runUntil([] { return false; }, 20);
    }
    EXPECT_TRUE(slow.runUntilClosed());
    EXPECT_LT(timer.elapsed(), 1500);
    EXPECT_EQ(slow.status(), 0);

    // A kept-alive connection is served, then closed once idle.
    RawConnection idle(port());
    idle.send(head("GET", "/updates/windows/native/latest.json", 0));
    ASSERT_TRUE(idle.runUntil([&] { return idle.status() != 0; }));
    EXPECT_EQ(idle.status(), 200);
    EXPECT_FALSE(idle.closed());
    timer.restart();
    EXPECT_TRUE(idle.runUntilClosed());
    EXPECT_GE(timer.elapsed(), 300);
}

TEST_F(StandinConnections, TheNumberOfOpenConnectionsIsCapped)
{
    std::vector<std::unique_ptr<RawConnection>> open;
    for (int i = 0; i < 3; ++i)
        open.push_back(std::make_unique<RawConnection>(port()));
    open.back()->runUntil([&] { return server->openConnections() == 3; });
    ASSERT_EQ(server->openConnections(), 3);

    RawConnection refused(port());
    EXPECT_TRUE(refused.runUntilClosed());
    EXPECT_EQ(refused.status(), 503);

    open.front().reset();
    refused.runUntil([&] { return server->openConnections() == 2; });
    RawConnection served(port());
    served.send(head("GET", "/updates/windows/native/latest.json", 0));
    EXPECT_TRUE(served.runUntil([&] { return served.status() != 0; }));
    EXPECT_EQ(served.status(), 200);
}

class StandinPasswordWork : public StandinFixture
{
protected:
    void configure(StandinOptions& options) override { options.passwordIterations = 20000; }

    QByteArray loginRequest(const std::string& email)
    {
        const std::string body = Json{{"action", "login"}, {"email", email}, {"password", "wrong password"}}.dump();
        return head("POST", "/api/index.php", qint64(body.size())) + QByteArray::fromStdString(body);
    }
    qint64 refusalMs(const std::string& email)
    {
        std::vector<qint64> times;
        for (int i = 0; i < 3; ++i) {
            RawConnection connection(quint16(server->baseUrl().port()));
            QElapsedTimer timer;
            timer.start();
            connection.send(loginRequest(email));
            EXPECT_TRUE(connection.runUntil([&] { return connection.status() != 0; }, 10000));
            EXPECT_EQ(connection.status(), 422);
            times.push_back(timer.elapsed());
        }
        std::sort(times.begin(), times.end());
        return times[1];
    }
};

TEST_F(StandinPasswordWork, UnknownAndKnownEmailsCostTheSameAndOtherRequestsGoOn)
{
    client()->registerMember("camille");
    const qint64 known = refusalMs("camille@test.example");
    const qint64 unknown = refusalMs("nobody@test.example");
    ASSERT_GT(known, 5);
    EXPECT_GT(unknown * 3, known) << "known " << known << " ms, unknown " << unknown << " ms";

    // While a login's password is being checked, another request is answered.
    RawConnection login(quint16(server->baseUrl().port()));
    login.send(loginRequest("camille@test.example"));
    login.runUntil([] { return false; }, 5);
    RawConnection other(quint16(server->baseUrl().port()));
    other.send(head("GET", "/updates/windows/native/latest.json", 0));
    ASSERT_TRUE(other.runUntil([&] { return other.status() != 0; }));
    EXPECT_EQ(login.status(), 0);
    EXPECT_TRUE(login.runUntil([&] { return login.status() != 0; }, 10000));
    EXPECT_EQ(login.status(), 422);
}

} // namespace
} // namespace qv::standin::test
