// The server settings drawn offscreen inside the server dialog host: the workspace lists the member's
// sections beside the selected one, a click changes the section, a narrow window swaps the list for the
// drop-down, and the per-server profile editor opens loaded.
#include "core/fake_clock.h"
#include "l10n/app_language.h"
#include "support/drawn_item.h"
#include "support/scene_changes.h"
#include "support/server_workspace_stub.h"
#include "support/temp_app_folder.h"
#include "ui/servers/server_screens.h"
#include "ui/servers/settings/profile_crop.h"
#include "ui/foundation/qv_theme.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlExpression>
#include <QSemaphore>
#include <QSignalSpy>
#include <QThreadPool>
#include <QQmlEngine>
#include <QImageReader>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <gtest/gtest.h>

using qv::Json;

namespace {

class ServerSettingsQml : public ::testing::Test
{
public:
    qv::test::TempAppFolder folder;
    qv::FakeClock clock;
    AppLanguage language{[this]() -> QCoro::Task<QString> { co_return folder.path(); }, clock};
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> view;
    QObject session;
    int memberLoads = 0;
    bool templates = false;
    Json server = Json::parse(R"({"id": 4, "name": "Atelier", "role": "admin",
        "permissions": {"can_manage_server": true}, "text_channels": [{"id": 5, "name": "général"}], "voice_channels": []})");

    void SetUp() override
    {
        AppLanguage::setQmlInstance(&language);
        auto access = qv::test::stubServerWorkspace(&session, [this] { return std::vector<Json>{server}; }, 4);
        access->profilesEnabled = [] { return true; };
        access->templatesEnabled = [this] { return templates; };
        access->managementEnabled = [] { return true; };
        access->serverRoles = [](qint64) -> QCoro::Task<Json> {
            co_return Json::parse(R"({"roles": [{"id": 11, "name": "Modération", "color": "#3fa7ff", "can_edit": true},
                {"id": 10, "name": "@everyone", "is_default": true}]})");
        };
        access->serverMembers = [this](qint64) -> QCoro::Task<std::vector<Json>> {
            ++memberLoads;
            co_return std::vector<Json>{Json::parse(R"({"id": 8, "username": "noah", "role_ids": [], "can_assign_roles": true})")};
        };
        auto moderation = std::make_shared<ServerModerationAccess>();
        moderation->servers = access->servers;
        moderation->moderationEnabled = [] { return false; };
        moderation->memberId = [] { return qint64(7); };
        moderation->sessionGeneration = [] { return qint64(1); };
        ServerScreens::instance().moderation()->configure(moderation);
        auto settings = std::make_shared<ServerSettingsAccess>();
        settings->memberId = [] { return std::optional<qint64>(7); };
        settings->sessionGeneration = [] { return qint64(1); };
        settings->serverRoles = [](ServerAccountBound, qint64) -> QCoro::Task<Json> { co_return Json::parse(R"({"roles": []})"); };
        settings->serverProfile = [](ServerAccountBound, qint64, qint64) -> QCoro::Task<Json> {
            co_return Json::parse(R"({"server_profile": {"display_name": "Zoé"}, "profile": {"global_username": "zoe"}})");
        };
        ServerScreens::instance().configure(access);
        ServerScreens::instance().configureSettings(settings);
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        window.resize(1100, 820);
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Servers\nServerDialogHost {}",
                          QUrl(QStringLiteral("qrc:/server-settings-test/View.qml")));
        ASSERT_TRUE(component.isReady()) << qPrintable(component.errorString());
        view.reset(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(view);
        view->setSize({1100, 820});
        view->setParentItem(window.contentItem());
        window.show();
        settle();
    }
    void TearDown() override
    {
        ServerScreens::instance().closeSettingsWorkspace();
        ServerScreens::instance().closeProfileEditor();
        view.reset();
    }
    void settle()
    {
        for (int i = 0; i < 8; ++i)
            QCoreApplication::processEvents();
    }
    // The picture framing dialog over `crop`, shown alone in the window.
    std::unique_ptr<QQuickItem> showCropDialog(qv::servers::settings::ProfileCropModel& crop)
    {
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nimport Quorvane.Servers\nProfileCropDialog {}",
                          QUrl(QStringLiteral("qrc:/server-settings-test/Crop.qml")));
        EXPECT_TRUE(component.isReady()) << qPrintable(component.errorString());
        std::unique_ptr<QQuickItem> dialog(qobject_cast<QQuickItem*>(
            component.createWithInitialProperties({{QStringLiteral("model"), QVariant::fromValue<QObject*>(&crop)}})));
        if (!dialog)
            return nullptr;
        view->setVisible(false);
        dialog->setParentItem(window.contentItem());
        settle();
        return dialog;
    }
    QQuickItem* find(const QString& name, QQuickItem* from = nullptr) const
    {
        from = from ? from : window.contentItem();
        if (from->objectName() == name && from->isVisible())
            return from;
        for (QQuickItem* child : from->childItems())
            if (QQuickItem* found = find(name, child))
                return found;
        return nullptr;
    }
    // Clicks where the member sees the item: a section row built again stands at the top of the list until the
    // next frame lays it out.
    void click(const QString& name)
    {
        QQuickItem* item = find(name);
        ASSERT_TRUE(item) << qPrintable(name);
        ASSERT_TRUE(qv::test::clickWhereDrawn(window, item)) << qPrintable(name);
        settle();
    }
};

} // namespace

