// Tests of depth conversion: plain frames between 8, 16, 24 and 32 bits, the
// dithered paths against a whole-image error-diffusion model written here, the
// ditherer's ring and reset rule, and run-length planes rewritten in place
// (expected blocks built from the coded-row format), including refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "blit/ExpandTables.h"
#include "image/DepthConversion.h"
#include "image/FloydSteinbergDitherer.h"
#include "tests/image/DitherModel.h"
#include "tests/image/ImageTestFrames.h"

namespace ql {
namespace {

using test::Bgra;
using test::CodedPlane;
using test::FillPlain;
using test::MakePlane;
using test::PaletteScope;
using test::PlainPixel;

// 565 with rounded, saturated channels.
uint32_t Model565(uint32_t r, uint32_t g, uint32_t b) {
  // Rounding can overflow a field: (255 + 4) >> 3 is 32, which without the limit would spill into
  // the neighbouring channel. 251 already reaches 31.
  return std::min((r + 4) >> 3, 31u) << 11 | std::min((g + 2) >> 2, 63u) << 5 | std::min((b + 4) >> 3, 31u);
}

// Pixels are collected row by row as raw values of the frame's current depth, so results of
// different depths need expectations in that depth.
std::vector<uint32_t> PlainPixels(const CFrame& frame) {
  std::vector<uint32_t> v;
  for (int i = 0; i < frame.Width() * frame.Height(); ++i) v.push_back(PlainPixel(frame, i));
  return v;
}

using test::DitherModel;
using test::Gradient;
using test::Levels;
using test::Rgb;
using test::ToByte;
using test::ToUnit;

// ------------------------------------------------------------ plain frames

TEST(ConvertDepth, PlainFramesTo565) {
  const std::vector<uint32_t> colours = {0xFFFFFF, 0x000000, 0xFBFDFB, 0x040204, 0x7B2D43, 0x030103, 0x80FF00};
  for (int bits : {24, 32}) {
    CFrame frame;
    std::vector<uint32_t> values;
    // An arbitrary alpha byte is added at 32 bits. The expected values ignore it, so both source
    // depths must give the same 565 pixels.
    for (uint32_t c : colours) values.push_back(bits == 32 ? c | 0x5A000000u : c);
    FillPlain(&frame, 7, 1, bits, values);
    ConvertFrameDepth(&frame, 16, false);
    EXPECT_EQ(16, frame.BitsPerPixel());
    // Pitch counts pixels, not bytes: the row of seven 16-bit pixels is 14 bytes long.
    EXPECT_EQ(7, frame.Pitch());
    std::vector<uint32_t> expected;
    for (uint32_t c : colours) expected.push_back(Model565(c >> 16 & 0xff, c >> 8 & 0xff, c & 0xff));
    EXPECT_EQ(expected, PlainPixels(frame)) << bits;
    // Two values known by hand tie the model down, so that it cannot agree with the conversion by
    // sharing a mistake.
    EXPECT_EQ(0xFFFFu, expected[0]);
    EXPECT_EQ(0u, expected[1]);
  }
}

TEST(ConvertDepth, ThirtyTwoTo24OnlyWithoutTranslucency) {
  struct Case {
    std::vector<uint8_t> alphas;
    int bits;
  };
  // Alpha from 250 up counts as opaque. A single pixel at 249 or 0 keeps the whole frame at 32
  // bits, since 24 bits would lose its translucency.
  const Case cases[] = {{{250, 255, 251, 250}, 24}, {{255, 255, 249, 255}, 32}, {{0, 255, 255, 255}, 32}};
  for (const Case& c : cases) {
    CFrame frame;
    std::vector<uint32_t> values;
    // The largest factor is 4, giving 0x4080C0, which stays below the alpha byte.
    for (size_t i = 0; i < c.alphas.size(); ++i)
      values.push_back(uint32_t(c.alphas[i]) << 24 | uint32_t(0x102030 * (i + 1)));
    FillPlain(&frame, 2, 2, 32, values);
    ConvertFrameDepth(&frame, 24, false);
    ASSERT_EQ(c.bits, frame.BitsPerPixel());
    std::vector<uint32_t> expected;
    for (uint32_t v : values) expected.push_back(c.bits == 24 ? v & 0xFFFFFF : v);
    EXPECT_EQ(expected, PlainPixels(frame));
  }
}

TEST(ConvertDepth, UnchangedFormsAndEmptyFrames) {
  struct Case {
    int bits, target;
  };
  // Same depth; 8 -> 16, 24 (no such path); 16 -> 24; 24 -> 24 ... and unknown targets.
  const Case cases[] = {{16, 16}, {32, 32}, {8, 16}, {8, 24}, {16, 24}, {24, 32}, {32, 12}};
  for (const Case& c : cases) {
    CFrame frame;
    FillPlain(&frame, 3, 1, c.bits, {0x11223344, 0x55667788, 0x99AABBCC});
    // The pixels are read back after filling because a narrower frame cannot hold the full 32-bit
    // constants.
    const std::vector<uint32_t> before = PlainPixels(frame);
    ConvertFrameDepth(&frame, c.target, true);
    EXPECT_EQ(c.bits, frame.BitsPerPixel()) << c.bits << "->" << c.target;
    EXPECT_EQ(before, PlainPixels(frame));
  }
  // Pixels without a row table, and storage borrowed from a file, stay as they are.
  CFrame loose;
  FillPlain(&loose, 2, 1, 32, {0xFF112233, 0xFF445566});
  // Dropping the row table leaves pixels whose rows cannot be located, and the conversion must
  // refuse them.
  loose.SetRowOffsetTable(nullptr);
  ConvertFrameDepth(&loose, 16, false);
  EXPECT_EQ(32, loose.BitsPerPixel());
  EXPECT_EQ(0xFF112233u, PlainPixel(loose, 0));
  CFrame borrowed;
  FillPlain(&borrowed, 2, 1, 32, {0xFF112233, 0xFF445566});
  borrowed.SetFlags(borrowed.Flags() | FrameBorrowedStorage);
  ConvertFrameDepth(&borrowed, 24, false);
  EXPECT_EQ(32, borrowed.BitsPerPixel());
  EXPECT_EQ(0xFF445566u, PlainPixel(borrowed, 1));
  // The flag was set for this check alone, so it is taken off before the frame is destroyed.
  borrowed.SetFlags(borrowed.Flags() & ~FrameBorrowedStorage);

  CFrame empty;
  empty.Create(0, 0, 32);
  // The filter takes the dither flag first and the depth second, the reverse of ConvertFrameDepth.
  CConvertDepthFilter filter(false, 16);
  EXPECT_TRUE(filter.Apply(&empty, CRect{}));
  // A frame without pixels still takes on the new depth, and nothing is allocated for it.
  EXPECT_EQ(16, empty.BitsPerPixel());
  EXPECT_EQ(nullptr, empty.Pixels());
}

TEST(ConvertDepth, PlainFramesTo8ThroughTheConversionTable) {
  const std::vector<Bgra> palette = {{0, 0, 0, 0},   {0, 0, 255, 0},     {0, 255, 0, 0},
                                     {255, 0, 0, 0}, {255, 255, 255, 0}, {128, 128, 128, 0}};
  PaletteScope table(g_ConversionColorTable, palette);
  // Nearest of entries 1 to 254 (the rest black) by 30/59/11 weights, first wins.
  auto nearest = [&](int r, int g, int b) {
    uint32_t best = UINT32_MAX, found = 0;
    // Entry 255 is left out as well as entry 0. PaletteScope receives six colours here, and the
    // model reads the remaining entries as black.
    for (int i = 1; i < 255; ++i) {
      const Bgra e = i < int(palette.size()) ? palette[size_t(i)] : Bgra{0, 0, 0, 0};
      const uint32_t d = uint32_t(30 * (r - e.r) * (r - e.r) + 59 * (g - e.g) * (g - e.g) + 11 * (b - e.b) * (b - e.b));
      if (d < best) best = d, found = uint32_t(i);
    }
    return found;
  };
  const std::vector<uint32_t> colours = {0xF01010, 0x10E020, 0x2020C0, 0xFAFAFA, 0x707890, 0x000000, 0x202020};
  for (int bits : {16, 24, 32}) {
    CFrame frame;
    std::vector<uint32_t> values;
    std::vector<uint32_t> expected;
    for (uint32_t c : colours) {
      int r = int(c >> 16 & 0xff), g = int(c >> 8 & 0xff), b = int(c & 0xff);
      if (bits == 16) {
        const uint32_t v = Model565(uint32_t(r), uint32_t(g), uint32_t(b));
        values.push_back(v);
        // A 16-bit source has already lost its low bits. The conversion searches with the expanded
        // channels, so the model must do the same or it could pick another entry.
        r = int(Expand5To8Table[v >> 11]), g = int(Expand6To8Table[v >> 5 & 63]), b = int(Expand5To8Table[v & 31]);
      } else {
        values.push_back(c | 0x80000000u);
      }
      expected.push_back(nearest(r, g, b));
    }
    FillPlain(&frame, 7, 1, bits, values);
    ConvertFrameDepth(&frame, 8, false);
    EXPECT_EQ(8, frame.BitsPerPixel());
    EXPECT_EQ(expected, PlainPixels(frame)) << bits;
    // Entry 0 is an exact match but is not searched, and entries 1 to 5 hold other colours, so the
    // first unset entry, 6, is the answer.
    EXPECT_EQ(6u, expected[5]);  // black: the first black entry after 0
  }
}

// ------------------------------------------------------------ dithering

TEST(ConvertDepth, DitheredTo565FollowsTheErrorDiffusionModel) {
  struct Case {
    int w, h;
  };
  // A width of 1 leaves no left or right neighbour to carry error to, a width of 2 puts each pixel
  // at an edge, and the larger sizes also have inner pixels.
  for (const Case& c : {Case{7, 3}, Case{1, 4}, Case{2, 2}, Case{16, 5}}) {
    const std::vector<uint32_t> image = Gradient(c.w, c.h);
    CFrame frame;
    FillPlain(&frame, c.w, c.h, 24, image);
    ConvertFrameDepth(&frame, 16, true);
    ASSERT_EQ(16, frame.BitsPerPixel());
    DitherModel model(c.w, c.w * c.h, 0.5f);
    std::vector<uint32_t> expected;
    // Pixels must be visited in row order, as each one takes the error left by those before it.
    for (int k = 0; k < c.w * c.h; ++k) {
      const uint32_t p = image[size_t(k)];
      // All three channels are quantised to 31 levels, green included, although its 565 field has
      // 6 bits.
      const Rgb q = model.Pixel(k, ToUnit(int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)),
                                [](Rgb x) { return Levels(x, 31); });
      expected.push_back(Model565(ToByte(q[0]), ToByte(q[1]), ToByte(q[2])));
    }
    EXPECT_EQ(expected, PlainPixels(frame)) << c.w << "x" << c.h;
  }
}

TEST(ConvertDepth, DitheredGreyMakesAPatternAndTheFirstPixelCarriesNoError) {
  CFrame frame;
  const uint32_t grey = 0x868686;  // between two of the 31 levels
  FillPlain(&frame, 8, 4, 32, std::vector<uint32_t>(32, grey | 0xFF000000u));
  ConvertFrameDepth(&frame, 16, true);
  const std::vector<uint32_t> pixels = PlainPixels(frame);
  // 0x86 is 134, and 134 / 255 x 31 is about 16.29. The first pixel has received no error, so it
  // is cut down to level 16.
  const uint32_t level = uint32_t(0x86 * 0.003921569f * 31.0f);
  const uint32_t byte = ToByte(float(level) / 31.0f);
  EXPECT_EQ(Model565(byte, byte, byte), pixels[0]);
  // The remainder of about 0.29 of a level is passed on and must lift some pixels to another
  // level. 32 equal pixels would mean that no error was carried.
  EXPECT_NE(std::count(pixels.begin(), pixels.end(), pixels[0]), 32);
}

TEST(FloydSteinbergDitherer, RingMatchesTheWholeImageModelWithResets) {
  // Coarse levels and small limits make the reset rule fire often. The colour
  // each pixel is given after the carried error (exact floats) shows every
  // slot of the ring; the bytes show the quantisation around it.
  struct Case {
    int w, h, levels;
    float limit;
    bool resets;
  };
  // With 2 levels the steps are 0.5 apart, so a channel can easily miss by more than 0.2 and cause
  // a reset. The last limit is far larger than a difference between channels in the 0 to 1 range,
  // so that case must run without one.
  const Case cases[] = {{5, 4, 2, 0.2f, true},
                        {3, 3, 1, 0.35f, true},
                        {1, 6, 3, 0.1f, true},
                        {2, 5, 5, 0.15f, true},
                        {9, 2, 4, 100.8f, false}};
  for (const Case& c : cases) {
    const std::vector<uint32_t> image = Gradient(c.w, c.h);
    CFloydSteinbergDitherer ditherer(uint32_t(c.w), c.limit, nullptr, nullptr);
    // A ditherer advances its ring with each pixel, so the stepwise calls and QuantizeToLevels
    // need an instance each to see the same history.
    CFloydSteinbergDitherer bytewise(uint32_t(c.w), c.limit, nullptr, nullptr);
    DitherModel model(c.w, c.w * c.h, c.limit);
    const int levels[3] = {c.levels, c.levels, c.levels};
    for (int k = 0; k < c.w * c.h; ++k) {
      const uint32_t p = image[size_t(k)];
      uint8_t r = uint8_t(p >> 16), g = uint8_t(p >> 8), b = uint8_t(p);
      // Taken before QuantizeToLevels overwrites the three bytes further down.
      const Rgb own = ToUnit(r, g, b);
      // The model has to go first: it records in wanted the colour with the carried error, which
      // the next check compares with TakeError.
      const Rgb q = model.Pixel(k, own, [&](Rgb x) { return Levels(x, c.levels); });

      Rgb x = own;
      ditherer.TakeError(&x[0], &x[1], &x[2]);
      ASSERT_EQ(model.wanted, x) << "pixel " << k << " of " << c.w << "x" << c.h;
      // When SpreadError returns true it has put the pixel's own colour, without carried error,
      // back into x, so x must be quantised again. The second call accepts the result, which ends
      // the loop.
      do x = Levels(x, c.levels);
      while (ditherer.SpreadError(&x[0], &x[1], &x[2]));
      ASSERT_EQ(q, x) << "pixel " << k;

      bytewise.QuantizeToLevels(&r, &g, &b, levels);
      ASSERT_EQ(ToByte(q[0]), r) << "pixel " << k << " of " << c.w << "x" << c.h;
      ASSERT_EQ(ToByte(q[1]), g) << "pixel " << k;
      ASSERT_EQ(ToByte(q[2]), b) << "pixel " << k;
    }
    // Checks the case itself: without a reset in the small-limit cases the comparison above would
    // not have exercised that rule.
    EXPECT_EQ(c.resets, model.resets > 0) << c.w << "x" << c.h;
  }
}

TEST(FloydSteinbergDitherer, SpreadErrorAsksForARetryBeyondTheLimit) {
  CFloydSteinbergDitherer ditherer(4, 0.5f, nullptr, nullptr);
  float r = 0.9f, g = 0.9f, b = 0.9f;
  ditherer.TakeError(&r, &g, &b);
  EXPECT_FLOAT_EQ(0.9f, r);  // nothing carried yet
  float qr = 0.0f, qg = 0.0f, qb = 0.0f;
  // 0.9 was quantised to 0.0. The miss of 0.9 exceeds the limit of 0.5, so nothing is spread and
  // the caller has to quantise again.
  EXPECT_TRUE(ditherer.SpreadError(&qr, &qg, &qb));
  EXPECT_FLOAT_EQ(0.9f, qr);  // the own colour comes back
  qr = qg = qb = 1.0f;
  EXPECT_FALSE(ditherer.SpreadError(&qr, &qg, &qb));  // no second retry
  // The next pixel receives 7/16 of (1.0 - 0.9).
  r = g = b = 0.5f;
  ditherer.TakeError(&r, &g, &b);
  // The error is 0.9 - 1.0 = -0.1, so the next pixel gets 0.5 - 0.04375 = 0.45625.
  EXPECT_FLOAT_EQ(0.5f - (1.0f - 0.9f) * (7.0f / 16.0f), r);
}

TEST(ConvertDepth, DitheredTo8MapsThroughTheMainPalette) {
  std::vector<Bgra> entries = {{0, 0, 0, 0}, {0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 0}};
  // Entries 5..255 white so that every search has a nearest among few colours.
  for (int i = 5; i < 256; ++i) entries.push_back(Bgra{255, 255, 255, 0});
  // Both global tables receive the same entries, so the model can use one list for finding the
  // index and for measuring the error.
  PaletteScope main(g_MainPalette, entries);
  PaletteScope lookup(g_ConversionColorTable, entries);
  auto nearest = [&](int r, int g, int b) {
    uint32_t best = UINT32_MAX;
    int found = 0;
    // Entry 0 is skipped, so black maps to its twin at index 1. Including 255 changes nothing,
    // because it is white like entry 2 and the lower index wins.
    for (int i = 1; i < 256; ++i) {
      const Bgra e = entries[size_t(i)];
      const uint32_t d = uint32_t(30 * (r - e.r) * (r - e.r) + 59 * (g - e.g) * (g - e.g) + 11 * (b - e.b) * (b - e.b));
      if (d < best) best = d, found = i;
    }
    return found;
  };
  const int w = 6, h = 3;
  const std::vector<uint32_t> image = Gradient(w, h);
  for (int bits : {16, 24, 32}) {
    // The channels the conversion sees: 565 values expand to 8 bits.
    std::vector<uint32_t> values, channels;
    for (uint32_t p : image) {
      if (bits == 16) {
        const uint32_t v = Model565(p >> 16 & 0xff, p >> 8 & 0xff, p & 0xff);
        values.push_back(v);
        // The error is measured from the expanded 565 value, not from the original gradient, which
        // the 16-bit frame no longer holds.
        channels.push_back(Expand5To8Table[v >> 11] << 16 | Expand6To8Table[v >> 5 & 63] << 8 |
                           Expand5To8Table[v & 31]);
      } else {
        values.push_back(bits == 32 ? p | 0x40000000u : p);
        channels.push_back(p);
      }
    }
    CFrame frame;
    FillPlain(&frame, w, h, bits, values);
    ConvertFrameDepth(&frame, 8, true);
    ASSERT_EQ(8, frame.BitsPerPixel());
    DitherModel model(w, w * h, 0.5f);
    std::vector<uint32_t> expected;
    for (int k = 0; k < w * h; ++k) {
      const uint32_t p = channels[size_t(k)];
      int index = 0;
      model.Pixel(k, ToUnit(int(p >> 16 & 0xff), int(p >> 8 & 0xff), int(p & 0xff)), [&](Rgb x) {
        // The model calls this again after a reset, so index ends up holding the last choice, the
        // one the frame must contain.
        index = nearest(ToByte(x[0]), ToByte(x[1]), ToByte(x[2]));
        const Bgra e = entries[size_t(index)];
        // The error is the distance to the palette colour, so the chosen entry's channels are
        // returned rather than the searched colour.
        return ToUnit(e.r, e.g, e.b);
      });
      expected.push_back(uint32_t(index));
    }
    EXPECT_EQ(expected, PlainPixels(frame)) << bits;
  }
}

// ------------------------------------------------------------ run-length planes

std::vector<uint8_t> Px4(Bgra p) { return {p.b, p.g, p.r, p.a}; }
std::vector<uint8_t> Px2(Bgra p) {
  const uint32_t v = Model565(p.r, p.g, p.b);
  // The 16-bit value is stored low byte first.
  return {uint8_t(v), uint8_t(v >> 8)};
}
std::vector<uint8_t> Px3(Bgra p) { return {p.b, p.g, p.r}; }
// Joins control bytes and pixel bytes into one coded row, in the order given.
std::vector<uint8_t> Cat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> v;
  for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
  return v;
}

