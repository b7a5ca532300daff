// Draws the community screens to PNG files:
//   quorvane_community_screens [--out-dir DIR] [--prefix s6-tag-]
// One file per state, <prefix><state>.png; the paths are printed. The screens run over a made-up application
// that answers at once.
#include "ui/communities/advertising_models.h"
#include "ui/communities/community_access.h"
#include "ui/communities/server_tag_badge.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>

namespace {

using qv::Json;
using qv::communities::CommunityAccess;

// The page opens one dialog (by name) over itself, or draws badges.
const char kCommunityPage[] = R"qml(
import QtQuick
import QtQuick.Layouts
import Quorvane.Foundation
import Quorvane.Communities
Rectangle {
    id: page
    objectName: "community-preview"
    color: QvTheme.palette.background
    property string show: ""
    property var server: ({})
    function open() {
        if (show === "editor")
            Qv.showDialog(page, editor, { properties: { server: page.server } })
        else if (show === "choice")
            Qv.showDialog(page, editor, { properties: { server: ({}) } })
        else if (show === "entrance")
            Qv.showDialog(page, editor, { properties: { feature: "entrance" } })
    }
    Component { id: editor; FeatureEditorDialog {} }
    Column {
        visible: page.show === "badges"
        x: 40; y: 40
        spacing: 14
        Repeater {
            model: [
                { who: "camille", tag: { server_id: 1, label: "ATQ", server_name: "Atelier Quorvane" } },
                { who: "noah", tag: { server_id: "12", label: "ABCDEFGH", server_name: 5 } },
                { who: "lea", tag: { server_id: 3, label: "\u{1F3A8}\u{1F3A8}\u{1F3A8}\u{1F3A8}\u{1F3A8}\u{1F3A8}\u{1F3A8}\u{1F3A8}", server_name: "Emoji" } },
                { who: "sami (no badge: one letter)", tag: { server_id: 3, label: "a" } },
                { who: "yanis (no badge: a space)", tag: { server_id: 3, label: "a b" } }
            ]
            Row {
                spacing: 8
                Text { text: modelData.who; color: QvTheme.palette.text; font.pixelSize: 13; font.bold: true }
                ServerTagBadge { memberId: index + 1; tag: modelData.tag; anchors.verticalCenter: parent.verticalCenter }
            }
        }
    }
    Loader {
        objectName: "advertising-loader"
        anchors.fill: parent
        active: page.show === "advertising"
        source: "qrc:/qt/qml/Quorvane/Communities/AdvertisingPage.qml"
    }
    ServerTagBadge {
        id: tapped
        objectName: "tapped-badge"
        visible: false
        memberId: 7
        tag: ({ server_id: 1, label: "ATQ", server_name: "Atelier Quorvane" })
    }
}
)qml";

// What the made-up server answers.
struct PreviewServer
{
    // Reply to "server_tag_preview". It is replaced before each badge preview is opened and keeps
    // its value until the next one.
    Json preview;
    // While this is not empty, every action fails with it as the message.
    QString failure;
};

// The action closure shares ownership of the server with main. Main can therefore change the
// answers from one screen to the next while the same access stays installed.
CommunityAccess previewAccess(std::shared_ptr<PreviewServer> server)
{
    CommunityAccess access;
    access.memberId = [] { return std::optional<qint64>(1); };
    access.sessionGeneration = [] { return qint64(1); };
    // The body awaits nothing, so a reply is ready without a round trip or a timer, and the
    // screens need no waiting for data.
    access.action = [server](QString name, Json) -> QCoro::Task<Json> {
        // Tested before the action's name, so no request escapes the failure. The exception is
        // kept in the task and comes out where the caller awaits it.
        if (!server->failure.isEmpty())
            throw std::runtime_error(server->failure.toStdString());
        // The tags belong to servers 1 and 4, the same two ids that access.servers returns below.
        // Keep them in step when changing either list.
        if (name == u"profile_server_tags")
            co_return Json::parse(R"({"tags": [{"server_id": 1, "label": "ATQ", "server_name": "Atelier Quorvane"},
                {"server_id": 4, "label": "JEUX", "server_name": "Soirées jeux"}], "selected": {"server_id": 1}})");
        if (name == u"server_tag_preview")
            co_return server->preview;
        if (name == u"voice_entrance_settings")
            co_return Json::parse(R"({"settings": {"file_path": "uploads/voice-entrance/0123456789abcdef0123456789abcdef0123456789abcdef.ogg",
                "enabled": true, "duration_ms": 2400, "volume": 85}})");
        // Actions without a prepared reply get an empty object rather than an error, so an extra
        // request does not spoil a screen.
        co_return Json::object();
    };
    // The two advertisements differ on purpose. The first fills in the title, body, link and
    // audience and can be managed; the second has no title, body or link, which exercises the
    // display of absent fields. Id 2 is the one opened for "advertising-details".
    access.advertisements = [] {
        return std::vector<Json>{
            Json::parse(R"({"id": 2, "author_id": 1, "author": "camille", "title": "Atelier du jeudi", "views": 14, "can_manage": true,
                "description": "Chaque jeudi soir, on construit ensemble un petit projet en direct.",
                "body": "Apportez vos idées : débutants bienvenus, le salon vocal ouvre à 20 h.", "link_url": "https://example.org/atelier",
                "visibility": "servers", "audience_server_ids": [1]})"),
            Json::parse(R"({"id": 3, "author": "noah", "description": "Un nouveau thème sombre à essayer avant sa sortie.", "views": 0})")};
    };
    access.contentAudiences = [] { return true; };
    access.servers = [] {
        return std::vector<Json>{Json::parse(R"({"id": 1, "name": "Atelier Quorvane"})"),
                                 Json::parse(R"({"id": 4, "name": "Soirées jeux", "is_official": true})")};
    };
    access.recordAdvertisementView = [](qint64) -> QCoro::Task<void> { co_return; };
    access.mediaAddress = [](QString) { return QString(); };
    access.mediaImage = [](QString) { return QString(); };
    return access;
}

