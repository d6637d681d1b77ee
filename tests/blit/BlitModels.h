// Scalar models of the pixel formulas, written from their definitions rather
// than from the routines, and test surfaces with canary bytes around them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "blit/BlitSurface.h"
#include "blit/BlitType.h"
#include "core/CpuFeatures.h"

namespace blitmodel {

inline uint32_t Expand5(uint32_t v) {
  static const uint8_t kTable[32] = {0,   8,   16,  25,  33,  41,  49,  58,  66,  74,  82,  91,  99,  107, 115, 123,
                                     132, 140, 148, 156, 165, 173, 181, 189, 197, 206, 214, 222, 230, 239, 247, 255};
  return kTable[v];
}
inline uint32_t Expand6(uint32_t v) { return uint32_t(std::floor(v * 255.0 / 63.0 + 0.5)); }

inline uint32_t Round5(uint32_t x) { return std::min((x + 4) >> 3, 31u); }
inline uint32_t Round6(uint32_t x) { return std::min((x + 2) >> 2, 63u); }
inline uint32_t Index565Model(uint32_t r, uint32_t g, uint32_t b) {
  return Round5(r) << 11 | Round6(g) << 5 | Round5(b);
}
inline uint32_t Index555Model(uint32_t r, uint32_t g, uint32_t b) {
  return Round5(r) << 10 | Round5(g) << 5 | Round5(b);
}

// 565 to B | G << 8 | R << 16.
inline uint32_t Expand565(uint32_t p) { return Expand5(p & 31) | Expand6((p >> 5) & 63) << 8 | Expand5(p >> 11) << 16; }

// R kept, G loses its lowest bit, B kept.
inline uint32_t To555(uint32_t p) { return (p >> 11) << 10 | (((p >> 5) & 63) >> 1) << 5 | (p & 31); }

// Each 5-bit channel of the 555 form moved by the amount, saturating.
inline uint32_t Adjust555(uint32_t p, int amount, bool brighten) {
  uint32_t q = To555(p), out = 0;
  for (int shift = 0; shift <= 10; shift += 5) {
    int c = int(q >> shift & 31) + (brighten ? amount : -amount);
    out |= uint32_t(std::clamp(c, 0, 31)) << shift;
  }
  return out;
}

// dst + floor((src - dst) x a6 / 64) for G, a5 / 32 for R and B.
inline uint32_t BlendFloor565(uint32_t s, uint32_t d, int alpha) {
  int a5 = alpha >> 3, a6 = alpha >> 2;
  auto ch = [](int sv, int dv, int a, double scale) { return dv + int(std::floor((sv - dv) * a / scale)); };
  int r = ch(int(s >> 11), int(d >> 11), a5, 32.0);
  int g = ch(int(s >> 5 & 63), int(d >> 5 & 63), a6, 64.0);
  int b = ch(int(s & 31), int(d & 31), a5, 32.0);
  return uint32_t(r << 11 | g << 5 | b);
}

// The rounding blend of the SSE2 fill, in 16-bit unsigned arithmetic.
inline uint32_t BlendRound565(uint32_t c, uint32_t d, int alpha) {
  uint16_t a5 = uint16_t(alpha >> 3), a6 = uint16_t(alpha >> 2);
  auto five = [&](uint16_t cv, uint16_t dv) {
    uint16_t v = uint16_t(cv * a5 + dv * (31 - a5) + 16);
    return uint16_t(uint16_t(v + (v >> 5)) >> 5);
  };
  uint16_t cg = uint16_t(c >> 5 & 63), dg = uint16_t(d >> 5 & 63);
  uint16_t w = uint16_t(16 * (cg * a6 + dg * (63 - a6)) + 512);
  uint16_t g = uint16_t(uint16_t(w + (w >> 6)) >> 10);
  uint16_t r = five(uint16_t(c >> 11), uint16_t(d >> 11)), b = five(uint16_t(c & 31), uint16_t(d & 31));
  return uint32_t(r << 11 | g << 5 | b);
}

// dst + (src - dst) x a / 255 per byte, toward zero; packed B | G << 8 | R << 16.
inline uint32_t Blend24(uint32_t s, uint32_t d, int alpha) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int sv = int(s >> shift & 255), dv = int(d >> shift & 255);
    out |= uint32_t(dv + (sv - dv) * alpha / 255) << shift;
  }
  return out;
}

// Forces a CPU override mode while alive.
class CCpuOverrideScope {
 public:
  explicit CCpuOverrideScope(int mode) : previous_(ql::CCpuFeatures::GetOverride()) {
    ql::CCpuFeatures::SetOverride(mode);
  }
  ~CCpuOverrideScope() { ql::CCpuFeatures::SetOverride(previous_); }
  CCpuOverrideScope(const CCpuOverrideScope&) = delete;
  CCpuOverrideScope& operator=(const CCpuOverrideScope&) = delete;

 private:
  int previous_;
};

