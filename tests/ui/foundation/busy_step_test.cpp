// The one busy step every view's server work shares: what the flag and the notice do when the step succeeds, is
// refused by the server or fails otherwise, and when the dialog closed while the step ran.
#include "ui/foundation/busy_step.h"

#include "services/api/qv_api_exception.h"
#include "support/await_task.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace qv {
namespace {

enum class Outcome { done, refused, broken };

TEST(BusyStep, TheFlagAndTheNoticeFollowTheOutcomeOnlyWhileTheDialogIsShown)
{
    struct Case
    {
        Outcome outcome;
        bool closedMeanwhile;
        std::vector<bool> flags;
        QStringList notices;
    };
    const std::vector<Case> cases{
        {Outcome::done, false, {true, false}, {}},
        {Outcome::refused, false, {true, false}, {QStringLiteral("Refusé.")}},
        {Outcome::broken, false, {true, false}, {}},
        // A late reply changes nothing in a closed dialog.
        {Outcome::done, true, {true}, {}},
        {Outcome::refused, true, {true}, {}},
        {Outcome::broken, true, {true}, {}},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(int(c.outcome)) + (c.closedMeanwhile ? " closed" : " shown");
        QObject dialog;
        bool open = true;
        StaleGuard guard(&dialog);
        guard.require([&open] { return open; });
        std::vector<bool> flags;
        QStringList notices;
        const auto step = [&open, &c]() -> QCoro::Task<void> {
            open = !c.closedMeanwhile;
            if (c.outcome == Outcome::refused)
                throw QvApiException(QStringLiteral("Refusé."), 422);
            if (c.outcome == Outcome::broken)
                throw std::runtime_error("broken");
            co_return;
        };
        QCoro::Task<void> running = runBusyStep(guard, [&flags](bool busy) { flags.push_back(busy); },
                                                [&notices](QString text) { notices.append(text); }, step);
        // Only a failure that is not the server's answer reaches the caller.
        if (c.outcome == Outcome::broken)
            EXPECT_THROW(awaitTask(std::move(running)), std::runtime_error) << label;
        else
            EXPECT_NO_THROW(awaitTask(std::move(running))) << label;
        EXPECT_EQ(flags, c.flags) << label;
        EXPECT_EQ(notices, c.notices) << label;
    }
}

} // namespace
} // namespace qv
