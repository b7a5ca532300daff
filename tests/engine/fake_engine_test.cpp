// The engine's own rules, seen through the C interface on the in-memory engine: views and ids, the run of
// the application library, frame callbacks, listeners and teardown hooks.
#include "quorvane_engine/fake_engine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The struct holds the pointers it is given, so the caller's strings and argument array must still
// be alive when the engine is created from it.
QvEngineProperties properties(const char* application = "data/app.so", const char* entry = nullptr,
                              int count = 0, const char* const* arguments = nullptr)
{
    QvEngineProperties p{};
    p.struct_size = sizeof p;
    p.assets_path = "data/assets";
    p.icu_data_path = "data/icudtl.dat";
    p.application_path = application;
    p.entry_point = entry;
    p.argument_count = count;
    p.arguments = arguments;
    // Two slots get different values and one of them is negative, so a test can see that each
    // arrives unchanged at its own index.
    p.options[0] = 4;
    p.options[2] = -1;
    return p;
}

// Asks twice: the call without a buffer returns how many ids there are, and the second fills a
// vector of exactly that size.
std::vector<std::int64_t> viewIds(QvEngineRef engine)
{
    std::vector<std::int64_t> ids(QvEngineGetViewIds(engine, nullptr, 0));
    QvEngineGetViewIds(engine, ids.data(), ids.size());
    return ids;
}

// The members are static because an entry point is a plain function without a context pointer.
// Calls and arguments therefore last beyond one test until TearDown clears them.
struct Entry {
    static inline QvEngineRef engine = nullptr;
    static inline std::vector<std::string> arguments;
    static inline int calls = 0;
    static int main(QvEngineRef e, int count, const char* const* values)
    {
        engine = e;
        // Copies the texts into strings, so the test can compare them after the entry point has
        // returned.
        arguments.assign(values, values + count);
        ++calls;
        return 0;
    }
    static int other(QvEngineRef, int, const char* const*) { return ++calls; }
};

// The static functions have the shape of the C callbacks and get their object back through the
// void pointer, so a Recorder must outlive its registration.
struct Recorder {
    std::vector<std::int64_t> times;
    static void frame(void* self, std::int64_t time) { static_cast<Recorder*>(self)->times.push_back(time); }
    int count = 0;
    static void bump(void* self) { ++static_cast<Recorder*>(self)->count; }
};

class FakeEngine : public testing::Test {
protected:
    void TearDown() override
    {
        // Some tests leave engine null, so this call also has to accept null.
        QvEngineDestroy(engine);
        // Applications are registered for the whole process, not for one engine, and would
        // otherwise still be there in the next test.
        QvFakeClearApplications();
        Entry::calls = 0;
        Entry::arguments.clear();
    }
    QvEngineRef engine = nullptr;
};

} // namespace

TEST_F(FakeEngine, RunCallsTheEntryPointLaterWithTheArgumentsUnchanged)
{
    // Contains an empty string, a space and a non-ASCII letter, the cases that joining or
    // splitting a command line would damage.
    const char* const arguments[] = {"--quorvane-restart-after-pid=12", "", "https://quorvane.example/i/abc d", "é"};
    const auto p = properties("data/app.so", nullptr, 4, arguments);
    engine = QvEngineCreate(&p);
    ASSERT_NE(engine, nullptr);
    // A refused run does not use up the engine's single run: the same engine starts below once the
    // application is registered.
    EXPECT_EQ(QvEngineRun(engine, nullptr), 0) << "no application registered under that path";

    QvFakeRegisterApplication("data/app.so", QV_ENGINE_DEFAULT_ENTRY_POINT, &Entry::main);
    ASSERT_EQ(QvEngineRun(engine, nullptr), 1);
    EXPECT_EQ(Entry::calls, 0) << "the application starts from the event loop";
    QvFakeEngineRunPending(engine);
    EXPECT_EQ(Entry::calls, 1);
    EXPECT_EQ(Entry::engine, engine);
    EXPECT_EQ(Entry::arguments, (std::vector<std::string>{arguments, arguments + 4}));
    EXPECT_EQ(QvEngineRun(engine, nullptr), 0) << "an engine runs its application once";
    QvFakeEngineRunPending(engine);
    // The refused second run must not have queued anything either, so the count stays at 1 after
    // another turn.
    EXPECT_EQ(Entry::calls, 1);

    const auto* record = QvFakeEngineGetRecord(engine);
    EXPECT_STREQ(record->assets_path, "data/assets");
    EXPECT_STREQ(record->run_entry_point, QV_ENGINE_DEFAULT_ENTRY_POINT);
    EXPECT_EQ(record->options[0], 4);
    EXPECT_EQ(record->options[2], -1);
}

