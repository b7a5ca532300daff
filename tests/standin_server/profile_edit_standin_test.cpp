// The member's own profile against the stand-in through the client's server client on loopback: the form's
// fields and connections are kept and come back with the member, an e-mail change needs the current
// password, bad fields are refused without changing anything, the picture and banner uploads are stored and
// served, and the private birthday and location are kept whole while others see only what is allowed.
#include "standin_members.h"
#include "standin_fixture.h"

#include "models/qv_user.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "support/await_task.h"

#include <QImage>
#include <QTemporaryDir>

namespace qv::standin::test {
namespace {

class ProfileEditing : public StandinFixture
{
protected:
    std::unique_ptr<ServerClient> member(const QTemporaryDir& cookies, const QString& name)
    {
        return registeredMember(*server, cookies, name);
    }
    static QString refusal(QCoro::Task<QvUser> task)
    {
        return serverRefusal([&] { return std::move(task); });
    }
    static QString refusal(QCoro::Task<Json> task)
    {
        return serverRefusal([&] { return std::move(task); });
    }
    QvUser me(ServerClient& api) { return *awaitTask(api.session.restoreSession()); }

    QTemporaryDir aliceCookies, bobCookies;
};

// A demo card's bio and links reach "me" too, so that the form starts from them and a save that leaves them
// alone keeps them.
TEST_F(ProfileEditing, MeCarriesTheCardsFormFieldsAndASaveKeepsThem)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    const qint64 id = me(*alice).id();
    server->service().database().exec(QStringLiteral("INSERT INTO member_profile_details (user_id, details) VALUES (?, ?)"),
                                      {id, QStringLiteral(R"({"bio": "Carte de démo", "pronouns": "elle", "team_id": "aurora"})")});
    const QvUser read = me(*alice);
    EXPECT_EQ(read.bio().value_or(QString()), QStringLiteral("Carte de démo"));
    QvUser::Changes changes;
    changes.username = QStringLiteral("Alice M");
    awaitTask(alice->account.updateProfile(read.copyWith(changes), std::nullopt, false, false));
    const QvUser after = me(*alice);
    EXPECT_EQ(after.username(), "Alice M");
    EXPECT_EQ(after.bio().value_or(QString()), QStringLiteral("Carte de démo"));
}

// A card showing a link the form refuses (an e-mail address, as camille's demo card does) must not make every
// save of the whole profile fail: the theme choice resends "me" as read with only the theme changed.
TEST_F(ProfileEditing, AWholeProfileSaveSucceedsOverACardWithALinkTheFormRefuses)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    const qint64 id = me(*alice).id();
    server->service().database().exec(
        QStringLiteral("INSERT INTO member_profile_details (user_id, details) VALUES (?, ?)"),
        {id, QStringLiteral(R"({"profile_links": ["https://www.atelier.example/", "mailto:alice@demo.example"]})")});
    const QvUser read = me(*alice);
    EXPECT_EQ(read.profileLinks(), QStringList{QStringLiteral("https://www.atelier.example/")});
    QvUser::Changes changes;
    changes.theme = QStringLiteral("ivory");
    awaitTask(alice->account.updateProfile(read.copyWith(changes), std::nullopt, false, false));
    const QvUser after = me(*alice);
    EXPECT_EQ(after.theme(), QStringLiteral("ivory"));
    EXPECT_EQ(after.profileLinks(), QStringList{QStringLiteral("https://www.atelier.example/")});
}

TEST_F(ProfileEditing, TheFormsFieldsAndConnectionsAreKeptAndBadOnesRefused)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    QvUser::Changes changes;
    changes.username = QStringLiteral("Alice M");
    changes.bio = QStringLiteral("Photographe");
    changes.profileColor = QStringLiteral("#94a5ff");
    changes.messageFontFamily = QStringLiteral("serif");
    changes.stoatHandle = QStringLiteral("alice");
    changes.profileLinks = QStringList{QStringLiteral("https://alice.example/")};
    changes.profileConnections = std::vector<QvProfileConnection>{{QStringLiteral("github"), QStringLiteral("https://github.com/alice")}};
    const QvUser edited = me(*alice).copyWith(changes);
    awaitTask(alice->account.updateProfile(edited, std::nullopt, true, false));

    // A new sign-in reads it all back.
    const QvUser read = me(*ServerClient::createWith(server->baseUrl().toString(), aliceCookies.path()));
    EXPECT_EQ(read.username(), "Alice M");
    EXPECT_EQ(read.bio().value_or(QString()), "Photographe");
    EXPECT_EQ(read.profileColor(), "#94a5ff");
    EXPECT_EQ(read.messageFontFamily(), "serif");
    EXPECT_EQ(read.stoatHandle().value_or(QString()), "alice");
    EXPECT_EQ(read.profileLinks(), QStringList{"https://alice.example/"});
    EXPECT_EQ(read.profileConnections(), changes.profileConnections);

    // The e-mail changes only with the right current password.
    QvUser::Changes mail;
    mail.email = QStringLiteral("alice.m@test.example");
    const QvUser moved = read.copyWith(mail);
    EXPECT_EQ(refusal(alice->account.updateProfile(moved, std::nullopt, false, false)),
              QStringLiteral("Indiquez votre mot de passe actuel pour changer d’adresse e-mail."));
    EXPECT_EQ(refusal(alice->account.updateProfile(moved, QStringLiteral("correct horse"), false, false)),
              QStringLiteral("Mot de passe actuel incorrect."));
    EXPECT_EQ(me(*alice).email(), "alice@test.example");
    awaitTask(alice->account.updateProfile(moved, QStringLiteral("correct horse 1"), false, false));
    EXPECT_EQ(me(*alice).email(), "alice.m@test.example");

    // Refused fields change nothing: an upper-case colour, an http connection, a link without a host, a
    // pseudo already taken.
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const struct
    {
        const char* what;
        std::function<void(QvUser::Changes&)> change;
    } refused[] = {
        {"colour", [](QvUser::Changes& c) { c.profileColor = QStringLiteral("#94A5FF"); }},
        {"connection", [](QvUser::Changes& c) {
             c.profileConnections = std::vector<QvProfileConnection>{{QStringLiteral("github"), QStringLiteral("http://github.com/a")}};
         }},
        {"link", [](QvUser::Changes& c) { c.profileLinks = QStringList{QStringLiteral("https://")}; }},
        {"pseudo", [](QvUser::Changes& c) { c.username = QStringLiteral("bob"); }},
    };
    for (const auto& r : refused) {
        QvUser::Changes c;
        c.bio = QStringLiteral("Changée");
        r.change(c);
        EXPECT_FALSE(refusal(alice->account.updateProfile(me(*alice).copyWith(c), std::nullopt, true, false)).isEmpty()) << r.what;
    }
    const QvUser after = me(*alice);
    EXPECT_EQ(after.bio().value_or(QString()), "Photographe");
    EXPECT_EQ(after.profileColor(), "#94a5ff");
    EXPECT_EQ(after.username(), "Alice M");
    EXPECT_EQ(after.profileConnections(), changes.profileConnections);
}

TEST_F(ProfileEditing, ThePictureAndBannerAreStoredServedAndShownToOthers)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    QTemporaryDir files;
    QImage picture(64, 64, QImage::Format_RGB32);
    picture.fill(QColor(0x20, 0x80, 0xc0));
    const QString avatarFile = files.filePath(QStringLiteral("quorvane-avatar-1.jpg"));
    const QString bannerFile = files.filePath(QStringLiteral("quorvane-banner-1.jpg"));
    ASSERT_TRUE(picture.save(avatarFile, "JPEG", 92));
    ASSERT_TRUE(picture.scaled(192, 64).save(bannerFile, "JPEG", 92));

    const QvUser withAvatar = awaitTask(alice->account.uploadProfileMedia(avatarFile, true));
    ASSERT_TRUE(withAvatar.avatarPath());
    const QvUser withBanner = awaitTask(alice->account.uploadProfileMedia(bannerFile, false));
    ASSERT_TRUE(withBanner.bannerPath());
    EXPECT_EQ(withBanner.avatarPath(), withAvatar.avatarPath());
    EXPECT_NE(*withBanner.bannerPath(), *withAvatar.avatarPath());
    EXPECT_EQ(storedFiles(), 2);

    // Both are served as stored, and another member's view of alice's profile carries them.
    auto viewer = client();
    viewer->registerMember("carol");
    for (const QString& path : {*withAvatar.avatarPath(), *withBanner.bannerPath()}) {
        const Reply served = viewer->get(path);
        EXPECT_EQ(served.status, 200) << qPrintable(path);
        EXPECT_FALSE(QImage::fromData(served.raw).isNull()) << qPrintable(path);
    }
    const Json seen = awaitTask(bob->account.profile(withBanner.id()));
    EXPECT_EQ(seen["avatar_path"], withAvatar.avatarPath()->toStdString());
    EXPECT_EQ(seen["banner_path"], withBanner.bannerPath()->toStdString());
}

TEST_F(ProfileEditing, TheBirthdayAndLocationAreKeptWholeAndOthersSeeOnlyWhatIsAllowed)
{
    auto alice = member(aliceCookies, QStringLiteral("alice"));
    auto bob = member(bobCookies, QStringLiteral("bob"));
    const qint64 aliceId = me(*alice).id();
    const Json empty = awaitTask(alice->transport().action(QStringLiteral("profile_personalization_status")));
    EXPECT_EQ(empty["available"], true);
    EXPECT_EQ(empty["personalization"]["birth_date"], nullptr);
    EXPECT_EQ(empty["personalization"]["country_code"], "");

    const Json record = Json::parse(R"({"birth_date": "2001-03-02", "birthday_enabled": true, "country_code": "FR",
        "region": " Rhône ", "municipality": "Lyon", "show_country": true, "show_region": false, "show_municipality": true})");
    awaitTask(alice->transport().action(QStringLiteral("set_profile_personalization"),
                                        Json{{"expected_user_id", aliceId}, {"personalization", record}}));
    const Json kept = awaitTask(alice->transport().action(QStringLiteral("profile_personalization_status")))["personalization"];
    EXPECT_EQ(kept["birth_date"], "2001-03-02");
    EXPECT_EQ(kept["region"], "Rhône");
    EXPECT_EQ(kept["municipality"], "Lyon");
    EXPECT_EQ(kept["show_region"], false);

    // Bob sees the country and the municipality, never the region held back nor the birth date.
    const Json shown = awaitTask(bob->account.profile(aliceId))["personalization"];
    EXPECT_EQ(shown["country_code"], "FR");
    EXPECT_EQ(shown["municipality"], "Lyon");
    EXPECT_FALSE(shown.contains("region"));
    EXPECT_FALSE(shown.contains("birth_date"));
    EXPECT_TRUE(shown.contains("birthday_today"));

    // A lower-case code or a date not yet come is refused and changes nothing.
    for (const char* bad : {R"({"country_code": "fr"})", R"({"birth_date": "2999-01-01"})"}) {
        EXPECT_FALSE(refusal(alice->transport().action(QStringLiteral("set_profile_personalization"),
                                                       Json{{"expected_user_id", aliceId}, {"personalization", Json::parse(bad)}})).isEmpty())
            << bad;
    }
    EXPECT_EQ(awaitTask(alice->transport().action(QStringLiteral("profile_personalization_status")))["personalization"], kept);
}

} // namespace
} // namespace qv::standin::test
