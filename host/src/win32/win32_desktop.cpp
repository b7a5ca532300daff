/*
 * Connects the desktop channels to the clipboard, the registry, named pipes and OLE drag and drop.
 * For images, the raw clipboard blocks are copied out first and the clipboard is closed before
 * bitmaps are converted or listed files are read. Dropped paths are copied from the shell's data,
 * classified one by one and handed to a callback. System failures become empty results, flags or
 * status values. The pipe and the drop target hold system resources that are given back in a fixed
 * order.
 */
#include "win32_desktop.h"

#include "com_ref.h"
#include "wide_text.h"

#include "host_text.h"

#include <shellapi.h>
#include <wincodec.h>

#include <cstring>

namespace quorvane::host::win32 {

namespace {

// Looks only at the drive's root, so "C:\a\b.png" is judged by "C:\". Network and optical drives
// fail, as does a drive letter with nothing behind it.
bool localDrive(std::wstring_view path)
{
    if (path.size() < 3)
        return false;
    const std::wstring root(path.substr(0, 3));
    const UINT type = GetDriveTypeW(root.c_str());
    return type == DRIVE_REMOVABLE || type == DRIVE_FIXED || type == DRIVE_RAMDISK;
}

// Copies one clipboard format's data; bitmaps exactly as long as their header says, PNG only when its
// header passes.
bool readFormat(UINT format, std::size_t cap, std::vector<std::uint8_t>& out)
{
    // The caller must have the clipboard open. The handle stays the clipboard's property, so it is
    // locked, copied and unlocked but never freed.
    HANDLE handle = GetClipboardData(format);
    if (!handle)
        return false;
    // GlobalSize gives the allocated size, which can be larger than the data put in; that is why a
    // bitmap is cut to the length its header asks for.
    const SIZE_T size = GlobalSize(handle);
    if (size < 1 || size > cap)
        return false;
    const auto* data = static_cast<const std::uint8_t*>(GlobalLock(handle));
    if (!data)
        return false;
    bool copied = false;
    if (format == CF_DIB || format == CF_DIBV5) {
        const auto needed = BitmapNeededSize(data, size);
        if (needed && *needed <= size) {
            out.assign(data, data + *needed);
            copied = true;
        }
    } else if (format == RegisterClipboardFormatW(L"PNG")) {
        if (IsAcceptablePng(data, size)) {
            out.assign(data, data + size);
            copied = true;
        }
    } else {
        out.assign(data, data + size);
        copied = true;
    }
    GlobalUnlock(handle);
    return copied;
}

// Converts in two passes, the first to learn the number of units and the second to fill them.
// Bytes invalid in the system's code page fail the whole text, so a damaged name cannot turn into
// a different path. The INT_MAX bound keeps the cast to the call's int length from overflowing.
std::optional<std::u16string> ansiToWide(std::string_view narrow)
{
    if (narrow.empty() || narrow.size() > static_cast<std::size_t>(INT_MAX))
        return std::nullopt;
    const int size = static_cast<int>(narrow.size());
    const int units = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, nullptr, 0);
    if (units <= 0)
        return std::nullopt;
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    if (MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, narrow.data(), size, out.data(), units) != units)
        return std::nullopt;
    return utf16(out);
}

} // namespace

