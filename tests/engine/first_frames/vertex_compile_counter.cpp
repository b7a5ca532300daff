// Loaded before the software GL driver (LD_PRELOAD) by the first-frames test: counts the vertex programs the
// driver compiles, each looked up once in LLVM's JIT by its function, and writes the count to the file named
// by QV_VERTEX_COMPILATIONS_OUT after each one.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" void* LLVMGetPointerToGlobal(void* engine, void* global)
{
    using Lookup = void* (*)(void*, void*);
    using Name = const char* (*)(void*);
    static const auto real = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "LLVMGetPointerToGlobal"));
    static const auto nameOf = reinterpret_cast<Name>(dlsym(RTLD_DEFAULT, "LLVMGetValueName"));
    static int compiled = 0;
    const char* name = nameOf ? nameOf(global) : nullptr;
    if (name && std::strncmp(name, "draw_llvm_vs_variant", 20) == 0) {
        ++compiled;
        if (const char* path = std::getenv("QV_VERTEX_COMPILATIONS_OUT")) {
            if (std::FILE* out = std::fopen(path, "w")) {
                std::fprintf(out, "%d\n", compiled);
                std::fclose(out);
            }
        }
    }
    return real ? real(engine, global) : nullptr;
}
