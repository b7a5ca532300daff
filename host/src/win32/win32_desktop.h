// The Windows back ends of the host's desktop channels: the clipboard's PNG, bitmap and file-list formats
// (bitmaps converted to PNG with the Windows Imaging Component), the current user's Run value, the Discord
// client's named pipes and the OLE drop target on the main view's window.
#pragma once

#include "desktop_channels.h"

#include <windows.h>
#include <ole2.h>

#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace quorvane::host::win32 {

// The bitmap (a CF_DIB or CF_DIBV5 block) as PNG bytes; none when it is refused or cannot be converted.
std::optional<std::vector<std::uint8_t>> ConvertBitmapToPng(const std::uint8_t* data, std::size_t length);

// What a path is: a plain file, a folder, a reparse point, on a network drive, or missing.
DroppedObject InspectDrivePath(const std::wstring& path);

// Reads an image file named in a copied file list (local drive, no reparse point at any level, 1 byte to
// 8 MiB); the item's name is the file's own name.
std::optional<ClipboardImageItem> ReadImageFile(const std::u16string& path);

class Win32ClipboardImages final : public ClipboardImageSource {
public:
    explicit Win32ClipboardImages(HWND owner = nullptr) : _owner(owner) {}
    void setOwner(HWND owner) { _owner = owner; }
    bool readImages(std::uint32_t limit, ClipboardReadResult& result) override;

private:
    HWND _owner;
};

// The value "Quorvane" under HKCU\Software\Microsoft\Windows\CurrentVersion\Run (tests give another key).
class RunKeyStartup final : public StartupRegistry {
public:
    explicit RunKeyStartup(std::wstring keyPath = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run",
                           std::wstring valueName = L"Quorvane");
    bool isEnabled() override;
    StartupChange setEnabled(bool enabled) override;

private:
    std::wstring _keyPath;
    std::wstring _valueName;
};

// The Discord client's pipes "\\.\pipe\discord-ipc-N" (tests give another prefix).
class NamedPipeDiscordPipe final : public DiscordPipe {
public:
    explicit NamedPipeDiscordPipe(std::wstring prefix = L"\\\\.\\pipe\\discord-ipc-");
    ~NamedPipeDiscordPipe() override;
    bool open(int index) override;
    bool isOpen() const override { return _pipe != INVALID_HANDLE_VALUE; }
    bool write(const std::uint8_t* data, std::size_t size) override;
    std::optional<std::size_t> available() override;
    std::size_t read(std::uint8_t* data, std::size_t size) override;
    void close() override;

private:
    std::wstring _prefix;
    HANDLE _pipe = INVALID_HANDLE_VALUE;
};

// The OLE drop target on the engine view's window: file lists only; the accepted paths go to the callback.
class WindowsFileDrop {
public:
    using Callback = std::function<void(const std::vector<std::string>& paths)>;

    class Target final : public IDropTarget {
    public:
        explicit Target(Callback callback) : _callback(std::move(callback)) {}
        HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void** object) override;
        ULONG STDMETHODCALLTYPE AddRef() override;
        ULONG STDMETHODCALLTYPE Release() override;
        HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL point, DWORD* effect) override;
        HRESULT STDMETHODCALLTYPE DragLeave() override;
        HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL point, DWORD* effect) override;

    private:
        std::atomic<ULONG> _references{1};
        bool _acceptable = false;
        Callback _callback;
    };

    WindowsFileDrop(HWND window, Callback callback);
    ~WindowsFileDrop();
    WindowsFileDrop(const WindowsFileDrop&) = delete;
    WindowsFileDrop& operator=(const WindowsFileDrop&) = delete;
    bool registered() const { return _registered; }
    Target* target() const { return _target; }

private:
    HWND _window;
    Target* _target = nullptr;
    bool _oleInitialised = false;
    bool _registered = false;
};

} // namespace quorvane::host::win32
