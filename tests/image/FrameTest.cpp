// Tests of CFrame: storage and its limits, fills (the translucent 16-bit fill in
// both variants against scalar models), pixel reads of plain and run-length
// frames, remaps, region copies, opaque bounds, palettes and the frame settings.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <vector>

#include "blit/NormalBlitType.h"
#include "core/CpuFeatures.h"
#include "image/Frame.h"

namespace ql {
namespace {

// Forces a CPU override mode (CpuOverrideMode) while alive.
class CpuOverride {
 public:
  // The previous mode is read in the initializer, before the body sets the new one. Nested
  // overrides therefore unwind correctly in reverse order.
  explicit CpuOverride(int mode) : previous_(CCpuFeatures::GetOverride()) { CCpuFeatures::SetOverride(mode); }
  ~CpuOverride() { CCpuFeatures::SetOverride(previous_); }

 private:
  int previous_;
};

// Meant for plain 16-bit frames. A covered pixel of a run-length frame reads as 0xFFFFFFFF, which
// the cast would turn into white.
uint16_t Pixel16(const CFrame& f, int x, int y) { return uint16_t(f.GetPixelValue(x, y)); }

// ------------------------------------------------------------ storage

TEST(FrameStorage, CreateKeepsOrReplacesPixels) {
  CFrame f;
  f.Create(10, 10, 16);
  uint8_t* pixels = f.Pixels();
  ASSERT_NE(nullptr, pixels);
  f.SetPixel(3, 3, CColor(255, 255, 255, 255));
  // The same size and depth keep both the block and its contents. The change to 24 bits below
  // gives zeroed pixels, and the pointer saved above must not be used after it.
  f.Create(10, 10, 16);
  EXPECT_EQ(pixels, f.Pixels());
  EXPECT_EQ(0xFFFFu, f.GetPixelValue(3, 3));
  f.Create(10, 10, 24);
  EXPECT_EQ(24, f.BitsPerPixel());
  EXPECT_EQ(0u, f.GetPixelValue(3, 3));
  // The pitch counts pixels, not bytes: 10 here, although a 24-bit row takes 30 bytes. The
  // logarithm is rounded down, so a width of 10 gives 3.
  EXPECT_EQ(10, f.Pitch());
  EXPECT_EQ(3, f.Log2Width());
  EXPECT_EQ(FrameFormat24, f.Flags());
  // 10 x 10 pixels of 3 bytes make 300. The row table is not part of the sum for a plain frame.
  EXPECT_EQ(f.GetClassInfo()->GetInstanceSize() + 300u, f.GetMemorySize());

  CFrame row;
  row.Create(7, 1, 8);
  ASSERT_NE(nullptr, row.RowOffsets());
  EXPECT_EQ(7, row.Pitch());  // two-entry row table for one row
  EXPECT_EQ(0, row.Log2Height());
}

TEST(FrameStorage, EmptyAndRefusedSizes) {
  CFrame empty;
  empty.Create(0, 0, 16);
  EXPECT_EQ(16, empty.BitsPerPixel());
  EXPECT_EQ(nullptr, empty.Pixels());
  EXPECT_EQ(nullptr, empty.RowOffsets());
  CRect bounds;
  empty.GetBounds(&bounds);
  EXPECT_EQ(bounds.left, bounds.right);
  // Drawing into a frame without pixels must do nothing. There is no result to compare, so the
  // test is that these four calls return.
  empty.FillRect(CRect{0, 0, 5, 5}, CColor(1, 2, 3, 255));
  empty.SetPixel(0, 0, CColor(1, 2, 3, 255));
  empty.DrawLine(0, 0, 4, 4, CColor(1, 2, 3, 255));
  empty.Clear();

  CFrame target;
  target.Create(4, 4, 16);
  EXPECT_FALSE(target.BlitFrameAt(&empty, 0, 0, g_NormalBlitType));
  EXPECT_FALSE(empty.BlitFrameAt(&target, 0, 0, g_NormalBlitType));

  // Sizes that come from files are checked in 64 bits.
  for (auto size : {std::pair<int, int>{60000, 60000}, {65536, 1}, {-1, 5}, {70000, 70000}}) {
    CFrame big;
    // 60000 x 60000 x 4 is 14,400,000,000 bytes, which would wrap to 1,515,098,112 in 32 bits and
    // look like a possible size. 65536 x 1 needs only 262,144 bytes, so it is refused for its
    // side, not for its total.
    big.Create(size.first, size.second, 32);
    EXPECT_EQ(nullptr, big.Pixels()) << size.first;
    EXPECT_EQ(0, big.Width()) << size.first;
    // A refused size leaves depth 0, unlike the 0 x 0 frame above, which keeps the depth it was
    // given.
    EXPECT_EQ(0, big.BitsPerPixel()) << size.first;
  }
  CFrame odd;
  odd.Create(5, 3, 12);  // no such format: no pixels, a row table of zeros
  EXPECT_EQ(nullptr, odd.Pixels());
  ASSERT_NE(nullptr, odd.RowOffsets());
  EXPECT_EQ(0, odd.RowOffsets()[2]);
}

TEST(FrameSettings, DepthExtensionAndDefaultFilters) {
  // A depth of 0 reads back as 8. The depth also changes the default filters: the fourth request
  // is 11 here and 12 at 16 bits.
  SetFrameBitDepth(0);
  EXPECT_EQ(8, GetFrameBitDepth());
  int32_t requests[5];
  ASSERT_EQ(5, GetDefaultFrameLoadFilterRequests(requests));
  EXPECT_EQ(11, requests[3]);
  SetFrameBitDepth(16);
  EXPECT_EQ(16, GetFrameBitDepth());
  GetDefaultFrameLoadFilterRequests(requests);
  const int32_t expected[5] = {3, 6, 7, 12, 8};
  EXPECT_EQ(0, std::memcmp(expected, requests, sizeof(expected)));
  EXPECT_STREQ("FRAME", GetFrameFileExtension());
  EXPECT_TRUE(IsFrameSourceMode());
  EXPECT_FALSE(IsFrameLosslessForced());
  // The depth is a setting shared by the whole program, so the test puts it back to 0 for those
  // that follow.
  SetFrameBitDepth(0);
  EXPECT_STREQ("FRAME", GetFrameFileExtension());
}

// ------------------------------------------------------------ fills

TEST(FrameFill, FormatsAndClipping) {
  const CColor orange(255, 128, 0, 255);
  struct Case {
    int bits;
    uint32_t value;
  };
  // Orange in 565 is red 31, green 32, blue 0, or 0xFC00. The 24-bit value has no alpha byte and
  // the 32-bit one has 0xFF on top.
  const Case cases[] = {{8, 0}, {16, Index565(255, 128, 0)}, {24, 0x00FF8000}, {32, 0xFFFF8000}};
  for (const Case& c : cases) {
    CFrame f;
    f.Create(6, 5, c.bits);
    // The 8-bit case expects the fill to write 0, so the background must not be 0. With 0x11 bytes
    // an untouched pixel differs from the expected value at each depth.
    f.FillAllBytes(0x11);
    f.SetHotSpotOffset(-1, -1);  // frame coordinates start at -1
    // Right and bottom are exclusive. Clipped to the frame, which starts at (-1, -1), this leaves
    // just the pixels (-1, -1) and (0, -1).
    f.FillRect(CRect{-5, -5, 1, 0}, orange);
    EXPECT_EQ(c.value, f.GetPixelValue(-1, -1)) << c.bits;
    EXPECT_EQ(c.value, f.GetPixelValue(0, -1)) << c.bits;
    EXPECT_NE(c.value, f.GetPixelValue(1, -1)) << c.bits;
    EXPECT_NE(c.value, f.GetPixelValue(0, 0)) << c.bits;
    f.ClearRect(CRect{0, -1, 100, 0});
    EXPECT_EQ(c.value, f.GetPixelValue(-1, -1)) << c.bits;
    EXPECT_EQ(0u, f.GetPixelValue(0, -1)) << c.bits;
    f.FillAll(orange);
    // With the offset of -1, a 6 x 5 frame ends at (4, 3), so this checks the last pixel of the
    // last row.
    EXPECT_EQ(c.value, f.GetPixelValue(4, 3)) << c.bits;
    f.Clear();
    EXPECT_EQ(0u, f.GetPixelValue(4, 3)) << c.bits;
  }
}

TEST(FrameFill, OpaqueAndInvisibleTranslucentFills) {
  for (int mode : {0, 1}) {
    CpuOverride cpu(mode);
    CFrame f;
    f.Create(9, 3, 16);
    // Nine pixels make two groups of four and one left over, so a row passes through both the
    // grouped and the single-pixel path where the variant has them.
    for (int x = 0; x < 9; ++x) f.SetPixel(x, 1, CColor(x * 30, 255 - x * 20, x * 7, 255));
    std::vector<uint16_t> before;
    for (int x = 0; x < 9; ++x) before.push_back(Pixel16(f, x, 1));
    f.FillRect(CRect{0, 1, 9, 2}, CColor(10, 200, 30, 0));
    for (int x = 0; x < 9; ++x) EXPECT_EQ(before[x], Pixel16(f, x, 1)) << "alpha 0, mode " << mode;
    // Alpha 255 has to store the colour itself. The floor blend would fall short: from green 0 to
    // 50 at 63/64 it gives 49.
    f.FillRect(CRect{0, 0, 9, 3}, CColor(10, 200, 30, 255));
    for (int x = 0; x < 9; ++x) EXPECT_EQ(Index565(10, 200, 30), Pixel16(f, x, 2));
  }
}

// Scalar models of the translucent fill, from their formulas.
int FloorBlend(int d, int c, int a, int scale) { return d + int(std::floor(double(c - d) * a / scale)); }
// Divides by 31 with rounding, using shifts in place of a division. For c 31, d 0 and alpha 15, v
// is 465 + 16 = 481, and (481 + 15) >> 5 is 15. The floor blend gives 14 for the same input.
int RoundBlend5(int d, int c, int a5) {
  uint16_t v = uint16_t(c * a5 + d * (31 - a5) + 16);
  return uint16_t(v + (v >> 5)) >> 5;
}
// The same rounding for 6 bits, scaled by 16 to use the whole 16-bit word. The largest value is 16
// x 63 x 63 + 512 = 64016, and adding its 1000 from the shift gives 65016, which still fits.
int RoundBlend6(int d, int c, int a6) {
  uint16_t w = uint16_t(16 * (c * a6 + d * (63 - a6)) + 512);
  return uint16_t(w + (w >> 6)) >> 10;
}

// Every colour, destination and alpha per channel: pixel x of a 67-pixel row
// holds red x % 32, green x % 64, blue (x + 11) % 32; colour c has red c % 32,
// green c, blue (5c) % 32. In the SSE2 variant the first 64 pixels are whole
// groups of four (rounding blend) and the last 3 use the floor blend; MMX
// without SSE2 takes the plain variant.
TEST(FrameFill, TranslucentFillMatchesBothModelsExhaustively) {
  const int width = 67;
  for (int mode : {kCpuPlain, kCpuFast, kCpuMmxOnly}) {
    CpuOverride cpu(mode);
    CFrame f;
    f.Create(width, 1, 16);
    auto dst = [](int x, int& r, int& g, int& b) { r = x % 32, g = x % 64, b = (x + 11) % 32; };
    // Alpha 255 is left out because an opaque fill stores the colour and does not blend; at a5 =
    // 31 the floor model would not give that colour.
    for (int alpha = 0; alpha < 255; ++alpha) {
      const int a5 = alpha >> 3, a6 = alpha >> 2;
      for (int c = 0; c < 64; ++c) {
        const int cr = c % 32, cg = c, cb = (5 * c) % 32;
        for (int x = 0; x < width; ++x) {
          int r, g, b;
          dst(x, r, g, b);
          // The factors 8, 4 and 8 put each channel into the top bits of its byte, so conversion
          // to 565 returns exactly r, g and b. The row is rewritten for each colour because the
          // fill has blended over it.
          f.SetPixel(x, 0, CColor(r * 8, g * 4, b * 8, 255));
        }
        f.FillRect(CRect{0, 0, width, 1}, CColor(cr * 8, cg * 4, cb * 8, alpha));
        for (int x = 0; x < width; ++x) {
          int r, g, b;
          dst(x, r, g, b);
          // The first 64 pixels are 16 whole groups of four. The rounding model applies to them in
          // the fast mode only; both other modes use the floor model for the whole row.
          const bool rounding = mode == kCpuFast && x < 64;
          const int er = rounding ? RoundBlend5(r, cr, a5) : FloorBlend(r, cr, a5, 32);
          const int eg = rounding ? RoundBlend6(g, cg, a6) : FloorBlend(g, cg, a6, 64);
          const int eb = rounding ? RoundBlend5(b, cb, a5) : FloorBlend(b, cb, a5, 32);
          ASSERT_EQ(uint32_t(er << 11 | eg << 5 | eb), f.GetPixelValue(x, 0))
              << "mode " << mode << " alpha " << alpha << " colour " << c << " x " << x;
        }
      }
    }
  }
}

// A fill narrower than a group of four (a bevel's line) blends every pixel
// with the floor blend, in every variant, on every row: fewer rows than a
// group of eight, and groups of eight with rows after them.
TEST(FrameFill, FillsNarrowerThanAGroupUseTheFloorBlend) {
  for (int mode : {kCpuPlain, kCpuFast, kCpuMmxOnly})
    for (int width : {1, 2, 3})
      for (int alpha : {8, 77, 200, 254})
        for (int height : {3, 19}) {
          SCOPED_TRACE(testing::Message() << "mode " << mode << " width " << width << " alpha " << alpha << " height "
                                          << height);
          CpuOverride cpu(mode);
          CFrame f;
          // The fill starts at (2, 1) and is at most 3 x 19, so this size leaves untouched rows
          // and columns on all four sides. A height of 19 is two groups of eight and 3 rows; a
          // height of 3 has no such group.
          f.Create(9, 21, 16);
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 9; ++x) f.SetPixel(x, y, CColor(x * 28, y * 12, (x + y) * 9, 255));
          // This second frame gets the same pixels and is never filled. The expected values are
          // worked out from it, since the fill overwrites its own input.
          CFrame before;
          before.Create(9, 21, 16);
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 9; ++x) before.SetPixel(x, y, CColor(x * 28, y * 12, (x + y) * 9, 255));
          const CColor c(230, 20, 140, alpha);
          f.FillRect(CRect{2, 1, 2 + width, 1 + height}, c);
          const int a5 = alpha >> 3, a6 = alpha >> 2;
          // The colour's channels are taken from its packed 565 value, so the model starts from
          // the same reduced colour as the fill. The shift binds before the mask in the green
          // term.
          const int cr = c.Value565() >> 11, cg = c.Value565() >> 5 & 63, cb = c.Value565() & 31;
          for (int y = 0; y < 21; ++y)
            for (int x = 0; x < 9; ++x) {
              const uint32_t d = before.GetPixelValue(x, y);
              uint32_t expected = d;
              if (x >= 2 && x < 2 + width && y >= 1 && y < 1 + height) {
                const int r = int(d >> 11), g = int(d >> 5 & 63), b = int(d & 31);
                expected = uint32_t(FloorBlend(r, cr, a5, 32) << 11 | FloorBlend(g, cg, a6, 64) << 5 | FloorBlend(b, cb, a5, 32));
              }
              ASSERT_EQ(expected, f.GetPixelValue(x, y)) << x << "," << y;
            }
        }
}