TEST_F(ServerSettingsQml, TheWorkspaceShowsTheMembersSectionsAndFollowsItsWidth)
{
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    QQuickItem* title = find(QStringLiteral("server-settings-title"));
    ASSERT_TRUE(title);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Paramètres de Atelier"));
    EXPECT_TRUE(find(QStringLiteral("server-settings-identity")));
    EXPECT_FALSE(find(QStringLiteral("server-settings-section-Supprimer le serveur")));

    click(QStringLiteral("server-settings-section-Accueil et inactivité"));
    QQuickItem* save = find(QStringLiteral("membership-save"));
    ASSERT_TRUE(save);
    // Nothing chosen yet: the settings may still be saved as they are (disabled only while saving).
    EXPECT_TRUE(save->isEnabled());

    window.resize(700, 820);
    view->setSize({700, 820});
    settle();
    EXPECT_FALSE(find(QStringLiteral("server-settings-section-Membres")));
    EXPECT_TRUE(find(QStringLiteral("server-settings-section-Accueil et inactivité")));

    click(QStringLiteral("server-settings-close"));
    EXPECT_EQ(ServerScreens::instance().settingsWorkspace(), nullptr);
}

// A change of the sections shown builds the section rows again. A resize that comes right after, before the
// next arranging pass and with the former rows already freed, must find nothing of them (it read freed rows).
TEST_F(ServerSettingsQml, TheBodyResizesRightAfterTheSectionRowsAreBuiltAgain)
{
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    ServerSettingsWorkspaceModel* workspace = ServerScreens::instance().settingsWorkspace();
    ASSERT_TRUE(workspace);
    struct Case {
        const char* section;
        qreal width;
        bool sideList;
        bool roles;
    };
    for (const Case& c : {Case{"Accueil et inactivité", 1000, true, true}, Case{"Vue d’ensemble", 700, false, false},
                          Case{"Membres", 1100, true, true}}) {
        SCOPED_TRACE(c.section);
        // The roles row comes and goes with its permission: the rows are built again.
        server["permissions"]["can_manage_roles"] = c.roles;
        workspace->refresh();
        workspace->select(QString::fromUtf8(c.section));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The window's own resize arrives through the event loop; its content follows at once.
        window.resize(int(c.width), 820);
        window.contentItem()->setSize({c.width, 820});
        settle();
        // The side list shows each section's row; the drop-down shows only the selected one.
        EXPECT_EQ(find(QStringLiteral("server-settings-section-Invitations et modération")) != nullptr, c.sideList);
        EXPECT_TRUE(find(QStringLiteral("server-settings-section-") + QString::fromUtf8(c.section)));
    }
}

namespace {
// Holds back the frames a window asks for while it is installed on it.
struct FramesHeldBack : QObject
{
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::UpdateRequest; }
};
} // namespace

