// The capture's endpoint, opened the way the recording's source opens it (its endpoint id, else the default
// capture endpoint), and its session manager handed to the watcher of this process's session.
#include "services/media/win32/capture_session_watcher.h"

#include <mmdeviceapi.h>

#include <string>

namespace qv::media {

namespace {

// An empty result means either empty input or bytes that are not valid UTF-8.
std::wstring wide(const std::string& text)
{
    if (text.empty())
        return {};
    // The first call only counts, the second writes. The length is passed explicitly, so no
    // terminator is counted: the two bytes of "é" give a size of 1.
    const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), nullptr, 0);
    if (size <= 0)
        return {};
    std::wstring converted(std::size_t(size), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), int(text.size()), converted.data(), size);
    return converted;
}

template <typename T>
void release(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

} // namespace

// Returns null as soon as a step fails. COM must already be initialised on the calling thread.
std::unique_ptr<CaptureInterruptions> watchCaptureInterruptions(const std::string& deviceId,
                                                               CaptureInterruptionPost post,
                                                               CaptureInterruptionListener listener)
{
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(__uuidof(MMDeviceEnumerator), nullptr, CLSCTX_ALL, __uuidof(IMMDeviceEnumerator),
                                reinterpret_cast<void**>(&enumerator)))
        || !enumerator)
        return nullptr;
    IMMDevice* device = nullptr;
    // Stays a failure when the id cannot be converted, so a bad id ends in null rather than
    // opening the default endpoint.
    HRESULT found = E_FAIL;
    if (deviceId.empty()) {
        found = enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device);
    } else {
        const std::wstring id = wide(deviceId);
        if (!id.empty())
            found = enumerator->GetDevice(id.c_str(), &device);
    }
    // Released before the result is looked at, so the early return below leaks nothing.
    release(enumerator);
    if (FAILED(found) || !device)
        return nullptr;
    IAudioSessionManager2* manager = nullptr;
    const HRESULT activated = device->Activate(__uuidof(IAudioSessionManager2), CLSCTX_ALL, nullptr,
                                               reinterpret_cast<void**>(&manager));
    release(device);
    if (FAILED(activated) || !manager)
        return nullptr;
    auto watcher = std::make_unique<win32::CaptureSessionWatcher>(manager, GetCurrentProcessId(), std::move(post),
                                                                  std::move(listener));
    release(manager); // the watcher holds its own reference
    // Asks for the new-session registration, not for a session: none may exist before the capture
    // opens, and the watcher attaches to it when it is created.
    if (!watcher->registered())
        return nullptr;
    return watcher;
}

} // namespace qv::media
