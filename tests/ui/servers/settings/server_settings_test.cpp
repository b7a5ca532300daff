// The server settings over a made-up application: sections by permission, the live entry, the deletion
// guard, the identity's save and pictures, the welcome and inactivity form's payloads, the detector switch
// and the per-server profile. Requests the fake holds answer when the fake clock moves; member-bound ones
// are refused the way the account binding refuses them.
#include "core/fake_clock.h"
#include "services/api/qv_api_exception.h"
#include "ui/servers/settings/server_identity_dialog.h"
#include "ui/servers/settings/server_kestrive_settings.h"
#include "ui/servers/settings/server_membership_settings.h"
#include "ui/servers/settings/server_profile_editor.h"
#include "ui/servers/settings/server_settings_workspace.h"

#include <QCoro/QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QImage>
#include <utility>
#include <gtest/gtest.h>

#include <sys/stat.h>

using qv::Json;
using namespace qv::servers::settings;

namespace {

Json settingsJson(const char* text) { return Json::parse(text); }

// bound_ throws these two sentences and the tests look for them word for word on the models' error
// lines, which shows that the text of the exception is passed on unchanged.
const QString kInterrupted = QStringLiteral("Envoi interrompu. Réessayez depuis le compte d’origine.");
const QString kSessionChanged = QStringLiteral("La session a changé. Réessayez depuis le compte actif.");

// The application as the settings screens see it. `hold` makes every request wait until the clock moves
// 10 ms; `refuse` makes the next request fail with the server's sentence.
struct FakeSettingsApp
{
    // Held requests sleep on this clock, so a test decides exactly when they resume and needs no
    // real waiting.
    qv::FakeClock clock;
    // The live list, read through a lambda at each call: a test can change it after a model was
    // built, then call refresh().
    std::vector<Json> servers;
    // Empty means signed out. Changing it while a request is held simulates another member taking
    // over.
    std::optional<qint64> member = 7;
    // Raising this alone stands for a new session of the same member, which the binding tells
    // apart from a change of member.
    qint64 generation = 1;
    bool management = true;
    bool themes = true;
    bool hold = false;
    // Used up by the first request that gets past its wait. It is read after the hold, so it can
    // be set before or during a held request, and must be set again for a second failure.
    std::optional<QString> refuse;
    // Requests in the order they started. One that is refused by the server is listed, since it is
    // noted before the failure; one stopped by the binding's first check is not.
    QStringList calls;
    // Role 1 is the default role and role 5 has no name, the two cases the list of choices has to
    // handle.
    Json rolesReply = settingsJson(
        R"({"roles": [{"id": 1, "name": "Tous", "is_default": true}, {"id": 4, "name": "Lecteurs"}, {"id": 5}]})");
    // The two avatar paths differ so that a test can tell from the preview which one is in use.
    Json profileReply = settingsJson(R"({"server_profile": {"display_name": "Zoé", "bio": "Salut", "avatar_path": "uploads/z.png"},
                                         "profile": {"global_username": "zoe", "global_avatar_path": "uploads/g.png"}})");
    // An empty value plays a file chooser that was cancelled.
    std::optional<QString> picked = QStringLiteral("/tmp/picked.png");
    // Empty until a test sets a path, so by default the crop step behaves as cancelled.
    std::optional<QString> cropped;
    int refreshes = 0;

