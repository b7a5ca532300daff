#pragma once

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// One cookie as the server set it, with the attributes kept on disk. Parsed from and written to the
// Set-Cookie form by our own code so that Max-Age stays a relative value (its expiry counts from the
// creation time stored next to it).
struct SessionCookie
{
    QString name;
    QString value;
    std::optional<QDateTime> expires;  // UTC, whole seconds
    std::optional<qint64> maxAge;      // seconds
    QString domain;                    // as given (a leading dot kept); empty when the cookie has none
    QString path;                      // empty when the cookie has none
    bool secure = false;
    bool httpOnly = false;
    QString sameSite;

    bool hasDomain() const { return !domain.isEmpty(); }
    bool isPersistent() const { return expires.has_value() || maxAge.has_value(); }
    // The domain without its leading dot, lower case.
    QString bareDomain() const;

    // One Set-Cookie header value; none when it has no name=value pair, an empty name, or control
    // characters in the name or value. Unknown or malformed attributes are ignored.
    static std::optional<SessionCookie> parse(const QString& setCookie);
    // name=value followed by the attributes present, in the order Expires, Max-Age, Domain, Path,
    // Secure, HttpOnly, SameSite.
    QString toSetCookie() const;
    // The name=value pair of a Cookie request header.
    QString toRequestPair() const { return name + QLatin1Char('=') + value; }

    bool operator==(const SessionCookie&) const = default;
};

// A cookie as the jar keeps it: the cookie and its creation time in whole seconds since 1970 (UTC).
struct StoredCookie
{
    SessionCookie cookie;
    qint64 creationSeconds = 0;

    // A stored creation time may lie this far after now (a clock set back since); later ones are refused.
    static constexpr qint64 creationSlackSeconds = 24 * 3600;

    // The Set-Cookie form followed by ";_crt=" and the creation time.
    QString toStored() const;
    // None when the text is no cookie or its creation time lies before 1970 or after now plus the slack.
    static std::optional<StoredCookie> fromStored(const QString& text, qint64 nowSeconds);
    // Max-Age below 1, or Max-Age seconds since creation, or Expires not later than now; session cookies never.
    bool expired(qint64 nowSeconds) const;
};

// The date forms servers send in Expires (RFC 6265 cookie-date); none when unreadable.
std::optional<QDateTime> parseCookieDate(const QString& text);
QString formatCookieDate(const QDateTime& utc);

// Cookie matching rules: a host domain-matches a domain when equal or when it ends with "." + domain
// (never for an IP address); a request path matches a cookie path when equal, or the cookie path is "/"
// or a prefix of it ending at a "/".
bool cookieDomainMatches(const QString& host, const QString& domain);
bool cookiePathMatches(const QString& requestPath, const QString& cookiePath);
// The default path of a cookie set without Path: the request path without its last segment, "/" when empty.
QString defaultCookiePath(const QUrl& url);