// A member's second click that reaches the window before the frame after their first (the section the first
// chose being built meanwhile) goes to the row drawn under the pointer: choosing a section leaves the rows
// where they were, where a list built again would stand stacked at its top until that frame.
TEST_F(ServerSettingsQml, AClickRightAfterChoosingASectionReachesTheRowDrawnThere)
{
    server["permissions"]["can_manage_roles"] = true;
    for (const char* second : {"Membres", "Vue d’ensemble"}) {
        SCOPED_TRACE(second);
        ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
        settle();
        ASSERT_TRUE(qv::test::drawPendingLayout(window));
        const auto drawnAt = [this](const QString& title) {
            QQuickItem* row = find(QStringLiteral("server-settings-section-") + title);
            return row ? row->mapToScene(QPointF(row->width() / 2, row->height() / 2)).toPoint() : QPoint(-1, -1);
        };
        const QPoint first = drawnAt(QStringLiteral("Rôles et permissions"));
        const QPoint then = drawnAt(QString::fromUtf8(second));
        // No frame between the two clicks, as when the second waits in the queue behind the first.
        FramesHeldBack held;
        window.installEventFilter(&held);
        QTest::mouseClick(&window, Qt::LeftButton, {}, first);
        ASSERT_EQ(ServerScreens::instance().settingsWorkspace()->selectedSection(), QStringLiteral("Rôles et permissions"));
        QTest::mouseClick(&window, Qt::LeftButton, {}, then);
        window.removeEventFilter(&held);
        EXPECT_EQ(ServerScreens::instance().settingsWorkspace()->selectedSection(), QString::fromUtf8(second));
        ServerScreens::instance().closeSettingsWorkspace();
        settle();
    }
}

TEST_F(ServerSettingsQml, TheProfileEditorOpensLoaded)
{
    ServerScreens::instance().openProfileEditor(qv::jsonToVariant(server).toMap());
    settle();
    QQuickItem* name = find(QStringLiteral("server-profile-name"));
    ASSERT_TRUE(name);
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("Zoé"));
    QQuickItem* save = find(QStringLiteral("server-profile-save"));
    ASSERT_TRUE(save);
    EXPECT_TRUE(save->isEnabled());
}

// "Rôles et permissions" shows the role workspace inside the settings, in place of a dialog over them, and it
// lives only while its section is shown.
TEST_F(ServerSettingsQml, TheRolesSectionEmbedsTheRoleWorkspace)
{
    server["permissions"]["can_manage_roles"] = true;
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    // Every section row draws its icon.
    for (const char* icon : {"information", "palette", "tag", "shield-check", "tune", "shield", "people", "admin"}) {
        QQuickItem* image = find(QStringLiteral("server-settings-icon-") + QLatin1String(icon));
        ASSERT_TRUE(image) << icon;
        EXPECT_EQ(image->property("status").toInt(), 1) << icon; // Image.Ready: the file is there and decodes
    }

    click(QStringLiteral("server-settings-section-Rôles et permissions"));
    QQuickItem* settings = find(QStringLiteral("_ServerSettingsDialog"));
    ASSERT_TRUE(settings);
    QQuickItem* embedded = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (embedded = find(QStringLiteral("role-11"), settings)) != nullptr; }));
    EXPECT_TRUE(find(QStringLiteral("role-create"), settings));
    // The movable role's drag handle is a tinted picture, like the lock of the default role.
    QQuickItem* handle = find(QStringLiteral("role-drag-handle"), embedded);
    ASSERT_TRUE(handle);
    EXPECT_EQ(handle->property("status").toInt(), 1);
    EXPECT_EQ(ServerScreens::instance().roleWorkspace(), nullptr);
    EXPECT_FALSE(find(QStringLiteral("_ServerRolesDialog")));
    EXPECT_TRUE(find(QStringLiteral("server-settings-close"))->isEnabled());
    // The role's colour is the shared colour field, whose swatch opens the picker; the display tab ends with
    // how roles add up.
    EXPECT_TRUE(find(QStringLiteral("role-color-swatch"), settings));
    QQuickItem* note = find(QStringLiteral("role-note"), settings);
    ASSERT_TRUE(note);
    EXPECT_EQ(note->property("text").toString().left(25), QStringLiteral("Les rôles se cumulent. Un"));

    // A member of the "Membres" tab opens their roles in the member-roles dialog over the settings; once it
    // closes, the workspace takes the members again.
    click(QStringLiteral("role-tab-members"));
    QQuickItem* edit = find(QStringLiteral("role-member-edit-icon"), settings);
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->property("status").toInt(), 1);
    const int loads = memberLoads;
    click(QStringLiteral("role-member-0"));
    ASSERT_TRUE(ServerScreens::instance().moderation()->memberRoles());
    EXPECT_TRUE(find(QStringLiteral("member-roles-save")));
    ServerScreens::instance().moderation()->close(QStringLiteral("_ServerMemberRolesDialog"));
    settle();
    EXPECT_EQ(memberLoads, loads + 1);

    click(QStringLiteral("server-settings-section-Membres"));
    EXPECT_FALSE(find(QStringLiteral("role-create")));
}

