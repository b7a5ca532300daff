/*
 * Reads and writes cookies as text, and decides when one has expired and which hosts and paths it
 * applies to. A Set-Cookie value goes through SessionCookie::parse, which relies on
 * parseCookieDate for Expires. The stored form is that same text with the creation time appended,
 * so fromStored cuts the time off and hands the rest back to parse. Max-Age stays relative through
 * this round trip and is measured against the creation time only in expired. The functions share
 * no mutable state.
 */
#include "services/api/session_cookie.h"

#include "core/whole_match.h"

#include <QHostAddress>
#include <QLocale>
#include <QStringList>
#include <QTimeZone>

#include <array>
#include <limits>

namespace {

bool hasControlCharacters(const QString& text)
{
    for (const QChar c : text) {
        // This range includes tab, carriage return and line feed, so a name or value that passes
        // cannot break a header line in two.
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    }
    return false;
}

// The colon (0x3a) is left out of the ranges so that "10:18:14" stays one token, while
// "09-Jun-2021" falls into three because the hyphen lies between 0x20 and 0x2f.
bool isDateDelimiter(QChar c)
{
    const ushort u = c.unicode();
    return u == 0x09 || (u >= 0x20 && u <= 0x2f) || (u >= 0x3b && u <= 0x40) || (u >= 0x5b && u <= 0x60)
        || (u >= 0x7b && u <= 0x7e);
}

// Reads 1 to maxDigits leading digits (at least minDigits); answers the value and the digits used.
std::optional<std::pair<int, int>> leadingNumber(const QString& token, int minDigits, int maxDigits)
{
    int used = 0;
    int value = 0;
    // isDigit also accepts decimal digits of other scripts; the test below 128 keeps the
    // subtraction of '0' meaningful.
    while (used < token.size() && used < maxDigits && token.at(used).isDigit() && token.at(used).unicode() < 128) {
        value = value * 10 + (token.at(used).unicode() - '0');
        ++used;
    }
    // With limits 1 and 2, "09" gives the value 9 with 2 digits used, "Jun" stops here with none,
    // and "2021" is refused below because a third digit follows.
    if (used < minDigits)
        return std::nullopt;
    // After the digits the token may hold anything but a further digit.
    if (used < token.size() && token.at(used).isDigit())
        return std::nullopt;
    return std::pair{value, used};
}

std::optional<std::array<int, 3>> parseTime(const QString& token)
{
    const QStringList parts = token.split(QLatin1Char(':'));
    if (parts.size() != 3)
        return std::nullopt;
    std::array<int, 3> values{};
    for (int i = 0; i < 3; ++i) {
        const QString& part = parts[i];
        auto number = leadingNumber(part, 1, 2);
        // Hours and minutes must fill their part, but text may trail the seconds: "10:18:14x" is
        // read, "10:18x:14" is not. Ranges such as hour 23 are left to parseCookieDate.
        if (!number || (i < 2 && number->second != part.size()))
            return std::nullopt;
        values[i] = number->first;
    }
    return values;
}

}  // namespace

