/*
 * Wraps a Windows module handle: open converts the UTF-8 name and loads the module, symbol looks
 * up exports, and the destructor releases it.
 */
#include "quorvane_engine/shared_library.h"

#include <windows.h>

#include <vector>

namespace quorvane::engine {

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& name)
{
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(),
                                           static_cast<int>(name.size()), nullptr, 0);
    // An empty name ends here too, because the conversion fails for a zero length.
    if (length <= 0)
        return nullptr;
    // The length excludes a terminator, so one extra element supplies it for LoadLibraryW.
    std::vector<wchar_t> wide(static_cast<size_t>(length) + 1, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, name.data(), static_cast<int>(name.size()), wide.data(),
                        length);
    HMODULE module = LoadLibraryW(wide.data());
    if (!module)
        return nullptr;
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(module));
}

SharedLibrary::~SharedLibrary()
{
    // Gives back the reference taken by LoadLibraryW; addresses from symbol must not be used after
    // this.
    FreeLibrary(static_cast<HMODULE>(_handle));
}

void* SharedLibrary::symbol(const std::string& name) const
{
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(_handle), name.c_str()));
}

} // namespace quorvane::engine
