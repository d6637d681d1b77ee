// The "Normal" blit type: every format pair against its model on random
// surfaces, opaque and translucent, plain, SSE2 and AVX2; the variant chosen
// per processor; the stated examples.
#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "blit/PixelRows.h"
#include "core/CpuFeatures.h"
#include "tests/blit/BlitModels.h"

using namespace ql;
using namespace blitmodel;

namespace {

// The fixture fills five lookup tables with repeatable random bytes and publishes three of them
// through g_NormalBlitTables, which the blit routines read. The other two serve as palettes: one
// is copied into a type's colour table, the other hangs on a source surface. The tests build a
// type, set its alpha and palette, look up a routine and run it, then compare the pixels with a
// model that reads the same vectors. The published pointers and the selected alpha row outlive a
// test, so TearDown has to undo both.
class NormalBlitTypeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fixed seed gives the same tables on every run, so a failure can be repeated.
    std::mt19937 random(5);
    for (auto* t : {&inverse_, &conversion_, &blend_, &palette_, &sourcePalette_})
      for (auto& b : *t) b = uint8_t(random());
    // These pointers lead into the vectors' own storage, so the vectors must not be resized while
    // a test runs.
    g_NormalBlitTables.gamePaletteInverse = inverse_.data();
    g_NormalBlitTables.conversionTable = conversion_.data();
    g_NormalBlitTables.blendTable = blend_.data();
  }
  // The vectors die with the fixture; without this reset the global pointers would dangle into the
  // next test.
  void TearDown() override {
    g_NormalBlitTables = CNormalBlitTables();
    // Row 255 maps every value to itself, which makes it the neutral row to leave behind.
    SelectAlphaRow(255);
  }

  // Copies 256 entries of 3 bytes, so the vector must hold at least 768. Type 1 is what makes the
  // table count as a palette; under types 0 and 2 the blits fall back to the source's palette.
  static void SetPalette(CBlitType& type, const std::vector<uint8_t>& palette) {
    type.GetColorTable()->SetType(1);
    std::memcpy(type.GetColorTable()->GetData(), palette.data(), 768);
  }

  // Entry v starts at byte 3 * v and its first byte lands lowest: v = 2 reads bytes 6, 7 and 8,
  // with byte 8 on top. That is the order in which a 24-bit pixel lies in memory.
  uint32_t Paletted(const std::vector<uint8_t>& p, uint32_t v) const {
    return p[3 * v] | uint32_t(p[3 * v + 1]) << 8 | uint32_t(p[3 * v + 2]) << 16;
  }

  // One inverse entry for each 16-bit pixel, one conversion entry for each 15-bit 555 index.
  std::vector<uint8_t> inverse_ = std::vector<uint8_t>(65536), conversion_ = std::vector<uint8_t>(32768);
  // The blend table is 256 x 256, with the destination choosing the row and the source the column.
  std::vector<uint8_t> blend_ = std::vector<uint8_t>(65536), palette_ = std::vector<uint8_t>(768);
  std::vector<uint8_t> sourcePalette_ = std::vector<uint8_t>(768);
};

}  // namespace

