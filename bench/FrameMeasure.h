// The session benchmarks' measurement: eight whole first frames, frames under
// the benchmark loop counting heap and pool blocks and the pixels their update
// rectangles report, then the best time per frame beside memcpy of the game's
// buffer, as the run's counters.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "QuillmossLudora.h"  // the including file defines QUILLMOSSLUDORA_STATIC first
#include "bench/BenchTiming.h"
#include "bench/HeapCount.h"
#include "core/SmallBlockAllocator.h"

namespace qlbench {

// operator new reaches malloc, so the malloc count holds it once.
inline long FrameAllocations() { return long(MallocCount()) + long(ql::GetPoolAllocCount()); }

// The pixels of the update rectangles the frames reported (the benchmarks add
// each frame's rectangles as they read them).
inline int64_t g_ReportedPixels = 0;
inline void ReadUpdateRects() {
  const int32_t count = qldll_GetNumberOfRectsToUpdate();
  for (int32_t i = 0; i < count; ++i) {
    const QL_RECT r = qldll_GetUpdateRect(i);
    g_ReportedPixels += int64_t(r.right - r.left) * (r.bottom - r.top);
  }
}

template <class F>
void MeasureFrames(benchmark::State& state, F frame, const std::vector<uint8_t>& buffer) {
  for (int i = 0; i < 8; ++i) frame();  // the first frames are whole
  const long before = FrameAllocations();
  g_ReportedPixels = 0;
  long frames = 0;
  for (auto _ : state) {
    frame();
    ++frames;
  }
  const long allocations = FrameAllocations() - before;
  const int64_t reported = g_ReportedPixels;
  const double seconds = SecondsPerCall(frame);
  std::vector<uint8_t> copy(buffer.size());
  const double memcpySeconds = SecondsPerCall([&] {
    std::memcpy(copy.data(), buffer.data(), buffer.size());
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  });
  state.counters["frame_us"] = seconds * 1e6;
  state.counters["memcpy_us"] = memcpySeconds * 1e6;
  state.counters["frame/memcpy"] = seconds / memcpySeconds;
  state.counters["allocs/frame"] = frames ? double(allocations) / double(frames) : 0.0;
  state.counters["reported_px/frame"] = frames ? double(reported) / double(frames) : 0.0;
}

}  // namespace qlbench
