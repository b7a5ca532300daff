// Set-Cookie values from a server and the stored form of one cookie: what parses is written back and
// parses to the same cookie (the jar's files must not change a cookie), a stored creation time lies between
// 1970 and the reading time's slack, and the expiry rule holds at any time without overflow.
#include "fuzz_check.h"

#include "services/api/session_cookie.h"

#include <QString>
#include <QUrl>

#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));

    if (const auto cookie = SessionCookie::parse(text)) {
        const auto again = SessionCookie::parse(cookie->toSetCookie());
        check(again.has_value() && *again == *cookie);
    }
    // The jar reads its file at a time of its own; a creation time it accepted then is accepted again.
    constexpr qint64 now = 1770000000;
    if (const auto stored = StoredCookie::fromStored(text, now)) {
        check(stored->creationSeconds >= 0 && stored->creationSeconds <= now + StoredCookie::creationSlackSeconds);
        const auto again = StoredCookie::fromStored(stored->toStored(), now);
        check(again.has_value() && again->cookie == stored->cookie &&
              again->creationSeconds == stored->creationSeconds);
        for (const qint64 at : {qint64{0}, now, std::numeric_limits<qint64>::max(),
                                std::numeric_limits<qint64>::min(), stored->creationSeconds})
            stored->expired(at);
    }
    parseCookieDate(text);

    // Matching rules over a host and a domain (or a path and a cookie path) split at the first blank.
    const qsizetype blank = text.indexOf(QLatin1Char(' '));
    if (blank >= 0) {
        const QString first = text.left(blank);
        const QString second = text.mid(blank + 1);
        cookieDomainMatches(first, second);
        cookiePathMatches(first, second);
        defaultCookiePath(QUrl(QStringLiteral("https://h.example") + first));
    }
    return 0;
}
