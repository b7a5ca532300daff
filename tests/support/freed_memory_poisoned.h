#pragma once
// A test of a read after free must not depend on what the freed bytes still hold: inFreshProcessWithFreedMemoryPoisoned
// runs the body in the test executable started again (see fresh_process.h) with glibc's allocator filling every
// block it frees at once, its per-thread cache of freed blocks off. A freed object read as a pointer then leads
// nowhere and the read crashes. The allocator reads these settings when a process starts.
#include "support/fresh_process.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

namespace qv::test {

inline void inFreshProcessWithFreedMemoryPoisoned(const std::function<void()>& body)
{
    const char* current = std::getenv("GLIBC_TUNABLES");
    const std::optional<std::string> former = current ? std::optional<std::string>(current) : std::nullopt;
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.tcache_count=0:glibc.malloc.perturb=165", 1);
    inFreshProcess(body);
    if (former)
        ::setenv("GLIBC_TUNABLES", former->c_str(), 1);
    else
        ::unsetenv("GLIBC_TUNABLES");
}

} // namespace qv::test
