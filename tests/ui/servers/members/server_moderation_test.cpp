// The moderation dialogs over an access that answers at once and records every request.
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "services/api/qv_api_exception.h"
#include "support/await_task.h"
#include "support/temp_app_folder.h"
#include "ui/servers/members/server_administration_dialog_model.h"
#include "ui/servers/members/server_infractions_dialog_model.h"
#include "ui/servers/members/server_member_roles_dialog_model.h"
#include "ui/servers/members/server_members_dialog_model.h"
#include "ui/servers/members/server_moderation_dialogs.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QScopeGuard>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using qv::Json;

namespace {

// Thrown by the fake `boundAction` when the account no longer matches. The account test compares
// the notice with it, which tells this refusal from a server failure.
const QString kRefused = QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine.");

// One recorded request. It is stored before the answer is worked out, so a request that the fake
// server then refuses is recorded too.
struct Sent
{
    QString name;
    Json fields;
    qint64 owner; // -1: the controller's own client
};

// The application as the moderation dialogs see it.
struct FakeModeration
{
    // The lambdas of `access()` read this field and `generation` at call time, so changing either
    // in the middle of a test acts as a change of account for dialogs already open.
    qint64 member = 7;
    qint64 generation = 1;
    bool moderation = true;
    bool streamer = false;
    std::vector<Json> servers;
    std::vector<Sent> sent;
    QStringList calls; // refreshes and function changes, in order
    QStringList copied;
    // Text of the failure by request name. An entry stays in force for later requests of that name
    // until it is removed.
    std::map<QString, QString> failures;
    std::function<Json(const QString&, const Json&)> reply = [](const QString&, const Json&) { return Json::object(); };
    // Runs once while the next request is on its way.
    std::function<void()> meanwhile;

    QStringList names() const
    {
        QStringList list;
        for (const Sent& s : sent)
            list << s.name;
        return list;
    }
    // Searches from the newest request; nullptr means that none of that name was sent. The pointer
    // leads into `sent`, so the next request or a clear may invalidate it: use it at once.
    const Sent* last(const QString& name) const
    {
        for (auto it = sent.rbegin(); it != sent.rend(); ++it)
            if (it->name == name)
                return &*it;
        return nullptr;
    }

    // Common end of both request paths. The order matters: `meanwhile` runs first and can still
    // change the account, the failures or the reply that the same request then meets.
    Json answer(const QString& name, const Json& fields)
    {
        // The hook is emptied before it is called, so a request started from within it does not
        // run it again.
        if (meanwhile)
            std::exchange(meanwhile, nullptr)();
        if (failures.count(name))
            throw QvApiException(failures.at(name), 422);
        return reply(name, fields);
    }

    // The lambdas hold `this`, so the fake must outlive the dialogs; the tests declare it first.
    // None of the coroutines suspends, and QCoro tasks start at once, so each has finished when
    // its call returns. That is why the tests can check results right after `choose` or `answer`
    // without awaiting.
    std::shared_ptr<const ServerModerationAccess> access()
    {
        auto a = std::make_shared<ServerModerationAccess>();
        a->servers = [this] { return servers; };
        a->moderationEnabled = [this] { return moderation; };
        a->memberId = [this] { return member; };
        a->sessionGeneration = [this] { return generation; };
        // Like the account binding: refused before sending and after the reply once no longer valid.
        a->boundAction = [this](qint64 owner, std::function<bool()> valid, QString name, Json fields) -> QCoro::Task<Json> {
            // Refused before anything is recorded: a test can tell this case by the missing entry
            // in `sent`.
            if (!valid())
                throw QvApiException(kRefused);
            sent.push_back({name, fields, owner});
            Json result = answer(name, fields);
            // The request is already in `sent` here, but its result is dropped. A ban during which
            // the account changes therefore counts as sent and still ends in the refusal.
            if (!valid())
                throw QvApiException(kRefused);
            co_return result;
        };
        // No validity check and no owner: -1 in `sent` shows that a dialog took this path rather
        // than the bound one.
        a->action = [this](QString name, Json fields) -> QCoro::Task<Json> {
            sent.push_back({name, fields, -1});
            co_return answer(name, fields);
        };
        // Goes to `calls`, not `sent`, and bypasses `answer`, so `failures` does not apply. It has
        // no account check of its own, which leaves that check to the dialog. It runs `meanwhile`
        // itself so that a test can change the account during the call.
        a->updateServerMemberRole = [this](qint64 server, qint64 user, QString role) -> QCoro::Task<void> {
            calls << QStringLiteral("function %1 %2 %3").arg(server).arg(user).arg(role);
            if (meanwhile)
                std::exchange(meanwhile, nullptr)();
            co_return;
        };
        // Recorded in the same list as the function changes, so a test sees how often the dialogs
        // refresh and in what order.
        a->refreshAll = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("refresh");
            co_return;
        };
        a->baseUri = [] { return QUrl(QStringLiteral("http://127.0.0.1:8765/")); };
        a->mediaSource = [](const QString& path) { return QUrl(QStringLiteral("image://media/") + path); };
        // Read at each call, so a test can switch `streamer` while a dialog is open.
        a->invitesProtected = [this] { return streamer; };
        a->copyText = [this](const QString& text) { copied << text; };
        return a;
    }
};

QStringList valuesOf(const QVariantList& entries)
{
    QStringList values;
    for (const QVariant& e : entries)
        values << e.toMap().value(QStringLiteral("value")).toString();
    return values;
}

// Looks the role up by its name, so the tests do not depend on role numbers.
QVariant roleData(const qv::KeyedListModel& model, int row, const char* role)
{
    return model.data(model.index(row), model.role(role));
}

void useZone(const char* tz)
{
    ::setenv("TZ", tz, 1);
    ::tzset();
}

