// Tests of the smooth scaler against a scalar model written from the filter,
// weight and packing formulas (a direct column walk for the vertical pass),
// over a table of sizes that includes 1- and 2-pixel sources, enlargements and
// reductions; both routines of the blit type, the weight cache, the filter's
// known values, and rectangles partly outside either frame.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "blit/ExpandTables.h"
#include "image/SmoothScale.h"

namespace ql {
namespace {

// ------------------------------------------------------------ the model

double Mitchell(double t) {
  const double x = t < 0 ? -t : t;
  if (x < 1) return (7 * x * x * x - 12 * x * x + 16.0 / 3) / 6;
  if (x < 2) return (-7.0 / 3 * x * x * x + 12 * x * x - 20 * x + 32.0 / 3) / 6;
  return 0;
}

struct Tap {
  int j;
  float w;
};

// Taps of destination index i for n source and m destination pixels: reflected
// at the edges and held inside for short sources.
std::vector<Tap> Taps(int i, int n, int m) {
  const float s = float(m) / float(n), c = 1.0f / s, d = 2.0f * c;
  std::vector<Tap> taps;
  auto reflect = [n](int j) {
    if (j < 0) j = -j;
    if (j >= n) j = 2 * n - j - 1;
    return j < 0 ? 0 : j >= n ? n - 1 : j;
  };
  if (s < 1) {
    const float g = c * float(i);
    for (int j = int(std::ceil(c * float(i) - d)); j <= int(std::floor(d + g)); ++j)
      taps.push_back({reflect(j), s * float(Mitchell(s * (g - float(j))))});
  } else {
    const float e = c * float(i);
    for (int j = int(std::ceil(e - 2.0f)); j <= int(std::floor(e + 2.0f)); ++j)
      taps.push_back({reflect(j), float(Mitchell(e - float(j)))});
  }
  return taps;
}

// A filtered sum rounded to nearest and held in the channel's range.
int PackChannel(float sum, float factor, int maximum) {
  double at = double(sum) + 128.5;
  int k = at <= 0 ? 0 : at >= 511 ? 511 : int(at);
  int v = int(double(k - 128) * double(factor) + 0.5);
  return v < 0 ? 0 : v > maximum ? maximum : v;
}

uint16_t Pack(const float sum[3]) {
  return uint16_t(PackChannel(sum[0], 31.0f / 255.0f, 31) | PackChannel(sum[1], 63.0f / 255.0f, 63) << 5 |
                  PackChannel(sum[2], 31.0f / 255.0f, 31) << 11);
}

void Expand(uint16_t p, float out[3]) {
  out[0] = float(Expand5To8Table[p & 31] & 0xff);
  out[1] = float(Expand6To8Table[(p >> 5) & 63] & 0xff);
  out[2] = float(Expand5To8Table[p >> 11] & 0xff);
}

// w x h row-major 565 pixels resampled to W x H: rows first into a packed
// intermediate, then each intermediate column.
std::vector<uint16_t> ModelScale(const std::vector<uint16_t>& src, int w, int h, int W, int H) {
  std::vector<uint16_t> middle(size_t(W) * h), out(size_t(W) * H);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < W; ++x) {
      float sum[3] = {0, 0, 0};
      for (const Tap& t : Taps(x, w, W)) {
        float c[3];
        Expand(src[size_t(y * w + t.j)], c);
        for (int k = 0; k < 3; ++k) sum[k] += t.w * c[k];
      }
      middle[size_t(y * W + x)] = Pack(sum);
    }
  for (int x = 0; x < W; ++x)
    for (int y = 0; y < H; ++y) {
      float sum[3] = {0, 0, 0};
      for (const Tap& t : Taps(y, h, H)) {
        float c[3];
        Expand(middle[size_t(t.j * W + x)], c);
        for (int k = 0; k < 3; ++k) sum[k] += t.w * c[k];
      }
      out[size_t(y * W + x)] = Pack(sum);
    }
  return out;
}

// ------------------------------------------------------------ helpers

uint32_t g_Seed = 12345;
uint32_t Next() { return g_Seed = g_Seed * 1103515245u + 12345u, g_Seed >> 8; }

std::unique_ptr<CFrame> Frame16(int w, int h, const std::vector<uint16_t>& pixels) {
  auto f = std::make_unique<CFrame>();
  f->Create(w, h, 16);
  std::memcpy(f->Pixels(), pixels.data(), pixels.size() * 2);
  return f;
}

std::vector<uint16_t> Random565(int count) {
  std::vector<uint16_t> v(static_cast<size_t>(count));
  for (uint16_t& p : v) p = uint16_t(Next());
  return v;
}

std::vector<uint16_t> Pixels16(const CFrame& f) {
  std::vector<uint16_t> v;
  for (int y = 0; y < f.Height(); ++y)
    for (int x = 0; x < f.Width(); ++x) v.push_back(uint16_t(f.GetPixelValue(x, y)));
  return v;
}

struct SizeCase {
  int w, h, W, H;
};

const SizeCase kSizes[] = {
    {1, 1, 5, 3},  {2, 2, 7, 1},    {1, 7, 3, 2},    {2, 1, 1, 1},   {2, 3, 9, 9},    {3, 3, 1, 1},
    {16, 12, 16, 12}, {16, 12, 40, 30}, {40, 30, 13, 9}, {7, 5, 3, 11}, {33, 17, 64, 5}, {100, 2, 7, 2},
    {64, 48, 50, 37},
};

// ------------------------------------------------------------ against the model

TEST(SmoothScale, ScalerMatchesTheModel) {
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.W << "x" << c.H);
    const std::vector<uint16_t> src = Random565(c.w * c.h);
    auto source = Frame16(c.w, c.h, src);
    CFrame destination;
    destination.Create(c.W, c.H, 16);
    CSmoothScaler::GetInstance().Scale(&destination, source.get());
    EXPECT_EQ(ModelScale(src, c.w, c.h, c.W, c.H), Pixels16(destination));
  }
}

