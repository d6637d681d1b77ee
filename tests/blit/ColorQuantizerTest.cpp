// Tests of the colour histogram and the median-cut quantiser on known
// histograms (empty, one colour, the mean at one colour, splits along each
// axis, the largest error split first, more colours than slots, counts that
// overflow 32 bits) and of the palette built from them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

#include "blit/Color.h"
#include "blit/ColorQuantizer.h"

namespace ql {
namespace {

struct Cell {
  int b, g, r;  // cell coordinates 0..63
  uint32_t count;
};

std::unique_ptr<CColorHistogram> HistogramOf(const std::vector<Cell>& cells) {
  auto h = std::make_unique<CColorHistogram>();
  h->Clear();
  for (const Cell& c : cells) h->counts[c.b][c.g][c.r] += c.count;
  return h;
}

// Colours as B, G, R triples.
std::vector<std::vector<int>> Quantize(const CColorHistogram& h, int32_t n) {
  std::vector<uint8_t> bytes(size_t(n) * 3 + 3, 0xEE);
  int32_t count = -1;
  EXPECT_EQ(0, QuantizeHistogram(h, n, bytes.data(), &count));
  std::vector<std::vector<int>> colours;
  for (int32_t i = 0; i < count; ++i)
    colours.push_back({bytes[size_t(3 * i)], bytes[size_t(3 * i + 1)], bytes[size_t(3 * i + 2)]});
  return colours;
}

// The mean cell of the whole histogram scaled to 8 bits, rounded half up.
std::vector<int> MeanColour(const std::vector<Cell>& cells) {
  uint64_t n = 0, s[3] = {0, 0, 0};
  for (const Cell& c : cells) {
    n += c.count;
    s[0] += uint64_t(c.count) * uint64_t(c.b), s[1] += uint64_t(c.count) * uint64_t(c.g);
    s[2] += uint64_t(c.count) * uint64_t(c.r);
  }
  return {int((n / 2 + 4 * s[0]) / n), int((n / 2 + 4 * s[1]) / n), int((n / 2 + 4 * s[2]) / n)};
}

TEST(ColorQuantizer, EmptyHistogramGivesNoColours) {
  auto h = HistogramOf({});
  for (int32_t n : {1, 2, 254}) EXPECT_TRUE(Quantize(*h, n).empty()) << n;
  int32_t count = -1;
  uint8_t none[3];
  EXPECT_EQ(0, QuantizeHistogram(*h, 0, none, &count));
  EXPECT_EQ(0, count);
}

TEST(ColorQuantizer, OneColourGivesExactlyThatColour) {
  struct Case {
    Cell cell;
    int32_t n;
  };
  const Case cases[] = {{{50, 25, 12, 1}, 1}, {{50, 25, 12, 7}, 254}, {{0, 0, 0, 1000000}, 3}, {{63, 63, 63, 2}, 2}};
  for (const Case& c : cases) {
    auto h = HistogramOf({c.cell});
    EXPECT_EQ((std::vector<std::vector<int>>{{4 * c.cell.b, 4 * c.cell.g, 4 * c.cell.r}}), Quantize(*h, c.n))
        << c.cell.b << "," << c.cell.g << "," << c.cell.r;
  }
}

TEST(ColorQuantizer, OneSlotGivesTheMeanColour) {
  const std::vector<std::vector<Cell>> histograms = {
      {{1, 2, 3, 3}, {10, 20, 30, 1}},
      {{0, 0, 0, 5}, {63, 0, 0, 1}, {0, 63, 0, 2}, {0, 0, 63, 9}},
      {{7, 7, 7, 1}, {8, 8, 8, 1}},
  };
  for (const auto& cells : histograms) {
    auto h = HistogramOf(cells);
    EXPECT_EQ((std::vector<std::vector<int>>{MeanColour(cells)}), Quantize(*h, 1));
  }
}

TEST(ColorQuantizer, TwoColoursSplitAlongTheAxisTheyDifferOn) {
  struct Case {
    Cell low, high;
  };
  const Case cases[] = {
      {{2, 25, 50, 3}, {60, 25, 50, 1}},  // blue only (axis 0)
      {{9, 0, 9, 1}, {9, 1, 9, 1}},       // green only
      {{0, 0, 40, 2}, {0, 0, 41, 5}},     // red only
  };
  for (const Case& c : cases) {
    auto h = HistogramOf({c.high, c.low});
    // Lower part first: it keeps the split box's record.
    const std::vector<std::vector<int>> expected = {{4 * c.low.b, 4 * c.low.g, 4 * c.low.r},
                                                    {4 * c.high.b, 4 * c.high.g, 4 * c.high.r}};
    EXPECT_EQ(expected, Quantize(*h, 2));
    EXPECT_EQ(expected, Quantize(*h, 100));
  }
}

TEST(ColorQuantizer, TheBoxOfLargestErrorIsSplitFirst) {
  // Along blue: a tight pair {0, 1} and a wide pair {40, 63}. The best first
  // cut parts them; the wide pair has the larger error and is split next.
  auto h = HistogramOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {40, 0, 0, 1}, {63, 0, 0, 1}});
  EXPECT_EQ((std::vector<std::vector<int>>{{2, 0, 0}, {206, 0, 0}}), Quantize(*h, 2));
  EXPECT_EQ((std::vector<std::vector<int>>{{2, 0, 0}, {160, 0, 0}, {252, 0, 0}}), Quantize(*h, 3));
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0}, {160, 0, 0}, {252, 0, 0}, {4, 0, 0}}), Quantize(*h, 4));

  // Two tight pairs: after the first cut both boxes have error 0 (truncated),
  // and the lower one, on top of the heap, is split first.
  auto pairs = HistogramOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {62, 0, 0, 1}, {63, 0, 0, 1}});
  EXPECT_EQ((std::vector<std::vector<int>>{{2, 0, 0}, {250, 0, 0}}), Quantize(*pairs, 2));
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0}, {250, 0, 0}, {4, 0, 0}}), Quantize(*pairs, 3));

  // Equal costs: the first cut wins. {0, 1, 2}: cutting after 0 or after 1
  // both cost 0 (truncated); after 0 leaves {1, 2} together.
  auto three = HistogramOf({{0, 0, 0, 1}, {1, 0, 0, 1}, {2, 0, 0, 1}});
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0}, {6, 0, 0}}), Quantize(*three, 2));
}

