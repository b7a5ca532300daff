#include "models/model_errors.h"
#include "models/qv_user.h"
#include "json_literal.h"

#include <gtest/gtest.h>

using qv::Json;

namespace {

// A member playing a Steam game, with a start time.
Json playing()
{
    return j(R"({"id": 3, "presence_status": "online", "game_activity": "Portal 2",
                 "game_activity_started_at": "2024-05-01 10:00:00",
                 "game_activity_artwork": {"steam_app_id": 620}, "game_activity_steam_app_id": 620})");
}
} // namespace

TEST(Member, EmptyMapReadsWithDefaults)
{
    const auto u = QvUser::fromJson(Json::object());
    EXPECT_EQ(u.id(), 0);
    EXPECT_EQ(u.username(), "Membre");
    EXPECT_EQ(u.email(), "");
    EXPECT_EQ(u.role(), "member");
    EXPECT_EQ(u.profileColor(), "#7c8cff");
    EXPECT_EQ(u.messageFontFamily(), "system");
    EXPECT_EQ(u.presenceStatus(), "offline");
    EXPECT_EQ(u.theme(), "midnight");
    EXPECT_TRUE(u.profileLinks().isEmpty());
    EXPECT_TRUE(u.profileConnections().empty());
    EXPECT_FALSE(u.gameActivity() || u.gameActivityStartedAt() || u.gameActivitySteamAppId()
                 || u.gameActivityArtworkKey() || u.gameActivityArtwork());
    EXPECT_FALSE(u.avatarPath() || u.bio() || u.profileTheme());
}

