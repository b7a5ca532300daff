// The default-microphone lookup under Wine, over a stand-in device enumerator (the role order, the fallback,
// unreadable names, every object released) and once over the system's own enumerator.
#include "default_audio_input.h"

#include <initguid.h>

#include <mmdeviceapi.h>
#include <functiondiscoverykeys_devpkey.h>
#include <propidl.h>

#include <gtest/gtest.h>

#include <cwchar>
#include <map>
#include <optional>
#include <string>

using namespace quorvane::host;
using namespace quorvane::host::win32;

namespace {

// Strings that COM hands out belong to the caller, who frees them with CoTaskMemFree, so they must
// come from the matching allocator. The length includes the terminator, which is copied along.
wchar_t* taskMemoryCopy(const std::wstring& text)
{
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    std::wmemcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Counts references so that a test can see every object handed out come back.
template <typename Interface>
class Counted : public Interface {
public:
    // The one reference is the test's own. A count of 1 after the lookup means that each reference
    // handed out was given back; a higher one would be a leak.
    ULONG references = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) override
    {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    // Only counts and never deletes, since the tests keep these objects on the stack.
    ULONG STDMETHODCALLTYPE Release() override { return --references; }
};

class FakeProperties final : public Counted<IPropertyStore> {
public:
    // Without a value, GetValue still succeeds but answers with a number, so the reader has to
    // check the type before it takes the value for text.
    std::optional<std::wstring> friendlyName;
    HRESULT STDMETHODCALLTYPE GetCount(DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetAt(DWORD, PROPERTYKEY*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetValue(REFPROPERTYKEY key, PROPVARIANT* value) override
    {
        // Sets the type to VT_EMPTY, which the early return below relies on.
        PropVariantInit(value);
        if (!IsEqualPropertyKey(key, PKEY_Device_FriendlyName))
            return S_OK;  // VT_EMPTY, as the system answers for a property it does not have
        if (friendlyName) {
            value->vt = VT_LPWSTR;
            // The copy passes to the caller with the PROPVARIANT, and PropVariantClear frees it.
            value->pwszVal = taskMemoryCopy(*friendlyName);
        } else {
            value->vt = VT_UI4;
            value->ulVal = 7;
        }
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetValue(REFPROPERTYKEY, REFPROPVARIANT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Commit() override { return E_NOTIMPL; }
};

class FakeDevice final : public Counted<IMMDevice> {
public:
    std::wstring id;
    FakeProperties properties;
    bool propertiesOpen = true;
    HRESULT STDMETHODCALLTYPE Activate(REFIID, DWORD, PROPVARIANT*, void**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE OpenPropertyStore(DWORD, IPropertyStore** out) override
    {
        *out = nullptr;
        if (!propertiesOpen)
            return E_ACCESSDENIED;
        // The store is a member of the device, not a new object, but the caller will release what
        // it gets, so the reference has to be added here. The refusal above adds none.
        properties.AddRef();
        *out = &properties;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetId(LPWSTR* out) override
    {
        *out = taskMemoryCopy(id);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetState(DWORD* state) override
    {
        *state = DEVICE_STATE_ACTIVE;
        return S_OK;
    }
};

class FakeEnumerator final : public Counted<IMMDeviceEnumerator> {
public:
    // The devices are not owned and have to outlive the enumerator's use. A role without an entry
    // has no default endpoint.
    std::map<ERole, FakeDevice*> capture;
    std::vector<ERole> asked;
    HRESULT STDMETHODCALLTYPE EnumAudioEndpoints(EDataFlow, DWORD, IMMDeviceCollection**) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE GetDefaultAudioEndpoint(EDataFlow flow, ERole role, IMMDevice** out) override
    {
        *out = nullptr;
        // Recorded before the outcome is known, so roles without an endpoint show up too; that is
        // what makes the order of the fallback visible.
        asked.push_back(role);
        const auto found = capture.find(role);
        // Any flow but capture finds nothing, so a reader that asked for the default speakers by
        // mistake would come back empty.
        if (flow != eCapture || found == capture.end())
            return HRESULT_FROM_WIN32(ERROR_NOT_FOUND);  // E_NOTFOUND
        found->second->AddRef();
        *out = found->second;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDevice(LPCWSTR, IMMDevice**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE RegisterEndpointNotificationCallback(IMMNotificationClient*) override
    {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE UnregisterEndpointNotificationCallback(IMMNotificationClient*) override
    {
        return E_NOTIMPL;
    }
};

} // namespace

TEST(Win32DefaultAudioInput, CommunicationsEndpointFirstThenTheConsoleOne)
{
    FakeDevice communications;
    communications.id = L"{0.0.1.00000000}.{com}";
    communications.properties.friendlyName = L"Casque « USB » – micro";
    FakeDevice console;
    console.id = L"{0.0.1.00000000}.{console}";
    console.properties.friendlyName = L"Micro interne";

    FakeEnumerator enumerator;
    enumerator.capture = {{eCommunications, &communications}, {eConsole, &console}};
    DefaultAudioInput input = ReadDefaultAudioInput(&enumerator);
    EXPECT_EQ(input.deviceId, std::optional<std::string>("{0.0.1.00000000}.{com}"));
    // The quotes and the dash lie outside ASCII, so this also checks the conversion from UTF-16 to
    // UTF-8.
    EXPECT_EQ(input.label, std::optional<std::string>("Casque « USB » – micro"));
    // The console role must not even be asked for when the communications endpoint is there.
    EXPECT_EQ(enumerator.asked, std::vector<ERole>{eCommunications});

    enumerator.asked.clear();
    enumerator.capture.erase(eCommunications);
    input = ReadDefaultAudioInput(&enumerator);
    EXPECT_EQ(input.deviceId, std::optional<std::string>("{0.0.1.00000000}.{console}"));
    EXPECT_EQ(input.label, std::optional<std::string>("Micro interne"));
    // The roles are tried in this order, the second only after the first was not found.
    EXPECT_EQ(enumerator.asked, (std::vector<ERole>{eCommunications, eConsole}));

    // Every object handed out was released; the caller's enumerator is left to the caller.
    EXPECT_EQ(communications.references, 1u);
    EXPECT_EQ(console.references, 1u);
    EXPECT_EQ(console.properties.references, 1u);
    EXPECT_EQ(enumerator.references, 1u);
}

TEST(Win32DefaultAudioInput, WhatCannotBeReadIsLeftOut)
{
    FakeEnumerator enumerator;
    DefaultAudioInput input = ReadDefaultAudioInput(&enumerator);  // no capture endpoint at all
    EXPECT_FALSE(input.deviceId.has_value());
    EXPECT_FALSE(input.label.has_value());
    // A null enumerator is a valid input and gives an empty result.
    EXPECT_FALSE(ReadDefaultAudioInput(nullptr).deviceId.has_value());

    FakeDevice device;
    device.id = L"id-";
    device.id.push_back(static_cast<wchar_t>(0xDC00));  // an unpaired surrogate has no UTF-8 form
    device.properties.friendlyName.reset();               // a name that is not text
    // Only the console role has a device, so the lookups from here on go through the fallback.
    enumerator.capture = {{eConsole, &device}};
    input = ReadDefaultAudioInput(&enumerator);
    // The id is dropped as a whole: with a replacement character in it, it would name no device.
    EXPECT_FALSE(input.deviceId.has_value());
    EXPECT_FALSE(input.label.has_value());

    device.id = L"{0.0.1.00000000}.{x}";
    device.propertiesOpen = false;
    input = ReadDefaultAudioInput(&enumerator);
    // Id and label are read independently, so a property store that does not open costs only the
    // label.
    EXPECT_EQ(input.deviceId, std::optional<std::string>("{0.0.1.00000000}.{x}"));
    EXPECT_FALSE(input.label.has_value());

    device.propertiesOpen = true;
    device.properties.friendlyName = L"";
    input = ReadDefaultAudioInput(&enumerator);
    // An empty name was read successfully and stays distinct from a name that could not be read.
    EXPECT_EQ(input.label, std::optional<std::string>(""));
    // Three lookups, one of them with a refused store, and the counts are back at the test's own
    // reference.
    EXPECT_EQ(device.references, 1u);
    EXPECT_EQ(device.properties.references, 1u);
}

TEST(Win32DefaultAudioInput, SystemEnumeratorAnswersWithoutASoundDevice)
{
    // This machine may have no capture device: whatever the system has, an id read is never empty text.
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)));
    // No enumerator is passed, so the system's own is used. It is a COM object, and COM has to be
    // initialised on this thread before the call.
    const DefaultAudioInput input = ReadDefaultAudioInput();
    if (input.deviceId) {
        EXPECT_FALSE(input.deviceId->empty());
    }
    // Balances the successful CoInitializeEx above. The result holds plain strings and does not
    // depend on COM any more.
    CoUninitialize();
}
