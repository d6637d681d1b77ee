// Timing helper shared by the side-by-side benchmarks: each row times ours and
// its peers inside one benchmark iteration so they see the same machine state.
#pragma once

#include <algorithm>
#include <chrono>

namespace qlbench {

// Seconds per call: the best of five rounds of at least 20 ms each.
template <class F>
double SecondsPerCall(F call) {
  using Clock = std::chrono::steady_clock;
  call();
  double best = 1e9;
  for (int round = 0; round < 5; ++round) {
    int calls = 0;
    const auto start = Clock::now();
    std::chrono::duration<double> elapsed{};
    do {
      call();
      ++calls;
      elapsed = Clock::now() - start;
    } while (elapsed.count() < 0.02);
    best = std::min(best, elapsed.count() / calls);
  }
  return best;
}

}  // namespace qlbench