TEST_F(FakeEngine, EntryPointNameComesFromTheRunThenThePropertiesThenTheDefault)
{
    QvFakeRegisterApplication("app", "fromRun", &Entry::other);
    QvFakeRegisterApplication("app", "fromProperties", &Entry::other);
    // An empty name counts as no name. With "" for the run the name from the properties is used,
    // and with "" there as well the default applies.
    const struct {
        const char* property;
        const char* run;
        const char* expected;
    } cases[] = {
        {"fromProperties", "fromRun", "fromRun"},
        {"fromProperties", nullptr, "fromProperties"},
        {"fromProperties", "", "fromProperties"},
        {"", nullptr, QV_ENGINE_DEFAULT_ENTRY_POINT},
    };
    QvFakeRegisterApplication("app", QV_ENGINE_DEFAULT_ENTRY_POINT, &Entry::other);
    for (const auto& c : cases) {
        const auto p = properties("app", c.property);
        QvEngineRef e = QvEngineCreate(&p);
        ASSERT_EQ(QvEngineRun(e, c.run), 1);
        // The chosen name is recorded by the run call itself, so the engine can be destroyed
        // without a turn of the loop.
        EXPECT_STREQ(QvFakeEngineGetRecord(e)->run_entry_point, c.expected);
        QvEngineDestroy(e);
    }
}

TEST_F(FakeEngine, CreationRefusesBadProperties)
{
    EXPECT_EQ(QvEngineCreate(nullptr), nullptr);
    auto p = properties();
    // One byte less than the real size is already refused.
    p.struct_size = sizeof p - 1;
    EXPECT_EQ(QvEngineCreate(&p), nullptr);
    // Announces 2 arguments but passes a null array.
    p = properties("app", nullptr, 2, nullptr);
    EXPECT_EQ(QvEngineCreate(&p), nullptr);
    p = properties();
    // Makes just the next creation fail. The same properties are refused once and then accepted,
    // which shows that the failure did not come from them.
    QvFakeFailEngineCreations(1);
    EXPECT_EQ(QvEngineCreate(&p), nullptr);
    engine = QvEngineCreate(&p);
    EXPECT_NE(engine, nullptr);
}

TEST_F(FakeEngine, ViewIdsAreUniqueAmongLiveViewsAndTheListFollows)
{
    const auto p = properties();
    engine = QvEngineCreate(&p);
    Recorder changes;
    const auto listener = QvEngineAddViewsListener(engine, &Recorder::bump, &changes);

    QvViewControllerRef controllers[3];
    for (auto& controller : controllers)
        controller = QvViewControllerCreate(engine, 800, 600);
    EXPECT_EQ(QvViewControllerGetViewId(controllers[0]), 0) << "the host's main view is 0";
    EXPECT_EQ(viewIds(engine), (std::vector<std::int64_t>{0, 1, 2}));
    QvViewControllerDestroy(controllers[1]);
    EXPECT_EQ(viewIds(engine), (std::vector<std::int64_t>{0, 2}));
    EXPECT_EQ(QvEngineGetView(engine, 1), nullptr);
    EXPECT_EQ(QvViewGetId(QvEngineGetView(engine, 2)), 2);
    // Ids 0 and 2 are alive and 1 is free again, yet the new view gets 3. A stale id can therefore
    // not point to a newer view.
    auto* next = QvViewControllerCreate(engine, 1, 1);
    EXPECT_EQ(QvViewControllerGetViewId(next), 3) << "an id is never handed out twice";

    // Listeners hear of the changes later, once per turn of the loop.
    EXPECT_EQ(changes.count, 0);
    // Four creations and one destruction are waiting by now, and the listener is called once for
    // all five.
    QvFakeEngineRunPending(engine);
    EXPECT_EQ(changes.count, 1);
    // Removed before the next change, so destroying a view below must leave the count at 1.
    QvEngineRemoveViewsListener(engine, listener);
    QvViewControllerDestroy(next);
    QvFakeEngineRunPending(engine);
    EXPECT_EQ(changes.count, 1);

    // The next creation returns null, and asking a null controller for its id gives -1, which is
    // no view's id.
    QvFakeEngineFailViewCreations(engine, 1);
    EXPECT_EQ(QvViewControllerCreate(engine, 1, 1), nullptr);
    EXPECT_EQ(QvViewControllerGetViewId(nullptr), -1);
    // Every view has its own window.
    EXPECT_NE(QvViewGetNativeWindow(QvViewControllerGetView(controllers[0])),
              QvViewGetNativeWindow(QvViewControllerGetView(controllers[2])));
}