// Id 7 is the viewer, matching the default of `FakeModeration::member`; 1 is the founder, 9 the
// usual target of the actions and 10 a member without abilities. Only 9 has a server role, so the
// list gets one role group and one group without a role.
Json membersReply()
{
    return Json::parse(R"({"members": [
        {"id": 1, "username": "fondatrice", "role": "owner", "can_kick": true},
        {"id": 7, "username": "moi", "role": "admin", "can_kick": true, "can_ban": true},
        {"id": 9, "username": "zoé", "role": "member", "can_kick": true, "can_ban": true,
         "server_roles": [{"id": 3, "name": "Lecteurs", "color": "#ff0000", "position": 2}]},
        {"id": 10, "username": "Bruno", "role": "member"}]})");
}

} // namespace

// The names the member list puts where the server gives none (the heading of members without a role, a role
// without a name) are in the member's language and follow its changes; a role's own name stays as written.
TEST(ServerMembersDialog, StandInRoleNamesFollowTheInterfaceLanguage)
{
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[&folder]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    // The dialog takes no language argument, so the shared instance is put in place before the
    // dialog is built.
    AppLanguage::setQmlInstance(&language);
    // Runs even when an assertion leaves the test early. It is declared after `language`, so the
    // shared pointer is cleared before the object it points to is destroyed.
    const auto restore = qScopeGuard([] { AppLanguage::setQmlInstance(nullptr); });
    FakeModeration app;
    // The unnamed role has the higher position, so it heads zoé's group while the named one only
    // appears among her chips.
    app.reply = [](const QString&, const Json&) {
        return Json::parse(R"({"members": [
            {"id": 9, "username": "zoé", "role": "member",
             "server_roles": [{"id": 3, "name": null, "position": 2}, {"id": 4, "name": "Lecteurs", "position": 1}]},
            {"id": 10, "username": "Bruno", "role": "member"}]})");
    };
    ServerMembersDialogModel dialog(app.access(), 4);
    ASSERT_EQ(dialog.state(), QStringLiteral("loaded"));
    // Headings are a name and a member count, "Role — 1"; the chip shows the bare name.
    const struct
    {
        const char* code;
        const char* unnamedHeading;
        const char* noRoleHeading;
        const char* unnamedChip;
    } cases[] = {{"en", "Role — 1", "Members without a role — 1", "Role"},
                 {"de", "Rolle — 1", "Mitglieder ohne Rolle — 1", "Rolle"},
                 {"fr", "Rôle — 1", "Membres sans rôle — 1", "Rôle"}};
    // The same dialog serves all the languages: its rows have to change without being built anew
    // by the test.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        awaitTask(language.setLanguage(QString::fromLatin1(c.code)));
        // Two headings and two members: the role heading, zoé, the heading without a role, Bruno.
        // Zoé has two roles but is listed once.
        ASSERT_EQ(dialog.rows()->count(), 4);
        EXPECT_EQ(roleData(*dialog.rows(), 0, "title").toString(), QString::fromUtf8(c.unnamedHeading));
        EXPECT_EQ(roleData(*dialog.rows(), 2, "title").toString(), QString::fromUtf8(c.noRoleHeading));
        const QVariantList chips = roleData(*dialog.rows(), 1, "chips").toList();
        ASSERT_EQ(chips.size(), 2);
        EXPECT_EQ(chips.at(0).toMap().value("name").toString(), QString::fromUtf8(c.unnamedChip));
        EXPECT_EQ(chips.at(1).toMap().value("name").toString(), u"Lecteurs");
    }
}

TEST(ServerMembersDialog, LabelsTheFounderAndOneselfAndGivesThemNoMenu)
{
    FakeModeration app;
    app.reply = [](const QString&, const Json&) { return membersReply(); };
    ServerMembersDialogModel dialog(app.access(), 4);
    // Watches the model's signals and indexes as long as it lives; in Fatal mode an inconsistency
    // ends the run instead of only being logged.
    QAbstractItemModelTester tester(dialog.rows(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_EQ(dialog.state(), QStringLiteral("loaded"));
    // The load goes through the bound path, with the viewer's id as owner.
    ASSERT_EQ(app.sent.front().owner, 7);
    EXPECT_EQ(app.sent.front().fields, Json::parse(R"({"server_id": 4})"));

    // Role group first, then the members without a role by lower-case name.
    QStringList shown;
    // Each row becomes title|subtitle|trailing. A heading has only the first part, so "Lecteurs —
    // 1||" is a heading and "zoé||menu" a member with a menu button.
    for (int row = 0; row < dialog.rows()->count(); ++row)
        shown << roleData(*dialog.rows(), row, "title").toString() + QLatin1Char('|') +
                     roleData(*dialog.rows(), row, "subtitle").toString() + QLatin1Char('|') +
                     roleData(*dialog.rows(), row, "trailing").toString();
    EXPECT_EQ(shown, QStringList({QStringLiteral("Lecteurs — 1||"), QStringLiteral("zoé||menu"),
                                  QStringLiteral("Membres sans rôle — 3||"), QStringLiteral("Bruno|Membre|"),
                                  QStringLiteral("fondatrice|Fondateur|Créateur"), QStringLiteral("moi|Membre|Vous")}));
    EXPECT_EQ(roleData(*dialog.rows(), 1, "chips").toList().size(), 1);
    // The server grants abilities on oneself and on the founder: still no menu.
    EXPECT_TRUE(dialog.menuEntries(7).isEmpty());
    EXPECT_TRUE(dialog.menuEntries(1).isEmpty());
    // Calls the action directly, past the empty menu: `choose` has to refuse it by itself.
    dialog.choose(7, QStringLiteral("remove"));
    EXPECT_TRUE(dialog.question().isEmpty());
}

TEST(ServerMembersDialog, MenuFollowsTheAbilitiesWithAndWithoutModeration)
{
    // `entries` is the exact menu in its order. `menuButton` is kept apart because the button can
    // be shown while the menu is empty.
    struct Case
    {
        const char* member;
        bool moderation;
        QStringList entries;
        bool menuButton;
    };
    const QStringList everything{"custom_roles", "admin", "moderator", "member", "remove", "ban", "infractions",
                                 "voice_mute", "voice_deafen", "voice_disconnect"};
    const Case cases[] = {
        {R"({"id": 9})", true, {}, false},
        {R"({"id": 9, "can_assign_roles": true, "can_change_function": true, "can_kick": true, "can_ban": true,
             "can_view_infractions": true, "can_mute": true, "can_deafen": true, "can_disconnect": true,
             "voice_channel_id": 5})", true, everything, true},
        // Without moderation, removal and ban follow the older key alone; records and voice never show.
        {R"({"id": 9, "can_kick": true, "can_ban": true, "can_moderate": false, "can_view_infractions": true,
             "can_mute": true, "voice_channel_id": 5})", false, {}, false},
        {R"({"id": 9, "can_moderate": true, "can_mute": true, "voice_channel_id": 5})", false, {"remove", "ban"}, true},
        // Only muting, and not in voice: a menu button whose menu does not open.
        {R"({"id": 9, "can_mute": true})", true, {}, true},
        {R"({"id": 9, "can_manage_infractions": true})", true, {"infractions"}, true},
    };
    for (const Case& c : cases) {
        FakeModeration app;
        app.moderation = c.moderation;
        const Json member = Json::parse(c.member);
        // Holds `member` by reference, which works because `member` is declared before the dialog
        // in the same pass of the loop.
        app.reply = [&member](const QString&, const Json&) { return Json{{"members", Json::array({member})}}; };
        ServerMembersDialogModel dialog(app.access(), 4);
        // The list has one member, placed after its heading, so the last row is the member's.
        const int row = dialog.rows()->count() - 1;
        EXPECT_EQ(valuesOf(dialog.menuEntries(9)), c.entries) << c.member;
        EXPECT_EQ(roleData(*dialog.rows(), row, "trailing").toString() == u"menu", c.menuButton) << c.member;
    }
}

