// Draws the community screens to PNG files:
//   quorvane_community_screens [--out-dir DIR] [--prefix s6-tag-]
// One file per state, <prefix><state>.png; the paths are printed. The screens run over a made-up application
// that answers at once.
#include "ui/communities/community_access.h"
#include "ui/communities/server_tag_badge.h"

#include "ui/foundation/preview/preview_page.h"

#include <QCommandLineParser>
#include <QDir>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(Quorvane_FoundationPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_L10nPlugin)
Q_IMPORT_QML_PLUGIN(Quorvane_CommunitiesPlugin)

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
    Json preview;
    QString failure;
};

CommunityAccess previewAccess(std::shared_ptr<PreviewServer> server)
{
    CommunityAccess access;
    access.memberId = [] { return std::optional<qint64>(1); };
    access.sessionGeneration = [] { return qint64(1); };
    access.action = [server](QString name, Json) -> QCoro::Task<Json> {
        if (!server->failure.isEmpty())
            throw std::runtime_error(server->failure.toStdString());
        if (name == u"profile_server_tags")
            co_return Json::parse(R"({"tags": [{"server_id": 1, "label": "ATQ", "server_name": "Atelier Quorvane"},
                {"server_id": 4, "label": "JEUX", "server_name": "Soirées jeux"}], "selected": {"server_id": 1}})");
        if (name == u"server_tag_preview")
            co_return server->preview;
        co_return Json::object();
    };
    access.mediaAddress = [](QString) { return QString(); };
    access.mediaImage = [](QString) { return QString(); };
    return access;
}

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
    return communityItem(root, QStringLiteral("community-preview"));
}

} // namespace

int main(int argc, char** argv)
{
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
    const auto path = [&](const char* state) { return out.filePath(parser.value("prefix") + QString::fromLatin1(state) + QStringLiteral(".png")); };

    auto server = std::make_shared<PreviewServer>();
    CommunityAccess::setDefault(previewAccess(server));
    const QSize size(900, 640);
    const auto openEditor = [](bool withTag) {
        return [withTag](QQuickItem* root) {
            QQuickItem* page = communityPage(root);
            page->setProperty("server", previewServerEntry(withTag));
            page->setProperty("show", QStringLiteral("editor"));
            QMetaObject::invokeMethod(page, "open");
        };
    };
    const auto openPreview = [&server](const char* reply) {
        return [&server, reply](QQuickItem* root) {
            server->preview = Json::parse(reply);
            QQuickItem* badge = communityItem(root, QStringLiteral("tapped-badge"));
            if (auto* state = badge ? badge->findChild<qv::communities::ServerTagBadgeModel*>() : nullptr)
                state->open();
        };
    };
    int failures = 0;
    failures += grabCommunity(path("editor-empty"), size, openEditor(false));
    failures += grabCommunity(path("editor-set"), size, openEditor(true));
    failures += grabCommunity(path("choice"), size, [](QQuickItem* root) {
        QQuickItem* page = communityPage(root);
        page->setProperty("show", QStringLiteral("choice"));
        QMetaObject::invokeMethod(page, "open");
    });
    failures += grabCommunity(path("badges"), size, [](QQuickItem* root) { communityPage(root)->setProperty("show", QStringLiteral("badges")); });
    failures += grabCommunity(path("preview-member"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "description": "Le serveur des démos : annonces, entraide et vocaux.", "member_count": 5, "online_count": 2},
        "member": true, "can_join": false})"));
    failures += grabCommunity(path("preview-join"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "member_count": 5}, "member": false, "can_join": true})"));
    failures += grabCommunity(path("preview-invitation"), size, openPreview(R"({"server": {"id": 1, "name": "Atelier Quorvane",
        "description": "Sur invitation."}, "member": false, "can_join": false})"));
    server->failure = QStringLiteral("Ce tag n’est plus disponible.");
    failures += grabCommunity(path("choice-error"), size, [](QQuickItem* root) {
        QQuickItem* page = communityPage(root);
        page->setProperty("show", QStringLiteral("choice"));
        QMetaObject::invokeMethod(page, "open");
    });
    return failures == 0 ? 0 : 1;
}
