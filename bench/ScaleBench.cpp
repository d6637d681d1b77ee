// Scaled copies of a 1024 x 768 565 frame (the layout's size) to 800 x 600 and
// 1280 x 960: MakeScaledFrame beside pixman's bilinear scaling of the same
// pixels and pixman's separable cubic filter, in the same run.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "image/ScaledFrameCache.h"
#include "image/SmoothScale.h"

using namespace ql;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

// Seconds per call: the best of five rounds of at least 50 ms each.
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
    } while (elapsed.count() < 0.05);
    best = std::min(best, elapsed.count() / calls);
  }
  return best;
}

// A menu-like picture: gradients with noise and hard edges.
void Paint(CFrame& frame) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      const bool edge = ((x / 64) + (y / 48)) & 1;
      frame.SetPixel(x, y, CColor(edge ? x / 4 : 255 - x / 4, y / 3, (x * 7 + y * 13) & 255, 255));
    }
}

// pixman scaling the same pixels into a w x h 565 image with the given filter.
double PixmanSeconds(const CFrame& source, int w, int h, bool cubic) {
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(source.Pixels()), kWidth * 2);
  std::vector<uint16_t> out(size_t(w) * h + 2);
  pixman_image_t* to =
      pixman_image_create_bits(PIXMAN_r5g6b5, w, h, reinterpret_cast<uint32_t*>(out.data()), w * 2);
  const pixman_fixed_t sx = pixman_double_to_fixed(double(kWidth) / w);
  const pixman_fixed_t sy = pixman_double_to_fixed(double(kHeight) / h);
  pixman_transform_t transform;
  pixman_transform_init_scale(&transform, sx, sy);
  pixman_image_set_transform(from, &transform);
  if (cubic) {
    // Enlarging: cubic reconstruction; reducing: the cubic kernel scaled over the source.
    const bool enlarge = w > kWidth;
    int count = 0;
    pixman_fixed_t* params = pixman_filter_create_separable_convolution(
        &count, sx, sy, enlarge ? PIXMAN_KERNEL_CUBIC : PIXMAN_KERNEL_IMPULSE,
        enlarge ? PIXMAN_KERNEL_CUBIC : PIXMAN_KERNEL_IMPULSE, enlarge ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_CUBIC,
        enlarge ? PIXMAN_KERNEL_IMPULSE : PIXMAN_KERNEL_CUBIC, 4, 4);
    pixman_image_set_filter(from, PIXMAN_FILTER_SEPARABLE_CONVOLUTION, params, count);
    std::free(params);
  } else {
    pixman_image_set_filter(from, PIXMAN_FILTER_BILINEAR, nullptr, 0);
  }
  pixman_image_set_repeat(from, PIXMAN_REPEAT_PAD);
  const double seconds = SecondsPerCall([&] {
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, w, h);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  });
  pixman_image_unref(to);
  pixman_image_unref(from);
  return seconds;
}

void MakeScaled(benchmark::State& state, int w, int h) {
  const int depth = GetFrameBitDepth();
  SetFrameBitDepth(16);
  CFrame source;
  source.Create(kWidth, kHeight, 16);
  Paint(source);
  auto ours = [&] {
    std::unique_ptr<CFrame> copy(MakeScaledFrame(&source, w, h));
    benchmark::DoNotOptimize(copy->Pixels());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) ours();
  state.SetItemsProcessed(state.iterations() * int64_t(w) * h);

  const double oursSeconds = SecondsPerCall(ours);
  // The resampling alone (no frame copies around it), weights cached.
  CFrame destination;
  destination.Create(w, h, 16);
  const double scalerSeconds = SecondsPerCall([&] {
    CSmoothScaler::GetInstance().Scale(&destination, &source);
    benchmark::ClobberMemory();
  });
  const double bilinear = PixmanSeconds(source, w, h, false);
  const double cubic = PixmanSeconds(source, w, h, true);
  state.counters["ours_ms"] = oursSeconds * 1e3;
  state.counters["scaler_ms"] = scalerSeconds * 1e3;
  state.counters["pixman_bilinear_ms"] = bilinear * 1e3;
  state.counters["pixman_cubic_ms"] = cubic * 1e3;
  state.counters["bilinear/ours"] = bilinear / oursSeconds;
  state.counters["cubic/ours"] = cubic / oursSeconds;
  SetFrameBitDepth(depth);
}

BENCHMARK_CAPTURE(MakeScaled, 800x600, 800, 600)->Name("Scale/MakeScaledFrame/800x600")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(MakeScaled, 1280x960, 1280, 960)
    ->Name("Scale/MakeScaledFrame/1280x960")
    ->Unit(benchmark::kMillisecond);

}  // namespace