// Without a tag the "server_tag" key is left out altogether, not set to an empty map. This is the
// difference between "editor-empty" and "editor-set".
QVariantMap previewServerEntry(bool withTag)
{
    QVariantMap entry{{QStringLiteral("id"), 1}, {QStringLiteral("name"), QStringLiteral("Atelier Quorvane")}};
    if (withTag)
        entry.insert(QStringLiteral("server_tag"),
                     QVariantMap{{QStringLiteral("label"), QStringLiteral("ATQ")},
                                 {QStringLiteral("icon_path"), QStringLiteral("uploads/server-tags/0123456789abcdef0123456789abcdef0123456789abcdef.png")},
                                 {QStringLiteral("allow_join"), true}});
    return entry;
}

int grabCommunity(const QString& file, QSize size, const std::function<void(QQuickItem*)>& prepare)
{
    // A new engine for each screen keeps QML objects and singletons from carrying over. What does
    // carry over is the access installed by main and the PreviewServer behind it.
    QQmlEngine engine;
    qv::ui::PreviewPage page{kCommunityPage, QStringLiteral("community-preview"), size};
    page.settleRounds = 10;
    page.roundPauseMs = 40; // the dialogs' entrance
    page.prepare = prepare;
    return qv::ui::grabPreviewPage(engine, page, file);
}

// An item by name among the drawn items (the navigator parents its pages by item, not by object).
QQuickItem* communityItem(QQuickItem* item, const QString& name)
{
    // The item itself is tested before its children, and a null item comes back as null. The
    // search goes depth first in child order, so with a repeated name the first one met is
    // returned.
    if (!item || item->objectName() == name)
        return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = communityItem(child, name))
            return found;
    }
    return nullptr;
}

QQuickItem* communityPage(QQuickItem* root)
{
    // The name must match the objectName of the root in kCommunityPage, since the preparation
    // steps below use the result directly.
    return communityItem(root, QStringLiteral("community-preview"));
}

} // namespace

