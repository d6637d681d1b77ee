// Loading 200 images (160 x 120, gradients with noise and a translucent edge)
// the way the frame library does: from their ".Frame" sources (decode, depth
// conversion, run-length encoding, cache written) and from their fresh caches;
// beside reading the same cache files' bytes with fread, the I/O floor.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/FrameFile.h"
#include "image/ImageLoadFilter.h"
#include "image/StandAloneFrame.h"

using namespace ql;

namespace {

constexpr int kImages = 200, kWidth = 160, kHeight = 120;

std::string ImageName(int i) { return "Image" + std::to_string(i); }

// A temporary base folder holding Cache/Art/ImageN.Frame, made once.
class FrameSet {
 public:
  FrameSet() {
    folder_ = (std::filesystem::temp_directory_path() / ("ql-frame-bench-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(folder_ + "/Cache/Art");
    const std::string savedBase = GetBaseFolder().GetText();
    const int savedDepth = GetFrameBitDepth();
    SetBaseFolder(folder_.c_str());
    SetFrameBitDepth(16);
    uint32_t state = 12345;
    for (int i = 0; i < kImages; ++i) {
      CFrame image;
      image.Create(kWidth, kHeight, 32);
      for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
          state = state * 1664525u + 1013904223u;
          uint8_t* p = image.Pixels() + (size_t(y) * kWidth + size_t(x)) * 4;
          const int noise = int(state >> 29);
          p[0] = uint8_t(x + i + noise);
          p[1] = uint8_t(y * 2 + noise);
          p[2] = uint8_t(((x / 20 + y / 15) & 1) ? 200 : 60);
          p[3] = x < 8 ? uint8_t(x * 32) : 255;
        }
      CFileHandle out;
      out.Open(("Cache/Art/" + ImageName(i) + ".Frame").c_str(), FileOpenCreate | FileOpenWrite);
      out.WriteU32(0);
      out.WriteU32(0);
      image.WriteFrameContainer(&out, 65, (i & 1) != 0);
      out.Close();
    }
    SetBaseFolder(savedBase.c_str());
    SetFrameBitDepth(savedDepth);
  }
  ~FrameSet() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  void RemoveCaches() const {
    for (int i = 0; i < kImages; ++i) RemoveFile(CachePath(i).c_str(), 0);
  }
  std::string CachePath(int i) const { return GetFrameCachePath("Art", ImageName(i).c_str(), true, 16).GetText(); }
  const std::string& Folder() const { return folder_; }

 private:
  std::string folder_;
};

FrameSet& Set() {
  static FrameSet set;
  return set;
}

// The set's folder as the base folder and the working depth while alive.
class InSet {
 public:
  InSet() : base_(GetBaseFolder().GetText()), depth_(GetFrameBitDepth()) {
    SetBaseFolder(Set().Folder().c_str());
    SetFrameBitDepth(16);
  }
  ~InSet() {
    SetBaseFolder(base_.c_str());
    SetFrameBitDepth(depth_);
  }

 private:
  std::string base_;
  int depth_;
};

// The frame library's load: a stand-alone frame with its default options.
void LoadAll(benchmark::State& state) {
  uint64_t pixels = 0;
  for (int i = 0; i < kImages; ++i) {
    CStandAloneFrame frame;
    frame.ResetProperties();
    if (!frame.Load("Art", ImageName(i).c_str(), nullptr, true, 0)) state.SkipWithError("load failed");
    pixels += uint64_t(frame.Width()) * uint64_t(frame.Height());
  }
  benchmark::DoNotOptimize(pixels);
}

void BM_FromSources(benchmark::State& state) {
  InSet scope;
  for (auto _ : state) {
    state.PauseTiming();
    Set().RemoveCaches();
    state.ResumeTiming();
    LoadAll(state);
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_FromCaches(benchmark::State& state) {
  InSet scope;
  LoadAll(state);  // writes the caches
  for (auto _ : state) LoadAll(state);
  state.SetItemsProcessed(state.iterations() * kImages);
}

void BM_FreadCacheFiles(benchmark::State& state) {
  InSet scope;
  LoadAll(state);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    size_t total = 0;
    for (int i = 0; i < kImages; ++i) {
      FILE* file = std::fopen((Set().Folder() + "/" + Set().CachePath(i)).c_str(), "rb");
      if (!file) state.SkipWithError("no cache");
      if (!file) break;
      total += std::fread(buffer.data(), 1, buffer.size(), file);
      std::fclose(file);
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetItemsProcessed(state.iterations() * kImages);
}

BENCHMARK(BM_FromSources)->Name("FrameLoad/200/FromSources")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCaches)->Name("FrameLoad/200/FromCaches")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadCacheFiles)->Name("FrameLoad/200/FreadCacheFiles")->Unit(benchmark::kMillisecond);

}  // namespace
