// Invitation codes, links and hand-over tokens as the screens and the host channel read them.
#include "state/invitation_links.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using qv::invites::invitationHost;
using qv::invites::webHost;

// The sample codes sit on the limits the cases probe: 6 characters is the shortest server code
// accepted and 32 the longest, as 5 and 33 are refused below. A study code is 16 hexadecimal
// digits repeated four times, 64 in lower case; 63 and 65 are refused.
const QString code6 = QStringLiteral("Ab_-9z");
const QString code32 = QString(32, QLatin1Char('K'));
const QString study = QStringLiteral("0123456789abcdef").repeated(4);

// The rest is appended untouched, so the caller gives its own leading slash. The host is asked
// from webHost() and not spelled out, so the cases follow it when it changes.
QString web(const QString& rest)
{
    return QStringLiteral("https://") + webHost() + rest;
}

QString inviteLink(const QString& rest)
{
    return QStringLiteral("https://") + invitationHost() + rest;
}

std::optional<QString> some(const QString& text)
{
    return text;
}

// An empty expected value means that the text must be refused, not that it yields an empty code.
struct Case {
    QString text;
    std::optional<QString> expected;
};

} // namespace

// Goes through parseServerInvite twice: first with its default arguments, where only links count,
// then with the second argument true, where a bare code counts too.
TEST(InvitationLinks, ServerInviteLinksAndCodes)
{
    const std::optional<QString> none;
    // Only the host is put in capitals; the scheme stays in lower case, so the row that uses this
    // tests the host and the query key alone.
    const QString upperHost = QStringLiteral("https://") + webHost().toUpper();
    const std::vector<Case> cases{
        // The four link forms, 6- and 32-character codes, and the www. form of the web host.
        {QStringLiteral("quorvane://invite/") + code6, code6},
        {inviteLink(QStringLiteral("/") + code32), code32},
        {web(QStringLiteral("/invite/") + code6), code6},
        {QStringLiteral("https://www.") + webHost() + QStringLiteral("/invite/") + code6, code6},
        {web(QStringLiteral("/app.html?invite=") + code6), code6},
        {QStringLiteral("  ") + inviteLink(QStringLiteral("/") + code6) + QStringLiteral("\n"), code6},
        // Host and key in capitals pass; the page's path in capitals does not; the code keeps its case.
        {upperHost + QStringLiteral("/app.html?INVITE=") + code6, code6},
        {web(QStringLiteral("/APP.HTML?invite=") + code6), none},
        // Codes of 5 and 33 characters, a dot or a space inside.
        {inviteLink(QStringLiteral("/abcde")), none},
        {inviteLink(QStringLiteral("/") + QString(33, QLatin1Char('a'))), none},
        {web(QStringLiteral("/invite/abc.def")), none},
        {QStringLiteral("quorvane://invite/abc def"), none},
        // A path on the wrong host.
        {inviteLink(QStringLiteral("/invite/") + code6), none},
        {web(QStringLiteral("/") + code6), none},
        // Trailing slash, fragment, percent-encoding, port, user information, extra query, other scheme.
        {inviteLink(QStringLiteral("/") + code6 + QStringLiteral("/")), none},
        {inviteLink(QStringLiteral("/") + code6 + QStringLiteral("#x")), none},
        {web(QStringLiteral("/invite/%41bcdefg")), none},
        {QStringLiteral("https://") + invitationHost() + QStringLiteral(":443/") + code6, none},
        {QStringLiteral("https://me@") + invitationHost() + QStringLiteral("/") + code6, none},
        {web(QStringLiteral("/app.html?invite=") + code6 + QStringLiteral("&x=1")), none},
        {web(QStringLiteral("/app.html?invite=") + code6 + QStringLiteral("&")), none},
        {QStringLiteral("http://") + invitationHost() + QStringLiteral("/") + code6, none},
        {QStringLiteral("quorvane://invite/") + code6 + QStringLiteral("?a=b"), none},
        {QStringLiteral("quorvane://other/") + code6, none},
        {QStringLiteral("https://evil.example/") + code6, none},
        {QStringLiteral("https://") + invitationHost() + QStringLiteral(".evil.example/") + code6, none},
        {web(QStringLiteral("/x/../invite/") + code6), none},
        {web(QStringLiteral("/invite\\") + code6), none},
        // Without codes allowed, a bare code is not a link.
        {code6, none},
        {web(QStringLiteral("/invite/") + code6 + QString(2048, QLatin1Char('a'))), none},
    };
    // EXPECT_EQ lets the loop go on after a failed row, and the text printed with it tells which
    // link failed.
    for (const Case& c : cases)
        EXPECT_EQ(parseServerInvite(c.text), c.expected) << c.text.toStdString();

    // With bare codes allowed, the blanks around one are still trimmed and the length limits still
    // hold.
    EXPECT_EQ(parseServerInvite(QStringLiteral("  ") + code6 + QStringLiteral(" "), true), some(code6));
    EXPECT_EQ(parseServerInvite(code32, true), some(code32));
    EXPECT_EQ(parseServerInvite(QStringLiteral("abcde"), true), none);
    EXPECT_EQ(parseServerInvite(QString(33, QLatin1Char('a')), true), none);
}