TEST_F(NormalBlitTypeTest, EveryFormatPairMatchesItsModel) {
  struct PairCase {
    int sourceBits, destinationBits;
    // model (source, destination, alpha255, translucent)
    std::function<uint32_t(uint32_t, uint32_t, int, bool)> model;
  };
  // These copies ignore alpha: 24 -> 24 and 32 -> 32 give the source back even when the type is
  // translucent.
  auto same = [](uint32_t s, uint32_t, int, bool) { return s; };
  const PairCase cases[] = {
      {8, 8, [&](uint32_t s, uint32_t d, int, bool a) { return a ? uint32_t(blend_[d * 256 + s]) : s; }},
      {8, 16, [](uint32_t s, uint32_t, int, bool) { return Index565Model(s, s, s); }},
      {8, 24, [&](uint32_t s, uint32_t, int, bool) { return Paletted(palette_, s); }},
      {8, 32, [&](uint32_t s, uint32_t, int, bool) { return Paletted(palette_, s) | 0xff000000u; }},
      {16, 8, [&](uint32_t s, uint32_t, int, bool) { return uint32_t(inverse_[s]); }},
      {16, 16, [](uint32_t s, uint32_t d, int alpha, bool a) { return a ? BlendFloor565(s, d, alpha) : s; }},
      {16, 24, [](uint32_t s, uint32_t, int, bool) { return Expand565(s); }},
      {16, 32, [](uint32_t s, uint32_t, int, bool) { return Expand565(s) | 0xff000000u; }},
      {24, 8,
       [&](uint32_t s, uint32_t, int, bool) {
         // A 24-bit pixel is stored blue first, so red is the top byte of the loaded value.
         return uint32_t(conversion_[Index555Model(s >> 16, s >> 8 & 255, s & 255)]);
       }},
      {24, 16, [](uint32_t s, uint32_t, int, bool) { return Index565Model(s >> 16, s >> 8 & 255, s & 255); }},
      {24, 24, same},
      {24, 32, [](uint32_t s, uint32_t, int, bool) { return s | 0xff000000u; }},
      {32, 24,
       [](uint32_t s, uint32_t d, int alpha, bool a) {
         uint32_t sa = s >> 24;
         // The opaque variant blends by the source's own alpha, with both ends short-cut: 253 and
         // up copy, 0 keeps the destination.
         if (!a) return sa >= 253 ? s & 0xffffff : sa == 0 ? d : Blend24(s, d, int(sa));
         if (sa <= 5) return d;
         // The product is rounded to nearest: type alpha 128 and source alpha 101 give 12928 / 255
         // = 50.7, and (12928 + 127) / 255 yields 51.
         uint32_t c = (uint32_t(alpha) * sa + 127) / 255;
         return c > 250 ? s & 0xffffff : Blend24(s, d, int(c));
       }},
      {32, 32, same},
  };
  std::mt19937 random(42);
  for (int mode : {kCpuPlain, kCpuNoAvx2, kCpuFast}) {
    // The override must be in force before the type is built, because the constructor picks the
    // variants.
    CCpuOverrideScope cpu(mode);
    const char* variant = mode == kCpuPlain ? "plain " : mode == kCpuNoAvx2 ? "SSE2 " : "fast ";
    CNormalBlitType type;
    SetPalette(type, palette_);
    for (float alpha : {1.0f, 0.5f, 0.4f, 0.02f}) {
      type.SetAlpha(alpha);
      for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << variant << c.sourceBits << " -> " << c.destinationBits << " alpha "
                                        << alpha);
        // Read back from the type, so the model blends with the same integer the routine uses,
        // however the float was rounded.
        const int alpha255 = type.GetAlpha255();
        const bool translucent = alpha != 1.0f;
        CheckBlitAgainstModel(
            type, c.sourceBits, c.destinationBits,
            [&](uint32_t s, uint32_t d) { return c.model(s, d, alpha255, translucent); }, random);
        // A fatal failure inside the helper leaves just the helper; this stops the remaining
        // combinations from running.
        if (HasFatalFailure()) return;
      }
    }
  }
}

// 16 -> 24 and 32 take the AVX2 forms only where the build has them and the
// processor runs them; without AVX2 (or with it switched off) the SSE2 forms,
// without SSE2 the plain ones. 24 -> 32 has no fast form.
TEST_F(NormalBlitTypeTest, ChoosesTheVariantThePlatformRuns) {
  // Returns the routines a type built under the given mode holds, in the order 16 -> 32, 16 -> 24,
  // 24 -> 32; the indices below rely on it.
  auto routines = [](int mode) {
    CCpuOverrideScope cpu(mode);
    CNormalBlitType type;
    return std::vector<BlitCallback>{type.FindFunction(16, 0, 32, 0), type.FindFunction(16, 0, 24, 0),
                                     type.FindFunction(24, 0, 32, 0)};
  };
  const std::vector<BlitCallback> plain = routines(kCpuPlain), sse2 = routines(kCpuNoAvx2), fast = routines(kCpuFast);
  // MMX alone is not enough for the fast forms, so it gives the plain set.
  EXPECT_EQ(routines(kCpuMmxOnly), plain);
  EXPECT_NE(sse2[0], plain[0]);
  EXPECT_NE(sse2[1], plain[1]);
  EXPECT_EQ(sse2[2], plain[2]);  // no fast form
  EXPECT_EQ(fast[2], sse2[2]);
  const bool avx2 = QL_AVX2_ROWS && GetCpuFeatures().DetectedAVX2();
  for (size_t i : {0u, 1u}) {
    // Comparing the two booleans checks both directions: the fast routine differs from the SSE2
    // one exactly when AVX2 is available.
    EXPECT_EQ(avx2, fast[i] != sse2[i]) << i;
    EXPECT_NE(fast[i], plain[i]) << i;
  }
  // The product's object was built with the detected features.
  CCpuOverrideScope detected(kCpuDetected);
  const BlitCallback expected = avx2 ? fast[0] : GetCpuFeatures().DetectedSSE2() ? sse2[0] : plain[0];
  EXPECT_EQ(g_NormalBlitType.FindFunction(16, 0, 32, 0), expected);
}

