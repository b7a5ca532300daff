// The shell's side of the application identity and the taskbar menu: the process's AppUserModelID and
// each window's, the jump list's user tasks with their icons, and the hand-over of a menu start to the
// running instance.
#include "win32/win32_window_system.h"

#include "plugin_core.h"
#include "plugin_state.h"
#include "taskbar_identity.h"

#include <windows.h>
#include <objectarray.h>
#include <propidl.h>
#include <propsys.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wincodec.h>
#include <wincrypt.h>

#include <cstring>
#include <string>
#include <vector>

namespace paneweave::win32 {

namespace {

// {9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5 and {F29F85E0-4FF9-1068-AB91-08002B27B3D9}, 2.
const PROPERTYKEY appUserModelIdKey = {{0x9F4C2855, 0x9F79, 0x4B39, {0xA8, 0xD0, 0xE1, 0xD4, 0x2D, 0xE1, 0xD5, 0xF3}}, 5};
// The jump list takes the visible text of a task from this property of its link.
const PROPERTYKEY titleKey = {{0xF29F85E0, 0x4FF9, 0x1068, {0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9}}, 2};

// Empty until applyApplicationIdentity has chosen it; windows and the jump list must carry the
// same id for the taskbar to treat them as one application.
std::wstring applicationId;
bool identityApplied = false;
std::vector<TaskbarItem> taskbarItems;

// Gives back one COM reference at the end of its scope. A copy would release the same object
// twice, so instances are filled in place and not copied.
template <typename T>
struct Released {
    T* object = nullptr;
    ~Released()
    {
        if (object)
            object->Release();
    }
};

std::wstring wide(std::u16string_view text)
{
    // wchar_t is 16 bits wide on Windows, so copying unit by unit keeps surrogate pairs intact.
    return std::wstring(text.begin(), text.end());
}

std::wstring executablePath()
{
    std::wstring buffer(MAX_PATH, L'\0');
    while (true) {
        const DWORD length = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (length == 0)
            return {};
        // A path that does not fit is cut and the length equals the buffer size, so only a smaller
        // length proves it complete. Otherwise the buffer grows from 260 to 520, 1040 and so on.
        if (length < buffer.size()) {
            buffer.resize(length);
            return buffer;
        }
        buffer.resize(buffer.size() * 2);
    }
}

bool setStringProperty(IPropertyStore* store, const PROPERTYKEY& key, const std::wstring& text)
{
    PROPVARIANT value;
    PropVariantInit(&value);
    const std::size_t bytes = (text.size() + 1) * sizeof(wchar_t);
    // PropVariantClear frees the string with the COM allocator, so it must come from there too.
    // The size includes the terminator: three characters take 8 bytes. Committing the store is
    // left to the caller.
    auto* copy = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
    if (!copy)
        return false;
    std::memcpy(copy, text.c_str(), bytes);
    value.vt = VT_LPWSTR;
    value.pwszVal = copy;
    const bool set = SUCCEEDED(store->SetValue(key, value));
    PropVariantClear(&value);
    return set;
}

std::wstring fullPath(const std::wstring& path)
{
    wchar_t full[MAX_PATH];
    const DWORD length = GetFullPathNameW(path.c_str(), MAX_PATH, full, nullptr);
    // A length of MAX_PATH or more is the size that would have been needed, with no usable text in
    // the buffer; the path is then returned as it came.
    if (length == 0 || length >= MAX_PATH)
        return path;
    return std::wstring(full, length);
}

// A square PNG of the size from the image bytes (stretched), or none.
std::vector<uint8_t> squarePng(const std::vector<uint8_t>& bytes, UINT size)
{
    // The bytes must not be empty; WriteTaskbarIcon makes sure of that before it calls.
    std::vector<uint8_t> out;
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
    if (!memory)
        return out;
    std::memcpy(GlobalLock(memory), bytes.data(), bytes.size());
    GlobalUnlock(memory);
    Released<IStream> input;
    // TRUE hands the memory to the stream, which frees it on its last release. Only when no stream
    // was made must it be freed here.
    if (FAILED(CreateStreamOnHGlobal(memory, TRUE, &input.object))) {
        GlobalFree(memory);
        return out;
    }
    Released<IWICImagingFactory> factory;
    Released<IWICBitmapDecoder> decoder;
    Released<IWICBitmapFrameDecode> frame;
    Released<IWICBitmapScaler> scaler;
    Released<IWICFormatConverter> converter;
    Released<IStream> output;
    Released<IWICBitmapEncoder> encoder;
    Released<IWICBitmapFrameEncode> target;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // The chain stops at the first failure, so each step can rely on the objects made before it,
    // and Released gives back whatever exists by then. The first frame is scaled, converted to
    // 32-bit BGRA and pulled through both by WriteSource. The frame must be committed before the
    // encoder. COM has to be initialized on this thread, or the first step fails and the result is
    // empty.
    const bool done =
        SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   reinterpret_cast<void**>(&factory.object))) &&
        SUCCEEDED(factory.object->CreateDecoderFromStream(input.object, nullptr, WICDecodeMetadataCacheOnLoad,
                                                          &decoder.object)) &&
        SUCCEEDED(decoder.object->GetFrame(0, &frame.object)) &&
        SUCCEEDED(factory.object->CreateBitmapScaler(&scaler.object)) &&
        SUCCEEDED(scaler.object->Initialize(frame.object, size, size, WICBitmapInterpolationModeFant)) &&
        SUCCEEDED(factory.object->CreateFormatConverter(&converter.object)) &&
        SUCCEEDED(converter.object->Initialize(scaler.object, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                               nullptr, 0.0, WICBitmapPaletteTypeCustom)) &&
        SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, &output.object)) &&
        SUCCEEDED(factory.object->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder.object)) &&
        SUCCEEDED(encoder.object->Initialize(output.object, WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder.object->CreateNewFrame(&target.object, nullptr)) &&
        SUCCEEDED(target.object->Initialize(nullptr)) && SUCCEEDED(target.object->SetSize(size, size)) &&
        SUCCEEDED(target.object->SetPixelFormat(&format)) &&
        SUCCEEDED(target.object->WriteSource(converter.object, nullptr)) && SUCCEEDED(target.object->Commit()) &&
        SUCCEEDED(encoder.object->Commit());
    if (!done)
        return out;
    STATSTG stat{};
    // Read takes a 32-bit count, so a larger stream is refused before its size is narrowed.
    if (FAILED(output.object->Stat(&stat, STATFLAG_NONAME)) || stat.cbSize.QuadPart < 1 ||
        stat.cbSize.QuadPart > 0xFFFFFFFEull)
        return out;
    // Encoding leaves the stream positioned after the data; reading has to begin at the start
    // again.
    LARGE_INTEGER start{};
    output.object->Seek(start, STREAM_SEEK_SET, nullptr);
    out.resize(static_cast<std::size_t>(stat.cbSize.QuadPart));
    ULONG read = 0;
    if (FAILED(output.object->Read(out.data(), static_cast<ULONG>(out.size()), &read)) || read != out.size())
        out.clear();
    return out;
}

} // namespace