TEST(ServerMembersDialog, RemovalAndBanAskFirstAndRefreshAfterwards)
{
    FakeModeration app;
    // The members are given again for the reload; the actions themselves succeed with an empty
    // object.
    app.reply = [](const QString& name, const Json&) { return name == u"server_members" ? membersReply() : Json::object(); };
    ServerMembersDialogModel dialog(app.access(), 4);

    // Dismissing the ban question sends nothing; a reason of spaces goes unchanged.
    dialog.choose(9, QStringLiteral("ban"));
    // Choosing only puts the question. The request waits for `answer(true)`.
    ASSERT_EQ(dialog.question().value(QStringLiteral("title")).toString(), QStringLiteral("Bannir ce membre du serveur ?"));
    dialog.answer(false);
    EXPECT_EQ(app.names(), QStringList({"server_members"}));
    dialog.choose(9, QStringLiteral("ban"));
    dialog.answer(true, {QStringLiteral("  ")});
    ASSERT_NE(app.last("ban_server_member"), nullptr);
    EXPECT_EQ(app.last("ban_server_member")->fields, Json::parse(R"({"server_id": 4, "user_id": 9, "reason": "  "})"));
    // The ban is tied to the account that opened the dialog, not to whichever client is current.
    EXPECT_EQ(app.last("ban_server_member")->owner, 7);
    EXPECT_EQ(app.calls, QStringList({"refresh"}));
    // One load when the dialog opened and one after the ban. The dismissed question added none.
    EXPECT_EQ(app.names().count(QStringLiteral("server_members")), 2);
    EXPECT_FALSE(dialog.busy());

    dialog.choose(9, QStringLiteral("remove"));
    EXPECT_EQ(dialog.question().value(QStringLiteral("confirm")).toString(), QStringLiteral("Exclure"));
    dialog.answer(true);
    EXPECT_EQ(app.last("remove_server_member")->fields, Json::parse(R"({"server_id": 4, "user_id": 9})"));

    // A refusal shows its text and does not reload.
    app.failures[QStringLiteral("remove_server_member")] = QStringLiteral("Action impossible.");
    // The spy is set up only now, so notices of the earlier actions cannot be taken for the
    // refusal.
    QSignalSpy notices(&dialog, &ServerModerationDialog::notice);
    const int loads = app.names().count(QStringLiteral("server_members"));
    dialog.choose(9, QStringLiteral("remove"));
    dialog.answer(true);
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Action impossible."));
    EXPECT_EQ(app.names().count(QStringLiteral("server_members")), loads);
    // The failure path has to release the dialog as well as the success path.
    EXPECT_FALSE(dialog.busy());
}

// The channel comes as the text "12" and has to go out as the number 12.
TEST(ServerMembersDialog, VoiceEntriesToggleTheCurrentState)
{
    FakeModeration app;
    app.reply = [](const QString&, const Json&) {
        return Json::parse(R"({"members": [{"id": 9, "username": "zoé", "voice_channel_id": "12", "server_muted": true,
                                            "can_mute": true, "can_deafen": true, "can_disconnect": true}]})");
    };
    ServerMembersDialogModel dialog(app.access(), 4);
    const QVariantList entries = dialog.menuEntries(9);
    // `server_muted` is true, so the entry offers to give the microphone back. No deafened state
    // is given, which counts as off, so the other entry offers to deafen.
    EXPECT_EQ(entries.at(0).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Rétablir le micro"));
    EXPECT_EQ(entries.at(1).toMap().value(QStringLiteral("label")).toString(), QStringLiteral("Mettre en sourdine"));
    dialog.choose(9, QStringLiteral("voice_mute"));
    // Muting is sent without a question. The value is the opposite of the current one, true to
    // false, and the deafened state is left out because it does not change.
    EXPECT_EQ(app.last("set_server_voice_moderation")->fields,
              Json::parse(R"({"server_id": 4, "user_id": 9, "channel_id": 12, "server_muted": false})"));
    // Disconnecting, unlike muting, asks first; a dismissal must send nothing.
    dialog.choose(9, QStringLiteral("voice_disconnect"));
    dialog.answer(false);
    EXPECT_EQ(app.last("disconnect_server_voice_member"), nullptr);
    dialog.choose(9, QStringLiteral("voice_disconnect"));
    dialog.answer(true);
    EXPECT_EQ(app.last("disconnect_server_voice_member")->fields,
              Json::parse(R"({"server_id": 4, "user_id": 9, "channel_id": 12})"));
}

