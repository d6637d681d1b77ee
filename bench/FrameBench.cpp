// Frame-level work of the per-frame path on a 1024 x 768 surface: FillRect
// (opaque and translucent) and BuildUpdateRects + CopyDirtyTo of a few windows,
// each timed beside memcpy of the same bytes and beside pixman and SDL2.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <vector>

#include "blit/NormalBlitType.h"
#include "core/CpuFeatures.h"
#include "image/DirtyRectFrame.h"
#include "bench/BenchTiming.h"

using namespace ql;

namespace {

constexpr int kWidth = 1024, kHeight = 768;

using qlbench::SecondsPerCall;

// Ours beside memcpy of the same bytes and the faster of the peers, as speed
// ratios (their time over ours: 1.0 is as fast, above 1 faster).
void ReportRatios(benchmark::State& state, double ours, double memcpySeconds, double pixman, double sdl) {
  const double peer = std::min(pixman, sdl);
  state.counters["ours_us"] = ours * 1e6;
  state.counters["memcpy_us"] = memcpySeconds * 1e6;
  state.counters["pixman_us"] = pixman * 1e6;
  state.counters["sdl_us"] = sdl * 1e6;
  state.counters["memcpy/ours"] = memcpySeconds / ours;
  state.counters["peer/ours"] = peer / ours;
}

double MemcpySeconds(size_t bytes) {
  std::vector<uint8_t> from(bytes, 1), to(bytes);
  return SecondsPerCall([&] {
    std::memcpy(to.data(), from.data(), bytes);
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  });
}

// A menu-like 565 surface: gradient with noise.
void Paint(CFrame& frame) {
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) frame.SetPixel(x, y, CColor(x / 4, y / 3, (x * 7 + y * 13) & 255, 255));
}

// ------------------------------------------------------------ FillRect over the whole surface

void FrameFill(benchmark::State& state, int alpha, int cpuMode) {
  CCpuFeatures::SetOverride(cpuMode);
  CFrame frame;
  frame.Create(kWidth, kHeight, 16);
  Paint(frame);
  const CColor colour(128, 128, 128, alpha);
  const CRect all{0, 0, kWidth, kHeight};
  auto ours = [&] {
    frame.FillRect(all, colour);
    benchmark::DoNotOptimize(frame.Pixels());
    benchmark::ClobberMemory();
  };
  for (auto _ : state) ours();
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);

  const double oursSeconds = SecondsPerCall(ours);
  CCpuFeatures::SetOverride(-1);
  std::vector<uint16_t> peerPixels(size_t(kWidth) * kHeight, 0x8410);
  double pixmanSeconds, sdlSeconds;
  SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(peerPixels.data(), kWidth, kHeight, 16, kWidth * 2,
                                                                SDL_PIXELFORMAT_RGB565);
  if (alpha == 255) {
    pixmanSeconds = SecondsPerCall([&] {
      pixman_fill(reinterpret_cast<uint32_t*>(peerPixels.data()), kWidth * 2 / 4, 16, 0, 0, kWidth, kHeight, 0x8410);
      benchmark::ClobberMemory();
    });
    sdlSeconds = SecondsPerCall([&] {
      SDL_FillRect(destination, nullptr, 0x8410);
      benchmark::ClobberMemory();
    });
  } else {
    // pixman: OVER of a solid colour; SDL has no blending fill: an
    // alpha-modulated blit of a solid 565 surface.
    pixman_image_t* image = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                     reinterpret_cast<uint32_t*>(peerPixels.data()), kWidth * 2);
    const uint16_t a16 = uint16_t(alpha * 257), grey = uint16_t(0x8080 * alpha / 255);
    pixman_color_t premultiplied = {grey, grey, grey, a16};
    pixman_image_t* solid = pixman_image_create_solid_fill(&premultiplied);
    pixmanSeconds = SecondsPerCall([&] {
      pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, image, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
      benchmark::ClobberMemory();
    });
    pixman_image_unref(solid);
    pixman_image_unref(image);
    std::vector<uint16_t> solidPixels(size_t(kWidth) * kHeight, 0x8410);
    SDL_Surface* source = SDL_CreateRGBSurfaceWithFormatFrom(solidPixels.data(), kWidth, kHeight, 16, kWidth * 2,
                                                             SDL_PIXELFORMAT_RGB565);
    SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
    SDL_SetSurfaceAlphaMod(source, uint8_t(alpha));
    sdlSeconds = SecondsPerCall([&] {
      SDL_BlitSurface(source, nullptr, destination, nullptr);
      benchmark::ClobberMemory();
    });
    SDL_FreeSurface(source);
  }
  SDL_FreeSurface(destination);
  ReportRatios(state, oursSeconds, MemcpySeconds(size_t(kWidth) * kHeight * 2), pixmanSeconds, sdlSeconds);
}

// ------------------------------------------------------------ the per-frame copy of a few windows