// A 3 x 2 alpha-plane image: opaque pixels o1..o3 in the main plane,
// translucent t1, t2 (and a fill t3 of two) in plane 4 and its copy, plane 3.
struct AlphaPlaneImage {
  Bgra o1{10, 20, 30, 255}, o2{200, 100, 50, 251}, o3{1, 2, 3, 255};
  Bgra t1{40, 80, 120, 100}, t2{9, 9, 9, 6}, t3{250, 0, 5, 200};

  // px(pixel) gives the stored bytes of a pixel.
  template <class Px>
  std::vector<std::vector<uint8_t>> MainRows(Px px) const {
    // 0x42 introduces two literal pixels, 0x81 skips one and 0x01 repeats the following pixel
    // once. The first row is 2 + 1 and the second 1 + 1 + 1, both the full width of 3. Control
    // bytes do not depend on the depth, so px alone changes between the 4-, 3- and 2-byte forms.
    return {Cat({{0x42}, px(o1), px(o2), {0x81}}), Cat({{0x81}, {0x01}, px(o3), {0x81}})};
  }
  template <class Px>
  std::vector<std::vector<uint8_t>> TranslucentRows(Px px) const {
    // Row 0 skips two pixels and has one literal; row 1 has one literal and then t3 stored once
    // for two pixels.
    return {Cat({{0x82}, {0x41}, px(t1)}), Cat({{0x41}, px(t2), {0x02}, px(t3)})};
  }
};