// The item's icon file "menu_<id>.ico" in the temporary folder's "paneweave_taskbar_icons"; empty when it
// cannot be made.
std::wstring WriteTaskbarIcon(int32_t id, const std::string& base64)
{
    DWORD length = 0;
    // The first call has no buffer and only asks for the decoded size; the second one decodes.
    // Text that is empty or not Base64 gives no icon.
    if (base64.empty() || !CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64,
                                                nullptr, &length, nullptr, nullptr) ||
        length == 0)
        return {};
    std::vector<uint8_t> bytes(length);
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()), CRYPT_STRING_BASE64, bytes.data(),
                              &length, nullptr, nullptr) ||
        length == 0)
        return {};
    bytes.resize(length);
    wchar_t temp[MAX_PATH];
    const DWORD tempLength = GetTempPathW(MAX_PATH, temp);
    if (tempLength == 0 || tempLength >= MAX_PATH)
        return {};
    // GetTempPathW ends its result with a backslash, so the folder name follows directly.
    const std::wstring folder = std::wstring(temp, tempLength) + L"paneweave_taskbar_icons";
    // The result is ignored because the folder usually exists already; if it could not be made,
    // creating the file fails below.
    SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
    const std::wstring file = folder + L"\\menu_" + std::to_wstring(id) + L".ico";
    std::vector<std::pair<int, std::vector<uint8_t>>> images;
    for (const int size : {16, 32}) {
        std::vector<uint8_t> png = squarePng(bytes, static_cast<UINT>(size));
        // A size that cannot be made is left out, and one image is enough for an icon file.
        if (!png.empty())
            images.emplace_back(size, std::move(png));
    }
    if (images.empty())
        return {};
    const std::vector<uint8_t> ico = BuildIcoFile(images);
    // The name depends on the id alone, so a new icon for the same item overwrites the earlier
    // file.
    HANDLE handle = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return {};
    DWORD written = 0;
    // A short write counts as a failure, so the path of a truncated icon is not returned.
    const bool ok = WriteFile(handle, ico.data(), static_cast<DWORD>(ico.size()), &written, nullptr) &&
                    written == ico.size();
    CloseHandle(handle);
    return ok ? fullPath(file) : std::wstring();
}

