// The rules of the profile's blocks: statistics, dates in the member's zone, activity lines, link labels and
// favicon addresses, badges, the presence choice and the link check. Dates run in a fixed zone (Paris).
#include "ui/profile/link_opening.h"
#include "ui/profile/profile_blocks.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QVariantMap>

#include <cstdlib>
#include <ctime>

namespace qv::profile {
namespace {

// Fixture for rules that are plain functions: each test feeds literal input to a function and
// compares the result, mostly from a table of cases. Dates are the one input that depends on the
// machine, so the zone is pinned before each test body runs. Paris suits this because its offset
// changes, one hour in winter and two in summer, so a conversion with a fixed offset would fail.
class ProfileBlockRules : public ::testing::Test
{
protected:
    // The last argument of setenv replaces a TZ already set on the machine. tzset is then needed
    // so that the C library reads the new value.
    void SetUp() override
    {
        ::setenv("TZ", "Europe/Paris", 1);
        ::tzset();
    }
};

TEST_F(ProfileBlockRules, StatisticsAreReadLenientlyAndOutOfRangeNumbersCountZero)
{
    // The two 1e300 values are finite doubles far outside qint64, and "i" is its largest value,
    // 2^63 - 1. A double cannot hold that number exactly, so "i" passes only if integers are not
    // read through one.
    const Json stats = Json::parse(R"({"a": 12.9, "b": "12", "c": "douze", "d": 7, "e": 1e300, "f": -1e300,
                                       "g": null, "h": true, "i": 9223372036854775807, "j": " 5 "})");
    // Fractions are cut, not rounded (12.9 gives 12), and text counts when it is a number, even
    // with spaces around it. The boolean gives 0, not 1.
    const std::pair<const char*, qint64> cases[] = {{"a", 12}, {"b", 12}, {"c", 0}, {"d", 7}, {"e", 0}, {"f", 0},
                                                    {"g", 0}, {"h", 0}, {"i", 9223372036854775807}, {"j", 5},
                                                    {"missing", 0}};
    for (const auto& [key, expected] : cases)
        EXPECT_EQ(profileStat(stats, key), expected) << key;
    EXPECT_EQ(profileStat(Json("pas une carte"), "a"), 0);
    // 9223372036854775808.0 is 2^63, one above the largest qint64, so there is no value. The lower
    // limit, -2^63, is itself a valid qint64 and a double holds it exactly, so it is accepted.
    EXPECT_EQ(clampedInteger(9223372036854775808.0), std::nullopt);
    EXPECT_EQ(clampedInteger(-9223372036854775808.0), std::numeric_limits<qint64>::min());
}

TEST_F(ProfileBlockRules, ServerDatesAreUtcAndDatesWithTAreLocal)
{
    // 08:07 UTC is 09:07 in Paris in March; the same text with "T" and no zone is already local.
    EXPECT_EQ(profileActivityDate(QStringLiteral("2024-03-05 08:07:00")), QStringLiteral("5 mars · 09:07"));
    EXPECT_EQ(profileActivityDate(QStringLiteral("2024-03-05T08:07:00")), QStringLiteral("5 mars · 08:07"));
    // The zone is applied before the day is chosen: 23:30 UTC on 31 December is 00:30 on 1 January
    // in Paris.
    EXPECT_EQ(profileActivityDate(QStringLiteral("2024-12-31T23:30:00Z")), QStringLiteral("1 jan. · 00:30"));
    EXPECT_EQ(profileActivityDate(QStringLiteral("2024-02-10 10:00:00")), QStringLiteral("10 fév. · 11:00"));
    // A missing date, an empty one and an unreadable one all give an empty string, so a caller has
    // one case to handle.
    for (const std::optional<QString>& bad : {std::optional<QString>(), std::optional<QString>(QString()),
                                              std::optional<QString>(QStringLiteral("hier"))})
        EXPECT_EQ(profileActivityDate(bad), QString());
    EXPECT_EQ(joinedLabel(QStringLiteral("2024-03-05 08:07:00")), QStringLiteral("Arrivé le 5 mars 2024"));
    // August is summer time, two hours ahead: 23:00 UTC on the 31st is 01:00 on 1 September, which
    // changes the month shown.
    EXPECT_EQ(joinedLabel(QStringLiteral("2023-08-31 23:00:00")), QStringLiteral("Arrivé le 1 septembre 2023"));
    EXPECT_EQ(joinedLabel(QStringLiteral("n’importe quoi")), QStringLiteral("Membre Quorvane"));
    EXPECT_EQ(joinedLabel(std::nullopt), QStringLiteral("Membre Quorvane"));
}

TEST_F(ProfileBlockRules, ActivityLinesByType)
{
    // A context that is missing or empty gets the type's general wording. The gallery line ignores
    // its context, and an unknown or absent type ends in the general sentence.
    const std::pair<Json, const char*> cases[] = {
        {Json{{"activity_type", "message"}, {"context", "général"}}, "A écrit dans # général"},
        {Json{{"activity_type", "message"}}, "A écrit dans # un salon public"},
        {Json{{"activity_type", "gallery"}, {"context", "x"}}, "A ajouté une image à la galerie"},
        {Json{{"activity_type", "server_post"}, {"context", "Atelier"}}, "A mis à jour Atelier"},
        {Json{{"activity_type", "server_post"}, {"context", ""}}, "A mis à jour un service"},
        {Json{{"activity_type", "vote"}}, "A réalisé une activité sur Quorvane"},
        {Json::object(), "A réalisé une activité sur Quorvane"},
    };
    for (const auto& [entry, label] : cases)
        EXPECT_EQ(profileActivityLabel(entry), QString::fromUtf8(label)) << entry.dump();
}

TEST_F(ProfileBlockRules, LinkLabelsShowTheHostWithoutWwwAndThePath)
{
    const std::pair<const char*, const char*> cases[] = {
        {"https://www.atelier.example/", "atelier.example"},
        {"https://www.atelier.example", "atelier.example"},
        {"https://blog.example/notes/un?x=1#haut", "blog.example/notes/un"},
        {"http://wwwx.example/a", "wwwx.example/a"},
        {"pas une adresse", "pas une adresse"},
        {"mailto:camille@demo.example", "mailto:camille@demo.example"},
    };
    for (const auto& [address, label] : cases)
        EXPECT_EQ(profileLinkLabel(QString::fromUtf8(address)), QString::fromUtf8(label)) << address;
    EXPECT_EQ(profileLinkFaviconAddress(QStringLiteral("https://www.atelier.example/x"), QStringLiteral("icons.example")),
              QUrl(QStringLiteral("https://icons.example/s2/favicons?domain=www.atelier.example&sz=64")));
    EXPECT_TRUE(profileLinkFaviconAddress(QStringLiteral("mailto:a@b.example"), QStringLiteral("icons.example")).isEmpty());
}

TEST_F(ProfileBlockRules, OnlyHttpAndHttpsAddressesWithAHostAreOpened)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://atelier.example/", true}, {"http://atelier.example", true}, {"HTTPS://atelier.example/a", true},
        {"mailto:camille@demo.example", false}, {"ftp://files.example/", false}, {"file:///etc/passwd", false},
        {"javascript:alert(1)", false}, {"https:///chemin", false}, {"atelier.example", false}, {"", false},
        {"https://exa mple.example/", false},
    };
    for (const auto& [address, opens] : cases)
        EXPECT_EQ(openableMemberLink(QString::fromUtf8(address)).has_value(), opens) << address;
}