void ExpectPlane(const CodedPlane& expected, const uint8_t* block, const int32_t* rows, const char* what) {
  EXPECT_EQ(expected.bytes, test::BlockBytes(block)) << what;
  // The offsets are compared as well, because shorter pixels move the start of every row after the
  // first.
  EXPECT_EQ(expected.rows, test::RowTable(rows, int(expected.rows.size()))) << what;
}

TEST(ConvertDepthRunLength, AlphaPlaneFramesTo565And24) {
  const AlphaPlaneImage img;
  const CodedPlane main = MakePlane(img.MainRows(Px4)), colours = MakePlane(img.TranslucentRows(Px4));
  // Bare alpha bytes: one per literal pixel and per fill of the colour plane.
  const CodedPlane alphas = MakePlane({{img.t1.a}, {img.t2.a, img.t3.a}});
  struct Case {
    int target;
    CodedPlane main, colours;
  };
  const Case cases[] = {
      {16, MakePlane(img.MainRows(Px2)), MakePlane(img.TranslucentRows(Px2))},
      {24, MakePlane(img.MainRows(Px3)), MakePlane(img.TranslucentRows(Px3))},
  };
  for (const Case& c : cases) {
    CFrame frame;
    // The slot is the plane number, with the main plane in slot 0. Planes 3 and 4 start as equal
    // copies and come out different: bare alpha in one, reduced colours in the other.
    const CodedPlane* planes[5] = {&main, nullptr, nullptr, &colours, &colours};
    test::MakeRunLengthFrame(&frame, 3, 2, 32, FrameRunLengthAlphaPlane, planes);
    CConvertDepthFilter filter(true, c.target);  // no dithering on these paths
    EXPECT_TRUE(filter.Apply(&frame, CRect{0, 0, 3, 2}));
    EXPECT_EQ(c.target, frame.BitsPerPixel());
    EXPECT_EQ(uint32_t(FrameRunLengthAlphaPlane), frame.RunLengthKind());
    ExpectPlane(c.main, frame.Pixels(), frame.RowOffsets(), "main");
    ExpectPlane(c.colours, frame.PlaneData4(), frame.PlaneRowOffsets4(), "plane 4");
    ExpectPlane(alphas, frame.PlaneData3(), frame.PlaneRowOffsets3(), "plane 3");
    EXPECT_EQ(nullptr, frame.PlaneData1());

    // What the pixel reads make of the result.
    if (c.target == 16) {
      // Pixel (2, 1) is the second one covered by the t3 fill. Its alpha must come from the single
      // byte stored for that fill, 200, and its red of 5 rounds to 565 level 1 before being
      // expanded.
      CColor colour;
      ASSERT_TRUE(frame.GetPixelColor(2, 1, &colour));
      EXPECT_EQ(img.t3.a, colour.Alpha());
      EXPECT_EQ(Expand5To8Table[Model565(img.t3.r, img.t3.g, img.t3.b) >> 11], colour.Red());
    }

    // The 24-bit result goes on to 16 bits; plane 3 is already bare alpha.
    if (c.target == 24) {
      ConvertFrameDepth(&frame, 16, false);
      EXPECT_EQ(16, frame.BitsPerPixel());
      // Going through 24 bits loses only alpha, so the result must equal the direct conversion
      // from 32 to 16 bits.
      ExpectPlane(cases[0].main, frame.Pixels(), frame.RowOffsets(), "main 24->16");
      ExpectPlane(cases[0].colours, frame.PlaneData4(), frame.PlaneRowOffsets4(), "plane 4 24->16");
      ExpectPlane(alphas, frame.PlaneData3(), frame.PlaneRowOffsets3(), "plane 3 24->16");
    }
  }
}