    // Each call builds a new access whose lambdas point back to this object, so the fake has to
    // outlive every model it serves. Tests declare it first for that reason.
    std::shared_ptr<const ServerWorkspaceAccess> workspace()
    {
        auto a = std::make_shared<ServerWorkspaceAccess>();
        a->servers = [this] { return servers; };
        a->managementEnabled = [this] { return management; };
        a->mediaSource = [](const QString& path) { return QUrl(QStringLiteral("image://qvmedia/t/") + path); };
        a->pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return std::optional<QString>(picked); };
        // The path is taken by value because the coroutine may be suspended while the caller goes
        // on; a reference could dangle by the time the clock moves.
        a->uploadServerMedia = [this](QString path, bool banner) -> QCoro::Task<QString> {
            co_await wait(QStringLiteral("upload %1 %2").arg(path).arg(banner ? "banner" : "icon"));
            co_return banner ? QStringLiteral("uploads/b.png") : QStringLiteral("uploads/i.png");
        };
        // Counts only: it neither waits for the clock nor touches `servers`. A test that needs a
        // changed list edits it and calls refresh() itself.
        a->refreshAll = [this]() -> QCoro::Task<void> {
            ++refreshes;
            co_return;
        };
        return a;
    }

    std::shared_ptr<const ServerSettingsAccess> settings()
    {
        auto a = std::make_shared<ServerSettingsAccess>();
        // Member and generation are read at call time, so a change made between a question and its
        // answer, or during a held request, is visible at once.
        a->memberId = [this] { return member; };
        a->sessionGeneration = [this] { return generation; };
        a->channelThemesEnabled = [this] { return themes; };
        // The username differs on purpose from the "zoe" of profileReply, so the account line
        // shows which source it was built from. The preview's colour comes from here.
        a->memberProfile = [] { return settingsJson(R"({"username": "zoe.account", "profile_color": "#ff8800"})"); };
        a->updateServer = [this](qint64 id, QString name, QString description, std::optional<QString> icon,
                                 std::optional<QString> banner) -> QCoro::Task<void> {
            // An absent picture is written as "-". The last four values go into one arg() call,
            // which replaces in a single pass, so a "%1" typed in a name would not be taken for a
            // placeholder.
            return wait(QStringLiteral("update_server %1 [%2] [%3] %4 %5")
                            .arg(id)
                            .arg(name, description, icon.value_or(QStringLiteral("-")), banner.value_or(QStringLiteral("-"))));
        };
        a->deleteServer = [this](qint64 id) -> QCoro::Task<void> { return wait(QStringLiteral("delete_server %1").arg(id)); };
        // Noted in `calls`, unlike refreshAll, so a test can check that messages are refreshed
        // after the profile was updated.
        a->refreshMessages = [this]() -> QCoro::Task<void> {
            calls << QStringLiteral("refresh messages");
            co_return;
        };
        a->cropAvatar = [this](QString path) -> QCoro::Task<std::optional<QString>> {
            calls << QStringLiteral("crop %1").arg(path);
            co_return std::optional<QString>(cropped);
        };
        // A reply is copied after the wait, so it is the one held at release time. The coroutine
        // reaches the fake through the lambda's own capture, so the access object must stay alive
        // while a request is suspended.
        a->serverRoles = [this](ServerAccountBound bound, qint64 id) -> QCoro::Task<Json> {
            co_await bound_(bound, QStringLiteral("server_roles %1").arg(id));
            co_return Json(rolesReply);
        };
        a->updateServerSettings = [this](ServerAccountBound bound, qint64 id, Json fields) -> QCoro::Task<void> {
            // The fields are recorded as dumped text, so a comparison covers their order and the
            // absence of extra keys as well as their values.
            return bound_(bound, QStringLiteral("update_server_settings %1 %2").arg(id).arg(QString::fromStdString(fields.dump())));
        };
        a->serverProfile = [this](ServerAccountBound bound, qint64 id, qint64 user) -> QCoro::Task<Json> {
            co_await bound_(bound, QStringLiteral("server_profile %1 %2").arg(id).arg(user));
            co_return Json(profileReply);
        };
        a->updateServerProfile = [this](ServerAccountBound bound, qint64 id, std::optional<QString> name,
                                        std::optional<QString> bio, std::optional<QString> avatar) -> QCoro::Task<void> {
            // Keeps an absent value apart from an empty one: nullopt becomes "null", an empty
            // string becomes "[]". The profile tests rely on that difference.
            const auto shown = [](const std::optional<QString>& v) { return v ? u'[' + *v + u']' : QStringLiteral("null"); };
            return bound_(bound, QStringLiteral("update_server_profile %1 %2 %3 %4").arg(id).arg(shown(name), shown(bio), shown(avatar)));
        };
        a->uploadServerProfileAvatar = [this](ServerAccountBound bound, qint64 id, QString path) -> QCoro::Task<QString> {
            co_await bound_(bound, QStringLiteral("server_profile_avatar %1 %2").arg(id).arg(path));
            co_return QStringLiteral("uploads/new.png");
        };
        return a;
    }

    // The order matters: the call is noted first, then held, then refused. A held request is
    // therefore visible before release(), and its refusal arrives only at release(). The exchange
    // empties `refuse` before throwing, so the next request goes through.
    QCoro::Task<void> wait(QString call)
    {
        calls << call;
        if (hold)
            co_await clock.sleep(10);
        if (std::optional<QString> text = std::exchange(refuse, std::nullopt))
            throw QvApiException(*text, 422);
    }

    // As the account binding: refused before sending unless still valid in the same session, and the reply
    // dropped when either moved meanwhile.
    QCoro::Task<void> bound_(ServerAccountBound bound, QString call)
    {
        // Kept in the coroutine's frame before anything is sent, to be compared with the live
        // generation once the wait is over.
        const qint64 session = generation;
        // A binding without a predicate is refused like one that is no longer valid. Neither
        // leaves a trace in `calls`, which is how tests see that nothing was sent.
        if (!bound.stillValid || !bound.stillValid())
            throw QvApiException(kInterrupted);
        // The owner is added to the text, as in "server_roles 3 as 7", so tests also check for
        // whom a request was made.
        co_await wait(call + QStringLiteral(" as %1").arg(bound.owner));
        // The session is compared before the member, so when both changed the session's sentence
        // wins. A refusal thrown by wait() leaves before either check and keeps its own sentence.
        if (generation != session)
            throw QvApiException(kSessionChanged);
        if (!bound.stillValid())
            throw QvApiException(kInterrupted);
    }

    // Advances by exactly what wait() sleeps; the two values must change together, or held
    // requests would never resume.
    void release() { clock.advance(10); }
};

// The channels cover the filters of the membership form: a forum, a conference, a whitelist, one
// that cannot be seen and one whose can_connect is the string "0". The held values are awkward
// too: the welcome channel is the forum 11, and 20 minutes is not a delay the form keeps.
Json ownedServer()
{
    return settingsJson(R"({"id": 3, "name": "Atelier", "description": "Le serveur des démos", "role": "owner",
        "icon_path": "uploads/old-icon.png",
        "permissions": {"can_manage_server": true, "can_manage_roles": true, "can_manage_channels": true, "can_invite": true},
        "text_channels": [{"id": 10, "name": "général"}, {"id": 11, "name": "questions", "channel_kind": "forum"},
                          {"id": 12, "name": "annonces", "channel_kind": "announcement"}],
        "voice_channels": [{"id": 20, "name": "Salon vocal"}, {"id": 21, "name": "Scène", "channel_kind": "conference"},
                           {"id": 22, "name": "Privé", "access_mode": "whitelist"},
                           {"id": 23, "name": "Interdit", "permissions": {"can_view": false, "can_connect": true}},
                           {"id": 24, "name": "Muet", "permissions": {"can_connect": "0"}},
                           {"id": 25, "name": "Ouvert", "permissions": {"can_view": true}}],
        "welcome_channel_id": 11, "departure_channel_id": 10, "inactive_voice_channel_id": null,
        "inactive_timeout_minutes": 20, "default_role_id": 4})");
}

// Flattens choices to "value:label", for example "10:général", so one comparison checks ids,
// labels and order.
QStringList settingsValues(const QVariantList& choices)
{
    QStringList list;
    for (const QVariant& choice : choices)
        list << choice.toMap().value(QStringLiteral("value")).toString() + u':' + choice.toMap().value(QStringLiteral("label")).toString();
    return list;
}

} // namespace

