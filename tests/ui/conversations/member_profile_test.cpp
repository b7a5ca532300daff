// The member profile dialog's state over the real controller and a scripted server: what it asks, what it
// shows of a profile (with its fallbacks), its refusal, and a reply that arrives after a sign-out.
#include "controller_fixture.h"

#include "ui/conversations/profile/member_profile.h"

namespace qv::test {
namespace {

using qv::conversations::MemberProfileModel;

// Each test signs in as the member with id 7, which is why the expected requests carry
// expected_user_id 7, and then clears the call log so that only the dialog's own requests count.
// The tests script a reply, call load() and let the controller settle before they read the model
// or the last logged request. The static profileView is checked on its own, without a controller.
class MemberProfileTest : public ControllerFixture
{
protected:
    void SetUp() override
    {
        signIn();
        api->clearCalls();
    }

    // Walks the log backwards so the newest call of that action wins. With no such call it returns
    // a null Json, so a comparison with an expected object fails cleanly.
    Json lastFields(const char* action) const
    {
        const auto& calls = api->calls();
        for (auto it = calls.rbegin(); it != calls.rend(); ++it)
            if (it->action == QLatin1String(action))
                return it->fields;
        return Json();
    }
};

TEST(MemberProfileView, FallbacksForAnAlmostEmptyRecordAndTheValuesOfAFullOne)
{
    // Keys holding null must behave like missing keys: name and handle both fall back to "Membre",
    // and without an avatar path the URL stays empty.
    const QVariantMap bare = MemberProfileModel::profileView(Json{{"username", nullptr}, {"bio", nullptr}}, {});
    EXPECT_EQ(bare["name"], "Membre");
    EXPECT_EQ(bare["handle"], "Membre");
    EXPECT_EQ(bare["color"], "#7e8ee7");
    EXPECT_EQ(bare["presence"], "offline");
    EXPECT_EQ(bare["bio"], "");
    EXPECT_TRUE(bare["avatar"].toUrl().isEmpty());

    // With both names present, the handle comes from global_username and the name from username.
    const QVariantMap full = MemberProfileModel::profileView(
        Json{{"username", "Camille"}, {"global_username", "camille.b"}, {"profile_color", "#112233"},
             {"presence_status", "dnd"}, {"custom_status", "En cours"}, {"pronouns", "elle"}, {"avatar_path", "uploads/a.png"}},
        [](QString path) { return QUrl(QStringLiteral("image://test/") + path); });
    EXPECT_EQ(full["name"], "Camille");
    EXPECT_EQ(full["handle"], "camille.b");
    EXPECT_EQ(full["color"], "#112233");
    EXPECT_EQ(full["presence"], "dnd");
    EXPECT_EQ(full["customStatus"], "En cours");
    EXPECT_EQ(full["pronouns"], "elle");
    EXPECT_EQ(full["avatar"].toUrl(), QUrl("image://test/uploads/a.png"));
}

TEST_F(MemberProfileTest, LoadsThroughTheOpeningMemberWithTheServerScopeOnlyAboveZero)
{
    MemberProfileModel profile;
    profile.setControllerObject(controller.get());
    profile.setUserId(9);
    api->queue("profile", Reply::of(Json{{"profile", Json{{"username", "carla"}, {"avatar_path", "uploads/c.png"}}}}));
    profile.load();
    // The flag is raised by load() itself, before the reply is processed, so it is read ahead of
    // settle().
    EXPECT_TRUE(profile.loading());
    settle();
    EXPECT_FALSE(profile.loading());
    // Without a server set, server_id is left out of the request altogether, not sent as 0.
    EXPECT_EQ(lastFields("profile"), (Json{{"profile_id", 9}, {"expected_user_id", 7}}));
    EXPECT_EQ(profile.profile()["name"], "carla");
    EXPECT_TRUE(profile.profile()["avatar"].toUrl().toString().startsWith("image://qvmedia/"));

    profile.setServerId(4);
    // A profile that is text where an object belongs counts as a failure even though the request
    // succeeded.
    api->queue("profile", Reply::of(Json{{"profile", "pas un profil"}}));
    profile.load();
    settle();
    EXPECT_EQ(lastFields("profile"), (Json{{"profile_id", 9}, {"server_id", 4}, {"expected_user_id", 7}}));
    EXPECT_EQ(profile.error(), "Le profil demandé est indisponible.");

    // An id of 0 asks nothing.
    api->clearCalls();
    profile.setUserId(0);
    profile.load();
    settle();
    EXPECT_EQ(api->count("profile"), 0);
}

TEST_F(MemberProfileTest, AReplyArrivingAfterTheMemberSignedOutIsNeverShown)
{
    MemberProfileModel profile;
    profile.setControllerObject(controller.get());
    profile.setUserId(9);
    api->queue("profile", Reply::held());
    profile.load();
    settle();
    // The held reply is released only after the logout, so it reaches a model whose member has
    // gone.
    start(controller->logout());
    api->release("profile", Json{{"profile", Json{{"username", "carla"}}}});
    settle();
    EXPECT_TRUE(profile.profile().isEmpty());
}

} // namespace
} // namespace qv::test