const std::wstring& Win32Shell::applicationIdForTests()
{
    return applicationId;
}

// Settles the id once per process. An explicit id that the process already has wins; otherwise one
// is derived from the path of the executable. Later calls return at once, so every entry point can
// call this first.
void Win32Shell::applyApplicationIdentity()
{
    if (identityApplied)
        return;
    if (applicationId.empty()) {
        PWSTR explicitId = nullptr;
        if (SUCCEEDED(GetCurrentProcessExplicitAppUserModelID(&explicitId)) && explicitId && *explicitId)
            applicationId = explicitId;
        if (explicitId)
            CoTaskMemFree(explicitId);
        if (applicationId.empty()) {
            const std::wstring path = executablePath();
            applicationId = wide(ApplicationIdFromExecutablePath(std::u16string(path.begin(), path.end())));
        }
    }
    SetCurrentProcessExplicitAppUserModelID(applicationId.c_str());
    identityApplied = true;
}

void Win32Shell::stampWindowIdentity(NativeWindow window)
{
    // Must come first, since it fills the id that is written to the window.
    applyApplicationIdentity();
    if (!window || applicationId.empty())
        return;
    Released<IPropertyStore> store;
    if (FAILED(SHGetPropertyStoreForWindow(static_cast<HWND>(window), IID_IPropertyStore,
                                           reinterpret_cast<void**>(&store.object))))
        return;
    setStringProperty(store.object, appUserModelIdKey, applicationId);
}