// Titles are compared as an ordered list, so the order of the sections is fixed by these cases
// too.
TEST(ServerSettingsSections, FollowPermissionsRoleAndCapabilities)
{
    struct Case
    {
        const char* name;
        const char* server;
        bool management;
        QStringList titles;
    };
    // Flags come as booleans, numbers and strings: 1, "1" and "true" all have to count as yes. An
    // official server takes the deletion away from its owner, and a channel's own can_manage of
    // false wins over the can_manage_channels nested in its permissions.
    const std::vector<Case> cases = {
        {"plain member", R"({"id": 1, "role": "member", "permissions": {"can_view": true}})", true,
         {kOverview, kMembers}},
        {"permissions not a map", R"({"id": 1, "permissions": ["can_manage_server"]})", true, {kOverview, kMembers}},
        {"owner of an official server", R"({"id": 1, "role": "owner", "is_official": "1", "permissions": {}})", true,
         {kOverview, kMembers}},
        {"owner of their own server", R"({"id": 1, "role": "owner", "is_official": false, "permissions": {"can_manage_roles": 1}})",
         true, {kOverview, kDelete, kRoles, kMembers}},
        {"server manager without the management capability",
         R"({"id": 1, "role": "admin", "permissions": {"can_manage_server": "true"}})", false,
         {kOverview, kAppearance, kServerTag, kKestrive, kMembers, kModeration}},
        {"server manager with it", R"({"id": 1, "role": "admin", "permissions": {"can_manage_server": true}})", true,
         {kOverview, kAppearance, kServerTag, kKestrive, kMembership, kMembers, kModeration}},
        {"audit log alone", R"({"id": 1, "permissions": {"can_view_audit_log": true}})", true,
         {kOverview, kMembers, kModeration}},
        {"one manageable channel", R"({"id": 1, "text_channels": [{"id": 2, "can_manage": true}]})", true,
         {kOverview, kMembers, kChannels}},
        {"a channel that says no", R"({"id": 1, "text_channels": [{"id": 2, "can_manage": false, "permissions": {"can_manage_channels": true}}]})",
         true, {kOverview, kMembers}},
    };
    for (const Case& c : cases) {
        QStringList titles;
        for (const SettingsSection& section : visibleSections(settingsJson(c.server), c.management))
            titles << section.title;
        EXPECT_EQ(titles, c.titles) << c.name;
    }
    // The three results fit a margin of 64 kept between 200 and 760: 250 gives 186, raised to 200;
    // 600 gives 536; 2000 gives 1936, cut to 760.
    EXPECT_EQ(settingsDialogHeight(250), 200);
    EXPECT_EQ(settingsDialogHeight(600), 536);
    EXPECT_EQ(settingsDialogHeight(2000), 760);
    // 720 is the first width that gets the side list, so the limit is inclusive.
    EXPECT_TRUE(settingsUseSideList(720));
    EXPECT_FALSE(settingsUseSideList(719));
}

TEST(ServerSettingsWorkspace, FollowsTheLiveEntryAndFallsBackWhenASectionGoes)
{
    FakeSettingsApp app;
    Json opened = ownedServer();
    app.servers = {opened};
    ServerSettingsWorkspaceModel workspace(app.workspace(), app.settings(), opened);
    EXPECT_EQ(workspace.title(), QStringLiteral("Paramètres de Atelier"));
    EXPECT_EQ(workspace.selectedSection(), kOverview);
    EXPECT_TRUE(workspace.canManageServer());

    workspace.select(kMembership);
    ASSERT_NE(workspace.membershipSettings(), nullptr);
    // Selecting the section is enough to build the form and send its roles request; nobody called
    // load() here.
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("server_roles 3 as 7")});
    // A title that is not among the visible sections is ignored and the current section stays.
    workspace.select(QStringLiteral("Rubrique inconnue"));
    EXPECT_EQ(workspace.selectedSection(), kMembership);

    // A refresh renames the server and withdraws the right: the workspace falls back to the overview and
    // the hosted form goes with its section.
    Json live = opened;
    live["name"] = "Atelier 2";
    live["description"] = "";
    // The role is still "owner" in this entry, so it is the permission alone that takes the
    // section away.
    live["permissions"]["can_manage_server"] = false;
    app.servers = {live};
    workspace.refresh();
    EXPECT_EQ(workspace.selectedSection(), kOverview);
    EXPECT_EQ(workspace.membershipSettings(), nullptr);
    EXPECT_EQ(workspace.title(), QStringLiteral("Paramètres de Atelier 2"));
    // Only a truly empty description gets the placeholder; the second workspace below shows that
    // three spaces do not.
    EXPECT_EQ(workspace.descriptionText(), QStringLiteral("Aucune description."));
    EXPECT_FALSE(workspace.canManageServer());

    // Gone from the list: the workspace keeps the entry it was opened with; blanks are shown as sent.
    opened["description"] = "   ";
    // The live list still says "Atelier 2" at this point. Finding "Atelier" after the list is
    // cleared shows that the opened entry is the fallback.
    ServerSettingsWorkspaceModel second(app.workspace(), app.settings(), opened);
    app.servers.clear();
    second.refresh();
    EXPECT_EQ(second.serverName(), QStringLiteral("Atelier"));
    EXPECT_EQ(second.descriptionText(), QStringLiteral("   "));

    // Coming back to the form builds it afresh, with a new roles request.
    app.servers = {ownedServer()};
    second.refresh();
    second.select(kMembership);
    second.select(kOverview);
    second.select(kMembership);
    // One request came from the first workspace and two from the second, since both write to the
    // same `calls`. Keeping the form alive between selections would give 2.
    EXPECT_EQ(app.calls.count(QStringLiteral("server_roles 3 as 7")), 3);
}

