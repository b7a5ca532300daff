/*
 * Gives the game detector its view of Windows: which processes own visible windows, where their
 * programs lie, their product names and icons, and the files of the Steam installation.
 * EnumerateWindows yields process ids, ProcessImagePath turns an id into a path, and the other
 * lookups take that path. File access first passes IsSafeLocalPath, and the Steam methods that
 * open a file go through OpenVerified, which checks again on the open handle. Failures come back
 * as an empty value, nullopt or false instead of an exception or a partial result. Icon encoding
 * uses COM, which ComApartment joins and leaves for a thread.
 */
#include "game_activity_win32.h"

#include "com_ref.h"
#include "wide_text.h"

#include "clipboard_formats.h"

#include <dwmapi.h>
#include <shellapi.h>
#include <wincodec.h>
#include <winver.h>

#include <cstdio>
#include <unordered_set>

namespace quorvane::host::win32 {

namespace {

#ifndef FILE_ATTRIBUTE_RECALL_ON_OPEN
// Defined here only when the SDK headers in use do not provide the macro; the same holds for the
// next one.
constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_OPEN = 0x00040000;
#endif
#ifndef FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS
constexpr DWORD FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS = 0x00400000;
#endif
// A path level with one of these attributes is refused: a reparse point can lead elsewhere, and
// offline or recall-on-access files may have to be fetched from remote storage just to be read.
constexpr DWORD unsafeAttributes = FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_OFFLINE |
                                   FILE_ATTRIBUTE_RECALL_ON_OPEN | FILE_ATTRIBUTE_RECALL_ON_DATA_ACCESS;

// The imaging factory of Windows 8 and later, and the interface the encoder is reached through.
constexpr GUID detectorImagingFactory2 = {0x317d06e8, 0x5f24, 0x433d, {0xbd, 0xf7, 0x79, 0xce, 0x68, 0xd8, 0xab, 0xc2}};
constexpr GUID detectorImagingFactoryInterface = {
    0xec5ec8a9, 0xc395, 0x4314, {0x9c, 0x77, 0x54, 0xd7, 0xa9, 0x35, 0xff, 0x70}};

// Accepts only a letter, a colon and a backslash, so "C:\Games" passes while the drive-relative
// "C:Games" and a network path starting with two backslashes do not.
bool hasDrivePrefix(std::u16string_view path)
{
    if (path.size() < 3)
        return false;
    const char16_t d = path[0];
    return ((d >= u'a' && d <= u'z') || (d >= u'A' && d <= u'Z')) && path[1] == u':' && path[2] == u'\\';
}

// Owns a handle for one scope. Both invalid values are tested because CreateFileW reports failure
// with INVALID_HANDLE_VALUE and OpenProcess with null; copying is disabled so that a handle is not
// closed twice.
class HandleCloser {
public:
    explicit HandleCloser(HANDLE handle) : _handle(handle) {}
    ~HandleCloser()
    {
        if (_handle != INVALID_HANDLE_VALUE && _handle != nullptr)
            CloseHandle(_handle);
    }
    HandleCloser(const HandleCloser&) = delete;
    HandleCloser& operator=(const HandleCloser&) = delete;
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

// Carries the results through the EnumWindows callback. The list belongs to the caller, recorded
// holds the process ids already listed, and the two flags tell a deliberate stop at the limit from
// a real failure.
struct EnumerationState {
    detection::WindowList* out;
    std::unordered_set<std::uint32_t> recorded;
    bool truncated = false;
    bool failed = false;
};

// Returning TRUE moves on to the next window, FALSE ends the enumeration. Exceptions are caught
// here because they must not pass through the system code that calls this function.
BOOL CALLBACK recordWindow(HWND window, LPARAM context) noexcept
{
    auto& state = *reinterpret_cast<EnumerationState*>(context);
    try {
        if (!IsWindowVisible(window) || GetAncestor(window, GA_ROOT) != window)
            return TRUE;
        if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOOLWINDOW)
            return TRUE;
        // A cloaked window counts as visible to IsWindowVisible although nothing of it is on
        // screen. If the attribute cannot be read, the window is kept.
        DWORD cloaked = 0;
        if (SUCCEEDED(DwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof cloaked)) && cloaked != 0)
            return TRUE;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        // The insert comes last, so only ids that pass the other tests are remembered. A process
        // with two eligible windows gets one record: the second insert reports a duplicate and the
        // window is skipped.
        if (pid == 0 || pid == state.out->ownProcessId || pid == state.out->shellProcessId ||
            !state.recorded.insert(pid).second)
            return TRUE;
        state.out->windows.push_back(detection::WindowInfo{pid, true, true, false});
        // Stopping makes EnumWindows return FALSE, so the flag is needed for EnumerateWindows to
        // treat the full list as a success.
        if (state.out->windows.size() >= detection::maxWindowRecords) {
            state.truncated = true;
            return FALSE;
        }
        return TRUE;
    } catch (...) {
        state.failed = true;
        return FALSE;
    }
}

std::uint32_t processOf(HWND window)
{
    if (!window)
        return 0;
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

} // namespace

// ---- Path safety -----------------------------------------------------------------------------------------

bool IsSafeLocalPath(const std::u16string& path)
{
    if (path.size() < 7 || path.size() > 32767 || !hasDrivePrefix(path))
        return false;
    const std::wstring text = wide(path);
    // Asked before any attributes are read, so a mapped network drive is turned away without
    // touching its files.
    const UINT drive = GetDriveTypeW(text.substr(0, 3).c_str());
    if (drive != DRIVE_REMOVABLE && drive != DRIVE_FIXED)
        return false;
    // The loop runs one step past the text so that the last name is tested as well. For
    // "C:\Games\a.exe" it queries "C:\Games" at i = 8 and the whole path at i = 14; the root
    // itself is not queried.
    for (std::size_t i = 3; i <= text.size(); ++i) {
        if (i < text.size() && text[i] != L'\\')
            continue;
        const std::wstring level = text.substr(0, i);
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & unsafeAttributes))
            return false;
    }
    return true;
}

