/*
 * Loads a shared library at run time, looks up its symbols and closes it together with the object.
 */
#include "quorvane_engine/shared_library.h"

#include <dlfcn.h>

namespace quorvane::engine {

std::unique_ptr<SharedLibrary> SharedLibrary::open(const std::string& name)
{
    // RTLD_NOW resolves undefined functions here, so a missing one fails the open instead of a
    // later call.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return nullptr;
    return std::unique_ptr<SharedLibrary>(new SharedLibrary(handle));
}

SharedLibrary::~SharedLibrary()
{
    dlclose(_handle);
}

void* SharedLibrary::symbol(const std::string& name) const
{
    return dlsym(_handle, name.c_str());
}

} // namespace quorvane::engine