TEST(ServerSettingsWorkspace, DeletionContinuesOnlyForTheMemberAndSessionThatWereAsked)
{
    struct Case
    {
        const char* name;
        bool yes;
        // Runs between the question and the answer, the moment at which the member or session may
        // have changed.
        std::function<void(FakeSettingsApp&)> meanwhile;
        bool sent;
    };
    const std::vector<Case> cases = {
        {"confirmed", true, [](FakeSettingsApp&) {}, true},
        {"refused", false, [](FakeSettingsApp&) {}, false},
        {"another member signed in", true, [](FakeSettingsApp& a) { a.member = 8; }, false},
        {"signed out", true, [](FakeSettingsApp& a) { a.member.reset(); }, false},
        {"same member, new session", true, [](FakeSettingsApp& a) { ++a.generation; }, false},
    };
    for (const Case& c : cases) {
        // A fresh fake for each case, so that a changed member or generation does not carry over
        // to the next.
        FakeSettingsApp app;
        app.servers = {ownedServer()};
        ServerSettingsWorkspaceModel workspace(app.workspace(), app.settings(), ownedServer());
        QSignalSpy finished(&workspace, &ServerSettingsWorkspaceModel::finished);
        workspace.deleteServer();
        EXPECT_EQ(workspace.deleteQuestion(), QStringLiteral("Supprimer Atelier ?")) << c.name;
        c.meanwhile(app);
        // Nothing is held in this loop, so the deletion is over when answerDelete() returns and
        // the checks can follow directly.
        workspace.answerDelete(c.yes);
        EXPECT_EQ(app.calls.contains(QStringLiteral("delete_server 3")), c.sent) << c.name;
        EXPECT_EQ(finished.count(), c.sent ? 1 : 0) << c.name;
        EXPECT_FALSE(workspace.deleting()) << c.name;
    }

    // A refusal is a notice; the button comes back; a second press while deleting asks nothing.
    FakeSettingsApp app;
    // With the hold on, the refusal waits until release(), which leaves time to look at the model
    // while it is deleting.
    app.hold = true;
    app.refuse = QStringLiteral("Suppression impossible.");
    Json unnamed = ownedServer();
    unnamed.erase("name");
    // The live list is empty in this fake, so the workspace works from the entry it was opened
    // with, here one without a name.
    ServerSettingsWorkspaceModel workspace(app.workspace(), app.settings(), unnamed);
    QSignalSpy notices(&workspace, &ServerScreenModel::notice);
    workspace.deleteServer();
    EXPECT_EQ(workspace.deleteQuestion(), QStringLiteral("Supprimer ce serveur ?"));
    workspace.answerDelete(true);
    EXPECT_TRUE(workspace.deleting());
    // Answering cleared the question, and this press must not bring a new one up while the first
    // deletion is still on its way.
    workspace.deleteServer();
    EXPECT_TRUE(workspace.deleteQuestion().isEmpty());
    app.release();
    EXPECT_FALSE(workspace.deleting());
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Suppression impossible."));

    // Not the owner: no question at all.
    Json admin = ownedServer();
    admin["role"] = "admin";
    ServerSettingsWorkspaceModel adminView(app.workspace(), app.settings(), admin);
    // The list is changed as well, so that the refresh finds the admin entry and the missing
    // question comes from the role.
    app.servers = {admin};
    adminView.refresh();
    adminView.deleteServer();
    EXPECT_TRUE(adminView.deleteQuestion().isEmpty());
}

TEST(ServerIdentity, SavesWhatWasTypedOnceAndOnlyWhenSomethingChanged)
{
    FakeSettingsApp app;
    ServerIdentityDialogModel dialog(app.workspace(), app.settings(), ownedServer());
    QSignalSpy finished(&dialog, &ServerIdentityDialogModel::finished);
    // The labels follow the held paths: the entry has an icon, so it is changed, and no banner, so
    // one is added.
    EXPECT_EQ(dialog.iconLabel(), QStringLiteral("Changer l’icône"));
    EXPECT_EQ(dialog.bannerLabel(), QStringLiteral("Ajouter une bannière"));
    EXPECT_TRUE(dialog.canDelete());

    // Untouched: closes without a request.
    dialog.save();
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_EQ(finished.count(), 1);

    // A name of spaces goes as typed (the controller trims it); a double press sends one update.
    app.hold = true;
    dialog.setName(QStringLiteral("   "));
    dialog.save();
    // Ignored because the first save is still held; the single entry in `calls` below proves it.
    dialog.save();
    EXPECT_TRUE(dialog.saving());
    app.release();
    // The icon's path goes out again although it did not change, and the "-" is the banner that
    // was never set. An update always carries the whole identity.
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("update_server 3 [   ] [Le serveur des démos] uploads/old-icon.png -")});
    // The spy counts from the start of the test: one for the untouched save, one for this one. The
    // refusal below must leave it at 2.
    EXPECT_EQ(finished.count(), 2);
    EXPECT_FALSE(dialog.saving());

    // A refusal stays open with what was typed, as a notice.
    app.calls.clear();
    app.refuse = QStringLiteral("Le nom du serveur est obligatoire.");
    QSignalSpy notices(&dialog, &ServerScreenModel::notice);
    // The hold is still on, so the refusal is thrown at release() and the notice is counted after
    // it.
    dialog.save();
    app.release();
    ASSERT_EQ(notices.count(), 1);
    EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Le nom du serveur est obligatoire."));
    EXPECT_EQ(dialog.name(), QStringLiteral("   "));
    EXPECT_EQ(finished.count(), 2);
}

