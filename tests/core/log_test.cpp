/*
 * Checks how log text is masked: each case gives a line and the exact text that must be left of
 * it. redact masks secret values and local paths, and redactDiagnostic also replaces whole web
 * addresses. Expected outputs are compared in full, so a case fails when too much is masked as
 * well as when too little is.
 */
#include "core/log.h"

#include <gtest/gtest.h>

namespace qv {
namespace {

TEST(Redact, SecretsNeverSurvive)
{
    struct Case {
        QString in;
        QString out;
    };
    // How far the mask reaches depends on the form. A header loses everything up to the line end,
    // a form or query value ends at the next &, and a JSON value ends with its string or number.
    // An escaped quote does not end the string, and the number 12345 comes back as a quoted
    // placeholder, so the JSON stays well formed.
    const Case cases[] = {
        {"Cookie: session=abc; XSRF-TOKEN=t1", "Cookie: [masqué]"},
        {"set-cookie: quorvane_session=s3cr3t; Path=/; HttpOnly", "set-cookie: [masqué]"},
        {"Authorization: Bearer eyJhbGciOi.x.y", "Authorization: [masqué]"},
        {"X-CSRF-TOKEN: abc123\nnext line", "X-CSRF-TOKEN: [masqué]\nnext line"},
        {"sent with bearer abc.def", "sent with bearer [masqué]"},
        {R"({"email":"a@b.example","password":"hunter2","remember":true})",
         R"({"email":"a@b.example","password":"[masqué]","remember":true})"},
        {R"({"csrfToken": "x\"y", "count": 3})", R"({"csrfToken": "[masqué]", "count": 3})"},
        {R"({"ticket":12345,"nonce":"n-1","room_id":7})", R"({"ticket":"[masqué]","nonce":"[masqué]","room_id":7})"},
        {"POST /login _token=abc&password=p%40ss&name=bob", "POST /login _token=[masqué]&password=[masqué]&name=bob"},
        {"/call?ticket=T1&room=5", "/call?ticket=[masqué]&room=5"},
        {"password: hunter2, next", "password: [masqué], next"},
        {"a=ice-ufrag:F7gI\na=ice-pwd:x9Kp2\na=rtpmap:111 opus/48000/2",
         "a=ice-ufrag:[masqué]\na=ice-pwd:[masqué]\na=rtpmap:111 opus/48000/2"},
        {R"({"turn":{"username":"1700:u1","credential":"c2VjcmV0"}})",
         R"({"turn":{"username":"1700:u1","credential":"[masqué]"}})"},
        {"nothing to hide here: room 7", "nothing to hide here: room 7"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redact(c.in), c.out) << c.in.toStdString();
    }
}

TEST(Redact, PathsBecomePlaceholders)
{
    struct Case {
        QString in;
        QString log;        // redact()
        QString diagnostic; // redactDiagnostic()
    };
    // A path runs on over spaces up to a quote, an angle bracket or the line end. In the GET case
    // redact therefore takes " failed" along with /home/x, while redactDiagnostic replaces the
    // address as a unit and keeps that word. /var/lib/x is left alone by both.
    const Case cases[] = {
        {R"(cannot open C:\Users\ana\AppData\x.json)", "cannot open [chemin local]", "cannot open [chemin local]"},
        {R"(share \\server\data\f.txt" next)", R"(share [chemin réseau]" next)", R"(share [chemin réseau]" next)"},
        {"read /home/ana/.config/q.json\nok", "read [chemin local]\nok", "read [chemin local]\nok"},
        {"<d:/tmp/x> done", "<[chemin local]> done", "<[chemin local]> done"},
        {"GET https://quorvane.example/home/x failed", "GET https://quorvane.example[chemin local]",
         "GET [adresse du serveur] failed"},
        {"see http://10.0.0.2:8080/a?b=1 now", "see http://10.0.0.2:8080/a?b=1 now", "see [adresse du serveur] now"},
        {"/var/lib/x stays", "/var/lib/x stays", "/var/lib/x stays"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(redact(c.in), c.log) << c.in.toStdString();
        EXPECT_EQ(redactDiagnostic(c.in), c.diagnostic) << c.in.toStdString();
    }
}

TEST(Redact, CategoriesPerArea)
{
    // The category name is what a message handler receives as context, so it is pinned as exact
    // text.
    EXPECT_STREQ(lcApi().categoryName(), "quorvane.api");
    EXPECT_STREQ(lcStandin().categoryName(), "quorvane.standin");
}

} // namespace
} // namespace qv