TEST_F(ProfileBlockRules, BadgesInRowOrderWithTheirRules)
{
    // Joining the kinds into one string lets a single comparison check which badges are present,
    // how many there are and their order.
    const auto kinds = [](const Json& user) {
        QStringList list;
        for (const QVariant& badge : profileBadges(user, {}))
            list << badge.toMap()[QStringLiteral("kind")].toString();
        return list.join(u',');
    };
    // The founder flag: true, 1 and "1" only.
    const std::pair<Json, bool> founders[] = {{true, true}, {1, true}, {"1", true}, {1.0, true}, {"true", false},
                                              {false, false}, {0, false}, {2, false}, {nullptr, false}};
    for (const auto& [flag, shown] : founders)
        EXPECT_EQ(kinds(Json{{"is_quorvane_founder", flag}}) == u"founder", shown) << flag.dump();
    EXPECT_EQ(kinds(Json{{"team_id", 7}}), QStringLiteral("nova"));
    EXPECT_EQ(kinds(Json{{"team_id", ""}}), QString());
    // The keys are written in a different order from the expected row, which runs team, founder,
    // role, Discord, Stoat.
    EXPECT_EQ(kinds(Json{{"stoat_handle", "cam"}, {"discord_id", "1"}, {"role", "admin"}, {"is_quorvane_founder", 1},
                         {"team_id", "forge"}}),
              QStringLiteral("forge,founder,admin,discord,stoat"));
    // The label says only that an account is linked and does not contain the id 1234. The size is
    // asserted first because the next lines index the list.
    const QVariantList discord = profileBadges(Json{{"discord_id", "1234"}}, {});
    ASSERT_EQ(discord.size(), 1);
    EXPECT_EQ(discord[0].toMap()[QStringLiteral("label")], QStringLiteral("Discord · Compte lié"));
    EXPECT_TRUE(discord[0].toMap()[QStringLiteral("sensitive")].toBool());
    const QVariantMap team = profileBadges(Json{{"team_id", "aurora"}}, {})[0].toMap();
    EXPECT_EQ(team[QStringLiteral("label")], QStringLiteral("Équipe Aurore"));
    EXPECT_FALSE(team[QStringLiteral("sensitive")].toBool());
    // QColor gives alpha from 0 to 255, so an opacity of 0.13 is 33.15, rounded to 33.
    EXPECT_EQ(team[QStringLiteral("background")].value<QColor>().alpha(), qRound(0.13 * 255));
}

TEST_F(ProfileBlockRules, APresenceOutsideTheFiveChoicesShowsAsOnline)
{
    for (const char* status : {"online", "focus", "away", "dnd", "invisible"})
        EXPECT_EQ(presenceSelectValue(QString::fromLatin1(status)), QString::fromLatin1(status));
    // An unknown status is replaced rather than passed through, so the choice still has an entry
    // to select. "offline" is in this group too: it is not one of the five choices.
    for (const char* status : {"offline", "", "Online", "busy"})
        EXPECT_EQ(presenceSelectValue(QString::fromLatin1(status)), QStringLiteral("online")) << status;
}

} // namespace
} // namespace qv::profile
