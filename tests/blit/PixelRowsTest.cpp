// Row routines against scalar models: exhaustive where the domain is small,
// random rows of every length at every alignment, canaries around each row.
#include <functional>
#include <string>

#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/PixelRows.h"
#include "core/CpuFeatures.h"
#include "tests/blit/BlitModels.h"

using namespace ql;
using namespace blitmodel;

namespace {

// Builds a pixel of 1 to 4 bytes with the first byte lowest, so a 24-bit pixel stored blue, green,
// red reads as red on top. Going byte by byte keeps it valid at the odd addresses CheckRow uses.
// StoreAny is its inverse, and together they let one model signature serve every pixel size.
uint32_t LoadAny(const uint8_t* p, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= uint32_t(p[i]) << (8 * i);
  return v;
}
// Bits above the pixel size are dropped, so a model may return more than the destination holds.
void StoreAny(uint8_t* p, int bytes, uint32_t v) {
  for (int i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

// One routine and its model: destination pixel := model(source pixel,
// destination pixel, index in the row, row length).
struct RowCase {
  std::string name;
  PixelRowFunc row;
  int sourceBytes, destinationBytes;
  // Handed to the routine as it is and not owned; the table must outlive the case.
  const void* table;
  // The second argument is the destination pixel as it was before the row ran, which the blends
  // need.
  std::function<uint32_t(uint32_t, uint32_t, int, int)> model;
};

// Runs the routine over the sources at the given byte offsets of source and
// destination and checks every destination byte, the canaries included.
void CheckRow(const RowCase& c, const std::vector<uint32_t>& sources, int sourceOffset, int destinationOffset,
              std::mt19937& random) {
  const int n = int(sources.size());
  // The extra bytes leave room for offsets up to 7 and for canaries. At offset 7 the destination
  // still has 23 bytes before the row and 9 after it.
  std::vector<uint8_t> src(size_t(n * c.sourceBytes + 16)), dst(size_t(n * c.destinationBytes + 32));
  // Random contents give blends something to mix with and make a stray write likely to show.
  for (auto& b : dst) b = uint8_t(random());
  for (int i = 0; i < n; ++i) StoreAny(&src[size_t(sourceOffset + i * c.sourceBytes)], c.sourceBytes, sources[i]);
  // Copied before the routine runs, so bytes outside the row keep their old values in the expected
  // result.
  std::vector<uint8_t> expected = dst;
  uint8_t* first = &expected[size_t(16 + destinationOffset)];
  for (int i = 0; i < n; ++i) {
    uint8_t* p = first + i * c.destinationBytes;
    // The old pixel is read before it is overwritten, so the model sees the same input as the
    // routine.
    StoreAny(p, c.destinationBytes, c.model(sources[i], LoadAny(p, c.destinationBytes), i, n));
  }
  c.row(&dst[size_t(16 + destinationOffset)], &src[size_t(sourceOffset)], n, c.table, 3, 5);
  // Compares the whole buffer, so a write before or after the row fails just like a wrong pixel.
  for (size_t i = 0; i < dst.size(); ++i) {
    if (dst[i] != expected[i]) {
      // Turns a byte position into a pixel number for the message: at offset 0 with 2-byte pixels,
      // byte 20 is (20 - 16) / 2 = pixel 2.
      int pixel = (int(i) - 16 - destinationOffset) / c.destinationBytes;
      // Bytes past the last pixel have no source value, so 0 is shown for them.
      uint32_t s = pixel >= 0 && pixel < n ? sources[size_t(pixel)] : 0;
      FAIL() << c.name << ": byte " << i << " (pixel " << pixel << ", source 0x" << std::hex << s << ") is 0x"
             << int(dst[i]) << ", expected 0x" << int(expected[i]) << std::dec << " (count " << n << ", offsets "
             << sourceOffset << "/" << destinationOffset << ")";
    }
  }
}

uint32_t RandomSource(const RowCase& c, std::mt19937& random) {
  uint32_t v = random();
  // Four bytes are handled apart because shifting a 32-bit 1 by 32 is undefined. For 3 bytes the
  // mask is 0xffffff.
  return c.sourceBytes == 4 ? v : v & ((1u << (8 * c.sourceBytes)) - 1);
}

// Every source value when there are at most 65536 of them, then random rows
// of lengths 0..maxCount at all eight source and destination alignments.
void RunRowCase(const RowCase& c, int maxCount = 40) {
  SCOPED_TRACE(c.name);
  std::mt19937 random(1234);
  std::vector<uint32_t> all;
  // One byte gives a row of 256 pixels and two bytes a row of 65536, which covers the domain
  // completely.
  if (c.sourceBytes <= 2) {
    for (uint32_t v = 0; v < (1u << (8 * c.sourceBytes)); ++v) all.push_back(v);
  } else {
    // Three and four bytes have too many values to list, so a random sample stands in.
    for (int i = 0; i < 20000; ++i) all.push_back(RandomSource(c, random));
  }
  CheckRow(c, all, 0, 0, random);
  // Length 0 is included and must write nothing. With the default maximum this makes 41 x 64 =
  // 2624 rows, enough to meet a vector loop's tail at every length and alignment.
  for (int count = 0; count <= maxCount; ++count)
    for (int so = 0; so < 8; ++so)
      for (int dOff = 0; dOff < 8; ++dOff) {
        std::vector<uint32_t> sources(static_cast<size_t>(count));
        for (auto& s : sources) s = RandomSource(c, random);
        CheckRow(c, sources, so, dOff, random);
        // FAIL leaves CheckRow alone, so the loops have to stop themselves after the first bad
        // row.
        if (::testing::Test::HasFailure()) return;
      }
}

struct Tables {
  std::vector<uint8_t> inverse565 = std::vector<uint8_t>(65536), conversion555 = std::vector<uint8_t>(32768);
  std::vector<uint8_t> palette = std::vector<uint8_t>(768), blend = std::vector<uint8_t>(65536);
  // The entries are 32 bits wide with random upper halves, so the 8 -> 16 model must mask to the
  // low 16 bits.
  std::vector<uint32_t> palette16 = std::vector<uint32_t>(256);
  Tables() {
    std::mt19937 random(99);
    for (auto* t : {&inverse565, &conversion555, &palette, &blend})
      for (auto& b : *t) b = uint8_t(random());
    for (auto& v : palette16) v = random();
  }
};
// Built on the first call and kept until the program ends, so the pointers that the cases take
// from it stay valid.
const Tables& SharedTables() {
  static Tables tables;
  return tables;
}

uint32_t Paletted(const std::vector<uint8_t>& palette, uint32_t v) {
  return palette[3 * v] | uint32_t(palette[3 * v + 1]) << 8 | uint32_t(palette[3 * v + 2]) << 16;
}

// Adapts a model that depends on the source alone. The function is captured by value, so passing a
// temporary lambda is fine.
auto Unary(std::function<uint32_t(uint32_t)> f) {
  return [f](uint32_t s, uint32_t, int, int) { return f(s); };
}

}  // namespace

TEST(ExpandTables, MatchTheirDefinitions) {
  for (uint32_t v = 0; v < 32; ++v) EXPECT_EQ(Expand5To8Table[v], Expand5(v)) << v;
  for (uint32_t v = 0; v < 64; ++v) EXPECT_EQ(Expand6To8Table[v], Expand6(v)) << v;
  // Neither common shortcut gives this entry: 11 * 255 / 31 is 90.5 just short of the half, and
  // repeating the top bits gives 88 | 2 = 90. The table cannot be swapped for either formula.
  EXPECT_EQ(Expand5To8Table[11], 91u);
  EXPECT_EQ(Expand6To8Table[1], 4u);
  EXPECT_EQ(Expand6To8Table[62], 251u);
  for (uint32_t v = 0; v < 256; ++v) {
    EXPECT_EQ(Reduce8To5Table[v], Round5(v)) << v;
    EXPECT_EQ(Reduce8To6Table[v], Round6(v)) << v;
  }
  // The rounded, clamped indices of the colour engine.
  EXPECT_EQ(Index565FromTables(255, 255, 255), 0xFFFFu);
  // Half a step rounds up: 251 + 4 = 255, and 255 / 8 gives 31; for green 253 + 2 = 255, and 255 /
  // 4 gives 63. 255 itself would come to 32 and 64, hence the clamp.
  EXPECT_EQ(Index565FromTables(251, 253, 251), 0xFFFFu);
  EXPECT_EQ(Index565FromTables(3, 1, 3), 0u);
  // 4 is half of a 5-bit step and 2 half of a 6-bit step, so both become 1, while the 3 and 1 of
  // the line before fall to 0.
  EXPECT_EQ(Index565FromTables(4, 2, 4), 0x0821u);
  // Red 31 << 10 is 0x7C00, green 4 rounds to 1 and adds 0x20, blue 3 rounds to 0. Green has 5
  // bits here, so it uses the coarser step.
  EXPECT_EQ(Index555FromTables(255, 4, 3), 0x7C20u);
}

TEST(ExpandTables, SourcePalettesStartGreyAndFollowAPalette) {
  // These first checks read global tables, so they hold as long as no earlier test has left a
  // palette set.
  EXPECT_EQ(Palette8To565Table[0], 0u);
  EXPECT_EQ(Palette8To565Table[255], 0xFFFFu);
  EXPECT_EQ(Palette8To555Table[128], Index555Model(128, 128, 128));
  std::vector<uint8_t> palette(768);
  // The bytes wrap at 256, giving unequal channels: entry 1 is blue 21, green 28, red 35, so
  // swapped channels would be noticed.
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i * 7);
  SetPalette8To16Tables(palette.data());
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t b = palette[3 * v], g = palette[3 * v + 1], r = palette[3 * v + 2];
    ASSERT_EQ(Palette8To565Table[v], Index565Model(r, g, b)) << v;
    ASSERT_EQ(Palette8To555Table[v], Index555Model(r, g, b)) << v;
  }
  // A null palette brings the grey ramp back, which also leaves the global tables as other tests
  // expect them.
  SetPalette8To16Tables(nullptr);
  EXPECT_EQ(Palette8To565Table[8], Index565Model(8, 8, 8));
}

