/*
 * Reads invitation codes out of text and links, and builds the link that shares a server
 * invitation. Server codes have 6 to 32 characters and study codes 64 lowercase hex digits, so no
 * text can be both. Server links go through a strict URL parse and then checks on the raw text,
 * while study links are matched by one pattern. Sharing uses parseServerInvite to verify a row's
 * own link, and otherwise builds one from the code.
 */
#include "state/invitation_links.h"

#include "core/strict_url.h"
#include "core/whole_match.h"

#include <QRegularExpression>
#include <QUrlQuery>

#ifndef QUORVANE_WEBSITE_HOST
#define QUORVANE_WEBSITE_HOST "quorvane.example"
#endif
#ifndef QUORVANE_INVITE_HOST
#define QUORVANE_INVITE_HOST "invite.quorvane.example"
#endif

namespace qv::invites {

QString webHost()
{
    return QStringLiteral(QUORVANE_WEBSITE_HOST).toLower();
}

QString invitationHost()
{
    return QStringLiteral(QUORVANE_INVITE_HOST).toLower();
}

} // namespace qv::invites

namespace {

using qv::invites::invitationHost;
using qv::invites::kMaxLinkLength;
using qv::invites::webHost;

const QString codePattern = QStringLiteral("[A-Za-z0-9_-]{6,32}");
const QString studyPattern = QStringLiteral("[a-f0-9]{64}");

bool isInvitationCode(const QString& text)
{
    static const QRegularExpression code = qv::wholeRegex(codePattern);
    return qv::wholeMatch(code, text);
}

bool isStudyCode(const QString& text)
{
    static const QRegularExpression study = qv::wholeRegex(studyPattern);
    return qv::wholeMatch(study, text);
}

// Links never carry percent-encoding, backslashes or dot segments.
bool hasForbiddenSequence(const QString& text)
{
    return text.contains(u'%') || text.contains(u'\\') || text.contains(QLatin1String("/../")) ||
           text.contains(QLatin1String("/./"));
}

bool isWebHost(const QString& host)
{
    return host == webHost() || host == QStringLiteral("www.") + webHost();
}

// "/" and an invitation code → the code.
std::optional<QString> codeOfPath(const QString& path, const QString& prefix)
{
    if (!path.startsWith(prefix))
        return std::nullopt;
    const QString code = path.mid(prefix.size());
    // With the prefix "/invite/", "/invite/abc123" gives "abc123"; a further slash, as in a study
    // path, falls outside the code's alphabet.
    if (!isInvitationCode(code))
        return std::nullopt;
    return code;
}

} // namespace

std::optional<QString> parseServerInvite(const QString& text, bool allowCode)
{
    const QString t = text.trimmed();
    // A bare code is no URL, so it is tried before the parse.
    if (allowCode && isInvitationCode(t))
        return t;
    if (t.size() > kMaxLinkLength)
        return std::nullopt;
    const std::optional<QUrl> parsed = qv::parseStrictUrl(t);
    if (!parsed)
        return std::nullopt;
    const QUrl& url = *parsed;
    if (url.hasFragment() || qv::hasUserInfo(url) || hasForbiddenSequence(t))
        return std::nullopt;
    const QString path = url.path(QUrl::FullyEncoded);
    if (url.scheme() == u"quorvane") {
        // The authority includes any port or user information, so only the bare word passes; a
        // path of "/abc123" then gives "abc123".
        if (url.authority(QUrl::FullyEncoded) == u"invite" && !url.hasQuery())
            return codeOfPath(path, QStringLiteral("/"));
        return std::nullopt;
    }
    // Only the service's own https hosts, written without a port or user information. The strict parse
    // admits plain ASCII only, so comparing without case folds no other character onto a host's.
    if (url.scheme() != u"https")
        return std::nullopt;
    const QString lowered = t.toLower();
    // Tested on the raw text because the slash must follow the host directly: even ":443", the
    // scheme's default port, is refused.
    const bool onServiceHost = lowered.startsWith(QStringLiteral("https://%1/").arg(webHost())) ||
                               lowered.startsWith(QStringLiteral("https://www.%1/").arg(webHost())) ||
                               lowered.startsWith(QStringLiteral("https://%1/").arg(invitationHost()));
    if (!onServiceHost)
        return std::nullopt;
    const QString authority = url.authority(QUrl::FullyEncoded).toLower();
    if (authority == invitationHost()) {
        if (url.hasQuery())
            return std::nullopt;
        return codeOfPath(path, QStringLiteral("/"));
    }
    if (!isWebHost(authority))
        return std::nullopt;
    if (!url.hasQuery())
        return codeOfPath(path, QStringLiteral("/invite/"));
    // Compared with case, so "/App.html" ends here although the pattern below ignores case.
    if (path != u"/app.html")
        return std::nullopt;
    // The host and the "invite" key may come in capitals; the code is taken as written.
    const QRegularExpression page = qv::wholeRegex(
        QStringLiteral("https://(?:www\\.)?%1/app\\.html\\?invite=(%2)")
            .arg(QRegularExpression::escape(webHost()), codePattern),
        QRegularExpression::CaseInsensitiveOption);
    // The whole text has to match, so a query of "invite=abc123" gives the code while
    // "invite=abc123&x=1" gives none.
    const QRegularExpressionMatch match = qv::wholeMatchResult(page, t);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

std::optional<QString> parseStudyInvite(const QString& text, bool allowCode)
{
    const QString t = text.trimmed();
    if (allowCode && isStudyCode(t))
        return t;
    if (t.size() > kMaxLinkLength || hasForbiddenSequence(t))
        return std::nullopt;
    // Compared with case: the hosts as configured, the paths and the code as the service writes them.
    const QString web = QRegularExpression::escape(webHost());
    // The link forms share one capture group, the code; the other groups do not capture, so
    // captured(1) holds for each form. The hosts are escaped so that their dots match only dots.
    const QRegularExpression links = qv::wholeRegex(
        QStringLiteral("(?:https://%1/study/|https://(?:www\\.)?%2/invite/study/|quorvane://study/|"
                       "https://(?:www\\.)?%2/app\\.html\\?(?:study_invite|invite_code)=)(%3)")
            .arg(QRegularExpression::escape(invitationHost()), web, studyPattern));
    const QRegularExpressionMatch match = qv::wholeMatchResult(links, t);
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1);
}

