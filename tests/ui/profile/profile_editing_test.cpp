// The member's own profile editors over the real controller against a scripted server: the form's checks and
// what a save sends, the birthday and location record (its reading, the dates, the block under a name), and
// the connections panel's edits.
#include "controller_fixture.h"

#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/qv_foundation.h"
#include "ui/profile/editing/connections_settings.h"
#include "ui/profile/editing/personalization.h"
#include "ui/profile/editing/profile_settings.h"

#include <QSignalSpy>

namespace qv::test {
namespace {

using namespace qv::profile;

// Fixture for the editors, which need a signed-in member before they can load or save. An editor
// test queues the scripted reply first, then acts on the editor, then calls settle() so that the
// request finishes, and only then reads the notices, the properties and the recorded calls. The
// tests written with plain TEST call functions that need neither the controller nor the server.
class ProfileEditors : public ControllerFixture
{
protected:
    void SetUp() override { signIn(); }
    // Gives the fields of the newest call to the action, or a null value if there was none.
    Json lastFields(const char* action) const
    {
        // The walk goes backwards because one test may send the same action several times, and the
        // last one sent is wanted.
        for (auto it = api->calls().rbegin(); it != api->calls().rend(); ++it)
            if (it->action == QLatin1String(action))
                return it->fields;
        return Json();
    }
};

TEST(ProfileFormRules, PseudoColourAndLinks)
{
    const QStringList one{QStringLiteral("https://moi.example")};
    // Each refused row breaks one rule. "  b" is three characters long but one after trimming, so
    // the length is measured on the trimmed name. The colour needs its "#", six digits and
    // lower-case letters.
    const struct
    {
        const char* username;
        const char* color;
        bool accepted;
    } cases[] = {{"ab", "#94a5ff", true},     {"a", "#94a5ff", false},  {"  b", "#94a5ff", false},
                 {"ab", "94a5ff", false},     {"ab", "#94a5f", false},  {"ab", "#94A5FF", false}};
    for (const auto& c : cases)
        EXPECT_EQ(profileFormAcceptable(QString::fromUtf8(c.username), QString::fromUtf8(c.color), one), c.accepted)
            << c.username << " " << c.color;

    // Six lines, one repeated and one empty: four links, accepted.
    const QStringList four = profileFormLinks(QStringLiteral("https://a.example\r\n https://b.example \n\nhttps://a.example\nhttp://c.example/x\nhttps://d.example"));
    // Both line endings split the text, spaces around a link are removed, and a repeated link
    // keeps its first place. The count is checked on this reduced list, which is why six lines can
    // pass.
    EXPECT_EQ(four, (QStringList{"https://a.example", "https://b.example", "http://c.example/x", "https://d.example"}));
    EXPECT_TRUE(profileFormAcceptable("ab", "#94a5ff", four));
    QStringList six;
    // Six different links exceed the limit of five, and no repetition brings them back under it.
    for (int i = 0; i < 6; ++i)
        six << QStringLiteral("https://s%1.example").arg(i);
    EXPECT_FALSE(profileFormAcceptable("ab", "#94a5ff", six));
    EXPECT_FALSE(profileFormAcceptable("ab", "#94a5ff", {QStringLiteral("ftp://files.example")}));
    EXPECT_FALSE(profileFormAcceptable("ab", "#94a5ff", {QStringLiteral("moi.example")}));
    EXPECT_EQ(profileFontKey("fira"), "fira");
    // An unknown font key falls back to "system" instead of being kept.
    EXPECT_EQ(profileFontKey("comic"), "system");
}

TEST_F(ProfileEditors, ASaveSendsTheTrimmedFormAndEmptiesThePassword)
{
    ProfileSettingsDialogState form;
    form.setControllerObject(controller.get());
    form.start();
    QSignalSpy notices(&form, &ProfileSettingsDialogState::notice);

    // A pseudo of one letter: the check's sentence, nothing sent.
    form.setProperty("username", QStringLiteral(" a "));
    // The capitals stay in the form for the second save, which sends "#94a5ff". The form therefore
    // lowers the colour before the check, which would refuse it as typed.
    form.setProperty("color", QStringLiteral("#94A5FF"));
    form.save();
    settle();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Vérifiez le pseudo, la couleur et vos liens (http(s), cinq maximum)."));
    // The refusal comes before any request, so the server has recorded no call.
    EXPECT_EQ(api->count("update_profile"), 0);

    form.setProperty("username", QStringLiteral("  alice  "));
    form.setProperty("email", QStringLiteral(" alice@example.org "));
    // The password is the one text field sent exactly as typed, since spaces may belong to it. The
    // name, the email and the bio are trimmed.
    form.setProperty("password", QStringLiteral(" secret "));
    form.setProperty("bio", QStringLiteral("  Bonjour  "));
    form.setProperty("links", QStringLiteral("https://moi.example\nhttps://moi.example\n"));
    // After trimming, one leading "@" is removed and no more: "@@moi" is sent as "@moi".
    form.setProperty("stoat", QStringLiteral(" @@moi "));
    form.setProperty("messageFontFamily", QStringLiteral("serif"));
    Json user = userJson();
    user["profile_color"] = "#94a5ff";
    api->queue("update_profile", Reply::of(Json{{"user", user}}));
    form.save();
    // Busy is already true when save() returns, before the reply is handled, and settle() then
    // lets the request finish.
    EXPECT_TRUE(form.busy());
    settle();
    EXPECT_FALSE(form.busy());
    const Json sent = lastFields("update_profile");
    EXPECT_EQ(sent["username"], "alice");
    EXPECT_EQ(sent["email"], "alice@example.org");
    EXPECT_EQ(sent["bio"], "Bonjour");
    EXPECT_EQ(sent["profile_color"], "#94a5ff");
    EXPECT_EQ(sent["profile_links"], Json::array({"https://moi.example"}));
    EXPECT_EQ(sent["stoat_handle"], "@moi");
    EXPECT_EQ(sent["message_font_family"], "serif");
    EXPECT_EQ(sent["current_password"], " secret ");
    // The form leaves the connections out of what it sends. The connections panel saves them
    // through the same action, with its own list.
    EXPECT_FALSE(sent.contains("profile_connections"));
    // The spy has been counting since before the first save, so this is the refusal's notice plus
    // the new one.
    ASSERT_EQ(notices.count(), 2);
    EXPECT_EQ(notices[1][0].toString(), QStringLiteral("Profil enregistré."));
    // After a successful save the password is emptied, so it has to be typed again for the next
    // change.
    EXPECT_EQ(form.property("password").toString(), QString());
    EXPECT_EQ(form.property("username").toString(), QStringLiteral("  alice  ")); // the fields keep what was typed

    // The server's refusal is its sentence.
    api->queue("update_profile", Reply::fail(403, "Mot de passe actuel incorrect."));
    form.save();
    settle();
    EXPECT_EQ(notices.last()[0].toString(), QStringLiteral("Mot de passe actuel incorrect."));
}

TEST(PersonalizationRules, CountriesDatesAndTheBlockUnderAName)
{
    // The size is asserted before front(), which has no meaning on an empty table.
    ASSERT_EQ(countryTable().size(), 249u);
    EXPECT_EQ(countryTable().front().code, "AF");
    EXPECT_EQ(qvCountryName("CH"), QString::fromUtf8("Suisse"));
    // Country codes are matched in upper case only: "ch" is not found, although the flag's file
    // name is in lower case.
    EXPECT_EQ(qvCountryName("ch"), QString());
    EXPECT_EQ(qvCountryFlagAsset("CH"), "assets/country-flags/ch.svg");
    EXPECT_EQ(qvCountryFlagAsset("XX"), QString());
    // The asset path is relative to the Profile module. This checks, on one flag, that the files
    // are really built into the resources at that place.
    EXPECT_TRUE(QFile::exists(QStringLiteral(":/qt/qml/Quorvane/Profile/assets/country-flags/fr.svg")));

    const PersonalizationReading read = readPersonalization(Json::parse(R"({"birth_date": "2001-02-03", "country_code": "ch",
        "region": "Vaud", "show_country": true})"));
    // A country code in the wrong case is read as no country and does not mark the record as
    // malformed, unlike a date of the wrong type.
    EXPECT_FALSE(read.malformed);
    EXPECT_EQ(birthDateLabel(*read.record.birthDate), "03/02/2001");
    EXPECT_EQ(read.record.countryCode, QString()); // lower case: no country
    PersonalizationRecord early = read.record;
    // Year 999 checks that the year is written with four digits, "0999". The region made only of
    // spaces is written as an empty string.
    early.birthDate = QDate(999, 7, 4);
    early.region = QStringLiteral("   ");
    EXPECT_EQ(personalizationJson(early)["birth_date"], "0999-07-04");
    EXPECT_EQ(personalizationJson(early)["region"], "");

    // 130 years before 29 February is the 28th; a kept date outside the range starts the picker at its edge.
    EXPECT_EQ(birthDateFloor(QDate(2024, 2, 29)), QDate(1894, 2, 28));
    EXPECT_EQ(birthDateFloor(QDate(2026, 12, 16)), QDate(1896, 12, 16));
    // With today at 16 December 2026 the range starts on 16 December 1896. 1850 moves up to that
    // day, 2030 comes back to today, and no date starts at today.
    EXPECT_EQ(birthDatePickerStart(QDate(1850, 1, 1), QDate(2026, 12, 16)), QDate(1896, 12, 16));
    EXPECT_EQ(birthDatePickerStart(QDate(2030, 1, 1), QDate(2026, 12, 16)), QDate(2026, 12, 16));
    EXPECT_EQ(birthDatePickerStart(std::nullopt, QDate(2026, 12, 16)), QDate(2026, 12, 16));

    // A part is shown when its "show_" field is absent. The values 0 and "1" both hide it, so a
    // field that is present is not read leniently. Blank parts are left out with their separator,
    // and a hidden country also empties the country code. A value that is not an object gives an
    // empty block.
    const struct
    {
        const char* record;
        const char* location;
        const char* country;
        bool birthday;
    } blocks[] = {
        {R"({"country_code": "FR", "region": "  ", "municipality": "Lyon"})", "France · Lyon", "FR", false},
        {R"({"country_code": "FR", "municipality": "Lyon", "show_country": 0})", "Lyon", "", false},
        {R"({"country_code": "FR", "municipality": "Lyon", "show_municipality": "1"})", "France", "FR", false},
        {R"({"birthday_today": true})", "", "", true},
        {R"("pas un objet")", "", "", false},
    };
    for (const auto& b : blocks) {
        const PersonalizationDetails shown = personalizationDetails(Json::parse(b.record));
        EXPECT_EQ(shown.location, QString::fromUtf8(b.location)) << b.record;
        EXPECT_EQ(shown.countryCode, QString::fromUtf8(b.country)) << b.record;
        EXPECT_EQ(shown.birthdayToday, b.birthday) << b.record;
    }
}

TEST_F(ProfileEditors, AMalformedFieldShowsTheErrorAndASaveCannotWipeWhatWasNotRead)
{
    // The date is a number where text is expected, and the fields after it are valid.
    api->queue("profile_personalization_status", Reply::of(Json::parse(R"({"available": true, "personalization":
        {"birth_date": 20010203, "country_code": "CH", "region": "Vaud", "municipality": "Lausanne",
         "show_country": true, "show_region": true}})")));
    ProfilePersonalizationEditorState editor;
    editor.setControllerObject(controller.get());
    editor.start();
    settle();
    EXPECT_FALSE(editor.loading());
    EXPECT_TRUE(editor.available());
    // Each field read on its own: what follows the malformed date is read all the same.
    EXPECT_EQ(editor.countryCode(), "CH");
    EXPECT_EQ(editor.municipality(), "Lausanne");
    EXPECT_TRUE(editor.showRegion());
    EXPECT_EQ(editor.error(), QStringLiteral("Le serveur a renvoyé une réponse invalide. Réessayez."));
    EXPECT_FALSE(editor.canSave());
    // save() is called although canSave() is false, to show that the refusal is in save() itself
    // and does not depend on a disabled button. Saving here would send a record without the date
    // that could not be read.
    editor.save();
    settle();
    EXPECT_EQ(api->count("set_profile_personalization"), 0);
}

TEST_F(ProfileEditors, TheBirthdayAndLocationAreSavedWholeForTheOwner)
{
    // The fixed day is static, so it applies to every editor until it is removed below. Without it
    // the earliest date allowed would change with the day the test runs.
    ProfilePersonalizationEditorState::setToday(QDate(2026, 12, 16));
    api->queue("profile_personalization_status", Reply::of(Json::parse(R"({"available": true, "personalization":
        {"birth_date": "2001-02-03", "birthday_enabled": true, "country_code": "FR", "region": "",
         "municipality": "Lyon", "show_country": true, "show_region": false, "show_municipality": true}})")));
    ProfilePersonalizationEditorState editor;
    editor.setControllerObject(controller.get());
    editor.start();
    settle();
    ASSERT_TRUE(editor.canSave());
    EXPECT_EQ(editor.birthDateText(), "03/02/2001");
    editor.setRegion(QStringLiteral("  "));
    editor.setBirthDate(QDate(1700, 1, 1)); // kept inside the offered days
    // 1700 is before the range, so the date becomes its first day, 130 years before the fixed
    // today.
    EXPECT_EQ(editor.birthDateText(), "16/12/1896");
    QSignalSpy notices(&editor, &ProfilePersonalizationEditorState::notice);
    api->queue("set_profile_personalization", Reply::of(Json::object()));
    editor.save();
    settle();
    // The whole object is compared, so a field missing or added fails the test. The fields that
    // were not edited are sent too, and the region of two spaces becomes empty. The id of the
    // signed-in member goes with the record, which ties the save to its owner.
    EXPECT_EQ(lastFields("set_profile_personalization"),
              Json::parse(R"({"expected_user_id": 7, "personalization": {"birth_date": "1896-12-16", "birthday_enabled": true,
                  "country_code": "FR", "region": "", "municipality": "Lyon", "show_country": true, "show_region": false,
                  "show_municipality": true}})"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Confidentialité du profil enregistrée."));

