// Whole-surface conversions of a 1024 x 768 565 surface by our blit types,
// beside memcpy of the same bytes, pixman and SDL2; prints the ratios at the end.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/OutputBlitTypes.h"
#include "blit/PixelRows.h"
#include "core/CpuFeatures.h"

using namespace ql;

// RunLengthBench.cpp: the run-length and colour-keyed draws.
std::vector<std::string> RegisterRunLengthBenchmarks();

namespace {

// Registers one benchmark per conversion and implementation, all working on the buffers held by
// Shared, and then compares them in a table. The benchmark names tie the parts together: main
// registers "Ours/", "Memcpy/", "Pixman/" and "SDL/" followed by a pair name, RatioReporter stores
// times under those names, and PrintSummary looks them up again. Shared must run before the 8-bit
// conversion, because it also installs the inverse palette that the blit tables point to.
constexpr int kWidth = 1024, kHeight = 768;

// One conversion: the name used in the summary, destination depth, the
// pixman and SDL formats of the destination (0 when that peer has none), and
// whether our routine has an AVX2 form.
struct Pair {
  const char* name;
  int destinationBits;
  pixman_format_code_t pixmanFormat;
  uint32_t sdlFormat;
  // to555 selects the separate 565-to-555 type, since a depth of 16 alone can't tell the two
  // layouts apart. avx2 adds an extra "/sse2" run on processors with AVX2.
  bool to555, avx2;
};
// The 24-bit names look opposed but mean the same memory: pixman names channels from the high bits
// down, SDL names the bytes in order, so both store blue first on a little-endian machine.
const Pair kPairs[] = {
    {"16to16", 16, PIXMAN_r5g6b5, SDL_PIXELFORMAT_RGB565, false, false},
    {"16to32", 32, PIXMAN_x8r8g8b8, SDL_PIXELFORMAT_XRGB8888, false, true},
    {"16to24", 24, PIXMAN_r8g8b8, SDL_PIXELFORMAT_BGR24, false, true},
    {"16to8", 8, PIXMAN_c8, SDL_PIXELFORMAT_INDEX8, false, false},
    {"565to555", 16, PIXMAN_x1r5g5b5, SDL_PIXELFORMAT_XRGB1555, true, false},
};

// Surfaces shared by all runs: the 565 source (a gradient with noise, like a
// menu screen), one destination per depth, a game palette and its inverse table.
struct Surfaces {
  std::vector<uint16_t> source = std::vector<uint16_t>(size_t(kWidth) * kHeight);
  std::map<int, std::vector<uint8_t>> destinations;
  std::vector<uint8_t> palette = std::vector<uint8_t>(768), inverse = std::vector<uint8_t>(65536);
  Surfaces() {
    // The fixed seed gives the same picture in every run, so times can be compared between runs.
    std::mt19937 random(7);
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        // Every channel stays within its field: x = 1023 gives red 30, y = 767 gives green 62, and
        // blue is at most 7 + 15 = 22.
        uint32_t r = (x * 31 / kWidth), g = (y * 63 / kHeight), b = (random() & 7) + ((x + y) & 15);
        source[size_t(y) * kWidth + x] = uint16_t(r << 11 | g << 5 | (b & 31));
      }
    for (int bits : {8, 16, 24, 32}) destinations[bits].assign(size_t(kWidth) * kHeight * bits / 8, 0);
    // A 6 x 6 x 6 colour cube and the nearest entry for every 565 value.
    for (int i = 0; i < 216; ++i) {
      // Entries are stored blue, green, red, and the index is 36 * red + 6 * green + blue with
      // steps of 0 to 5. Entry 36 is therefore red 51 alone, and entry 215 is white. The peers'
      // palettes below read the bytes in this order.
      palette[size_t(3 * i)] = uint8_t(51 * (i % 6));
      palette[size_t(3 * i + 1)] = uint8_t(51 * (i / 6 % 6));
      palette[size_t(3 * i + 2)] = uint8_t(51 * (i / 36));
    }
    for (uint32_t p = 0; p < 65536; ++p) {
      int r = int(p >> 11) * 8, g = int(p >> 5 & 63) * 4, b = int(p & 31) * 8;
      // Adding 25 before dividing by 51 rounds to the nearest cube step. Pure red 0xF800 gives r =
      // 248, (248 + 25) / 51 = 5, so index 180. The largest result is 215, so no value points past
      // the cube.
      inverse[p] = uint8_t(36 * ((r + 25) / 51) + 6 * ((g + 25) / 51) + (b + 25) / 51);
    }
    // The tables keep a raw pointer into this object, which stays valid because Shared holds the
    // object as a static and the vector is not resized.
    g_NormalBlitTables.gamePaletteInverse = inverse.data();
  }
};
Surfaces& Shared() {
  static Surfaces surfaces;
  return surfaces;
}

