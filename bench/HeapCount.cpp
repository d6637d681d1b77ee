// The benchmark program's global operator new and delete, and the link-time
// wrappers of malloc, calloc and realloc, each counting its calls.
#include "bench/HeapCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Constant-initialized, so allocations made by static constructors before main are counted too.
std::atomic<uint64_t> g_NewCalls{0};
std::atomic<uint64_t> g_MallocCalls{0};

// Returns null on failure instead of throwing, so the throwing and nothrow forms can share it. Its
// malloc call goes through __wrap_malloc as well, so one operator new raises both counters.
void* CountedNew(std::size_t size) noexcept {
  g_NewCalls.fetch_add(1, std::memory_order_relaxed);
  // operator new must return a distinct non-null pointer even for size 0, while malloc(0) may
  // return null; hence 1.
  return std::malloc(size ? size : 1);
}
}  // namespace

namespace qlbench {
uint64_t HeapNewCount() { return g_NewCalls.load(std::memory_order_relaxed); }
uint64_t MallocCount() { return g_MallocCalls.load(std::memory_order_relaxed); }
}  // namespace qlbench

void* operator new(std::size_t size) {
  if (void* p = CountedNew(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = CountedNew(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return CountedNew(size); }
// The new forms take their memory from malloc, so the delete forms must hand it to free.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

extern "C" {
// The linker's wrap option binds these __real_ names to the allocator's own functions. It matches
// plain symbol names, hence extern "C".
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __wrap_malloc(size_t size) {
  g_MallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  g_MallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_calloc(count, size);
}
// Counts one call whether the block grows in place, moves, or was null.
void* __wrap_realloc(void* block, size_t size) {
  g_MallocCalls.fetch_add(1, std::memory_order_relaxed);
  return __real_realloc(block, size);
}
}