// A tall narrow fill (a bevel's lines down a bar: eight rows at a time, or
// through per-channel tables) gives the floor blend for every destination value: two
// columns of 32768 rows hold all 65536, at several alphas and colours, and a
// border column beside them stays as it was.
TEST(FrameFill, TallNarrowFillsGiveTheFloorBlendForEveryPixelValue) {
  CFrame f;
  f.Create(3, 32768, 16);
  // Column 0 holds the even values and column 1 the odd ones, so together they cover 0 to 65535
  // once each. Column 2 repeats even values and wraps to 0 in the last row.
  auto value = [](int x, int y) { return uint32_t(y * 2 + x) & 0xffff; };
  for (int alpha : {1, 8, 24, 77, 128, 160, 254})
    for (const CColor& c : {CColor(0, 0, 0, alpha), CColor(255, 255, 255, alpha), CColor(230, 20, 140, alpha),
                            CColor(20, 250, 60, alpha)}) {
      SCOPED_TRACE(testing::Message() << "alpha " << alpha << " colour " << c.Value565());
      for (int y = 0; y < 32768; ++y)
        for (int x = 0; x < 3; ++x) reinterpret_cast<uint16_t*>(f.Pixels())[f.RowOffsets()[y] + x] = uint16_t(value(x, y));
      f.FillRect(CRect{0, 0, 2, 32768}, c);
      // At alpha 1 both a5 and a6 are 0, so the model expects that fill to leave all pixels
      // unchanged.
      const int a5 = alpha >> 3, a6 = alpha >> 2;
      const int cr = c.Value565() >> 11, cg = c.Value565() >> 5 & 63, cb = c.Value565() & 31;
      for (int y = 0; y < 32768; ++y)
        for (int x = 0; x < 3; ++x) {
          const uint32_t d = value(x, y);
          const int r = int(d >> 11), g = int(d >> 5 & 63), b = int(d & 31);
          const uint32_t expected =
              x == 2 ? d
                     : uint32_t(FloorBlend(r, cr, a5, 32) << 11 | FloorBlend(g, cg, a6, 64) << 5 | FloorBlend(b, cb, a5, 32));
          ASSERT_EQ(expected, f.GetPixelValue(x, y)) << x << "," << y;
        }
    }
}