TEST(ServerIdentity, PicturesAreUploadedWhenChosenAndDroppedWhenTheDialogClosed)
{
    FakeSettingsApp app;
    ServerIdentityDialogModel dialog(app.workspace(), app.settings(), ownedServer());
    app.hold = true;
    // The upload starts as soon as the picture is chosen and is held, so the banner has no path
    // yet when save() runs.
    dialog.pick(true);
    // Saving while the upload runs sends the paths held at that moment.
    dialog.setName(QStringLiteral("Atelier!"));
    dialog.save();
    // Both requests are asleep on the same clock and one release lets both finish. The update had
    // already been written with "-" for the banner.
    app.release();
    EXPECT_EQ(app.calls, (QStringList{QStringLiteral("upload /tmp/picked.png banner"),
                                      QStringLiteral("update_server 3 [Atelier!] [Le serveur des démos] uploads/old-icon.png -")}));
    // The dialog was not dismissed during this upload, so the path it returned is kept, too late
    // for the update already sent.
    EXPECT_EQ(dialog.bannerPath(), QStringLiteral("uploads/b.png"));
    EXPECT_EQ(dialog.bannerLabel(), QStringLiteral("Changer la bannière"));

    // Closed before the upload ends: its path is dropped and nothing else is sent.
    app.calls.clear();
    dialog.pick(false);
    dialog.dismiss();
    app.release();
    // The upload did return a new icon path; keeping the old one shows that the result was ignored
    // after dismiss().
    EXPECT_EQ(dialog.iconPath(), QStringLiteral("uploads/old-icon.png"));
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("upload /tmp/picked.png icon")});

    // A cancelled chooser uploads nothing.
    ServerIdentityDialogModel other(app.workspace(), app.settings(), ownedServer());
    // The hold is still on but plays no part here: without a picked file the upload is not even
    // started.
    app.picked.reset();
    app.calls.clear();
    other.pick(false);
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST(ServerIdentity, DeletionAsksAndHoldsToTheMemberAsked)
{
    FakeSettingsApp app;
    Json official = ownedServer();
    official["is_official"] = true;
    // The entry still says "owner", so the official flag is what withdraws the deletion.
    EXPECT_FALSE(ServerIdentityDialogModel(app.workspace(), app.settings(), official).canDelete());
    Json admin = ownedServer();
    admin["role"] = "admin";
    EXPECT_FALSE(ServerIdentityDialogModel(app.workspace(), app.settings(), admin).canDelete());

    ServerIdentityDialogModel dialog(app.workspace(), app.settings(), ownedServer());
    dialog.askDelete();
    EXPECT_TRUE(dialog.deleteAsked());
    // The question was put to member 7. When 9 is signed in at the answer, even a yes sends
    // nothing.
    app.member = 9;
    dialog.answerDelete(true);
    EXPECT_TRUE(app.calls.isEmpty());
    // With member 7 back, a new question can be asked: the dropped answer did not leave the dialog
    // stuck.
    app.member = 7;
    dialog.askDelete();
    dialog.answerDelete(false);
    EXPECT_TRUE(app.calls.isEmpty());
    QSignalSpy finished(&dialog, &ServerIdentityDialogModel::finished);
    dialog.askDelete();
    dialog.answerDelete(true);
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("delete_server 3")});
    EXPECT_EQ(finished.count(), 1);
}

TEST(ServerMembershipSettings, OffersOnlyWhatMayBeChosenAndShowsHeldValues)
{
    FakeSettingsApp app;
    ServerMembershipSettingsModel form(app.workspace(), app.settings(), ownedServer());
    // The form reports "loading" from its construction, before load() is called, so a screen never
    // sees an undefined state.
    EXPECT_EQ(form.state(), QStringLiteral("loading"));
    QCoro::waitFor(form.load());
    EXPECT_EQ(form.state(), QStringLiteral("loaded"));
    // The default role 1 is left out, an unnamed role gets "Sans nom", and 0 stands for no role.
    EXPECT_EQ(settingsValues(form.roleChoices()),
              (QStringList{QStringLiteral("0:Aucun rôle"), QStringLiteral("4:Lecteurs"), QStringLiteral("5:Sans nom")}));
    // The forum 11 is missing while the announcement channel 12 is offered.
    EXPECT_EQ(settingsValues(form.textChannelChoices()),
              (QStringList{QStringLiteral("0:Désactivés"), QStringLiteral("10:général"), QStringLiteral("12:annonces")}));
    // Of six voice channels two remain. 21 is a conference, 22 a whitelist, 23 cannot be seen and
    // 24 refuses connection. 25 stays because a missing can_connect is not a no, and 20 carries no
    // permissions at all.
    EXPECT_EQ(settingsValues(form.voiceChannelChoices()),
              (QStringList{QStringLiteral("0:Aucun · déplacement désactivé"), QStringLiteral("20:Salon vocal"),
                           QStringLiteral("25:Ouvert")}));
    // A forum as welcome channel shows "Désactivés" while the form holds its id; 20 minutes reads as 15.
    EXPECT_EQ(form.welcomeShown(), 0);
    EXPECT_EQ(form.welcome(), 11);
    EXPECT_EQ(form.departureShown(), 10);
    EXPECT_EQ(form.defaultRoleShown(), 4);
    EXPECT_EQ(form.timeout(), 15);
    EXPECT_EQ(settingsValues(form.delayChoices()).first(), QStringLiteral("1:1 minute"));
    EXPECT_EQ(settingsValues(form.delayChoices()).last(), QStringLiteral("60:60 minutes"));
    // No inactivity channel: the delay cannot change.
    EXPECT_FALSE(form.delayEditable());
    // Ignored rather than stored for later: the held delay is still 15 afterwards.
    form.chooseTimeout(30);
    EXPECT_EQ(form.timeout(), 15);

    // The roles request fails: its sentence replaces the form.
    app.refuse = QStringLiteral("Accès refusé.");
    ServerMembershipSettingsModel failed(app.workspace(), app.settings(), ownedServer());
    QCoro::waitFor(failed.load());
    EXPECT_EQ(failed.state(), QStringLiteral("failed"));
    EXPECT_EQ(failed.failureText(), QStringLiteral("Accès refusé."));
}