TEST(ServerMembersDialog, AnotherAccountStopsEveryAction)
{
    FakeModeration app;
    app.reply = [](const QString& name, const Json&) { return name == u"server_members" ? membersReply() : Json::object(); };
    ServerMembersDialogModel dialog(app.access(), 4);
    QSignalSpy notices(&dialog, &ServerModerationDialog::notice);

    // A ban under way when the account changes: no refresh, and the binding's refusal is told.
    dialog.choose(9, QStringLiteral("ban"));
    // The hook runs between the two checks of `boundAction`: the ban passes the first with member
    // 7 and fails the second with member 8.
    app.meanwhile = [&app] { app.member = 8; };
    dialog.answer(true, {QString()});
    EXPECT_TRUE(dialog.accountChanged());
    // The ban was sent, but the refusal has to stop the steps after it, the refresh among them.
    EXPECT_TRUE(app.calls.isEmpty());
    ASSERT_EQ(notices.size(), 1);
    EXPECT_EQ(notices.takeFirst().at(0).toString(), kRefused);

    // The function change too is checked before it is sent.
    app.member = 7;
    // The member id matches again, but the dialog was opened in generation 1: the same id in
    // another session is still refused. The fake role change has no check, so an empty `calls`
    // shows that the dialog checked first.
    app.generation = 2;
    dialog.choose(9, QStringLiteral("admin"));
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_EQ(dialog.accountChanged(), true);
}

TEST(ServerMembersDialog, FunctionChangeReloadsOnlyForTheSameAccount)
{
    FakeModeration app;
    app.reply = [](const QString&, const Json&) {
        return Json::parse(R"({"members": [{"id": 9, "username": "zoé", "can_change_function": true}]})");
    };
    ServerMembersDialogModel dialog(app.access(), 4);
    dialog.choose(9, QStringLiteral("moderator"));
    EXPECT_EQ(app.calls, QStringList({"function 4 9 moderator"}));
    // The load at opening and the reload after the change.
    EXPECT_EQ(app.names().count(QStringLiteral("server_members")), 2);
    // Here the session changes while the role call is under way. The change has been made, but the
    // list must not be reloaded for the new session, so the count below stays at 2.
    app.meanwhile = [&app] { app.generation = 5; };
    dialog.choose(9, QStringLiteral("member"));
    EXPECT_EQ(app.names().count(QStringLiteral("server_members")), 2);
}

TEST(ServerMemberRolesDialog, RowsFollowAssignAndEditAndTheWholeSetIsSaved)
{
    FakeModeration app;
    // One id is text: "3" has to count as held just like the numbers 1 and 2.
    const Json member = Json::parse(R"({"id": 9, "username": "zoé", "role_ids": [1, 2, "3"], "can_assign_roles": true})");
    // The roles cover held and not held against the two abilities. In these cases a held role can
    // be unticked when `can_edit` is true, and one not held can be ticked when `can_assign` is
    // true.
    const std::vector<Json> roles = {
        Json::parse(R"({"id": 1, "name": "@everyone", "is_default": true, "can_assign": true, "can_edit": true})"),
        Json::parse(R"({"id": 2, "name": "Protégé", "can_assign": true, "can_edit": false})"),
        Json::parse(R"({"id": 3, "name": "Lecteurs", "can_assign": false, "can_edit": true})"),
        Json::parse(R"({"id": 4, "can_assign": false, "can_edit": true})"),
        Json::parse(R"({"id": 5, "name": "Auteurs", "can_assign": true, "can_edit": false})")};
    ServerMemberRolesDialogModel dialog(app.access(), 4, member, roles);
    EXPECT_EQ(dialog.title(), QStringLiteral("Rôles de zoé"));
    // Each row becomes its name, + or - for ticked, and on or off for enabled.
    QStringList rows;
    for (const QVariant& row : dialog.rows()) {
        const QVariantMap r = row.toMap();
        rows << r.value(QStringLiteral("name")).toString() + (r.value(QStringLiteral("ticked")).toBool() ? "+" : "-") +
                    (r.value(QStringLiteral("enabled")).toBool() ? "on" : "off");
    }
    EXPECT_EQ(rows, QStringList({"Protégé+off", "Lecteurs+on", "Rôle-off", "Auteurs-on"}));

    dialog.toggle(2, false); // protected: stays
    dialog.toggle(3, false);
    dialog.toggle(5, true);
    QSignalSpy finished(&dialog, &ServerMemberRolesDialogModel::finished);
    dialog.save();
    // The request carries the whole set, not the changes. From [1, 2, 3], role 3 goes and 5 comes
    // in, while 2 keeps its place because its toggle was ignored. The default role 1 has no row
    // and still has to be sent.
    EXPECT_EQ(app.last("set_server_member_roles")->fields,
              Json::parse(R"({"server_id": 4, "user_id": 9, "role_ids": [1, 2, 5]})"));
    // Saving roles uses the controller's own client, unlike the ban and the removal.
    EXPECT_EQ(app.last("set_server_member_roles")->owner, -1);
    EXPECT_EQ(app.calls, QStringList({"refresh"}));
    EXPECT_EQ(finished.size(), 1);

    // Refusals stay in the dialog with their text.
    app.failures[QStringLiteral("set_server_member_roles")] = QStringLiteral("Rôle protégé.");
    dialog.save();
    EXPECT_EQ(dialog.errorText(), QStringLiteral("Rôle protégé."));
    EXPECT_FALSE(dialog.busy());

    // Without `can_assign_roles` nothing can change.
    ServerMemberRolesDialogModel locked(app.access(), 4, Json::parse(R"({"id": 9, "role_ids": [3]})"), roles);
    EXPECT_FALSE(locked.canSave());
    for (const QVariant& row : locked.rows())
        EXPECT_FALSE(row.toMap().value(QStringLiteral("enabled")).toBool());
    const int before = int(app.sent.size());
    // Called although `canSave` is false: the save has to refuse by itself and not rely on a
    // disabled button.
    locked.save();
    EXPECT_EQ(int(app.sent.size()), before);
}