TEST(Member, ReadsFieldsLeniently)
{
    const auto u = QvUser::fromJson(j(R"({"id": "42", "theme": "windows-xp", "role": "admin",
        "profile_links": ["https://a.example", 5, null, "b"], "live_stream_enabled": "1",
        "profile_connections": [{"platform": "github", "url": "https://github.com/someone"},
                                {"platform": "github", "url": "https://github.com/other"},
                                {"platform": "steam", "url": 5}],
        "profile_theme": {"version": 1, "primary": "#AABBCC", "secondary": "#000000", "accent": "#ffffff"}})"));
    EXPECT_EQ(u.id(), 42);
    EXPECT_EQ(u.theme(), "midnight");
    EXPECT_EQ(u.profileLinks(), QStringList({"https://a.example", "b"}));
    EXPECT_TRUE(u.liveStreamEnabled());
    ASSERT_EQ(u.profileConnections().size(), 1u);
    EXPECT_EQ(u.profileConnections()[0].url, "https://github.com/someone");
    ASSERT_TRUE(u.profileTheme());
    EXPECT_EQ(u.profileTheme()->primary(), "#aabbcc");
    EXPECT_TRUE(u.isAdmin());
    EXPECT_TRUE(QvUser::fromJson(j(R"({"profile_links": "https://a.example"})")).profileLinks().isEmpty());
    for (const char* role : {"Admin", "administrator", "member"})
        EXPECT_FALSE(QvUser::fromJson(Json{{"role", role}}).isAdmin()) << role;
}

TEST(Member, WrongTypeUnderATextKeyFailsTheRead)
{
    for (const char* key : {"username", "email", "role", "profile_color", "avatar_path", "bio", "presence_status",
                            "game_activity", "theme", "discord_username"}) {
        EXPECT_THROW(QvUser::fromJson(Json{{key, 5}}), QvTypeError) << key;
        EXPECT_NO_THROW(QvUser::fromJson(Json{{key, nullptr}})) << key;
    }
    EXPECT_NO_THROW(QvUser::fromJson(j(R"({"id": [], "profile_theme": 3, "live_stream_enabled": {}})")));
}

TEST(Member, InvisibleMemberCarriesNoGameMetadata)
{
    Json map = playing();
    map["presence_status"] = "invisible";
    const auto u = QvUser::fromJson(map);
    EXPECT_EQ(u.gameActivity(), "Portal 2");
    EXPECT_FALSE(u.gameActivitySteamAppId() || u.gameActivityArtworkKey() || u.gameActivityArtwork());

    const auto visible = QvUser::fromJson(playing());
    EXPECT_EQ(visible.gameActivitySteamAppId(), 620);
    ASSERT_TRUE(visible.gameActivityArtwork());
    EXPECT_EQ(visible.gameActivityArtwork()->steamAppId(), 620);
    EXPECT_TRUE(visible.gameActivityStartedAt());
}

TEST(Member, CopyWithGameRules)
{
    const auto s = QvUser::fromJson(playing());

    const auto hidden = s.copyWith({.presenceStatus = QStringLiteral("invisible")});
    EXPECT_EQ(hidden.gameActivity(), "Portal 2");
    EXPECT_FALSE(hidden.gameActivityStartedAt() || hidden.gameActivitySteamAppId() || hidden.gameActivityArtworkKey()
                 || hidden.gameActivityArtwork());

    const auto cleared = s.copyWith({.clearGameActivity = true});
    EXPECT_FALSE(cleared.gameActivity() || cleared.gameActivityStartedAt() || cleared.gameActivitySteamAppId()
                 || cleared.gameActivityArtworkKey() || cleared.gameActivityArtwork());

    const auto same = s.copyWith({.gameActivity = QStringLiteral("Portal 2")});
    EXPECT_EQ(same.gameActivityStartedAt(), s.gameActivityStartedAt());
    EXPECT_EQ(same.gameActivityArtwork(), s.gameActivityArtwork());
    EXPECT_EQ(same.gameActivitySteamAppId(), 620);

    const auto other = s.copyWith({.gameActivity = QStringLiteral("Celeste")});
    EXPECT_FALSE(other.gameActivityStartedAt() || other.gameActivityArtwork() || other.gameActivitySteamAppId());

    const auto otherApp = s.copyWith({.gameActivitySteamAppId = Json(730)});
    EXPECT_EQ(otherApp.gameActivitySteamAppId(), 730);
    EXPECT_FALSE(otherApp.gameActivityArtwork() || otherApp.gameActivityStartedAt());
    EXPECT_FALSE(s.copyWith({.gameActivitySteamAppId = Json("0730")}).gameActivitySteamAppId());
    const auto keepsAll = s.copyWith({.gameActivitySteamAppId = Json()});
    EXPECT_EQ(keepsAll.gameActivitySteamAppId(), 620);
    EXPECT_TRUE(keepsAll.gameActivityArtwork() && keepsAll.gameActivityStartedAt());

    const QString key = QStringLiteral("custom:") + QString(32, u'a');
    const auto keyed = s.copyWith({.gameActivitySteamAppId = Json(730), .gameActivityArtworkKey = Json(qv::toStd(key))});
    EXPECT_EQ(keyed.gameActivityArtworkKey(), key);
    EXPECT_FALSE(keyed.gameActivitySteamAppId());
    EXPECT_FALSE(keyed.gameActivityArtwork()); // the Steam artwork does not carry that key
}

TEST(Member, CopyWithKeepsIdRoleAndTellsThemeOmittedFromCleared)
{
    const auto s = QvUser::fromJson(j(R"({"id": 9, "role": "admin", "username": "ana",
        "profile_theme": {"version": 1, "primary": "#000000", "secondary": "#000000", "accent": "#ffffff"}})"));
    const auto renamed = s.copyWith({.username = QStringLiteral("bea")});
    EXPECT_EQ(renamed.id(), 9);
    EXPECT_EQ(renamed.role(), "admin");
    EXPECT_EQ(renamed.username(), "bea");
    EXPECT_TRUE(renamed.profileTheme());
    EXPECT_FALSE(s.copyWith({.profileTheme = std::optional<QvProfileTheme>()}).profileTheme());
}
