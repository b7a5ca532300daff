// The heap a start fills, mapped in one call.
#pragma once

#include <cstddef>

namespace quorvane::host::linux_host {

// A little under what the start writes on the main heap after the main window is made, up to the sign-in
// page (2.3 MiB measured): none of it stays unused, so the resident size does not grow.
inline constexpr std::size_t startHeapBytes = std::size_t{2048} * 1024;

// Gives the allocator `bytes` of heap whose pages are already mapped and written once, as free space that the
// next allocations take, and leaves its settings as they are. A first write to a page is a page fault, and on
// a virtual machine a fault is dear (about 25 µs here, against 1.5 µs a page when the kernel fills a range at
// once): the start's ~700 faults on the heap cost about as much as reading its QML documents. The space stays
// below a small block kept for the process's life, so that the allocator never gives it back as its unused
// top. Returns whether the kernel filled the range (false before Linux 5.14: the heap is then as before).
bool prefillStartHeap(std::size_t bytes = startHeapBytes);

} // namespace quorvane::host::linux_host