TEST(SmoothScale, BlitTypeRoutinesMatchTheModelAtBothDepths) {
  // 8 -> 8: a converter that keeps the green bits shows the 565 result exactly.
  SetSmoothScaleDepthConverter([](CFrame* frame) {
    std::vector<uint16_t> p = Pixels16(*frame);
    const int w = frame->Width(), h = frame->Height();
    frame->Create(w, h, 8);
    for (int i = 0; i < w * h; ++i) frame->Pixels()[i] = uint8_t((p[size_t(i)] >> 5) & 63);
  });
  for (const SizeCase& c : kSizes) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " -> " << c.W << "x" << c.H);
    const std::vector<uint16_t> src = Random565(c.w * c.h);
    auto source = Frame16(c.w, c.h, src);
    CFrame destination;
    destination.Create(c.W, c.H, 16);
    destination.BlitThroughType(source.get(), CRect{0, 0, c.w, c.h}, CRect{0, 0, c.W, c.H}, g_SmoothScaleBlitType);
    EXPECT_EQ(ModelScale(src, c.w, c.h, c.W, c.H), Pixels16(destination));

    // 8-bit indices enter through Palette8To565Table.
    CFrame source8;
    source8.Create(c.w, c.h, 8);
    std::vector<uint16_t> as565;
    for (int i = 0; i < c.w * c.h; ++i) {
      source8.Pixels()[i] = uint8_t(Next());
      as565.push_back(uint16_t(Palette8To565Table[source8.Pixels()[i]]));
    }
    CFrame destination8;
    destination8.Create(c.W, c.H, 8);
    destination8.BlitThroughType(&source8, CRect{0, 0, c.w, c.h}, CRect{0, 0, c.W, c.H}, g_SmoothScaleBlitType);
    const std::vector<uint16_t> model = ModelScale(as565, c.w, c.h, c.W, c.H);
    for (int i = 0; i < c.W * c.H; ++i)
      ASSERT_EQ((model[size_t(i)] >> 5) & 63, destination8.Pixels()[i]) << i;
  }
  SetSmoothScaleDepthConverter(nullptr);
}

