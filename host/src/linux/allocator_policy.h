// The allocator's thresholds for giving memory back, set once for the process.
#pragma once

#include <cstddef>

namespace quorvane::host::linux_host {

// A block this large or larger is mapped on its own and unmapped when freed (the allocator's own first value,
// which it would otherwise raise): the room's whole reply and the buffers of its reading, used once per opening,
// and the kept JSON reader's buffers, sized for a whole document and written only as far as its contents need
// (what is never written is never resident). The polls' replies, a few hundred kilobytes, are mapped and faulted
// in at each reading: about sixty pages.
inline constexpr std::size_t ownMappingBytes = std::size_t{128} * 1024;
// Free space past this at the top of any allocator pool goes back to the system when a block is freed. Lower,
// the pools' tops go back and are faulted in again at every poll.
inline constexpr std::size_t keptFreeTopBytes = std::size_t{1024} * 1024;

// Fixes both thresholds before any thread starts. Left to itself, the allocator raises them to the largest
// mapped block freed (and twice that): once the big room has been read, tens of megabytes of free top stay in
// each thread's pool, and the network thread, which receives the open room's whole reply at every refresh, keeps
// one reply's worth of free pages between two refreshes. Faulting those pages in again at the next refresh costs
// a few milliseconds per reply. Answers whether the allocator took both settings (false off glibc).
bool settleAllocatorThresholds();

} // namespace quorvane::host::linux_host