// With a personal theme (whose accentSoft is its raised surface), the chosen section, the chosen role and the
// chosen tab still stand out from the dialog's surface.
TEST_F(ServerSettingsQml, TheChosenRowsStandOutInAPersonalTheme)
{
    const QvPalette personal = QvPalette::fromCustomColors(
        {{"background", "#f4f6fa"}, {"rail", "#e4e8f0"}, {"sidebar", "#ecf0f5"}, {"panel", "#ffffff"},
         {"raised", "#f7f9fc"}, {"text", "#202b3a"}, {"muted", "#5f6d7d"}, {"accent", "#466ee8"}});
    ASSERT_EQ(personal.accentSoft(), personal.raised());
    QvTheme::attachedTo(view.get())->setPalette(personal);
    server["permissions"]["can_manage_roles"] = true;
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    click(QStringLiteral("server-settings-section-Rôles et permissions"));
    QQuickItem* role = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (role = find(QStringLiteral("role-11"))) != nullptr; }));
    // A row's own colour, or for a tab its background's.
    const auto shown = [](QQuickItem* item) {
        if (auto* background = item->property("background").value<QQuickItem*>())
            item = background;
        return item->property("color").value<QColor>();
    };
    for (QQuickItem* chosen : {find(QStringLiteral("server-settings-section-Rôles et permissions")), role,
                               find(QStringLiteral("role-tab-display"))}) {
        ASSERT_TRUE(chosen);
        const QColor colour = shown(chosen);
        EXPECT_GT(colour.alpha(), 0) << qPrintable(chosen->objectName());
        EXPECT_NE(colour, personal.raised()) << qPrintable(chosen->objectName());
    }
}

// The channels section's create buttons show a plus picture beside their words.
TEST_F(ServerSettingsQml, TheChannelsSectionsCreateButtonsDrawAPlus)
{
    server["permissions"]["can_manage_channels"] = true;
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    click(QStringLiteral("server-settings-section-Salons et catégories"));
    QQuickItem* create = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (create = find(QStringLiteral("server-channels-create-text"))) != nullptr; }));
    EXPECT_TRUE(qv::test::drawsSvgPicture(create));
    EXPECT_EQ(qv::test::symbolsIn(create), QString());
}

// The deletions of the channels section and of the channel dialog are drawn in the warning colour, their
// neighbours are not.
TEST_F(ServerSettingsQml, DeleteButtonsAreDrawnInTheWarningColour)
{
    server["permissions"]["can_manage_channels"] = true;
    server["categories"] = Json::parse(R"([{"id": 2, "name": "Infos"}])");
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    click(QStringLiteral("server-settings-section-Salons et catégories"));
    const QColor warning(0xFFEF7777u);
    QQuickItem* remove = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (remove = find(QStringLiteral("server-managed-category-2-delete"))) != nullptr; }));
    EXPECT_EQ(remove->property("foreground").value<QColor>(), warning);
    QQuickItem* edit = find(QStringLiteral("server-managed-category-2-edit"));
    ASSERT_TRUE(edit);
    EXPECT_NE(edit->property("foreground").value<QColor>(), warning);
    ServerScreens::instance().closeSettingsWorkspace();

    ServerScreens::instance().openChannelDialog(4, QStringLiteral("text"), QVariantMap{{"id", 10}, {"name", "général"}});
    settle();
    QQuickItem* channelDelete = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (channelDelete = find(QStringLiteral("channel-delete"))) != nullptr; }));
    EXPECT_EQ(channelDelete->property("foreground").value<QColor>(), warning);
    ServerScreens::instance().closeChannelDialog();
}