TEST(ColorQuantizer, ErrorsBeyond32BitsKeepTheirOrder) {
  // c = 16238062 pixels per cell. The first cut parts the pairs; the wide
  // pair's error, 264.5 c = 2^32 + 103, is far larger than the tight pair's
  // 0.5 c: the wide pair is split next.
  const uint32_t c = 16238062;
  auto h = HistogramOf({{0, 0, 0, c}, {1, 0, 0, c}, {40, 0, 0, c}, {63, 0, 0, c}});
  EXPECT_EQ((std::vector<std::vector<int>>{{2, 0, 0}, {206, 0, 0}}), Quantize(*h, 2));
  EXPECT_EQ((std::vector<std::vector<int>>{{2, 0, 0}, {160, 0, 0}, {252, 0, 0}}), Quantize(*h, 3));
}

TEST(ColorQuantizer, MoreColoursThanSlots) {
  std::vector<Cell> corners;
  for (int i = 0; i < 8; ++i) corners.push_back({i & 1 ? 63 : 0, i & 2 ? 63 : 0, i & 4 ? 63 : 0, uint32_t(i + 1)});
  auto h = HistogramOf(corners);
  std::set<std::vector<int>> all;
  for (const Cell& c : corners) all.insert({4 * c.b, 4 * c.g, 4 * c.r});
  // Enough slots: every colour once, and no more boxes than colours.
  for (int32_t n : {8, 9, 254}) {
    const auto colours = Quantize(*h, n);
    EXPECT_EQ(8u, colours.size()) << n;
    EXPECT_EQ(all, std::set<std::vector<int>>(colours.begin(), colours.end())) << n;
  }
  for (int32_t n : {2, 4, 7}) {
    const auto colours = Quantize(*h, n);
    EXPECT_EQ(size_t(n), colours.size());
    EXPECT_EQ(size_t(n), std::set<std::vector<int>>(colours.begin(), colours.end()).size());
  }
}