// The surface with its windows marked again before each copy, as drawing
// them each frame would mark them (without the cost of drawing).
class CMarkedSurface : public CDirtyRectFrame {
 public:
  void MarkWindows() {
    for (const CRect& r : Windows()) Mark(r);
  }
  static const std::vector<CRect>& Windows() {
    static const std::vector<CRect> windows = {
        {50, 60, 350, 260},     // a dialog
        {600, 100, 800, 250},   // a list
        {300, 500, 700, 620},   // a button row
        {850, 300, 970, 700},   // a scroll bar and its track
        {512, 384, 544, 416},   // the pointer
    };
    return windows;
  }
};

void DirtyCopy(benchmark::State& state, int bits) {
  CMarkedSurface surface;
  surface.SetHistoryCount(1);
  surface.Resize(kWidth, kHeight, 16);
  Paint(surface);
  // The game's buffer, centred around the surface with a pitch of its own.
  const int gameWidth = 1152, gameHeight = 864, x = 64, y = 48, bytes = bits / 8;
  std::vector<uint8_t> buffer(size_t(gameWidth) * gameHeight * bytes);
  CFrame game;
  game.SetPixels(buffer.data());
  game.SetSize(gameWidth, gameHeight);
  game.SetBitsPerPixel(bits);
  game.UpdateLayout(gameWidth, true);
  // Two frames to settle: after them only the windows are dirty.
  for (int i = 0; i < 2; ++i) {
    surface.BuildUpdateRects(&game, x, y);
    surface.CopyDirtyTo(&game, x, y, g_NormalBlitType);
  }
  uint64_t copiedBytes = 0;
  auto ours = [&] {
    surface.MarkWindows();
    const CUpdateRectList* list = surface.BuildUpdateRects(&game, x, y);
    surface.CopyDirtyTo(&game, x, y, g_NormalBlitType);
    benchmark::DoNotOptimize(list);
    benchmark::ClobberMemory();
  };
  ours();
  const CUpdateRectList* list = surface.BuildUpdateRects(&game, x, y);
  std::vector<CRect> rects(list->storage, list->storage + list->count);
  for (const CRect& r : rects) copiedBytes += uint64_t(r.Width()) * r.Height() * bytes;
  for (auto _ : state) ours();
  state.SetBytesProcessed(int64_t(state.iterations() * copiedBytes));
  state.counters["rects"] = double(rects.size());

  const double oursSeconds = SecondsPerCall(ours);
  // The peers convert the same rectangles, one call per rectangle.
  std::vector<uint16_t> source(size_t(kWidth) * kHeight);
  std::memcpy(source.data(), surface.Pixels(), source.size() * 2);
  const pixman_format_code_t pixmanFormat = bits == 16 ? PIXMAN_r5g6b5 : PIXMAN_x8r8g8b8;
  pixman_image_t* from = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                  reinterpret_cast<uint32_t*>(source.data()), kWidth * 2);
  pixman_image_t* to = pixman_image_create_bits(pixmanFormat, gameWidth, gameHeight,
                                                reinterpret_cast<uint32_t*>(buffer.data()), gameWidth * bytes);
  const double pixmanSeconds = SecondsPerCall([&] {
    for (const CRect& r : rects)
      pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, r.left - x, r.top - y, 0, 0, r.left, r.top,
                               r.Width(), r.Height());
    benchmark::ClobberMemory();
  });
  pixman_image_unref(from);
  pixman_image_unref(to);
  SDL_Surface* sdlFrom = SDL_CreateRGBSurfaceWithFormatFrom(source.data(), kWidth, kHeight, 16, kWidth * 2,
                                                            SDL_PIXELFORMAT_RGB565);
  SDL_Surface* sdlTo = SDL_CreateRGBSurfaceWithFormatFrom(
      buffer.data(), gameWidth, gameHeight, bits, gameWidth * bytes,
      bits == 16 ? SDL_PIXELFORMAT_RGB565 : SDL_PIXELFORMAT_XRGB8888);
  SDL_SetSurfaceBlendMode(sdlFrom, SDL_BLENDMODE_NONE);
  const double sdlSeconds = SecondsPerCall([&] {
    for (const CRect& r : rects) {
      SDL_Rect s{r.left - x, r.top - y, r.Width(), r.Height()}, d{r.left, r.top, r.Width(), r.Height()};
      SDL_BlitSurface(sdlFrom, &s, sdlTo, &d);
    }
    benchmark::ClobberMemory();
  });
  SDL_FreeSurface(sdlFrom);
  SDL_FreeSurface(sdlTo);
  ReportRatios(state, oursSeconds, MemcpySeconds(size_t(copiedBytes)), pixmanSeconds, sdlSeconds);
  game.SetPixels(nullptr);
}

const bool kRegistered = [] {
  const int mmx = 1, plain = 0;
  benchmark::RegisterBenchmark("Frame/FillRect565/opaque", FrameFill, 255, -1)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Frame/FillRect565/alpha128", FrameFill, 128, mmx)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Frame/FillRect565/alpha128/plain", FrameFill, 128, plain)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Frame/DirtyCopy/16to16", DirtyCopy, 16)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Frame/DirtyCopy/16to32", DirtyCopy, 32)->Unit(benchmark::kMicrosecond);
  return true;
}();

}  // namespace
