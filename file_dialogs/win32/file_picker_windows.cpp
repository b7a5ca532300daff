/*
 * Drives the shell's COM file dialogs from a platform-neutral request and turns their outcome into
 * a DialogAnswer. RunFileDialog does the work on the calling thread: it checks the arguments,
 * enters a COM apartment, configures and shows the dialog, then collects the paths. ShowFileDialog
 * wraps it in a thread and waits for it. Text is UTF-8 outside and UTF-16 towards the shell,
 * converted on the way in and out.
 */
#include "file_picker_windows.h"

#include <shobjidl.h>

#include <stdexcept>
#include <thread>

namespace qv::files::win32 {

namespace {

// The first call measures and the second converts. The length is passed explicitly, so no
// terminator is counted. Invalid UTF-8 makes the measuring call return 0 and gives an empty
// string.
std::wstring wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int units = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                                          nullptr, 0);
    if (units <= 0)
        return {};
    std::wstring out(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()), out.data(), units);
    return out;
}

std::string narrow(const wchar_t* text)
{
    // A length of -1 means zero-terminated text, and the count then includes the terminator: "abc"
    // measures 4 bytes and is cut back to 3. A count of 1 is empty text, 0 a failure.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    if (bytes <= 1)
        return {};
    std::string out(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), bytes, nullptr, nullptr);
    out.resize(static_cast<std::size_t>(bytes - 1));
    return out;
}

// Holds one COM reference and releases it at scope end. The pointer stays null when the call meant
// to fill it fails, and then nothing is released.
template <typename T>
struct Released {
    T* object = nullptr;
    ~Released()
    {
        if (object)
            object->Release();
    }
};

} // namespace

DWORD DialogOptions(const DialogRequest& request, DWORD current)
{
    // The new flags are added to those the dialog already has, so its defaults stay in force.
    DWORD options = current | FOS_NOCHANGEDIR | FOS_FORCEFILESYSTEM;
    if (request.save)
        return options | FOS_OVERWRITEPROMPT;
    options |= FOS_FILEMUSTEXIST;
    if (request.allowMultiple)
        options |= FOS_ALLOWMULTISELECT;
    return options;
}

