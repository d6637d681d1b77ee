// Heap counters of the benchmark program: every global operator new, and every
// malloc, calloc and realloc (wrapped at link time, see CMakeLists.txt). The
// benchmarks read them before and after their own frames.
#pragma once

#include <cstdint>

namespace qlbench {

// Calls of the global operator new (all four forms) so far.
uint64_t HeapNewCount();
// Calls of malloc, calloc and realloc so far; operator new's own mallocs are
// among them.
uint64_t MallocCount();

}  // namespace qlbench
