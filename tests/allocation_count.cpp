/*
 * Counts heap allocations by one of two routes, chosen at compile time: a hook registered with
 * AddressSanitizer, or replacements for the C library's allocation functions that pass requests on
 * to the __libc_ functions. Both routes go through CountOne, which adds one to a shared atomic
 * counter unless a hold is in force. Holds are counted rather than flagged, so they may overlap
 * across threads as long as each Hold is matched by a Release.
 */
#include "allocation_count.hpp"

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace tabrix::allocation {
namespace {

// Both atomics are constant-initialised, so an allocation made before the dynamic initialisers run
// already finds them ready.
std::atomic<long> gCount{0};
std::atomic<int> gHolds{0};

void CountOne() {
  if (gHolds.load(std::memory_order_relaxed) == 0) gCount.fetch_add(1, std::memory_order_relaxed);
}

}  // namespace

long Count() { return gCount.load(); }
void Hold() { gHolds.fetch_add(1); }
void Release() { gHolds.fetch_sub(1); }

}  // namespace tabrix::allocation

#if defined(__SANITIZE_ADDRESS__)
#define TABRIX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TABRIX_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef TABRIX_ADDRESS_SANITIZER
// The sanitizer calls this hook on each allocation, the ones behind
// operator new included. Declared here: GCC ships no header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocation)(const volatile void*,
                                                                              std::size_t),
                                                         void (*onRelease)(const volatile void*));
namespace {
void OnSanitizerAllocation(const volatile void*, std::size_t) { tabrix::allocation::CountOne(); }
void OnSanitizerRelease(const volatile void*) {}
// The constant exists to get the registration made during static initialisation.
[[maybe_unused]] const int kHooksInstalled =
    __sanitizer_install_malloc_and_free_hooks(OnSanitizerAllocation, OnSanitizerRelease);
}  // namespace
#else
// The C library calls these for its own needs too (a locale, a converter,
// a stream buffer).
extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* block, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);

void* malloc(std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  return __libc_calloc(count, size);
}
void* realloc(void* block, std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  return __libc_realloc(block, size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, std::size_t alignment, std::size_t size) noexcept {
  tabrix::allocation::CountOne();
  // The call is already counted here, even if it is refused. With 8-byte pointers an alignment of
  // 24 passes the first test, but 24 & 23 is 16, so it gives EINVAL.
  if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
  void* p = __libc_memalign(alignment, size);
  if (p == nullptr) return ENOMEM;
  *block = p;
  return 0;
}
}
#endif