TEST(FrameFill, FastGroupsStartAtTheRectangleLeft) {
  CpuOverride cpu(kCpuFast);
  CFrame f;
  f.Create(12, 1, 16);
  const CColor d(100, 100, 100, 255), c(200, 40, 180, 77);
  for (int x = 0; x < 12; ++x) f.SetPixel(x, 0, d);
  // The rectangle starts at an odd column on purpose. Columns 3 to 6 form the group and 7 and 8
  // are left over; groups counted from column 0 would split it differently.
  f.FillRect(CRect{3, 0, 9, 1}, c);  // six pixels: four rounded, two floored
  const uint32_t dv = d.Value565();
  auto expect = [&](bool rounding) {
    const int a5 = 77 >> 3, a6 = 77 >> 2;
    int r = int(dv >> 11), g = int(dv >> 5 & 63), b = int(dv & 31);
    int cr = c.Value565() >> 11, cg = c.Value565() >> 5 & 63, cb = c.Value565() & 31;
    if (rounding) return uint32_t(RoundBlend5(r, cr, a5) << 11 | RoundBlend6(g, cg, a6) << 5 | RoundBlend5(b, cb, a5));
    return uint32_t(FloorBlend(r, cr, a5, 32) << 11 | FloorBlend(g, cg, a6, 64) << 5 | FloorBlend(b, cb, a5, 32));
  };
  // Red goes from 12 towards 25 at a5 = 9. Rounding gives (505 + 15) >> 5 = 16, and the floor
  // blend gives 12 + 3 = 15. If both agreed, the loop below could not tell where the group ends.
  EXPECT_NE(expect(true), expect(false));  // the example tells the variants apart
  for (int x = 0; x < 12; ++x) {
    const uint32_t want = x < 3 || x >= 9 ? dv : expect(x < 7);
    EXPECT_EQ(want, f.GetPixelValue(x, 0)) << x;
  }
}

