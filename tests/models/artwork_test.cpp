/*
 * Checks how artwork references for a game are read from JSON, written back and extracted from a
 * presence record. Small validators for ids, keys and names come first, then whole artwork objects
 * per provider, then the presence readers that combine nested and flat fields. The recurring
 * distinction is between a bad identity, which refuses the whole artwork, and a bad image address,
 * which is dropped while the rest stays. Inputs are mostly JSON text, because the type of a value,
 * such as 730 against 730.0, is part of what is checked.
 */
#include "models/game_activity_artwork.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {
const QString hex32 = QStringLiteral("0123456789abcdef0123456789abcdef");
// Puts a tail behind a host that the Steam rule accepts, so a refusal can only come from the tail.
// It serves banner addresses as well as icons.
QString steamIcon(const QString& tail) { return QStringLiteral("https://cdn.akamai.steamstatic.com") + tail; }
} // namespace

TEST(Artwork, ValueValidators)
{
    struct IdCase { const char* json; std::optional<qint64> expected; };
    // An id is an integer, or text holding its plain decimal form, from 1 to 2147483647, the
    // largest signed 32-bit value. A leading zero, a space, a fraction or a boolean gives no id,
    // so one id cannot arrive in several spellings.
    for (const auto& c : {IdCase{"730", 730}, IdCase{"\"730\"", 730}, IdCase{"0", {}}, IdCase{"\"0730\"", {}},
                          IdCase{"\" 730\"", {}}, IdCase{"730.0", {}}, IdCase{"2147483647", 2147483647},
                          IdCase{"2147483648", {}}, IdCase{"-5", {}}, IdCase{"true", {}}})
        EXPECT_EQ(GameActivityArtwork::parseSteamAppId(j(c.json)), c.expected) << c.json;

    // The hexadecimal part must be lower case; capitals are refused, not converted. The number in
    // a `steamgriddb:` key follows the same upper limit and leading-zero rule as an app id.
    EXPECT_TRUE(GameActivityArtwork::parseArtworkKey(Json(qv::toStd("custom:" + hex32))));
    EXPECT_FALSE(GameActivityArtwork::parseArtworkKey(Json(qv::toStd("custom:" + hex32.toUpper()))));
    EXPECT_TRUE(GameActivityArtwork::parseArtworkKey(j("\"steamgriddb:2147483647\"")));
    EXPECT_FALSE(GameActivityArtwork::parseArtworkKey(j("\"steamgriddb:2147483648\"")));
    EXPECT_FALSE(GameActivityArtwork::parseArtworkKey(j("\"steamgriddb:05\"")));

    // Outer spaces go, while the slash, colon and inner spaces stay. A name that is too long is
    // refused instead of cut.
    EXPECT_EQ(GameActivityArtwork::safeGameName(j("\"  Half/Life: 2 \"")), "Half/Life: 2");
    EXPECT_FALSE(GameActivityArtwork::safeGameName(j("\"   \"")));
    EXPECT_FALSE(GameActivityArtwork::safeGameName(Json(qv::toStd(QString(121, u'a')))));
    // U+202E reverses the display order of the text after it, so a name holding it is refused.
    EXPECT_FALSE(GameActivityArtwork::safeGameName(Json(qv::toStd(QStringLiteral("a\u202Eb")))));
}