TEST(ConvertDepthRunLength, OnlyTheMainPlaneWhenThereIsNoTranslucency) {
  // A fill of three and one literal make up the width of 4.
  const CodedPlane main = MakePlane({Cat({{0x03}, Px4({1, 2, 3, 255}), {0x41}, Px4({4, 5, 6, 255})})});
  CFrame frame;
  const CodedPlane* planes[5] = {&main, nullptr, nullptr, nullptr, nullptr};
  test::MakeRunLengthFrame(&frame, 4, 1, 32, FrameRunLengthAlphaPlane, planes);
  ConvertFrameDepth(&frame, 16, false);
  EXPECT_EQ(16, frame.BitsPerPixel());
  const CodedPlane expected = MakePlane({Cat({{0x03}, Px2({1, 2, 3, 255}), {0x41}, Px2({4, 5, 6, 255})})});
  ExpectPlane(expected, frame.Pixels(), frame.RowOffsets(), "main");
  // The missing translucent planes must stay missing, rather than be created empty.
  EXPECT_EQ(nullptr, frame.PlaneData3());
  EXPECT_EQ(nullptr, frame.PlaneData4());
}

TEST(ConvertDepthRunLength, FivePlaneFramesTo8) {
  const std::vector<Bgra> palette = {{0, 0, 0, 0}, {0, 0, 250, 0}, {0, 250, 0, 0}, {250, 0, 0, 0}};
  PaletteScope table(g_ConversionColorTable, palette);
  const Bgra red{5, 5, 240, 255}, green{0, 200, 30, 240}, blue{220, 9, 9, 100}, darkBlue{90, 0, 0, 30};
  const CodedPlane main = MakePlane({Cat({{0x41}, Px4(red), {0x82}}), Cat({{0x03}, Px4(green)})});
  // The second row is a single skip of three, a row without pixel bytes that must pass through
  // unchanged.
  const CodedPlane translucent = MakePlane({Cat({{0x81}, {0x42}, Px4(blue), Px4(darkBlue)}), {0x83}});
  CFrame frame;
  const CodedPlane* planes[5] = {&main, nullptr, &translucent, nullptr, nullptr};
  test::MakeRunLengthFrame(&frame, 3, 2, 32, FrameRunLengthFivePlane, planes);
  ConvertFrameDepth(&frame, 8, false);
  EXPECT_EQ(8, frame.BitsPerPixel());
  // Nearest of entries 1 to 254: red 1, green 2, blue 3; dark blue is nearer
  // black (entries 4 and on) than blue.
  ExpectPlane(MakePlane({{0x41, 1, 0x82}, {0x03, 2}}), frame.Pixels(), frame.RowOffsets(), "main");
  // Dark blue has blue 90: 11 x 90^2 = 89100 to black against 11 x 160^2 = 281600 to the palette's
  // blue of 250. The first black after entry 0 is 4.
  ExpectPlane(MakePlane({{0x81, 0x42, 3, 4}, {0x83}}), frame.PlaneData2(), frame.PlaneRowOffsets2(), "plane 2");
  EXPECT_EQ(nullptr, frame.PlaneData1());
}