TEST(ColorQuantizer, CountsBeyond32BitsDoNotWrap) {
  auto h = HistogramOf({{0, 0, 0, 4000000000u}, {63, 63, 63, 4000000000u}});
  // Mean cell 31.5 -> (n / 2 + 4 x 31.5 n) / n = 126.
  EXPECT_EQ((std::vector<std::vector<int>>{{126, 126, 126}}), Quantize(*h, 1));
  EXPECT_EQ((std::vector<std::vector<int>>{{0, 0, 0}, {252, 252, 252}}), Quantize(*h, 2));
}

TEST(ColorQuantizer, PaletteFromHistogram) {
  auto h = HistogramOf({{50, 25, 12, 4}, {2, 25, 12, 1}, {2, 26, 12, 1}});
  CColorTable palette;
  ASSERT_TRUE(palette.BuildPaletteFromHistogram(*h, 10, 2));
  EXPECT_EQ(uint32_t(ColorTablePalette), palette.GetType());
  auto entry = [&palette](int i) {
    int r, g, b;
    palette.GetPaletteEntry(i, &r, &g, &b);
    return std::vector<int>{b, g, r};
  };
  // Two slots: the blue split first ({2, *} against {50}).
  EXPECT_EQ((std::vector<int>{8, 102, 48}), entry(10));
  EXPECT_EQ((std::vector<int>{200, 100, 48}), entry(11));
  for (int i : {0, 1, 9, 12, 254}) EXPECT_EQ((std::vector<int>{0, 0, 0}), entry(i)) << i;
  EXPECT_EQ((std::vector<int>{255, 255, 255}), entry(255));

  // The system's own call: from entry 1, 254 colours; an empty histogram leaves black.
  ASSERT_TRUE(palette.BuildPaletteFromHistogram(*HistogramOf({}), 1, 254));
  for (int i : {1, 10, 11, 254}) EXPECT_EQ((std::vector<int>{0, 0, 0}), entry(i)) << i;
  EXPECT_EQ((std::vector<int>{255, 255, 255}), entry(255));
}

TEST(ColorHistogram, AddFrameCountsPlainPixels) {
  auto h = std::make_unique<CColorHistogram>();
  // 24 bits, 2 x 2 in rows of 8 bytes: the two padding bytes are not pixels.
  uint8_t rows24[16] = {8, 16, 24, 9, 17, 25, 0xFF, 0xFF, 252, 0, 4, 8, 16, 24, 0xFF, 0xFF};
  h->Clear();
  h->AddFrame(MakeBlitSurface(rows24, 2, 2, 8, 24));
  EXPECT_EQ(3u, h->counts[2][4][6]);  // (8, 16, 24) twice and (9, 17, 25)
  EXPECT_EQ(1u, h->counts[63][0][1]);
  EXPECT_EQ(0u, h->counts[63][63][63]);

  // 32 bits ignore alpha; 16 bits count the expanded channels.
  uint8_t pixels32[8] = {4, 8, 12, 0, 4, 8, 12, 255};
  h->Clear();
  h->AddFrame(MakeBlitSurface(pixels32, 2, 1, 8, 32));
  EXPECT_EQ(2u, h->counts[1][2][3]);
  uint8_t pixels16[4] = {0xFF, 0xFF, 0x00, 0xF8};  // white, pure red
  h->Clear();
  h->AddFrame(MakeBlitSurface(pixels16, 2, 1, 4, 16));
  EXPECT_EQ(1u, h->counts[63][63][63]);
  EXPECT_EQ(1u, h->counts[0][0][63]);

  // Run-length frames and formats without pixels add nothing.
  CBlitSurface coded = MakeBlitSurface(pixels32, 2, 1, 8, 32);
  coded.flags |= 4;
  h->Clear();
  h->AddFrame(coded);
  h->AddFrame(MakeBlitSurface(pixels32, 8, 1, 8, 8));  // 8 bits without a palette
  uint64_t total = 0;
  for (auto& plane : h->counts)
    for (auto& row : plane)
      for (uint32_t c : row) total += c;
  EXPECT_EQ(0u, total);
}

}  // namespace
}  // namespace ql
