#pragma once
// Strict address parsing: addresses from outside (the server, a link, a setting) are accepted only when
// fully encoded and valid as a whole; scheme and host compare case-insensitively (they come back lower-cased).
#include <QString>
#include <QUrl>
#include <optional>

namespace qv {

// An absolute address (it has a scheme) whose every character is ASCII and legal where it stands:
// no white space, no control character, no raw non-ASCII text, and '%' only before two hex digits.
// http and https addresses must name a host. The result has its scheme and host in lower case.
std::optional<QUrl> parseStrictUrl(const QString& text);

bool isHttpsUrl(const QUrl& url);  // valid, scheme https, with a host
bool isHttpUrl(const QUrl& url);   // valid, scheme http, with a host
bool hasUserInfo(const QUrl& url); // a user name or a password is present
bool hasExplicitPort(const QUrl& url);
// Same scheme, host (ignoring case) and port, an absent port being the scheme's default (http 80, https 443).
bool sameOrigin(const QUrl& a, const QUrl& b);

// "localhost" (any case, optional final dot), 127.0.0.0/8 written as a plain dotted quad, or ::1
// (with or without brackets).
bool isLoopbackHost(const QString& host);

// A host inside this machine or its local network, or no real host at all: "localhost" and its
// sub-names, loopback, link-local, private, shared, unspecified, multicast and reserved IPv4 and IPv6
// addresses (an IPv4 address mapped into IPv6 or carried by a NAT64 or 6to4 prefix included), and a host
// written as a number in any other form than four decimal parts (resolvers read "127.1" or "2130706433" as IPv4 addresses).
bool isLocalNetworkHost(const QString& host);

} // namespace qv
