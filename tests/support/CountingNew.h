// Counting replacements of the global operator new and delete, for the tests
// that prove a frame allocates nothing. Include it in exactly one source file
// of a test program: the definitions below replace that program's operators.
#pragma once

#include <atomic>
#include <cstdlib>
#include <new>

namespace qltest {
inline std::atomic<long> g_CountedNewCalls{0};
// Every operator new (plain, array, nothrow) of the program so far.
inline long CountedNewCalls() { return g_CountedNewCalls.load(); }
}  // namespace qltest

void* operator new(std::size_t size) {
  ++qltest::g_CountedNewCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  ++qltest::g_CountedNewCalls;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// The nothrow forms too (the standard library's temporary buffers use them):
// every block these deletes free must come from malloc.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++qltest::g_CountedNewCalls;
  return std::malloc(size ? size : 1);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  ++qltest::g_CountedNewCalls;
  return std::malloc(size ? size : 1);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
