// The one rule for images fetched without the member's session.
#include "services/media/remote_image_policy.h"

#include <gtest/gtest.h>

namespace {

// Runs a table of addresses through `QvRemoteImagePolicy::allows` against one https server, then
// repeats the check for a plain http server on loopback. Together the two parts show that https on
// another host is accepted, while http is accepted only when it matches the server's own origin.
TEST(RemoteImagePolicy, HttpsOutsideOrAnythingHttpOnTheServersOwnOrigin)
{
    const QUrl server(QStringLiteral("https://chat.example.net/"));
    struct Case { const char* address; bool allowed; };
    const Case cases[] = {
        {"https://cdn.example.org/a.png", true},
        {"https://chat.example.net/uploads/a.png", true},
        {"http://cdn.example.org/a.png", false},
        {"http://chat.example.net/uploads/a.png", false},          // another origin: the scheme differs
        {"https://user@cdn.example.org/a.png", false},
        {"https:///a.png", false},
        {"file:///C:/Users/a.png", false},
        {"qrc:/images/a.png", false},
        {"data:image/png;base64,iVBORw0KGgo=", false},
        {"\\\\fileserver\\share\\a.png", false},
        {"//fileserver/share/a.png", false},
        {"https://127.0.0.1/a.png", false},
        {"https://10.0.0.4/a.png", false},
        {"https://[::1]/a.png", false},
        {"javascript:alert(1)", false},
    };
    // The address is printed with a failure because all rows share this assertion; EXPECT lets the
    // remaining rows run.
    for (const Case& c : cases)
        EXPECT_EQ(QvRemoteImagePolicy::allows(QString::fromUtf8(c.address), server), c.allowed) << c.address;

    // A loopback server (the stand-in) may serve its own images over plain http.
    const QUrl local(QStringLiteral("http://127.0.0.1:8080/"));
    EXPECT_TRUE(QvRemoteImagePolicy::allows(QStringLiteral("http://127.0.0.1:8080/uploads/a.png"), local));
    // Only the port differs (9090 against 8080), which is enough to make it another origin.
    EXPECT_FALSE(QvRemoteImagePolicy::allows(QStringLiteral("http://127.0.0.1:9090/uploads/a.png"), local));
}

} // namespace