// Returns a handle the caller must close, or INVALID_HANDLE_VALUE. The path is checked before
// opening and again from the handle, since the file system can change between the two steps.
HANDLE OpenVerified(const std::u16string& path, DWORD access)
{
    const std::u16string normalized = detection::NormalizeLocalPath(path);
    if (normalized.empty() || !IsSafeLocalPath(normalized))
        return INVALID_HANDLE_VALUE;
    // Backup semantics allow folders to be opened too, so callers that want a file must test for a
    // directory. Opening the reparse point itself, and not its target, lets the attribute test
    // below see it.
    HANDLE file = CreateFileW(wide(normalized).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    std::wstring finalPath(4096, L'\0');
    const DWORD length = GetFinalPathNameByHandleW(file, finalPath.data(), 4096, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length excludes the terminator; when the buffer is too small it is the size
    // required. Anything outside 1 to 4095 therefore becomes an empty path, which then fails
    // verification.
    finalPath.resize(length >= 1 && length <= 4095 ? length : 0);
    // The system returns the path with this prefix, which has to go before it can be compared with
    // the normalized request.
    if (finalPath.rfind(L"\\\\?\\", 0) == 0)
        finalPath.erase(0, 4);
    BY_HANDLE_FILE_INFORMATION info{};
    const std::u16string final16 = utf16(finalPath);
    const bool verified = GetFileInformationByHandle(file, &info) && !(info.dwFileAttributes & unsafeAttributes) &&
                          GetFileType(file) == FILE_TYPE_DISK && detection::NormalizeLocalPath(final16) == normalized &&
                          IsSafeLocalPath(final16);
    if (!verified) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    return file;
}

// Needs COM on the calling thread. The icon stays the caller's; the result is a complete PNG, or
// nullopt as soon as one step fails.
std::optional<std::vector<std::uint8_t>> EncodeIconPng(HICON icon)
{
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmap> bitmap;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    UINT width = 0, height = 0;
    // The order of the tests matters: each call uses the object the previous one produced, and a
    // failure stops the chain before a null pointer is used.
    if (FAILED(CoCreateInstance(detectorImagingFactory2, nullptr, CLSCTX_INPROC_SERVER, detectorImagingFactoryInterface,
                                reinterpret_cast<void**>(factory.out()))) ||
        FAILED(factory->CreateBitmapFromHICON(icon, bitmap.out())) || FAILED(bitmap->GetSize(&width, &height)) ||
        width < 1 || width > detection::maxIconSide || height < 1 || height > detection::maxIconSide)
        return std::nullopt;
    // The stream writes into this fixed block and cannot grow it, so an image that needs more than
    // maxIconPngBytes fails to encode.
    std::vector<std::uint8_t> buffer(detection::maxIconPngBytes, 0);
    // A local copy is needed because SetPixelFormat may write back a different format that the
    // encoder supports.
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    // The frame must be committed before the encoder, which completes the file.
    const bool encoded =
        SUCCEEDED(factory->CreateStream(stream.out())) &&
        SUCCEEDED(stream->InitializeFromMemory(buffer.data(), static_cast<DWORD>(buffer.size()))) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
        SUCCEEDED(encoder->Initialize(stream.get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(frame.out(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
        SUCCEEDED(frame->WriteSource(bitmap.get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
        SUCCEEDED(encoder->Commit());
    if (!encoded)
        return std::nullopt;
    // The block is larger than the image and the encoder does not report the size here, so the
    // real length is found from the bytes and the unused tail is cut off.
    const auto length = EncodedPngLength(buffer.data(), buffer.size());
    if (!length)
        return std::nullopt;
    buffer.resize(*length);
    if (!detection::IsWellFormedPng(buffer))
        return std::nullopt;
    return buffer;
}

// ---- Steam's files ---------------------------------------------------------------------------------------

bool WindowsSteamFiles::IsRegularFile(const std::u16string& path)
{
    const HandleCloser file(OpenVerified(path, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info{};
    return file.get() != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.get(), &info) &&
           !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
}

// Tries the current user's entry, then the machine's 32-bit and 64-bit registry views, and returns
// the first root whose steamapps folder passes the path check. An unusable entry only moves the
// search on.
std::optional<std::u16string> WindowsSteamFiles::SteamRoot()
{
    struct Source {
        HKEY key;
        const wchar_t* value;
        DWORD view;
    };
    const Source sources[] = {{HKEY_CURRENT_USER, L"SteamPath", 0},
                              {HKEY_LOCAL_MACHINE, L"InstallPath", RRF_SUBKEY_WOW6432KEY},
                              {HKEY_LOCAL_MACHINE, L"InstallPath", RRF_SUBKEY_WOW6464KEY}};
    for (const Source& source : sources) {
        std::vector<wchar_t> buffer(4096, L'\0');
        // Counted in bytes: 4096 characters of two bytes. It is set again for each source because
        // the call overwrites it with the size found.
        DWORD bytes = 8192;
        if (RegGetValueW(source.key, L"Software\\Valve\\Steam", source.value, RRF_RT_REG_SZ | RRF_NOEXPAND | source.view,
                         nullptr, buffer.data(), &bytes) != ERROR_SUCCESS)
            continue;
        if (bytes % 2 != 0 || bytes < 2 || bytes > 8192)
            continue;
        // The size includes the terminator: 12 bytes are 6 units, of which 5 are text. A value
        // without a final null, or with one inside the text, is skipped.
        const std::size_t units = bytes / 2;
        if (buffer[units - 1] != L'\0' || std::wstring_view(buffer.data(), units - 1).find(L'\0') != std::wstring_view::npos)
            continue;
        const std::u16string root =
            detection::NormalizeLocalPath(utf16(std::wstring_view(buffer.data(), units - 1)));
        if (root.empty() || !IsSafeLocalPath(detection::SteamappsFolder(root)))
            continue;
        return root;
    }
    return std::nullopt;
}

// Returns the whole file or nothing. The size is taken from the open handle, a file above maximum
// is refused before memory is allocated, and a read that comes up short counts as failure.
std::optional<std::string> WindowsSteamFiles::ReadFile(const std::u16string& path, std::size_t maximum)
{
    if (maximum < 1 || maximum > detection::maxVdfBytes)
        return std::nullopt;
    const HandleCloser file(OpenVerified(path, GENERIC_READ));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info) ||
        (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) || info.nFileSizeHigh != 0 || info.nFileSizeLow > maximum)
        return std::nullopt;
    std::string content(info.nFileSizeLow, '\0');
    DWORD read = 0;
    // An empty file skips the read and gives an empty string. The leading colons select the
    // Windows function, which this method's own name would otherwise hide.
    if (!content.empty() && (!::ReadFile(file.get(), content.data(), info.nFileSizeLow, &read, nullptr) ||
                             read != info.nFileSizeLow))
        return std::nullopt;
    return content;
}

// Returns bare file names, without the folder. With more than maximum matches the result is
// nullopt and not a shortened list; for a maximum of 2, a third match ends the search. Folders
// count towards that limit although they are not listed.
std::optional<std::vector<std::u16string>> WindowsSteamFiles::ListManifests(const std::u16string& steamapps,
                                                                            std::size_t maximum)
{
    if (maximum < 1 || maximum > detection::scanFilesBudget)
        return std::nullopt;
    const std::u16string folder = detection::NormalizeLocalPath(steamapps);
    if (folder.empty() || !IsSafeLocalPath(folder))
        return std::nullopt;
    const std::wstring pattern = wide(folder) + L"\\appmanifest_*.acf";
    WIN32_FIND_DATAW entry{};
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
        // No matching file is a valid answer and gives an empty list; other errors, such as a
        // folder that cannot be read, give nullopt.
        if (GetLastError() == ERROR_FILE_NOT_FOUND)
            return std::vector<std::u16string>{};
        return std::nullopt;
    }
    std::vector<std::u16string> names;
    std::size_t count = 0;
    bool ok = true;
    do {
        if (++count > maximum) {
            ok = false;
            break;
        }
        if (!(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
            names.push_back(utf16(entry.cFileName));
    } while (FindNextFileW(search, &entry));
    // The loop ends on any error, so the code tells the normal end from a failure. It must be read
    // before FindClose, which may change it.
    if (ok && GetLastError() != ERROR_NO_MORE_FILES)
        ok = false;
    FindClose(search);
    if (!ok)
        return std::nullopt;
    return names;
}

std::optional<detection::FileStat> WindowsSteamFiles::FileStamp(const std::u16string& path)
{
    const HandleCloser file(OpenVerified(path, FILE_READ_ATTRIBUTES));
    BY_HANDLE_FILE_INFORMATION info{};
    if (file.get() == INVALID_HANDLE_VALUE || !GetFileInformationByHandle(file.get(), &info))
        return std::nullopt;
    // The halves are widened before the shift, which would otherwise lose the high part: a high
    // half of 1 and a low half of 5 give 4294967301. The write time stays in the system's own file
    // time units.
    return detection::FileStat{(std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow,
                               (std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                                   info.ftLastWriteTime.dwLowDateTime};
}

std::uint64_t WindowsSteamFiles::NowMs()
{
    // Counts from system start, so changes to the clock do not affect it; use it for intervals,
    // not as a date.
    return GetTickCount64();
}

// ---- The system ------------------------------------------------------------------------------------------

ComApartment::ComApartment() : _joined(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {}

// Only a successful join is balanced, which includes joining a thread that was already initialised
// the same way. The object must be destroyed on the thread that created it.
ComApartment::~ComApartment()
{
    if (_joined)
        CoUninitialize();
}

WindowsSystemAccess::WindowsSystemAccess() : _steam(std::make_unique<WindowsSteamFiles>()) {}

// Replaces whatever the caller's list held. The own and shell process ids must be filled in before
// the enumeration, because recordWindow uses them to leave those processes out.
bool WindowsSystemAccess::EnumerateWindows(detection::WindowList& out)
{
    out = detection::WindowList{};
    out.ownProcessId = GetCurrentProcessId();
    out.foregroundProcessId = processOf(GetForegroundWindow());
    out.shellProcessId = processOf(GetShellWindow());
    out.windows.reserve(detection::maxWindowRecords);
    EnumerationState state{&out, {}, false, false};
    const BOOL listed = EnumWindows(recordWindow, reinterpret_cast<LPARAM>(&state));
    if (state.failed)
        return false;
    return listed || state.truncated;
}

void WindowsSystemAccess::BeginScan()
{
    _steam.BeginScan();
}

std::optional<std::u16string> WindowsSystemAccess::ProcessImagePath(std::uint32_t processId)
{
    // The limited right is enough for the image path and is granted for more processes than full
    // query access.
    const HandleCloser process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, processId));
    if (!process.get())
        return std::nullopt;
    std::wstring path(32768, L'\0');
    // Goes in as the buffer's capacity and comes back as the path's length without the terminator,
    // to which the string is then cut.
    DWORD length = 32768;
    if (!QueryFullProcessImageNameW(process.get(), 0, path.data(), &length) || length < 1 || length > 32767)
        return std::nullopt;
    path.resize(length);
    return utf16(path);
}

// Reads the name from the file's version resource, trying several language entries until one holds
// usable text. An empty result means that none was found.
std::u16string WindowsSystemAccess::ProductName(const std::u16string& imagePath)
{
    if (!IsSafeLocalPath(imagePath))
        return {};
    const std::wstring path = wide(imagePath);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    if (size < 1 || size > 1048576)
        return {};
    std::vector<std::uint8_t> block(size, 0);
    if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data()))
        return {};
    struct Language {
        WORD language;
        WORD codePage;
    };
    // The file's own translations come first, at most eight of them; the two fixed pairs follow as
    // fallbacks for files whose table is absent or does not match their strings.
    std::vector<Language> candidates;
    void* translations = nullptr;
    UINT translationBytes = 0;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &translations, &translationBytes) &&
        translations && translationBytes >= sizeof(Language)) {
        const auto* list = static_cast<const Language*>(translations);
        for (UINT i = 0; i < translationBytes / sizeof(Language) && i < 8; ++i)
            candidates.push_back(list[i]);
    }
    candidates.push_back({0x0409, 1200});
    candidates.push_back({0x0409, 1252});
    for (const Language& candidate : candidates) {
        wchar_t query[64];
        // Both numbers are written as four hex digits, so the pair 0x0409 and 1200 asks for
        // "\StringFileInfo\040904b0\ProductName".
        std::swprintf(query, 64, L"\\StringFileInfo\\%04x%04x\\ProductName", candidate.language, candidate.codePage);
        void* text = nullptr;
        UINT units = 0;
        // The count includes the terminator: below 2 there is no text, and 121 allows the 120
        // characters returned at most. The text points into block, so it is copied out before the
        // block goes.
        if (!VerQueryValueW(block.data(), query, &text, &units) || !text || units < 2 || units > 121)
            continue;
        const std::wstring_view value(static_cast<const wchar_t*>(text), units);
        const std::size_t end = value.find(L'\0');
        if (end == std::wstring_view::npos)
            continue;
        return utf16(value.substr(0, std::min<std::size_t>(end, 120)));
    }
    return {};
}

// Takes the file's first icon and prefers the large one. An empty result means there was no icon
// or it could not be encoded.
std::vector<std::uint8_t> WindowsSystemAccess::IconPng(const std::u16string& imagePath)
{
    if (!IsSafeLocalPath(imagePath))
        return {};
    HICON large = nullptr, small = nullptr;
    const UINT extracted = ExtractIconExW(wide(imagePath).c_str(), 0, &large, &small, 1);
    std::vector<std::uint8_t> png;
    // UINT_MAX is the function's failure value, so a plain test for non-zero would not be enough.
    if (extracted != 0 && extracted != UINT_MAX && (large || small)) {
        if (auto encoded = EncodeIconPng(large ? large : small))
            png = std::move(*encoded);
    }
    // Extracted icons belong to the caller, so both are destroyed, including the one that was not
    // encoded.
    if (large)
        DestroyIcon(large);
    if (small)
        DestroyIcon(small);
    return png;
}

std::optional<std::uint32_t> WindowsSystemAccess::SteamAppIdFor(const std::u16string& imagePath)
{
    return _steam.ResolveSteamAppId(imagePath);
}

} // namespace quorvane::host::win32