// The study parser shares its hosts with the server parser but reads other paths and the query
// keys study_invite and invite_code, so a study code under the server key invite gives nothing.
TEST(InvitationLinks, StudyInviteLinksAndCodes)
{
    const std::optional<QString> none;
    // Position 10 of the sample holds the digit a, so this copy keeps the right length and is
    // still hexadecimal; only the upper-case A can cause its refusal.
    QString upperDigit = study;
    upperDigit[10] = QLatin1Char('A');
    const std::vector<Case> cases{
        {inviteLink(QStringLiteral("/study/") + study), study},
        {web(QStringLiteral("/invite/study/") + study), study},
        {QStringLiteral("https://www.") + webHost() + QStringLiteral("/invite/study/") + study, study},
        {QStringLiteral("quorvane://study/") + study, study},
        {web(QStringLiteral("/app.html?study_invite=") + study), study},
        {QStringLiteral(" ") + web(QStringLiteral("/app.html?invite_code=") + study) + QStringLiteral(" "), study},
        // Compared with case: a host in capitals or an upper-case digit gives none.
        {QStringLiteral("https://") + invitationHost().toUpper() + QStringLiteral("/study/") + study, none},
        {QStringLiteral("quorvane://study/") + upperDigit, none},
        {QStringLiteral("quorvane://study/") + study.left(63), none},
        {QStringLiteral("quorvane://study/") + study + QStringLiteral("0"), none},
        {web(QStringLiteral("/app.html?invite=") + study), none},
        {web(QStringLiteral("/invite/study/") + study + QStringLiteral("/")), none},
        {study, none},
    };
    for (const Case& c : cases)
        EXPECT_EQ(parseStudyInvite(c.text), c.expected) << c.text.toStdString();

    // Allowing bare codes trims a tab as well as a space but does not relax the rule on case.
    EXPECT_EQ(parseStudyInvite(QStringLiteral("\t") + study + QStringLiteral(" "), true), some(study));
    EXPECT_EQ(parseStudyInvite(upperDigit, true), none);
}

// isNativeInviteToken only answers yes or no and hands no cleaned text back, so a token must
// already be in its exact form: a bare server code, or the prefix study: followed by the 64
// digits.
TEST(InvitationLinks, HandOverTokens)
{
    EXPECT_TRUE(isNativeInviteToken(code6));
    EXPECT_TRUE(isNativeInviteToken(code32));
    EXPECT_TRUE(isNativeInviteToken(QStringLiteral("study:") + study));
    // Blanks are not trimmed here, unlike in the two parsers: a leading space or a final line feed
    // is enough for a refusal. The prefix and the digits are both compared with case.
    for (const QString& text : {QStringLiteral("abcde"), QString(33, QLatin1Char('a')), QStringLiteral(" ") + code6,
                                code6 + QStringLiteral("\n"), QStringLiteral("study:") + study.left(63),
                                QStringLiteral("study:") + study.toUpper(), study + QStringLiteral("!"),
                                QStringLiteral("STUDY:") + study})
        EXPECT_FALSE(isNativeInviteToken(text)) << text.toStdString();
}

