/*
 * Exercises session cookies from the Set-Cookie text down to the files that keep them. The first
 * tests parse text into a SessionCookie, write it back, and wrap it in a StoredCookie whose
 * creation time travels in a trailing _crt field. Expiry is then worked out from that time and a
 * "now" the test passes in, so results don't depend on the day of the run. Domain, path and date
 * rules are checked through free functions. The last two tests go through PersistentSessionStorage
 * in a temporary folder, calling init before any read or write because its flags pick the
 * subfolder used.
 */
#include "services/api/persistent_session_storage.h"
#include "services/api/session_cookie.h"
#include "services/api/session_secret_box.h"
#include "core/whole_match.h"

#include "support/temp_app_folder.h"

#include <QDir>
#include <QFile>
#include <QTimeZone>
#include <gtest/gtest.h>

#include <limits>

namespace {

// Naming the UTC zone keeps the expected times the same whatever local zone the machine is set to.
QDateTime utc(int y, int m, int d, int h, int min, int s)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), QTimeZone::utc());
}

TEST(SessionCookie, ParsesAttributesAndWritesThemBack)
{
    // The input is irregular on purpose: blanks around the name and value, a lower-case attribute
    // name, a mixed-case domain. The value is split at the first "=" only, so "sid = a=b" gives
    // the name sid and the value a=b.
    const auto cookie = SessionCookie::parse(
        QStringLiteral(" sid = a=b ; expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=3600; Domain=.Quorvane.Example; "
                       "Path=/api; Secure; HttpOnly; SameSite=Lax; Unknown=1"));
    ASSERT_TRUE(cookie);
    EXPECT_EQ(cookie->name, QStringLiteral("sid"));
    EXPECT_EQ(cookie->value, QStringLiteral("a=b"));
    EXPECT_EQ(cookie->expires, utc(2026, 10, 21, 7, 28, 0));
    EXPECT_EQ(cookie->maxAge, 3600);
    // bareDomain drops the leading dot, while the text written below still has it:
    // ".Quorvane.Example" gives quorvane.example here and .quorvane.example there.
    EXPECT_EQ(cookie->bareDomain(), QStringLiteral("quorvane.example"));
    EXPECT_EQ(cookie->path, QStringLiteral("/api"));
    EXPECT_TRUE(cookie->secure && cookie->httpOnly);
    // Writing normalises: attribute names get their usual capitals, the domain is lower case, and
    // Unknown=1 is gone because unrecognised attributes aren't kept.
    const QString written = cookie->toSetCookie();
    EXPECT_EQ(written, QStringLiteral("sid=a=b; Expires=Wed, 21 Oct 2026 07:28:00 GMT; Max-Age=3600; "
                                      "Domain=.quorvane.example; Path=/api; Secure; HttpOnly; SameSite=Lax"));
    // Reading the written form must give an equal cookie, otherwise a cookie would change each
    // time it is saved and loaded.
    EXPECT_EQ(SessionCookie::parse(written), cookie);

    // The creation time is appended as one more field, with no blank after its semicolon. The
    // exact text matters because stores on disk are read back in this form.
    const StoredCookie stored{*cookie, 1767225600};
    EXPECT_EQ(stored.toStored(), written + QStringLiteral(";_crt=1767225600"));
    // The second argument is the current time, used to judge whether the stored creation time is
    // plausible. Here both are equal, which is accepted.
    const auto back = StoredCookie::fromStored(stored.toStored(), 1767225600);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cookie, *cookie);
    EXPECT_EQ(back->creationSeconds, 1767225600);
}

