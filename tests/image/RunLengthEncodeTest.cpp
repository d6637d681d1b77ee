// The run-length encoder: row codes for the stated cases, frames in both
// modes (bands, refusals, hot spot), random frames decoded back, frames drawn
// through the blit types, the alpha stream, and what validation answers.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "blit/NormalBlitType.h"
#include "blit/RunLengthRows.h"
#include "blit/TransparentMaskBlitType.h"
#include "image/Frame.h"
#include "image/RunLengthEncode.h"

using namespace ql;

namespace {

// Codes of one row of 16-bit pixels, 0 transparent, equal = same value.
std::vector<uint8_t> EncodeRow16(const std::vector<uint16_t>& pixels, int32_t threshold) {
  // The encoder compares keys, not pixel bytes. A zero pixel gets kTransparentKey and so becomes
  // part of a skip; any other pixel uses its own value, so equal pixels have equal keys.
  std::vector<uint64_t> keys;
  for (uint16_t p : pixels) keys.push_back(p ? p : kTransparentKey);
  // The buffer is sized from the encoder's own bound for this width at 2 bytes per pixel, then cut
  // to the length the encoder returns.
  std::vector<uint8_t> out(size_t(RunLengthRowBound(int32_t(pixels.size()), 2)) + 1);
  const uint32_t n = EncodeRunLengthRow(reinterpret_cast<const uint8_t*>(pixels.data()), keys.data(),
                                        int32_t(pixels.size()), 2, threshold, out.data());
  out.resize(n);
  return out;
}

std::vector<uint16_t> Repeat(uint16_t v, int n) { return std::vector<uint16_t>(size_t(n), v); }
std::vector<uint16_t> Join(std::initializer_list<std::vector<uint16_t>> parts) {
  std::vector<uint16_t> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}
// Values count up from first, so no two neighbours are equal. Start above 0, since a 0 would be
// encoded as a skip.
std::vector<uint16_t> Distinct(int n, uint16_t first) {
  std::vector<uint16_t> v;
  for (int i = 0; i < n; ++i) v.push_back(uint16_t(first + i));
  return v;
}

// Code bytes only (pixels skipped), to state expectations compactly.
std::vector<int> Codes(const std::vector<uint8_t>& row, int pixelBytes) {
  // Walks the row the way a decoder must. Bit 0x80 marks a skip with its count in the low 7 bits
  // and no pixels after it. Bit 0x40 marks a literal, with up to 63 pixels following. With neither
  // bit set the code is a fill, which stores one pixel whatever its count.
  std::vector<int> codes;
  for (size_t i = 0; i < row.size();) {
    const uint8_t c = row[i++];
    codes.push_back(c);
    if (c & 0x80) continue;
    // With 2-byte pixels, 0x43 steps over 6 bytes and 0x09 over 2. A wrong step would read pixel
    // data as codes.
    i += size_t((c & 0x40 ? (c & 0x3f) : 1) * pixelBytes);
  }
  return codes;
}

// A plain frame of the given depth from raw pixels (row by row).
void MakeFrame(CFrame& frame, int32_t width, int32_t height, int32_t bits, const std::vector<uint8_t>& pixels) {
  // The ASSERT below leaves only this helper, not the calling test.
  frame.Create(width, height, bits);
  ASSERT_NE(frame.Pixels(), nullptr);
  const int32_t bytes = bits / 8;
  // Row offsets of a plain frame count pixels, hence the factor of bytes. Copying row by row
  // avoids assuming that rows lie next to each other.
  for (int32_t y = 0; y < height; ++y)
    std::memcpy(frame.Pixels() + size_t(frame.RowOffsets()[y]) * bytes, pixels.data() + size_t(y * width * bytes),
                size_t(width * bytes));
}

std::vector<uint8_t> Bgra(const std::vector<std::array<uint8_t, 4>>& pixels) {
  std::vector<uint8_t> out;
  for (const auto& p : pixels) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class RunLengthEncodeTest : public ::testing::Test {
 protected:
  // Both settings outlive a test, so they are put back here even when a test stops early at an
  // ASSERT.
  void TearDown() override {
    SetRunLengthFillThreshold(8);
    SetRunLengthEncodeEnabled(true);
  }
};

}  // namespace

TEST_F(RunLengthEncodeTest, RowCodes) {
  struct Case {
    const char* name;
    std::vector<uint16_t> pixels;
    int32_t threshold;
    std::vector<int> codes;
  };
  // Long runs are split at the largest count a code can hold: 300 transparent pixels are 127 + 127
  // + 46 (0xff, 0xff, 0xae), 100 equal ones 63 + 37, and 70 distinct ones 63 + 7. A fill needs
  // more equal pixels than the threshold, so 64 rules fills out, because a single code counts to
  // 63 at most.
  const Case cases[] = {
      {"10 transparent", Repeat(0, 10), 8, {0x8a}},
      {"300 transparent", Repeat(0, 300), 8, {0xff, 0xff, 0xae}},
      {"12 equal", Repeat(7, 12), 8, {0x0c}},
      {"12 equal, no fills", Repeat(7, 12), 64, {0x4c}},
      {"9 equal make a fill", Repeat(7, 9), 8, {0x09}},
      {"8 equal do not", Repeat(7, 8), 8, {0x48}},
      {"a literal stops before 9 equal", Join({Distinct(3, 100), Repeat(7, 9)}), 8, {0x43, 0x09}},
      {"and before 8", Join({Distinct(3, 100), Repeat(7, 8)}), 8, {0x43, 0x48}},
      {"but not before 7", Join({Distinct(3, 100), Repeat(7, 7)}), 8, {0x4a}},
      {"100 equal", Repeat(7, 100), 8, {0x3f, 0x25}},
      {"70 distinct", Distinct(70, 1), 8, {0x7f, 0x47}},
      {"skips between",
       Join({Repeat(0, 2), Distinct(2, 5), Repeat(0, 1), Repeat(9, 10), Repeat(0, 3)}),
       8,
       {0x82, 0x42, 0x81, 0x0a, 0x83}},
  };
  for (const Case& c : cases) EXPECT_EQ(Codes(EncodeRow16(c.pixels, c.threshold), 2), c.codes) << c.name;
  // A fill stores its first pixel.
  EXPECT_EQ(EncodeRow16(Repeat(0x1234, 9), 8), (std::vector<uint8_t>{0x09, 0x34, 0x12}));
}

TEST_F(RunLengthEncodeTest, DirectFramesKeepTheirHotSpotAndLoseTheirKey) {
  CFrame frame;
  // Little-endian 16-bit pixels: row 0 is 0, 1, 2, 3 and row 1 is 3, 3, 3, 0. Three equal pixels
  // are too few for a fill, so row 1 also starts with a literal.
  MakeFrame(frame, 4, 2, 16, {0, 0, 1, 0, 2, 0, 3, 0, 3, 0, 3, 0, 3, 0, 0, 0});
  frame.SetHotSpotOffset(-3, 5);
  ASSERT_TRUE(EncodeRunLengthFrame(frame, 1, 16));
  EXPECT_EQ(frame.Flags() & FrameRunLengthMask, FrameRunLengthAlphaPlane);
  EXPECT_EQ(frame.BitsPerPixel(), 16);
  EXPECT_EQ(frame.HotSpotX(), -3);
  EXPECT_EQ(frame.HotSpotY(), 5);
  EXPECT_EQ(frame.Width(), 4);
  EXPECT_EQ(frame.PlaneData4(), nullptr);
  EXPECT_TRUE(ValidateRunLengthFrame(frame));
  // Row 0: skip 1, literal 3; row 1: literal 3, skip 1.
  const uint8_t* block = frame.Pixels();
  // Once encoded, row offsets count bytes from the start of the block, its 4-byte size included,
  // and are no longer scaled by the pixel size.
  EXPECT_EQ(block[frame.RowOffsets()[0]], 0x81);
  EXPECT_EQ(block[frame.RowOffsets()[0] + 1], 0x43);
  EXPECT_EQ(block[frame.RowOffsets()[1]], 0x43);
  // The size counts itself: 4 bytes, then for each row one skip code, one literal code and three
  // 2-byte pixels, which is 8.
  EXPECT_EQ(ReadBlockSize(block), 4u + 8 + 8);
  // Already encoded: refused, unchanged.
  const uint8_t* before = frame.Pixels();
  EXPECT_FALSE(EncodeRunLengthFrame(frame, 1, 16));
  EXPECT_EQ(frame.Pixels(), before);

  CFrame indexed;
  // Mode 0 on an 8-bit frame: index 0 is the transparent one, and the single literal pixel takes
  // one byte.
  MakeFrame(indexed, 3, 1, 8, {0, 4, 0});
  ASSERT_TRUE(EncodeRunLengthFrame(indexed, 0, 16));
  EXPECT_EQ(indexed.Flags() & FrameRunLengthMask, FrameRunLengthFivePlane);
  EXPECT_EQ(std::vector<uint8_t>(indexed.Pixels() + 4, indexed.Pixels() + 8),
            (std::vector<uint8_t>{0x81, 0x41, 4, 0x81}));
}

TEST_F(RunLengthEncodeTest, AlphaBands) {
  struct Case {
    const char* name;
    int32_t mode, target;
    uint8_t alpha;
    int plane;  // 0 main, 1..4, -1 dropped
  };
  // The cases sit on both sides of each band edge. Mode 0 sends alpha 230 and up to the main
  // plane, 179 to 229 to plane 4, 128 to 178 to plane 3, 77 to 127 to plane 2, 26 to 76 to plane
  // 1, and drops 25 and below. Mode 1 has one band, 6 to 250.
  const Case cases[] = {
      {"five-plane 255", 0, 8, 255, 0},        {"five-plane 230", 0, 8, 230, 0}, {"five-plane 229", 0, 8, 229, 4},
      {"five-plane 179", 0, 8, 179, 4},        {"five-plane 178", 0, 8, 178, 3}, {"five-plane 128", 0, 8, 128, 3},
      {"five-plane 127", 0, 8, 127, 2},        {"five-plane 77", 0, 8, 77, 2},   {"five-plane 76", 0, 8, 76, 1},
      {"five-plane 26", 0, 8, 26, 1},          {"five-plane 25", 0, 8, 25, -1},  {"alpha-plane 251", 1, 16, 251, 0},
      {"alpha-plane 250", 1, 16, 250, 4},      {"alpha-plane 6", 1, 16, 6, 4},   {"alpha-plane 5", 1, 16, 5, -1},
      {"alpha-plane, target 8", 1, 8, 100, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CFrame frame;
    // One opaque pixel, then the pixel under test.
    MakeFrame(frame, 2, 1, 32, Bgra({{10, 20, 30, 255}, {40, 50, 60, c.alpha}}));
    ASSERT_TRUE(EncodeRunLengthFrame(frame, c.mode, c.target));
    EXPECT_EQ(frame.BitsPerPixel(), 32);
    EXPECT_EQ(frame.Flags() & FrameRunLengthMask, c.mode == 0 ? FrameRunLengthFivePlane : FrameRunLengthAlphaPlane);
    EXPECT_TRUE(ValidateRunLengthFrame(frame));
    const uint8_t* planes[5] = {frame.Pixels(), frame.PlaneData1(), frame.PlaneData2(), frame.PlaneData3(),
                                frame.PlaneData4()};
    for (int p = 1; p <= 4; ++p) {
      // Mode 1 fills plane 3 along with plane 4, so a translucent pixel there must leave both set
      // and planes 1 and 2 null.
      const bool expected = p == c.plane || (c.mode == 1 && c.plane == 4 && p == 3);
      EXPECT_EQ(planes[p] != nullptr, expected) << "plane " << p;
    }
    // Where the pixel landed its 4 bytes follow a code that covers x = 1.
    const uint8_t* block = planes[c.plane < 0 ? 0 : c.plane];
    // The frame has one row, so its codes start right after the 4-byte block size.
    const uint8_t* row = block + 4;
    if (c.plane == 0) {
      EXPECT_EQ(row[0], c.alpha >= 230 ? 0x42 : 0x41);
    } else if (c.plane > 0) {
      EXPECT_EQ(row[0], 0x81);
      EXPECT_EQ(row[1], 0x41);
      // row[0] skips the opaque pixel, row[1] is a literal of one, and row[2] to row[5] are its
      // blue, green, red and alpha bytes.
      EXPECT_EQ(row[5], c.alpha);
    } else {
      EXPECT_EQ(row[0], 0x41);
      // The main plane holds the opaque pixel in row[1] to row[4]; the dropped pixel still needs a
      // skip so that the row covers its full width.
      EXPECT_EQ(row[5], 0x81);
    }
    if (c.mode == 1 && c.plane == 4) {
      EXPECT_EQ(0, std::memcmp(frame.PlaneData3(), frame.PlaneData4(), ReadBlockSize(frame.PlaneData4())));
      // What the depth converter makes of plane 3.
      CRunLengthPlane coded{frame.PlaneData3(), const_cast<int32_t*>(frame.PlaneRowOffsets3())}, stream;
      ASSERT_TRUE(ExtractRunLengthAlphaStream(coded, 2, 1, &stream));
      // The stream carries the 4-byte size and one alpha byte for the one coded pixel, with no run
      // codes in between.
      EXPECT_EQ(ReadBlockSize(stream.block), 5u);
      EXPECT_EQ(stream.block[4], c.alpha);
      FreeRunLengthPlane(&stream);
    }
  }
}

TEST_F(RunLengthEncodeTest, AllOpaqueMakesTheMainPlaneOnly) {
  CFrame frame;
  // The alphas 255, 254 and 240 all lie in the top band of mode 0, which starts at 230, so no
  // other plane is made.
  MakeFrame(frame, 3, 2, 32,
            Bgra({{1, 2, 3, 255}, {1, 2, 3, 255}, {9, 9, 9, 255}, {0, 0, 0, 255}, {0, 0, 0, 254}, {5, 5, 5, 240}}));
  ASSERT_TRUE(EncodeRunLengthFrame(frame, 0, 8));
  for (const uint8_t* p : {frame.PlaneData1(), frame.PlaneData2(), frame.PlaneData3(), frame.PlaneData4()})
    EXPECT_EQ(p, nullptr);
}

TEST_F(RunLengthEncodeTest, TwentyFourBitFramesGoThroughThirtyTwo) {
  CFrame frame;
  MakeFrame(frame, 2, 1, 24, {1, 2, 3, 4, 5, 6});
  frame.SetHotSpotOffset(1, 1);
  // A refusal can still change the frame: with target 24 the call returns false, yet the pixels
  // are now 32-bit with alpha 255.
  EXPECT_FALSE(EncodeRunLengthFrame(frame, 1, 24));
  EXPECT_EQ(frame.BitsPerPixel(), 32);
  EXPECT_EQ(frame.Flags() & FrameRunLengthMask, 0u);
  EXPECT_EQ(frame.Pixels()[3], 255);
  CFrame second;
  MakeFrame(second, 2, 1, 24, {1, 2, 3, 4, 5, 6});
  second.SetHotSpotOffset(2, -1);
  ASSERT_TRUE(EncodeRunLengthFrame(second, 1, 16));
  EXPECT_EQ(second.Flags() & FrameRunLengthMask, FrameRunLengthAlphaPlane);
  EXPECT_EQ(second.HotSpotX(), 2);
  EXPECT_EQ(second.HotSpotY(), -1);
  EXPECT_EQ(second.PlaneData4(), nullptr);
  // Other depths and the switch.
  CFrame wide;
  MakeFrame(wide, 1, 1, 32, {1, 2, 3, 100});
  // Target 32 counts as success although nothing is encoded, so callers must look at the flags to
  // learn the frame's form.
  EXPECT_TRUE(EncodeRunLengthFrame(wide, 1, 32));
  EXPECT_EQ(wide.Flags() & FrameRunLengthMask, 0u);
  SetRunLengthEncodeEnabled(false);
  CFrame off;
  MakeFrame(off, 1, 1, 16, {1, 0});
  EXPECT_TRUE(EncodeRunLengthFrame(off, 1, 16));
  EXPECT_EQ(off.Flags() & FrameRunLengthMask, 0u);
}

TEST_F(RunLengthEncodeTest, RandomFramesDrawBackAsTheyWere) {
  // 16-bit frames encoded, validated and drawn through both blit types onto a
  // surface: every pixel but the key comes back, the key keeps the surface.
  std::mt19937 random(31);
  for (int round = 0; round < 60; ++round) {
    const int32_t w = 1 + int32_t(random() % 300), h = 1 + int32_t(random() % 6);
    // Every fifth round runs without fills, so both the literal and the fill paths are drawn.
    SetRunLengthFillThreshold(round % 5 == 0 ? 64 : 8);
    std::vector<uint8_t> pixels(size_t(w * h * 2));
    for (size_t i = 0; i < pixels.size(); i += 2) {
      const uint32_t kind = random() % 4;
      // One pixel in four is transparent and one in four has a fixed value, which gives skips and
      // equal neighbours. A random value may also be 0 and is then expected to be transparent as
      // well.
      const uint16_t v = kind == 0 ? 0 : kind == 1 ? uint16_t(0x1234) : uint16_t(random());
      pixels[i] = uint8_t(v);
      pixels[i + 1] = uint8_t(v >> 8);
    }
    CFrame frame;
    MakeFrame(frame, w, h, 16, pixels);
    ASSERT_TRUE(EncodeRunLengthFrame(frame, 1, 16));
    ASSERT_TRUE(ValidateRunLengthFrame(frame));
    for (CBlitType* type :
         {static_cast<CBlitType*>(&g_NormalBlitType), static_cast<CBlitType*>(&g_TransparentMaskBlitType)}) {
      CFrame surface;
      surface.Create(w + 4, h + 2, 16);
      surface.FillAllBytes(0x5a);
      // ox + 2 lies in 0..4 and oy + 1 in 0..2, so the frame always fits in the surface, at times
      // touching an edge. Clipping is not exercised here.
      const int32_t ox = int32_t(random() % 5) - 2, oy = int32_t(random() % 3) - 1;
      surface.BlitFrameAt(&frame, ox + 2, oy + 1, *type);
      // The border is checked too, so a run drawn past the end of its row shows up as a changed
      // 0x5a5a pixel.
      for (int32_t y = 0; y < h + 2; ++y)
        for (int32_t x = 0; x < w + 4; ++x) {
          const int32_t sx = x - 2 - ox, sy = y - 1 - oy;
          uint16_t expected = 0x5a5a;
          if (sx >= 0 && sx < w && sy >= 0 && sy < h) {
            const uint16_t v = uint16_t(pixels[size_t((sy * w + sx) * 2)] | pixels[size_t((sy * w + sx) * 2 + 1)] << 8);
            if (v) expected = v;
          }
          uint16_t actual;
          std::memcpy(&actual, surface.Pixels() + (size_t(surface.RowOffsets()[y]) + size_t(x)) * 2, 2);
          ASSERT_EQ(actual, expected) << "round " << round << " at " << x << ", " << y;
        }
    }
  }
}

TEST_F(RunLengthEncodeTest, ValidationOfFrames) {
  CFrame frame;
  MakeFrame(frame, 5, 2, 16, std::vector<uint8_t>(20, 7));
  EXPECT_TRUE(ValidateRunLengthFrame(frame));  // plain
  ASSERT_TRUE(EncodeRunLengthFrame(frame, 1, 16));
  ASSERT_TRUE(ValidateRunLengthFrame(frame));
  // A row offset moved past the block, then a width the runs do not cover.
  int32_t* rows = const_cast<int32_t*>(frame.RowOffsets());
  const int32_t saved = rows[1];
  rows[1] = int32_t(ReadBlockSize(frame.Pixels())) + 1;
  EXPECT_FALSE(ValidateRunLengthFrame(frame));
  // Restored so that the next failure can come only from the width: the runs of each row cover 5
  // pixels, not 6.
  rows[1] = saved;
  frame.SetSize(6, 2);
  EXPECT_FALSE(ValidateRunLengthFrame(frame));
}
