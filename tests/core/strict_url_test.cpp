/*
 * Checks the strict address parser and the predicates that judge a parsed address or a bare host.
 * parseStrictUrl gives an optional that is empty on refusal, and the scheme, port, user info and
 * origin checks take the QUrl it holds. The two host checks take plain text and differ in how they
 * read it: the loopback check accepts only full, ordinary spellings, while the local network check
 * also understands short, octal, hexadecimal and single-number IPv4 forms.
 */
#include "core/strict_url.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(StrictUrl, AcceptsOnlyFullyEncodedAbsoluteAddresses)
{
    struct Case {
        QString in;
        const char* out; // nullptr: refused
    };
    // Scheme and host come out in lower case, while the path and existing percent escapes stay as
    // written. Input is refused rather than repaired: a space, a line break, a raw é or an
    // incomplete escape such as %4 ends in nullptr, as does port 99999, which is above 65535.
    const Case cases[] = {
        {"https://example.com/a?b=c#d", "https://example.com/a?b=c#d"},
        {"HTTPS://Example.COM/Path", "https://example.com/Path"}, // path keeps its case
        {"https://example.com/%C3%A9", "https://example.com/%C3%A9"},
        {"http://127.0.0.1:8765/", "http://127.0.0.1:8765/"},
        {"https://[::1]:8080/x", "https://[::1]:8080/x"},
        {"https://user:pw@example.com/", "https://user:pw@example.com/"},
        {"mailto:someone@example.com", "mailto:someone@example.com"},
        {"https://example.com/a b", nullptr},
        {" https://example.com/", nullptr},
        {"https://example.com/\n", nullptr},
        {"https://example.com/é", nullptr},
        {"https://exa\tmple.com/", nullptr},
        {"https://example.com/%zz", nullptr},
        {"https://example.com/%4", nullptr},
        {"https://example.com/a\\b", nullptr},
        {"https://example.com:99999/", nullptr},
        {"https://", nullptr},
        {"https:///path", nullptr},
        {"http:relative", nullptr},
        {"/relative/path", nullptr},
        {"example.com", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        const auto url = parseStrictUrl(c.in);
        if (c.out == nullptr) {
            // The message reads url only when the expectation fails, which is exactly when it
            // holds a value.
            EXPECT_FALSE(url.has_value()) << c.in.toStdString() << " → " << url->toString().toStdString();
        } else {
            // ASSERT leaves the test on an empty result, so the next line can dereference url.
            ASSERT_TRUE(url.has_value()) << c.in.toStdString();
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.out));
        }
    }
}

TEST(StrictUrl, Predicates)
{
    // Dereferences the optional unchecked, so the texts passed to it must be ones the parser
    // accepts.
    const auto url = [](const char* text) { return *parseStrictUrl(QString::fromUtf8(text)); };
    EXPECT_TRUE(isHttpsUrl(url("HTTPS://example.com/")));
    EXPECT_FALSE(isHttpsUrl(url("http://example.com/")));
    EXPECT_TRUE(isHttpUrl(url("http://example.com/")));
    EXPECT_FALSE(isHttpsUrl(url("mailto:a@example.com")));
    EXPECT_TRUE(hasUserInfo(url("https://user@example.com/")));
    // A password without a user name already counts as user info, whereas an @ in the path does
    // not.
    EXPECT_TRUE(hasUserInfo(url("https://:secret@example.com/")));
    EXPECT_FALSE(hasUserInfo(url("https://example.com/@x")));
    EXPECT_TRUE(hasExplicitPort(url("https://example.com:443/")));
    EXPECT_FALSE(hasExplicitPort(url("https://example.com/")));
    // Port 443 is the default for https, so writing it out leaves the origin unchanged although
    // hasExplicitPort can tell the two apart. The case of the host does not matter either; scheme
    // and port do, as the next two checks show.
    EXPECT_TRUE(sameOrigin(url("https://example.com:443/a"), QUrl(QStringLiteral("https://EXAMPLE.com/b"))));
    EXPECT_FALSE(sameOrigin(url("http://example.com/"), url("https://example.com/")));
    EXPECT_FALSE(sameOrigin(url("http://127.0.0.1:8080/"), url("http://127.0.0.1:8081/")));
}

TEST(StrictUrl, LoopbackHosts)
{
    struct Case {
        const char* host;
        bool loopback;
    };
    const Case cases[] = {
        {"localhost", true},       {"LocalHost", true},       {"localhost.", true},
        {"127.0.0.1", true},       {"127.1.2.3", true},       {"::1", true},
        {"[::1]", true},           {"0:0:0:0:0:0:0:1", true}, {"127.1", false},
        {"0177.0.0.1", false},     {"127.0.0.256", false},    {"128.0.0.1", false},
        {"::2", false},            {"localhost.example", false}, {"127.0.0.1.example", false},
        {"", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLoopbackHost(QString::fromUtf8(c.host)), c.loopback) << c.host;
    }
}

TEST(StrictUrl, LocalNetworkHosts)
{
    struct Case {
        const char* host;
        bool local;
    };
    const Case cases[] = {
        {"cdn.example", false},     {"8.8.8.8", false},          {"172.32.0.1", false},
        {"[2001:db8::1]", false},   {"100.128.0.1", false},      {"1e100.net", false},
        {"localhost", true},        {"media.localhost.", true},  {"127.0.0.1", true},
        {"10.1.2.3", true},         {"172.16.0.1", true},        {"172.31.255.255", true},
        {"192.168.1.1", true},      {"169.254.169.254", true},   {"100.64.0.1", true},
        {"0.0.0.0", true},          {"224.0.0.1", true},         {"255.255.255.255", true},
        {"127.1", true},            {"2130706433", true},        {"0x7f.0.0.1", true},
        {"0177.0.0.1", true},       {"[::1]", true},             {"::", true},
        {"[fe80::1]", true},        {"[fd12:3456::1]", true},    {"[fec0::1]", true},
        {"[ff02::1]", true},        {"[::ffff:192.168.0.1]", true}, {"[::ffff:8.8.8.8]", false},
        // IPv4 addresses carried by NAT64 and 6to4 prefixes are judged as the IPv4 address they reach.
        {"[64:ff9b::7f00:1]", true},        {"[64:ff9b::127.0.0.1]", true},  {"[64:ff9b::a9fe:a9fe]", true},
        {"[64:ff9b::c0a8:101]", true},      {"[64:ff9b::808:808]", false},  
        {"[2002:7f00:1::]", true},          {"[2002:a00:1:1::5]", true},     {"[2002:c0a8:101::1]", true},
        {"[2002:a9fe:a9fe::]", true},       {"[2002:808:808::1]", false},    {"[2003:7f00:1::]", false},
        {"", true},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(isLocalNetworkHost(QString::fromUtf8(c.host)), c.local) << c.host;
    }
}

} // namespace
} // namespace qv