// The template cards of the creation dialog, over this host too, each with its icon.
TEST_F(ServerSettingsQml, TheTemplateCardsDrawTheirIcons)
{
    templates = true;
    ServerScreens::instance().openCreateDialog();
    settle();
    for (const char* icon : {"sparkles", "groups", "heart", "school"}) {
        QQuickItem* image = find(QStringLiteral("server-template-icon-") + QLatin1String(icon));
        ASSERT_TRUE(image) << icon;
        EXPECT_EQ(image->property("status").toInt(), 1) << icon;
    }
    // The chosen card's mark.
    QQuickItem* chosen = find(QStringLiteral("create-server-template-chosen"));
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->property("status").toInt(), 1);
    ServerScreens::instance().closeCreateDialog();
}

namespace {

// The framed photo is cut to the frame's rounded corners (a rectangle's clip is square), wherever it is panned.
TEST_F(ServerSettingsQml, TheCropFramesPhotoIsCutToItsRoundedCorners)
{
    QImage red(400, 400, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = folder.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(red.save(file));
    qv::servers::settings::ProfileCropModel crop(file, true);
    crop.load();
    ASSERT_TRUE(crop.loaded());
    crop.setZoom(2);
    std::unique_ptr<QQuickItem> dialog = showCropDialog(crop);
    ASSERT_TRUE(dialog);
    crop.drag(-60, -60);
    QQuickItem* frame = find(QStringLiteral("profile-crop-drag-surface"));
    ASSERT_TRUE(frame);
    const auto scene = [&](qreal x, qreal y) { return frame->mapToScene(QPointF(x, y)).toPoint(); };
    const auto isRed = [](QColor c) { return c.red() > 200 && c.green() < 60 && c.blue() < 60; };
    QImage shot;
    EXPECT_TRUE(QTest::qWaitFor([&] {
        shot = window.grabWindow();
        return isRed(shot.pixelColor(scene(frame->width() / 2, frame->height() / 2)));
    }, 5000));
    EXPECT_TRUE(isRed(shot.pixelColor(scene(frame->width() / 2, 3)))) << "the top edge, between the corners";
    for (const QPoint& corner : {scene(1, 1), scene(frame->width() - 2, 1), scene(1, frame->height() - 2),
                                 scene(frame->width() - 2, frame->height() - 2)})
        EXPECT_FALSE(isRed(shot.pixelColor(corner))) << corner.x() << "," << corner.y() << " " << qPrintable(shot.pixelColor(corner).name());
}

} // namespace

// Escape right after the settings open closes them: the deletion question they hold, hidden until asked,
// must not take the keyboard (it did, and Escape went to answering a question nobody saw).
TEST_F(ServerSettingsQml, EscapeRightAfterOpeningClosesTheSettings)
{
    window.contentItem()->forceActiveFocus();
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    ASSERT_TRUE(ServerScreens::instance().settingsWorkspace());
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ServerScreens::instance().settingsWorkspace(), nullptr);
}

// Escape closes the settings as their close button does, wherever the keyboard was when they opened; a dialog
// over them takes Escape first, and the settings have the keyboard again once it closed.
TEST_F(ServerSettingsQml, EscapeClosesTheDialogOnTopThenTheSettings)
{
    window.contentItem()->forceActiveFocus();
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    auto* workspace = ServerScreens::instance().settingsWorkspace();
    ASSERT_TRUE(workspace);
    QMetaObject::invokeMethod(workspace, "openIdentity");
    settle();
    ASSERT_TRUE(workspace->property("identity").value<QObject*>());
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_FALSE(workspace->property("identity").value<QObject*>());
    ASSERT_EQ(ServerScreens::instance().settingsWorkspace(), workspace);
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(ServerScreens::instance().settingsWorkspace(), nullptr);
}