// ------------------------------------------------------------ pixels

TEST(FramePixels, SetAndGetInEveryFormat) {
  CFrame f16;
  f16.Create(4, 4, 16);
  f16.SetPixel(4, 0, CColor(255, 255, 255, 255));  // outside on the right
  f16.SetPixel(-1, 0, CColor(255, 255, 255, 255));
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) ASSERT_EQ(0u, f16.GetPixelValue(x, y));
  CColor c;
  f16.SetPixel(0, 0, CColor(255, 255, 255, 255));
  ASSERT_TRUE(f16.GetPixelColor(0, 0, &c));
  EXPECT_TRUE(c.SameComponents(CColor(255, 255, 255, 255)));
  CBlitSurface raw = f16.PixelSurface();
  const uint16_t red11 = 0x5800;
  // Two bytes in is pixel 1 of row 0. The bits are stored directly so that the read is tested
  // without SetPixel's conversion: red 11 must come back as 91, not the 88 of a plain
  // multiplication by 8.
  std::memcpy(raw.pixels + 2, &red11, 2);
  ASSERT_TRUE(f16.GetPixelColor(1, 0, &c));
  EXPECT_EQ(91, c.Red());
  EXPECT_EQ(0, c.Green());
  // A position outside the frame returns false and also clears the colour, which still held red
  // from the read before.
  EXPECT_FALSE(f16.GetPixelColor(9, 9, &c));
  EXPECT_TRUE(c.SameComponents(CColor(0, 0, 0, 0)));
  EXPECT_TRUE(f16.HitTest(0, 0));
  EXPECT_FALSE(f16.HitTest(2, 0));

  CFrame f24, f32;
  f24.Create(3, 3, 24);
  f32.Create(3, 3, 32);
  f24.SetPixel(1, 2, CColor(1, 2, 3, 4));
  f32.SetPixel(1, 2, CColor(1, 2, 3, 0));
  // The 24-bit pixel has no room for the alpha of 4 given above, and reads back as fully opaque
  // below. The 32-bit pixel keeps its alpha of 0 in the top byte.
  EXPECT_EQ(0x010203u, f24.GetPixelValue(1, 2));
  EXPECT_EQ(0x00010203u, f32.GetPixelValue(1, 2));
  EXPECT_TRUE(f32.HitTest(1, 2));  // a transparent pixel with a colour still hits
  f32.GetPixelColor(1, 2, &c);
  EXPECT_EQ(0, c.Alpha());
  EXPECT_EQ(3, c.Blue());
  f24.GetPixelColor(1, 2, &c);
  EXPECT_EQ(255, c.Alpha());
}

