// The separate call window's controller over a host whose window creations and closes the test finishes: one
// window at most, a window overtaken by a close or by the end of the call goes as soon as it arrives, a window
// the member closed is forgotten while the call goes on, an aborted close keeps it.
#include "services/calls/call_window.h"

#include "services/calls/call_engine_fixture.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace {

using qv::Json;

class FakeWindowHost final : public CallWindowHost
{
public:
    struct State {
        std::deque<qv::SharedFuture<qint64>> creations;
        std::deque<qv::SharedFuture<bool>> closes;
        std::set<qint64> windows;
        std::vector<qint64> focused;
        std::vector<qint64> closeRequests;
        int opens = 0;
        std::vector<CallWindowPage> pages;
        qint64 nextId = 2;
        // Creations finish at once unless held.
        bool holdCreations = false;
        bool holdCloses = false;
        std::optional<std::string> creationFailure;
    };
    explicit FakeWindowHost(std::shared_ptr<State> state) : _state(std::move(state)) {}

    QCoro::Task<qint64> open(CallWindowPageBuilder builder) override
    {
        const auto state = _state;
        ++state->opens;
        state->pages.push_back(builder());
        if (state->creationFailure)
            throw std::runtime_error(*state->creationFailure);
        qv::SharedFuture<qint64> created;
        if (state->holdCreations) {
            state->creations.push_back(created);
        } else {
            created.setValue(state->nextId);
        }
        const qint64 id = co_await created;
        state->windows.insert(id);
        ++state->nextId;
        co_return id;
    }
    QCoro::Task<bool> close(qint64 windowId) override
    {
        const auto state = _state;
        state->closeRequests.push_back(windowId);
        qv::SharedFuture<bool> closed;
        if (state->holdCloses)
            state->closes.push_back(closed);
        else
            closed.setValue(true);
        const bool done = co_await closed;
        if (done)
            state->windows.erase(windowId);
        co_return done;
    }
    void focus(qint64 windowId) override { _state->focused.push_back(windowId); }
    bool exists(qint64 windowId) const override { return _state->windows.count(windowId) > 0; }

private:
    std::shared_ptr<State> _state;
};

CallWindowPage popout()
{
    return {QUrl(QStringLiteral("qrc:/popout.qml")), {}};
}

class CallWindow : public ::testing::Test
{
public:
    qv::test::CallEngineHarness h;
    std::shared_ptr<FakeWindowHost::State> host = std::make_shared<FakeWindowHost::State>();
    CallWindowController controller{*h.calls, std::make_unique<FakeWindowHost>(host)};
    int notifications = 0;

