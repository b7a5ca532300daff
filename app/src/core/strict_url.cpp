#include "core/strict_url.h"

#include <QHostAddress>
#include <QStringList>

namespace qv {

namespace {

bool isHex(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Characters an encoded address may hold: unreserved, reserved (gen-delims and sub-delims), and '%'
// starting an escape.
bool isFullyEncoded(const QString& text)
{
    static const QString allowed = QStringLiteral(
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~:/?#[]@!$&'()*+,;=");
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'%') {
            if (i + 2 >= text.size() || !isHex(text.at(i + 1)) || !isHex(text.at(i + 2))) {
                return false;
            }
            i += 2;
            continue;
        }
        if (!allowed.contains(c)) {
            return false;
        }
    }
    return true;
}

bool hasHost(const QUrl& url)
{
    return !url.host(QUrl::FullyEncoded).isEmpty();
}

} // namespace

std::optional<QUrl> parseStrictUrl(const QString& text)
{
    if (text.isEmpty() || !isFullyEncoded(text)) {
        return std::nullopt;
    }
    QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.scheme().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    if ((scheme == u"http" || scheme == u"https") && !hasHost(url)) {
        return std::nullopt;
    }
    url.setScheme(scheme);
    if (hasHost(url)) {
        url.setHost(url.host(QUrl::FullyEncoded).toLower(), QUrl::StrictMode);
    }
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool isHttpsUrl(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(u"https", Qt::CaseInsensitive) == 0 && hasHost(url);
}

bool isHttpUrl(const QUrl& url)
{
    return url.isValid() && url.scheme().compare(u"http", Qt::CaseInsensitive) == 0 && hasHost(url);
}

bool hasUserInfo(const QUrl& url)
{
    return !url.userName(QUrl::FullyEncoded).isEmpty() || !url.password(QUrl::FullyEncoded).isEmpty();
}

bool hasExplicitPort(const QUrl& url)
{
    return url.port() != -1;
}

bool isLoopbackHost(const QString& host)
{
    QString h = host;
    if (h.endsWith(u'.')) {
        h.chop(1);
    }
    if (h.compare(u"localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    // IPv4: exactly four decimal parts 0–255 without leading zeros, first part 127.
    const QStringList parts = h.split(u'.');
    if (parts.size() == 4) {
        for (const auto& part : parts) {
            if (part.isEmpty() || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0'))) {
                return false;
            }
            for (const QChar c : part) {
                if (c < u'0' || c > u'9') {
                    return false;
                }
            }
            if (part.toInt() > 255) {
                return false;
            }
        }
        return parts.first() == u"127";
    }
    if (h.startsWith(u'[') && h.endsWith(u']')) {
        h = h.mid(1, h.size() - 2);
    }
    if (!h.contains(u':')) {
        return false;
    }
    QHostAddress address;
    return address.setAddress(h) && address.protocol() == QAbstractSocket::IPv6Protocol
        && address == QHostAddress(QHostAddress::LocalHostIPv6);
}

} // namespace qv