int64_t DestinationBytes(const Pair& pair) { return int64_t(kWidth) * kHeight * pair.destinationBits / 8; }

void OursBlit(benchmark::State& state, const Pair& pair, CBlitType* type) {
  Surfaces& s = Shared();
  std::vector<uint8_t>& out = s.destinations[pair.destinationBits];
  CBlitSurface source = MakeBlitSurface(s.source.data(), kWidth, kHeight, kWidth * 2, 16);
  CBlitSurface destination =
      MakeBlitSurface(out.data(), kWidth, kHeight, kWidth * pair.destinationBits / 8, pair.destinationBits);
  const CBlitRect area{0, 0, kWidth, kHeight};
  for (auto _ : state) {
    // Looked up inside the loop, so the time includes choosing the routine as well as running it.
    BlitCallback routine = type->GetBlitFunction(source, destination);
    routine(source, area, destination, area, *type);
    benchmark::DoNotOptimize(out.data());
    // Together with the line above, this makes the compiler treat the pixels as used, so it can't
    // drop or merge the writes of successive iterations.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * DestinationBytes(pair));
}

void MemcpyBytes(benchmark::State& state, int64_t bytes) {
  // Filling both buffers here touches their memory before the timing starts.
  std::vector<uint8_t> from(static_cast<size_t>(bytes), 1), to(static_cast<size_t>(bytes));
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), size_t(bytes));
    benchmark::DoNotOptimize(to.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

void PixmanBlit(benchmark::State& state, const Pair& pair) {
  Surfaces& s = Shared();
  std::vector<uint8_t>& out = s.destinations[pair.destinationBits];
  // pixman needs rows that are a multiple of four bytes. At a width of 1024 each depth already
  // fits, for example 3072 bytes at 24 bits, so the rounding changes nothing; another width could
  // make rows longer than the buffer was sized for.
  int stride = (kWidth * pair.destinationBits / 8 + 3) & ~3;
  pixman_image_t* source = pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight,
                                                    reinterpret_cast<uint32_t*>(s.source.data()), kWidth * 2);
  pixman_image_t* destination =
      pixman_image_create_bits(pair.pixmanFormat, kWidth, kHeight, reinterpret_cast<uint32_t*>(out.data()), stride);
  // The image keeps only a pointer to this table, so it has to outlive the image; being static
  // also keeps its more than 32 KB off the stack.
  static pixman_indexed_t indexed;  // for the 8-bit destination: 555 colour to index
  if (pair.destinationBits == 8) {
    // Widens a 555 colour to 565 to reuse our inverse table, leaving the lowest green bit zero:
    // 0x7FFF becomes 0xFFDF, which maps to entry 215. All implementations thus aim at the same
    // palette.
    for (uint32_t c = 0; c < 32768; ++c) indexed.ent[c] = s.inverse[(c >> 10) << 11 | ((c >> 5) & 31) << 6 | (c & 31)];
    for (int i = 0; i < 256; ++i)
      indexed.rgba[i] = 0xff000000u | uint32_t(s.palette[size_t(3 * i + 2)]) << 16 |
                        uint32_t(s.palette[size_t(3 * i + 1)]) << 8 | s.palette[size_t(3 * i)];
    pixman_image_set_indexed(destination, &indexed);
  }
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_SRC, source, nullptr, destination, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(source);
  pixman_image_unref(destination);
  state.SetBytesProcessed(state.iterations() * DestinationBytes(pair));
}