bool isNativeInviteToken(const QString& text)
{
    static const QString studyPrefix = QStringLiteral("study:");
    // A colon is outside the server code's alphabet, so the prefix tells the two kinds apart. A
    // study code without it is refused, being longer than 32 characters.
    if (text.startsWith(studyPrefix))
        return isStudyCode(text.mid(studyPrefix.size()));
    return isInvitationCode(text);
}

namespace {

// The row's own link, when it is a valid invitation link for `code`.
std::optional<QUrl> ownShareLink(const QUrl& baseUri, const qv::Json& url, const QString& code)
{
    if (!url.is_string())
        return std::nullopt;
    const QString raw = QString::fromStdString(url.get<std::string>());
    if (raw.size() > kMaxLinkLength || raw.trimmed().isEmpty())
        return std::nullopt;
    const QString v = raw.trimmed();
    const QUrl u(v, QUrl::StrictMode);
    if (!u.isValid())
        return std::nullopt;
    if (!u.scheme().isEmpty()) {
        // A link that parses to no code, or to a different one, does not compare equal.
        if (u.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && parseServerInvite(v) == code)
            return u;
        return std::nullopt;
    }
    const QStringList segments = u.path(QUrl::FullyEncoded).split(u'/');
    // Segments are checked here because resolving removes dot segments, and a trailing ".." has no
    // slash after it for hasForbiddenSequence to find.
    const bool dotSegment = segments.contains(QStringLiteral(".")) || segments.contains(QStringLiteral(".."));
    if (v.startsWith(QLatin1String("//")) || !u.authority().isEmpty() || v.startsWith(QLatin1String("./")) || v.startsWith(QLatin1String("../")) ||
        dotSegment || hasForbiddenSequence(v))
        return std::nullopt;
    const QUrl resolved = baseUri.resolved(u);
    // The resolved link must read back to the same code, so a relative link is used only when the
    // base is one parseServerInvite accepts links from.
    if (qv::sameOrigin(resolved, baseUri) && parseServerInvite(resolved.toString(QUrl::FullyEncoded)) == code)
        return resolved;
    return std::nullopt;
}

} // namespace

std::optional<QUrl> qvServerInviteShareUri(const QUrl& baseUri, const qv::Json& row)
{
    if (!row.is_object())
        return std::nullopt;
    const auto code = row.find("code");
    if (code == row.end() || !code->is_string())
        return std::nullopt;
    const QString codeText = QString::fromStdString(code->get<std::string>());
    if (!isInvitationCode(codeText))
        return std::nullopt;
    // A row link that is absent or refused is no failure: the code alone is enough to build one
    // below.
    if (const auto url = row.find("url"); url != row.end()) {
        if (std::optional<QUrl> own = ownShareLink(baseUri, *url, codeText))
            return own;
    }
    // Resolved against the base's directory: a base path of "/x/" gives "/x/app.html", while "/x"
    // gives "/app.html". The code's alphabet needs no escaping in a query.
    QUrl page = baseUri.resolved(QUrl(QStringLiteral("app.html")));
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("invite"), codeText);
    page.setQuery(query);
    return page;
}