// Heap copies, as frames own their blocks.
uint8_t* HeapBytes(std::initializer_list<uint8_t> bytes) {
  // The block comes from malloc because SetPixels and SetPlane hand it to the frame. A pointer
  // into an array or a vector could not be given away like this.
  auto* p = static_cast<uint8_t*>(std::malloc(bytes.size()));
  std::copy(bytes.begin(), bytes.end(), p);
  return p;
}
int32_t* HeapRows(std::initializer_list<int32_t> rows) {
  // At least two entries are allocated, as in a frame's own table for a single row. Only the
  // entries given are filled in.
  auto* p = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (rows.size() < 2 ? 2 : rows.size())));
  std::copy(rows.begin(), rows.end(), p);
  return p;
}

// An 8 x 2 alpha-plane frame of 16 bits:
//   main    row 0: fill 5 of 0x1234, skip 3      row 1: literal 0xF800 0x07E0, skip 6
//   plane 4 row 0: skip 5, literal 0x001F x2, skip 1   row 1: fill 3 of 0x07E0, skip 5
//   plane 3 row 0: alphas 100, 0                 row 1: alpha 200
void MakeAlphaPlaneFrame(CFrame& f) {
  f.SetSize(8, 2);
  f.SetFlags(FrameFormat16 | FrameRunLengthAlphaPlane);
  // The first four bytes are the block's recorded size, low byte first, and count themselves: 4 +
  // 10 = 14. Row offsets are in bytes from the start of the block, so row 0 has its codes at 4 to
  // 7 and row 1 at 8 to 13.
  f.SetPixels(HeapBytes({14, 0, 0, 0, 0x05, 0x34, 0x12, 0x83, 0x42, 0x00, 0xF8, 0xE0, 0x07, 0x86}));
  f.SetRowOffsetTable(HeapRows({4, 8}));
  f.SetPlane(4, HeapBytes({17, 0, 0, 0, 0x85, 0x42, 0x1F, 0x00, 0x1F, 0x00, 0x81, 0x03, 0xE0, 0x07, 0x85, 0, 0}),
             HeapRows({4, 11}));
  // Alphas belong to stored colours, not to pixels. The literal of two colours in row 0 has two
  // alphas, 100 and 0, while the fill of 3 in row 1 has a single 200.
  f.SetPlane(3, HeapBytes({7, 0, 0, 0, 100, 0, 200}), HeapRows({4, 6}));
}