TEST(ServerModerationDates, LocalTimeAndTheDetailsLine)
{
    // The zone belongs to the whole process and outlasts this test, so the other tests that check
    // converted times set their own.
    useZone("UTC-1"); // one hour east of UTC
    struct Case
    {
        Json value;
        QString shown;
    };
    // The form with a space and the one ending in Z are read as UTC, so 09:07 shows as 10:07. The
    // T form without a zone is taken as local and keeps 09:07. Text that is no date is shown as it
    // came, and null gives an empty string.
    const Case cases[] = {
        {"2024-03-05 09:07:00", QStringLiteral("05/03/2024 10:07")},
        {"2024-03-05T09:07:00", QStringLiteral("05/03/2024 09:07")},
        {"2024-03-05T09:07:00Z", QStringLiteral("05/03/2024 10:07")},
        {"hier soir", QStringLiteral("hier soir")},
        {Json(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(qv::servers::serverModerationDate(c.value), c.shown) << c.value.dump();

    // The fields are added one by one because the expected line keeps this order.
    Json details = Json::object();
    // Longer than the 1000 characters that are kept, so the line has to cut it.
    details["long"] = std::string(1200, 'a');
    // Lists are left out whole, with no name and no stray separator in the line.
    details["list"] = Json::array({1});
    details["on"] = true;
    details["count"] = 3;
    EXPECT_EQ(qv::servers::serverAuditDetails(details),
              QStringLiteral("long : ") + QString(1000, QLatin1Char('a')) + QStringLiteral(" · on : true · count : 3"));
    // When the only field is a nested object, nothing is left to show and the line is empty.
    EXPECT_EQ(qv::servers::serverAuditDetails(Json::parse(R"({"nested": {"a": 1}})")), QString());
}

namespace {
// Ids count down from `from`: (100, 3) gives 100, 99 and 98. A null `more` leaves `has_more` out,
// so the dialog has to judge by the size of the page.
Json infractionPage(qint64 from, int count, Json more = Json())
{
    Json list = Json::array();
    for (int i = 0; i < count; ++i)
        list.push_back(Json{{"id", from - i}, {"kind", "warning"}, {"username", "zoé"}, {"reason", "Spam"},
                            {"actor_username", "moi"}, {"created_at", "2024-03-05 09:07:00"}});
    Json reply{{"infractions", list}};
    if (!more.is_null())
        reply["has_more"] = more;
    return reply;
}
// Grants the viewing of records on the server itself, which is enough for the whole server's
// record but not for a single member's.
const Json kRecordServer = Json::parse(R"({"id": 4, "name": "Atelier", "permissions": {"can_view_infractions": true}})");
} // namespace

TEST(ServerInfractionRecord, PagesBackwardsFromTheSmallestShownId)
{
    useZone("UTC");
    struct Case
    {
        Json reply;
        bool hasMore;
    };
    // Without `has_more`, 50 entries count as a full page with more behind it, and 49 as the last
    // one. When the field is given it wins over the size: 3 entries with true go on, and the text
    // "0" reads as false.
    const Case cases[] = {
        {infractionPage(100, 50), true},
        {infractionPage(100, 49), false},
        {infractionPage(100, 3, true), true},
        {infractionPage(100, 3, "0"), false},
    };
    for (const Case& c : cases) {
        FakeModeration app;
        app.reply = [&c](const QString&, const Json&) { return c.reply; };
        ServerInfractionsDialogModel dialog(app.access(), kRecordServer, Json::parse(R"({"id": 9, "username": "zoé",
                                                                                     "can_view_infractions": true})"));
        EXPECT_EQ(dialog.hasMore(), c.hasMore) << c.reply.dump().substr(0, 80);
    }

    // The older page asks before the smallest id; entries already shown or with ids below 1 end the paging.
    FakeModeration app;
    // The first page is out of order on purpose: its smallest id is 12, not the last one, 20. The
    // later pages still announce more, so the paging has to end by the dialog's own rule.
    std::vector<Json> pages = {Json::parse(R"({"infractions": [{"id": 30}, {"id": 12}, {"id": 20}], "has_more": true})"),
                               Json::parse(R"({"infractions": [{"id": 12}, {"id": 0}, {"id": 5}, {"id": 5}], "has_more": true})"),
                               Json::parse(R"({"infractions": [{"id": 5}, {"id": -1}], "has_more": true})")};
    // Each request uses up one page and nothing guards an empty list, so this part may make three
    // loads at most.
    app.reply = [&pages](const QString&, const Json&) {
        Json page = pages.front();
        pages.erase(pages.begin());
        return page;
    };
    // A null member stands for the whole server's record.
    ServerInfractionsDialogModel dialog(app.access(), kRecordServer, Json());
    QAbstractItemModelTester tester(dialog.records(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    EXPECT_EQ(app.sent.back().fields, Json::parse(R"({"server_id": 4})")); // the whole server: no user_id
    dialog.loadOlder();
    EXPECT_EQ(app.sent.back().fields, Json::parse(R"({"server_id": 4, "before_id": 12})"));
    // The second page adds one entry only: 12 is already shown, 0 is below 1 and the second 5 is a
    // repeat. That leaves 30, 12, 20 and 5.
    EXPECT_EQ(dialog.records()->count(), 4);
    EXPECT_TRUE(dialog.hasMore());
    dialog.loadOlder();
    EXPECT_EQ(app.sent.back().fields["before_id"], 5);
    // The page brought nothing new, 5 being shown and -1 refused. Trusting its `has_more` would
    // ask before 5 again and again.
    EXPECT_FALSE(dialog.hasMore());
    // These entries hold nothing but an id, so the heading and the reason have to come from the
    // fallbacks.
    EXPECT_EQ(roleData(*dialog.records(), 0, "heading").toString(), QStringLiteral("Infraction · Membre"));
    EXPECT_EQ(roleData(*dialog.records(), 0, "reason").toString(), QStringLiteral("Sans motif renseigné"));
}

TEST(ServerInfractionRecord, ViewAndAddRulesAndTheWarningReason)
{
    useZone("UTC");
    FakeModeration app;
    // Other requests succeed with an empty object, so the warning and the removal go through.
    app.reply = [](const QString& name, const Json&) {
        return name == u"server_infractions"
                   ? Json::parse(R"({"infractions": [{"id": 3, "kind": "ban", "can_delete": false},
                                                      {"id": 2, "kind": "kick", "can_delete": true}]})")
                   : Json::object();
    };
    // The whole server's record: no warning field, removal only where the entry allows it.
    ServerInfractionsDialogModel whole(app.access(), kRecordServer, Json());
    EXPECT_EQ(whole.title(), QStringLiteral("Casiers · Atelier"));
    EXPECT_FALSE(whole.mayManage());
    // Without a managed member, each entry's own `can_delete` decides.
    EXPECT_EQ(roleData(*whole.records(), 0, "removable").toBool(), false);
    EXPECT_EQ(roleData(*whole.records(), 1, "removable").toBool(), true);

    // A member's record managed by the viewer: removal on every entry.
    const Json managed = Json::parse(R"({"id": 9, "username": "zoé", "can_view_infractions": true, "can_manage_infractions": true})");
    ServerInfractionsDialogModel record(app.access(), kRecordServer, managed);
    // Entry 3 says `can_delete` false, but the right to manage this member's record goes before
    // it.
    EXPECT_TRUE(roleData(*record.records(), 0, "removable").toBool());
    // Only spaces count as no reason: the dialog shows its own text and sends nothing.
    record.setWarningReason(QStringLiteral("   "));
    record.addWarning();
    EXPECT_EQ(record.errorText(), QStringLiteral("Indiquez le motif de l’avertissement."));
    EXPECT_EQ(app.last("create_server_infraction"), nullptr);
    record.setWarningReason(QStringLiteral("  Insultes répétées \n"));
    record.addWarning();
    // The reason is trimmed at both ends, whereas a ban reason goes out as typed.
    EXPECT_EQ(app.last("create_server_infraction")->fields,
              Json::parse(R"({"server_id": 4, "user_id": 9, "reason": "Insultes répétées"})"));
    EXPECT_TRUE(record.warningReason().isEmpty());
    EXPECT_EQ(app.sent.back().name, QStringLiteral("server_infractions")); // the list restarts from the newest page

    // Removal asks first, so the request appears only after the second question is accepted.
    record.remove(2);
    record.answer(false);
    EXPECT_EQ(app.last("delete_server_infraction"), nullptr);
    record.remove(2);
    record.answer(true);
    EXPECT_EQ(app.last("delete_server_infraction")->fields, Json::parse(R"({"server_id": 4, "infraction_id": 2})"));

    // May add but not read: no load, and a notice after the warning.
    const int before = int(app.sent.size());
    // The server grants viewing, but this member's entry does not: for a single member the entry
    // decides.
    ServerInfractionsDialogModel blind(app.access(), kRecordServer,
                                       Json::parse(R"({"id": 9, "username": "zoé", "can_manage_infractions": true})"));
    EXPECT_EQ(int(app.sent.size()), before);
    EXPECT_FALSE(blind.mayView());
    // With no list on screen to show the new warning, the notice is the only sign that it was
    // recorded.
    QSignalSpy notices(&blind, &ServerModerationDialog::notice);
    blind.setWarningReason(QStringLiteral("Flood"));
    blind.addWarning();
    EXPECT_EQ(notices.takeFirst().at(0).toString(), QStringLiteral("Avertissement enregistré dans ce serveur."));
    EXPECT_TRUE(blind.warningReason().isEmpty());

    // A load refused by the server shows its text in the dialog.
    app.failures[QStringLiteral("server_infractions")] = QStringLiteral("Casier indisponible.");
    ServerInfractionsDialogModel failing(app.access(), kRecordServer, managed);
    EXPECT_EQ(failing.errorText(), QStringLiteral("Casier indisponible."));
    // A failed load is not an empty record: the view must not say that there is nothing while the
    // error is shown.
    EXPECT_FALSE(failing.empty());
}

namespace {
// `permissions` is JSON text. The role matters for the transfer alone in these tests, which the
// "owner" case asks for.
Json adminServer(const char* permissions, const char* role = "member")
{
    Json server{{"id", 4}, {"name", "Atelier"}, {"role", role}};
    server["permissions"] = Json::parse(permissions);
    return server;
}
} // namespace

TEST(ServerAdministrationDialog, SectionsFollowThePermissionsExactly)
{
    // `actions` lists the loads made on opening, in order; the three flags are for the record
    // shortcut, the warning shortcut and the creation of invitations.
    struct Case
    {
        const char* permissions;
        bool moderation;
        QStringList actions;
        bool record, warning, create;
    };
    // Managing the server lists the invitations but does not allow creating them. It opens the log
    // only without moderation, and managing members opens the bans in that mode. The record and
    // warning shortcuts stay hidden without moderation even when their permissions are granted;
    // with it, the finer permissions each open their own part.
    const Case cases[] = {
        {R"({})", true, {}, false, false, false},
        {R"({"can_manage_server": true})", true, {"server_invites"}, false, false, false},
        {R"({"can_manage_server": true})", false, {"server_invites", "server_audit_log"}, false, false, false},
        {R"({"can_manage_members": true, "can_view_infractions": true, "can_manage_infractions": true})", false,
         {"server_bans"}, false, false, false},
        {R"({"can_invite": true, "can_ban_members": true, "can_view_audit_log": true, "can_view_infractions": true,
             "can_manage_infractions": true})", true, {"server_invites", "server_bans", "server_audit_log"}, true, true, true},
    };
    for (const Case& c : cases) {
        FakeModeration app;
        app.moderation = c.moderation;
        ServerAdministrationDialogModel dialog(app.access(), adminServer(c.permissions));
        EXPECT_EQ(app.names(), c.actions) << c.permissions;
        EXPECT_EQ(dialog.showRecordShortcut(), c.record) << c.permissions;
        EXPECT_EQ(dialog.showWarningShortcut(), c.warning) << c.permissions;
        EXPECT_EQ(dialog.canCreateInvite(), c.create) << c.permissions;
        // Holds also for the first case, where no section is allowed and nothing is requested.
        EXPECT_EQ(dialog.state(), QStringLiteral("loaded"));
        EXPECT_FALSE(dialog.canTransfer());
    }
}

TEST(ServerAdministrationDialog, InvitationsAreListedCreatedWithinTheirLimitsAndCopied)
{
    FakeModeration app;
    app.reply = [](const QString& name, const Json&) {
        return name == u"server_invites"
                   ? Json::parse(R"({"invites": [{"id": 1, "code": "abcDEF12", "uses_count": 3, "max_uses": 0},
                                                  {"id": 2, "code": "xyzXYZ98", "max_uses": 5, "expires_at": "2024-03-06 10:00:00",
                                                   "revoked_at": "2024-03-05 10:00:00"}]})")
                   : Json::object();
    };
    ServerAdministrationDialogModel dialog(app.access(), adminServer(R"({"can_invite": true})"));
    // The dialog hands the list out under a more general type, and `roleData` needs the concrete
    // one. The cast is not checked at run time, so it has to follow any change of the model's
    // class.
    auto& invites = *static_cast<qv::KeyedListModel*>(dialog.invites());
    // A limit of 0 means no limit and shows as ∞; a missing expiry has its own text.
    EXPECT_EQ(roleData(invites, 0, "subtitle").toString(), QStringLiteral("3/∞ utilisations · Sans expiration"));
    // A missing use count reads as 0. The expiry is shown as the server wrote it, without
    // conversion to local time.
    EXPECT_EQ(roleData(invites, 1, "subtitle").toString(), QStringLiteral("0/5 utilisations · 2024-03-06 10:00:00"));
    // Already revoked, so it cannot be revoked again.
    EXPECT_FALSE(roleData(invites, 1, "revocable").toBool());

    // A null `sent` means that the answer must lead to no request.
    struct Case
    {
        QVariantList values;
        bool consent;
        const char* sent;
    };
    // Both 0 and 100000 uses are accepted, and 0 hours too. A negative number, a word or an empty
    // field is refused without a request, and so is a dismissal with valid values.
    const Case cases[] = {
        {{"0", "0"}, true, R"({"server_id": 4, "max_uses": 0, "expires_hours": 0})"},
        {{"100000", "24"}, true, R"({"server_id": 4, "max_uses": 100000, "expires_hours": 24})"},
        {{"-1", "24"}, true, nullptr},
        {{"dix", "24"}, true, nullptr},
        {{"10", ""}, true, nullptr},
        {{"10", "24"}, false, nullptr},
    };
    for (const Case& c : cases) {
        // The dialog is shared by the cases; without clearing, `last` could find the invitation
        // created by an earlier one.
        app.sent.clear();
        dialog.createInvite();
        ASSERT_EQ(dialog.question().value(QStringLiteral("fields")).toList().size(), 2);
        dialog.answer(c.consent, c.values);
        const Sent* created = app.last("create_server_invite");
        if (!c.sent) {
            EXPECT_EQ(created, nullptr) << c.values.at(0).toString().toStdString();
            continue;
        }
        ASSERT_NE(created, nullptr);
        EXPECT_EQ(created->fields, Json::parse(c.sent));
        // Skips the creation itself. Invitations are the only section this viewer may see, so they
        // alone are loaded again.
        EXPECT_EQ(app.names().mid(1), QStringList({"server_invites"})); // reloaded after the refresh
    }

    // Takes the invitation's id, not its row, and joins its code to the base address of the
    // access.
    dialog.copyInvite(1);
    EXPECT_EQ(app.copied, QStringList({"http://127.0.0.1:8765/app.html?invite=abcDEF12"}));
    // With invitations protected the copy has to do nothing, so the list of copied texts keeps its
    // single entry.
    app.streamer = true;
    dialog.copyInvite(1);
    EXPECT_EQ(app.copied.size(), 1);
}