// The questions drawn over the settings and over the dialogs their cards open take Escape as their "Annuler"
// does (it passed up and closed the whole settings, or the dialog under the question, edits and all); the
// dialog under the question has the keyboard again once it is answered, and the next Escape closes it.
TEST_F(ServerSettingsQml, EscapeAnswersAQuestionNoThenClosesTheDialogUnderIt)
{
    server["role"] = "owner";
    server["permissions"]["can_manage_roles"] = true;
    server["permissions"]["can_manage_channels"] = true;
    server["categories"] = Json::parse(R"([{"id": 2, "name": "Infos"}])");
    auto& screens = ServerScreens::instance();
    const auto settingsOpen = [&] { return screens.settingsWorkspace() != nullptr; };
    const auto identityOpen = [&] { return settingsOpen() && screens.settingsWorkspace()->property("identity").value<QObject*>(); };
    struct Case {
        const char* name;
        std::function<void()> open;    // opens the dialog and asks its question
        std::function<bool()> asked;   // the question is shown
        std::function<bool()> under;   // the dialog under it is open
    };
    const auto roles = [&](const char* property) {
        return [this, property] {
            click(QStringLiteral("server-settings-section-Rôles et permissions"));
            QQuickItem* workspace = nullptr;
            ASSERT_TRUE(QTest::qWaitFor([&] { return (workspace = find(QStringLiteral("role-11"))) != nullptr; }));
            workspace = find(QStringLiteral("_ServerRoleWorkspace"));
            ASSERT_TRUE(workspace);
            workspace->setProperty(property, std::string_view(property) == "pendingRole" ? QVariant(10) : QVariant(true));
            settle();
        };
    };
    const Case cases[] = {
        {"identity: delete the server",
         [&] { QMetaObject::invokeMethod(screens.settingsWorkspace(), "openIdentity"); settle();
               QMetaObject::invokeMethod(screens.settingsWorkspace()->property("identity").value<QObject*>(), "askDelete"); },
         [&] { return find(QStringLiteral("server-identity-delete-question")) != nullptr; }, identityOpen},
        {"channels: delete a category",
         [&] { click(QStringLiteral("server-settings-section-Salons et catégories"));
               QQuickItem* section = find(QStringLiteral("server-channels-4"));
               ASSERT_TRUE(section);
               QMetaObject::invokeMethod(section->property("model").value<QObject*>(), "askDeletion",
                                         Q_ARG(QString, QStringLiteral("category")), Q_ARG(qint64, 2)); },
         [&] { return find(QStringLiteral("server-channels-delete-question")) != nullptr; }, settingsOpen},
        {"roles: drop the edits", roles("pendingRole"),
         [&] { return find(QStringLiteral("role-discard-question")) != nullptr; }, settingsOpen},
        {"profile: back to the global profile",
         [&] { screens.closeSettingsWorkspace(); screens.openProfileEditor(qv::jsonToVariant(server).toMap()); settle();
               QMetaObject::invokeMethod(screens.profileEditor(), "askReset"); },
         [&] { return find(QStringLiteral("server-profile-reset-question")) != nullptr; },
         [&] { return screens.profileEditor() != nullptr; }},
        {"roles: delete the role", roles("confirmingDelete"),
         [&] { return find(QStringLiteral("role-delete-question")) != nullptr; }, settingsOpen},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        window.contentItem()->forceActiveFocus();
        screens.openSettingsWorkspace(qv::jsonToVariant(server).toMap());
        settle();
        c.open();
        settle();
        ASSERT_TRUE(c.asked());
        ASSERT_TRUE(c.under());
        QTest::keyClick(&window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(c.asked());
        EXPECT_TRUE(c.under());
        QTest::keyClick(&window, Qt::Key_Escape);
        settle();
        EXPECT_FALSE(c.under());
        screens.closeSettingsWorkspace();
        screens.closeProfileEditor();
        settle();
    }
}

namespace {
QStringList loggedWarnings;
void recordWarning(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type != QtDebugMsg && type != QtInfoMsg)
        loggedWarnings << text;
}
} // namespace

