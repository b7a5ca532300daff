// The watcher of this process's capture session, over a stand-in session manager that raises the system's
// events: how they map to "interrupted" and "available again", which session is followed, that nothing reaches
// the listener except through the owner's thread, and that every reference taken is given back.
#include "services/media/win32/capture_session_watcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

using qv::media::CaptureInterruption;
using qv::media::win32::CaptureSessionWatcher;

namespace {

constexpr DWORD kOurs = 4242;
constexpr DWORD kOther = 77;

// Counts references so that a test can see every one come back; never deletes itself.
template <typename Interface>
class Counted : public Interface {
public:
    ULONG references = 1;
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

// Holds the sinks registered with it as the system does: one reference each until unregistered. With
// `keepAfterUnregister`, it keeps that reference (a call of the system still under way) for the test to drop.
template <typename SinkInterface>
struct Registrations {
    std::vector<SinkInterface*> live;
    std::vector<SinkInterface*> kept;
    bool keepAfterUnregister = false;
    bool refuse = false;

    HRESULT add(SinkInterface* sink)
    {
        if (refuse)
            return E_FAIL;
        sink->AddRef();
        live.push_back(sink);
        return S_OK;
    }
    HRESULT remove(SinkInterface* sink)
    {
        const auto found = std::find(live.begin(), live.end(), sink);
        if (found == live.end())
            return E_INVALIDARG;
        live.erase(found);
        if (keepAfterUnregister)
            kept.push_back(sink);
        else
            sink->Release();
        return S_OK;
    }
    // Drops the kept references: each must be the last one.
    std::vector<ULONG> releaseKept()
    {
        std::vector<ULONG> left;
        for (SinkInterface* sink : kept)
            left.push_back(sink->Release());
        kept.clear();
        return left;
    }
};

class FakeSession final : public Counted<IAudioSessionControl2> {
public:
    FakeSession(DWORD process, AudioSessionState state = AudioSessionStateActive) : process(process), state(state) {}
    DWORD process;
    AudioSessionState state;
    Registrations<IAudioSessionEvents> sinks;

