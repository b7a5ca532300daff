#include "allocator_policy.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace quorvane::host::linux_host {

bool settleAllocatorThresholds()
{
#ifdef __GLIBC__
    // Either setting also stops the allocator from moving both as blocks are freed.
    const bool mapped = mallopt(M_MMAP_THRESHOLD, static_cast<int>(ownMappingBytes)) == 1;
    const bool trimmed = mallopt(M_TRIM_THRESHOLD, static_cast<int>(keptFreeTopBytes)) == 1;
    return mapped && trimmed;
#else
    return false;
#endif
}

} // namespace quorvane::host::linux_host