std::optional<std::vector<std::uint8_t>> ConvertBitmapToPng(const std::uint8_t* data, std::size_t length)
{
    const auto bmp = BitmapToBmpFile(data, length);
    if (!bmp || bmp->size() > 0xFFFFFFFFu)
        return std::nullopt;
    // Width and height are read from the header as little-endian 32-bit values, only after
    // BitmapToBmpFile has accepted the block. They are compared below with what the decoder finds.
    const auto width = static_cast<UINT>(static_cast<std::int32_t>(data[4] | (data[5] << 8) | (data[6] << 16) |
                                                                    (std::uint32_t(data[7]) << 24)));
    const auto signedHeight = static_cast<std::int32_t>(data[8] | (data[9] << 8) | (data[10] << 16) |
                                                        (std::uint32_t(data[11]) << 24));
    // A negative height marks a bitmap stored top row first: -480 becomes 480. Widening to 64 bits
    // first keeps the negation defined even for the smallest 32-bit value.
    const auto height = static_cast<UINT>(signedHeight < 0 ? -static_cast<std::int64_t>(signedHeight) : signedHeight);

    // This fails when the thread already belongs to the other kind of apartment; COM is usable
    // then too, so the result is only used to balance the uninitialise call below.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    std::optional<std::vector<std::uint8_t>> png;
    {
        // The inner scope releases every imaging object before CoUninitialize runs; releasing them
        // afterwards would call into COM when it may already be gone.
        ComRef<IWICImagingFactory> factory;
        ComRef<IWICStream> input;
        ComRef<IWICBitmapDecoder> decoder;
        ComRef<IWICBitmapFrameDecode> frame;
        ComRef<IWICFormatConverter> converter;
        ComRef<IWICStream> output;
        ComRef<IWICBitmapEncoder> encoder;
        ComRef<IWICBitmapFrameEncode> target;
        // The encoder writes into a block of fixed size, so a PNG larger than maxPngBytes makes a
        // write fail instead of growing memory.
        std::vector<std::uint8_t> block(maxPngBytes, 0);
        UINT frameWidth = 0, frameHeight = 0;
        WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
        auto bytes = *bmp;
        // Each step needs the object made by the one before, and the first failure stops the
        // chain. The decoded size must equal the header's. SetPixelFormat may replace the
        // requested format with another, so it is compared again before pixels are written. The
        // frame is committed before the encoder, as the encoder requires.
        const bool done =
            SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                       reinterpret_cast<void**>(factory.out()))) &&
            SUCCEEDED(factory->CreateStream(input.out())) &&
            SUCCEEDED(input->InitializeFromMemory(bytes.data(), static_cast<DWORD>(bytes.size()))) &&
            SUCCEEDED(factory->CreateDecoderFromStream(input.get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                       decoder.out())) &&
            SUCCEEDED(decoder->GetFrame(0, frame.out())) && SUCCEEDED(frame->GetSize(&frameWidth, &frameHeight)) &&
            frameWidth == width && frameHeight == height && SUCCEEDED(factory->CreateFormatConverter(converter.out())) &&
            SUCCEEDED(converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                            nullptr, 0.0, WICBitmapPaletteTypeCustom)) &&
            SUCCEEDED(factory->CreateStream(output.out())) &&
            SUCCEEDED(output->InitializeFromMemory(block.data(), static_cast<DWORD>(block.size()))) &&
            SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.out())) &&
            SUCCEEDED(encoder->Initialize(output.get(), WICBitmapEncoderNoCache)) &&
            SUCCEEDED(encoder->CreateNewFrame(target.out(), nullptr)) && SUCCEEDED(target->Initialize(nullptr)) &&
            SUCCEEDED(target->SetSize(width, height)) && SUCCEEDED(target->SetPixelFormat(&format)) &&
            IsEqualGUID(format, GUID_WICPixelFormat32bppBGRA) && SUCCEEDED(target->WriteSource(converter.get(), nullptr)) &&
            SUCCEEDED(target->Commit()) && SUCCEEDED(encoder->Commit());
        if (done) {
            // The block is longer than the image in it, so the PNG's own length is worked out and
            // the zero-filled rest left off.
            if (const auto length = EncodedPngLength(block.data(), block.size()))
                png.emplace(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(*length));
        }
    }
    if (SUCCEEDED(init))
        CoUninitialize();
    return png;
}

// The drive is judged before the path is touched, so a network path is answered without asking the
// remote machine for attributes. Only the last element is checked for being a reparse point,
// unlike in ReadImageFile. Paths without a drive letter, such as "\\server\share", count as
// missing.
DroppedObject InspectDrivePath(const std::wstring& path)
{
    if (path.size() < 3 || path[1] != L':' || path[2] != L'\\')
        return DroppedObject::missing;
    const std::wstring root = path.substr(0, 3);
    const UINT drive = GetDriveTypeW(root.c_str());
    if (drive == DRIVE_REMOTE)
        return DroppedObject::networkDrive;
    if (drive == DRIVE_UNKNOWN || drive == DRIVE_NO_ROOT_DIR)
        return DroppedObject::missing;
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return DroppedObject::missing;
    // A junction carries both the reparse and the directory attribute, so this test has to come
    // before the folder test.
    if (attributes & FILE_ATTRIBUTE_REPARSE_POINT)
        return DroppedObject::link;
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        return DroppedObject::folder;
    return DroppedObject::file;
}

