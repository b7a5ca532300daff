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

namespace {

bool isLocalIpv4(quint32 a)
{
    struct Range {
        quint32 base;
        int bits;
    };
    static const Range ranges[] = {
        {0x00000000, 8},  // this network
        {0x0A000000, 8},  // private
        {0x64400000, 10}, // shared address space
        {0x7F000000, 8},  // loopback
        {0xA9FE0000, 16}, // link-local
        {0xAC100000, 12}, // private
        {0xC0000000, 24}, // protocol assignments
        {0xC0A80000, 16}, // private
        {0xC6120000, 15}, // benchmarking
        {0xE0000000, 3},  // multicast, reserved, broadcast
    };
    for (const Range& range : ranges) {
        const quint32 mask = ~quint32(0) << (32 - range.bits);
        if ((a & mask) == range.base) {
            return true;
        }
    }
    return false;
}

} // namespace

bool sameOrigin(const QUrl& a, const QUrl& b)
{
    const auto port = [](const QUrl& url) {
        const QString scheme = url.scheme().toLower();
        return url.port(scheme == u"https" ? 443 : scheme == u"http" ? 80 : -1);
    };
    return a.scheme().compare(b.scheme(), Qt::CaseInsensitive) == 0
        && a.host().compare(b.host(), Qt::CaseInsensitive) == 0 && port(a) == port(b);
}

bool isLocalNetworkHost(const QString& host)
{
    QString h = host.toLower();
    if (h.endsWith(u'.')) {
        h.chop(1);
    }
    if (h.isEmpty() || h == u"localhost" || h.endsWith(u".localhost")) {
        return true;
    }
    if (h.startsWith(u'[') && h.endsWith(u']')) {
        h = h.mid(1, h.size() - 2);
    }
    if (h.contains(u':')) {
        QHostAddress address;
        if (!address.setAddress(h) || address.protocol() != QAbstractSocket::IPv6Protocol) {
            return true;
        }
        bool mapped = false;
        const quint32 v4 = address.toIPv4Address(&mapped);
        if (mapped) {
            return isLocalIpv4(v4);
        }
        const Q_IPV6ADDR bytes = address.toIPv6Address();
        // Translation prefixes carry an IPv4 address inside the IPv6 one, and a gateway on the way turns
        // them back into it: NAT64 (64:ff9b::/96) in the last four bytes, 6to4 (2002::/16) in bytes 2–5.
        const auto ipv4At = [&bytes](int first) {
            return (quint32(bytes[first]) << 24) | (quint32(bytes[first + 1]) << 16)
                | (quint32(bytes[first + 2]) << 8) | quint32(bytes[first + 3]);
        };
        static const quint8 nat64Prefix[12] = {0x00, 0x64, 0xff, 0x9b, 0, 0, 0, 0, 0, 0, 0, 0};
        bool nat64 = true;
        for (int i = 0; i < 12; ++i) {
            nat64 = nat64 && bytes[i] == nat64Prefix[i];
        }
        if (nat64) {
            return isLocalIpv4(ipv4At(12));
        }
        if (bytes[0] == 0x20 && bytes[1] == 0x02) {
            return isLocalIpv4(ipv4At(2));
        }
        const bool unspecified = address == QHostAddress(QHostAddress::AnyIPv6);
        const bool uniqueLocal = (bytes[0] & 0xFE) == 0xFC;
        const bool linkOrSiteLocal = bytes[0] == 0xFE && (bytes[1] & 0x80) == 0x80;
        const bool multicast = bytes[0] == 0xFF;
        return unspecified || address.isLoopback() || uniqueLocal || linkOrSiteLocal || multicast;
    }
    // Top-level domains never begin with a digit: such a host is a number, read as an IPv4 address.
    const QString last = h.section(u'.', -1);
    if (last.isEmpty() || !last.front().isDigit()) {
        return false;
    }
    const QStringList parts = h.split(u'.');
    if (parts.size() != 4) {
        return true;
    }
    quint32 value = 0;
    for (const QString& part : parts) {
        bool ok = false;
        const uint number = part.toUInt(&ok, 10);
        if (!ok || number > 255 || part.size() > 3 || (part.size() > 1 && part.startsWith(u'0'))) {
            return true;
        }
        value = (value << 8) | number;
    }
    return isLocalIpv4(value);
}

} // namespace qv