TEST(Artwork, SteamArtworkDropsAddressesThatFailTheRule)
{
    // Without a provider, an object with a Steam app id reads as `steam`, and it is valid even
    // with no image address.
    const auto bare = GameActivityArtwork::tryFromJson(j(R"({"steam_app_id": "730"})"));
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->provider(), "steam");
    EXPECT_FALSE(bare->iconUrl());
    for (const char* bad : {R"({"steam_app_id": 0})", R"({"steam_app_id": "0730"})",
                            R"({"provider": "epic", "steam_app_id": 730})", "[]"})
        EXPECT_FALSE(GameActivityArtwork::tryFromJson(j(bad))) << bad;

    const QString good = steamIcon("/steam/apps/730/header.jpg");
    // One deviation per tail: another app id, a query, a fragment, a percent escape and a dot
    // segment. The last one resolves to the right folder, yet it still fails.
    const QString tails[] = {"/steam/apps/731/header.jpg", "/steam/apps/730/header.jpg?x=1", "/steam/apps/730/header.jpg#f",
                             "/steam/apps/730/a%20b.jpg", "/steam/apps/730/../730/header.jpg"};
    for (const auto& tail : tails) {
        // The valid banner beside the bad icon proves that addresses are judged one by one: the
        // icon is lost, the banner and the artwork stay.
        Json map{{"steam_app_id", 730}, {"icon_url", qv::toStd(steamIcon(tail))}, {"banner_url", qv::toStd(good)}};
        const auto a = GameActivityArtwork::tryFromJson(map);
        ASSERT_TRUE(a) << qPrintable(tail);
        EXPECT_FALSE(a->iconUrl()) << qPrintable(tail);
        EXPECT_EQ(a->bannerUrl(), good);
    }
    for (const char* url : {"https://cdn.akamai.steamstatic.com:8443/steam/apps/730/a.jpg",
                            "https://u@cdn.akamai.steamstatic.com/steam/apps/730/a.jpg",
                            "http://cdn.akamai.steamstatic.com/steam/apps/730/a.jpg",
                            "https://evil.example/steam/apps/730/a.jpg"}) {
        const auto a = GameActivityArtwork::tryFromJson(Json{{"steam_app_id", 730}, {"icon_url", url}});
        EXPECT_FALSE(a->iconUrl()) << url;
    }
    // Port 443 is the https default, so writing it out changes nothing and the icon is kept,
    // unlike with 8443 above.
    EXPECT_TRUE(GameActivityArtwork::tryFromJson(Json{{"steam_app_id", 730},
        {"icon_url", "https://cdn.akamai.steamstatic.com:443/steam/apps/730/a.jpg"}})->iconUrl());
}

TEST(Artwork, KeyedProvidersAndRoundTrip)
{
    // The key names game 5 and `game_id` says 6; such a contradiction refuses the artwork instead
    // of picking one of them.
    EXPECT_FALSE(GameActivityArtwork::tryFromJson(j(R"({"provider": "steamgriddb", "artwork_key": "steamgriddb:5", "game_id": 6})")));
    const auto grid = GameActivityArtwork::tryFromJson(j(R"({"provider": "steamgriddb", "artwork_key": "steamgriddb:5",
        "game_id": "5", "game_name": " Celeste ",
        "icon_url": "https://cdn2.steamgriddb.com/icon/0123456789abcdef0123456789abcdef/32/64x64.png",
        "banner_url": "https://cdn2.steamgriddb.com/file/sgdb-cdn/hero/0123456789abcdef0123456789abcdef.webp"})"));
    ASSERT_TRUE(grid);
    EXPECT_EQ(grid->gameId(), 5);
    EXPECT_EQ(grid->gameName(), "Celeste");
    EXPECT_TRUE(grid->iconUrl());
    EXPECT_TRUE(grid->bannerUrl());
    // Reading back what was written must give an equal object, so a new compared field has to be
    // added to `toJson` and `tryFromJson` together.
    EXPECT_EQ(GameActivityArtwork::tryFromJson(grid->toJson()), grid);

    const QString host = GameActivityArtwork::serviceWebHost();
    // Both addresses have the same host, folder and key and both end in .jpg, yet only the banner
    // survives: icon and banner have separate file rules.
    Json custom{{"provider", "custom"}, {"artwork_key", qv::toStd("custom:" + hex32)},
                {"icon_url", qv::toStd("https://" + host + "/uploads/game-activity/" + hex32 + "-icon.jpg")},
                {"banner_url", qv::toStd("https://" + host + "/uploads/game-activity/" + hex32 + "-banner.jpg")}};
    const auto c = GameActivityArtwork::tryFromJson(custom);
    ASSERT_TRUE(c);
    EXPECT_FALSE(c->iconUrl());
    EXPECT_TRUE(c->bannerUrl());
    custom["artwork_key"] = qv::toStd("custom:" + hex32.toUpper());
    EXPECT_FALSE(GameActivityArtwork::tryFromJson(custom));

    const auto steam = GameActivityArtwork::tryFromJson(Json{{"steam_app_id", 730},
        {"icon_url", qv::toStd(steamIcon("/steam/apps/730/a.jpg"))}});
    const Json written = steam->toJson();
    // The provider is left out for Steam, and reading back still works because a missing provider
    // with an app id means Steam.
    EXPECT_FALSE(written.contains("provider"));
    EXPECT_EQ(GameActivityArtwork::tryFromJson(written), steam);
    EXPECT_NE(GameActivityArtwork::tryFromJson(j(R"({"steam_app_id": 730})")), steam);
}

