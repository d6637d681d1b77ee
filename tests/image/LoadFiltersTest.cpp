// Tests of the pixel load filters on small hand-made frames: hot-spot centring,
// alpha threshold, black to transparency at both target depths, the dark-pixel
// threshold, cropping, un-premultiplying (also after a crop) and the optimal
// palette; wrong depths and run-length frames are refused unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image/ImageLoadFilter.h"
#include "image/LoadFilters.h"
#include "tests/image/ImageTestFrames.h"

namespace ql {
namespace {

using test::Bgra;
using test::FillPlain;
using test::FillPlain32;
using test::FrameDepthScope;
using test::PlainPixel;

// Needs a plain 32-bit frame with no gap between rows, as PlainPixel does; i counts in storage
// order and ignores the hot spot.
Bgra Pixel32(const CFrame& frame, int i) {
  const uint32_t v = PlainPixel(frame, i);
  return Bgra{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
}

bool Same(Bgra x, Bgra y) { return x.b == y.b && x.g == y.g && x.r == y.r && x.a == y.a; }

::testing::AssertionResult PixelsAre(const CFrame& frame, const std::vector<Bgra>& expected) {
  // Compares the pixel count and keeps the loop inside the frame. A 2 x 3 and a 3 x 2 frame look
  // alike here, so tests that care about the shape assert width and height themselves.
  if (frame.Width() * frame.Height() != int(expected.size()))
    return ::testing::AssertionFailure() << "size " << frame.Width() << "x" << frame.Height();
  for (size_t i = 0; i < expected.size(); ++i) {
    const Bgra got = Pixel32(frame, int(i));
    if (!Same(got, expected[i]))
      return ::testing::AssertionFailure()
             << "pixel " << i << ": " << int(got.r) << "," << int(got.g) << "," << int(got.b) << "," << int(got.a)
             << " expected " << int(expected[i].r) << "," << int(expected[i].g) << "," << int(expected[i].b) << ","
             << int(expected[i].a);
  }
  return ::testing::AssertionSuccess();
}

// Starts at 0,0 in storage terms, even for a frame whose hot spot has been moved.
CRect WholeOf(const CFrame& f) { return CRect{0, 0, f.Width(), f.Height()}; }

// A run-length frame of one 2-pixel row (a fill), for the refusals.
void MakeCodedFrame(CFrame* frame, int bits) {
  // The block is 4 size bytes plus 5 code bytes, 9 in all, and the row table holds the single
  // offset 4. MakeRunLengthFrame copies both to the heap, so this local may go away afterwards.
  const test::CodedPlane main = test::MakePlane({{0x02, 1, 2, 3, 255}});
  const test::CodedPlane* planes[5] = {&main, nullptr, nullptr, nullptr, nullptr};
  test::MakeRunLengthFrame(frame, 2, 1, bits, FrameRunLengthAlphaPlane, planes);
}

// ------------------------------------------------------------ centre hot spot

TEST(CenterHotSpotFilter, MovesTheHotSpotByHalfTheStartingSize) {
  struct Case {
    int w, h, hx, hy, ex, ey;
  };
  // The hot spot drops by half the size in whole numbers: 7 / 2 = 3 gives -3, and 1 - 8 / 2 = -3.
  // For a 1 x 1 frame the half is 0 and the hot spot stays at 4, -4.
  const Case cases[] = {{7, 5, 0, 0, -3, -2}, {8, 6, 1, 1, -3, -2}, {1, 1, 4, -4, 4, -4}, {2, 3, 0, 0, -1, -1}};
  for (const Case& c : cases) {
    CFrame frame;
    frame.Create(c.w, c.h, 16);
    frame.SetHotSpotOffset(c.hx, c.hy);
    CCenterHotSpotFilter filter;
    EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
    EXPECT_EQ(c.ex, frame.HotSpotX()) << c.w << "x" << c.h;
    EXPECT_EQ(c.ey, frame.HotSpotY()) << c.w << "x" << c.h;
  }
}

// ------------------------------------------------------------ alpha threshold

TEST(AlphaThresholdFilter, ClearsAlphasBelowFive) {
  CAlphaThresholdFilter filter;
  EXPECT_EQ(5u, filter.GetThreshold());
  CFrame frame;
  // 4 and 5 sit on either side of the limit: 4 is cleared, 5 stays. A cleared pixel loses its
  // alpha but keeps its colour 10, 20, 30.
  const std::vector<uint8_t> alphas = {0, 1, 4, 5, 6, 200, 255};
  std::vector<Bgra> pixels, expected;
  for (uint8_t a : alphas) {
    pixels.push_back(Bgra{10, 20, 30, a});
    expected.push_back(Bgra{10, 20, 30, uint8_t(a < 5 ? 0 : a)});
  }
  FillPlain32(&frame, 7, 1, pixels);
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  EXPECT_TRUE(PixelsAre(frame, expected));
}

// Filters that need a plain 32-bit frame refuse the rest and leave it as it was.
TEST(PixelLoadFilters, WrongDepthsAndRunLengthFramesAreRefused) {
  CAlphaThresholdFilter threshold;
  CCropColorThresholdFilter crop;
  CUnpremultiplyFilter unpremultiply;
  CImageLoadFilter* filters[] = {&threshold, &crop, &unpremultiply};
  for (CImageLoadFilter* filter : filters) {
    for (int bits : {8, 16, 24}) {
      CFrame frame;
      // FillPlain keeps the low bytes that fit: the first pixel is 0x04, 0x0304 or 0x020304. It is
      // not 0 at any of these depths, so a filter that cleared it before refusing would be
      // noticed.
      FillPlain(&frame, 2, 1, bits, {0x01020304, 0x00000002});
      const uint32_t before = PlainPixel(frame, 0);
      EXPECT_FALSE(filter->Apply(&frame, WholeOf(frame))) << filter->GetId() << " " << bits;
      EXPECT_EQ(before, PlainPixel(frame, 0));
    }
    CFrame coded;
    MakeCodedFrame(&coded, 32);
    // Copied before the call; the block's first four bytes give its length, so the comparison
    // covers the codes as well as the size.
    const std::vector<uint8_t> block = test::BlockBytes(coded.Pixels());
    EXPECT_FALSE(filter->Apply(&coded, WholeOf(coded))) << filter->GetId();
    EXPECT_EQ(block, test::BlockBytes(coded.Pixels()));
  }
  CFrame coded;
  MakeCodedFrame(&coded, 32);
  // Tested apart from the three above because this filter does accept other plain depths, such as
  // the 16-bit frame in a later test; here it has to refuse the run-length frame.
  CCropToBoundsFilter bounds;
  EXPECT_FALSE(bounds.Apply(&coded, WholeOf(coded)));
  EXPECT_EQ(2, coded.Width());
}

// ------------------------------------------------------------ blended with black

TEST(BlendedWithBlackFilter, AlphaBecomesTheLargestComponent) {
  FrameDepthScope depth(16);
  CBlendedWithBlackFilter filter;
  struct Case {
    Bgra in, out;
  };
  // Components are in the order blue, green, red, alpha. Alpha 6 is replaced by the largest
  // colour, 100, while alphas 5 and 0 stay as they are even with brighter colours. Opaque black
  // ends with alpha 0.
  const Case cases[] = {
      {{30, 200, 10, 255}, {30, 200, 10, 200}}, {{30, 20, 10, 5}, {30, 20, 10, 5}}, {{0, 0, 0, 255}, {0, 0, 0, 0}},
      {{25, 50, 100, 6}, {25, 50, 100, 100}},   {{255, 1, 1, 0}, {255, 1, 1, 0}},
  };
  CFrame frame;
  std::vector<Bgra> in, out;
  for (const Case& c : cases) in.push_back(c.in), out.push_back(c.out);
  FillPlain32(&frame, int(in.size()), 1, in);
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  EXPECT_TRUE(PixelsAre(frame, out));

  // A 24-bit frame becomes 32-bit first (alpha 255), keeping its hot spot.
  CFrame wide;
  // With alpha 255 after widening, the rule for 32 bits applies: 0x0A141E has the largest
  // component 0x1E, which becomes its alpha, and black becomes fully transparent.
  FillPlain(&wide, 3, 1, 24, {0x0A141E, 0x000000, 0xFF0102});
  wide.SetHotSpotOffset(-1, -2);
  EXPECT_TRUE(filter.Apply(&wide, WholeOf(wide)));
  EXPECT_EQ(32, wide.BitsPerPixel());
  EXPECT_EQ(-1, wide.HotSpotX());
  EXPECT_EQ(-2, wide.HotSpotY());
  EXPECT_TRUE(PixelsAre(wide, {{0x1E, 0x14, 0x0A, 0x1E}, {0, 0, 0, 0}, {0x02, 0x01, 0xFF, 0xFF}}));

  CFrame empty;
  // A frame without pixels is reported as a failure, not as a filter with nothing to do.
  empty.Create(0, 0, 32);
  EXPECT_FALSE(filter.Apply(&empty, WholeOf(empty)));
}

TEST(BlendedWithBlackFilter, AtTargetDepth8DarkPixelsBecomeTransparent) {
  CImageLoadFilter chain;
  {
    // The depth is 8 just while filter 11 is added, and is 16 again before filter 4 joins the
    // chain and runs. The clearing checked below must therefore come from what that first step
    // left in the chain, not from the depth in force at the time of the call.
    FrameDepthScope eight(8);
    ASSERT_TRUE(chain.AddFilter(11));
  }
  FrameDepthScope depth(16);
  ASSERT_TRUE(chain.AddFilter(4));
  ASSERT_FALSE(chain.HasFilter(7));
  // The filter is used directly, so its result is seen without the rest of the chain; the chain
  // must outlive this pointer.
  CImageLoadFilter* filter = chain.FindFilter(4);

  CFrame frame32;
  // One component of 40 is enough to keep a pixel, and its alpha 7 is then left alone. With 39 as
  // the largest component all four bytes become 0, whatever the alpha was.
  FillPlain32(&frame32, 4, 1, {{39, 39, 39, 200}, {0, 40, 0, 7}, {10, 5, 1, 255}, {1, 2, 39, 0}});
  EXPECT_TRUE(filter->Apply(&frame32, WholeOf(frame32)));
  EXPECT_TRUE(PixelsAre(frame32, {{0, 0, 0, 0}, {0, 40, 0, 7}, {0, 0, 0, 0}, {0, 0, 0, 0}}));

  CFrame frame24;
  // 0x272727 is 39 in each channel and 0x002800 is green 40. There is no alpha to clear at this
  // depth, so a dark pixel becomes 0 and the frame stays at 24 bits, unlike the widening in the
  // test above.
  FillPlain(&frame24, 3, 1, 24, {0x272727, 0x002800, 0x010203});
  EXPECT_TRUE(filter->Apply(&frame24, WholeOf(frame24)));
  EXPECT_EQ(24, frame24.BitsPerPixel());
  EXPECT_EQ((std::vector<uint32_t>{0, 0x002800, 0}),
            (std::vector<uint32_t>{PlainPixel(frame24, 0), PlainPixel(frame24, 1), PlainPixel(frame24, 2)}));

  // 8 bits: through the main palette; index 0 stays.
  test::PaletteScope palette(g_MainPalette, {{0, 0, 0, 0}, {39, 10, 0, 0}, {0, 40, 0, 0}, {255, 255, 255, 0}});
  CFrame frame8;
  // Index 1 stands for a colour whose largest component is 39 and turns into 0; index 2 has green
  // 40 and stays. Index 4 was not given an entry, so it has the black that PaletteScope fills in
  // first.
  FillPlain(&frame8, 5, 1, 8, {0, 1, 2, 3, 4});
  EXPECT_TRUE(filter->Apply(&frame8, WholeOf(frame8)));
  std::vector<uint32_t> indices;
  for (int i = 0; i < 5; ++i) indices.push_back(PlainPixel(frame8, i));
  EXPECT_EQ((std::vector<uint32_t>{0, 0, 2, 3, 0}), indices);  // entry 4 is black
}

// ------------------------------------------------------------ crop colour threshold

TEST(CropColorThresholdFilter, ClearsPixelsDarkerThanFifteen) {
  CCropColorThresholdFilter filter;
  CFrame frame;
  // The largest component decides, with 15 as the lowest value kept. Alpha has no say: the last
  // pixel stays although it is fully transparent, and a cleared pixel loses its alpha too.
  FillPlain32(&frame, 4, 1, {{0, 0, 14, 255}, {0, 15, 0, 255}, {14, 14, 14, 9}, {200, 0, 0, 0}});
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  EXPECT_TRUE(PixelsAre(frame, {{0, 0, 0, 0}, {0, 15, 0, 255}, {0, 0, 0, 0}, {200, 0, 0, 0}}));
}

// ------------------------------------------------------------ crop to bounds

TEST(CropToBoundsFilter, KeepsTheOpaqueBoxInPlace) {
  struct Case {
    int hx, hy;
    std::vector<std::pair<int, int>> opaque;  // pixel positions in a 10 x 10 frame
    int w, h, ex, ey;
  };
  // The new hot spot is the old one plus the corner of the box: -2 + 4 = 2 and -3 + 6 = 3. Pixels
  // at 1,2 and 5,3 span 5 x 2, both ends included. Pixels in opposite corners keep the full 10 x
  // 10 frame and its hot spot.
  const Case cases[] = {
      {0, 0, {{4, 6}}, 1, 1, 4, 6},
      {-2, -3, {{4, 6}}, 1, 1, 2, 3},
      {0, 0, {{1, 2}, {5, 3}}, 5, 2, 1, 2},
      {5, 5, {{0, 0}, {9, 9}}, 10, 10, 5, 5},
  };
  for (const Case& c : cases) {
    CFrame frame;
    // The background has a colour but no alpha, so a crop that looked at colour would find nothing
    // to cut off.
    std::vector<Bgra> pixels(100, Bgra{7, 7, 7, 0});
    // Blue and green hold the pixel's own position, so the check after the crop can tell a pixel
    // that moved from one that stayed.
    for (auto [x, y] : c.opaque) pixels[size_t(y * 10 + x)] = Bgra{uint8_t(x), uint8_t(y), 99, 255};
    FillPlain32(&frame, 10, 10, pixels);
    frame.SetHotSpotOffset(c.hx, c.hy);
    CCropToBoundsFilter filter;
    EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
    ASSERT_EQ(c.w, frame.Width());
    ASSERT_EQ(c.h, frame.Height());
    EXPECT_EQ(c.ex, frame.HotSpotX());
    EXPECT_EQ(c.ey, frame.HotSpotY());
    // Every opaque pixel is where it was, in frame coordinates.
    for (auto [x, y] : c.opaque) {
      CColor color;
      // The position uses the hot spot from before the crop: trimming the frame must not shift the
      // picture for code that draws with these coordinates.
      ASSERT_TRUE(frame.GetPixelColor(x + c.hx, y + c.hy, &color));
      EXPECT_EQ(x, color.Blue());
      EXPECT_EQ(y, color.Green());
      EXPECT_EQ(255, color.Alpha());
    }
  }
}

TEST(CropToBoundsFilter, FramesWithoutOpaquePixelsLoseTheirStorage) {
  CFrame frame;
  FillPlain32(&frame, 6, 4, std::vector<Bgra>(24, Bgra{50, 50, 50, 0}));
  CCropToBoundsFilter filter;
  // Nothing to keep still counts as success. The frame is left with no pixels and width 0, so
  // later steps must be ready for a null pointer.
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  EXPECT_EQ(nullptr, frame.Pixels());
  EXPECT_EQ(0, frame.Width());

  // 16 bits: pixel values, not alpha, count.
  CFrame frame16;
  // The one non-zero value has index 6 in rows of 4, which is column 2, row 1; these become the
  // hot spot.
  FillPlain(&frame16, 4, 3, 16, {0, 0, 0, 0, 0, 0, 0xF800, 0, 0, 0, 0, 0});
  EXPECT_TRUE(filter.Apply(&frame16, WholeOf(frame16)));
  EXPECT_EQ(1, frame16.Width());
  EXPECT_EQ(2, frame16.HotSpotX());
  EXPECT_EQ(1, frame16.HotSpotY());
  EXPECT_EQ(0xF800u, PlainPixel(frame16, 0));
}

// ------------------------------------------------------------ un-premultiply

// f = max(a, R, G, B) x (1/255 in single precision), channel = c / f rounded
// half up, at most 255.
Bgra Unpremultiplied(Bgra p) {
  // Alpha 0 has no colour to restore and alpha 255 needs no change, so both pass through as they
  // are.
  if (p.a == 0 || p.a == 255) return p;
  // Taking the largest of the four keeps c / f near or below 255 when a colour is brighter than
  // its alpha. The product stays in float as in the stated formula; double could round some
  // channels differently.
  const float f = float(std::max({p.a, p.r, p.g, p.b})) * 0.003921569f;
  auto channel = [f](uint8_t c) {
    const float v = std::floor(float(c) / f + 0.5f);
    // The cap keeps the value in the range of a byte before the cast.
    return uint8_t(std::min(v, 255.0f));
  };
  return Bgra{channel(p.b), channel(p.g), channel(p.r), p.a};
}

TEST(UnpremultiplyFilter, DividesColourByAlpha) {
  CUnpremultiplyFilter filter;
  CFrame frame;
  FillPlain32(&frame, 3, 1, {{25, 50, 100, 128}, {10, 10, 200, 100}, {9, 9, 9, 0}});
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  // (100, 50, 25) at 128: f = 128/255; at 100 with red 200, f rises to 200/255.
  EXPECT_TRUE(PixelsAre(frame, {{50, 100, 199, 128}, {13, 13, 255, 100}, {9, 9, 9, 0}}));

  std::vector<Bgra> sweep;
  // 9 alphas by 9 colours make the 81 pixels of the 9 x 9 frame. Red falls as blue rises, so the
  // larger of the two is at least 128; for alphas up to 127 a colour therefore sets f, and for 254
  // the alpha does in nearly every row.
  for (int a : {1, 2, 3, 64, 127, 128, 200, 254, 255})
    for (int c : {0, 1, 2, 50, 127, 128, 200, 254, 255})
      sweep.push_back(Bgra{uint8_t(c), uint8_t(c / 2), uint8_t(255 - c), uint8_t(a)});
  std::vector<Bgra> expected;
  for (const Bgra& p : sweep) expected.push_back(Unpremultiplied(p));
  CFrame big;
  FillPlain32(&big, 9, 9, sweep);
  EXPECT_TRUE(filter.Apply(&big, WholeOf(big)));
  EXPECT_TRUE(PixelsAre(big, expected));
}

TEST(UnpremultiplyFilter, WalksTheFrameAsTheCropLeftIt) {
  FrameDepthScope depth(16);
  CImageLoadFilter chain;
  // The order matters: filter 6 shrinks the frame from 12 x 9 to 3 x 2, and filter 7 then has to
  // use the new width. With the old one it would step past the second row.
  ASSERT_TRUE(chain.AddFilter(6));
  ASSERT_TRUE(chain.AddFilter(7));
  std::vector<Bgra> pixels(12 * 9, Bgra{0, 0, 0, 0});
  // Each alpha is above 0, even in the black pixel with alpha 9, so the crop keeps exactly this 3
  // x 2 block.
  const Bgra inner[6] = {{10, 20, 30, 40}, {1, 2, 3, 4},     {60, 60, 60, 120},
                         {0, 0, 0, 9},     {100, 0, 0, 128}, {5, 5, 5, 5}};
  // Three pixels go to row 4 and three to row 5, starting at column 7: i = 4 lands at 5 x 12 + 8 =
  // 68.
  for (int i = 0; i < 6; ++i) pixels[size_t((4 + i / 3) * 12 + 7 + i % 3)] = inner[i];
  CFrame frame;
  FillPlain32(&frame, 12, 9, pixels);
  EXPECT_TRUE(chain.Apply(&frame));
  ASSERT_EQ(3, frame.Width());
  ASSERT_EQ(2, frame.Height());
  std::vector<Bgra> expected;
  for (const Bgra& p : inner) expected.push_back(Unpremultiplied(p));
  EXPECT_TRUE(PixelsAre(frame, expected));
}

// ------------------------------------------------------------ optimal palette

TEST(OptimalPaletteFilter, RebuildsTheFramePalette) {
  COptimalPaletteFilter filter;
  CFrame frame;
  // Two colours (multiples of 4, so the cell means are exact) differing in blue.
  FillPlain(&frame, 4, 1, 24, {0x306480, 0x306480, 0x306410, 0x306480});
  EXPECT_TRUE(filter.Apply(&frame, WholeOf(frame)));
  const CColorTable* palette = frame.GetPalette();
  // Stops the test before the pointer is used if the filter made no palette.
  ASSERT_NE(nullptr, palette);
  EXPECT_EQ(uint32_t(ColorTablePalette), palette->GetType());
  auto entry = [palette](int i) {
    int r, g, b;
    palette->GetPaletteEntry(i, &r, &g, &b);
    return std::vector<int>{r, g, b};
  };
  // Entries 0 and 255 are black and white although the frame has neither. The two colours follow
  // from entry 1 in order of rising blue: 0x10 comes first, though 0x80 is seen earlier and three
  // times as often. Unused entries stay black.
  EXPECT_EQ((std::vector<int>{0, 0, 0}), entry(0));
  EXPECT_EQ((std::vector<int>{0x30, 0x64, 0x10}), entry(1));
  EXPECT_EQ((std::vector<int>{0x30, 0x64, 0x80}), entry(2));
  EXPECT_EQ((std::vector<int>{0, 0, 0}), entry(3));
  EXPECT_EQ((std::vector<int>{0, 0, 0}), entry(254));
  EXPECT_EQ((std::vector<int>{255, 255, 255}), entry(255));
}

}  // namespace
}  // namespace ql
