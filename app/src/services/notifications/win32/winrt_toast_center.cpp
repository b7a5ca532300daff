// The system's toasts through the Windows Runtime: the program registers its identity under HKCU (an
// unpackaged program has no manifest to carry it), takes a toast notifier for its AppUserModelID and hands it
// one XML document per toast. The runtime's entry points are looked up in combase.dll at run time and the
// few interfaces called are declared here from their published IIDs and method order, so a system without
// them (before Windows 8, Wine) refuses cleanly instead of failing to load the program.
#include "l10n/translation_key.h"
#include "services/notifications/windows_toast.h"

#include <windows.h>

#include <hstring.h>
#include <inspectable.h>

#include <cstdio>
#include <string>

namespace {

// Windows.UI.Notifications.IToastNotifier: only its first method is called.
struct WinrtToastNotifierAbi : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Show(IInspectable* notification) = 0;
};

// Windows.UI.Notifications.IToastNotificationManagerStatics.
struct WinrtToastManagerStaticsAbi : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifier(WinrtToastNotifierAbi** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING applicationId, WinrtToastNotifierAbi** result) = 0;
};

// Windows.UI.Notifications.IToastNotificationFactory: the content is an IXmlDocument.
struct WinrtToastFactoryAbi : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IInspectable* content, IInspectable** result) = 0;
};

// Windows.Data.Xml.Dom.IXmlDocumentIO: only its first method is called.
struct WinrtXmlDocumentIoAbi : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE LoadXml(HSTRING xml) = 0;
};

constexpr IID kToastManagerStaticsIid = {0x50ac103f, 0xd235, 0x4598, {0xbb, 0xef, 0x98, 0xfe, 0x4d, 0x1a, 0x3a, 0xd4}};
constexpr IID kToastFactoryIid = {0x04124b20, 0x82c6, 0x4229, {0xb1, 0x09, 0xfd, 0x9e, 0xd4, 0x66, 0x2b, 0x53}};
constexpr IID kXmlDocumentIid = {0xf7f3a506, 0x1e87, 0x42d6, {0xbc, 0xfb, 0xb8, 0xc8, 0x09, 0xfa, 0x54, 0x94}};
constexpr IID kXmlDocumentIoIid = {0x6cd0e74e, 0xee65, 0x4489, {0x9e, 0xbf, 0xca, 0x43, 0xe8, 0x7b, 0xa6, 0x37}};

constexpr int kRoInitMultithreaded = 1;

using RoInitializeFn = HRESULT(WINAPI*)(int);
using RoGetActivationFactoryFn = HRESULT(WINAPI*)(HSTRING, REFIID, void**);
using RoActivateInstanceFn = HRESULT(WINAPI*)(HSTRING, IInspectable**);
using WindowsCreateStringFn = HRESULT(WINAPI*)(LPCWSTR, UINT32, HSTRING*);
using WindowsDeleteStringFn = HRESULT(WINAPI*)(HSTRING);