// "Utiliser ce cadrage" cuts and writes a large picture away from the interface thread: the button shows its
// spinner while the event loop goes on turning, and the dialog closes with the file once written. When the
// dialog and its model go while the cut is still being made, the file is dropped (deleted, never handed on),
// nothing crashes, and the dialog's bindings log nothing about the model that went.
TEST_F(ServerSettingsQml, TheCropIsMadeOffTheInterfaceThreadAndDroppedWhenTheDialogGoes)
{
    window.resize(1280, 720);
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(Qt::darkMagenta);
    const QString file = folder.path() + QStringLiteral("/big.png");
    ASSERT_TRUE(big.save(file));
    const QDir temp(folder.path() + QStringLiteral("/temp"));
    ASSERT_TRUE(temp.mkpath(QStringLiteral(".")));
    const auto crops = [&] { return temp.entryList({QStringLiteral("quorvane-avatar-*")}, QDir::Files); };
    // The one worker thread is held until the test lets it go, so that "during the cut" lasts as long as needed.
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->waitForDone();
    QSemaphore gate;
    bool held = false;
    // Whatever ends the test (a failed assertion too) lets the thread go and puts the process back as it was:
    // a thread still held would keep the process from ever ending.
    struct Restore {
        QThreadPool* pool;
        QSemaphore& gate;
        bool& held;
        int threads = pool->maxThreadCount();
        QByteArray temp = qgetenv("TMPDIR");
        QtMessageHandler handler = qInstallMessageHandler(recordWarning);
        ~Restore()
        {
            if (held)
                gate.release();
            pool->waitForDone();
            pool->setMaxThreadCount(threads);
            qInstallMessageHandler(handler);
            if (temp.isNull())
                qunsetenv("TMPDIR");
            else
                qputenv("TMPDIR", temp);
        }
    } restore{pool, gate, held};
    qputenv("TMPDIR", temp.absolutePath().toUtf8());
    pool->setMaxThreadCount(1);
    loggedWarnings.clear();

    for (const bool dialogGoes : {false, true}) {
        SCOPED_TRACE(dialogGoes ? "the dialog goes during the cut" : "the cut ends");
        auto* crop = new qv::servers::settings::ProfileCropModel(file, true);
        crop->load();
        ASSERT_TRUE(crop->loaded());
        QStringList finished;
        QObject::connect(crop, &qv::servers::settings::ProfileCropModel::finished, [&](const QString& path) { finished << path; });
        std::unique_ptr<QQuickItem> dialog = showCropDialog(*crop);
        ASSERT_TRUE(dialog);
        // The interface thread hands large picture fills to this same pool and waits for them: the framing
        // picture must be drawn, and stay drawn, before the thread is held, or drawing it would wait forever.
        QQuickItem* picture = find(QStringLiteral("profile-crop-picture"), dialog.get());
        ASSERT_TRUE(picture);
        QQmlExpression drawable(qmlContext(picture), picture, QStringLiteral("ready && isImageLoaded(source)"));
        QSignalSpy paints(picture, SIGNAL(painted()));
        QSignalSpy frames(&window, &QQuickWindow::frameSwapped);
        int quietFrames = 0;
        for (int frame = 0; frame < 100 && quietFrames < 2; ++frame) {
            paints.clear();
            frames.clear();
            window.update();
            ASSERT_TRUE(frames.wait(10000));
            quietFrames = paints.isEmpty() && drawable.evaluate().toBool() ? quietFrames + 1 : 0;
        }
        ASSERT_EQ(quietFrames, 2) << "the framing picture kept changing";
        pool->start([&gate] { gate.acquire(); });
        held = true;

        click(QStringLiteral("profile-crop-confirm")); // and several turns of the event loop
        EXPECT_TRUE(crop->busy());
        QQuickItem* confirm = find(QStringLiteral("profile-crop-confirm"));
        ASSERT_TRUE(confirm);
        QQuickItem* spinner = find(QStringLiteral("qvButtonBusy"), confirm);
        EXPECT_TRUE(spinner && spinner->property("running").toBool());
        EXPECT_FALSE(confirm->isEnabled());

        if (dialogGoes) {
            // As the editor does when it goes: the model first, the dialog after.
            delete crop;
            settle();
            dialog.reset();
            settle();
        }
        gate.release();
        held = false;
        if (!dialogGoes) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !finished.isEmpty(); }, 10000));
            EXPECT_FALSE(crop->busy());
            ASSERT_EQ(finished.size(), 1);
            EXPECT_TRUE(QFileInfo(finished[0]).fileName().startsWith(QStringLiteral("quorvane-avatar-")));
            EXPECT_EQ(QImageReader(finished[0]).size(), QSize(1024, 1024));
            EXPECT_FALSE(find(QStringLiteral("qvButtonBusy"), confirm));
            QFile::remove(finished[0]);
            // The editor lets the model go at the next turn, before the dialog.
            crop->deleteLater();
            settle();
            dialog.reset();
            settle();
        } else {
            pool->waitForDone();
            settle();
            EXPECT_TRUE(finished.isEmpty());
        }
        EXPECT_TRUE(crops().isEmpty()) << qPrintable(crops().join(u' '));
    }

    EXPECT_TRUE(loggedWarnings.isEmpty()) << qPrintable(loggedWarnings.join(u'\n'));
}