int main(int argc, char** argv)
{
    // Qt picks its platform plugin while the application object is being built, so the variable
    // has to be set before that. A value already in the environment wins, which lets the screens
    // run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addOption({"out-dir", "Folder of the PNG files.", "dir", "."});
    parser.addOption({"prefix", "Start of the file names.", "text", "community-"});
    parser.process(app);
    const QDir out(parser.value("out-dir"));
    QDir().mkpath(out.path());
    // With the prefix "s6-tag-" the state "badges" becomes "s6-tag-badges.png" in the chosen
    // folder.
    const auto path = [&](const char* state) { return out.filePath(parser.value("prefix") + QString::fromLatin1(state) + QStringLiteral(".png")); };

    auto server = std::make_shared<PreviewServer>();
    // Installed before the first screen is built, so that the components created from here on can
    // find the made-up application.
    CommunityAccess::setDefault(previewAccess(server));
    const QSize size(900, 640);
    const auto openEditor = [](bool withTag) {
        // The flag is captured by value because this inner function runs after openEditor has
        // returned.
        return [withTag](QQuickItem* root) {
            QQuickItem* page = communityPage(root);
            // Both properties are set before open() is invoked, since open() reads `show` to
            // choose the dialog and copies `server` into its properties at that moment.
            page->setProperty("server", previewServerEntry(withTag));
            page->setProperty("show", QStringLiteral("editor"));
            QMetaObject::invokeMethod(page, "open");
        };
    };
    // The reply is kept as a bare pointer, which works because the callers below pass string
    // literals that live as long as the program. The server is captured by reference and outlives
    // the grabs, being a local of main.
    const auto openPreview = [&server](const char* reply) {
        return [&server, reply](QQuickItem* root) {
            // The reply has to be in place before the badge is opened, because the made-up server
            // answers at once with whatever it holds.
            server->preview = Json::parse(reply);
            QQuickItem* badge = communityItem(root, QStringLiteral("tapped-badge"));
            if (auto* state = badge ? badge->findChild<qv::communities::ServerTagBadgeModel*>() : nullptr)
                state->open();
        };
    };
    // Counts the results of all the grabs. One failed screen does not stop the following ones, but
    // it turns the exit code into 1.
    int failures = 0;
    failures += grabCommunity(path("editor-empty"), size, openEditor(false));
    failures += grabCommunity(path("editor-set"), size, openEditor(true));
    // For "choice" open() passes an empty map whatever `server` holds, so only `show` has to be
    // set.
    failures += grabCommunity(path("choice"), size, [](QQuickItem* root) {
        QQuickItem* page = communityPage(root);
        page->setProperty("show", QStringLiteral("choice"));
        QMetaObject::invokeMethod(page, "open");
    });
    // No dialog here: the column of badges is bound to `show` and appears as soon as the property
    // changes.
    failures += grabCommunity(path("badges"), size, [](QQuickItem* root) { communityPage(root)->setProperty("show", QStringLiteral("badges")); });
    // The three previews cover a member, a visitor who may join and a visitor who may not. The
    // last two also leave out some of the counts or the description, so the dialog is drawn with
    // missing fields.
    failures += grabCommunity(path("preview-member"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "description": "Le serveur des démos : annonces, entraide et vocaux.", "member_count": 5, "online_count": 2},
        "member": true, "can_join": false})"));
    failures += grabCommunity(path("preview-join"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "member_count": 5}, "member": false, "can_join": true})"));
    failures += grabCommunity(path("preview-invitation"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "description": "Sur invitation."}, "member": false, "can_join": false})"));
    // Uses the same dialog component as the tag editor, but passes a feature name in place of a
    // server.
    failures += grabCommunity(path("entrance"), size, [](QQuickItem* root) {
        QQuickItem* page = communityPage(root);
        page->setProperty("show", QStringLiteral("entrance"));
        QMetaObject::invokeMethod(page, "open");
    });
    const auto advertising = [](const std::function<void(QQuickItem*)>& then) {
        return [then](QQuickItem* root) {
            communityPage(root)->setProperty("show", QStringLiteral("advertising"));
            // Setting `show` activates the loader. Pending events are then handled so that the
            // page has settled before `then` searches it for items.
            QCoreApplication::processEvents();
            if (then)
                then(root);
        };
    };
    // The empty braces make an empty function, which the test on `then` skips: the page is drawn
    // as it first appears.
    failures += grabCommunity(path("advertising"), size, advertising({}));
    failures += grabCommunity(path("advertising-details"), size, advertising([](QQuickItem* root) {
        if (QQuickItem* ads = communityItem(root, QStringLiteral("_AdvertisingPage")))
            if (auto* state = ads->findChild<qv::communities::AdvertisingPageModel*>())
                state->open(2);
    }));
    failures += grabCommunity(path("advertising-editor"), size, advertising([](QQuickItem* root) {
        // Functions declared in QML take their arguments as QVariant, hence the explicit type. The
        // empty variant reaches the function as undefined.
        if (QQuickItem* ads = communityItem(root, QStringLiteral("_AdvertisingPage")))
            QMetaObject::invokeMethod(ads, "openEditor", Q_ARG(QVariant, QVariant()));
    }));
    // Set for the last screen only, because it stays in force afterwards. A screen added below
    // this line would have all its actions fail unless the text is cleared first.
    server->failure = QStringLiteral("Ce tag n’est plus disponible.");
    failures += grabCommunity(path("choice-error"), size, [](QQuickItem* root) {
        QQuickItem* page = communityPage(root);
        page->setProperty("show", QStringLiteral("choice"));
        QMetaObject::invokeMethod(page, "open");
    });
    return failures == 0 ? 0 : 1;
}
