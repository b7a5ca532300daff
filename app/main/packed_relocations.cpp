// Linked into the application library when its relative relocations are packed (DT_RELR, below 10 KB instead
// of 450 KB of entries that every start reads). The C library's loader applies them from 2.36 on and refuses
// a library that does not name the version which says so; the linker of this build (lld before 15) does not
// name it by itself, a reference to that version's own symbol does (an older loader then refuses the library
// with that version's name instead of running it unrelocated).
__asm__(".symver qv_glibc_abi_dt_relr, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern "C" char qv_glibc_abi_dt_relr;
[[gnu::used]] static const void* const qvPackedRelocationsVersion = &qv_glibc_abi_dt_relr;