// Every save sends every setting, a none as null, even when nothing changed (the form sent only the changed
// ones and could not save an unchanged form); the arrivals' role only with the right to manage roles.
TEST(ServerMembershipSettings, SendsEverySettingEachTime)
{
    struct Case
    {
        const char* name;
        bool manageRoles;
        std::function<void(ServerMembershipSettingsModel&)> edit;
        const char* sent; // the settings after server_id
    };
    const std::vector<Case> cases = {
        {"nothing changed", true, [](ServerMembershipSettingsModel&) {},
         R"({"default_role_id":4,"welcome_channel_id":11,"departure_channel_id":10,"inactive_voice_channel_id":null,"inactive_timeout_minutes":15})"},
        {"welcome turned off, inactivity channel and delay", true,
         [](ServerMembershipSettingsModel& f) {
             // 0 is the "none" entry of the lists and leaves the form as null, not as the number
             // 0.
             f.chooseWelcome(0);
             // The channel has to be chosen before the delay, which cannot be edited while there
             // is no inactivity channel.
             f.chooseInactive(20);
             f.chooseTimeout(5);
         },
         R"({"default_role_id":4,"welcome_channel_id":null,"departure_channel_id":10,"inactive_voice_channel_id":20,"inactive_timeout_minutes":5})"},
        {"an unknown delay reads as 15", true,
         [](ServerMembershipSettingsModel& f) {
             f.chooseInactive(25);
             // 7 is not one of the offered delays, so the payload says 15.
             f.chooseTimeout(7);
         },
         R"({"default_role_id":4,"welcome_channel_id":11,"departure_channel_id":10,"inactive_voice_channel_id":25,"inactive_timeout_minutes":15})"},
        {"arrivals' role without the right", false,
         [](ServerMembershipSettingsModel& f) {
             // Without the right, default_role_id is left out of the payload altogether; sending
             // it as null would mean "no role".
             f.chooseDefaultRole(5);
             f.chooseDeparture(0);
         },
         R"({"welcome_channel_id":11,"departure_channel_id":null,"inactive_voice_channel_id":null,"inactive_timeout_minutes":15})"},
    };
    for (const Case& c : cases) {
        FakeSettingsApp app;
        Json server = ownedServer();
        server["permissions"]["can_manage_roles"] = c.manageRoles;
        ServerMembershipSettingsModel form(app.workspace(), app.settings(), server);
        QCoro::waitFor(form.load());
        EXPECT_EQ(form.roleEditable(), c.manageRoles) << c.name;
        c.edit(form);
        // Drops the roles request sent by load(), so that index 0 is the save.
        app.calls.clear();
        QSignalSpy notices(&form, &ServerScreenModel::notice);
        form.save();
        ASSERT_EQ(app.calls.size(), 1) << c.name;
        EXPECT_EQ(app.calls[0], QStringLiteral("update_server_settings 3 %1 as 7").arg(QString::fromUtf8(c.sent))) << c.name;
        // The controller's data is refreshed once after a save that succeeded; the next test shows
        // that a failed one does not do it.
        EXPECT_EQ(app.refreshes, 1) << c.name;
        ASSERT_EQ(notices.count(), 1) << c.name;
        EXPECT_EQ(notices[0][0].toString(), QStringLiteral("Réglages du serveur enregistrés.")) << c.name;
        // Saved: the same settings go again at the next save.
        form.save();
        ASSERT_EQ(app.calls.size(), 2) << c.name;
        EXPECT_EQ(app.calls[1], app.calls[0]) << c.name;
    }
}

TEST(ServerMembershipSettings, RefusalsAndAccountChangesEndOnTheErrorLine)
{
    FakeSettingsApp app;
    ServerMembershipSettingsModel form(app.workspace(), app.settings(), ownedServer());
    QCoro::waitFor(form.load());
    form.chooseWelcome(12);
    app.refuse = QStringLiteral("Salon introuvable.");
    form.save();
    EXPECT_EQ(form.errorText(), QStringLiteral("Salon introuvable."));
    // The refused choice stays in the form, so the member can try again without choosing it a
    // second time.
    EXPECT_EQ(form.welcome(), 12);

    // Another session begins while the save is on its way: the reply is dropped with the binding's sentence.
    app.hold = true;
    form.save();
    EXPECT_TRUE(form.saving());
    // The earlier sentence is removed when the new attempt starts, not when it ends.
    EXPECT_TRUE(form.errorText().isEmpty());
    // Choices are locked during a save, so the form cannot drift from what was sent: 12 stays, 10
    // is ignored.
    form.chooseWelcome(10);
    EXPECT_EQ(form.welcome(), 12);
    // The binding's first check passed before this, so the request counts as sent. It is the
    // comparison after the wait that fails.
    ++app.generation;
    app.release();
    EXPECT_EQ(form.errorText(), kSessionChanged);
    EXPECT_FALSE(form.saving());
    EXPECT_EQ(app.refreshes, 0);

    // Another member: refused before sending.
    app.hold = false;
    // The form remains bound to member 7, for whom it was opened, so it is stopped at the first
    // check and `calls` stays empty.
    app.member = 8;
    app.calls.clear();
    form.save();
    EXPECT_EQ(form.errorText(), kInterrupted);
    EXPECT_TRUE(app.calls.isEmpty());
}

TEST(ServerKestriveSettings, TheSwitchMovesOnlyAfterTheServerTookIt)
{
    FakeSettingsApp app;
    Json server = ownedServer();
    // A server entry without the kestrive_enabled field reads as switched off.
    EXPECT_FALSE(ServerKestriveSettingsModel(app.workspace(), app.settings(), server).enabled());
    // The number 1 counts as on, like the boolean.
    server["kestrive_enabled"] = 1;
    ServerKestriveSettingsModel on(app.workspace(), app.settings(), server);
    EXPECT_TRUE(on.enabled());

    app.hold = true;
    // Only the first press is sent. The other two arrive during the save and are dropped, not
    // queued, so a single request goes out.
    on.setEnabled(false);
    on.setEnabled(true);
    on.setEnabled(false);
    EXPECT_TRUE(on.saving());
    // The switch still shows the old value while the request is held; it moves to false after
    // release().
    EXPECT_TRUE(on.enabled());
    app.release();
    // Only this one field is sent, so the membership settings of the same server are not part of
    // the request.
    EXPECT_EQ(app.calls, QStringList{QStringLiteral(R"(update_server_settings 3 {"kestrive_enabled":false} as 7)")});
    EXPECT_FALSE(on.enabled());
    EXPECT_EQ(app.refreshes, 1);

    app.refuse = QStringLiteral("Réservé aux gestionnaires.");
    on.setEnabled(true);
    app.release();
    // The switch never moved to on, so there is nothing to roll back after the refusal.
    EXPECT_FALSE(on.enabled());
    EXPECT_EQ(on.errorText(), QStringLiteral("Réservé aux gestionnaires."));

    // The next attempt clears the line; a member change drops it with the binding's sentence.
    on.setEnabled(true);
    EXPECT_TRUE(on.errorText().isEmpty());
    // The request is already on its way when the member changes. The generation is the same, so
    // the check on the member after the wait is the one that ends it.
    app.member = 8;
    app.release();
    EXPECT_FALSE(on.enabled());
    EXPECT_EQ(on.errorText(), kInterrupted);
}

