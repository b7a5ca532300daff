// The listing's free texts: clock times found in a schedule, the countdown to the next restart on a fixed
// clock and zone, the link test and the prerequisites cut into text and links.
#include "ui/communities/listings/server_post_text.h"

#include <QTimeZone>
#include <gtest/gtest.h>

namespace qv::communities {
namespace {

QString timesOf(const QString& schedule)
{
    QStringList shown;
    for (const ServerRestartTime& time : serverRestartTimes(schedule))
        shown << QStringLiteral("%1:%2").arg(time.hour, 2, 10, QLatin1Char('0')).arg(time.minute, 2, 10, QLatin1Char('0'));
    return shown.join(u", ");
}

TEST(ServerRestartTimes, FindsEachClockTimeOnceInOrder)
{
    const struct { const char* schedule; const char* times; } cases[] = {
        {"6h00 et 18 h 30", "06:00, 18:30"},
        {"tous les jours à 00:00", "00:00"},
        {"7h05, 07:05, 7 H 05", "07:05"},
        {"Redémarrage 4h et 16h00", "16:00"},
        {"12:30h", ""},
        {"123:45", ""},
        {"24:00", ""},
        {"19:60", ""},
        {"21.30", ""},
        {"à12h30", "12:30"},
        {"x12h30", ""},
        {"22h15 puis 3h00", "03:00, 22:15"},
        // A no-break space is a blank too.
        {"15\u00A0h\u00A000", "15:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(timesOf(QString::fromUtf8(c.schedule)), QString::fromUtf8(c.times)) << c.schedule;
}

TEST(ServerRestartCountdown, CountsUpToTheNextRestartInTheMembersZone)
{
    const QTimeZone paris("Europe/Paris");
    ASSERT_TRUE(paris.isValid());
    const QDate day(2026, 3, 10);
    const struct { QTime now; const char* schedule; const char* shown; } cases[] = {
        {QTime(10, 0, 0), "tous les jours à 12h30", "Dans 2 h 30 min · aujourd’hui à 12:30"},
        {QTime(10, 0, 30), "10:05", "Dans 5 min · aujourd’hui à 10:05"},
        {QTime(23, 50, 0), "0h10", "Dans 20 min · demain à 00:10"},
        {QTime(12, 0, 0), "12:00", "Dans 24 h · demain à 12:00"},
        {QTime(11, 59, 30), "12:00", "Dans 1 min · aujourd’hui à 12:00"},
        {QTime(11, 59, 59, 500), "12:00", "Dans moins d’une minute · aujourd’hui à 12:00"},
        {QTime(11, 59, 59, 0), "12:00", "Dans 1 min · aujourd’hui à 12:00"},
        {QTime(13, 59, 59), "6h00 et 15 h 00", "Dans 1 h 1 min · aujourd’hui à 15:00"},
        {QTime(16, 0, 0), "6h00 et 15 h 00", "Dans 14 h · demain à 06:00"},
    };
    for (const auto& c : cases) {
        const QDateTime now(day, c.now, paris);
        const std::optional<QDateTime> next = nextServerRestart(QString::fromUtf8(c.schedule), now);
        ASSERT_TRUE(next) << c.schedule;
        EXPECT_EQ(formatServerRestart(*next, now), QString::fromUtf8(c.shown)) << c.schedule << " at " << c.now.toString().toStdString();
    }
    EXPECT_FALSE(nextServerRestart(QStringLiteral("le dimanche"), QDateTime(day, QTime(9, 0), paris)));
}

TEST(ServerRestartCountdown, ReadsTheDayAndClockInTheMembersZoneWhateverTheRestartsZone)
{
    const QTimeZone paris("Europe/Paris");
    const QDateTime now(QDate(2026, 3, 10), QTime(23, 30), paris);
    // The same instant given in UTC still reads as tomorrow 00:10 in Paris.
    const QDateTime next = QDateTime(QDate(2026, 3, 11), QTime(0, 10), paris).toUTC();
    EXPECT_EQ(formatServerRestart(next, now), QStringLiteral("Dans 40 min · demain à 00:10"));
    // Past restarts never show a negative delay; very far ones stop at a day.
    EXPECT_EQ(formatServerRestart(now.addSecs(-600), now), QStringLiteral("Dans moins d’une minute · aujourd’hui à 23:20"));
    EXPECT_EQ(formatServerRestart(now.addDays(3), now), QStringLiteral("Dans 24 h · demain à 23:30"));
}

TEST(ServerPostUrl, OpensOnlyWebAddressesWithAHostAndNoUserInformation)
{
    const struct { const char* text; bool link; } cases[] = {
        {"https://exemple.fr/guide", true},
        {"  http://exemple.fr:8080/a?b=c#d  ", true},
        {"HTTPS://EXEMPLE.FR", true},
        {"ftp://exemple.fr", false},
        {"exemple.fr:25565", false},
        {"play.exemple.fr", false},
        {"https://user:secret@exemple.fr", false},
        {"https://user@exemple.fr", false},
        {"https://@exemple.fr", false},
        {"https:///chemin", false},
        {"https://", false},
        {"https:exemple.fr", false},
        {"javascript:alert(1)", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(isServerPostUrl(QString::fromUtf8(c.text)), c.link) << c.text;
}

QString shape(const QList<ServerPostPrerequisiteSegment>& segments)
{
    QStringList parts;
    for (const ServerPostPrerequisiteSegment& segment : segments)
        parts << (segment.isLink() ? QStringLiteral("[") + segment.text + QStringLiteral("]") : segment.text);
    return parts.join(u'|');
}

TEST(ServerPostPrerequisites, CutsLinksAndKeepsEveryCharacter)
{
    const struct { const char* text; const char* shape; } cases[] = {
        {"Lisez https://exemple.fr/regles.", "Lisez |[https://exemple.fr/regles]|."},
        {"(voir https://exemple.fr/a)", "(voir |[https://exemple.fr/a]|)"},
        {"https://fr.wiki.org/wiki/Serveur_(jeu)", "[https://fr.wiki.org/wiki/Serveur_(jeu)]"},
        {"(https://exemple.fr/a).", "(|[https://exemple.fr/a]|)."},
        {"« https://exemple.fr/a »", "« |[https://exemple.fr/a]| »"},
        {"«https://exemple.fr/a»", "«|[https://exemple.fr/a]|»"},
        {"HTTPS://EXEMPLE.FR/Mod, puis", "[HTTPS://EXEMPLE.FR/Mod]|,| puis"},
        {"https://exemple.fr/a?!…", "[https://exemple.fr/a]|?!…"},
        {"[https://exemple.fr/x]", "[|[https://exemple.fr/x]|]"},
        // A refused link stays plain, trailing marks included.
        {"https://moi@exemple.fr.", "https://moi@exemple.fr."},
        {"https://...", "https://..."},
        {"a <https://exemple.fr> b", "a <|[https://exemple.fr]|> b"},
        {"aucun lien\n", "aucun lien\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf8(c.text);
        const QList<ServerPostPrerequisiteSegment> segments = serverPostPrerequisiteSegments(text);
        EXPECT_EQ(shape(segments), QString::fromUtf8(c.shape)) << c.text;
        QString joined;
        for (const ServerPostPrerequisiteSegment& segment : segments)
            joined += segment.text;
        EXPECT_EQ(joined, text) << c.text;
    }
    const QList<ServerPostPrerequisiteSegment> capitals = serverPostPrerequisiteSegments(QStringLiteral("HTTPS://EXEMPLE.FR/Mod"));
    EXPECT_EQ(capitals[0].uri.scheme(), QStringLiteral("https"));
    EXPECT_EQ(capitals[0].uri.host(), QStringLiteral("exemple.fr"));
}

TEST(ServerPostPrerequisites, MarkupEscapesTheTextAndLinksOnlyAcceptedAddresses)
{
    const QList<ServerPostPrerequisiteSegment> segments = serverPostPrerequisiteSegments(
        QStringLiteral("<img src=\"http://pisteur.example/x.png\"> & https://moi@pisteur.example <b>gras</b> https://exemple.fr/ok"));
    const QString markup = serverPostPrerequisitesMarkup(segments, QStringLiteral("#5865f2"));
    EXPECT_FALSE(markup.contains(QStringLiteral("<img")));
    EXPECT_FALSE(markup.contains(QStringLiteral("<b>")));
    EXPECT_TRUE(markup.contains(QStringLiteral("&lt;img src=&quot;")));
    EXPECT_TRUE(markup.contains(QStringLiteral("&amp;")));
    // Anchors for the accepted addresses only (the one inside the quoted tag is plain text that reads as an
    // address), each pointing at its segment and never at the address; the one with user information is none.
    EXPECT_EQ(markup.count(QStringLiteral("<a ")), 2);
    const qsizetype last = segments.size() - 1;
    ASSERT_TRUE(segments[last].isLink());
    EXPECT_TRUE(markup.contains(QStringLiteral("href=\"segment:%1\"").arg(last)));
    EXPECT_FALSE(markup.contains(QStringLiteral("href=\"http")));
    for (const ServerPostPrerequisiteSegment& segment : segments)
        EXPECT_FALSE(segment.isLink() && segment.text.contains(u'@'));
}

} // namespace
} // namespace qv::communities