TEST(FramePixels, RunLengthCoverageAndColours) {
  CFrame f;
  MakeAlphaPlaneFrame(f);
  struct Case {
    int x, y;
    bool covered;
    int r, g, b, a;
  };
  const Case cases[] = {
      {0, 0, true, 16, 69, 165, 255},  // 0x1234 = R 2, G 17, B 20
      {4, 0, true, 16, 69, 165, 255}, {5, 0, true, 0, 0, 255, 100}, {6, 0, true, 0, 0, 0, 0},
      {7, 0, false, 0, 0, 0, 0},       {0, 1, true, 255, 0, 0, 255}, {1, 1, true, 0, 255, 0, 255},
      {2, 1, true, 0, 255, 0, 200},    {3, 1, false, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    // A run-length frame answers with coverage, not with a colour. Column 6 of row 0 counts as
    // covered although its alpha is 0, and column 7, which both planes skip, does not.
    EXPECT_EQ(c.covered ? 0xFFFFFFFFu : 0u, f.GetPixelValue(c.x, c.y)) << c.x << "," << c.y;
    EXPECT_EQ(c.covered, f.HitTest(c.x, c.y)) << c.x << "," << c.y;
    CColor colour;
    // The result is true for uncovered pixels too, since they lie inside the frame. They are told
    // apart by a colour of all zeros.
    EXPECT_TRUE(f.GetPixelColor(c.x, c.y, &colour));
    EXPECT_TRUE(colour.SameComponents(CColor(c.r, c.g, c.b, c.a)))
        << c.x << "," << c.y << ": " << int(colour.Red()) << " " << int(colour.Green()) << " " << int(colour.Blue())
        << " " << int(colour.Alpha());
  }
  // The recorded block sizes 14, 17 and 7 are added to 8 bytes, as much as one table of two 4-byte
  // offsets: 46 bytes above the instance size.
  EXPECT_EQ(f.GetClassInfo()->GetInstanceSize() + 14u + 17u + 7u + 2u * 4u, f.GetMemorySize());

  // Without the translucent planes a fill of 5 followed by a skip ends at column 4.
  f.SetPlane(4, nullptr, nullptr);
  f.SetPlane(3, nullptr, nullptr);
  EXPECT_TRUE(f.HitTest(4, 0));
  // Column 5 was covered by plane 4 alone, so with that plane removed it is no longer hit.
  EXPECT_FALSE(f.HitTest(5, 0));
}

TEST(FramePixels, DamagedRunLengthRowsAreNotReadPastTheirBlock) {
  CFrame f;
  f.SetSize(200, 2);
  f.SetFlags(FrameFormat16 | FrameRunLengthAlphaPlane);
  // The recorded size cuts the literal short; row 1 starts outside the block.
  f.SetPixels(HeapBytes({7, 0, 0, 0, 0x4A, 0x11, 0x22}));
  f.SetRowOffsetTable(HeapRows({4, 900}));
  EXPECT_FALSE(f.HitTest(0, 0));
  EXPECT_FALSE(f.HitTest(0, 1));
  CColor c;
  // The pixel is inside the frame, so the call succeeds, but its row starts at 900 in a block of 7
  // bytes and nothing is read for it.
  EXPECT_TRUE(f.GetPixelColor(0, 1, &c));
  EXPECT_EQ(0, c.Alpha());
}

// An 8 x 2 five-plane frame of 8 bits: main row 0 literal 1 2 3, skip 5;
// row 1 fill 8 of 9; plane 4 row 0 skip 3, fill 5 of 7; row 1 skip 8.
void MakeFivePlaneFrame(CFrame& f) {
  f.SetSize(8, 2);
  f.SetFlags(FrameFormat8 | FrameRunLengthFivePlane);
  // At 8 bits a colour takes one byte, so the literal of 3 is followed by three bytes. Row 0 takes
  // bytes 4 to 8 and row 1 starts at 9.
  f.SetPixels(HeapBytes({11, 0, 0, 0, 0x43, 1, 2, 3, 0x85, 0x08, 9}));
  f.SetRowOffsetTable(HeapRows({4, 9}));
  f.SetPlane(4, HeapBytes({8, 0, 0, 0, 0x83, 0x05, 7, 0x88}), HeapRows({4, 7}));
}

// Every drawing operation refuses a run-length frame: its planes are not
// pixel arrays (writing them as such ran past the blocks).
TEST(FrameDrawing, RunLengthFramesAreNotDrawnInto) {
  CColorTable remap;
  const CColor colour(200, 100, 50, 255), translucent(200, 100, 50, 128);
  struct Operation {
    const char* name;
    std::function<void(CFrame&)> draw;
  };
  const Operation operations[] = {
      {"Clear", [](CFrame& f) { f.Clear(); }},
      {"ClearRect", [](CFrame& f) { f.ClearRect(CRect{0, 0, 8, 2}); }},
      {"FillAll", [&](CFrame& f) { f.FillAll(colour); }},
      {"FillAllBytes", [](CFrame& f) { f.FillAllBytes(0x5a); }},
      {"FillRect", [&](CFrame& f) { f.FillRect(CRect{0, 0, 8, 2}, colour); }},
      {"FillRect translucent", [&](CFrame& f) { f.FillRect(CRect{0, 0, 8, 2}, translucent); }},
      {"SetPixel", [&](CFrame& f) { f.SetPixel(7, 1, colour); }},
      {"DrawLine", [&](CFrame& f) { f.DrawLine(0, 1, 7, 1, colour); }},
      {"DrawLineAA", [&](CFrame& f) { f.DrawLineAA(0.0f, 0.5f, 7.0f, 0.5f, colour); }},
      {"RemapRect", [&](CFrame& f) { f.RemapRect(CRect{0, 0, 8, 2}, remap); }},
  };
  // Copies each block by the size in its first four bytes. A missing plane gives an empty vector,
  // so the comparison also notices a plane that appears or goes away.
  auto blocks = [](const CFrame& f) {
    std::vector<std::vector<uint8_t>> all;
    for (const uint8_t* block : {f.Pixels(), f.PlaneData1(), f.PlaneData2(), f.PlaneData3(), f.PlaneData4()}) {
      uint32_t size = 0;
      if (block) std::memcpy(&size, block, 4);
      all.emplace_back(block, block + size);
    }
    return all;
  };
  for (auto make : {&MakeAlphaPlaneFrame, &MakeFivePlaneFrame})
    for (const Operation& op : operations) {
      // Each operation gets a newly made frame, so a change made by one cannot hide or cause a
      // failure in the next.
      CFrame f;
      make(f);
      const auto before = blocks(f);
      op.draw(f);
      EXPECT_EQ(before, blocks(f)) << op.name << " at " << f.BitsPerPixel() << " bits";
      EXPECT_NE(0u, f.RunLengthKind());
    }
}

// ------------------------------------------------------------ remaps

TEST(FrameRemap, EightBitTableAndSixteenBitShadesWithoutAPalette) {
  CFrame f8;
  f8.Create(3, 1, 8);
  f8.FillAllBytes(4);
  CColorTable remap;
  remap.SetType(ColorTableRemap);
  // The table maps 4 to 40. The rectangle reaches past the frame to column 10 and is clipped, so
  // pixels 1 and 2 change and pixel 0 keeps its 4.
  remap.GetData()[4] = 40;
  f8.RemapRect(CRect{1, 0, 10, 1}, remap);
  EXPECT_EQ(4u, f8.GetPixelValue(0, 0));
  EXPECT_EQ(40u, f8.GetPixelValue(2, 0));

  // The main palette is empty: the brightness ratio is 1, a fill of alpha 0.
  CFrame f16;
  f16.Create(3, 1, 16);
  f16.FillAll(CColor(90, 90, 90, 255));
  const uint32_t before = f16.GetPixelValue(1, 0);
  f16.RemapRect(CRect{0, 0, 3, 1}, remap);
  EXPECT_EQ(before, f16.GetPixelValue(1, 0));
}

TEST(FrameRemap, RatioOfTheMainPaletteGreyShadesAndScales) {
  g_MainPalette.SetType(ColorTablePalette);
  // The brightness ratio is taken from blue. Entries 6 and 7 have no red or green, so a ratio made
  // from those channels would be 0 instead of 1.5 and 0.5.
  for (int i = 0; i < 256; ++i) g_MainPalette.SetPaletteEntry(i, 255, 0, 255);
  g_MainPalette.SetPaletteEntry(5, 128, 128, 128);
  g_MainPalette.SetPaletteEntry(6, 0, 0, 192);
  g_MainPalette.SetPaletteEntry(7, 0, 0, 64);
  CColorTable brighter, darker;
  brighter.SetType(ColorTableRemap);
  darker.SetType(ColorTableRemap);
  brighter.GetData()[5] = 6;  // blue 192 / 128 = 1.5
  darker.GetData()[5] = 7;    // 0.5

  CFrame f16;
  f16.Create(2, 1, 16);
  f16.FillAll(CColor(0, 0, 0, 255));
  f16.RemapRect(CRect{0, 0, 1, 1}, brighter);  // white at alpha trunc(0.1 x 255) = 25
  CFrame expected;
  expected.Create(2, 1, 16);
  expected.FillAll(CColor(0, 0, 0, 255));
  // The expected pixel comes from the frame's own translucent fill with the same rectangle, so
  // both sides use the same blend for this width.
  expected.FillRect(CRect{0, 0, 1, 1}, CColor(255, 255, 255, 25));
  EXPECT_EQ(expected.GetPixelValue(0, 0), f16.GetPixelValue(0, 0));
  EXPECT_NE(0u, f16.GetPixelValue(0, 0));
  EXPECT_EQ(0u, f16.GetPixelValue(1, 0));
  f16.FillAll(CColor(255, 255, 255, 255));
  // The ratio of 0.5 gives black at trunc(0.5 x 255) = 127, again compared with a direct fill.
  f16.RemapRect(CRect{0, 0, 2, 1}, darker);  // black at alpha 127
  expected.FillAll(CColor(255, 255, 255, 255));
  expected.FillRect(CRect{0, 0, 2, 1}, CColor(0, 0, 0, 127));
  EXPECT_EQ(expected.GetPixelValue(1, 0), f16.GetPixelValue(1, 0));

  CFrame f24;
  f24.Create(2, 1, 24);
  f24.SetPixel(0, 0, CColor(200, 100, 10, 255));
  f24.RemapRect(CRect{0, 0, 2, 1}, brighter);
  EXPECT_EQ(0xFF960Fu, f24.GetPixelValue(0, 0));  // 255 (clamped), 150, 15
  // This works on the result of the remap before it, not on the first colour. That is why red
  // starts at the clamped 255 and gives 127.5, not 150.
  f24.RemapRect(CRect{0, 0, 2, 1}, darker);
  EXPECT_EQ(0x804B08u, f24.GetPixelValue(0, 0));  // 128 (127.5 rounds to even), 75, 8 (7.5)
  // The main palette is shared by all tests, and the one before this expects it to be empty, so it
  // is emptied again here.
  g_MainPalette.SetType(ColorTableEmpty);
}

// ------------------------------------------------------------ copies and bounds

TEST(FrameCopy, RegionWithAlphaPlaneAndPaletteAndHotSpot) {
  CFrame source;
  source.Create(4, 3, 16);
  auto* alpha = static_cast<uint8_t*>(std::malloc(12));
  for (int i = 0; i < 12; ++i) alpha[i] = uint8_t(10 + i);
  // Plane 4 of a plain frame is one alpha byte per pixel, 4 x 3 here, without a row table. The
  // frame takes over the block.
  source.SetPlane(4, alpha, nullptr);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x) source.SetPixel(x, y, CColor(x * 60, y * 100, 0, 255));
  CColorTable palette;
  palette.SetType(ColorTablePalette);
  palette.SetPaletteEntry(2, 9, 8, 7);
  source.SetPalette(palette);
  source.SetHotSpotOffset(-1, -1);

  CFrame copy;
  copy.CopyRegionFrom(&source, CRect{0, 0, 2, 2});  // source pixels (1, 1) .. (2, 2)
  ASSERT_EQ(2, copy.Width());
  EXPECT_EQ(0, copy.HotSpotX());
  EXPECT_EQ(source.GetPixelValue(0, 0), copy.GetPixelValue(0, 0));
  EXPECT_EQ(source.GetPixelValue(1, 1), copy.GetPixelValue(1, 1));
  ASSERT_NE(nullptr, copy.PlaneData4());
  // Alpha is 10 plus the pixel's index. Source rows 1 and 2 start at index 4 and 8, so columns 1
  // and 2 give indexes 5, 6, 9 and 10.
  const uint8_t wantAlpha[4] = {15, 16, 19, 20};
  EXPECT_EQ(0, std::memcmp(wantAlpha, copy.PlaneData4(), 4));
  ASSERT_NE(nullptr, copy.GetPalette());
  int r, g, b;
  copy.GetPalette()->GetPaletteEntry(2, &r, &g, &b);
  EXPECT_EQ(9, r);
  // The copy has a palette of its own, so dropping the source's palette later does not affect it.
  EXPECT_NE(source.GetPalette(), copy.GetPalette());

  CFrame whole;
  whole.CopyFrom(&source);
  // Copying a whole frame keeps the hot spot, while the region copy above starts again at 0.
  EXPECT_EQ(-1, whole.HotSpotX());
  EXPECT_EQ(3, whole.Height());
  for (int y = -1; y < 2; ++y)
    for (int x = -1; x < 3; ++x) EXPECT_EQ(source.GetPixelValue(x, y), whole.GetPixelValue(x, y));

  // A region beyond the source copies only what is there.
  CFrame beyond;
  // The copy keeps the full 5 x 5 size of the region. The source ends at (2, 1) in frame
  // coordinates, so only two pixels of the first row are copied and the rest stay 0.
  beyond.CopyRegionFrom(&source, CRect{1, 1, 6, 6});
  EXPECT_EQ(5, beyond.Width());
  EXPECT_EQ(source.GetPixelValue(2, 1), beyond.GetPixelValue(1, 0));
  EXPECT_EQ(0u, beyond.GetPixelValue(4, 4));

  source.DropPalette();
  EXPECT_EQ(nullptr, source.GetPalette());
  // Source and target are the same frame, so its old pixels have to be read before their storage
  // is replaced.
  source.CopyRegionFrom(&source, CRect{0, 0, 2, 2});  // onto itself
  EXPECT_EQ(2, source.Width());
}