TEST(PixelRows, ConversionsMatchModels) {
  const Tables& t = SharedTables();
  CChannelAdjustTables bright0, bright5, bright32, dark0, dark7, dark32;
  // The amounts cover no change, a middle step and one more than a channel can hold. The cases
  // below keep pointers to these tables, so the tables have to stay in scope until the loop is
  // done.
  BuildBrightenTables(bright0, 0);
  BuildBrightenTables(bright5, 5);
  BuildBrightenTables(bright32, 32);
  BuildDarkenTables(dark0, 0);
  BuildDarkenTables(dark7, 7);
  BuildDarkenTables(dark32, 32);
  auto expand32 = [](uint32_t p) { return Expand565(p) | 0xff000000u; };
  // Makes a model with its amount and direction fixed, for use with the table built from the same
  // amount.
  auto adjust = [](int amount, bool brighten) {
    return Unary([=](uint32_t p) { return Adjust555(p, amount, brighten); });
  };
  // Plain and SSE2 forms of one conversion share a model, so they are held to the same result bit
  // for bit.
  const std::vector<RowCase> cases = {
      {"CopyRow8", CopyRow8, 1, 1, nullptr, Unary([](uint32_t s) { return s; })},
      {"CopyRow16", CopyRow16, 2, 2, nullptr, Unary([](uint32_t s) { return s; })},
      {"CopyRow24", CopyRow24, 3, 3, nullptr, Unary([](uint32_t s) { return s; })},
      {"CopyRow32", CopyRow32, 4, 4, nullptr, Unary([](uint32_t s) { return s; })},
      {"Convert8To16Row", Convert8To16Row, 1, 2, t.palette16.data(),
       Unary([&](uint32_t s) { return t.palette16[s] & 0xffff; })},
      {"Convert8To24Row", Convert8To24Row, 1, 3, t.palette.data(),
       Unary([&](uint32_t s) { return Paletted(t.palette, s); })},
      {"Convert8To32Row", Convert8To32Row, 1, 4, t.palette.data(),
       Unary([&](uint32_t s) { return Paletted(t.palette, s) | 0xff000000u; })},
      {"Convert16To8Row", Convert16To8Row, 2, 1, t.inverse565.data(),
       Unary([&](uint32_t s) { return t.inverse565[s]; })},
      {"Convert16To24Row", Convert16To24Row, 2, 3, nullptr, Unary(Expand565)},
      {"Convert16To24RowSSE2", Convert16To24RowSSE2, 2, 3, nullptr, Unary(Expand565)},
      {"Convert16To32Row", Convert16To32Row, 2, 4, nullptr, Unary(expand32)},
      {"Convert16To32RowSSE2", Convert16To32RowSSE2, 2, 4, nullptr, Unary(expand32)},
      {"Convert24To8Row", Convert24To8Row, 3, 1, t.conversion555.data(),
       Unary([&](uint32_t s) { return t.conversion555[Index555Model(s >> 16, s >> 8 & 255, s & 255)]; })},
      {"Convert24To16Row", Convert24To16Row, 3, 2, nullptr,
       Unary([](uint32_t s) { return Index565Model(s >> 16, s >> 8 & 255, s & 255); })},
      {"Convert24To555Row", Convert24To555Row, 3, 2, nullptr,
       Unary([](uint32_t s) { return Index555Model(s >> 16, s >> 8 & 255, s & 255); })},
      {"Convert24To32Row", Convert24To32Row, 3, 4, nullptr, Unary([](uint32_t s) { return s | 0xff000000u; })},
      {"Convert565To555Row", Convert565To555Row, 2, 2, nullptr, Unary(To555)},
      {"Convert565To555RowSSE2", Convert565To555RowSSE2, 2, 2, nullptr, Unary(To555)},
      {"Brighten565To555Row 0", Brighten565To555Row, 2, 2, &bright0, adjust(0, true)},
      {"Brighten565To555Row 5", Brighten565To555Row, 2, 2, &bright5, adjust(5, true)},
      {"Brighten565To555Row 32", Brighten565To555Row, 2, 2, &bright32, adjust(32, true)},
      {"Brighten565To555RowSSE2 0", Brighten565To555RowSSE2, 2, 2, &bright0, adjust(0, true)},
      {"Brighten565To555RowSSE2 5", Brighten565To555RowSSE2, 2, 2, &bright5, adjust(5, true)},
      {"Brighten565To555RowSSE2 32", Brighten565To555RowSSE2, 2, 2, &bright32, adjust(32, true)},
      {"Darken565To555Row 0", Darken565To555Row, 2, 2, &dark0, adjust(0, false)},
      {"Darken565To555Row 7", Darken565To555Row, 2, 2, &dark7, adjust(7, false)},
      {"Darken565To555Row 32", Darken565To555Row, 2, 2, &dark32, adjust(32, false)},
      {"Darken565To555RowSSE2 0", Darken565To555RowSSE2, 2, 2, &dark0, adjust(0, false)},
      {"Darken565To555RowSSE2 7", Darken565To555RowSSE2, 2, 2, &dark7, adjust(7, false)},
      {"Darken565To555RowSSE2 32", Darken565To555RowSSE2, 2, 2, &dark32, adjust(32, false)},
      {"Blend8To8Row", Blend8To8Row, 1, 1, t.blend.data(),
       [&](uint32_t s, uint32_t d, int, int) { return uint32_t(t.blend[d * 256 + s]); }},
  };
  for (const RowCase& c : cases) {
    // The rows with an AVX2 form up to four of its steps.
    RunRowCase(c, c.name.rfind("Convert16To32", 0) == 0 || c.name.rfind("Convert16To24", 0) == 0 ? 64 : 40);
    if (::testing::Test::HasFailure()) return;
  }
}