    void SetUp() override
    {
        QObject::connect(&controller, &CallWindowController::changed, [this] { ++notifications; });
        h.enter(Json{{"id", 31}, {"conversation_id", 7}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
    }
    void leaveCall() { awaitTask(h.calls->leave(false)); h.settle(); }
};

// Two quick pop-outs make one window; both requests end with it.
TEST_F(CallWindow, TwoQuickRequestsMakeOneWindow)
{
    host->holdCreations = true;
    int finished = 0;
    auto first = [&]() -> QCoro::Task<void> { co_await controller.open(popout); ++finished; };
    auto second = [&]() -> QCoro::Task<void> { co_await controller.open(popout); ++finished; };
    auto a = first();
    auto b = second();
    h.settle();
    EXPECT_EQ(host->opens, 1);
    EXPECT_EQ(finished, 0);
    host->creations.front().setValue(2);
    h.settle();
    EXPECT_EQ(finished, 2);
    EXPECT_EQ(controller.windowId(), 2);
    EXPECT_EQ(notifications, 1);
    EXPECT_FALSE(controller.opening());

    // The window is known and there: a new request brings it forward instead of making another.
    awaitTask(controller.open(popout));
    EXPECT_EQ(host->opens, 1);
    EXPECT_EQ(host->focused, std::vector<qint64>{2});
    controller.focus();
    EXPECT_EQ(host->focused.size(), 2u);
}

// A window overtaken while it was being made goes as soon as it arrives: by leaving the call, by the return
// action, or by the call ending while the window opened.
TEST_F(CallWindow, AWindowOvertakenWhileBeingMadeIsClosedOnArrival)
{
    struct Case { const char* what; std::function<void(CallWindow&)> overtake; };
    const Case cases[] = {
        {"the call left", [](CallWindow& t) { t.leaveCall(); }},
        {"the return action", [](CallWindow& t) { awaitTask(t.controller.close()); }},
    };
    for (const Case& c : cases) {
        host->holdCreations = true;
        if (!h.calls->call())
            h.enter(Json{{"id", 32}, {"conversation_id", 7}, {"status", "active"}, {"participants", qv::test::members({1, 2})}}, false);
        std::optional<bool> done;
        auto opening = [&]() -> QCoro::Task<void> {
            co_await controller.open(popout);
            done = true;
        }();
        h.settle();
        c.overtake(*this);
        const qint64 id = host->nextId;
        host->creations.front().setValue(id);
        host->creations.pop_front();
        h.settle();
        EXPECT_TRUE(done) << c.what;
        EXPECT_EQ(host->closeRequests.back(), id) << c.what;
        EXPECT_FALSE(host->windows.count(id)) << c.what;
        EXPECT_FALSE(controller.windowId()) << c.what;
        EXPECT_FALSE(controller.opening()) << c.what;
    }
    EXPECT_EQ(notifications, 0);
}

// The member closes the window with its title bar: the call goes on, the window is forgotten, listeners told.
TEST_F(CallWindow, AWindowClosedByTheMemberIsForgottenAndTheCallGoesOn)
{
    awaitTask(controller.open(popout));
    ASSERT_EQ(controller.windowId(), 2);
    host->windows.erase(2);
    CallWindowObserver observer(controller);
    observer.onWindowClosed(5);
    EXPECT_EQ(controller.windowId(), 2);
    observer.onWindowClosed(2);
    EXPECT_FALSE(controller.windowId());
    EXPECT_EQ(notifications, 2);
    EXPECT_TRUE(h.calls->call());
    // A later pop-out makes a new window.
    awaitTask(controller.open(popout));
    EXPECT_EQ(controller.windowId(), 3);
}

TEST_F(CallWindow, AnAbortedCloseKeepsTheWindowAndAGoneOneIsForgotten)
{
    awaitTask(controller.open(popout));
    host->holdCloses = true;
    std::optional<bool> done;
    auto closing = [&]() -> QCoro::Task<void> {
        co_await controller.close();
        done = true;
    }();
    h.settle();
    host->closes.front().setValue(false);
    h.settle();
    EXPECT_TRUE(done);
    EXPECT_EQ(controller.windowId(), 2);
    // Its window gone without the framework telling: close simply forgets the id; focus does nothing.
    host->windows.erase(2);
    host->holdCloses = false;
    controller.focus();
    EXPECT_TRUE(host->focused.empty());
    awaitTask(controller.close());
    EXPECT_FALSE(controller.windowId());
}

// The end of the call takes the window with it.
TEST_F(CallWindow, TheEndOfTheCallClosesTheWindow)
{
    awaitTask(controller.open(popout));
    leaveCall();
    EXPECT_EQ(host->closeRequests, std::vector<qint64>{2});
    EXPECT_FALSE(controller.windowId());
    // Without a call, a pop-out does nothing.
    awaitTask(controller.open(popout));
    EXPECT_EQ(host->opens, 1);
}

// A creation failure reaches the caller and leaves no window; a later request starts afresh.
TEST_F(CallWindow, ACreationFailureReachesTheCallerAndALaterRequestStartsAfresh)
{
    host->creationFailure = "Failed to create view, tokenId: 4. Error: timeout";
    EXPECT_THROW(awaitTask(controller.open(popout)), std::runtime_error);
    EXPECT_FALSE(controller.windowId());
    EXPECT_FALSE(controller.opening());
    host->creationFailure.reset();
    awaitTask(controller.open(popout));
    EXPECT_EQ(controller.windowId(), 2);
    EXPECT_EQ(host->opens, 2);
}

TEST_F(CallWindow, DisposeClosesTheWindowAndStopsFollowing)
{
    awaitTask(controller.open(popout));
    controller.dispose();
    h.settle();
    EXPECT_EQ(host->closeRequests, std::vector<qint64>{2});
    EXPECT_EQ(notifications, 1);
    awaitTask(controller.open(popout));
    EXPECT_EQ(host->opens, 1);
}

} // namespace
