// Loading 200 images (160 x 120, gradients with noise and a translucent edge)
// the way the frame library does: from their ".Frame" sources (decode, depth
// conversion, run-length encoding, cache written) and from their fresh caches,
// read in place from the file held in memory and, beside it, by the copying
// read of each plane; beside reading the same cache files' bytes with fread,
// the I/O floor. Then a compiled sequence of 60 run-length frames, read in
// place and by copying. Counters: the heap the loaded frames hold, and the
// heap blocks a load takes.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/HeapCount.h"

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/PathQueries.h"
#include "image/FrameFile.h"
#include "image/ImageLoadFilter.h"
#include "image/Sequence.h"
#include "image/StandAloneFrame.h"
#include "object/Object.h"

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
void LoadAll(benchmark::State& state, std::vector<std::unique_ptr<CFrame>>* keep = nullptr) {
  uint64_t pixels = 0;
  for (int i = 0; i < kImages; ++i) {
    auto frame = std::make_unique<CStandAloneFrame>();
    frame->ResetProperties();
    if (!frame->Load("Art", ImageName(i).c_str(), nullptr, true, 0)) state.SkipWithError("load failed");
    pixels += uint64_t(frame->Width()) * uint64_t(frame->Height());
    if (keep) keep->push_back(std::move(frame));
  }
  benchmark::DoNotOptimize(pixels);
}

// The same fresh caches read as the load read them before reads in place: the
// same two file times and open, then one allocation and read per plane and
// row table.
void LoadAllCopied(benchmark::State& state, std::vector<std::unique_ptr<CFrame>>* keep = nullptr) {
  uint64_t pixels = 0;
  for (int i = 0; i < kImages; ++i) {
    auto frame = std::make_unique<CStandAloneFrame>();
    frame->ResetProperties();
    const CTextString cache = GetFrameCachePath("Art", ImageName(i).c_str(), true, 16);
    const CTextString source = GetFrameSourcePath("Art", ImageName(i).c_str());
    CFileHandle in;
    if (GetFileTimeByPath(cache.GetText(), 0, 0) != GetFileTimeByPath(source.GetText(), 0, 0) ||
        !in.Open(cache, FileOpenRead) || !frame->ReadFrameFile(&in))
      state.SkipWithError("copying read failed");
    pixels += uint64_t(frame->Width()) * uint64_t(frame->Height());
    if (keep) keep->push_back(std::move(frame));
  }
  benchmark::DoNotOptimize(pixels);
}

// Heap bytes in use (glibc's count) and heap blocks taken so far.
struct HeapUse {
  size_t bytes;
  uint64_t blocks;
  static HeapUse Now() { return {mallinfo2().uordblks, qlbench::MallocCount()}; }
};

// Outside the timing: what one more round of loads takes and keeps held.
template <typename Load>
void CountHeld(benchmark::State& state, Load load, int items) {
  std::vector<std::unique_ptr<CFrame>> keep;
  const HeapUse before = HeapUse::Now();
  load(state, &keep);
  const HeapUse after = HeapUse::Now();
  state.counters["held_KiB"] = double(after.bytes - before.bytes) / 1024.0;
  state.counters["blocks_per_item"] = double(after.blocks - before.blocks) / double(items);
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
  CountHeld(state, [](benchmark::State& s, auto* keep) { LoadAll(s, keep); }, kImages);
}