// The AVX2 forms, where the build has them and the processor runs them.
TEST(PixelRows, Avx2FormsMatchModels) {
#if QL_AVX2_ROWS
  // Running these forms on a processor without AVX2 would raise an illegal instruction, so the
  // check must come before any row is called.
  if (!GetCpuFeatures().DetectedAVX2()) GTEST_SKIP() << "the processor has no AVX2";
  auto expand32 = [](uint32_t p) { return Expand565(p) | 0xff000000u; };
  const std::vector<RowCase> cases = {
      {"Convert16To24RowAVX2", Convert16To24RowAVX2, 2, 3, nullptr, Unary(Expand565)},
      {"Convert16To32RowAVX2", Convert16To32RowAVX2, 2, 4, nullptr, Unary(expand32)},
  };
  for (const RowCase& c : cases) {
    RunRowCase(c, 64);
    if (::testing::Test::HasFailure()) return;
  }
#else
  GTEST_SKIP() << "32-bit builds have no AVX2 forms";
#endif
}

TEST(PixelRows, Part555Examples) {
  // Green loses its lowest bit and red moves down by one: 0x07E0 is green 63 and becomes 31 << 5 =
  // 0x03E0, while 0x0020 is green 1 and becomes 0.
  const uint16_t source[] = {0xFFFF, 0x07E0, 0x0020, 0xF800, 0x001F};
  const uint16_t expected[] = {0x7FFF, 0x03E0, 0x0000, 0x7C00, 0x001F};
  for (PixelRowFunc row : {Convert565To555Row, Convert565To555RowSSE2}) {
    uint16_t out[5] = {};
    row(out, source, 5, nullptr, 0, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(out[i], expected[i]) << i;
  }
}

// Rows of 1, 2, 3 and 5 pixels 2 bytes past an 8-byte boundary convert every
// pixel exactly once and touch nothing else.
TEST(PixelRows, ShortRowsPastAnEightByteBoundary) {
  // The alignment makes destination + 2 lie exactly 2 bytes past a boundary; without it the tested
  // case would depend on the stack.
  alignas(16) uint8_t destination[32];
  const uint16_t source[5] = {0xF800, 0x07E0, 0x001F, 0xFFFF, 0x1234};
  for (PixelRowFunc row : {Convert565To555Row, Convert565To555RowSSE2}) {
    for (int count : {1, 2, 3, 5}) {
      std::memset(destination, 0xAB, sizeof destination);
      row(destination + 2, source, count, nullptr, 0, 0);
      for (int i = 0; i < 32; ++i) {
        int pixel = (i - 2) / 2;
        // The i >= 2 test is needed because division truncates toward zero: byte 1 gives (1 - 2) /
        // 2 = 0 and would otherwise count as part of pixel 0.
        if (i >= 2 && pixel < count) {
          uint16_t v;
          std::memcpy(&v, destination + 2 + 2 * pixel, 2);
          EXPECT_EQ(v, To555(source[pixel])) << count << " " << pixel;
        } else {
          EXPECT_EQ(destination[i], 0xAB) << "count " << count << " byte " << i;
        }
      }
    }
  }
}

// 16 -> 16 alpha variant: every pair of channel values at every alpha.
TEST(PixelRows, Blend16To16IsTheFloorBlendForEveryChannelPair) {
  std::vector<uint16_t> source(64 * 64), destination(64 * 64), before;
  for (int alpha = 0; alpha < 256; ++alpha) {
    for (uint32_t cv = 0; cv < 64; ++cv)
      for (uint32_t dv = 0; dv < 64; ++dv) {
        // R and B take all 32 x 32 pairs, G all 64 x 64.
        source[cv * 64 + dv] = uint16_t((cv & 31) << 11 | cv << 5 | cv >> 1);
        // Blue takes the upper five bits of the value and red the lower five, so the two channels
        // see different pairs in the same pixel.
        destination[cv * 64 + dv] = uint16_t((dv & 31) << 11 | dv << 5 | dv >> 1);
      }
    // The row blends in place, so the old destination has to be saved for the model.
    before = destination;
    // The row function has no alpha parameter; it uses the row selected here, so this call must
    // come first.
    SelectAlphaRow(alpha);
    Blend16To16Row(destination.data(), source.data(), int32_t(source.size()), nullptr, 0, 0);
    for (size_t i = 0; i < source.size(); ++i)
      ASSERT_EQ(destination[i], BlendFloor565(source[i], before[i], alpha))
          << "alpha " << alpha << " source " << source[i] << " destination " << before[i];
  }
  // The last pass already selected 255, but stating it keeps the neutral row in place if the loop
  // changes.
  SelectAlphaRow(255);
}

// Translucent fill: all channel pairs at every alpha; the SSE2 form's groups of
// four round, its last 1-3 pixels floor.
TEST(PixelRows, BlendFillMatchesBothFormulas) {
  for (bool sse2 : {false, true}) {
    SCOPED_TRACE(sse2 ? "SSE2" : "plain");
    // Stops at 254; the opaque alpha 255 is not exercised here.
    for (int alpha = 0; alpha < 255; ++alpha) {
      for (uint32_t cv = 0; cv < 64; ++cv) {
        uint32_t color = (cv & 31) << 11 | cv << 5 | cv >> 1;
        // One guard pixel on each side of the 67, at indices 0 and 68.
        std::vector<uint16_t> row(67 + 2, 0x5A5A);
        for (uint32_t dv = 0; dv < 67; ++dv) {
          // 67 is 16 groups of four plus 3 left over. The first 64 pixels cover every channel
          // value, and the last three repeat values 0 to 2.
          uint32_t d = dv & 63;
          row[dv + 1] = uint16_t((d & 31) << 11 | d << 5 | d >> 1);
        }
        std::vector<uint16_t> before = row;
        (sse2 ? BlendFill565RowSSE2 : BlendFill565Row)(row.data() + 1, 67, color, alpha);
        ASSERT_EQ(row[0], 0x5A5A);
        ASSERT_EQ(row[68], 0x5A5A);
        for (int i = 0; i < 67; ++i) {
          // The groups count from the row's first pixel, even though the row starts one pixel into
          // the buffer: there is no lead-in up to an aligned address.
          uint32_t expected = sse2 && i < 64 ? BlendRound565(color, before[size_t(i) + 1], alpha)
                                            : BlendFloor565(color, before[size_t(i) + 1], alpha);
          ASSERT_EQ(row[size_t(i) + 1], expected) << "alpha " << alpha << " colour " << color << " pixel " << i;
        }
      }
    }
  }
}

TEST(PixelRows, BlendFillEdgeCases) {
  for (auto fill : {BlendFill565Row, BlendFill565RowSSE2}) {
    // Alpha 0 leaves the plain path's pixels unchanged; a colour equal to the
    // destination gives it back in both formulas.
    uint16_t row[6] = {0x1234, 0xFFFF, 0, 0x8410, 0x07E0, 0xF81F};
    uint16_t same[6] = {0x8410, 0x8410, 0x8410, 0x8410, 0x8410, 0x8410};
    // With source and destination equal the difference is 0, so neither rounding nor flooring can
    // move the pixel.
    fill(same, 6, 0x8410, 77);
    for (uint16_t v : same) EXPECT_EQ(v, 0x8410);
    uint16_t copy[6];
    std::memcpy(copy, row, sizeof row);
    // The plain form is called by name in both passes, because the alpha 0 promise above is made
    // for that path.
    BlendFill565Row(copy, 6, 0xFFFF, 0);
    EXPECT_EQ(0, std::memcmp(copy, row, sizeof row));
  }
  // Row of 6 in the SSE2 form: pixels 0-3 round, 4-5 floor.
  uint16_t row[6] = {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000};
  BlendFill565RowSSE2(row, 6, 0xFFFF, 128);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(row[i], BlendRound565(0xFFFF, 0, 128)) << i;
  for (int i = 4; i < 6; ++i) EXPECT_EQ(row[i], BlendFloor565(0xFFFF, 0, 128)) << i;
  // Guards the two loops above: if both formulas agreed here, they could not tell a rounded pixel
  // from a floored one. 31 * 128 / 255 is about 15.6, so flooring gives 15 and rounding 16.
  EXPECT_NE(BlendRound565(0xFFFF, 0, 128), BlendFloor565(0xFFFF, 0, 128));
}

// 32 -> 24 by the source alpha (opaque variant) and by the combined alpha.
TEST(PixelRows, Blend32To24ForEveryAlpha) {
  std::vector<uint32_t> source;
  std::vector<uint8_t> destination;
  // The steps divide 255 evenly, so both channel ends are hit: 256 alphas x 86 source values x 16
  // destination values make 352256 pixels.
  for (uint32_t alpha = 0; alpha < 256; ++alpha)
    for (uint32_t s = 0; s < 256; s += 3)
      for (uint32_t d = 0; d < 256; d += 17) {
        // Green runs against red and blue, so within one pixel some channels can rise while others
        // fall.
        source.push_back(alpha << 24 | s << 16 | (255 - s) << 8 | s);
        destination.insert(destination.end(), {uint8_t(d), uint8_t(255 - d), uint8_t(d / 2)});
      }
  const int n = int(source.size());
  auto before = destination;
  Blend32To24Row(destination.data(), source.data(), n, nullptr, 0, 0);
  for (int i = 0; i < n; ++i) {
    uint32_t s = source[size_t(i)], a = s >> 24, d = LoadAny(&before[size_t(3 * i)], 3);
    uint32_t expected = a >= 253 ? (s & 0xffffff) : a == 0 ? d : Blend24(s, d, int(a));
    ASSERT_EQ(LoadAny(&destination[size_t(3 * i)], 3), expected) << "alpha " << a;
  }
  for (int typeAlpha : {0, 1, 102, 128, 200, 254}) {
    // The previous pass blended in place, so each type alpha starts again from the saved pixels.
    destination = before;
    SelectAlphaRow(typeAlpha);
    Blend32To24AlphaRow(destination.data(), source.data(), n, nullptr, 0, 0);
    for (int i = 0; i < n; ++i) {
      uint32_t s = source[size_t(i)], a = s >> 24, d = LoadAny(&before[size_t(3 * i)], 3);
      uint32_t c = AlphaProductTable[typeAlpha * 256 + int(a)];
      // The source alpha is tested before the product. At type alpha 254, source alpha 251 gives
      // 250 and still blends, while 252 gives 251 and copies; at type alpha 200 the product never
      // passes 200, so nothing is copied.
      uint32_t expected = a <= 5 ? d : c > 250 ? (s & 0xffffff) : Blend24(s, d, int(c));
      ASSERT_EQ(LoadAny(&destination[size_t(3 * i)], 3), expected) << "type alpha " << typeAlpha << " alpha " << a;
    }
  }
  SelectAlphaRow(255);
  uint8_t pixel[3];
  // The destination colour comes first, then the source, then the alpha.
  Blend24Pixel(pixel, 10, 200, 255, 20, 100, 0, 128);
  EXPECT_EQ(pixel[0], 10 + (10 * 128) / 255);
  // -12800 / 255 is -50.2, so the result is 150; flooring, as the 16-bit blend does, would give
  // 149.
  EXPECT_EQ(pixel[1], 200 - (100 * 128) / 255);  // toward zero
  EXPECT_EQ(pixel[2], 255 - (255 * 128) / 255);
}

TEST(AlphaProduct, RowsScaleByTheirAlpha) {
  for (int r = 0; r < 256; ++r) {
    // Full alpha on either side leaves the other factor unchanged, and zero gives zero.
    EXPECT_EQ(AlphaProductTable[r * 256 + 255], uint32_t(r));
    EXPECT_EQ(AlphaProductTable[r * 256], 0u);
    EXPECT_EQ(AlphaProductTable[255 * 256 + r], uint32_t(r));
    for (int v = 0; v < 256; ++v) {
      double exact = r * v / 255.0;
      // A product over 255 can never end in exactly one half, since 255 is odd. A distance of at
      // most 0.5 therefore pins each entry to the nearest integer.
      ASSERT_LE(std::fabs(double(AlphaProductTable[r * 256 + v]) - exact), 0.5) << r << " " << v;
    }
  }
  for (int v = 0; v < 256; ++v) EXPECT_EQ(AlphaProductTable[v], 0u);
  // Outside a blit no palette is published.
  EXPECT_EQ(CurrentBlitPalette, nullptr);
}

// A frame blitted onto itself: overlapping rows copy as if through a buffer.
TEST(PixelRows, CopyRowsHandleOverlap) {
  // Every shift is shorter than the 200 bytes copied, so source and destination overlap in both
  // directions. At shift 1 a simple forward loop would spread the first byte over the whole row.
  for (int shift : {-3, -1, 1, 5, 40}) {
    std::vector<uint8_t> bytes(400), expected;
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 7 + 1);
    expected = bytes;
    // memmove is defined for overlapping ranges, so it supplies the reference result.
    std::memmove(&expected[size_t(100 + shift)], &expected[100], 200);
    CopyRow8(&bytes[size_t(100 + shift)], &bytes[100], 200, nullptr, 0, 0);
    // Comparing all 400 bytes also catches writes outside the copied range.
    EXPECT_EQ(bytes, expected) << shift;
  }
}