TEST(ServerProfileEditor, LoadsEditsAndSavesOnlyAChange)
{
    FakeSettingsApp app;
    Json server = settingsJson(R"({"id": 3, "name": "Atelier"})");
    ServerProfileEditorModel editor(app.workspace(), app.settings(), server);
    QSignalSpy finished(&editor, &ServerProfileEditorModel::finished);
    // Before the first reply there is nothing to compare an edit with, so saving is off until the
    // load succeeds.
    EXPECT_TRUE(editor.loading());
    EXPECT_FALSE(editor.canSave());
    QCoro::waitFor(editor.load());
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("server_profile 3 7 as 7")});
    EXPECT_TRUE(editor.loaded());
    EXPECT_TRUE(editor.canSave());
    EXPECT_EQ(editor.displayName(), QStringLiteral("Zoé"));
    // The name is the global_username of the reply, "zoe", and not the "zoe.account" of
    // memberProfile.
    EXPECT_EQ(editor.accountLine(), QStringLiteral("Compte : @zoe · Votre identifiant et vos messages privés restent inchangés."));
    EXPECT_EQ(editor.previewSource(), QUrl(QStringLiteral("image://qvmedia/t/uploads/z.png")));
    EXPECT_EQ(editor.previewColor(), QStringLiteral("#ff8800"));

    // Unchanged: closes without a request.
    app.calls.clear();
    editor.save();
    EXPECT_TRUE(app.calls.isEmpty());
    EXPECT_EQ(finished.count(), 1);

    // The preview follows the pseudo; an empty pseudo shows the account's name and saves "".
    editor.setDisplayName(QString());
    EXPECT_EQ(editor.previewName(), QStringLiteral("zoe"));
    // Dropping the server's photo makes the preview fall back at once to the account's,
    // uploads/g.png, before anything is saved.
    editor.useGlobalPhoto();
    EXPECT_FALSE(editor.hasServerAvatar());
    EXPECT_EQ(editor.previewSource(), QUrl(QStringLiteral("image://qvmedia/t/uploads/g.png")));
    editor.setBio(QStringLiteral("  Bonjour  "));
    editor.save();
    // The three values show three cases: an emptied name goes as an empty string, the bio is
    // trimmed of its outer spaces, and a photo given up goes as null. The messages are refreshed
    // only after the update.
    EXPECT_EQ(app.calls, (QStringList{QStringLiteral("update_server_profile 3 [] [Bonjour] null as 7"),
                                      QStringLiteral("refresh messages")}));
    EXPECT_EQ(app.refreshes, 1);
    EXPECT_EQ(finished.count(), 2);
}

TEST(ServerProfileEditor, LimitsResetAndFailures)
{
    FakeSettingsApp app;
    ServerProfileEditorModel editor(app.workspace(), app.settings(), settingsJson(R"({"id": 3})"));
    // An entry without a name falls back to a generic title.
    EXPECT_EQ(editor.serverName(), QStringLiteral("Serveur"));
    QCoro::waitFor(editor.load());
    app.calls.clear();

    // 41 flags: 41 characters to the field, 82 code points to the limit.
    QString flags;
    // A flag is two code points, so 41 of them make 82 and pass the limit of 80, although a reader
    // counts 41.
    for (int i = 0; i < 41; ++i)
        flags += QStringLiteral("🇫🇷");
    editor.setDisplayName(flags);
    editor.save();
    EXPECT_EQ(editor.errorText(), QStringLiteral("Le pseudo est limité à 80 caractères et la description à 500."));
    EXPECT_TRUE(app.calls.isEmpty());
    // 80 letters are exactly allowed, so it is the description, one over its 500, that stops this
    // save.
    editor.setDisplayName(QString(80, u'a'));
    editor.setBio(QString(501, u'b'));
    editor.save();
    EXPECT_TRUE(app.calls.isEmpty());

    // The reset asks; "Annuler" sends nothing, "Réinitialiser" sends null three times.
    editor.askReset();
    EXPECT_TRUE(editor.resetAsked());
    editor.answerReset(false);
    EXPECT_TRUE(app.calls.isEmpty());
    editor.askReset();
    editor.answerReset(true);
    // Three nulls clear the name, the bio and the photo. This differs from a save with an emptied
    // name, which sends "".
    EXPECT_EQ(app.calls.first(), QStringLiteral("update_server_profile 3 null null null as 7"));

    // A refused save keeps the editor open with the sentence.
    ServerProfileEditorModel second(app.workspace(), app.settings(), settingsJson(R"({"id": 3})"));
    QCoro::waitFor(second.load());
    second.setDisplayName(QStringLiteral("Zo"));
    app.refuse = QStringLiteral("Pseudo indisponible.");
    second.save();
    EXPECT_EQ(second.errorText(), QStringLiteral("Pseudo indisponible."));
    // The editor is free again after the failure, so the member can correct the name and save.
    EXPECT_FALSE(second.busy());

    // A reply without the account's profile: unavailable, "Réessayer" loads again.
    app.profileReply = settingsJson(R"({"server_profile": {}})");
    ServerProfileEditorModel broken(app.workspace(), app.settings(), settingsJson(R"({"id": 3})"));
    QCoro::waitFor(broken.load());
    EXPECT_FALSE(broken.loaded());
    EXPECT_EQ(broken.errorText(), QStringLiteral("Le profil de serveur est indisponible."));

    // Nobody signed in at opening.
    app.member.reset();
    ServerProfileEditorModel nobody(app.workspace(), app.settings(), settingsJson(R"({"id": 3})"));
    QCoro::waitFor(nobody.load());
    // Without a member there is nobody to load a profile for, and the editor says so with a
    // sentence of its own.
    EXPECT_EQ(nobody.errorText(), QStringLiteral("Impossible de charger ce profil de serveur."));
}

