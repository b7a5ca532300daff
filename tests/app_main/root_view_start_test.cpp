// The root view over the real application state: its set-up loads the saved resource-saving preference,
// so a member who turned saving off gets the non-saving polling once the window is hidden.
#include "controller_fixture.h"

#include "ui/shell/app_controller_session.h"
#include "ui/shell/root_view_model.h"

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

} // namespace
} // namespace qv::test