TEST(ServerAdministrationDialog, OlderLogPagesMergeAndAnActionStartsAgain)
{
    useZone("UTC");
    FakeModeration app;
    // The first page gives a cursor, the second announces more without one, and the third is the
    // newest page loaded again after the action.
    std::vector<Json> logs = {
        Json::parse(R"({"entries": [{"id": 9, "action": "ban", "actor_username": "moi", "target_username": "zoé",
                                      "created_at": "2024-03-05 09:07:00", "details": {"reason": "Spam"}}],
                        "has_more": true, "before_id": 9})"),
        Json::parse(R"({"entries": [{"id": 8, "action": "warning"}], "has_more": true})"),
        Json::parse(R"({"entries": [{"id": 9}], "has_more": false, "before_id": 9})"),
    };
    // Log requests take the next page; the others, and log requests once the pages run out, get an
    // empty object.
    app.reply = [&logs](const QString& name, const Json&) {
        if (name != u"server_audit_log" || logs.empty())
            return Json::object();
        Json page = logs.front();
        logs.erase(logs.begin());
        return page;
    };
    // The right to ban adds a second section, so the reload after the action can be seen to cover
    // both.
    ServerAdministrationDialogModel dialog(app.access(), adminServer(R"({"can_view_audit_log": true, "can_ban_members": true})"));
    auto& log = *static_cast<qv::KeyedListModel*>(dialog.log());
    // The first line holds actor → target and the local time, the second the details in the form
    // checked by the dates test.
    EXPECT_EQ(roleData(log, 0, "subtitle").toString(), QStringLiteral("moi → zoé · 05/03/2024 09:07\nreason : Spam"));
    dialog.loadOlderAudit();
    EXPECT_EQ(app.sent.back().fields, Json::parse(R"({"server_id": 4, "before_id": 9})"));
    EXPECT_EQ(log.count(), 2);
    // More is announced but no `before_id` came: the button stays and does nothing.
    EXPECT_TRUE(dialog.auditHasMore());
    const int before = int(app.sent.size());
    // The cursor comes from the server alone. Entry 8 is on screen, yet the dialog does not ask
    // before 8 on its own.
    dialog.loadOlderAudit();
    EXPECT_EQ(int(app.sent.size()), before);

    // A successful action reloads every section from its newest page.
    dialog.unban(12);
    // The requests since `before`: the action, sent without a question, then the two sections in
    // their usual order.
    EXPECT_EQ(app.names().mid(before), QStringList({"unban_server_member", "server_bans", "server_audit_log"}));
    EXPECT_EQ(app.calls, QStringList({"refresh"}));
    // The reload replaces the merged list, so entry 8 from the older page is gone, and the end of
    // the log follows the new page.
    EXPECT_EQ(log.count(), 1);
    EXPECT_FALSE(dialog.auditHasMore());
}

