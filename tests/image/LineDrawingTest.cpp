// Tests of one-pixel and anti-aliased lines: the pixels chosen, clipping, the
// weights of the anti-aliased walk in 16 and 24 bits and its edge guards.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>

#include "image/Frame.h"
#include "image/LineDrawing.h"

namespace ql {
namespace {

using PixelSet = std::set<std::pair<int, int>>;

// Any non-zero value counts as lit, so this works on frames whose background is 0. Reading starts
// at 0,0 and needs an unmoved hot spot. As a set, the result does not depend on the order in which
// pixels were drawn.
PixelSet Lit(const CFrame& f) {
  PixelSet lit;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x)
      if (f.GetPixelValue(x, y)) lit.insert({x, y});
  return lit;
}

TEST(DrawLine, BresenhamPixels) {
  struct Case {
    const char* name;
    int x0, y0, x1, y1;
    PixelSet pixels;
  };
  // The shallow line rises 1/3 a column: 0.33 at x = 1 stays on row 0, 0.67 at x = 2 goes to row
  // 1. The steep line does the same with the axes swapped. Clipping must not move the pixels that
  // remain, and "outside" lies wholly left of the frame.
  const Case cases[] = {
      {"point", 0, 0, 0, 0, {{0, 0}}},
      {"shallow", 0, 0, 3, 1, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {"clipped left", 5, 5, -10, 5, {{0, 5}, {1, 5}, {2, 5}, {3, 5}, {4, 5}, {5, 5}}},
      {"steep", 1, 1, 2, 4, {{1, 1}, {1, 2}, {2, 3}, {2, 4}}},
      {"diagonal up", 3, 3, 0, 0, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
      {"outside", -5, -5, -1, 30, {}},
  };
  for (const Case& c : cases) {
    CFrame f;
    f.Create(20, 20, 16);
    f.DrawLine(c.x0, c.y0, c.x1, c.y1, CColor(255, 255, 255, 255));
    EXPECT_EQ(c.pixels, Lit(f)) << c.name;
  }
}

TEST(DrawLine, EveryFormatAndTheHotSpot) {
  const CColor colour(10, 20, 30, 40);
  struct Case {
    int bits;
    uint32_t value;
  };
  // The 24-bit and 32-bit values are the components in hex: 10, 20, 30 are 0A, 14, 1E, with alpha
  // 40 = 0x28 on top. The 8-bit line writes index 0 for this colour.
  for (const Case& c : {Case{8, 0}, Case{16, Index565(10, 20, 30)}, Case{24, 0x0A141E}, Case{32, 0x280A141E}}) {
    CFrame f;
    f.Create(6, 6, c.bits);
    // The 8-bit case expects 0, so the background must be something else or an undrawn line would
    // pass.
    f.FillAllBytes(0x55);
    // Coordinates now run from -3 to 2 on both axes, so row 0 is the fourth row in storage.
    f.SetHotSpotOffset(-3, -3);
    f.DrawLine(-3, 0, 2, 0, colour);  // the middle row
    for (int x = -3; x < 3; ++x) EXPECT_EQ(c.value, f.GetPixelValue(x, 0)) << c.bits;
    EXPECT_NE(c.value, f.GetPixelValue(0, 1)) << c.bits;
  }
}

// The expected result of one anti-aliased step pixel, by the line formulas.
uint32_t Blend16(uint32_t d, uint32_t c, int f, bool first) {
  // f is the fraction in 1/256 of a row. The pair's weights add up to 63 and 31, not 64 and 32, so
  // even at f = 0 the first pixel falls just short: green 0 toward 63 gives floor(63 x 63 / 64) =
  // 62.
  return BlendLine565(d, c, first ? 63 - (f >> 2) : f >> 2, first ? 31 - (f >> 3) : f >> 3);
}

TEST(DrawLineAA, FractionWeightsIn16Bits) {
  const CColor colour(255, 255, 255, 255);
  const uint32_t grey = Index565(64, 64, 64);
  struct Case {
    const char* name;
    float x0, y0, x1, y1;
    int fraction;
  };
  for (const Case& c : {Case{"whole rows", 0.0f, 2.0f, 10.0f, 2.0f, 0}, Case{"half rows", 2.0f, 2.5f, 12.0f, 2.5f, 128}}) {
    CFrame f;
    f.Create(16, 8, 16);
    f.FillAll(CColor(64, 64, 64, 255));
    f.DrawLineAA(c.x0, c.y0, c.x1, c.y1, colour);
    for (int x = 0; x < 16; ++x) {
      // Both end columns belong to the line: 0 to 10 in the first case, 2 to 12 in the second.
      const bool on = x >= int(c.x0) && x <= int(c.x1);
      EXPECT_EQ(on ? Blend16(grey, 0xFFFF, c.fraction, true) : grey, f.GetPixelValue(x, 2)) << c.name << " x " << x;
      EXPECT_EQ(on ? Blend16(grey, 0xFFFF, c.fraction, false) : grey, f.GetPixelValue(x, 3)) << c.name << " x " << x;
      EXPECT_EQ(grey, f.GetPixelValue(x, 4)) << c.name;
    }
  }
  // Half weights: green 31 and 32, red and blue 15 and 16 of the way to white.
  EXPECT_EQ(BlendLine565(grey, 0xFFFF, 31, 15), Blend16(grey, 0xFFFF, 128, true));
  EXPECT_EQ(BlendLine565(grey, 0xFFFF, 32, 16), Blend16(grey, 0xFFFF, 128, false));
}

TEST(DrawLineAA, BlendsFloorTowardTheColour) {
  // 16 bits round toward minus infinity: 20 + floor((0 - 20) x 15 / 32) = 10.
  EXPECT_EQ(uint32_t(10 << 11), BlendLine565(uint32_t(20 << 11), 0, 0, 15));
  EXPECT_EQ(uint32_t(20 << 11), BlendLine565(uint32_t(20 << 11), 0, 0, 0));
  // Rounding down would give 199 here; dropping the fraction -0.78 leaves 200.
  EXPECT_EQ(200, BlendLineByte(200, 0, 1));  // 24 bits: 200 + (-200 / 256), toward zero
  EXPECT_EQ(127, BlendLineByte(0, 255, 128));
}

// The pixel blends against their formulas for every channel pair and weight:
// 16 bits d + floor((c - d) x w / 64) for green, / 32 for red and blue; 24 bits
// d + (c - d) x w / 256 toward zero.
TEST(DrawLineAA, PixelBlendsMatchTheirFormulas) {
  // std::floor is needed because integer division drops the fraction toward zero. From 1 to 0 at
  // weight 1 of 32 the step is -1/32, which must become -1 and give 0, not 1.
  auto floorBlend = [](int d, int c, int w, int scale) { return d + int(std::floor(double(c - d) * w / scale)); };
  for (int w6 = 0; w6 < 64; ++w6)
    for (int d = 0; d < 64; ++d)
      for (int c = 0; c < 64; ++c) {
        // Multiplying by 7 runs c5 through the 32 values in another order than green, and blue is
        // the complement of red. A channel that leaks into or is swapped with its neighbour
        // therefore gives a wrong value.
        const int w5 = w6 >> 1, d5 = d >> 1, c5 = (c * 7) & 31;
        const uint32_t destination = uint32_t(d5 << 11 | d << 5 | (31 - d5));
        const uint32_t colour = uint32_t(c5 << 11 | c << 5 | (31 - c5));
        const uint32_t expected = uint32_t(floorBlend(d5, c5, w5, 32) << 11 | floorBlend(d, c, w6, 64) << 5 |
                                           floorBlend(31 - d5, 31 - c5, w5, 32));
        ASSERT_EQ(expected, BlendLine565(destination, colour, w6, w5)) << d << " " << c << " " << w6;
      }
  // Steps of 3 and 5 both land on 0 and 255, so the extremes are included while the loop stays
  // short.
  for (int w = 0; w < 256; ++w)
    for (int d = 0; d < 256; d += 3)
      for (int c = 0; c < 256; c += 5) {
        const int expected = d + int(std::trunc(double(c - d) * w / 256.0));
        ASSERT_EQ(expected, BlendLineByte(uint8_t(d), uint8_t(c), w)) << d << " " << c << " " << w;
      }
}

TEST(DrawLineAA, TwentyFourBitsAndTheEdgeGuards) {
  CFrame f;
  f.Create(10, 4, 24);
  // Along the last row: the second pixel of each step lies outside and is skipped.
  f.DrawLineAA(0.0f, 3.5f, 9.0f, 3.5f, CColor(255, 255, 255, 255));
  for (int x = 0; x < 10; ++x) EXPECT_EQ(0x7E7E7Eu, f.GetPixelValue(x, 3)) << x;  // 0 + 255 x 127 / 256
  // The row above the line is still black: the skipped pixel was not written somewhere else.
  EXPECT_EQ(0u, f.GetPixelValue(4, 2));

  CFrame top;
  top.Create(10, 4, 24);
  top.DrawLineAA(0.0f, 0.25f, 9.0f, 0.25f, CColor(0, 0, 255, 255));
  EXPECT_EQ(0x0000BEu, top.GetPixelValue(5, 0));  // f 64: 255 x 191 / 256
  EXPECT_EQ(0x00003Fu, top.GetPixelValue(5, 1));  // 255 x 64 / 256

  CFrame none;
  none.Create(10, 4, 16);
  // The first line lies left of and above the frame, the second starts at column 12 of a frame 10
  // wide; neither may leave a pixel.
  none.DrawLineAA(-5.0f, -1.0f, -1.0f, -9.0f, CColor(255, 255, 255, 255));
  none.DrawLineAA(12.0f, 1.0f, 30.0f, 2.0f, CColor(255, 255, 255, 255));
  EXPECT_TRUE(Lit(none).empty());
}

TEST(DrawLineAA, SteepLinesDrawTheSameInBothDirections) {
  const CColor colour(200, 100, 50, 255);
  // The x ends differ by 8.5, 13 and -9.5 over 17 rows, so y is the longer axis in each case,
  // leaning right twice and left once.
  for (auto line : {std::pair<float, float>{3.3f, 11.8f}, {1.0f, 14.0f}, {9.7f, 0.2f}}) {
    CFrame down, up;
    down.Create(16, 20, 16);
    up.Create(16, 20, 16);
    down.DrawLineAA(line.first, 1.0f, line.second, 18.0f, colour);
    up.DrawLineAA(line.second, 18.0f, line.first, 1.0f, colour);
    for (int y = 0; y < 20; ++y)
      for (int x = 0; x < 16; ++x) ASSERT_EQ(down.GetPixelValue(x, y), up.GetPixelValue(x, y)) << x << "," << y;
    // Two empty frames would also be equal, so something must have been drawn.
    EXPECT_FALSE(Lit(down).empty());
  }
}

// Palette indices cannot be blended, so the ends lose their fractions and a plain line is drawn:
// 1.7, 2.9 to 6.2, 2.1 becomes 1, 2 to 6, 2. Rounding to nearest would have started on row 3,
// which is checked to be untouched.
TEST(DrawLineAA, EightBitFramesGetTheOnePixelLine) {
  CFrame f;
  f.Create(8, 8, 8);
  f.FillAllBytes(9);
  CColor colour(1, 2, 3, 255);
  colour.SetFromPalette(4);  // index 4, cached
  f.DrawLineAA(1.7f, 2.9f, 6.2f, 2.1f, colour);
  for (int x = 1; x <= 6; ++x) EXPECT_EQ(4u, f.GetPixelValue(x, 2)) << x;
  EXPECT_EQ(9u, f.GetPixelValue(0, 2));
  EXPECT_EQ(9u, f.GetPixelValue(3, 3));
}

}  // namespace
}  // namespace ql
