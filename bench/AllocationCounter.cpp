// The benchmarks' heap counter (see the header): one replacement of the
// global operators and the malloc wraps for the whole benchmark binary.
#include "bench/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
// Counts heap requests across the whole program in one atomic that the operator new forms and the
// malloc wrappers below share. Each entry adds one before passing the request on, so a failed
// attempt counts too, while frees are not counted. The total is never reset, so a measurement
// takes the difference of two BenchHeapCalls readings.
std::atomic<long> g_heapCalls{0};
}  // namespace

long BenchHeapCalls() { return g_heapCalls.load(); }

void* operator new(std::size_t size) {
  ++g_heapCalls;
  // malloc(0) may return null, which here would look like exhausted memory and throw, so a zero
  // size asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++g_heapCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++g_heapCalls;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++g_heapCalls;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __wrap_malloc(size_t size) {
  ++g_heapCalls;
  // Calling plain malloc here would come back into this wrapper once the linker redirects it.
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  ++g_heapCalls;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  ++g_heapCalls;
  return __real_realloc(block, size);
}
}