TEST(ConvertDepthRunLength, FramesThatCannotBeConvertedStayAsTheyAre) {
  const AlphaPlaneImage img;
  const CodedPlane main = MakePlane(img.MainRows(Px4)), colours = MakePlane(img.TranslucentRows(Px4));
  // Alpha-plane frames have no 8-bit form; five-plane frames no 16- or 24-bit one.
  struct Case {
    uint32_t kind;
    int target;
    const char* what;
  };
  const Case kinds[] = {{FrameRunLengthAlphaPlane, 8, "alpha-plane to 8"},
                        {FrameRunLengthFivePlane, 16, "five-plane to 16"},
                        {FrameRunLengthFivePlane, 24, "five-plane to 24"}};
  for (const Case& c : kinds) {
    CFrame frame;
    // The same planes serve for each kind, so the refusal depends on the kind and target alone.
    const CodedPlane* planes[5] = {&main, nullptr, nullptr, &colours, &colours};
    test::MakeRunLengthFrame(&frame, 3, 2, 32, c.kind, planes);
    ConvertFrameDepth(&frame, c.target, false);
    EXPECT_EQ(32, frame.BitsPerPixel()) << c.what;
    ExpectPlane(main, frame.Pixels(), frame.RowOffsets(), c.what);
    ExpectPlane(colours, frame.PlaneData3(), frame.PlaneRowOffsets3(), c.what);
  }

  // Damaged planes: nothing is rewritten, not even the planes that hold together.
  struct Damage {
    const char* what;
    std::vector<std::vector<uint8_t>> colourRows;
  };
  // The width is 3. 0x82 covers two pixels, 0x84 covers four, and 0x43 announces three literals,
  // 12 bytes at this depth, with 3 bytes left in the row.
  const Damage damages[] = {
      {"row too short", {{0x82}, Cat({{0x41}, Px4(img.t2), {0x02}, Px4(img.t3)})}},
      {"row too long", {{0x84}, Cat({{0x41}, Px4(img.t2), {0x02}, Px4(img.t3)})}},
      {"pixels past the end", {Cat({{0x82}, {0x41}, Px4(img.t1)}), {0x43, 1, 2, 3}}},
  };
  for (const Damage& d : damages) {
    const CodedPlane bad = MakePlane(d.colourRows);
    CFrame frame;
    const CodedPlane* planes[5] = {&main, nullptr, nullptr, &bad, &bad};
    test::MakeRunLengthFrame(&frame, 3, 2, 32, FrameRunLengthAlphaPlane, planes);
    // The main plane is sound and could be converted by itself. It must stay at 4 bytes a pixel
    // all the same, as a frame has one depth for its planes, so checking has to finish before any
    // rewriting starts.
    ConvertFrameDepth(&frame, 16, false);
    EXPECT_EQ(32, frame.BitsPerPixel()) << d.what;
    ExpectPlane(main, frame.Pixels(), frame.RowOffsets(), d.what);
    ExpectPlane(bad, frame.PlaneData4(), frame.PlaneRowOffsets4(), d.what);
  }

  // Rows out of order would be overwritten by the in-place rewrite.
  CodedPlane swapped = main;
  // Just the offsets change places. Each still points to a sound row of width 3, so the order
  // alone causes the refusal: rewriting row 0 first would write over the bytes at the front that
  // row 1 has yet to read.
  std::swap(swapped.rows[0], swapped.rows[1]);
  CFrame frame;
  const CodedPlane* planes[5] = {&swapped, nullptr, nullptr, nullptr, nullptr};
  test::MakeRunLengthFrame(&frame, 3, 2, 32, FrameRunLengthAlphaPlane, planes);
  ConvertFrameDepth(&frame, 16, false);
  EXPECT_EQ(32, frame.BitsPerPixel());
  ExpectPlane(swapped, frame.Pixels(), frame.RowOffsets(), "rows out of order");
}

}  // namespace
}  // namespace ql