    // Clearing the date turns the decoration off.
    editor.clearBirthDate();
    EXPECT_FALSE(editor.hasBirthDate());
    EXPECT_FALSE(editor.birthdayEnabled());
    // The decoration needs a date: turning it on without one has no effect.
    editor.setBirthdayEnabled(true);
    EXPECT_FALSE(editor.birthdayEnabled());
    // Removes the fixed day, which would otherwise outlive this test.
    ProfilePersonalizationEditorState::setToday(std::nullopt);

    // "available" false: nothing to edit.
    api->queue("profile_personalization_status", Reply::of(Json::parse(R"({"available": false, "personalization": {}})")));
    // A new editor is used so that nothing loaded by the first one can affect the result.
    ProfilePersonalizationEditorState closed;
    closed.setControllerObject(controller.get());
    closed.start();
    settle();
    EXPECT_FALSE(closed.available());
    EXPECT_FALSE(closed.canSave());
}

TEST_F(ProfileEditors, ConnectionsAreEditedOnePerPlatformAndSavedWithTheProfile)
{
    // One connection for each platform, using the platform's own example address, so the list
    // follows the table when a platform is added.
    std::vector<QvProfileConnection> all;
    for (const QvConnectionPlatform& platform : QvConnectionPlatform::all())
        all.push_back({platform.id, platform.example});
    EXPECT_EQ(firstFreePlatform({}), "steam");
    EXPECT_EQ(firstFreePlatform({{"steam", "https://steamcommunity.com/id/moi"}}), "epic_games");
    // With every platform taken there is no free one, and the result falls back to the first of
    // the table.
    EXPECT_EQ(firstFreePlatform(all), "steam");
    // Leaves out the last platform, "website", so that exactly one is free.
    std::vector<QvProfileConnection> eighteen(all.begin(), all.end() - 1);
    EXPECT_EQ(offeredPlatforms(eighteen, QString()), QStringList{"website"});
    // The platform being edited is offered along with the free ones, otherwise the editor could
    // not keep it. The result follows the order of the table.
    EXPECT_EQ(offeredPlatforms(eighteen, "github"), (QStringList{"github", "website"}));

    // Editing the first one unchanged moves it to the end; changing its platform replaces it.
    const std::vector<QvProfileConnection> two{{"twitch", "https://www.twitch.tv/moi"}, {"github", "https://github.com/moi"}};
    // The entry being edited is removed and the new one added at the end, which gives both
    // results: the unchanged entry moves last, and the one with another platform takes the place
    // of the old.
    EXPECT_EQ(connectionsAfterEdit(two, "twitch", two[0]), (std::vector<QvProfileConnection>{two[1], two[0]}));
    const QvProfileConnection kick{"kick", "https://kick.com/moi"};
    EXPECT_EQ(connectionsAfterEdit(two, "twitch", kick), (std::vector<QvProfileConnection>{two[1], kick}));

    ConnectionsSettingsState panel;
    panel.setControllerObject(controller.get());
    EXPECT_TRUE(panel.canAdd());
    // A link that is no profile page of its platform keeps the editor open with the platform's advice.
    EXPECT_EQ(panel.check("github", "https://github.com/a%2fb").value("error").toString(), connectionAdvice("github"));
    // The address is trimmed before the check, and the trimmed form is the one returned for
    // saving.
    const QVariantMap ok = panel.check("github", "  https://github.com/moi  ");
    EXPECT_EQ(ok.value("url").toString(), "https://github.com/moi");

    QSignalSpy notices(&panel, &ConnectionsSettingsState::notice);
    Json user = userJson();
    user["profile_connections"] = Json::array({Json{{"platform", "github"}, {"url", "https://github.com/moi"}}});
    api->queue("update_profile", Reply::of(Json{{"user", user}}));
    // The first argument is the member the editor was opened for, and the second is the platform
    // being edited, empty for a new connection.
    panel.finishEdit(7, QString(), "github", "https://github.com/moi");
    settle();
    EXPECT_EQ(lastFields("update_profile")["profile_connections"],
              Json::parse(R"([{"platform": "github", "url": "https://github.com/moi"}])"));
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Connexions enregistrées."));
    // The panel's own list now holds the connection too, so it can be edited again without
    // reopening.
    EXPECT_EQ(panel.connections().size(), 1);

    // Opened for another member: dropped.
    panel.finishEdit(9, QString(), "kick", "https://kick.com/moi");
    settle();
    EXPECT_EQ(api->count("update_profile"), 1);

    // With every platform used, nothing more can be added.
    Json full = userJson();
    full["profile_connections"] = Json::array();
    // The reply carries the complete list, so the profile holds all of the platforms after the
    // save.
    for (const QvProfileConnection& c : all)
        full["profile_connections"].push_back(c.toJson());
    api->queue("update_profile", Reply::of(Json{{"user", full}}));
    panel.save(all);
    settle();
    // The list is the same length as the platform table, which leaves nothing free and turns
    // canAdd() off.
    EXPECT_EQ(panel.connections().size(), 19);
    EXPECT_FALSE(panel.canAdd());

    // In streamer mode the editor does not open.
    start(streamer.update({.enabled = true}));
    // QvStreamerMode is one object shared by the whole process, so it is given this test's service
    // here and the usual one again at the end. Otherwise later tests would still run against this
    // one.
    QvStreamerMode::instance().setService(streamer);
    EXPECT_TRUE(panel.editorFor(QString()).isEmpty());
    QvStreamerMode::instance().setService(StreamerModeService::instance());
}

} // namespace
} // namespace qv::test