std::optional<ClipboardImageItem> ReadImageFile(const std::u16string& path16)
{
    if (!IsLocalImagePathForm(path16))
        return std::nullopt;
    const std::wstring path = wide(path16);
    if (!localDrive(path))
        return std::nullopt;
    // Every level after the drive, and the file itself, must exist and be no link or junction.
    for (std::size_t i = 3; i <= path.size(); ++i) {
        // Stops only at separators and at the end: for "C:\a\b.png" the levels tested are "C:\a"
        // and then the full path.
        if (i < path.size() && path[i] != L'\\')
            continue;
        const std::wstring level = path.substr(0, i);
        const DWORD attributes = GetFileAttributesW(level.c_str());
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT))
            return std::nullopt;
    }
    // The reparse flag opens a link itself instead of its target, so if the file became a link
    // after the walk above, the attributes read from the handle still reveal it.
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::optional<ClipboardImageItem> item;
    BY_HANDLE_FILE_INFORMATION info{};
    if (GetFileInformationByHandle(file, &info) &&
        !(info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        const std::uint64_t size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        if (size >= 1 && size <= maxPngBytes) {
            std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
            DWORD read = 0;
            // A short read, for instance because the file shrank after its size was taken, yields
            // no item instead of a partial image.
            if (ReadFile(file, bytes.data(), static_cast<DWORD>(size), &read, nullptr) && read == size)
                item = ClipboardImageItem{std::move(bytes), Utf16ToUtf8(BaseName(path16))};
        }
    }
    CloseHandle(file);
    return item;
}

// Sources are tried in order: PNG, then bitmaps, then a copied file list, and the first that
// yields an image ends the search. Returns false only when the clipboard cannot be opened;
// everything else is told through the result's flags. With a limit of 0 an image is reported as
// present and truncated, but no item is read.
bool Win32ClipboardImages::readImages(std::uint32_t limit, ClipboardReadResult& result)
{
    result = ClipboardReadResult{};
    limit = std::min<std::uint32_t>(limit, maxClipboardImages);
    if (!OpenClipboard(_owner))
        return false;
    std::vector<std::vector<std::uint8_t>> bitmaps;
    std::vector<std::uint8_t> fileList;
    bool haveFileList = false;
    bool finished = false;
    {
        // Closes the clipboard on every way out of this block, early returns included. Other
        // programs cannot open it meanwhile, so the slow work waits until after the block.
        struct Closer {
            ~Closer() { CloseClipboard(); }
        } closer;
        const UINT pngFormat = RegisterClipboardFormatW(L"PNG");
        if (pngFormat != 0 && IsClipboardFormatAvailable(pngFormat)) {
            result.hasImage = true;
            if (limit == 0) {
                result.truncated = true;
                return true;
            }
            std::vector<std::uint8_t> png;
            if (readFormat(pngFormat, maxPngBytes, png) && IsAcceptablePng(png.data(), png.size())) {
                result.items.push_back(ClipboardImageItem{std::move(png), pastedPngName});
                return true;
            }
            result.rejected = true;
        }
        // Both forms are collected so that the second can be converted if the first fails.
        for (const UINT format : {UINT(CF_DIBV5), UINT(CF_DIB)}) {
            if (!IsClipboardFormatAvailable(format))
                continue;
            result.hasImage = true;
            if (limit == 0) {
                result.truncated = true;
                return true;
            }
            std::vector<std::uint8_t> bitmap;
            if (readFormat(format, maxBitmapBytes, bitmap))
                bitmaps.push_back(std::move(bitmap));
            // Set even after a successful copy, because the conversion is still to come; the loop
            // below clears it once a bitmap becomes a PNG.
            result.rejected = true;
        }
        if (IsClipboardFormatAvailable(CF_HDROP)) {
            haveFileList = readFormat(CF_HDROP, maxFileListBytes, fileList);
            if (!haveFileList) {
                result.rejected = true;
                result.hasImage = true;
            }
        }
    }
    for (const auto& bitmap : bitmaps) {
        if (auto png = ConvertBitmapToPng(bitmap.data(), bitmap.size())) {
            result.items.push_back(ClipboardImageItem{std::move(*png), pastedBitmapName});
            // Also clears a refusal left by an unusable PNG format, since the user gets the image
            // after all.
            result.rejected = false;
            finished = true;
            break;
        }
    }
    // A bitmap that could not be converted does not end the search: a file list that was copied is
    // still tried.
    if (finished || !haveFileList)
        return true;
    const auto paths = ParseDropFiles(fileList.data(), fileList.size(), &ansiToWide);
    if (!paths) {
        result.rejected = true;
        result.hasImage = true;
        return true;
    }
    for (const std::u16string& path : *paths) {
        if (!HasImageExtension(path))
            continue;
        result.hasImage = true;
        // The walk goes on after the limit only to set flags: with a limit of 2 and three readable
        // images, two items are returned and truncated is set. Files without an image extension
        // change nothing.
        if (result.items.size() >= limit) {
            result.truncated = true;
            continue;
        }
        if (auto item = ReadImageFile(path))
            result.items.push_back(std::move(*item));
        else
            result.rejected = true;
    }
    return true;
}