void SdlBlit(benchmark::State& state, const Pair& pair) {
  Surfaces& s = Shared();
  std::vector<uint8_t>& out = s.destinations[pair.destinationBits];
  // SDL uses the given memory without copying it, so the blit writes straight into the shared
  // destination, and freeing the surfaces later leaves the vectors alone.
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(s.source.data(), kWidth, kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* destination = SDL_CreateRGBSurfaceWithFormatFrom(out.data(), kWidth, kHeight, pair.destinationBits,
                                                                kWidth * pair.destinationBits / 8, pair.sdlFormat);
  if (!source || !destination) {
    state.SkipWithError(SDL_GetError());
    return;
  }
  if (pair.destinationBits == 8) {
    SDL_Color colors[256];
    for (int i = 0; i < 256; ++i)
      colors[i] = {s.palette[size_t(3 * i + 2)], s.palette[size_t(3 * i + 1)], s.palette[size_t(3 * i)], 255};
    SDL_SetPaletteColors(destination->format->palette, colors, 0, 256);
  }
  // Without blending the blit is a plain copy with format conversion, the same work as the other
  // rows.
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_NONE);
  for (auto _ : state) {
    SDL_BlitSurface(source, nullptr, destination, nullptr);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(source);
  SDL_FreeSurface(destination);
  state.SetBytesProcessed(state.iterations() * DestinationBytes(pair));
}

// Translucent 16-bit fill of the whole surface (alpha 128), as FillRect does it.
void OursFill(benchmark::State& state, bool mmx) {
  std::vector<uint16_t>& out = Shared().source;
  // The fill changes its target in place, so it works on a copy and leaves the shared source
  // intact for the other benchmarks.
  std::vector<uint16_t> copy = out;
  for (auto _ : state) {
    for (int y = 0; y < kHeight; ++y)
      (mmx ? BlendFill565RowSSE2 : BlendFill565Row)(copy.data() + size_t(y) * kWidth, kWidth, 0x8410, 128);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

void PixmanFill(benchmark::State& state) {
  std::vector<uint16_t> copy = Shared().source;
  pixman_image_t* destination =
      pixman_image_create_bits(PIXMAN_r5g6b5, kWidth, kHeight, reinterpret_cast<uint32_t*>(copy.data()), kWidth * 2);
  pixman_color_t color = {0x8080, 0x8080, 0x8080, 0x8080};  // premultiplied grey at alpha 128
  pixman_image_t* solid = pixman_image_create_solid_fill(&color);
  for (auto _ : state) {
    pixman_image_composite32(PIXMAN_OP_OVER, solid, nullptr, destination, 0, 0, 0, 0, 0, 0, kWidth, kHeight);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  pixman_image_unref(solid);
  pixman_image_unref(destination);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

// SDL has no blending fill: a solid 565 surface blitted with an alpha modulation.
void SdlFill(benchmark::State& state) {
  std::vector<uint16_t> copy = Shared().source, solid(size_t(kWidth) * kHeight, 0x8410);
  SDL_Surface* source =
      SDL_CreateRGBSurfaceWithFormatFrom(solid.data(), kWidth, kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
  SDL_Surface* destination =
      SDL_CreateRGBSurfaceWithFormatFrom(copy.data(), kWidth, kHeight, 16, kWidth * 2, SDL_PIXELFORMAT_RGB565);
  SDL_SetSurfaceBlendMode(source, SDL_BLENDMODE_BLEND);
  // 565 pixels carry no alpha of their own, so this modulation alone supplies the opacity of about
  // one half.
  SDL_SetSurfaceAlphaMod(source, 128);
  for (auto _ : state) {
    SDL_BlitSurface(source, nullptr, destination, nullptr);
    benchmark::DoNotOptimize(copy.data());
    benchmark::ClobberMemory();
  }
  SDL_FreeSurface(source);
  SDL_FreeSurface(destination);
  state.SetBytesProcessed(state.iterations() * kWidth * kHeight * 2);
}

// Collects the time per iteration of every run for the summary.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Per name: the median of the repetitions when there are several, else the
  // fastest run (other work on the machine only ever slows a run down).
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A run that failed or never iterated leaves no time behind, so the summary omits its row or
      // passes over that peer.
      if (run.iterations <= 0 || run.error_occurred) continue;
      // The function name has no repetition suffix, so all repetitions of one benchmark fall under
      // the same key.
      const std::string& name = run.run_name.function_name;
      double t = run.real_accumulated_time / double(run.iterations);
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        // Once a median is known, it replaces the fastest time stored so far, and later single
        // runs of that name no longer change it.
        medians_.insert(name);
        seconds_[name] = t;
      } else if (run.run_type == Run::RT_Iteration && !medians_.count(name)) {
        auto it = seconds_.find(name);
        if (it == seconds_.end() || t < it->second) seconds_[name] = t;
      }
    }
    // The base class still prints the usual console lines; collecting the times only adds to that.
    ConsoleReporter::ReportRuns(runs);
  }

  // ours / memcpy and ours / fastest peer as speed ratios (their time divided
  // by ours): 1.0 is as fast, above 1 faster.
  void PrintSummary(const std::vector<std::string>& names) const {
    std::printf("\n%-10s %12s %12s %14s %16s %s\n", "pair", "ours (us)", "memcpy (us)", "memcpy/ours", "best peer/ours",
                "best peer");
    for (const std::string& pair : names) {
      // Only the exact name matches, so the "/plain" and "/sse2" runs appear in the console output
      // but not in this table.
      auto ours = seconds_.find("Ours/" + pair);
      auto copy = seconds_.find("Memcpy/" + pair);
      // Without our own time, for instance when a filter left it out, there is no ratio to print.
      // A missing memcpy or peer time shows as 0 instead.
      if (ours == seconds_.end()) continue;
      double best = 0;
      std::string bestName = "-";
      for (const char* peer : {"Pixman/", "SDL/"}) {
        auto p = seconds_.find(peer + pair);
        // Zero stands for no peer found yet. With ours at 100 us, pixman at 150 and SDL at 120,
        // the best is SDL and the ratio printed is 1.20.
        if (p != seconds_.end() && (best == 0 || p->second < best)) best = p->second, bestName = peer;
      }
      if (!bestName.empty() && bestName.back() == '/') bestName.pop_back();
      std::printf("%-10s %12.1f %12.1f %14.2f %16.2f %s\n", pair.c_str(), ours->second * 1e6,
                  copy != seconds_.end() ? copy->second * 1e6 : 0.0,
                  copy != seconds_.end() ? copy->second / ours->second : 0.0, best > 0 ? best / ours->second : 0.0,
                  bestName.c_str());
    }
  }

 private:
  std::map<std::string, double> seconds_;
  std::set<std::string> medians_;
};

}  // namespace

// Prepares the shared data and the forced variants, registers everything, and only then lets the
// library parse its options and run, so that a filter on the command line applies to all the rows.
int main(int argc, char** argv) {
  Shared();
  // The product's objects use the processor's variant; the plain variants run
  // beside them through types built with SSE2 forced off, and where AVX2 is
  // the processor's variant, the SSE2 ones through types built without it.
  static CNormalBlitType *plainNormal, *sse2Normal;
  static CConvert565To555BlitType *plain555, *sse2555;
  // Read before any override is set, so it reflects the processor and not a forced setting.
  const bool avx2 = GetCpuFeatures().HasAVX2();
  {
    CCpuFeatures::SetOverride(kCpuPlain);
    plainNormal = new CNormalBlitType;
    plain555 = new CConvert565To555BlitType;
    CCpuFeatures::SetOverride(kCpuNoAvx2);
    sse2Normal = new CNormalBlitType;
    sse2555 = new CConvert565To555BlitType;
    // Detection has to be back before anything below asks for features, such as the HasSSE2 call
    // that picks the fill routine.
    CCpuFeatures::SetOverride(kCpuDetected);
  }
  std::vector<std::string> names;
  for (const Pair& pair : kPairs) {
    // The cast gives both branches the common base pointer type, which the conditional needs
    // because the two objects have different classes.
    CBlitType* ours = pair.to555 ? static_cast<CBlitType*>(&g_Convert565To555BlitType) : &g_NormalBlitType;
    CBlitType* plain = pair.to555 ? static_cast<CBlitType*>(plain555) : plainNormal;
    CBlitType* sse2 = pair.to555 ? static_cast<CBlitType*>(sse2555) : sse2Normal;
    std::string n = pair.name;
    // The summary prints its rows in the order of this list, and each entry must equal the part
    // after the slash in the registered names.
    names.push_back(n);
    benchmark::RegisterBenchmark(("Ours/" + n).c_str(), OursBlit, pair, ours)->Unit(benchmark::kMicrosecond);
    if (avx2 && pair.avx2)
      benchmark::RegisterBenchmark(("Ours/" + n + "/sse2").c_str(), OursBlit, pair, sse2)
          ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Ours/" + n + "/plain").c_str(), OursBlit, pair, plain)
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Memcpy/" + n).c_str(), MemcpyBytes, DestinationBytes(pair))
        ->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("Pixman/" + n).c_str(), PixmanBlit, pair)->Unit(benchmark::kMicrosecond);
    benchmark::RegisterBenchmark(("SDL/" + n).c_str(), SdlBlit, pair)->Unit(benchmark::kMicrosecond);
  }
  names.push_back("fill565");
  benchmark::RegisterBenchmark("Ours/fill565", OursFill, GetCpuFeatures().HasSSE2())->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Ours/fill565/plain", OursFill, false)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Memcpy/fill565", MemcpyBytes, int64_t(kWidth) * kHeight * 2)
      ->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("Pixman/fill565", PixmanFill)->Unit(benchmark::kMicrosecond);
  benchmark::RegisterBenchmark("SDL/fill565", SdlFill)->Unit(benchmark::kMicrosecond);

  // These benchmarks register themselves and return only their names, which join the same summary.
  for (const std::string& n : RegisterRunLengthBenchmarks()) names.push_back(n);

  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Must follow the run, since the reporter has no times to compare before it.
  reporter.PrintSummary(names);
  benchmark::Shutdown();
  return 0;
}
