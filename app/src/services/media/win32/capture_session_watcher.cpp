#include "services/media/win32/capture_session_watcher.h"

#include <atomic>
#include <mutex>
#include <utility>

namespace qv::media::win32 {

namespace {

// One counted reference to a COM object, released with its holder. Copies count a reference of their own, so
// that a task carrying one may be copied or dropped unrun.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    // Takes over a reference already counted for the holder.
    static ComRef adopt(T* object)
    {
        ComRef held;
        held._object = object;
        return held;
    }
    // Counts a reference of its own.
    static ComRef share(T* object)
    {
        if (object)
            object->AddRef();
        return adopt(object);
    }
    ComRef(const ComRef& other) : _object(other._object)
    {
        if (_object)
            _object->AddRef();
    }
    ComRef(ComRef&& other) noexcept : _object(std::exchange(other._object, nullptr)) {}
    ComRef& operator=(ComRef other) noexcept
    {
        std::swap(_object, other._object);
        return *this;
    }
    ~ComRef() { reset(); }

    void reset()
    {
        if (T* object = std::exchange(_object, nullptr))
            object->Release();
    }
    T* get() const { return _object; }
    T* operator->() const { return _object; }
    explicit operator bool() const { return _object != nullptr; }
    // For an out parameter: the holder must be empty.
    T** receive() { return &_object; }

private:
    T* _object = nullptr;
};

// The reference count of a sink the system calls from its own threads.
template <typename Interface>
class Sink : public Interface {
public:
    virtual ~Sink() = default;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** out) override
    {
        if (!out)
            return E_POINTER;
        if (IsEqualIID(id, __uuidof(IUnknown)) || IsEqualIID(id, __uuidof(Interface))) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++_references; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --_references;
        if (left == 0)
            delete this;
        return left;
    }

private:
    std::atomic<ULONG> _references{1};
};

class SessionEvents;
class NewSessions;

} // namespace

struct CaptureSessionWatcher::State : std::enable_shared_from_this<State> {
    // Any thread: `post` is cleared (under the lock) when the watcher goes, so no task is handed on after that.
    std::mutex lock;
    CaptureInterruptionPost post;

    // The owner's thread only.
    CaptureInterruptionListener listener;
    DWORD processId = 0;
    bool gone = false;
    bool interrupted = false;
    ComRef<IAudioSessionManager2> manager;
    ComRef<NewSessions> newSessions;
    ComRef<IAudioSessionControl> session;
    ComRef<SessionEvents> events;

    // Any thread: runs `task` on the owner's thread unless the watcher is gone by then.
    void send(std::function<void()> task)
    {
        std::weak_ptr<State> weak = weak_from_this();
        std::lock_guard<std::mutex> guard(lock);
        if (!post)
            return;
        post([weak, task = std::move(task)] {
            const std::shared_ptr<State> state = weak.lock();
            if (state && !state->gone)
                task();
        });
    }

    void tell(CaptureInterruption event)
    {
        if (!gone && listener)
            listener(event);
    }

    bool isOurs(IAudioSessionControl* control) const;
    void attach(IAudioSessionControl* control);
    void detach();
    void disconnected(SessionEvents* from, AudioSessionDisconnectReason reason);
    void expired(SessionEvents* from);
    void created(const ComRef<IAudioSessionControl>& control);
};

