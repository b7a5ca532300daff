/*
 * Runs runHost over a platform that writes each call down as a line of text, so that a test
 * compares the whole start sequence, order included, with one list. Arguments, lock result and the
 * outcome of window creation are set before the run; the exit code and the recorded calls are read
 * after it. The tests cover a first instance that runs to the end, a second one that hands over
 * and leaves, and failures of the lock and of the window.
 */
#include "invites.h"
#include "startup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvane::host;

namespace {

class RecordingPlatform final : public HostPlatform {
public:
    std::vector<std::string> arguments() override { return args; }
    // Fixed, so that a test can name this very process in the restart argument: 500 there must
    // give no wait.
    std::uint32_t processId() override { return 500; }
    void waitForProcess(std::uint32_t pid, std::uint32_t timeoutMs) override
    {
        log("wait " + std::to_string(pid) + " " + std::to_string(timeoutMs));
    }
    InstanceLock acquireSingleInstance() override
    {
        log("lock");
        return lock;
    }
    void handOverInvite(const std::vector<std::uint8_t>& payload) override
    {
        // Decoded before it is logged, so the expected "hand over second2" also shows that the
        // payload runHost built can be read back.
        log("hand over " + ParseCopyDataInvite(payload.data(), payload.size()));
    }
    void broadcastActivation() override { log("broadcast"); }
    void releaseSingleInstance() override { log("unlock"); }
    void prepareProcess() override { log("prepare"); }
    void endProcessPreparation() override { log("unprepare"); }
    void constructMainWindow(const quorvane::engine::EngineProject& project) override
    {
        log("window object");
        // Copied, as the tests look at them after runHost has returned and the project is only
        // lent for this call.
        projectArguments = project.entryPointArguments;
        applicationPath = project.applicationPath;
    }
    void queuePendingInvite(const std::string& token) override { log("queue " + token); }
    bool createMainWindow(const std::string& title, std::int32_t x, std::int32_t y, std::int32_t width,
                          std::int32_t height) override
    {
        log("create " + title + " " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(width) +
            "x" + std::to_string(height));
        return createWorks;
    }
    void runEventLoop() override { log("loop"); }
    void destroyMainWindow() override { log("destroy"); }

    void log(const std::string& what) { calls.push_back(what); }

    std::vector<std::string> args;
    InstanceLock lock = InstanceLock::first;
    bool createWorks = true;
    std::vector<std::string> calls;
    std::vector<std::string> projectArguments;
    std::wstring applicationPath;
};

} // namespace

TEST(Startup, FirstInstanceWaitsLocksQueuesCreatesHiddenAndRuns)
{
    RecordingPlatform p;
    p.args = {"--quorvane-restart-after-pid=77", "quorvane://invite/first1", "", "quorvane://invite/first1",
              "quorvane://invite/bad", "quorvane://invite/other2"};
    EXPECT_EQ(runHost(p), 0);
    // The wait comes before the lock, so the process being replaced can let go of it first. The
    // repeated first1 is queued twice, while the empty argument and "bad" queue nothing.
    EXPECT_EQ(p.calls, (std::vector<std::string>{"wait 77 30000", "lock", "prepare", "window object", "queue first1",
                                                 "queue first1", "queue other2", "create Quorvane 10,10 1280x720",
                                                 "loop", "unprepare", "unlock", "destroy"}));
    // The application receives the arguments unchanged, empty ones at their place.
    EXPECT_EQ(p.projectArguments, p.args);
    EXPECT_EQ(p.applicationPath, L"data\\app.so");
}

TEST(Startup, SecondInstanceHandsOverTheFirstTokenAndBroadcasts)
{
    RecordingPlatform p;
    p.lock = InstanceLock::second;
    p.args = {"quorvane://invite/abc", "quorvane://invite/second2", "quorvane://invite/third3"};
    EXPECT_EQ(runHost(p), 0);
    // One token at most is handed over: "abc" is passed by, second2 goes, third3 is dropped.
    // Nothing is prepared, but the lock is still released.
    EXPECT_EQ(p.calls, (std::vector<std::string>{"lock", "hand over second2", "broadcast", "unlock"}));

    RecordingPlatform bare;
    bare.lock = InstanceLock::second;
    EXPECT_EQ(runHost(bare), 0);
    EXPECT_EQ(bare.calls, (std::vector<std::string>{"lock", "broadcast", "unlock"}));
}

TEST(Startup, FailuresExitWithOne)
{
    RecordingPlatform lockFails;
    lockFails.lock = InstanceLock::failed;
    lockFails.args = {"--quorvane-restart-after-pid=500"};  // own id: no wait
    EXPECT_EQ(runHost(lockFails), 1);
    EXPECT_EQ(lockFails.calls, (std::vector<std::string>{"lock"}));

    RecordingPlatform createFails;
    createFails.createWorks = false;
    EXPECT_EQ(runHost(createFails), 1);
    // Only "loop" is missing against a good start; the teardown runs in the same order.
    EXPECT_EQ(createFails.calls, (std::vector<std::string>{"lock", "prepare", "window object",
                                                          "create Quorvane 10,10 1280x720", "unprepare", "unlock",
                                                          "destroy"}));
}