TEST(SmoothScale, DefaultEightBitConversionPicksTheNearestMainPaletteEntry) {
  const bool hadPalette = g_MainPalette.HasData();
  if (!hadPalette) {
    g_MainPalette.SetType(ColorTablePalette);
    for (int i = 0; i < 256; ++i) g_MainPalette.SetPaletteEntry(i, i, i, i);
  }
  CFrame source8;
  source8.Create(6, 4, 8);
  for (int i = 0; i < 24; ++i) source8.Pixels()[i] = uint8_t(40 + 8 * i);
  CFrame destination8;
  destination8.Create(9, 7, 8);
  destination8.BlitThroughType(&source8, CRect{0, 0, 6, 4}, CRect{0, 0, 9, 7}, g_SmoothScaleBlitType);
  std::vector<uint16_t> as565;
  for (int i = 0; i < 24; ++i) as565.push_back(uint16_t(Palette8To565Table[source8.Pixels()[i]]));
  const std::vector<uint16_t> model = ModelScale(as565, 6, 4, 9, 7);
  for (int i = 0; i < 63; ++i) {
    float c[3];
    Expand(model[size_t(i)], c);
    int r, g, b;
    g_MainPalette.GetPaletteEntry(destination8.Pixels()[i], &r, &g, &b);
    EXPECT_NEAR(c[1], g, 6.0) << i;  // a grey palette: the entry nearest the grey
  }
  if (!hadPalette) g_MainPalette.SetType(0);
}

// ------------------------------------------------------------ the filter's known values

TEST(SmoothScale, SameSizeWeightsAndUniformImages) {
  EXPECT_DOUBLE_EQ(16.0 / 18.0, MitchellFilter(0.0));
  EXPECT_NEAR(1.0 / 18.0, MitchellFilter(1.0), 1e-12);
  EXPECT_NEAR(1.0 / 18.0, MitchellFilter(-1.0), 1e-12);
  EXPECT_NEAR(0.0, MitchellFilter(2.0), 1e-12);
  EXPECT_LT(MitchellFilter(1.5), 0.0);  // the negative lobe

  CSmoothScaler& scaler = CSmoothScaler::GetInstance();
  scaler.BuildHorizontalWeights(10, 10, 1.0f);
  const auto& list = scaler.GetHorizontalWeights()[5];
  ASSERT_EQ(5, list.count);
  EXPECT_EQ(3, list.entries[0].index);
  EXPECT_FLOAT_EQ(0.0f, list.entries[0].weight);
  EXPECT_FLOAT_EQ(float(1.0 / 18), list.entries[1].weight);
  EXPECT_FLOAT_EQ(float(16.0 / 18), list.entries[2].weight);
  EXPECT_FLOAT_EQ(float(1.0 / 18), list.entries[3].weight);

  // Uniform images stay uniform (same size, 4 x 4 to 8 x 8, and a reduction
  // far enough that the unnormalised weights still sum to about 1).
  for (const SizeCase c : {SizeCase{9, 9, 9, 9}, SizeCase{4, 4, 8, 8}, SizeCase{12, 12, 5, 5}}) {
    for (uint16_t colour : {uint16_t(0x0000), uint16_t(0xFFFF), uint16_t(0x7BEF), uint16_t(0xF81F)}) {
      auto source = Frame16(c.w, c.h, std::vector<uint16_t>(size_t(c.w * c.h), colour));
      CFrame destination;
      destination.Create(c.W, c.H, 16);
      scaler.Scale(&destination, source.get());
      for (uint16_t p : Pixels16(destination)) ASSERT_EQ(colour, p) << c.w << "->" << c.W << " " << colour;
    }
  }

  // A single bright pixel spreads to its neighbours: 16/18 of 255 in the
  // middle, 1/18 beside it, (1/18)^2 diagonally.
  std::vector<uint16_t> dot(49, 0);
  dot[24] = 0xFFFF;
  auto source = Frame16(7, 7, dot);
  CFrame destination;
  destination.Create(7, 7, 16);
  scaler.Scale(&destination, source.get());
  auto blue = [&](int x, int y) { return destination.GetPixelValue(x, y) & 31; };
  EXPECT_EQ(25u, blue(3, 3));  // 255 x (16/18)^2 = 201 -> 25 of 31
  EXPECT_EQ(2u, blue(2, 3));   // 255 x 16/18 x 1/18 = 12.6 -> 2
  EXPECT_EQ(2u, blue(3, 4));
  EXPECT_EQ(0u, blue(2, 2));   // 0.8 -> 0
  EXPECT_EQ(0u, blue(0, 0));
}

