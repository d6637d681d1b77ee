// Test side of the run-length format: blocks that end at a guard page, frame
// builders from per-pixel images, and a plain decoder of rows into runs that
// the reference renderers are written on.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "blit/BlitSurface.h"
#include "blit/RunLengthRows.h"
#include "image/RunLengthEncode.h"

#if !defined(_WIN32)
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace rlemodel {

// size bytes whose last byte is followed by an inaccessible page (native
// builds; under Windows a plain allocation), so any read past the end faults.
class GuardedBytes {
 public:
  GuardedBytes(const void* data, size_t size) : size_(size) {
#if !defined(_WIN32)
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    mapped_ = (size + page - 1) / page * page + page;
    void* base = mmap(nullptr, mapped_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    EXPECT_NE(base, MAP_FAILED);
    base_ = static_cast<uint8_t*>(base);
    mprotect(base_ + mapped_ - page, page, PROT_NONE);
    bytes_ = base_ + mapped_ - page - size;
#else
    owned_.reset(new uint8_t[size ? size : 1]);
    bytes_ = owned_.get();
#endif
    if (size) std::memcpy(bytes_, data, size);
  }
  GuardedBytes(const GuardedBytes&) = delete;
  GuardedBytes& operator=(const GuardedBytes&) = delete;
  ~GuardedBytes() {
#if !defined(_WIN32)
    munmap(base_, mapped_);
#endif
  }
  uint8_t* Data() { return bytes_; }
  size_t Size() const { return size_; }

 private:
  size_t size_;
  uint8_t* bytes_ = nullptr;
#if !defined(_WIN32)
  uint8_t* base_ = nullptr;
  size_t mapped_ = 0;
#else
  std::unique_ptr<uint8_t[]> owned_;
#endif
};

// A run-length surface whose planes live in guarded blocks.
class RunLengthSurface {
 public:
  RunLengthSurface(int32_t width, int32_t height, int32_t bits, uint32_t kind) {
    surface_ = ql::MakeBlitSurface(nullptr, width, height, 0, bits);
    surface_.flags |= kind;
  }
  // plane 0 main, 1..4 planes 1..4; takes over a coded plane (freed here).
  void SetPlane(int plane, ql::CRunLengthPlane coded) {
    if (!coded.block) return;
    blocks_.push_back(std::make_unique<GuardedBytes>(coded.block, ql::ReadBlockSize(coded.block)));
    const size_t rows = size_t(surface_.height > 2 ? surface_.height : 2);
    rows_.push_back(std::vector<int32_t>(coded.rows, coded.rows + rows));
    ql::FreeRunLengthPlane(&coded);
    uint8_t* data = blocks_.back()->Data();
    const int32_t* table = rows_.back().data();
    if (plane == 0) {
      surface_.pixels = data;
      surface_.rowOffsets = table;
    } else {
      surface_.planes[plane - 1] = data;
      surface_.planeRowOffsets[plane - 1] = table;
    }
  }
  // Takes over coverage rows (std::malloc'd, freed here) into a guarded block.
  void SetSolidCoverage(uint8_t* block) {
    if (!block) return;
    uint32_t size;
    std::memcpy(&size, block, 4);
    blocks_.push_back(std::make_unique<GuardedBytes>(block, size));
    std::free(block);
    surface_.solidCoverage = blocks_.back()->Data();
  }
  const ql::CBlitSurface& Surface() const { return surface_; }

 private:
  ql::CBlitSurface surface_;
  std::vector<std::unique_ptr<GuardedBytes>> blocks_;
  std::vector<std::vector<int32_t>> rows_;
};

// One decoded run of a row: pixels [x, x + length) of the source row.
struct Run {
  enum Kind { Skip, Literal, Fill } kind;
  int32_t x, length;
  std::vector<uint32_t> pixels;  // literal: one per pixel; fill: one
  std::vector<uint32_t> alphas;  // as many as pixels, from the alpha stream
};

// Decodes one row of a coded plane (pixelBytes each), with the alpha stream
// when given.
inline std::vector<Run> DecodeRow(const uint8_t* codes, int32_t width, int32_t pixelBytes,
                                  const uint8_t* alpha = nullptr) {
  std::vector<Run> runs;
  int32_t x = 0;
  while (x < width) {
    const uint32_t c = *codes++;
    Run run;
    run.x = x;
    if (c & 0x80) {
      run.kind = Run::Skip;
      run.length = int32_t(c & 0x7f);
    } else {
      run.kind = c & 0x40 ? Run::Literal : Run::Fill;
      run.length = int32_t(c & 0x3f);
      const int32_t stored = run.kind == Run::Literal ? run.length : 1;
      for (int32_t i = 0; i < stored; ++i, codes += pixelBytes) {
        uint32_t v = 0;
        std::memcpy(&v, codes, size_t(pixelBytes));
        run.pixels.push_back(v);
        if (alpha) run.alphas.push_back(*alpha++);
      }
    }
    x += run.length;
    runs.push_back(run);
  }
  return runs;
}

// Per-pixel image of a 16-bit alpha-plane source: colour and alpha (0..5
// dropped, 6..250 translucent, 251..255 opaque).
struct Image16 {
  int32_t width, height;
  std::vector<uint16_t> colour;
  std::vector<uint8_t> alpha;
};

// Random images made of stretches: transparent, equal or noisy pixels, opaque
// or translucent, so that skips past 127, fills, literals past 63 and
// translucent fills all occur.
inline Image16 RandomImage16(std::mt19937& random, int32_t width, int32_t height) {
  Image16 image{width, height, std::vector<uint16_t>(size_t(width) * height),
                std::vector<uint8_t>(size_t(width) * height)};
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width;) {
      const int32_t length = 1 + int32_t(random() % (random() % 4 == 0 ? 140 : 20));
      const uint32_t kind = random() % 3, shade = random() % 3;
      const uint16_t base = uint16_t(1 + random() % 0xffff);
      const uint8_t baseAlpha = uint8_t(kind == 1 ? 251 + random() % 5 : 6 + random() % 245);
      for (int32_t i = 0; i < length && x < width; ++i, ++x) {
        const size_t at = size_t(y) * width + x;
        const bool noisy = shade == 0;
        image.colour[at] = noisy ? uint16_t(random()) : base;
        image.alpha[at] = kind == 0   ? uint8_t(random() % 6)
                          : kind == 1 ? uint8_t(251 + (noisy ? random() % 5 : 0))
                                      : (noisy ? uint8_t(6 + random() % 245) : baseAlpha);
      }
    }
  return image;
}

// Whether every drawn pixel (alpha above 5) has the same colour.
inline bool IsSolid(const Image16& image) {
  const uint16_t* first = nullptr;
  for (size_t i = 0; i < image.colour.size(); ++i) {
    if (image.alpha[i] <= 5) continue;
    if (!first) first = &image.colour[i];
    if (image.colour[i] != *first) return false;
  }
  return true;
}

struct KeyContext {
  const Image16* image;
  uint32_t low, high;
};
inline uint64_t ImageKey(const void* c, int32_t x, int32_t y) {
  const auto& k = *static_cast<const KeyContext*>(c);
  const size_t at = size_t(y) * k.image->width + x;
  const uint32_t a = k.image->alpha[at];
  if (a <= k.low || a > k.high) return ql::kTransparentKey;
  return k.image->colour[at] | uint64_t(a) << 16;
}

// The 16-bit alpha-plane frame of an image, in the form the renderers read:
// 2-byte pixels, plane 3 the bare alpha stream of plane 4.
inline std::unique_ptr<RunLengthSurface> BuildAlphaPlane16(const Image16& image, int32_t threshold) {
  auto surface = std::make_unique<RunLengthSurface>(image.width, image.height, 16, 4);
  const auto* pixels = reinterpret_cast<const uint8_t*>(image.colour.data());
  ql::CRunLengthPlane main, translucent;
  KeyContext opaque{&image, 250, 255}, partial{&image, 5, 250};
  EXPECT_TRUE(ql::EncodeRunLengthPlane(pixels, image.width * 2, image.width, image.height, 2, threshold, ImageKey,
                                       &opaque, &main));
  EXPECT_TRUE(ql::EncodeRunLengthPlane(pixels, image.width * 2, image.width, image.height, 2, threshold, ImageKey,
                                       &partial, &translucent));
  // The alpha stream: each literal pixel's alpha, each fill's first pixel's.
  std::vector<uint8_t> stream(4);
  ql::CRunLengthPlane alphas;
  alphas.rows = static_cast<int32_t*>(std::calloc(size_t(image.height > 2 ? image.height : 2), 4));
  for (int32_t y = 0; y < image.height; ++y) {
    alphas.rows[y] = int32_t(stream.size());
    for (const Run& run : DecodeRow(translucent.block + translucent.rows[y], image.width, 2)) {
      if (run.kind == Run::Skip) continue;
      const int32_t stored = run.kind == Run::Literal ? run.length : 1;
      for (int32_t i = 0; i < stored; ++i) stream.push_back(image.alpha[size_t(y) * image.width + run.x + i]);
    }
  }
  alphas.block = static_cast<uint8_t*>(std::malloc(stream.size()));
  ql::WriteBlockSize(stream.data(), uint32_t(stream.size()));
  std::memcpy(alphas.block, stream.data(), stream.size());
  surface->SetPlane(0, main);
  surface->SetPlane(4, translucent);
  surface->SetPlane(3, alphas);
  return surface;
}

// A five-plane 8-bit frame: index images per level (0 = transparent there).
inline std::unique_ptr<RunLengthSurface> BuildFivePlane8(const std::vector<std::vector<uint8_t>>& levels, int32_t width,
                                                         int32_t height, int32_t threshold) {
  auto surface = std::make_unique<RunLengthSurface>(width, height, 8, 2);
  static constexpr int kPlaneOfLevel[5] = {0, 4, 3, 2, 1};
  for (int level = 0; level < 5; ++level) {
    struct Ctx {
      const uint8_t* p;
      int32_t w;
    } ctx{levels[size_t(level)].data(), width};
    auto key = [](const void* c, int32_t x, int32_t y) -> uint64_t {
      const auto& k = *static_cast<const Ctx*>(c);
      const uint8_t v = k.p[size_t(y) * k.w + x];
      return v ? v : ql::kTransparentKey;
    };
    ql::CRunLengthPlane plane;
    EXPECT_TRUE(
        ql::EncodeRunLengthPlane(levels[size_t(level)].data(), width, width, height, 1, threshold, key, &ctx, &plane));
    surface->SetPlane(kPlaneOfLevel[level], plane);
  }
  return surface;
}

// CRC-32 of bytes, folded into a running value.
inline uint32_t Crc32(uint32_t crc, const uint8_t* data, size_t size) {
  crc = ~crc;
  for (size_t i = 0; i < size; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = crc >> 1 ^ (0xedb88320u & (0u - (crc & 1)));
  }
  return ~crc;
}

}  // namespace rlemodel