TEST(Artwork, PresenceReaders)
{
    const QString key = "custom:" + hex32;
    // The nested object and the flat key name the same artwork; `fromPresenceJson` needs them to
    // agree.
    Json map{{"game_activity", "Hades"}, {"presence_status", "online"},
             {"game_activity_artwork", {{"provider", "custom"}, {"artwork_key", qv::toStd(key)}}},
             {"game_activity_artwork_key", qv::toStd(key)}};
    EXPECT_TRUE(GameActivityArtwork::fromPresenceJson(map));
    EXPECT_EQ(GameActivityArtwork::artworkKeyFromPresenceJson(map), key);
    EXPECT_FALSE(GameActivityArtwork::steamAppIdFromPresenceJson(map));

    Json both = map;
    // With a key and an app id both present, the combined reader and the app id reader return
    // nothing, while the key reader still returns its key.
    both["game_activity_steam_app_id"] = 730;
    EXPECT_FALSE(GameActivityArtwork::fromPresenceJson(both));
    EXPECT_FALSE(GameActivityArtwork::steamAppIdFromPresenceJson(both));
    EXPECT_EQ(GameActivityArtwork::artworkKeyFromPresenceJson(both), key);

    Json mismatched = map;
    mismatched["game_activity_artwork_key"] = "steamgriddb:9";
    EXPECT_FALSE(GameActivityArtwork::fromPresenceJson(mismatched));

    // An invisible status or a blank game name silences all three readers, whatever artwork fields
    // remain in the record.
    for (const auto& [k, v] : {std::pair{"presence_status", Json("invisible")}, std::pair{"game_activity", Json("  ")}}) {
        Json hidden = both;
        hidden[k] = v;
        EXPECT_FALSE(GameActivityArtwork::fromPresenceJson(hidden) || GameActivityArtwork::steamAppIdFromPresenceJson(hidden)
                     || GameActivityArtwork::artworkKeyFromPresenceJson(hidden)) << k;
    }

    // The nested id is 730 and the flat one 731. The combined reader refuses the conflict, while
    // the app id reader looks at the flat field and returns 731.
    const Json steam{{"game_activity", "CS"}, {"game_activity_artwork", {{"steam_app_id", 730}}},
                     {"game_activity_steam_app_id", "731"}};
    EXPECT_FALSE(GameActivityArtwork::fromPresenceJson(steam));
    EXPECT_EQ(GameActivityArtwork::steamAppIdFromPresenceJson(steam), 731);
}

TEST(Artwork, CatalogGame)
{
    // The id and the number inside the key must match: 5 with `steamgriddb:5` passes, 5 with
    // `steamgriddb:6` does not.
    EXPECT_TRUE(GameActivityCatalogGame::tryFromJson(j(R"({"id": 5, "name": "A", "artwork_key": "steamgriddb:5"})")));
    EXPECT_FALSE(GameActivityCatalogGame::tryFromJson(j(R"({"id": 5, "name": "A", "artwork_key": "steamgriddb:6"})")));
}
