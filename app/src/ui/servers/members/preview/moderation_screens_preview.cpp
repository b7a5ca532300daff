// Draws the members and moderation dialogs to PNG files:
//   quorvane_moderation_screens_preview [--out-dir DIR] [--prefix s5-37-mod-]
// One file per screen, <prefix><screen>.png. Dates are shown in the zone of the process (TZ).
#include "ui/servers/server_screens.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

using qv::Json;

// The same page serves every picture; what differs is the dialogs that main() opens before the
// grab.
const char kModerationPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Servers
Rectangle {
    color: QvTheme.palette.background
    ServerDialogHost { }
}
)";

// The owner role and the full set of rights bring out all of the administration dialog: both
// shortcuts, the three sections and the transfer. Without "can_invite" or the "owner" role,
// createInvite() or transfer() would return without asking and their pictures would lose the
// question.
const char kServer[] = R"({"id": 1, "name": "Atelier Quorvane", "role": "owner",
    "permissions": {"can_invite": true, "can_manage_server": true, "can_ban_members": true, "can_view_audit_log": true,
                    "can_view_infractions": true, "can_manage_infractions": true}})";

// Answers by action name alone; the fields sent with a request play no part. An action not listed
// gets an empty object, which reads as a success with nothing in it.
Json moderationReply(const QString& name)
{
    // Member 1 is the account that main() signs in. The others differ in their rights: 3 has
    // custom roles and a voice channel, while 4 can only be kicked or banned. The pictures below
    // pick members by these ids, so ids and rights have to change together.
    if (name == u"server_members")
        return Json::parse(R"({"members": [
            {"id": 1, "username": "camille", "role": "owner", "profile_color": "#ff8a65"},
            {"id": 2, "username": "noah", "role": "moderator", "can_assign_roles": true, "can_kick": true, "can_ban": true,
             "can_view_infractions": true, "can_manage_infractions": true, "can_change_function": true,
             "server_roles": [{"id": 5, "name": "Modération", "color": "#ffb74d", "position": 2}]},
            {"id": 3, "username": "léa", "role": "member", "can_assign_roles": true, "role_ids": [6, 7], "can_kick": true, "can_ban": true,
             "can_view_infractions": true, "can_manage_infractions": true, "voice_channel_id": 21, "can_mute": true,
             "server_roles": [{"id": 6, "name": "Lecteurs", "color": "#ba68c8", "position": 1},
                              {"id": 7, "name": "Autrices et auteurs du club", "color": "#4dd0e1", "position": 1}]},
            {"id": 4, "username": "sami", "role": "member", "can_kick": true, "can_ban": true, "profile_color": "#81c784"}]})");
    if (name == u"server_roles")
        return Json::parse(R"({"roles": [
            {"id": 5, "name": "Modération", "can_assign": false, "can_edit": false},
            {"id": 6, "name": "Lecteurs", "can_assign": true, "can_edit": true},
            {"id": 7, "name": "Autrices et auteurs du club", "can_assign": true, "can_edit": true},
            {"id": 1, "name": "@everyone", "is_default": true}]})");
    if (name == u"server_infractions")
        return Json::parse(R"({"infractions": [
            {"id": 12, "kind": "warning", "username": "léa", "reason": "Lien hors sujet dans #annonces.",
             "actor_username": "noah", "created_at": "2026-03-02 18:42:00"},
            {"id": 9, "kind": "voice_mute", "username": "léa", "actor_username": "camille", "created_at": "2026-02-27 21:05:00"},
            {"id": 4, "kind": "kick", "username": "léa", "reason": "Insultes répétées malgré un premier avertissement.",
             "actor_username": "camille", "created_at": "2026-01-14 09:07:00"}], "has_more": true})");
    // One invitation for each form of the row: "3/∞" without expiry, "2/10" with an expiry date,
    // and a used up "5/5" that is revoked and so no longer revocable.
    if (name == u"server_invites")
        return Json::parse(R"({"invites": [
            {"id": 3, "code": "a1b2c3d4e5", "uses_count": 3, "max_uses": 0},
            {"id": 2, "code": "f6e7d8c9b0", "uses_count": 2, "max_uses": 10, "expires_at": "2026-03-03 09:30:00"},
            {"id": 1, "code": "0a9b8c7d6e", "uses_count": 5, "max_uses": 5, "revoked_at": "2026-03-01 10:00:00"}]})");
    if (name == u"server_bans")
        return Json::parse(R"({"bans": [{"user_id": 8, "username": "marius", "reason": "Publicité non sollicitée."}]})");
    // "before_id" repeats the id of the last entry, 5, and is positive, which loadOlderAudit()
    // requires before it asks for an older page.
    if (name == u"server_audit_log")
        return Json::parse(R"({"entries": [
            {"id": 7, "action": "member_warning", "actor_username": "noah", "target_username": "léa",
             "created_at": "2026-03-02 18:42:00", "details": {"infraction_id": 12}},
            {"id": 6, "action": "member_ban", "actor_username": "camille", "target_username": "marius",
             "created_at": "2026-03-01 20:15:00", "details": {"reason": "Publicité non sollicitée."}},
            {"id": 5, "action": "invite_created", "actor_username": "camille", "created_at": "2026-03-01 09:30:00",
             "details": {"max_uses": 10, "expires_hours": 24}}], "has_more": true, "before_id": 5})");
    return Json::object();
}

} // namespace