// The photo framing closes on Escape as "Annuler" does: nothing framed, no file written.
TEST_F(ServerSettingsQml, EscapeCancelsTheFraming)
{
    QImage red(200, 200, QImage::Format_RGB32);
    red.fill(Qt::red);
    const QString file = folder.path() + QStringLiteral("/photo.png");
    ASSERT_TRUE(red.save(file));
    qv::servers::settings::ProfileCropModel crop(file, true);
    crop.load();
    QStringList finished;
    QObject::connect(&crop, &qv::servers::settings::ProfileCropModel::finished, [&](const QString& path) { finished << path; });
    std::unique_ptr<QQuickItem> dialog = showCropDialog(crop);
    ASSERT_TRUE(dialog);
    QTest::keyClick(&window, Qt::Key_Escape);
    settle();
    EXPECT_EQ(finished, QStringList{QString()});
}

// In a 1280 × 720 window the role workspace of the settings ends inside them: its buttons are whole, the
// last row's foot inside the part of the section on screen (a fixed height cut it by a few pixels).
TEST_F(ServerSettingsQml, TheRoleButtonsFitTheSettingsInA720HighWindow)
{
    server["permissions"]["can_manage_roles"] = true;
    window.resize(1280, 720);
    view->setSize({1280, 720});
    ServerScreens::instance().openSettingsWorkspace(qv::jsonToVariant(server).toMap());
    settle();
    click(QStringLiteral("server-settings-section-Rôles et permissions"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return find(QStringLiteral("role-11")) != nullptr; }));
    click(QStringLiteral("role-11"));
    QQuickItem* settings = find(QStringLiteral("_ServerSettingsDialog"));
    QQuickItem* save = find(QStringLiteral("role-save"));
    QQuickItem* preview = find(QStringLiteral("role-preview"));
    ASSERT_TRUE(settings && save);
    // The section's visible part: the scroll view that holds it.
    QQuickItem* shown = find(QStringLiteral("server-settings-roles"));
    ASSERT_TRUE(shown);
    while (shown && !shown->inherits("QQuickScrollView"))
        shown = shown->parentItem();
    ASSERT_TRUE(shown);
    const QRectF area = shown->mapRectToScene(QRectF(0, 0, shown->width(), shown->height()));
    for (QQuickItem* button : {save, preview}) {
        if (!button)
            continue;
        const QRectF rect = button->mapRectToScene(QRectF(0, 0, button->width(), button->height()));
        EXPECT_LE(rect.bottom(), area.bottom()) << qPrintable(button->objectName());
        EXPECT_GE(rect.top(), area.top()) << qPrintable(button->objectName());
    }
    EXPECT_LE(area.bottom(), settings->mapRectToScene(QRectF(0, 0, settings->width(), settings->height())).bottom());
}