TEST_F(FakeEngine, FrameCallbacksFireOncePerRequest)
{
    const auto p = properties();
    engine = QvEngineCreate(&p);
    Recorder endOfFrame;
    // Without a view there is no frame to end. The request is refused and not kept, as the single
    // entry checked further down shows.
    EXPECT_EQ(QvEngineAddEndOfFrameCallback(engine, &Recorder::frame, &endOfFrame), 0) << "no view";
    auto* main = QvViewControllerCreate(engine, 100, 100);
    auto* other = QvViewControllerCreate(engine, 100, 100);
    const auto otherId = QvViewControllerGetViewId(other);

    Recorder first, twice;
    EXPECT_TRUE(QvEngineIsFrameIdle(engine));
    ASSERT_EQ(QvEngineAddAfterFrameCallback(engine, otherId, &Recorder::frame, &first), 1);
    // The same function and object are registered twice on purpose: the requests must not be
    // merged into one.
    QvEngineAddAfterFrameCallback(engine, otherId, &Recorder::frame, &twice);
    QvEngineAddAfterFrameCallback(engine, otherId, &Recorder::frame, &twice);
    ASSERT_EQ(QvEngineAddEndOfFrameCallback(engine, &Recorder::frame, &endOfFrame), 1);
    EXPECT_FALSE(QvEngineIsFrameIdle(engine));
    EXPECT_EQ(QvEngineAddAfterFrameCallback(engine, 99, &Recorder::frame, &first), 0) << "no such view";

    QvFakeEngineDrawFrames(engine, 1000);
    // The second draw shows that a request is used up by one frame, since no recorder may receive
    // 2000.
    QvFakeEngineDrawFrames(engine, 2000);
    EXPECT_EQ(first.times, std::vector<std::int64_t>{1000});
    EXPECT_EQ(twice.times, (std::vector<std::int64_t>{1000, 1000})) << "two requests, two calls";
    EXPECT_EQ(endOfFrame.times, std::vector<std::int64_t>{1000});
    EXPECT_TRUE(QvEngineIsFrameIdle(engine));

    // A view destroyed before its frame drops its callbacks.
    Recorder never;
    QvEngineAddAfterFrameCallback(engine, otherId, &Recorder::frame, &never);
    QvViewControllerDestroy(other);
    QvFakeEngineDrawFrames(engine, 3000);
    EXPECT_TRUE(never.times.empty());
    // The dropped callback must not count as pending work, or the engine would never be idle
    // again.
    EXPECT_TRUE(QvEngineIsFrameIdle(engine));

    // A view that cannot be seen finishes its frame on the next turn of the loop.
    QvFakeEngineSetViewsVisible(engine, 0);
    Recorder hidden;
    QvEngineAddAfterFrameCallback(engine, QvViewControllerGetViewId(main), &Recorder::frame, &hidden);
    // Drawing passes over hidden views, so 4000 reaches no callback and the request stays pending.
    // The turn of the loop then completes it with the engine's time, 5000.
    QvFakeEngineDrawFrames(engine, 4000);
    EXPECT_TRUE(hidden.times.empty());
    QvFakeEngineSetTime(engine, 5000);
    QvFakeEngineRunPending(engine);
    EXPECT_EQ(hidden.times, std::vector<std::int64_t>{5000});

    // So does a view hidden while its frame was pending.
    QvFakeEngineSetViewsVisible(engine, 1);
    Recorder hiddenLater;
    QvEngineAddAfterFrameCallback(engine, QvViewControllerGetViewId(main), &Recorder::frame, &hiddenLater);
    QvFakeEngineSetViewsVisible(engine, 0);
    QvFakeEngineRunPending(engine);
    QvFakeEngineSetViewsVisible(engine, 1);
    QvFakeEngineDrawFrames(engine, 6000);
    // The callback ran in the turn of the loop, when the engine's time was still 5000. The draw at
    // 6000, with the view visible again, finds nothing left to call.
    EXPECT_EQ(hiddenLater.times, std::vector<std::int64_t>{5000});
    EXPECT_TRUE(QvEngineIsFrameIdle(engine));
}