TEST(ServerAdministrationDialog, TheFounderTransfersOwnershipAfterPickingAndConfirming)
{
    FakeModeration app;
    app.reply = [](const QString& name, const Json&) {
        return name == u"server_members" ? membersReply() : Json::object();
    };
    // No permission is needed: the owner role alone allows the transfer.
    ServerAdministrationDialogModel dialog(app.access(), adminServer(R"({})", "owner"));
    ASSERT_TRUE(dialog.canTransfer());
    QSignalSpy closing(&dialog, &ServerModerationDialog::closeRequested);

    dialog.transfer();
    // The list for the picker is loaded through the controller's own client when the transfer
    // starts.
    EXPECT_EQ(app.last("server_members")->owner, -1);
    QStringList offered;
    for (const QVariant& choice : dialog.question().value(QStringLiteral("choices")).toList())
        offered << choice.toMap().value(QStringLiteral("title")).toString();
    // The viewer, id 7, is left out by id and not by role, so the member marked as owner in this
    // reply is still offered.
    EXPECT_EQ(offered, QStringList({"fondatrice", "zoé", "Bruno"})); // never oneself
    dialog.answer(false); // the picker cancelled
    EXPECT_TRUE(dialog.question().isEmpty());

    dialog.transfer();
    // The picker answers with the member's id. That sends nothing yet but replaces the question
    // with the confirmation.
    dialog.answer(true, {qint64(9)});
    EXPECT_EQ(dialog.question().value(QStringLiteral("text")).toString(), QStringLiteral("zoé deviendra propriétaire du serveur."));
    dialog.answer(false);
    // Cancelling at the second step must leave no request, and the dialog stays open.
    EXPECT_EQ(app.last("transfer_server_ownership"), nullptr);
    EXPECT_TRUE(closing.isEmpty());

    dialog.transfer();
    dialog.answer(true, {qint64(9)});
    // The first answer picked the member; this one accepts the confirmation that followed.
    dialog.answer(true);
    EXPECT_EQ(app.last("transfer_server_ownership")->fields, Json::parse(R"({"server_id": 4, "user_id": 9})"));
    // The transfer is tied to the account that opened the dialog, although the list for the picker
    // was not.
    EXPECT_EQ(app.last("transfer_server_ownership")->owner, 7);
    EXPECT_EQ(closing.size(), 1);
}