TEST(SessionCookie, RefusesWhatCannotBeACookieAndIgnoresBadAttributes)
{
    // In turn: no "=", no name, a name that is blank once trimmed, a line break that would start a
    // second header line, and a tab inside the name. Each makes the whole cookie unusable.
    for (const char* text : {"novalue", "=v", " =v", "a=b\r\nX: y", "a\tb=1"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(SessionCookie::parse(QString::fromLatin1(text)));
    }
    // A bad attribute is dropped alone and the cookie survives: 12x is not a number, "never" is
    // not a date, and a path must start with a slash.
    const auto lenient = SessionCookie::parse(QStringLiteral("a=1; Max-Age=12x; Expires=never; Path=relative; Domain="));
    ASSERT_TRUE(lenient);
    // Presence is tested, not value: a Max-Age wrongly read as 0 would still count as present and
    // fail here.
    EXPECT_FALSE(lenient->maxAge || lenient->expires || lenient->hasDomain());
    EXPECT_TRUE(lenient->path.isEmpty());
    // "a=1" is a valid cookie but not a valid stored one: without a readable creation time there
    // is nothing to count Max-Age from.
    EXPECT_FALSE(StoredCookie::fromStored(QStringLiteral("a=1"), 1000));
    EXPECT_FALSE(StoredCookie::fromStored(QStringLiteral("a=1;_crt=soon"), 1000));
}

TEST(SessionCookie, MaxAgeIsASignAndAsciiDigitsAsTheWholeValue)
{
    // The text is UTF-16 so that digits outside ASCII can be written as escapes. An empty maxAge
    // means the attribute was ignored.
    struct Case
    {
        const char16_t* value;
        std::optional<qint64> maxAge;
    };
    // Too many digits clamp instead of failing: twenty nines become this highest value. The
    // negative counterpart becomes -1, which is enough to mean already expired.
    const qint64 never = std::numeric_limits<qint64>::max();
    const std::vector<Case> cases{
        {u"3600", 3600},
        {u"0", 0},
        {u"-5", -5},
        {u"-0", 0},
        {u"007", 7},
        {u" 42 ", 42},
        {u"99999999999999999999", never},
        {u"-99999999999999999999", -1},
        {u"", std::nullopt},
        {u"-", std::nullopt},
        {u"+5", std::nullopt},
        {u"--5", std::nullopt},
        {u"5-", std::nullopt},
        {u"4 2", std::nullopt},
        {u"12x", std::nullopt},
        {u"1.5", std::nullopt},
        {u"0x10", std::nullopt},
        {u"\u0663", std::nullopt},         // an Arabic-Indic three
        {u"\uff11\uff12", std::nullopt},   // full-width digits
        {u"\u22125", std::nullopt},        // a minus sign that is not the ASCII hyphen
    };
    // The rule the value was once matched against, whole: a reading that differs from it is a change of meaning.
    const QRegularExpression former = qv::wholeRegex(QStringLiteral("-?[0-9]+"));
    for (const Case& c : cases) {
        const QString value = QString::fromUtf16(c.value);
        SCOPED_TRACE(value.toStdString());
        const auto cookie = SessionCookie::parse(QStringLiteral("a=1; Max-Age=") + value);
        // A refused Max-Age must not take the cookie with it, so this holds for the bad values
        // too.
        ASSERT_TRUE(cookie);
        EXPECT_EQ(cookie->maxAge, c.maxAge);
        // Compares only whether a value was found, since the pattern knows nothing of clamping.
        // The text is trimmed first because the parser accepts " 42 " while the pattern allows no
        // blanks.
        EXPECT_EQ(cookie->maxAge.has_value(), qv::wholeMatch(former, value.trimmed()));
    }
}

TEST(SessionCookie, AStoredCreationTimeOutsideTheEpochAndNowIsRefused)
{
    const qint64 now = 1'767'225'600;
    // Taken from the class so the limits below follow it: now + slack is the last accepted second
    // and now + slack + 1 the first refused one. Zero is the lowest accepted time.
    const qint64 slack = StoredCookie::creationSlackSeconds;
    const struct
    {
        // Kept as text because the value has to pass through the stored form, sign and extreme
        // lengths included.
        QString created;
        bool accepted;
    } cases[] = {
        {QStringLiteral("0"), true},
        {QString::number(now), true},
        {QString::number(now + slack), true},
        {QString::number(now + slack + 1), false},
        {QStringLiteral("-1"), false},
        {QStringLiteral("-9223372036854775807"), false},
        {QStringLiteral("9223372036854775807"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.created.toStdString());
        const auto stored = StoredCookie::fromStored(QStringLiteral("a=1; Max-Age=3600;_crt=") + c.created, now);
        // A time out of range refuses the whole entry; it isn't moved to the nearest allowed time.
        EXPECT_EQ(stored.has_value(), c.accepted);
    }
}

TEST(SessionCookie, ReadsTheDateFormsServersSend)
{
    const QDateTime expected = utc(2026, 11, 6, 8, 49, 37);
    // Four spellings of one instant: the usual HTTP form, the older one with dashes and a
    // two-digit year, the C asctime order with a padded day, and a loose one with no weekday, a
    // lower-case month and a one-digit hour.
    for (const char* text : {"Fri, 06 Nov 2026 08:49:37 GMT", "Friday, 06-Nov-26 08:49:37 GMT", "Fri Nov  6 08:49:37 2026",
                             "6 nov 2026 8:49:37"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(parseCookieDate(QString::fromLatin1(text)), expected);
    }
    // Two-digit years fall in two centuries: 70 reads as 1970, whereas 26 above reads as 2026.
    EXPECT_EQ(parseCookieDate(QStringLiteral("Thu, 01 Jan 70 00:00:00 GMT")), utc(1970, 1, 1, 0, 0, 0));
    // Among the refusals are a day its month doesn't have, a date with no time, an hour above 23
    // and an unknown month. The date isn't rolled over, so 31 Feb doesn't become a day in March.
    for (const char* text : {"", "31 Feb 2026 10:00:00", "06 Nov 2026", "06 Nov 2026 25:00:00", "06 Foo 2026 10:00:00"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(parseCookieDate(QString::fromLatin1(text)));
    }
}

TEST(SessionCookie, ExpiryCountsMaxAgeFromCreation)
{
    const qint64 created = 1'000'000;
    struct Case
    {
        const char* cookie;
        qint64 now;
        bool expired;
    };
    // A cookie expires at the limit itself, not one second later. Created at 1 000 000 with
    // Max-Age=3600, it is still good at 1 003 599 and expired at 1 003 600. With neither attribute
    // it doesn't expire, however late "now" is.
    const std::vector<Case> cases = {
        {"a=1; Max-Age=0", created, true},
        {"a=1; Max-Age=-5", created, true},
        {"a=1; Max-Age=3600", created + 3599, false},
        {"a=1; Max-Age=3600", created + 3600, true},
        // Max-Age wins over Expires whichever is later.
        {"a=1; Max-Age=3600; Expires=Thu, 01 Jan 2099 00:00:00 GMT", created + 3600, true},
        {"a=1; Max-Age=99999999; Expires=Thu, 01 Jan 1970 00:00:01 GMT", created + 10, false},
        {"a=1; Expires=Mon, 12 Jan 1970 13:46:40 GMT", 1'000'000 - 1, false},  // Expires is 1 000 000
        {"a=1; Expires=Mon, 12 Jan 1970 13:46:40 GMT", 1'000'000, true},
        {"a=1", 4'000'000'000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cookie) + " at " + std::to_string(c.now));
        const auto cookie = SessionCookie::parse(QString::fromLatin1(c.cookie));
        ASSERT_TRUE(cookie);
        // The extra parentheses are needed: the macro would otherwise split its arguments at the
        // comma inside the braces.
        EXPECT_EQ((StoredCookie{*cookie, created}.expired(c.now)), c.expired);
    }
    // Ages beyond the 64-bit range are compared without overflowing: a creation time at the far past is
    // long expired, one in the far future is not yet.
    const auto tenSeconds = SessionCookie::parse(QStringLiteral("a=1; Max-Age=10"));
    ASSERT_TRUE(tenSeconds);
    const qint64 lowest = std::numeric_limits<qint64>::min();
    const qint64 highest = std::numeric_limits<qint64>::max();
    // A plain now - created would pass the top of the 64-bit range here and in the next check, and
    // the bottom in the third. Signed overflow is undefined in C++, so the comparison has to avoid
    // that subtraction.
    EXPECT_TRUE((StoredCookie{*tenSeconds, lowest}.expired(1'767'225'600)));
    EXPECT_TRUE((StoredCookie{*tenSeconds, -1}.expired(highest)));
    EXPECT_FALSE((StoredCookie{*tenSeconds, highest}.expired(lowest)));
}

TEST(SessionCookie, ExpiryHoldsForAnyStoredCreationTime)
{
    // A cookie file's creation time is outside input: the age is computed without overflowing.
    const auto cookie = SessionCookie::parse(QStringLiteral("a=1; Max-Age=60"));
    ASSERT_TRUE(cookie);
    constexpr qint64 lowest = std::numeric_limits<qint64>::min();
    constexpr qint64 highest = std::numeric_limits<qint64>::max();
    // The rows sit around the range limits. From lowest + 1 to 0 the age is exactly the highest
    // 64-bit value, the last that fits; from highest to -10 it falls 9 below the lowest. The last
    // row is ordinary: 59 of 60 seconds used.
    const struct
    {
        qint64 created;
        qint64 now;
        bool expired;
    } cases[] = {
        {lowest, 1'765'000'000, true},
        {lowest + 1, 0, true},
        {highest, 1'765'000'000, false},
        {highest, -10, false},
        {1'765'000'000, 1'765'000'059, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.created) + " at " + std::to_string(c.now));
        // A cookie file's creation times outside 0..now are refused when read; the comparison itself must
        // still hold for any value.
        EXPECT_EQ((StoredCookie{*cookie, c.created}.expired(c.now)), c.expired);
    }
}

TEST(SessionCookie, DomainAndPathMatching)
{
    struct DomainCase
    {
        const char* host;
        const char* domain;
        bool matches;
    };
    for (const DomainCase& c : std::vector<DomainCase>{{"quorvane.example", "quorvane.example", true},
                                                       {"api.quorvane.example", ".quorvane.example", true},
                                                       {"api.quorvane.example", "quorvane.example", true},
                                                       {"evilquorvane.example", "quorvane.example", false},
                                                       {"quorvane.example", "api.quorvane.example", false},
                                                       {"127.0.0.1", "0.0.1", false},
                                                       {"127.0.0.1", "127.0.0.1", true}}) {
        SCOPED_TRACE(std::string(c.host) + " / " + c.domain);
        EXPECT_EQ(cookieDomainMatches(QString::fromLatin1(c.host), QString::fromLatin1(c.domain)), c.matches);
    }
    struct PathCase
    {
        const char* request;
        const char* cookie;
        bool matches;
    };
    // The prefix must end at a slash: /api covers /api and /api/index.php but not /apix/index.php.
    // An empty request path counts as the root.
    for (const PathCase& c : std::vector<PathCase>{{"/api/index.php", "/", true},
                                                   {"/api/index.php", "/api", true},
                                                   {"/api/index.php", "/api/", true},
                                                   {"/api", "/api", true},
                                                   {"/apix/index.php", "/api", false},
                                                   {"/", "/api", false},
                                                   {"", "/", true}}) {
        SCOPED_TRACE(std::string(c.request) + " / " + c.cookie);
        EXPECT_EQ(cookiePathMatches(QString::fromLatin1(c.request), QString::fromLatin1(c.cookie)), c.matches);
    }
    // The default path is the URL's path up to its last slash, without that slash. When nothing is
    // left, it is "/".
    EXPECT_EQ(defaultCookiePath(QUrl(QStringLiteral("https://h/api/index.php"))), QStringLiteral("/api"));
    EXPECT_EQ(defaultCookiePath(QUrl(QStringLiteral("https://h/index.php"))), QStringLiteral("/"));
    EXPECT_EQ(defaultCookiePath(QUrl(QStringLiteral("https://h"))), QStringLiteral("/"));
}

TEST(SessionStorage, RefusesInvalidKeysWithoutTouchingFiles)
{
    // Declared before the storage so that it is destroyed after it, and the folder outlives its
    // user.
    qv::test::TempAppFolder folder;
    PersistentSessionStorage storage(folder.filePath(QStringLiteral("cookies")), makePlatformSecretBox());
    // Both flags false select the subfolder ie0_ps0, which the check at the end lists.
    storage.init(false, false);
    // A key becomes a file name, so parent references, separators, colons, blanks, accented
    // letters and overlong names are refused before a path is built.
    for (const QString& key : {QStringLiteral(".."), QStringLiteral("."), QString(254, QLatin1Char('a')),
                               QStringLiteral("a\\b"), QStringLiteral("a/b"), QStringLiteral(""), QStringLiteral("::1"),
                               QStringLiteral("a b"), QStringLiteral("é")}) {
        SCOPED_TRACE(key.toStdString());
        // Read, write and remove are tried separately because each must refuse the key itself; a
        // check in write alone would let read or remove reach another file.
        for (int operation = 0; operation < 3; ++operation) {
            try {
                if (operation == 0)
                    storage.read(key);
                else if (operation == 1)
                    storage.write(key, QStringLiteral("x"));
                else
                    storage.remove(key);
                // Reached only when nothing was thrown. It records the failure without stopping,
                // so the remaining keys are still tried.
                ADD_FAILURE() << "operation " << operation << " accepted the key";
            } catch (const SessionStorageError& error) {
                EXPECT_EQ(error.message(), QStringLiteral("Clé de session invalide."));
            }
        }
    }
    EXPECT_TRUE(folder.entries(QStringLiteral("cookies/ie0_ps0")).isEmpty());
    // The length limit has room for long host names: 200 characters pass and 254 don't.
    EXPECT_NO_THROW(storage.write(QString(200, QLatin1Char('a')), QStringLiteral("ok")));
}

TEST(SessionStorage, WritesOwnerOnlyFilesAtomicallyAndTightensOldOnes)
{
    qv::test::TempAppFolder folder;
    // Placed by hand before the storage exists, in the subfolder that init(true, false) uses, to
    // stand for a store already on disk.
    const QString legacyFile = folder.write(QStringLiteral("cookies/ie0_ps1/.index"), "[]");
    QFile::setPermissions(legacyFile, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::ReadGroup);
    PersistentSessionStorage legacy(folder.filePath(QStringLiteral("cookies")), makePlatformSecretBox());
    legacy.init(true, false);
    // The content is plain text that no box sealed, and it must still be readable.
    EXPECT_EQ(legacy.read(QStringLiteral(".index")), QStringLiteral("[]"));
    const auto others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther
        | QFile::ExeOther;
    // Checked after both init and read, so the test doesn't fix which of the two tightens the
    // file.
    EXPECT_EQ(QFile::permissions(legacyFile) & others, 0) << "a store written before the protection is tightened";

    PersistentSessionStorage storage(folder.filePath(QStringLiteral("cookies")), makePlatformSecretBox());
    storage.init(false, false);
    storage.write(QStringLiteral("host.example"), QStringLiteral("{\"/\":{}}"));
    // The second write must replace the first, not add to it or fail because the file exists.
    storage.write(QStringLiteral("host.example"), QStringLiteral("{}"));
    EXPECT_EQ(storage.read(QStringLiteral("host.example")), QStringLiteral("{}"));
    EXPECT_EQ(folder.entries(QStringLiteral("cookies/ie0_ps0")), QStringList{"host.example"}) << "no temporary left";
    const QString file = folder.filePath(QStringLiteral("cookies/ie0_ps0/host.example"));
    // The file, its subfolder and the cookies folder are each closed to group and others.
    EXPECT_EQ(QFile::permissions(file) & others, 0);
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("cookies/ie0_ps0"))) & others, 0);
    EXPECT_EQ(QFile::permissions(folder.filePath(QStringLiteral("cookies"))) & others, 0);

    // "absent" was never written: removing a missing key is not an error, and it doesn't stop the
    // other key from being removed.
    storage.removeAll({QStringLiteral("host.example"), QStringLiteral("absent")});
    EXPECT_FALSE(storage.read(QStringLiteral("host.example")));
}

}  // namespace