// The photo framed in the crop dialog reaches the upload as a new file that only the member may open, under a
// name nobody can guess, and is gone once the upload ends.
TEST(ServerProfileEditor, TheCroppedPhotoIsOwnerOnlyAndGoneAfterTheUpload)
{
    QTemporaryDir folder;
    FakeSettingsApp app;
    QImage photo(400, 300, QImage::Format_RGB32);
    photo.fill(Qt::darkCyan);
    app.picked = folder.filePath(QStringLiteral("picked.png"));
    ASSERT_TRUE(photo.save(*app.picked));
    // Gives the permission bits without the file type. A file that cannot be read by stat() gives
    // 01, which can never equal the expected 0600, so a missing file fails the check too.
    const auto modeOf = [](const QString& path) {
        struct stat status {};
        return ::stat(QFile::encodeName(path).constData(), &status) == 0 ? status.st_mode & 07777 : 01;
    };
    // Path and mode are noted during the upload, the last moment at which the temporary file can
    // still be examined.
    std::vector<std::pair<QString, unsigned>> uploads;
    // settings() hands out a pointer to const, so the access is copied to replace two of its
    // functions.
    auto settings = std::make_shared<ServerSettingsAccess>(*app.settings());
    settings->cropAvatar = nullptr; // as the application: the editor's own crop dialog
    // Skips the binding and the fake clock: this test is about the file, and the upload ends as
    // soon as it is called.
    settings->uploadServerProfileAvatar = [&uploads, modeOf](ServerAccountBound, qint64, QString path) -> QCoro::Task<QString> {
        uploads.emplace_back(path, modeOf(path));
        co_return QStringLiteral("uploads/new.png");
    };
    ServerProfileEditorModel editor(app.workspace(), settings, settingsJson(R"({"id": 3, "name": "Atelier"})"));
    QCoro::waitFor(editor.load());

    // Under 022 a file created with the usual 0666 would come out as 0644. Finding 0600 therefore
    // shows that the mode was asked for and is not a gift of the environment the tests run in.
    const mode_t before = ::umask(022);
    editor.upload();
    // With no cropAvatar function the editor opens its own crop model, and upload() goes on only
    // after it is confirmed.
    auto* crop = qobject_cast<ProfileCropModel*>(editor.crop());
    ASSERT_TRUE(crop);
    crop->setFrame(200, 200);
    crop->confirm();
    ::umask(before);
    // Runs the event loop for up to five seconds. Waiting for the upload alone would be too early,
    // since the file may be removed only after it returns; not being busy marks the end.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !uploads.empty() && !editor.busy(); }, 5000));
    ASSERT_EQ(uploads.size(), 1u);
    const QFileInfo written(uploads[0].first);
    EXPECT_EQ(uploads[0].second, 0600u);
    EXPECT_TRUE(written.fileName().startsWith(QStringLiteral("quorvane-avatar-")));
    // Asks the disk again through the path, so the answer does not depend on what the QFileInfo
    // object may have cached.
    EXPECT_FALSE(QFileInfo::exists(written.filePath()));
    EXPECT_EQ(editor.serverAvatarPath(), QStringLiteral("uploads/new.png"));
}

TEST(ServerProfileEditor, PhotoUploadAndSessionChange)
{
    QTemporaryDir folder;
    FakeSettingsApp app;
    ServerProfileEditorModel editor(app.workspace(), app.settings(), settingsJson(R"({"id": 3, "name": "Atelier"})"));
    QCoro::waitFor(editor.load());
    app.calls.clear();

    // A cancelled crop uploads nothing and leaves the editor idle.
    editor.upload();
    // The file was chosen and passed to the crop step, which returned nothing, so no upload
    // follows.
    EXPECT_EQ(app.calls, QStringList{QStringLiteral("crop /tmp/picked.png")});
    EXPECT_FALSE(editor.busy());

    // The cropped copy is uploaded, then deleted, also when the upload fails.
    const QString copy = folder.filePath(QStringLiteral("crop.png"));
    // The success comes first on purpose: the failing pass must then leave the new path in place
    // and only add its sentence.
    for (bool fail : {false, true}) {
        // An empty file is enough because the fake never opens it. It is made again in each pass,
        // as the editor deletes it.
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.close();
        app.cropped = copy;
        if (fail)
            app.refuse = QStringLiteral("Image refusée.");
        editor.upload();
        EXPECT_FALSE(QFile::exists(copy)) << fail;
        EXPECT_FALSE(editor.busy()) << fail;
    }
    EXPECT_EQ(editor.serverAvatarPath(), QStringLiteral("uploads/new.png"));
    EXPECT_EQ(editor.errorText(), QStringLiteral("Image refusée."));

    // Signing in again, even as the same member, ends the editor's rights.
    EXPECT_TRUE(editor.current());
    // The member is still 7, so the generation alone has to close the editor.
    ++app.generation;
    editor.refresh();
    EXPECT_FALSE(editor.current());
    EXPECT_FALSE(editor.editable());
    EXPECT_EQ(editor.errorText(), QStringLiteral("La session a changé. Fermez cet éditeur."));
    app.calls.clear();
    // After the session changed neither saving nor resetting gets as far as a request, and the
    // reset does not even ask.
    editor.setDisplayName(QStringLiteral("Autre"));
    editor.save();
    editor.askReset();
    EXPECT_FALSE(editor.resetAsked());
    EXPECT_TRUE(app.calls.isEmpty());
}
