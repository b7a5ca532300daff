// The heap a start fills, mapped in one call.
#pragma once

#include <cstddef>

namespace quorvane::host::linux_host {

// About what a start writes on the main heap up to its first pages (measured: 2.9 MiB to the sign-in page).
inline constexpr std::size_t startHeapBytes = std::size_t{2560} * 1024;

// Gives the allocator `bytes` of heap whose pages are already mapped and written once, as free space that the
// next allocations take, and leaves its settings as they are. A first write to a page is a page fault, and on
// a virtual machine a fault is dear (about 25 µs here, against 1.5 µs a page for the kernel filling a range
// at once): the start's ~700 faults on the heap were a sixth of its time to the sign-in page. The space stays
// below a small block kept for the process's life, so that the allocator never gives it back as its unused
// top. Returns whether the kernel filled the range (false before Linux 5.14: the heap is then as before).
bool prefillStartHeap(std::size_t bytes = startHeapBytes);

} // namespace quorvane::host::linux_host