TEST_F(NormalBlitTypeTest, RegistersThePlainPairsAndTheRunLengthSources) {
  CNormalBlitType type;
  // The 14 format pairs of the model test, plus three routines for 16-bit and two for 8-bit
  // run-length sources, make 19.
  EXPECT_EQ(type.GetRoutines().GetCount(), 19);
  for (int destination : {16, 24, 32}) EXPECT_NE(type.FindFunction(16, 4, destination, 0), nullptr) << destination;
  for (int destination : {8, 16}) EXPECT_NE(type.FindFunction(8, 2, destination, 0), nullptr) << destination;
  EXPECT_EQ(type.FindFunction(16, 4, 8, 0), nullptr);
  // Adding 4 to the source flags must lead to another routine than the plain 16 -> 16 one.
  EXPECT_NE(type.GetBlitFunctionForFlags(0x40 | 4, 0x40), type.GetBlitFunctionForFlags(0x40, 0x40));
  EXPECT_EQ(type.FindFunction(32, 0, 8, 0), nullptr);
  EXPECT_EQ(type.FindFunction(32, 0, 16, 0), nullptr);
  EXPECT_EQ(type.FindFunction(16, 0, 16, 0), NormalBlit16To16);
  EXPECT_EQ(g_NormalBlitType.GetBlitFunctionForFlags(0x100, 0x40), nullptr);
  EXPECT_NE(g_NormalBlitType.GetBlitFunctionForFlags(0x40, 0x100), nullptr);
}

TEST_F(NormalBlitTypeTest, PartExamples) {
  // {source pixels, source bits, destination bits, expected destination bytes}
  struct Example {
    std::vector<uint8_t> source;
    int sourceBits, destinationBits;
    std::vector<uint8_t> expected;
  };
  // Worked through for 0x41, 0x08: the pixel is 0x0841, red 1, green 2, blue 1, and all three
  // expand to 8. In the other direction 4, 2, 4 reduces to 1, 1, 1, which is 0x0821.
  const Example examples[] = {
      {{0xFF, 0xFF}, 16, 24, {255, 255, 255}}, {{0x41, 0x08}, 16, 24, {8, 8, 8}},
      {{0x41, 0x08}, 16, 32, {8, 8, 8, 255}},  {{255, 255, 255}, 24, 16, {0xFF, 0xFF}},
      {{4, 2, 4}, 24, 16, {0x21, 0x08}},       {{3, 1, 3}, 24, 16, {0, 0}},
      {{1, 2, 3}, 24, 32, {1, 2, 3, 255}},     {{1, 2, 3, 0}, 32, 24, {9, 9, 9}},  // alpha 0: untouched
      {{1, 2, 3, 253}, 32, 24, {1, 2, 3}},                                         // 253, 254, 255 copy exactly
      {{1, 2, 3, 254}, 32, 24, {1, 2, 3}},     {{1, 2, 3, 255}, 32, 24, {1, 2, 3}},
      {{1, 2, 3, 7}, 32, 32, {1, 2, 3, 7}},  // alpha copied, no blending
  };
  for (const Example& e : examples) {
    // Prefilled with 9, so an untouched pixel reads 9, 9, 9 and cannot pass for a written one.
    std::vector<uint8_t> destination(size_t(e.destinationBits / 8), 9);
    std::vector<uint8_t> source = e.source;
    CBlitSurface s = MakeBlitSurface(source.data(), 1, 1, int32_t(source.size()), e.sourceBits);
    CBlitSurface d = MakeBlitSurface(destination.data(), 1, 1, int32_t(destination.size()), e.destinationBits);
    BlitCallback routine = g_NormalBlitType.GetBlitFunction(s, d);
    ASSERT_NE(routine, nullptr);
    // The routine is a plain callback, so the type goes in as the last argument.
    routine(s, {0, 0, 1, 1}, d, {0, 0, 1, 1}, g_NormalBlitType);
    EXPECT_EQ(destination, e.expected) << e.sourceBits << " -> " << e.destinationBits;
  }
  // 16 -> 16 at alpha 0.5 halves the distance, rounding toward minus infinity.
  uint16_t source[2] = {0xFFFF, 0x0000}, destination[2] = {0x0000, 0xFFFF};
  CBlitSurface s = MakeBlitSurface(source, 2, 1, 4, 16), d = MakeBlitSurface(destination, 2, 1, 4, 16);
  CNormalBlitType type;
  type.SetAlpha(0.5f);
  type.GetBlitFunction(s, d)(s, {0, 0, 2, 1}, d, {0, 0, 2, 1}, type);
  EXPECT_EQ(destination[0], 15 << 11 | 31 << 5 | 15);
  // Green goes the same way: 63 + floor(-31.5) = 31. Rounding toward zero would give 16, 32, 16
  // instead, so this pixel tells the two apart.
  EXPECT_EQ(destination[1], 15 << 11 | 31 << 5 | 15);  // 31 + floor(-15.5)
}