// Forces the fast (SSE2) or plain variants while alive.
class ForceFast : public CCpuOverrideScope {
 public:
  explicit ForceFast(bool fast) : CCpuOverrideScope(fast ? ql::kCpuFast : ql::kCpuPlain) {}
};

inline uint32_t LoadPixel(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  std::memcpy(&v, p, size_t(bytes));
  return v;
}
inline void StorePixel(uint8_t* p, int bytes, uint32_t v) { std::memcpy(p, &v, size_t(bytes)); }

// A surface with its own buffer: rows padded by an odd number of bytes, the
// first pixel at an offset from the allocation, and canary bytes before, after
// and between the rows. Expected images compare the whole buffer, canaries too.
class TestSurface {
 public:
  TestSurface(int width, int height, int bits, int padBytes, int offset, std::mt19937& random) : bytes_(bits / 8) {
    pitch_ = width * bytes_ + padBytes;
    buffer_.resize(size_t(offset + pitch_ * height + 64));
    for (auto& b : buffer_) b = uint8_t(random());
    offset_ = offset;
    surface_ = ql::MakeBlitSurface(buffer_.data() + offset, width, height, pitch_, bits);
  }
  const ql::CBlitSurface& Surface() const { return surface_; }
  ql::CBlitSurface& Surface() { return surface_; }
  std::vector<uint8_t>& Buffer() { return buffer_; }
  uint8_t* At(int x, int y) { return buffer_.data() + offset_ + y * pitch_ + x * bytes_; }
  uint8_t* At(std::vector<uint8_t>& image, int x, int y) const {
    return image.data() + offset_ + y * pitch_ + x * bytes_;
  }
  int Bytes() const { return bytes_; }
  int Pitch() const { return pitch_; }

 private:
  std::vector<uint8_t> buffer_;
  int bytes_, pitch_ = 0, offset_ = 0;
  ql::CBlitSurface surface_;
};

// destination pixel := model(source pixel, destination pixel); 24-bit pixels are
// packed B | G << 8 | R << 16.
using PixelModel = std::function<uint32_t(uint32_t source, uint32_t destination)>;

// Random surfaces of odd sizes, pitches and offsets, random rectangles inside
// them: the blit through the type must change exactly the destination
// rectangle, as the model says.
inline void CheckBlitAgainstModel(ql::CBlitType& type, int sourceBits, int destinationBits, const PixelModel& model,
                                  std::mt19937& random, int rounds = 40, const uint8_t* sourcePalette = nullptr) {
  for (int round = 0; round < rounds; ++round) {
    // Every fourth round: rows without padding and rectangles of whole rows,
    // which routines may take as one long row.
    const bool wholeRows = round % 4 == 3;
    int sw = 1 + int(random() % 41), sh = 1 + int(random() % 9);
    int dw = wholeRows ? sw : 1 + int(random() % 41), dh = 1 + int(random() % 9);
    TestSurface source(sw, sh, sourceBits, wholeRows ? 0 : 1 + 2 * int(random() % 4), int(random() % 8), random);
    TestSurface destination(dw, dh, destinationBits, wholeRows ? 0 : 1 + 2 * int(random() % 4), int(random() % 8),
                            random);
    source.Surface().palette = sourcePalette;
    int w = wholeRows ? sw : 1 + int(random() % uint32_t(std::min(sw, dw)));
    int h = 1 + int(random() % uint32_t(std::min(sh, dh)));
    ql::CBlitRect sr, dr;
    sr.left = int(random() % uint32_t(sw - w + 1));
    sr.top = int(random() % uint32_t(sh - h + 1));
    sr.right = sr.left + w;
    sr.bottom = sr.top + h;
    dr.left = int(random() % uint32_t(dw - w + 1));
    dr.top = int(random() % uint32_t(dh - h + 1));
    dr.right = dr.left + w;
    dr.bottom = dr.top + h;
    std::vector<uint8_t> expected = destination.Buffer();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        uint32_t s = LoadPixel(source.At(sr.left + x, sr.top + y), source.Bytes());
        uint8_t* d = destination.At(expected, dr.left + x, dr.top + y);
        StorePixel(d, destination.Bytes(), model(s, LoadPixel(d, destination.Bytes())));
      }
    ql::BlitCallback routine = type.GetBlitFunction(source.Surface(), destination.Surface());
    ASSERT_NE(routine, nullptr) << sourceBits << " -> " << destinationBits;
    routine(source.Surface(), sr, destination.Surface(), dr, type);
    const std::vector<uint8_t>& actual = destination.Buffer();
    for (size_t i = 0; i < actual.size(); ++i)
      ASSERT_EQ(int(actual[i]), int(expected[i]))
          << sourceBits << " -> " << destinationBits << ": byte " << i << " of a " << dw << " x " << dh
          << " destination, rectangle {" << dr.left << ", " << dr.top << ", " << dr.right << ", " << dr.bottom
          << "}, round " << round;
  }
}

}  // namespace blitmodel