RunKeyStartup::RunKeyStartup(std::wstring keyPath, std::wstring valueName)
    : _keyPath(std::move(keyPath)), _valueName(std::move(valueName))
{
}

bool RunKeyStartup::isEnabled()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, _keyPath.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    DWORD type = 0;
    DWORD size = 0;
    const LSTATUS status = RegQueryValueExW(key, _valueName.c_str(), nullptr, &type, nullptr, &size);
    RegCloseKey(key);
    // The size is in bytes and includes the terminator, so an empty text takes 2 and counts as
    // disabled. The stored path is not compared with this program's.
    return status == ERROR_SUCCESS && type == REG_SZ && size > 2;
}

// The key is created if it does not exist, even when the setting is being turned off.
StartupChange RunKeyStartup::setEnabled(bool enabled)
{
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, _keyPath.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_QUERY_VALUE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return StartupChange::settingUnavailable;
    LSTATUS status = ERROR_SUCCESS;
    if (enabled) {
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(nullptr, path, MAX_PATH);
        // A length of MAX_PATH means the path was cut off, and registering it would start the
        // wrong file or none.
        if (length == 0 || length >= MAX_PATH) {
            RegCloseKey(key);
            return StartupChange::executableUnknown;
        }
        // The quotes keep a path with spaces together as one program name. The byte count covers
        // the terminator: C:\a.exe has 8 units, 10 with quotes, so (10 + 1) * 2 = 22 bytes are
        // stored.
        const std::wstring quoted = L"\"" + std::wstring(path, length) + L"\"";
        status = RegSetValueExW(key, _valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(quoted.c_str()),
                                static_cast<DWORD>((quoted.size() + 1) * sizeof(wchar_t)));
    } else {
        status = RegDeleteValueW(key, _valueName.c_str());
        // A value that is already gone is the state asked for, so disabling twice succeeds.
        if (status == ERROR_FILE_NOT_FOUND)
            status = ERROR_SUCCESS;
    }
    RegCloseKey(key);
    return status == ERROR_SUCCESS ? StartupChange::done : StartupChange::refused;
}

NamedPipeDiscordPipe::NamedPipeDiscordPipe(std::wstring prefix) : _prefix(std::move(prefix)) {}

NamedPipeDiscordPipe::~NamedPipeDiscordPipe()
{
    close();
}

// Drops any earlier connection first, so a failed attempt leaves the object closed. Index 0 with
// the default prefix gives "\\.\pipe\discord-ipc-0".
bool NamedPipeDiscordPipe::open(int index)
{
    close();
    const std::wstring name = _prefix + std::to_wstring(index);
    _pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    return _pipe != INVALID_HANDLE_VALUE;
}

// A pipe may take fewer bytes than offered, so the loop continues from what was written, in pieces
// of at most 1 MiB. Zero progress counts as failure, since it could otherwise loop forever. After
// false, part of the data may already have been sent.
bool NamedPipeDiscordPipe::write(const std::uint8_t* data, std::size_t size)
{
    std::size_t done = 0;
    while (_pipe != INVALID_HANDLE_VALUE && done < size) {
        DWORD written = 0;
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 20));
        if (!WriteFile(_pipe, data + done, chunk, &written, nullptr) || written == 0)
            return false;
        done += written;
    }
    return _pipe != INVALID_HANDLE_VALUE && done == size;
}

// Peeks without removing anything. None means the pipe is closed or broken, while 0 means it is
// open with nothing waiting. The handle is synchronous, so reading without asking here first can
// block.
std::optional<std::size_t> NamedPipeDiscordPipe::available()
{
    DWORD count = 0;
    if (_pipe == INVALID_HANDLE_VALUE || !PeekNamedPipe(_pipe, nullptr, 0, nullptr, &count, nullptr))
        return std::nullopt;
    return count;
}

// Returns what one read delivers, at most 1 MiB and possibly less than asked; 0 covers a closed
// pipe and a failed read alike.
std::size_t NamedPipeDiscordPipe::read(std::uint8_t* data, std::size_t size)
{
    DWORD got = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
    if (_pipe == INVALID_HANDLE_VALUE || !ReadFile(_pipe, data, chunk, &got, nullptr))
        return 0;
    return got;
}

