/*
 * Checks study mode, a switch stored in one file per account, over a temporary folder. The service
 * is bound to an account with setAccount, which reads that account's file; setEnabled then writes
 * to it, and releaseAccount or an invalid id unbinds it. Writes are queued with the account that
 * was bound when they were requested.
 */
#include "support/await_task.h"
#include "support/temp_app_folder.h"

#include "core/fake_clock.h"
#include "services/preferences/study_mode_service.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

class StudyMode : public ::testing::Test {
public:
    qv::test::TempAppFolder folder;
    qv::prefs::FixedFolder support{folder.path()};
    qv::FakeClock clock;
    StudyModeService service{support, clock};

    // Reads through a new service, so nothing remembered by the fixture's own service can affect
    // the result.
    bool readsAs(const QByteArray& content)
    {
        folder.write(QStringLiteral("study-mode-7.json"), content);
        StudyModeService fresh(support, clock);
        awaitTask(fresh.setAccount(7));
        return fresh.enabled();
    }
};

TEST_F(StudyMode, OnlyASmallVersionOneDocumentWithABooleanTrueEnables)
{
    // The last document is valid but 277 bytes long, so its size alone makes it read as off.
    const std::pair<QByteArray, bool> cases[] = {
        {R"({"version":1,"enabled":true})", true},
        {R"({"enabled":true,"version":1.0,"other":[1]})", true},
        {R"({"version":1,"enabled":false})", false},
        {R"({"version":2,"enabled":true})", false},
        {R"({"version":1,"enabled":"true"})", false},
        {R"([1,true])", false},
        {"not json", false},
        {R"({"version":1,"enabled":true,"pad":")" + QByteArray(240, 'x') + R"("})", false},
    };
    for (const auto& [content, enabled] : cases)
        EXPECT_EQ(readsAs(content), enabled) << content.constData();
}

TEST_F(StudyMode, BindingNotifiesOnceAndInvalidIdsUnbind)
{
    folder.write(QStringLiteral("study-mode-7.json"), R"({"version":1,"enabled":true})");
    QSignalSpy changes(&service, &StudyModeService::changed);
    awaitTask(service.setAccount(7));
    EXPECT_TRUE(service.enabled());
    // Binding an account whose mode is on gives two signals; binding the same one again adds none.
    EXPECT_EQ(changes.size(), 2);
    awaitTask(service.setAccount(7));
    EXPECT_EQ(changes.size(), 2);

    // Releasing an account that is not bound is ignored. Releasing the bound one switches the mode
    // off without a signal.
    service.releaseAccount(8);
    EXPECT_TRUE(service.enabled());
    service.releaseAccount(7);
    EXPECT_FALSE(service.enabled());
    EXPECT_EQ(changes.size(), 2);

    awaitTask(service.setAccount(7));
    awaitTask(service.setAccount(0));
    EXPECT_FALSE(service.account().has_value());
    EXPECT_FALSE(service.enabled());
}

TEST_F(StudyMode, WritesRunInOrderForTheAccountBoundWhenAsked)
{
    // With no account bound, the call completes but neither changes nor writes anything.
    awaitTask(service.setEnabled(true));
    EXPECT_FALSE(folder.exists(QStringLiteral("study-mode-0.json")));
    EXPECT_FALSE(service.enabled());

    awaitTask(service.setAccount(7));
    auto first = service.setEnabled(true);
    auto second = service.setEnabled(false);
    // The second write is for account 7 even though account 9 is bound before it runs.
    awaitTask(service.setAccount(9));
    awaitTask(std::move(first));
    awaitTask(std::move(second));
    EXPECT_EQ(folder.read(QStringLiteral("study-mode-7.json")), R"({"version":1,"enabled":false})");
    EXPECT_FALSE(folder.exists(QStringLiteral("study-mode-9.json")));
}

TEST_F(StudyMode, AChangeDuringTheReadWins)
{
    folder.write(QStringLiteral("study-mode-7.json"), R"({"version":1,"enabled":false})");
    // Left pending so that the change below can overlap the read of the stored false.
    auto binding = service.setAccount(7);
    awaitTask(service.setEnabled(true));
    awaitTask(std::move(binding));
    EXPECT_TRUE(service.enabled());
    EXPECT_EQ(folder.read(QStringLiteral("study-mode-7.json")), R"({"version":1,"enabled":true})");
}

} // namespace