// Each token fills the first open field it fits, tried in the order time, day, month, year, and is
// dropped if it fits none. In "Wed, 09 Jun 2021 10:18:14 GMT", "Wed" and "GMT" are dropped, 09
// becomes the day, and 2021 is too long for a day and so becomes the year.
std::optional<QDateTime> parseCookieDate(const QString& text)
{
    static const char* const months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                         "jul", "aug", "sep", "oct", "nov", "dec"};
    QStringList tokens;
    QString current;
    for (const QChar c : text) {
        if (isDateDelimiter(c)) {
            // Delimiters in a row, as in ", ", add no empty tokens; the exchange also empties
            // `current` for the next one.
            if (!current.isEmpty())
                tokens.append(std::exchange(current, {}));
        } else {
            current.append(c);
        }
    }
    if (!current.isEmpty())
        tokens.append(current);

    std::optional<std::array<int, 3>> time;
    std::optional<int> day, month, year;
    for (const QString& token : tokens) {
        if (!time) {
            if (auto parsed = parseTime(token)) {
                time = parsed;
                continue;
            }
        }
        // The day is tried before the year, so of two short numbers the first is the day: "09 Jun
        // 94" gives day 9 and year 94.
        if (!day) {
            if (auto number = leadingNumber(token, 1, 2)) {
                day = number->first;
                continue;
            }
        }
        if (!month && token.size() >= 3) {
            // Only three letters are compared, without regard to case, so "June" and "JUN" both
            // match.
            const QString prefix = token.left(3).toLower();
            bool found = false;
            for (int i = 0; i < 12; ++i) {
                if (prefix == QLatin1String(months[i])) {
                    month = i + 1;
                    found = true;
                    break;
                }
            }
            if (found)
                continue;
        }
        if (!year) {
            if (auto number = leadingNumber(token, 2, 4)) {
                year = number->first;
                continue;
            }
        }
    }
    if (!time || !day || !month || !year)
        return std::nullopt;
    int y = *year;
    // Two-digit years are widened: 94 becomes 1994 and 21 becomes 2021. A three-digit year stays
    // as it is and fails the lower limit of 1601 below.
    if (y >= 70 && y <= 99)
        y += 1900;
    else if (y >= 0 && y <= 69)
        y += 2000;
    if (*day < 1 || *day > 31 || y < 1601 || (*time)[0] > 23 || (*time)[1] > 59 || (*time)[2] > 59)
        return std::nullopt;
    // Catches days that pass the 1 to 31 test but do not exist in their month, such as 30
    // February.
    const QDate date(y, *month, *day);
    if (!date.isValid())
        return std::nullopt;
    return QDateTime(date, QTime((*time)[0], (*time)[1], (*time)[2]), QTimeZone::utc());
}

QString formatCookieDate(const QDateTime& utc)
{
    // The C locale keeps the day and month names English whatever the user's language, which
    // parseCookieDate needs to read the text back.
    return QLocale::c().toString(utc.toUTC(), QStringLiteral("ddd, dd MMM yyyy hh:mm:ss")) + QStringLiteral(" GMT");
}

QString SessionCookie::bareDomain() const
{
    QString bare = domain.startsWith(QLatin1Char('.')) ? domain.mid(1) : domain;
    return bare.toLower();
}

std::optional<SessionCookie> SessionCookie::parse(const QString& setCookie)
{
    const QStringList pieces = setCookie.split(QLatin1Char(';'));
    // Splitting yields at least one piece even for empty text, so first() has something to return.
    const QString pair = pieces.first();
    // Only the first equals sign separates name from value: "a=b=c" gives the name "a" and the
    // value "b=c".
    const qsizetype equals = pair.indexOf(QLatin1Char('='));
    if (equals < 0)
        return std::nullopt;
    SessionCookie cookie;
    cookie.name = pair.left(equals).trimmed();
    cookie.value = pair.mid(equals + 1).trimmed();
    if (cookie.name.isEmpty() || hasControlCharacters(cookie.name) || hasControlCharacters(cookie.value))
        return std::nullopt;

    // When an attribute is repeated, the last usable one wins; an unusable repeat leaves the
    // earlier value in place.
    for (qsizetype i = 1; i < pieces.size(); ++i) {
        const QString attribute = pieces.at(i);
        const qsizetype eq = attribute.indexOf(QLatin1Char('='));
        const QString key = (eq < 0 ? attribute : attribute.left(eq)).trimmed().toLower();
        const QString value = eq < 0 ? QString() : attribute.mid(eq + 1).trimmed();
        if (key == QLatin1String("expires")) {
            if (auto date = parseCookieDate(value))
                cookie.expires = date;
        } else if (key == QLatin1String("max-age")) {
            // A sign, then ASCII digits only: checked by hand, since a stored session's cookie is read on the way
            // to the first frame, where a pattern would be compiled for it.
            const QStringView digits = value.startsWith(QLatin1Char('-')) ? QStringView(value).mid(1) : QStringView(value);
            if (qv::wholeOf(digits, qv::isAsciiDigit)) {
                bool ok = false;
                const qint64 seconds = value.toLongLong(&ok);
                // A number too large for 64 bits is as good as never expiring by age; a very negative one is expired.
                cookie.maxAge = ok ? seconds : (value.startsWith(QLatin1Char('-')) ? -1 : std::numeric_limits<qint64>::max());
            }
        } else if (key == QLatin1String("domain")) {
            if (!value.isEmpty() && !hasControlCharacters(value))
                cookie.domain = value.toLower();
        } else if (key == QLatin1String("path")) {
            if (value.startsWith(QLatin1Char('/')) && !hasControlCharacters(value))
                cookie.path = value;
        } else if (key == QLatin1String("secure")) {
            cookie.secure = true;
        } else if (key == QLatin1String("httponly")) {
            cookie.httpOnly = true;
        } else if (key == QLatin1String("samesite")) {
            if (!hasControlCharacters(value))
                cookie.sameSite = value;
        }
    }
    return cookie;
}