DialogAnswer RunFileDialog(const DialogRequest& request)
{
    DialogAnswer answer;
    // Arguments first: a refused one ends the call with its error, before anything is shown.
    std::vector<FilterSpec> specs;
    std::optional<std::string> extension;
    try {
        // A save ignores the requested type and its extensions and always offers all files, so a
        // custom type can't be refused there.
        specs = fileTypeFilterSpecs(request.save ? FileType::any : request.type, request.allowedExtensions);
        if (request.save && request.fileName)
            validateFileName(*request.fileName);
        extension = resolveDefaultExtension(request.save ? request.fileName : std::nullopt);
    } catch (const std::invalid_argument& error) {
        answer.argumentError = error.what();
        return answer;
    }

    // S_FALSE, for a thread that already entered this kind of apartment, counts as success and
    // also needs the closing CoUninitialize. After a failure there is nothing to undo, hence the
    // early return.
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    if (FAILED(init)) {
        answer.error = static_cast<long>(init);
        return answer;
    }
    HRESULT result = S_OK;
    {
        // This block exists so that every COM object in it is released before CoUninitialize runs.
        Released<IFileDialog> dialog;
        result = CoCreateInstance(request.save ? CLSID_FileSaveDialog : CLSID_FileOpenDialog, nullptr,
                                  CLSCTX_INPROC_SERVER, request.save ? IID_IFileSaveDialog : IID_IFileOpenDialog,
                                  reinterpret_cast<void**>(&dialog.object));
        DWORD options = 0;
        // From here each step runs only if the previous ones succeeded. A failed creation
        // therefore never leads to a call through a null pointer, and the first failing HRESULT is
        // the one reported.
        if (SUCCEEDED(result))
            result = dialog.object->GetOptions(&options);
        if (SUCCEEDED(result))
            result = dialog.object->SetOptions(DialogOptions(request, options));
        const std::wstring title = wide(request.title.value_or(request.save ? defaultSaveTitle : defaultOpenTitle));
        if (SUCCEEDED(result))
            result = dialog.object->SetTitle(title.c_str());
        std::vector<std::wstring> names, patterns;
        std::vector<COMDLG_FILTERSPEC> filters;
        for (const FilterSpec& spec : specs) {
            names.push_back(wide(spec.name));
            patterns.push_back(wide(spec.pattern));
        }
        // The filters only point into the strings, so both vectors must be complete first: growing
        // them could move short strings and leave earlier pointers dangling.
        for (std::size_t i = 0; i < specs.size(); ++i)
            filters.push_back(COMDLG_FILTERSPEC{names[i].c_str(), patterns[i].c_str()});
        if (SUCCEEDED(result))
            result = dialog.object->SetFileTypes(static_cast<UINT>(filters.size()), filters.data());
        if (SUCCEEDED(result) && request.save && request.fileName) {
            const std::wstring name = wide(*request.fileName);
            result = dialog.object->SetFileName(name.c_str());
        }
        // For a proposed "report.pdf" this passes "pdf", which the dialog appends when the user
        // types a name without an extension.
        if (SUCCEEDED(result) && extension) {
            const std::wstring suffix = wide(*extension);
            result = dialog.object->SetDefaultExtension(suffix.c_str());
        }
        if (SUCCEEDED(result))
            result = dialog.object->Show(nullptr);
        // The shell reports a cancel as a failing HRESULT. Resetting it to S_OK keeps the check at
        // the end from turning it into an error.
        if (result == HRESULT_FROM_WIN32(ERROR_CANCELLED)) {
            answer.cancelled = true;
            result = S_OK;
        } else if (SUCCEEDED(result) && request.save) {
            Released<IShellItem> item;
            result = dialog.object->GetResult(&item.object);
            PWSTR path = nullptr;
            if (SUCCEEDED(result))
                result = item.object->GetDisplayName(SIGDN_FILESYSPATH, &path);
            if (SUCCEEDED(result)) {
                answer.paths.push_back(narrow(path));
                // The shell allocates the path and the caller must free it, once narrow has copied
                // it.
                CoTaskMemFree(path);
            }
        } else if (SUCCEEDED(result)) {
            Released<IShellItemArray> items;
            // GetResults exists only on the open interface. The cast holds because this branch is
            // reached only without save, when the object was created as IFileOpenDialog.
            result = static_cast<IFileOpenDialog*>(dialog.object)->GetResults(&items.object);
            DWORD count = 0;
            if (SUCCEEDED(result))
                result = items.object->GetCount(&count);
            for (DWORD i = 0; SUCCEEDED(result) && i < count; ++i) {
                Released<IShellItem> item;
                PWSTR path = nullptr;
                result = items.object->GetItemAt(i, &item.object);
                if (SUCCEEDED(result))
                    result = item.object->GetDisplayName(SIGDN_FILESYSPATH, &path);
                if (SUCCEEDED(result)) {
                    answer.paths.push_back(narrow(path));
                    CoTaskMemFree(path);
                }
            }
        }
    }
    CoUninitialize();
    if (FAILED(result)) {
        // A selection is all or nothing: if the third of five items fails, the two paths already
        // collected are dropped.
        answer.paths.clear();
        answer.error = static_cast<long>(result);
    }
    return answer;
}

DialogAnswer ShowFileDialog(const DialogRequest& request)
{
    DialogAnswer answer;
    // The lambda may use the caller's request and answer by reference because join returns before
    // either goes away. The calling thread is blocked until then.
    std::thread dialog([&] {
        try {
            answer = RunFileDialog(request);
        } catch (...) {
            answer = DialogAnswer{};
            answer.error = static_cast<long>(E_UNEXPECTED);
        }
    });
    dialog.join();
    return answer;
}

} // namespace qv::files::win32