TEST(SmoothScale, PackingRoundsAndClampsTheOvershoot) {
  // Entry trunc(sum + 128.5): sums below -0.5 pack to 0, 255 and above to the maximum.
  EXPECT_EQ(0, CSmoothScaler::PackBlue(int(-0.6 + 128.5)));
  EXPECT_EQ(0, CSmoothScaler::PackBlue(0));
  EXPECT_EQ(31, CSmoothScaler::PackBlue(128 + 255));
  EXPECT_EQ(31, CSmoothScaler::PackBlue(511));
  EXPECT_EQ(63 << 5, CSmoothScaler::PackGreen(128 + 255));
  EXPECT_EQ(31 << 11, CSmoothScaler::PackRed(128 + 300));
  EXPECT_EQ(16 << 5, CSmoothScaler::PackGreen(128 + 65));  // 65 x 63/255 = 16.06
  EXPECT_EQ(8, CSmoothScaler::PackBlue(128 + 66));          // 66 x 31/255 = 8.02
}

// ------------------------------------------------------------ caching and rectangles

TEST(SmoothScale, WeightListsAreRebuiltOnlyWhenASizeChanges) {
  CSmoothScaler& scaler = CSmoothScaler::GetInstance();
  auto source = Frame16(20, 10, Random565(200));
  CFrame a, b;
  a.Create(31, 7, 16);
  b.Create(31, 9, 16);
  scaler.Scale(&a, source.get());
  const uint32_t h = scaler.GetHorizontalBuildCount(), v = scaler.GetVerticalBuildCount();
  scaler.Scale(&a, source.get());
  EXPECT_EQ(h, scaler.GetHorizontalBuildCount());
  EXPECT_EQ(v, scaler.GetVerticalBuildCount());
  scaler.Scale(&b, source.get());  // same width: only the vertical lists change
  EXPECT_EQ(h, scaler.GetHorizontalBuildCount());
  EXPECT_EQ(v + 1, scaler.GetVerticalBuildCount());
}

TEST(SmoothScale, RectanglesPartlyOutsideEitherFrame) {
  const int w = 12, h = 8;
  const std::vector<uint16_t> src = Random565(w * h);
  auto source = Frame16(w, h, src);

  // A source rectangle reaching 2 pixels past every edge reads black there.
  std::vector<uint16_t> padded(size_t((w + 4) * (h + 4)), 0);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) padded[size_t((y + 2) * (w + 4) + x + 2)] = src[size_t(y * w + x)];
  CFrame destination;
  destination.Create(20, 15, 16);
  destination.BlitThroughType(source.get(), CRect{-2, -2, w + 2, h + 2}, CRect{0, 0, 20, 15}, g_SmoothScaleBlitType);
  EXPECT_EQ(ModelScale(padded, w + 4, h + 4, 20, 15), Pixels16(destination));

  // A destination rectangle over the top-left corner: the scaled image placed
  // at its corner, cut to the frame; canaries elsewhere untouched.
  CFrame target;
  target.Create(16, 12, 16);
  target.FillAllBytes(0xA5);
  target.BlitThroughType(source.get(), CRect{0, 0, w, h}, CRect{-3, -2, 7, 6}, g_SmoothScaleBlitType);
  const std::vector<uint16_t> model = ModelScale(src, w, h, 10, 8);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16; ++x) {
      const uint16_t want = x < 7 && y < 6 ? model[size_t((y + 2) * 10 + x + 3)] : uint16_t(0xA5A5);
      ASSERT_EQ(want, target.GetPixelValue(x, y)) << x << "," << y;
    }

  // An empty destination rectangle leaves the destination as it was; the
  // blit type's alpha does not change the result.
  target.FillAllBytes(0xA5);
  target.BlitThroughType(source.get(), CRect{0, 0, w, h}, CRect{4, 4, 4, 10}, g_SmoothScaleBlitType);
  for (uint16_t p : Pixels16(target)) ASSERT_EQ(0xA5A5, p);
  g_SmoothScaleBlitType.SetAlpha(0.5f);
  CFrame half;
  half.Create(20, 15, 16);
  half.BlitThroughType(source.get(), CRect{-2, -2, w + 2, h + 2}, CRect{0, 0, 20, 15}, g_SmoothScaleBlitType);
  g_SmoothScaleBlitType.SetAlpha(1.0f);
  EXPECT_EQ(Pixels16(destination), Pixels16(half));
}

}  // namespace
}  // namespace ql
