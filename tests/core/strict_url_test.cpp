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
            EXPECT_FALSE(url.has_value()) << c.in.toStdString() << " → " << url->toString().toStdString();
        } else {
            ASSERT_TRUE(url.has_value()) << c.in.toStdString();
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.out));
        }
    }
}

TEST(StrictUrl, Predicates)
{
    const auto url = [](const char* text) { return *parseStrictUrl(QString::fromUtf8(text)); };
    EXPECT_TRUE(isHttpsUrl(url("HTTPS://example.com/")));
    EXPECT_FALSE(isHttpsUrl(url("http://example.com/")));
    EXPECT_TRUE(isHttpUrl(url("http://example.com/")));
    EXPECT_FALSE(isHttpsUrl(url("mailto:a@example.com")));
    EXPECT_TRUE(hasUserInfo(url("https://user@example.com/")));
    EXPECT_TRUE(hasUserInfo(url("https://:secret@example.com/")));
    EXPECT_FALSE(hasUserInfo(url("https://example.com/@x")));
    EXPECT_TRUE(hasExplicitPort(url("https://example.com:443/")));
    EXPECT_FALSE(hasExplicitPort(url("https://example.com/")));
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

} // namespace
} // namespace qv
