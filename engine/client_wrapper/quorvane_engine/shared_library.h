// A shared library opened by file name or path, and its exported functions looked up by name. Opening a
// library already loaded in the process yields that same library.
#pragma once

#include <memory>
#include <string>

namespace quorvane::engine {

class SharedLibrary {
public:
    // Null when the library cannot be opened. The name is UTF-8.
    static std::unique_ptr<SharedLibrary> open(const std::string& name);
    ~SharedLibrary();
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // The address of an exported symbol, or null.
    void* symbol(const std::string& name) const;
    template <typename Function>
    Function function(const std::string& name) const
    {
        return reinterpret_cast<Function>(symbol(name));
    }

private:
    explicit SharedLibrary(void* handle) : _handle(handle) {}
    void* _handle;
};

} // namespace quorvane::engine