namespace {

class SessionEvents final : public Sink<IAudioSessionEvents> {
public:
    explicit SessionEvents(std::shared_ptr<CaptureSessionWatcher::State> state) : _state(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE OnDisplayNameChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnIconPathChanged(LPCWSTR, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnSimpleVolumeChanged(float, WINBOOL, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnChannelVolumeChanged(DWORD, float[], DWORD, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnGroupingParamChanged(LPCGUID, LPCGUID) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE OnStateChanged(AudioSessionState state) override
    {
        // Active and inactive follow our own starts and stops; only the end of the session matters.
        if (state == AudioSessionStateExpired) {
            ComRef<SessionEvents> self = ComRef<SessionEvents>::share(this);
            auto* owner = _state.get();
            _state->send([owner, self] { owner->expired(self.get()); });
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE OnSessionDisconnected(AudioSessionDisconnectReason reason) override
    {
        ComRef<SessionEvents> self = ComRef<SessionEvents>::share(this);
        auto* owner = _state.get();
        _state->send([owner, self, reason] { owner->disconnected(self.get(), reason); });
        return S_OK;
    }

private:
    std::shared_ptr<CaptureSessionWatcher::State> _state;
};

class NewSessions final : public Sink<IAudioSessionNotification> {
public:
    explicit NewSessions(std::shared_ptr<CaptureSessionWatcher::State> state) : _state(std::move(state)) {}

    HRESULT STDMETHODCALLTYPE OnSessionCreated(IAudioSessionControl* created) override
    {
        if (!created)
            return S_OK;
        // The session is looked at on the owner's thread: registering from inside a callback is not allowed.
        ComRef<IAudioSessionControl> control = ComRef<IAudioSessionControl>::share(created);
        auto* owner = _state.get();
        _state->send([owner, control] { owner->created(control); });
        return S_OK;
    }

private:
    std::shared_ptr<CaptureSessionWatcher::State> _state;
};

} // namespace

bool CaptureSessionWatcher::State::isOurs(IAudioSessionControl* control) const
{
    ComRef<IAudioSessionControl2> details;
    if (FAILED(control->QueryInterface(__uuidof(IAudioSessionControl2), reinterpret_cast<void**>(details.receive())))
        || !details)
        return false;
    DWORD owner = 0;
    // S_OK only: a session shared by several processes (AUDCLNT_S_NO_SINGLE_PROCESS) is not this one's.
    if (details->GetProcessId(&owner) != S_OK || owner != processId)
        return false;
    AudioSessionState state = AudioSessionStateExpired;
    return SUCCEEDED(control->GetState(&state)) && state != AudioSessionStateExpired;
}

void CaptureSessionWatcher::State::attach(IAudioSessionControl* control)
{
    detach();
    ComRef<SessionEvents> sink = ComRef<SessionEvents>::adopt(new SessionEvents(shared_from_this()));
    if (FAILED(control->RegisterAudioSessionNotification(sink.get())))
        return;
    session = ComRef<IAudioSessionControl>::share(control);
    events = std::move(sink);
}

void CaptureSessionWatcher::State::detach()
{
    if (session && events)
        session->UnregisterAudioSessionNotification(events.get());
    events.reset();
    session.reset();
}

void CaptureSessionWatcher::State::disconnected(SessionEvents* from, AudioSessionDisconnectReason reason)
{
    if (from != events.get())
        return; // a session already replaced
    // The session's streams are closed: let it go; a reopened capture makes a new one.
    detach();
    if (!interrupted) {
        interrupted = true;
        tell(CaptureInterruption::interrupted);
    }
    if (reason == DisconnectReasonFormatChanged && !gone) {
        // The device is still there with another format: the capture can be reopened at once.
        interrupted = false;
        tell(CaptureInterruption::availableAgain);
    }
}

void CaptureSessionWatcher::State::expired(SessionEvents* from)
{
    if (from == events.get())
        detach();
}

void CaptureSessionWatcher::State::created(const ComRef<IAudioSessionControl>& control)
{
    if (isOurs(control.get()))
        attach(control.get());
    if (interrupted && !gone) {
        interrupted = false;
        tell(CaptureInterruption::availableAgain);
    }
}

CaptureSessionWatcher::CaptureSessionWatcher(IAudioSessionManager2* manager, DWORD processId,
                                             CaptureInterruptionPost post, CaptureInterruptionListener listener)
    : _state(std::make_shared<State>())
{
    _state->post = std::move(post);
    _state->listener = std::move(listener);
    _state->processId = processId;
    if (!manager)
        return;
    _state->manager = ComRef<IAudioSessionManager2>::share(manager);

    // The manager sends new sessions only to a process that has enumerated them once.
    ComRef<IAudioSessionEnumerator> sessions;
    if (SUCCEEDED(manager->GetSessionEnumerator(sessions.receive())) && sessions) {
        int count = 0;
        if (FAILED(sessions->GetCount(&count)))
            count = 0;
        for (int i = 0; i < count && !_state->session; ++i) {
            ComRef<IAudioSessionControl> control;
            if (SUCCEEDED(sessions->GetSession(i, control.receive())) && control && _state->isOurs(control.get()))
                _state->attach(control.get());
        }
    }
    ComRef<NewSessions> sink = ComRef<NewSessions>::adopt(new NewSessions(_state));
    if (SUCCEEDED(manager->RegisterSessionNotification(sink.get())))
        _state->newSessions = std::move(sink);
}

CaptureSessionWatcher::~CaptureSessionWatcher()
{
    {
        // After this no sink hands anything on; a sink call under way has handed its task on already.
        std::lock_guard<std::mutex> guard(_state->lock);
        _state->post = nullptr;
    }
    _state->gone = true;
    _state->listener = nullptr;
    _state->detach();
    if (_state->manager && _state->newSessions)
        _state->manager->UnregisterSessionNotification(_state->newSessions.get());
    // The sinks hold the state: dropping them here breaks the cycle.
    _state->newSessions.reset();
    _state->manager.reset();
}

bool CaptureSessionWatcher::registered() const
{
    return bool(_state->newSessions);
}

bool CaptureSessionWatcher::watching() const
{
    return bool(_state->session);
}

bool CaptureSessionWatcher::interrupted() const
{
    return _state->interrupted;
}

} // namespace qv::media::win32