void BM_FromCachesCopied(benchmark::State& state) {
  InSet scope;
  LoadAll(state);
  for (auto _ : state) LoadAllCopied(state);
  state.SetItemsProcessed(state.iterations() * kImages);
  CountHeld(state, [](benchmark::State& s, auto* keep) { LoadAllCopied(s, keep); }, kImages);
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

// ------------------------------------------------------------ a compiled sequence

constexpr int kSequenceFrames = 60, kCell = 96;

// Cache/Anim/Pulse.Sequence (60 frames of 96 x 96, run-length encoded at
// load) and its compiled file, made once in the set's folder.
void MakeSequence() {
  static bool made = false;
  if (made) return;
  made = true;
  CSequence sequence;
  sequence.SetFramesPerSecond(20.0f);
  uint32_t state = 777;
  for (int f = 0; f < kSequenceFrames; ++f) {
    auto* frame = new CFrame;
    frame->Create(kCell, kCell, 32);
    for (int y = 0; y < kCell; ++y)
      for (int x = 0; x < kCell; ++x) {
        state = state * 1664525u + 1013904223u;
        uint8_t* p = frame->Pixels() + (size_t(y) * kCell + size_t(x)) * 4;
        const int dx = x - kCell / 2, dy = y - kCell / 2, r = (f * 3) % 40 + 8;
        const bool inside = dx * dx + dy * dy < r * r;
        p[0] = uint8_t(x * 2 + f);
        p[1] = uint8_t(y * 2 + int(state >> 30));
        p[2] = uint8_t(f * 4);
        p[3] = inside ? 255 : (dx * dx + dy * dy < (r + 6) * (r + 6) ? 128 : 0);
      }
    sequence.AddFrame(frame, false, false);
  }
  sequence.SaveSource("Anim", "Pulse", 65, true, true);
  CSequence compile;
  compile.Load("Anim", "Pulse", nullptr);  // writes the compiled file
}

// The product's load (the compiled file read in place), or the same file
// read by copying every frame's planes out of the whole file in memory.
void LoadSequence(benchmark::State& state, bool inPlace, std::vector<std::unique_ptr<CFrame>>* keep = nullptr) {
  auto sequence = std::make_unique<CSequence>();
  bool ok = false;
  if (inPlace) {
    ok = sequence->Load("Anim", "Pulse", nullptr);
  } else {
    CObjectStream stream;
    ok = stream.OpenFile(GetSequenceCompiledPath("Anim", "Pulse", 16).GetText(), FileOpenRead | FileOpenWholeFile, true) &&
         sequence->ReadBinary(&stream);
  }
  if (!ok || sequence->GetFrameCount() != kSequenceFrames) state.SkipWithError("sequence load failed");
  benchmark::DoNotOptimize(sequence->GetFrame(kSequenceFrames - 1));
  if (keep) {
    // Held as a frame holder: the sequence itself is what the counters see.
    struct Holder : CFrame {
      std::unique_ptr<CSequence> sequence;
    };
    auto holder = std::make_unique<Holder>();
    holder->sequence = std::move(sequence);
    keep->push_back(std::move(holder));
  }
}

void BM_SequenceInPlace(benchmark::State& state) {
  InSet scope;
  MakeSequence();
  for (auto _ : state) LoadSequence(state, true);
  state.SetItemsProcessed(state.iterations() * kSequenceFrames);
  CountHeld(state, [](benchmark::State& s, auto* keep) { LoadSequence(s, true, keep); }, kSequenceFrames);
}

void BM_SequenceCopied(benchmark::State& state) {
  InSet scope;
  MakeSequence();
  for (auto _ : state) LoadSequence(state, false);
  state.SetItemsProcessed(state.iterations() * kSequenceFrames);
  CountHeld(state, [](benchmark::State& s, auto* keep) { LoadSequence(s, false, keep); }, kSequenceFrames);
}

BENCHMARK(BM_FromSources)->Name("FrameLoad/200/FromSources")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCaches)->Name("FrameLoad/200/FromCaches")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FromCachesCopied)->Name("FrameLoad/200/FromCachesCopied")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreadCacheFiles)->Name("FrameLoad/200/FreadCacheFiles")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceInPlace)->Name("SequenceLoad/60/CompiledInPlace")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SequenceCopied)->Name("SequenceLoad/60/CompiledCopied")->Unit(benchmark::kMillisecond);

}  // namespace
