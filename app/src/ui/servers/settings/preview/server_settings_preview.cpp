// Draws the server settings to PNG files:
//   quorvane_server_settings_preview [--out-dir DIR] [--prefix s5-37-set-]
// One file per state, <prefix><state>.png; the paths are printed.
#include "ui/servers/server_screens.h"
#include "ui/servers/settings/server_identity_dialog.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QCoro/QCoroTask>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

using qv::Json;

// The same page serves every picture. It holds no state of its own: what a picture shows comes
// from the calls made on the shared ServerScreens object before the grab.
const char kSettingsPage[] = R"(
import QtQuick
import Quorvane.Foundation
import Quorvane.Servers
Rectangle {
    color: QvTheme.palette.background
    ServerDialogHost { anchors.fill: parent }
}
)";

// The ids in this entry refer to each other, so change them together: channels 11 and 12 sit in
// category 1, 14 has no category, the welcome channel 11 is "bienvenue" and the inactive voice
// channel 21 is "Salon vocal". The server id 1 is also what selectedServerId answers in main. The
// owner role with every listed permission granted keeps missing rights from hiding parts of the
// screens.
Json settingsDemoServer()
{
    return Json::parse(R"({"id": 1, "name": "Atelier Quorvane", "role": "owner", "member_count": 3,
        "description": "Le serveur des démos : annonces, entraide et vocaux.",
        "icon_path": "uploads/icon.png",
        "permissions": {"can_view": true, "can_invite": true, "can_manage_channels": true, "can_manage_server": true,
                        "can_manage_members": true, "can_manage_roles": true},
        "categories": [{"id": 1, "name": "Accueil"}],
        "text_channels": [{"id": 11, "name": "bienvenue", "category_id": 1, "channel_kind": "text"},
                          {"id": 12, "name": "annonces", "category_id": 1, "channel_kind": "announcement"},
                          {"id": 14, "name": "discussions", "channel_kind": "forum"}],
        "voice_channels": [{"id": 21, "name": "Salon vocal", "channel_kind": "voice"},
                           {"id": 22, "name": "Scène", "channel_kind": "conference"}],
        "welcome_channel_id": 11, "inactive_voice_channel_id": 21, "inactive_timeout_minutes": 10,
        "kestrive_enabled": true})");
}

// Draws one state and returns the grab's result, which main adds up as a failure count, so 0 has
// to mean success. An empty `before` is allowed and leaves the screens as the previous state left
// them.
int grabSettings(const QString& file, QSize size, const std::function<void()>& before)
{
    // A new engine for each picture keeps QML objects from carrying over; the ServerScreens
    // singleton does carry over, which is why each state opens its own dialog again.
    QQmlEngine engine;
    qv::ui::PreviewPage page{kSettingsPage, QStringLiteral("server-settings-preview"), size};
    page.settleRounds = 10;
    page.prepare = [&](QQuickItem*) {
        if (before)
            before();
    };
    return qv::ui::grabPreviewPage(engine, page, file);
}

} // namespace