// 8 -> 24 and 32: the type's colour table, else the source's own palette at
// any alpha, else black; the table is published during the blit only.
TEST_F(NormalBlitTypeTest, EightBitSourcesTakeTheirPalette) {
  uint8_t source[2] = {1, 2};
  CBlitSurface s = MakeBlitSurface(source, 2, 1, 2, 8);
  s.palette = sourcePalette_.data();
  for (int bits : {24, 32}) {
    const int bytes = bits / 8;
    // Holds s by reference, so the palette changes made below reach the later runs.
    auto run = [&](CBlitType& type) {
      std::vector<uint8_t> out(size_t(2 * bytes), 0x77);
      CBlitSurface d = MakeBlitSurface(out.data(), 2, 1, 2 * bytes, bits);
      type.GetBlitFunction(s, d)(s, {0, 0, 2, 1}, d, {0, 0, 2, 1}, type);
      EXPECT_EQ(CurrentBlitPalette, nullptr);
      // Looks at the second pixel, index 2, and at its three colour bytes alone; at 32 bits the
      // alpha byte is left out.
      return LoadPixel(out.data() + bytes, 3);
    };
    CNormalBlitType type;
    EXPECT_EQ(run(type), Paletted(sourcePalette_, 2)) << bits;
    SetPalette(type, palette_);
    EXPECT_EQ(run(type), Paletted(palette_, 2)) << bits;
    type.SetAlpha(0.5f);
    EXPECT_EQ(run(type), Paletted(palette_, 2)) << bits;
    type.GetColorTable()->SetType(2);  // a remap is no palette
    EXPECT_EQ(run(type), Paletted(sourcePalette_, 2)) << bits;  // translucent: the source's palette
    type.GetColorTable()->SetType(0);
    EXPECT_EQ(run(type), Paletted(sourcePalette_, 2)) << bits;
    s.palette = nullptr;
    EXPECT_EQ(run(type), 0u) << bits;  // neither: black
    type.SetAlpha(1.0f);
    EXPECT_EQ(run(type), 0u) << bits;
    // Put back for the second pass of the loop, whose first check expects the source's palette
    // again.
    s.palette = sourcePalette_.data();
  }
}

// Without the tables of the colour engine: 16 -> 8 draws nothing, 24 -> 8 gives
// index 0, the 8 -> 8 blend copies.
TEST_F(NormalBlitTypeTest, MissingColourTablesAreSafe) {
  g_NormalBlitTables = CNormalBlitTables();
  uint16_t source16[3] = {0x1234, 0xFFFF, 0};
  uint8_t source24[9] = {1, 2, 3, 4, 5, 6, 7, 8, 9}, source8[3] = {5, 6, 7}, out[3];
  // Refills the output with 0xEE on each call, which separates "nothing drawn" from "index 0
  // written".
  auto blit = [&](void* pixels, int bits, CBlitType& type) {
    std::memset(out, 0xEE, sizeof out);
    // The stride is the packed row: three pixels take 6 bytes at 16 bits and 9 at 24.
    CBlitSurface s = MakeBlitSurface(pixels, 3, 1, 3 * bits / 8, bits), d = MakeBlitSurface(out, 3, 1, 3, 8);
    type.GetBlitFunction(s, d)(s, {0, 0, 3, 1}, d, {0, 0, 3, 1}, type);
    return std::vector<uint8_t>(out, out + 3);
  };
  CNormalBlitType type;
  EXPECT_EQ(blit(source16, 16, type), (std::vector<uint8_t>{0xEE, 0xEE, 0xEE}));
  EXPECT_EQ(blit(source24, 24, type), (std::vector<uint8_t>{0, 0, 0}));
  type.SetAlpha(0.5f);
  EXPECT_EQ(blit(source8, 8, type), (std::vector<uint8_t>{5, 6, 7}));
}