TEST(FrameBlit, RejectsMissingPixelsAndKeepsReadsInsideTheSource) {
  CFrame source;
  source.Create(4, 4, 16);
  source.FillAll(CColor(255, 255, 255, 255));
  CFrame destination;
  destination.Create(10, 10, 16);
  CRect s{0, 0, 8, 8}, d{0, 0, 8, 8};
  ASSERT_TRUE(destination.Blit(&source, &s, &d, g_NormalBlitType));
  // Blit writes the clipped rectangles back through its pointers. The 4 x 4 source cuts the 8 x 8
  // request down, and the destination shrinks with it. This is why s and d are set again before
  // each later call.
  EXPECT_EQ(4, d.right);
  EXPECT_EQ(0xFFFFu, destination.GetPixelValue(3, 3));
  EXPECT_EQ(0u, destination.GetPixelValue(4, 4));
  s = CRect{0, 0, 4, 4}, d = CRect{20, 20, 24, 24};
  EXPECT_FALSE(destination.Blit(&source, &s, &d, g_NormalBlitType));
  CFrame none;
  s = CRect{0, 0, 4, 4}, d = CRect{0, 0, 4, 4};
  EXPECT_FALSE(none.Blit(&source, &s, &d, g_NormalBlitType));
}

TEST(FrameBounds, OpaqueBoundsAndVisiblePixels) {
  CFrame f;
  f.Create(10, 10, 16);
  CRect r;
  f.GetOpaqueBounds(&r);
  EXPECT_EQ(0, r.right + r.bottom);
  EXPECT_FALSE(f.HasVisiblePixels());
  f.SetPixel(3, 7, CColor(255, 0, 0, 255));
  f.GetOpaqueBounds(&r);
  EXPECT_EQ(3, r.left);
  EXPECT_EQ(7, r.top);
  // Right and bottom are one past the last opaque pixel, so a single pixel at (3, 7) gives 3, 7,
  // 4, 8.
  EXPECT_EQ(4, r.right);
  EXPECT_EQ(8, r.bottom);
  EXPECT_FALSE(f.HasVisiblePixels());  // 16-bit frames answer false

  CFrame f32;
  f32.Create(6, 6, 32);
  f32.SetPixel(1, 1, CColor(255, 255, 255, 0));  // colour without alpha: not opaque
  f32.SetPixel(4, 2, CColor(0, 0, 0, 1));
  f32.SetPixel(2, 5, CColor(0, 0, 0, 9));
  // At 32 bits alpha alone decides. The pixels (4, 2) and (2, 5) span 2, 2, 5, 6; counting the one
  // at (1, 1), which has colour but no alpha, would pull left and top to 1.
  f32.GetOpaqueBounds(&r);
  EXPECT_EQ(2, r.left);
  EXPECT_EQ(2, r.top);
  EXPECT_EQ(5, r.right);
  EXPECT_EQ(6, r.bottom);
  EXPECT_TRUE(f32.HasVisiblePixels());
  CFrame clear32;
  clear32.Create(3, 3, 32);
  clear32.SetPixel(0, 0, CColor(255, 255, 255, 0));
  EXPECT_FALSE(clear32.HasVisiblePixels());

  // One non-zero byte of a pixel: visible at 8 and 24 bits, at 32 only in the
  // alpha byte, never at 16.
  struct Case {
    int bits, byte;
    bool visible;
  };
  const Case cases[] = {{8, 0, true}, {16, 0, false}, {16, 1, false}, {24, 0, true}, {24, 2, true},
                        {32, 0, false}, {32, 2, false}, {32, 3, true}};
  for (const Case& c : cases) {
    CFrame one;
    one.Create(5, 4, c.bits);
    EXPECT_FALSE(one.HasVisiblePixels()) << c.bits;
    // The byte is set in the last pixel of the last row, so a scan that stops early would miss it.
    // Byte 3 of a 32-bit pixel is its alpha.
    one.PixelSurface().PixelAt(4, 3)[c.byte] = 0x40;
    EXPECT_EQ(c.visible, one.HasVisiblePixels()) << c.bits << " byte " << c.byte;
  }
}

}  // namespace
}  // namespace ql