// A failed picture does not stop the run: the remaining states are still drawn and only the exit
// code, 0 or 1, tells that something failed.
int main(int argc, char** argv)
{
    // Has to come before the QGuiApplication, which picks its platform plugin while being
    // constructed. A value set by the caller wins, for instance to watch the states on a real
    // display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.addOption({"prefix", "Start of the file names.", "text", "server-settings-"});
    parser.process(app);
    const QDir out(parser.value("out-dir"));
    QDir().mkpath(out.path());
    // With --out-dir shots and --prefix s5-37-set-, the state "identity" gives
    // shots/s5-37-set-identity.png.
    const auto path = [&](const char* state) { return out.filePath(parser.value("prefix") + QString::fromLatin1(state) + QStringLiteral(".png")); };

    std::vector<Json> servers{settingsDemoServer()};
    auto access = std::make_shared<ServerWorkspaceAccess>();
    // The vector is captured by reference and read again at each call, so it has to stay in main's
    // scope as long as pictures are drawn.
    access->servers = [&servers] { return servers; };
    access->selectedServerId = [] { return std::optional<qint64>(1); };
    access->profilesEnabled = [] { return true; };
    // A landscape photo to frame in the crop dialog.
    QTemporaryDir photos;
    // The folder and the photo vanish with `photos`, so that object must outlive the profile-crop
    // picture, which reads the file.
    const QString photo = photos.filePath(QStringLiteral("photo.png"));
    QImage landscape(1200, 800, QImage::Format_RGB32);
    {
        // The inner scope ends the painter before the image is saved; saving while it is still
        // active could miss drawing not yet flushed.
        QPainter painter(&landscape);
        painter.fillRect(landscape.rect(), QColor(QStringLiteral("#2d6a8f")));
        painter.setBrush(QColor(QStringLiteral("#f2c14e")));
        painter.drawEllipse(QPoint(600, 400), 260, 260);
    }
    landscape.save(photo);
    // Answers at once in place of a file picker. The coroutine reads `photo` from the lambda's
    // capture, which stays valid because the lambda itself is stored in `access`.
    access->pickImage = [photo]() -> QCoro::Task<std::optional<QString>> { co_return photo; };
    access->moderationEnabled = [] { return true; };
    access->managementEnabled = [] { return true; };
    // No picture path resolves, so the demo server's icon_path loads nothing and the drawings do
    // not depend on a media server.
    access->mediaSource = [](const QString&) { return QUrl(); };
    access->refreshAll = []() -> QCoro::Task<void> { co_return; };
    auto settings = std::make_shared<ServerSettingsAccess>();
    settings->memberId = [] { return std::optional<qint64>(1); };
    settings->sessionGeneration = [] { return qint64(1); };
    settings->channelThemesEnabled = [] { return true; };
    settings->memberProfile = [] { return Json::parse(R"({"username": "camille", "profile_color": "#7c8cff"})"); };
    settings->serverRoles = [](ServerAccountBound, qint64) -> QCoro::Task<Json> {
        co_return Json::parse(R"({"roles": [{"id": 1, "name": "@everyone", "is_default": true}, {"id": 5, "name": "Nouveaux"}]})");
    };
    settings->serverProfile = [](ServerAccountBound, qint64, qint64) -> QCoro::Task<Json> {
        co_return Json::parse(R"({"server_profile": {"display_name": "Camille · animatrice", "bio": "Je m’occupe des soirées jeux.",
            "avatar_path": null}, "profile": {"global_username": "camille", "global_avatar_path": null}})");
    };
    ServerScreens& screens = ServerScreens::instance();
    // Both accesses are set before the first state is opened, and all the pictures share them.
    screens.configure(access);
    screens.configureSettings(settings);
    const QVariantMap entry = qv::jsonToVariant(settingsDemoServer()).toMap();
    const QSize wide(1140, 820);

    int failures = 0;
    // Opens the workspace afresh and selects a section by its French title, typographic
    // apostrophes included. The title is captured by value; the screens and the entry by
    // reference, as both live until main returns.
    const auto section = [&](const char* state, const QString& title, QSize size = QSize(1140, 820)) {
        failures += grabSettings(path(state), size, [&screens, &entry, title] {
            screens.openSettingsWorkspace(entry);
            screens.settingsWorkspace()->select(title);
        });
    };
    section("workspace-overview", QStringLiteral("Vue d’ensemble"));
    section("workspace-welcome", QStringLiteral("Accueil et inactivité"));
    section("workspace-kestrive", QStringLiteral("Sécurité · Kestrive"));
    section("workspace-danger", QStringLiteral("Supprimer le serveur"));
    section("workspace-members", QStringLiteral("Membres"));
    section("workspace-narrow", QStringLiteral("Invitations et modération"), QSize(700, 700));
    // The typed name differs from the stored one, so the dialog is drawn with an edit that has not
    // been saved.
    failures += grabSettings(path("identity"), wide, [&screens, &entry] {
        screens.openSettingsWorkspace(entry);
        screens.settingsWorkspace()->openIdentity();
        screens.settingsWorkspace()->identityDialog()->setName(QStringLiteral("Atelier Quorvane · saison 2"));
    });
    failures += grabSettings(path("delete-question"), wide, [&screens, &entry] {
        screens.openSettingsWorkspace(entry);
        screens.settingsWorkspace()->select(QStringLiteral("Supprimer le serveur"));
        screens.settingsWorkspace()->deleteServer();
    });
    // The workspace opened by the last state would otherwise still be open in the singleton while
    // the profile editor is drawn.
    screens.closeSettingsWorkspace();
    failures += grabSettings(path("profile-editor"), QSize(760, 820), [&screens, &entry] { screens.openProfileEditor(entry); });
    failures += grabSettings(path("profile-reset"), QSize(760, 820), [&screens, &entry] {
        screens.openProfileEditor(entry);
        screens.profileEditor()->askReset();
    });
    // upload() goes through pickImage, which hands over the landscape photo made above; at 1200 ×
    // 800 it is wider than a square frame and leaves something to crop.
    failures += grabSettings(path("profile-crop"), QSize(760, 820), [&screens, &entry] {
        screens.openProfileEditor(entry);
        screens.profileEditor()->upload();
    });
    return failures == 0 ? 0 : 1;
}