int main(int argc, char** argv)
{
    // Has to come before QGuiApplication, which loads the platform plugin in its constructor. A
    // platform already set in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.addOption({"prefix", "Start of the file names.", "text", "moderation-"});
    parser.process(app);
    const QDir out(parser.value("out-dir"));
    QDir().mkpath(out.path());
    // With `--out-dir out` and the default prefix, "members" becomes out/moderation-members.png.
    const auto path = [&](const char* screen) {
        return out.filePath(parser.value("prefix") + QString::fromLatin1(screen) + QStringLiteral(".png"));
    };

    auto workspace = std::make_shared<ServerWorkspaceAccess>();
    workspace->servers = [] { return std::vector<Json>{Json::parse(kServer)}; };
    workspace->selectedServerId = [] { return std::optional<qint64>(1); };
    workspace->profilesEnabled = [] { return true; };
    workspace->moderationEnabled = [] { return true; };
    workspace->templatesEnabled = [] { return true; };
    // The guards handed out below watch this object, which lives until main() returns, so the
    // session doesn't end between pictures.
    QObject session;
    workspace->currentGuard = [&session] { return qv::StaleGuard(&session); };
    ServerScreens& screens = ServerScreens::instance();
    screens.configure(workspace);

    // Captured by reference in `memberId`, so the last picture can switch the account while a
    // dialog is open.
    qint64 member = 1;
    auto access = std::make_shared<ServerModerationAccess>();
    access->servers = [] { return std::vector<Json>{Json::parse(kServer)}; };
    access->moderationEnabled = [] { return true; };
    access->memberId = [&member] { return member; };
    access->sessionGeneration = [] { return qint64(1); };
    // The lambda captures nothing and takes its arguments by value, so they live in the
    // coroutine's own frame. It returns without waiting for anything, and the guard function it
    // receives isn't consulted.
    access->boundAction = [](qint64, std::function<bool()>, QString name, Json) -> QCoro::Task<Json> {
        co_return moderationReply(name);
    };
    access->action = [](QString name, Json) -> QCoro::Task<Json> { co_return moderationReply(name); };
    access->updateServerMemberRole = [](qint64, qint64, QString) -> QCoro::Task<void> { co_return; };
    access->refreshAll = []() -> QCoro::Task<void> { co_return; };
    access->baseUri = [] { return QUrl(QStringLiteral("http://127.0.0.1:8765/")); };
    access->mediaSource = [](const QString&) { return QUrl(); };
    // Leaves the invitations unmasked, so the administration dialog doesn't treat their codes as
    // protected.
    access->invitesProtected = [] { return false; };
    access->copyText = [](const QString&) {};
    ServerModerationDialogs& dialogs = *screens.moderation();
    dialogs.configure(access);

    const auto grab = [&](const char* screen, const std::function<void()>& before, QSize size = QSize(900, 820)) {
        // Each picture gets its own engine, so no QML state passes from one to the next. The
        // dialogs object is shared by all of them and has to be cleared by hand below.
        QQmlEngine engine;
        qv::ui::PreviewPage page{kModerationPage, QStringLiteral("moderation-screens-preview"), size};
        page.settleRounds = 8;
        page.prepare = [&](QQuickItem*) { before(); };
        const int failed = qv::ui::grabPreviewPage(engine, page, path(screen));
        // All four names are closed whichever were opened, those reached from the member list
        // before the list itself. A dialog left open would show up in the next picture.
        for (const char* name : {"_ServerMemberRolesDialog", "_ServerInfractionsDialog", "_ServerMembersDialog",
                                 "_ServerAdministrationDialog"})
            dialogs.close(QString::fromLatin1(name));
        return failed;
    };
    const QVariantMap byId{{QStringLiteral("serverId"), 1}};
    // The administration dialog is opened with the whole server record, since it reads the role
    // and the rights from it; the member list is opened with the id alone.
    const QVariantMap byEntry{{QStringLiteral("serverId"), 1}, {QStringLiteral("server"), qv::jsonToVariant(Json::parse(kServer))}};

    int failures = 0;
    failures += grab("members", [&] { dialogs.open(QStringLiteral("_ServerMembersDialog"), byId); });
    // Member 4 is used because its record carries "can_ban".
    failures += grab("members-ban", [&] {
        dialogs.open(QStringLiteral("_ServerMembersDialog"), byId);
        dialogs.members()->choose(4, QStringLiteral("ban"));
    });
    // Member 3 holds roles 6 and 7, and both are assignable in the "server_roles" reply, so the
    // dialog opens with roles already held.
    failures += grab("member-roles", [&] {
        dialogs.open(QStringLiteral("_ServerMembersDialog"), byId);
        dialogs.members()->choose(3, QStringLiteral("custom_roles"));
    });
    // The infractions dialog is reached through the member list, so choose() has to run before
    // infractions() is used. The warning is only typed in, not sent.
    failures += grab("infraction-record", [&] {
        dialogs.open(QStringLiteral("_ServerMembersDialog"), byId);
        dialogs.members()->choose(3, QStringLiteral("infractions"));
        dialogs.infractions()->setWarningReason(QStringLiteral("Rappel : pas de liens commerciaux."));
    });
    failures += grab("administration", [&] { dialogs.open(QStringLiteral("_ServerAdministrationDialog"), byEntry); },
                     QSize(900, 1180));
    failures += grab("administration-invite", [&] {
        dialogs.open(QStringLiteral("_ServerAdministrationDialog"), byEntry);
        dialogs.administration()->createInvite();
    });
    // The choices are members 2, 3 and 4; the signed-in member 1 is left out by the dialog.
    failures += grab("administration-transfer", [&] {
        dialogs.open(QStringLiteral("_ServerAdministrationDialog"), byEntry);
        dialogs.administration()->transfer();
    });
    // Has to stay last: `member` isn't set back to 1, so a picture added after it would be drawn
    // for account 2. follow() makes the open list look at the account again.
    failures += grab("account-changed", [&] {
        dialogs.open(QStringLiteral("_ServerMembersDialog"), byId);
        member = 2;
        dialogs.members()->follow();
    });
    // The results are added up rather than tested one by one, so a failed screen doesn't keep the
    // later ones from being drawn, yet still gives exit code 1.
    return failures == 0 ? 0 : 1;
}
