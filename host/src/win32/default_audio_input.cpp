/*
 * Looks up the default capture endpoint through COM and copies its id and friendly name into a
 * plain result. One overload creates the device enumerator and hands it to the other, which does
 * the lookup. The id and the name are read independently, so a failure in one leaves the other in
 * place.
 */
#include "default_audio_input.h"

#include "host_text.h"

// The endpoint API's class, interface and property key ids are defined in this unit.
#include <initguid.h>

#include <mmdeviceapi.h>
// After the endpoint API, which declares the property key type.
#include <functiondiscoverykeys_devpkey.h>
#include <propidl.h>

#include <cwchar>
#include <string_view>

namespace quorvane::host::win32 {

namespace {

template <typename T>
void release(T*& object)
{
    if (object) {
        object->Release();
        object = nullptr;
    }
}

// Null text and a failed conversion both give nullopt; an empty result counts as failure only when
// the input was not empty, so L"" still yields an empty string.
std::optional<std::string> utf8(const wchar_t* text)
{
    if (!text)
        return std::nullopt;
    const std::string out = Utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(text), wcslen(text)));
    if (out.empty() && text[0] != L'\0')
        return std::nullopt;
    return out;
}

} // namespace

DefaultAudioInput ReadDefaultAudioInput()
{
    IMMDeviceEnumerator* enumerator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_MMDeviceEnumerator, nullptr, CLSCTX_ALL, IID_IMMDeviceEnumerator,
                                reinterpret_cast<void**>(&enumerator))) ||
        !enumerator)
        return {};
    const DefaultAudioInput input = ReadDefaultAudioInput(enumerator);
    release(enumerator);
    return input;
}

DefaultAudioInput ReadDefaultAudioInput(IMMDeviceEnumerator* enumerator)
{
    DefaultAudioInput input;
    if (!enumerator)
        return input;
    IMMDevice* device = nullptr;
    // The console role is tried when the communications role fails or yields no device.
    if (FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eCommunications, &device)) || !device) {
        device = nullptr;
        if (FAILED(enumerator->GetDefaultAudioEndpoint(eCapture, eConsole, &device)))
            device = nullptr;
    }
    if (!device)
        return input;

    LPWSTR id = nullptr;
    if (SUCCEEDED(device->GetId(&id)) && id) {
        input.deviceId = utf8(id);
        // GetId allocates the string with the COM task allocator, so it is freed here once utf8
        // has copied it.
        CoTaskMemFree(id);
    }
    IPropertyStore* properties = nullptr;
    if (SUCCEEDED(device->OpenPropertyStore(STGM_READ, &properties)) && properties) {
        PROPVARIANT name;
        PropVariantInit(&name);
        if (SUCCEEDED(properties->GetValue(PKEY_Device_FriendlyName, &name)) && name.vt == VT_LPWSTR)
            input.label = utf8(name.pwszVal);
        // Clearing frees the string behind pwszVal, so it must follow the copy into label.
        PropVariantClear(&name);
        release(properties);
    }
    release(device);
    return input;
}

} // namespace quorvane::host::win32