TEST(ServerModerationDialogs, OpenByNameOverEachOtherAndFollowTheAccount)
{
    FakeModeration app;
    // Any request but the member list gets the roles. The bare 5 among them is not an object and
    // has to be skipped, which leaves one row.
    app.reply = [](const QString& name, const Json&) {
        return name == u"server_members"
                   ? Json::parse(R"({"members": [{"id": 9, "username": "zoé", "can_assign_roles": true,
                                                   "can_view_infractions": true}]})")
                   : Json::parse(R"({"roles": [{"id": 3, "name": "Lecteurs"}, 5]})");
    };
    app.servers = {Json::parse(R"({"id": 4, "name": "Atelier"})")};
    QObject controller;
    ServerModerationDialogs dialogs;
    dialogs.configure(app.access());
    // A name this class does not handle is reported by false.
    EXPECT_FALSE(dialogs.open(QStringLiteral("_ServerSettingsDialog"), {}));
    ASSERT_TRUE(dialogs.open(QStringLiteral("_ServerMembersDialog"), {{QStringLiteral("serverId"), 4}}));
    // Stays valid only until that dialog is closed below, so it must not be used after that.
    ServerMembersDialogModel* members = dialogs.members();

    members->choose(9, QStringLiteral("custom_roles"));
    ASSERT_NE(dialogs.memberRoles(), nullptr);
    EXPECT_EQ(dialogs.memberRoles()->rows().size(), 1);
    const int loads = app.names().count(QStringLiteral("server_members"));
    dialogs.close(QStringLiteral("_ServerMemberRolesDialog"));
    // Closing the roles dialog reloads the list under it.
    EXPECT_EQ(app.names().count(QStringLiteral("server_members")), loads + 1);

    // A server missing from the list still opens its record, with an entry holding only its id.
    app.servers.clear();
    members->choose(9, QStringLiteral("infractions"));
    ASSERT_NE(dialogs.infractions(), nullptr);
    EXPECT_EQ(app.last("server_infractions")->fields, Json::parse(R"({"server_id": 4, "user_id": 9})"));
    EXPECT_EQ(dialogs.infractions()->title(), QStringLiteral("Casier · zoé"));

    // Nothing tells the dialogs about the change: they compare with the access when asked, so both
    // open ones have to notice it.
    app.member = 8;
    EXPECT_TRUE(members->accountChanged());
    EXPECT_TRUE(dialogs.infractions()->accountChanged());
    dialogs.close(QStringLiteral("_ServerMembersDialog"));
    EXPECT_EQ(dialogs.members(), nullptr);
    // Lets events still queued by the closing run while `app` exists, since the access reaches
    // into it.
    QCoreApplication::processEvents();
}