std::wstring winrtToastWide(const std::string& text)
{
    if (text.empty())
        return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string winrtToastFailure(const char* step, HRESULT result)
{
    char text[96];
    std::snprintf(text, sizeof text, "%s failed (0x%08lX)", step, static_cast<unsigned long>(result));
    return text;
}

// One reference to a runtime object, released when it goes.
template<class T>
struct WinrtToastRef
{
    T* p = nullptr;
    WinrtToastRef() = default;
    WinrtToastRef(const WinrtToastRef&) = delete;
    WinrtToastRef& operator=(const WinrtToastRef&) = delete;
    ~WinrtToastRef() { reset(); }
    void reset()
    {
        if (p)
            p->Release();
        p = nullptr;
    }
    void** out() { return reinterpret_cast<void**>(&p); }
};

class WinrtToastCenter final : public WindowsToastCenter
{
public:
    WinrtToastCenter()
    {
        _combase = LoadLibraryExW(L"combase.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        if (!_combase)
            return;
        const auto find = [this](const char* name) { return reinterpret_cast<void*>(GetProcAddress(_combase, name)); };
        _roInitialize = reinterpret_cast<RoInitializeFn>(find("RoInitialize"));
        _getFactory = reinterpret_cast<RoGetActivationFactoryFn>(find("RoGetActivationFactory"));
        _activate = reinterpret_cast<RoActivateInstanceFn>(find("RoActivateInstance"));
        _createString = reinterpret_cast<WindowsCreateStringFn>(find("WindowsCreateString"));
        _deleteString = reinterpret_cast<WindowsDeleteStringFn>(find("WindowsDeleteString"));
    }

    ~WinrtToastCenter() override
    {
        _notifier.reset();
        // The library stays loaded: the runtime may still hold objects it made.
    }

    bool initialize(const WindowsToastIdentity& identity) override
    {
        _notifier.reset();
        if (!_roInitialize || !_getFactory || !_activate || !_createString || !_deleteString)
            return false;
        if (identity.appUserModelId.empty() || !isBracedGuid(identity.activatorGuid))
            return false;
        // The UI thread is usually a single-threaded apartment already: the runtime is then usable as it is.
        const HRESULT apartment = _roInitialize(kRoInitMultithreaded);
        if (FAILED(apartment) && apartment != RPC_E_CHANGED_MODE)
            return false;
        if (!registerProgram(identity))
            return false;
        WinrtToastRef<WinrtToastManagerStaticsAbi> manager;
        if (!factory(L"Windows.UI.Notifications.ToastNotificationManager", kToastManagerStaticsIid, manager.out()))
            return false;
        HSTRING id = string(winrtToastWide(identity.appUserModelId));
        const HRESULT made = id ? manager.p->CreateToastNotifierWithId(id, &_notifier.p) : E_OUTOFMEMORY;
        _deleteString(id);
        if (FAILED(made) || !_notifier.p) {
            _notifier.reset();
            return false;
        }
        return true;
    }

    std::string show(const WindowsToastContent& content) override
    {
        // A developer's text: a refused toast is dropped, never shown to the member.
        if (!_notifier.p)
            return QV_AS_WRITTEN("the toast notifier is not initialised");
        WinrtToastRef<IInspectable> document;
        HSTRING documentClass = string(L"Windows.Data.Xml.Dom.XmlDocument");
        HRESULT result = documentClass ? _activate(documentClass, &document.p) : E_OUTOFMEMORY;
        _deleteString(documentClass);
        if (FAILED(result))
            return winrtToastFailure("XmlDocument", result);
        WinrtToastRef<WinrtXmlDocumentIoAbi> io;
        result = document.p->QueryInterface(kXmlDocumentIoIid, io.out());
        if (FAILED(result))
            return winrtToastFailure("IXmlDocumentIO", result);
        HSTRING xml = string(winrtToastWide(windowsToastXml(content)));
        result = xml ? io.p->LoadXml(xml) : E_OUTOFMEMORY;
        _deleteString(xml);
        if (FAILED(result))
            return winrtToastFailure("LoadXml", result);
        WinrtToastRef<IInspectable> xmlDocument;
        result = document.p->QueryInterface(kXmlDocumentIid, xmlDocument.out());
        if (FAILED(result))
            return winrtToastFailure("IXmlDocument", result);
        WinrtToastRef<WinrtToastFactoryAbi> toasts;
        if (!factory(L"Windows.UI.Notifications.ToastNotification", kToastFactoryIid, toasts.out()))
            return "the toast factory is unavailable";
        WinrtToastRef<IInspectable> toast;
        result = toasts.p->CreateToastNotification(xmlDocument.p, &toast.p);
        if (FAILED(result))
            return winrtToastFailure("CreateToastNotification", result);
        result = _notifier.p->Show(toast.p);
        if (FAILED(result))
            return winrtToastFailure("Show", result);
        return {};
    }

private:
    // Null when the runtime could not make the string (every text given here is non-empty).
    HSTRING string(const std::wstring& text) const
    {
        HSTRING made = nullptr;
        if (FAILED(_createString(text.c_str(), static_cast<UINT32>(text.size()), &made)))
            return nullptr;
        return made;
    }

    bool factory(const wchar_t* runtimeClass, const IID& iid, void** out) const
    {
        HSTRING name = string(runtimeClass);
        if (!name)
            return false;
        const HRESULT result = _getFactory(name, iid, out);
        _deleteString(name);
        return SUCCEEDED(result) && *out;
    }

    // HKCU\Software\Classes\AppUserModelId\<id>: the name and picture the shell shows with the toasts, and
    // the activator's class id.
    static bool registerProgram(const WindowsToastIdentity& identity)
    {
        const std::wstring path = L"Software\\Classes\\AppUserModelId\\" + winrtToastWide(identity.appUserModelId);
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
            != ERROR_SUCCESS)
            return false;
        const auto set = [key](const wchar_t* name, const std::string& value) {
            const std::wstring wide = winrtToastWide(value);
            return RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(wide.c_str()),
                                  static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t)))
                == ERROR_SUCCESS;
        };
        bool written = set(L"DisplayName", identity.appName) && set(L"CustomActivator", identity.activatorGuid);
        if (written && identity.iconPath)
            written = set(L"IconUri", *identity.iconPath);
        else if (written)
            RegDeleteValueW(key, L"IconUri");
        RegCloseKey(key);
        return written;
    }

    HMODULE _combase = nullptr;
    RoInitializeFn _roInitialize = nullptr;
    RoGetActivationFactoryFn _getFactory = nullptr;
    RoActivateInstanceFn _activate = nullptr;
    WindowsCreateStringFn _createString = nullptr;
    WindowsDeleteStringFn _deleteString = nullptr;
    WinrtToastRef<WinrtToastNotifierAbi> _notifier;
};

} // namespace

std::unique_ptr<WindowsToastCenter> WindowsToastCenter::platform()
{
    return std::make_unique<WinrtToastCenter>();
}