void NamedPipeDiscordPipe::close()
{
    if (_pipe != INVALID_HANDLE_VALUE)
        CloseHandle(_pipe);
    // Resetting the handle makes a second close harmless, which open and the destructor count on.
    _pipe = INVALID_HANDLE_VALUE;
}

namespace {

FORMATETC fileListFormat()
{
    return FORMATETC{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
}

} // namespace

HRESULT WindowsFileDrop::Target::QueryInterface(REFIID id, void** object)
{
    if (!object)
        return E_POINTER;
    if (IsEqualIID(id, IID_IUnknown) || IsEqualIID(id, IID_IDropTarget)) {
        *object = static_cast<IDropTarget*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG WindowsFileDrop::Target::AddRef()
{
    return ++_references;
}

ULONG WindowsFileDrop::Target::Release()
{
    // The count starts at 1 for the owning WindowsFileDrop. The new value is kept in a local
    // because the member no longer exists after the delete.
    const ULONG count = --_references;
    if (count == 0)
        delete this;
    return count;
}

HRESULT WindowsFileDrop::Target::DragEnter(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    FORMATETC format = fileListFormat();
    // Only asks whether a file list is on offer, without fetching it. The answer is remembered
    // because DragOver is given no data object to ask again.
    _acceptable = data && data->QueryGetData(&format) == S_OK;
    if (effect)
        *effect = _acceptable ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT WindowsFileDrop::Target::DragOver(DWORD, POINTL, DWORD* effect)
{
    if (effect)
        *effect = _acceptable ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
}

HRESULT WindowsFileDrop::Target::DragLeave()
{
    _acceptable = false;
    return S_OK;
}

// Reports no effect until at least one path is accepted, and returns S_OK even for a refused drop,
// so the source learns the outcome from the effect alone.
HRESULT WindowsFileDrop::Target::Drop(IDataObject* data, DWORD, POINTL, DWORD* effect)
{
    if (effect)
        *effect = DROPEFFECT_NONE;
    FORMATETC format = fileListFormat();
    STGMEDIUM medium{};
    if (!data || FAILED(data->GetData(&format, &medium))) {
        _acceptable = false;
        return S_OK;
    }
    std::vector<std::u16string> entries;
    if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
        auto drop = static_cast<HDROP>(medium.hGlobal);
        // The index 0xFFFFFFFF asks for the number of files instead of a name.
        const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
        for (UINT i = 0; i < count && i < maxDropEntriesExamined; ++i) {
            const UINT length = DragQueryFileW(drop, i, nullptr, 0);
            if (length < 1 || length > maxDroppedPathUnits) {
                // An empty entry stands in for an unusable one, so the filter still sees that
                // something was dropped at that position.
                entries.emplace_back();
                continue;
            }
            // The length leaves out the terminator but the call writes it: 12 units need a buffer
            // of 13, and the resize brings the text back to 12.
            std::wstring path(length + 1, L'\0');
            const UINT got = DragQueryFileW(drop, i, path.data(), length + 1);
            path.resize(got);
            entries.push_back(utf16(path));
        }
    }
    // The names are copied by now, so the shell's data is released before paths are inspected and
    // the callback runs.
    ReleaseStgMedium(&medium);
    _acceptable = false;
    const std::vector<std::string> paths = FilterDroppedPaths(
        entries, true, [](const std::u16string& path) { return InspectDrivePath(wide(path)); });
    if (paths.empty())
        return S_OK;
    if (effect)
        *effect = DROPEFFECT_COPY;
    // The caller is OLE, and a C++ exception must not cross a COM boundary.
    try {
        if (_callback)
            _callback(paths);
    } catch (...) {
    }
    return S_OK;
}

WindowsFileDrop::WindowsFileDrop(HWND window, Callback callback) : _window(window)
{
    // RegisterDragDrop needs OLE initialised on the calling thread, so without it no target is
    // made and registered() stays false.
    _oleInitialised = SUCCEEDED(OleInitialize(nullptr));
    if (!_oleInitialised)
        return;
    _target = new Target(std::move(callback));
    _registered = _window && RegisterDragDrop(_window, _target) == S_OK;
}

// The order matters: revoking makes OLE let go of its reference, the release then gives up the
// owner's, and OLE is shut down last. This has to run on the thread that constructed the object,
// since both OLE's initialisation and the registration belong to that thread.
WindowsFileDrop::~WindowsFileDrop()
{
    if (_registered)
        RevokeDragDrop(_window);
    if (_target)
        _target->Release();
    if (_oleInitialised)
        OleUninitialize();
}

} // namespace quorvane::host::win32