TEST_F(FakeEngine, TeardownHooksRunOnceNewestFirstWhenTheEngineGoes)
{
    const auto p = properties();
    engine = QvEngineCreate(&p);
    // Static because the hook is a lambda without captures, as a C function pointer requires, and
    // such a lambda can reach only static variables. The list is cleared in case the test runs
    // more than once in a process.
    static std::vector<int> order;
    order.clear();
    static int values[3] = {1, 2, 3};
    const auto hook = [](void* value) { order.push_back(*static_cast<int*>(value)); };
    QvEngineAddTeardownHook(engine, hook, &values[0]);
    const auto removed = QvEngineAddTeardownHook(engine, hook, &values[1]);
    QvEngineAddTeardownHook(engine, hook, &values[2]);
    QvEngineRemoveTeardownHook(engine, removed);
    // A missing function is refused with 0 in place of a token.
    EXPECT_EQ(QvEngineAddTeardownHook(engine, nullptr, nullptr), 0);

    struct Destroyed {
        int count = 0;
        static void on(QvRegistrarRef, void* self) { ++static_cast<Destroyed*>(self)->count; }
    } destroyed;
    // The callback is set on a registrar that this test asked for by name, and the engine's end
    // must call it exactly once.
    QvRegistrarSetDestructionCallback(QvEngineGetRegistrarForPlugin(engine, "PaneweavePlugin"), &Destroyed::on,
                                      &destroyed);
    QvEngineDestroy(engine);
    engine = nullptr;
    // The hooks were added as 1, 2, 3 and 2 was removed, so running from newest to oldest gives 3,
    // 1.
    EXPECT_EQ(order, (std::vector<int>{3, 1}));
    EXPECT_EQ(destroyed.count, 1);
}

TEST_F(FakeEngine, WindowMessagesDpiAndNoOps)
{
    const auto p = properties();
    engine = QvEngineCreate(&p);
    auto* controller = QvViewControllerCreate(engine, 10, 10);
    std::int64_t result = 0;
    // With no handler set, the message is reported as not handled.
    EXPECT_EQ(QvViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x0005, 0, 0, &result), 0);
    QvFakeEngineSetWindowMessageHandler(
        engine,
        [](void*, std::int64_t, QvNativeWindow, std::uint32_t message, std::uint64_t, std::int64_t, std::int64_t* out) {
            *out = 77;
            // The return value alone tells whether the message was handled, since the result is
            // written for any message.
            return message == 0x001D ? 1 : 0;
        },
        nullptr);
    EXPECT_EQ(QvViewControllerHandleTopLevelWindowMessage(controller, nullptr, 0x001D, 0, 0, &result), 1);
    EXPECT_EQ(result, 77);

    // The address of a local variable serves as the monitor handle. A monitor without a value of
    // its own reports 96.
    int monitor = 0;
    EXPECT_EQ(QvMonitorGetDpi(&monitor), 96u);
    QvFakeSetMonitorDpi(&monitor, 144);
    EXPECT_EQ(QvMonitorGetDpi(&monitor), 144u);

    QvEngineReloadSystemFonts(engine);
    EXPECT_EQ(QvFakeEngineGetRecord(engine)->font_reloads, 1);
}
