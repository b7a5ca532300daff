// The account-bound dialog opener over a fake account: nothing without a member, the dialog and what was
// opened above it closed on a member or phase change (the route below it kept), and nothing closed once the
// dialog itself has ended.
#include "ui/conversations/account/account_dialog.h"
#include "ui/shell/navigator_fixture.h"

#include "support/await_task.h"

#include <QQmlComponent>
#include <QQuickWindow>
#include <gtest/gtest.h>

namespace qv::conversations {
namespace {

// The member the opener sees, and its change listeners.
struct FakeAccountSource
{
    std::optional<qint64> member = 7;
    std::vector<std::pair<QPointer<QObject>, std::function<void()>>> listeners;

    AccountDialogAccount account()
    {
        AccountDialogAccount account;
        account.member = [this] { return member; };
        account.watch = [this](QObject* receiver, std::function<void()> onChange) {
            listeners.emplace_back(receiver, std::move(onChange));
        };
        return account;
    }
    void change(std::optional<qint64> next)
    {
        member = next;
        const auto current = listeners;
        for (const auto& [receiver, onChange] : current)
            if (receiver)
                onChange();
    }
};

class AccountDialogs : public testing::Test
{
protected:
    QQuickWindow window;
    qv::test::NavigatorFixture fixture{window};
    QQmlComponent content{&fixture.engine};
    FakeAccountSource source;

    void SetUp() override
    {
        content.setData("import QtQuick\nItem { width: 100; height: 100 }\n", QUrl(QStringLiteral("qrc:/account-test/Dialog.qml")));
        ASSERT_TRUE(content.isReady()) << qPrintable(content.errorString());
    }
    QvRoute* plainDialog() { return qvShowDialog(fixture.navigator, &content); }
    QvRoute* accountDialog()
    {
        return showAccountDialog(fixture.navigator, source.account(), [this] { return plainDialog(); });
    }
};

TEST_F(AccountDialogs, ShowsNothingWithoutASignedInMember)
{
    source.member.reset();
    bool built = false;
    auto closed = awaitAccountDialog(fixture.navigator, source.account(), [&] {
        built = true;
        return plainDialog();
    });
    EXPECT_FALSE(::awaitTask(std::move(closed)).has_value());
    EXPECT_FALSE(built);
    EXPECT_EQ(fixture.navigator->depth(), 1);
}

// Each change that ends the account closes the dialog and the sheet above it, never the dialog below.
TEST_F(AccountDialogs, AnotherMemberOrLeavingTheSignedInPhaseClosesTheDialogAndWhatIsAbove)
{
    for (const std::optional<qint64> next : {std::optional<qint64>(8), std::optional<qint64>()}) {
        source.member = 7;
        QPointer<QvRoute> below = plainDialog();
        QPointer<QvRoute> dialog = accountDialog();
        ASSERT_TRUE(dialog);
        QPointer<QvRoute> above = qvShowBottomSheet(fixture.navigator, &content);
        ASSERT_EQ(fixture.navigator->depth(), 4);

        source.change(7);   // the same member with a new profile keeps everything
        EXPECT_EQ(fixture.navigator->depth(), 4);

        source.change(next);
        EXPECT_TRUE(dialog->closing());
        EXPECT_TRUE(above->closing());
        EXPECT_FALSE(below->closing());
        EXPECT_EQ(fixture.navigator->currentRoute(), below.data());
        fixture.navigator->removeRoute(below);
    }
}

TEST_F(AccountDialogs, CompletesWithTheClosingValueAndThenClosesNothingMore)
{
    QvRoute* opened = nullptr;
    auto closed = awaitAccountDialog(fixture.navigator, source.account(), [&] { return opened = plainDialog(); });
    ASSERT_TRUE(opened);
    opened->close(QStringLiteral("fait"));
    const std::optional<QVariant> value = ::awaitTask(std::move(closed));
    ASSERT_TRUE(value.has_value());
    EXPECT_EQ(value->toString(), QStringLiteral("fait"));

    QPointer<QvRoute> later = plainDialog();
    source.change(9);
    EXPECT_FALSE(later->closing());
}

// When the route the dialog was opened from left the stack, a change closes everything down to the first page.
TEST_F(AccountDialogs, WithoutItsBaseRouteTheChangeClosesDownToTheFirstPage)
{
    QPointer<QvRoute> base = plainDialog();
    QPointer<QvRoute> dialog = accountDialog();
    fixture.navigator->removeRoute(base);
    QPointer<QvRoute> other = plainDialog();
    source.change(std::nullopt);
    EXPECT_TRUE(dialog->closing());
    EXPECT_TRUE(other->closing());
    EXPECT_EQ(fixture.navigator->depth(), 1);
}

} // namespace
} // namespace qv::conversations
