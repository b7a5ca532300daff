// The root view over the real application state: its set-up loads the saved resource-saving preference,
// so a member who turned saving off gets the non-saving polling once the window is hidden.
#include "controller_fixture.h"

#include "ui/shell/app_controller_session.h"
#include "ui/shell/root_view_model.h"
#include "ui/shell/startup_page_model.h"

namespace qv::test {
namespace {

using RootViewStart = ControllerFixture;

TEST_F(RootViewStart, TheSavedResourceSavingPreferenceIsLoadedWhenTheViewIsSetUp)
{
    temp.write(QStringLiteral("resource-saving.json"), R"({"version":1,"enabled":false})");
    qv::shell::AppControllerSession session(*controller);
    ASSERT_TRUE(controller->resourceSavingEnabled());

    qv::shell::RootViewModel root(&session, nullptr, nullptr);
    settle();
    EXPECT_FALSE(controller->resourceSavingEnabled());
    resourceSaving.setAppVisible(false);
    EXPECT_EQ(resourceSaving.polling(), ResourceRefreshPolicy::hiddenNotSaving);
}

TEST_F(RootViewStart, ABrandNewProfileGoesFromTheStartUpPageToTheSignInPageWithoutTheRestorePage)
{
    // The root view's page and the start-up page's title at every change, through a restore that finds no user.
    for (const bool saved : {false, true}) {
        SCOPED_TRACE(saved);
        remake();
        api->setSavedSession(saved);
        qv::shell::AppControllerSession session(*controller);
        qv::shell::RootViewModel root(&session, nullptr, nullptr);
        QStringList shown;
        const auto record = [&] {
            const QString title = root.startupPage()->property("title").toString();
            const QString now = root.page() == QLatin1String("startup") ? QStringLiteral("startup: ") + title : root.page();
            if (shown.isEmpty() || shown.back() != now)
                shown << now;
        };
        QObject::connect(&root, &qv::shell::RootViewModel::shellChanged, record);
        QObject::connect(qobject_cast<qv::shell::StartupPageModel*>(root.startupPage()),
                         &qv::shell::StartupPageModel::changed, record);
        record();
        api->queue(QStringLiteral("me"), Reply::of(qv::Json::object()));
        start(controller->bootstrap());
        settle();
        EXPECT_EQ(root.page(), "auth");
        EXPECT_EQ(shown.contains(QStringLiteral("startup: Restauration de votre connexion…")), saved)
            << shown.join(QStringLiteral(" | ")).toStdString();
    }
}

} // namespace
} // namespace qv::test
