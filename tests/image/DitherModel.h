// A whole-image model of the error-diffusion ditherer (errors kept per pixel,
// not in a ring) and a gradient to dither; the depth-conversion and
// run-length tests compare the library's ditherer with it.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace ql::test {

using Rgb = std::array<float, 3>;

// Floyd-Steinberg over an error array of the whole image (pixel k's carried
// error at k): 7/16 to k + 1 (also across a row's end), 3/16 to k + W - 1 but
// not from a row's first pixel, 5/16 to k + W, 1/16 to k + W + 1 but not from
// a row's last pixel. A pixel whose quantised colour lies beyond the limit from
// its own colour is quantised again from its own colour, whose error is spread.
class DitherModel {
 public:
  DitherModel(int width, int pixels, float limit)
      : w_(width), limit2_(limit * limit), err_(size_t(pixels + width + 2)) {}

  Rgb Pixel(int k, Rgb own, const std::function<Rgb(Rgb)>& quantise) {
    Rgb wanted;
    for (int c = 0; c < 3; ++c) wanted[c] = std::min(1.0f, std::max(0.0f, own[c] - err_[size_t(k)][c]));
    this->wanted = wanted;
    Rgb q = quantise(wanted);
    float d = 0.0f;
    for (int c = 0; c < 3; ++c) d += (own[c] - q[c]) * (own[c] - q[c]);
    if (d > limit2_) {
      wanted = own;
      q = quantise(own);
      ++resets;
    }
    const int column = k % w_;
    for (int c = 0; c < 3; ++c) {
      const float e = q[c] - wanted[c];
      err_[size_t(k + 1)][c] += e * (7.0f / 16.0f);
      if (column > 0) err_[size_t(k + w_ - 1)][c] += e * (3.0f / 16.0f);
      err_[size_t(k + w_)][c] += e * (5.0f / 16.0f);
      if (column < w_ - 1) err_[size_t(k + w_ + 1)][c] += e * (1.0f / 16.0f);
    }
    return q;
  }

  int resets = 0;
  Rgb wanted{};  // the last pixel's colour after its carried error

 private:
  int w_;
  float limit2_;
  std::vector<Rgb> err_;
};

inline Rgb ToUnit(int r, int g, int b) { return Rgb{r * 0.003921569f, g * 0.003921569f, b * 0.003921569f}; }
inline uint8_t ToByte(float c) { return uint8_t(std::nearbyint(c * 255.0f)); }

inline Rgb Levels(Rgb c, int levels) {
  for (float& v : c) v = float(int(v * float(levels))) / float(levels);
  return c;
}

// A smooth gradient of w x h 24-bit pixels (0xRRGGBB values).
inline std::vector<uint32_t> Gradient(int w, int h) {
  std::vector<uint32_t> v;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const uint32_t r = uint32_t(17 + x * 23 + y * 3) & 0xff, g = uint32_t(200 - x * 11 + y * 7) & 0xff,
                     b = uint32_t(3 + x * 5 + y * 29) & 0xff;
      v.push_back(r << 16 | g << 8 | b);
    }
  return v;
}

// Truncation to levels[c] steps per channel (R, G, B).
inline Rgb Levels3(Rgb c, const int levels[3]) {
  for (int k = 0; k < 3; ++k) c[size_t(k)] = float(int(c[size_t(k)] * float(levels[k]))) / float(levels[k]);
  return c;
}

}  // namespace ql::test