// Rebuilds the whole menu from the given items. An item that cannot be made is skipped, while a
// failure of the list itself gives false.
bool Win32Shell::updateTaskbarMenu(const Value& items)
{
    applyApplicationIdentity();
    taskbarItems = ReadTaskbarItems(items);
    const std::wstring exe = executablePath();
    if (exe.empty())
        return false;
    // Sized once for all items, so the elements are never moved. Skipped items leave empty slots
    // at the end, and only the first made entries are used.
    std::vector<Released<IShellLinkW>> links(taskbarItems.size());
    std::size_t made = 0;
    for (const TaskbarItem& item : taskbarItems) {
        const std::wstring title = toUtf16(item.title);
        if (title.empty())
            continue;  // a title that is not valid UTF-8 leaves its item out
        IShellLinkW* link = nullptr;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(&link))))
            continue;
        // Stored before anything else is done with it, so the link is released whichever way the
        // function ends.
        links[made++].object = link;
        const auto slash = exe.find_last_of(L"\\/");
        // Cut before the last separator: C:\App\run.exe gives C:\App.
        if (slash != std::wstring::npos)
            link->SetWorkingDirectory(exe.substr(0, slash).c_str());
        link->SetPath(exe.c_str());
        // A click starts the executable with this argument, from which forwardTaskbarSelection in
        // the new process reads the item's id.
        link->SetArguments(wide(TaskbarSwitchArgument(item.id)).c_str());
        link->SetDescription(title.c_str());
        link->SetShowCmd(SW_SHOWNORMAL);
        const std::wstring icon = WriteTaskbarIcon(item.id, item.icon);
        // Without an icon file the link keeps its default icon, that of the executable.
        if (!icon.empty())
            link->SetIconLocation(fullPath(icon).c_str(), 0);
        Released<IPropertyStore> store;
        if (SUCCEEDED(link->QueryInterface(IID_IPropertyStore, reinterpret_cast<void**>(&store.object)))) {
            // The title reaches the link only with the Commit that follows.
            setStringProperty(store.object, titleKey, title);
            store.object->Commit();
        }
    }
    Released<ICustomDestinationList> list;
    if (FAILED(CoCreateInstance(CLSID_DestinationList, nullptr, CLSCTX_INPROC_SERVER, IID_ICustomDestinationList,
                                reinterpret_cast<void**>(&list.object))))
        return false;
    // Has to be set before BeginList, which opens the list of that application.
    if (!applicationId.empty())
        list.object->SetAppID(applicationId.c_str());
    UINT slots = 0;
    Released<IObjectArray> removed;
    if (FAILED(list.object->BeginList(&slots, IID_IObjectArray, reinterpret_cast<void**>(&removed.object))))
        return false;
    // No links means the menu is to disappear: the existing list is deleted, null standing for the
    // process's own id, and the commit closes what BeginList opened.
    if (made == 0) {
        list.object->DeleteList(nullptr);
        return SUCCEEDED(list.object->CommitList());
    }
    Released<IObjectCollection> collection;
    if (FAILED(CoCreateInstance(CLSID_EnumerableObjectCollection, nullptr, CLSCTX_INPROC_SERVER, IID_IObjectCollection,
                                reinterpret_cast<void**>(&collection.object)))) {
        // Ends the update begun by BeginList and leaves the earlier menu in place.
        list.object->AbortList();
        return false;
    }
    // The collection takes its own reference to each link, so the ones in the vector can be
    // released as usual.
    for (std::size_t i = 0; i < made; ++i)
        collection.object->AddObject(links[i].object);
    Released<IObjectArray> tasks;
    if (FAILED(collection.object->QueryInterface(IID_IObjectArray, reinterpret_cast<void**>(&tasks.object))) ||
        FAILED(list.object->AddUserTasks(tasks.object))) {
        list.object->AbortList();
        return false;
    }
    // Nothing changes in the taskbar until this commit.
    return SUCCEEDED(list.object->CommitList());
}

// True means the selection was delivered to a window of another process. False means this process
// has to carry on, because it was not started from the menu, the command line could not be split,
// or no such window was found.
bool Win32Shell::forwardTaskbarSelection()
{
    applyApplicationIdentity();
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(GetCommandLineW(), &count);
    if (!argv)
        return false;
    std::vector<std::u16string> arguments;
    for (int i = 0; i < count; ++i)
        arguments.emplace_back(argv[i], argv[i] + wcslen(argv[i]));
    // The strings and the pointer array are one block, so all arguments are copied before it is
    // freed.
    LocalFree(argv);
    const std::optional<int32_t> id = TaskbarSelectionFromArguments(arguments);
    if (!id)
        return false;
    struct Search {
        HWND runner = nullptr;
        HWND host = nullptr;
    } search;
    // EnumWindows returns only after the last callback, so the callback may write to the local
    // search through its address.
    EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto* found = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            // Windows of this process are passed over, or the selection could be sent back to its
            // sender.
            if (process == GetCurrentProcessId() || !IsWindow(window))
                return TRUE;
            wchar_t name[256] = {};
            GetClassNameW(window, name, 256);
            // A runner window ends the search at once. The first host window is only remembered,
            // because a runner may still follow and is preferred.
            if (std::wstring(name) == L"RUNNER_WIN32_WINDOW") {
                found->runner = window;
                return FALSE;
            }
            if (!found->host && std::wstring(name) == L"PANEWEAVE_HOST_WINDOW")
                found->host = window;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    HWND target = search.runner ? search.runner : search.host;
    if (!target) {
        // With no window to send to, the id is kept in the state of this process.
        state().pendingSelection = *id;
        return false;
    }
    // Waits until the receiver has handled the message. Going through uint32_t keeps a negative id
    // to 32 bits: -1 is sent as 0xFFFFFFFF, without sign extension on 64-bit Windows.
    SendMessageW(target, selectionMessage(), static_cast<WPARAM>(static_cast<uint32_t>(*id)), 0);
    return true;
}

} // namespace paneweave::win32