    void disconnect(AudioSessionDisconnectReason reason)
    {
        for (IAudioSessionEvents* sink : std::vector<IAudioSessionEvents*>(sinks.live))
            sink->OnSessionDisconnected(reason);
    }
    void changeState(AudioSessionState next)
    {
        state = next;
        for (IAudioSessionEvents* sink : std::vector<IAudioSessionEvents*>(sinks.live))
            sink->OnStateChanged(next);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(IAudioSessionControl))
            || IsEqualIID(id, __uuidof(IAudioSessionControl2))) {
            *out = static_cast<IAudioSessionControl2*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetState(AudioSessionState* out) override
    {
        *out = state;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDisplayName(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetDisplayName(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetIconPath(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetIconPath(LPCWSTR, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetGroupingParam(GUID*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetGroupingParam(LPCGUID, LPCGUID) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterAudioSessionNotification(IAudioSessionEvents* sink) override
    {
        return sinks.add(sink);
    }
    HRESULT STDMETHODCALLTYPE UnregisterAudioSessionNotification(IAudioSessionEvents* sink) override
    {
        return sinks.remove(sink);
    }
    HRESULT STDMETHODCALLTYPE GetSessionIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetSessionInstanceIdentifier(LPWSTR*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetProcessId(DWORD* out) override
    {
        *out = process;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE IsSystemSoundsSession() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE SetDuckingPreference(WINBOOL) override { return E_NOTIMPL; }
};

class FakeEnumerator final : public Counted<IAudioSessionEnumerator> {
public:
    std::vector<FakeSession*>* sessions = nullptr;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetCount(int* count) override
    {
        *count = int(sessions->size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetSession(int index, IAudioSessionControl** out) override
    {
        (*sessions)[std::size_t(index)]->AddRef();
        *out = (*sessions)[std::size_t(index)];
        return S_OK;
    }
};

class FakeManager final : public Counted<IAudioSessionManager2> {
public:
    std::vector<FakeSession*> sessions;
    FakeEnumerator enumerator;
    Registrations<IAudioSessionNotification> sinks;
    bool enumerated = false;

    FakeManager() { enumerator.sessions = &sessions; }

    // A session starts on the endpoint: only a process that enumerated the sessions hears of it.
    void create(FakeSession& session)
    {
        sessions.push_back(&session);
        if (!enumerated)
            return;
        for (IAudioSessionNotification* sink : std::vector<IAudioSessionNotification*>(sinks.live))
            sink->OnSessionCreated(&session);
    }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    HRESULT STDMETHODCALLTYPE GetAudioSessionControl(LPCGUID, DWORD, IAudioSessionControl**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSimpleAudioVolume(LPCGUID, DWORD, ISimpleAudioVolume**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetSessionEnumerator(IAudioSessionEnumerator** out) override
    {
        enumerated = true;
        enumerator.AddRef();
        *out = &enumerator;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE RegisterSessionNotification(IAudioSessionNotification* sink) override
    {
        return sinks.add(sink);
    }
    HRESULT STDMETHODCALLTYPE UnregisterSessionNotification(IAudioSessionNotification* sink) override
    {
        return sinks.remove(sink);
    }
    HRESULT STDMETHODCALLTYPE RegisterDuckNotification(LPCWSTR, IAudioVolumeDuckNotification*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterDuckNotification(IAudioVolumeDuckNotification*) override
    {
        return E_NOTIMPL;
    }
};

// The owner's thread: tasks wait until the test runs them.
struct Owner {
    std::vector<std::function<void()>> tasks;
    std::vector<CaptureInterruption> heard;

    std::unique_ptr<CaptureSessionWatcher> watch(FakeManager& manager)
    {
        return std::make_unique<CaptureSessionWatcher>(
            &manager, kOurs, [this](std::function<void()> task) { tasks.push_back(std::move(task)); },
            [this](CaptureInterruption event) { heard.push_back(event); });
    }
    void run()
    {
        while (!tasks.empty()) {
            auto pending = std::move(tasks);
            tasks.clear();
            for (auto& task : pending)
                task();
        }
    }
};

using Heard = std::vector<CaptureInterruption>;
constexpr auto interrupted = CaptureInterruption::interrupted;
constexpr auto availableAgain = CaptureInterruption::availableAgain;

TEST(CaptureSessionWatcher, EachDisconnectionInterruptsAndAChangeOfFormatReopensAtOnce)
{
    const struct {
        AudioSessionDisconnectReason reason;
        Heard heard;
    } cases[] = {
        {DisconnectReasonDeviceRemoval, {interrupted}},
        {DisconnectReasonServerShutdown, {interrupted}},
        {DisconnectReasonSessionLogoff, {interrupted}},
        {DisconnectReasonSessionDisconnected, {interrupted}},
        {DisconnectReasonExclusiveModeOverride, {interrupted}},
        {DisconnectReasonFormatChanged, {interrupted, availableAgain}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.reason));
        FakeSession other(kOther);
        FakeSession ours(kOurs);
        FakeManager manager;
        manager.sessions = {&other, &ours};
        Owner owner;
        {
            auto watcher = owner.watch(manager);
            ASSERT_TRUE(watcher->registered());
            ASSERT_TRUE(watcher->watching());
            EXPECT_TRUE(other.sinks.live.empty());
            ASSERT_EQ(ours.sinks.live.size(), 1u);

            // Other events of the session mean nothing; only its end is looked at.
            ours.changeState(AudioSessionStateInactive);
            ours.changeState(AudioSessionStateActive);
            ours.disconnect(c.reason);
            EXPECT_TRUE(owner.heard.empty()); // nothing on the system's thread
            owner.run();
            EXPECT_EQ(owner.heard, c.heard);
            // The dead session is let go at once.
            EXPECT_FALSE(watcher->watching());
            EXPECT_TRUE(ours.sinks.live.empty());
            EXPECT_EQ(watcher->interrupted(), c.reason != DisconnectReasonFormatChanged);
        }
        EXPECT_EQ(ours.references, 1u);
        EXPECT_EQ(other.references, 1u);
        EXPECT_EQ(manager.references, 1u);
        EXPECT_EQ(manager.enumerator.references, 1u);
        EXPECT_TRUE(manager.sinks.live.empty());
    }
}

TEST(CaptureSessionWatcher, FollowsTheNewestSessionOfThisProcess)
{
    FakeSession other(kOther);
    FakeSession expiredOfOurs(kOurs, AudioSessionStateExpired);
    FakeSession first(kOurs);
    FakeSession second(kOurs);
    FakeSession third(kOurs);
    FakeSession late(kOther);
    FakeManager manager;
    manager.sessions = {&other, &expiredOfOurs};
    Owner owner;
    {
        auto watcher = owner.watch(manager);
        EXPECT_FALSE(watcher->watching()); // not capturing yet, and an ended session is not followed

        manager.create(first); // the capture opens
        owner.run();
        EXPECT_TRUE(watcher->watching());
        EXPECT_EQ(first.sinks.live.size(), 1u);

        manager.create(second); // reopened: the newer session replaces the former
        owner.run();
        EXPECT_TRUE(first.sinks.live.empty());
        EXPECT_EQ(second.sinks.live.size(), 1u);
        EXPECT_TRUE(owner.heard.empty());

        second.disconnect(DisconnectReasonExclusiveModeOverride);
        owner.run();
        EXPECT_EQ(owner.heard, Heard{interrupted});
        // Another program's shared session on the endpoint: it serves shared streams again.
        manager.create(late);
        owner.run();
        EXPECT_EQ(owner.heard, (Heard{interrupted, availableAgain}));
        EXPECT_TRUE(late.sinks.live.empty());
        EXPECT_FALSE(watcher->interrupted());

        manager.create(third); // the rebuilt capture's session: followed, nothing to tell
        owner.run();
        EXPECT_EQ(third.sinks.live.size(), 1u);
        EXPECT_EQ(owner.heard.size(), 2u);

        third.changeState(AudioSessionStateExpired); // released by its capture: let go, not an interruption
        owner.run();
        EXPECT_FALSE(watcher->watching());
        EXPECT_TRUE(third.sinks.live.empty());
        EXPECT_EQ(owner.heard.size(), 2u);
    }
    for (FakeSession* session : {&other, &expiredOfOurs, &first, &second, &third, &late})
        EXPECT_EQ(session->references, 1u);
    EXPECT_EQ(manager.references, 1u);
    EXPECT_TRUE(manager.sinks.live.empty());
}

TEST(CaptureSessionWatcher, GivesEveryReferenceBackAndIsSilentOnceGone)
{
    FakeSession ours(kOurs);
    FakeSession reopened(kOurs);
    FakeManager manager;
    manager.sessions = {&ours};
    manager.sinks.keepAfterUnregister = true;
    ours.sinks.keepAfterUnregister = true;
    Owner owner;

    auto watcher = owner.watch(manager);
    ASSERT_TRUE(watcher->watching());
    ours.disconnect(DisconnectReasonDeviceRemoval); // handed on, not yet run
    manager.create(reopened);
    ASSERT_EQ(owner.tasks.size(), 2u);
    watcher.reset();

    owner.run(); // tasks posted before the end do nothing
    EXPECT_TRUE(owner.heard.empty());
    EXPECT_TRUE(reopened.sinks.live.empty());
    // Calls of the system still under way reach the sinks after the end: nothing is handed on.
    ASSERT_EQ(ours.sinks.kept.size(), 1u);
    ASSERT_EQ(manager.sinks.kept.size(), 1u);
    ours.sinks.kept[0]->OnSessionDisconnected(DisconnectReasonServerShutdown);
    manager.sinks.kept[0]->OnSessionCreated(&reopened);
    EXPECT_TRUE(owner.tasks.empty());

    // The system's references were the last ones: the sinks are freed with them.
    EXPECT_EQ(ours.sinks.releaseKept(), std::vector<ULONG>{0});
    EXPECT_EQ(manager.sinks.releaseKept(), std::vector<ULONG>{0});
    EXPECT_EQ(ours.references, 1u);
    EXPECT_EQ(reopened.references, 1u);
    EXPECT_EQ(manager.references, 1u);
    EXPECT_EQ(manager.enumerator.references, 1u);

    // A manager that refuses the sink: the watcher says so and keeps nothing.
    FakeManager refusing;
    refusing.sinks.refuse = true;
    {
        auto refused = owner.watch(refusing);
        EXPECT_FALSE(refused->registered());
    }
    EXPECT_EQ(refusing.references, 1u);
    EXPECT_EQ(refusing.enumerator.references, 1u);
}

} // namespace

namespace {

TEST(CaptureSessionWatcher, TheSystemsEndpointsAnswerWithoutASoundDevice)
{
    // This machine may have no capture device: an endpoint that does not exist gives no watcher, and the
    // default one gives a registered watcher or none, never a failure.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    const auto post = [](std::function<void()>) {};
    const auto listener = [](CaptureInterruption) {};
    EXPECT_EQ(qv::media::watchCaptureInterruptions("{0.0.1.00000000}.{no-such-endpoint}", post, listener), nullptr);
    EXPECT_EQ(qv::media::watchCaptureInterruptions("\xff", post, listener), nullptr); // not UTF-8
    {
        const auto watcher = qv::media::watchCaptureInterruptions("", post, listener);
        if (watcher) {
            EXPECT_TRUE(static_cast<CaptureSessionWatcher*>(watcher.get())->registered());
        }
    }
    CoUninitialize();
}

} // namespace