// Three results are possible: the row's own link when it leads to the row's code, the application
// page with that code when the link is absent or unfit, and nothing when the code itself is not
// valid.
TEST(InvitationLinks, ShareLinkIsTheRowsOwnLinkOnlyWhenItInvitesToTheSameCode)
{
    // The base ends in a slash, so a relative link is resolved beside it: invite/Ab_-9z becomes
    // /invite/Ab_-9z on the web host.
    const QUrl base(web(QStringLiteral("/")));
    const QUrl fallback(web(QStringLiteral("/app.html?invite=") + code6));
    const QString own = inviteLink(QStringLiteral("/") + code6);
    struct ShareCase {
        qv::Json row;
        std::optional<QUrl> expected;
    };
    // Without a url argument the key is left out of the row altogether, so an absent link is
    // tested apart from a blank one or one of the wrong type.
    const auto row = [](const QString& code, std::optional<qv::Json> url = std::nullopt) {
        qv::Json r = {{"code", code.toStdString()}};
        if (url)
            r["url"] = *url;
        return r;
    };
    const auto text = [](const QString& s) { return qv::Json(s.toStdString()); };
    // The code must be text: the number 123456 has six digits yet gives no link, and neither does
    // a row without a code.
    const std::vector<ShareCase> cases{
        {row(code6), fallback},
        {row(code6, text(own)), QUrl(own)},
        {row(code6, text(QStringLiteral("  ") + own + QStringLiteral(" "))), QUrl(own)},
        {row(code6, text(QStringLiteral("/app.html?invite=") + code6)), fallback},
        {row(code6, text(QStringLiteral("invite/") + code6)), QUrl(web(QStringLiteral("/invite/") + code6))},
        // Another code, a link too long, blank, not text, or not https: the application page instead.
        {row(code6, text(inviteLink(QStringLiteral("/Other_1")))), fallback},
        {row(code6, text(own + QStringLiteral("?") + QString(2048, QLatin1Char('a')))), fallback},
        {row(code6, text(QStringLiteral("   "))), fallback},
        {row(code6, qv::Json(7)), fallback},
        {row(code6, text(QStringLiteral("quorvane://invite/") + code6)), fallback},
        // Relative forms that could leave the page: a host without scheme, dot segments, another origin.
        {row(code6, text(invitationHost() + QStringLiteral("/") + code6)), fallback},
        {row(code6, text(QStringLiteral("./invite/") + code6)), fallback},
        {row(code6, text(QStringLiteral("../invite/") + code6)), fallback},
        {row(code6, text(QStringLiteral("x/../invite/") + code6)), fallback},
        {row(code6, text(QStringLiteral("//") + invitationHost() + QStringLiteral("/") + code6)), fallback},
        // A code that is not an invitation code gives nothing, whatever the link.
        {row(QStringLiteral("abcde"), text(inviteLink(QStringLiteral("/abcde")))), std::nullopt},
        {qv::Json{{"code", 123456}}, std::nullopt},
        {qv::Json::object(), std::nullopt},
    };
    for (const ShareCase& c : cases)
        EXPECT_EQ(qvServerInviteShareUri(base, c.row), c.expected) << qv::dumpJson(c.row).toStdString();

    // The fallback keeps the server's path: the application page sits beside the base address.
    EXPECT_EQ(qvServerInviteShareUri(QUrl(web(QStringLiteral("/web/"))), row(code6)),
              std::optional<QUrl>(QUrl(web(QStringLiteral("/web/app.html?invite=") + code6))));
}