QString SessionCookie::toSetCookie() const
{
    // The value is written without quoting or escaping. One that came from parse holds no
    // semicolon, so it reads back whole.
    QString text = name + QLatin1Char('=') + value;
    if (expires)
        text += QStringLiteral("; Expires=") + formatCookieDate(*expires);
    if (maxAge)
        text += QStringLiteral("; Max-Age=") + QString::number(*maxAge);
    if (!domain.isEmpty())
        text += QStringLiteral("; Domain=") + domain;
    if (!path.isEmpty())
        text += QStringLiteral("; Path=") + path;
    if (secure)
        text += QStringLiteral("; Secure");
    if (httpOnly)
        text += QStringLiteral("; HttpOnly");
    if (!sameSite.isEmpty())
        text += QStringLiteral("; SameSite=") + sameSite;
    return text;
}

QString StoredCookie::toStored() const
{
    return cookie.toSetCookie() + QStringLiteral(";_crt=") + QString::number(creationSeconds);
}

std::optional<StoredCookie> StoredCookie::fromStored(const QString& text, qint64 nowSeconds)
{
    static const QLatin1String marker(";_crt=");
    // toStored appends the creation time at the very end, so the last marker is the one that
    // counts.
    const qsizetype at = text.lastIndexOf(marker);
    if (at < 0)
        return std::nullopt;
    bool ok = false;
    const qint64 created = text.mid(at + marker.size()).trimmed().toLongLong(&ok);
    // With now at 1000000, a creation time up to 1086400 is accepted.
    if (!ok || created < 0 || created > nowSeconds + creationSlackSeconds)
        return std::nullopt;
    auto cookie = SessionCookie::parse(text.left(at));
    if (!cookie)
        return std::nullopt;
    return StoredCookie{*cookie, created};
}

bool StoredCookie::expired(qint64 nowSeconds) const
{
    // Max-Age takes precedence: when it is present, Expires is not looked at. Created at 1000 with
    // a Max-Age of 60, the cookie is expired from 1060 on.
    if (cookie.maxAge) {
        if (*cookie.maxAge < 1)
            return true;
        // The age may not fit in 64 bits (a creation time far in the past or the future).
        qint64 age = 0;
        // On overflow the order of the two times decides: a creation far in the past means
        // expired, one far in the future does not.
        if (__builtin_sub_overflow(nowSeconds, creationSeconds, &age))
            return nowSeconds > creationSeconds;
        return age >= *cookie.maxAge;
    }
    if (cookie.expires)
        return cookie.expires->toSecsSinceEpoch() <= nowSeconds;
    return false;
}

bool cookieDomainMatches(const QString& host, const QString& domain)
{
    const QString h = host.toLower();
    const QString d = domain.startsWith(QLatin1Char('.')) ? domain.mid(1).toLower() : domain.toLower();
    if (d.isEmpty())
        return false;
    if (h == d)
        return true;
    if (!QHostAddress(h).isNull())
        return false;
    // The added dot keeps the match on a label boundary: "a.shop.test" matches "shop.test",
    // "myshop.test" does not.
    return h.endsWith(QLatin1Char('.') + d);
}

bool cookiePathMatches(const QString& requestPath, const QString& cookiePath)
{
    const QString path = requestPath.isEmpty() ? QStringLiteral("/") : requestPath;
    if (cookiePath == QLatin1String("/") || cookiePath == path)
        return true;
    if (!path.startsWith(cookiePath))
        return false;
    // The path starts with cookiePath and differs from it, so it is longer and the index is in
    // range. "/app" matches "/app/x" but not "/apple".
    return cookiePath.endsWith(QLatin1Char('/')) || path.at(cookiePath.size()) == QLatin1Char('/');
}

QString defaultCookiePath(const QUrl& url)
{
    const QString path = url.path(QUrl::FullyEncoded);
    if (!path.startsWith(QLatin1Char('/')))
        return QStringLiteral("/");
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    // A lone leading slash would leave an empty path, so "/a" gives "/", while "/a/b" gives "/a".
    if (slash <= 0)
        return QStringLiteral("/");
    return path.left(slash);
}
