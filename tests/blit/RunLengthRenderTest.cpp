// Run-length renderers through "Normal" and "Transparent Mask", both variants:
// seeded random frames, rectangles and alphas against a reference renderer
// written on decoded runs, folded into one checksum per blit type; planes end
// at guard pages and destinations carry canaries. Plus the walker's edge cases.
#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/NormalBlitType.h"
#include "blit/RunLength24Render.h"
#include "blit/RunLengthRender.h"
#include "blit/SolidCoverage.h"
#include "blit/TransparentMaskBlitType.h"
#include "tests/blit/BlitModels.h"
#include "tests/blit/RunLengthModels.h"

using namespace ql;
using namespace blitmodel;
using namespace rlemodel;

namespace {

uint32_t Product(uint32_t r, uint32_t v) { return (r * v + 127) / 255; }

struct Draw {
  bool mmx, alphaVariant;
  uint32_t alpha255;
  int destinationBits;
};

// What the renderers must write for one pixel of a run: i is its index in
// the drawn (clipped) part of the run, k that part's length.
uint32_t AlphaPlanePixel(const Draw& draw, bool translucent, bool literal, uint32_t s, uint32_t d, uint32_t pa,
                         uint32_t i, uint32_t k) {
  if (draw.destinationBits == 24) return Expand565(s);
  if (draw.destinationBits == 32) return Expand565(s) | (translucent ? pa : 255u) << 24;
  const bool group = i < (k & ~3u);
  const uint32_t a = draw.alpha255;
  if (!translucent) {
    if (!draw.alphaVariant) return s;
    return draw.mmx && group ? BlendRound565(s, d, int(a)) : BlendFloor565(s, d, int(a));
  }
  if (!draw.alphaVariant) return draw.mmx && group ? BlendRound565(s, d, int(pa)) : BlendFloor565(s, d, int(pa));
  if (draw.mmx && group) return BlendRound565(s, d, int(literal ? (pa * a) >> 8 : Product(a, pa)));
  return BlendFloor565(s, d, int(Product(a, pa)));
}

// Walks one decoded plane over the rectangle as the format says: source
// column 0 at L - source left, runs clipped to [L, R).
template <class PixelFn>
void ReferencePlane(const uint8_t* block, const int32_t* rows, const uint8_t* alphaBlock, const int32_t* alphaRows,
                    int32_t width, int32_t pixelBytes, const CBlitRect& sr, const CBlitRect& dr, PixelFn pixel) {
  if (!block) return;
  const int32_t origin = dr.left - sr.left;
  for (int32_t y = sr.top; y < sr.bottom; ++y) {
    const uint8_t* alpha = alphaBlock ? alphaBlock + alphaRows[y] : nullptr;
    for (const Run& run : DecodeRow(block + rows[y], width, pixelBytes, alpha)) {
      if (run.kind == Run::Skip) continue;
      const int32_t start = origin + run.x, end = start + run.length;
      const int32_t from = std::max(start, dr.left), to = std::min(end, dr.right);
      for (int32_t x = from; x < to; ++x) {
        const size_t at = run.kind == Run::Literal ? size_t(x - start) : 0;
        pixel(x, dr.top + (y - sr.top), run.kind == Run::Literal, run.pixels[at], alpha ? run.alphas[at] : 0u,
              uint32_t(x - from), uint32_t(to - from));
      }
    }
  }
}

class RunLengthRenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(21);
    for (auto* t : {&table1_, &table2_})
      for (auto& b : *t) b = uint8_t(random());
    saved_ = g_SpanBlendTables;
    g_SpanBlendTables.table1 = table1_.data();
    g_SpanBlendTables.table2 = table2_.data();
    std::memcpy(savedShifts_, AlphaLevelShiftTable, sizeof savedShifts_);
  }
  void TearDown() override {
    g_SpanBlendTables = saved_;
    std::memcpy(AlphaLevelShiftTable, savedShifts_, sizeof savedShifts_);
    SelectAlphaRow(255);
  }

  // One random blit of a random frame through the type; folds the actual and
  // the reference destination into the two checksums. False on a mismatch.
  // glyphs: small alpha-plane frames of one colour, blitted by whole rows,
  // mostly at alpha 1.0 (the way text is drawn).
  bool RandomBlit(CBlitType& type, bool mmx, bool fivePlane, int destinationBits, std::mt19937& random,
                  uint32_t* actualCrc, uint32_t* expectedCrc, std::string* failure, bool glyphs = false) {
    const int32_t sw = 1 + int32_t(random() % (glyphs ? 40 : 200)), sh = 1 + int32_t(random() % (glyphs ? 24 : 5));
    const int32_t threshold = random() % 4 == 0 ? 64 : 8;
    std::unique_ptr<RunLengthSurface> source;
    Image16 image;
    std::vector<std::vector<uint8_t>> levels(5, std::vector<uint8_t>(size_t(sw) * sh));
    if (fivePlane) {
      // Each pixel in at most one level, some levels empty (absent planes).
      const uint32_t used = uint32_t(random() % 32);
      for (size_t p = 0; p < levels[0].size();) {
        const size_t length = 1 + random() % 90;
        const int level = int(random() % 6);
        const bool equal = random() % 2;
        const uint8_t v = uint8_t(1 + random() % 255);
        for (size_t i = 0; i < length && p < levels[0].size(); ++i, ++p)
          if (level < 5 && (used >> level & 1)) levels[size_t(level)][p] = equal ? v : uint8_t(1 + random() % 255);
      }
      source = BuildFivePlane8(levels, sw, sh, threshold);
    } else {
      // Every other image of one colour (as glyphs are): such frames carry
      // coverage rows, through which whole-row blits at alpha 1.0 go.
      image = RandomImage16(random, sw, sh);
      if (glyphs || random() % 2 == 0) std::fill(image.colour.begin(), image.colour.end(), uint16_t(random()));
      source = BuildAlphaPlane16(image, threshold);
      uint8_t* coverage = BuildSolidCoverage(source->Surface());
      EXPECT_EQ(coverage != nullptr, IsSolid(image)) << sw << " x " << sh;
      source->SetSolidCoverage(coverage);
    }
    const CBlitSurface& s = source->Surface();
    EXPECT_TRUE(ValidateRunLengthSurface(s));

    // Rectangles: every third blit (every other one of a solid frame) of whole
    // rows, else any part of the source.
    const bool whole = glyphs || random() % (s.solidCoverage ? 2 : 3) == 0;
    const int32_t w = whole ? sw : 1 + int32_t(random() % uint32_t(sw));
    const int32_t h = glyphs && random() % 2 ? sh : 1 + int32_t(random() % uint32_t(sh));
    CBlitRect sr;
    sr.left = whole ? 0 : int32_t(random() % uint32_t(sw - w + 1));
    sr.top = int32_t(random() % uint32_t(sh - h + 1));
    sr.right = sr.left + w;
    sr.bottom = sr.top + h;
    const int32_t dw = w + int32_t(random() % 9), dh = h + int32_t(random() % 3);
    TestSurface destination(dw, dh, destinationBits, int(random() % 5), int(random() % 8), random);
    CBlitRect dr;
    dr.left = int32_t(random() % uint32_t(dw - w + 1));
    dr.top = int32_t(random() % uint32_t(dh - h + 1));
    dr.right = dr.left + w;
    dr.bottom = dr.top + h;

    // Alpha: 1.0, 0.5 or any; five-plane sources take a random level shift.
    const uint32_t pick = glyphs && random() % 4 != 0 ? 0 : random() % 3;
    type.SetAlpha(pick == 0 ? 1.0f : pick == 1 ? 0.5f : float(random() % 1000) / 1000.0f);
    const int32_t shift = int32_t(random() % 6);
    if (fivePlane) {
      AlphaLevelShiftTable[type.GetAlpha255()] = shift;
      type.SetAlpha(type.GetAlpha());
    }
    const Draw draw{mmx, type.GetAlpha() != 1.0f, uint32_t(type.GetAlpha255()), destinationBits};
    if (s.solidCoverage && whole && !draw.alphaVariant && destinationBits == 16) {
      ++coverageDraws_;
      quadDraws_ += h == sh;
    }

    std::vector<uint8_t> expected = destination.Buffer();
    const int bytes = destination.Bytes();
    auto at = [&](int32_t x, int32_t y) { return destination.At(expected, x, y); };
    if (fivePlane) {
      static const int kPlaneOfLevel[5] = {0, 4, 3, 2, 1};
      for (int level = 0; level < 5 && shift <= 4; ++level) {
        if (level < shift) continue;
        const int plane = kPlaneOfLevel[level - shift];
        const uint8_t* block = plane ? s.planes[plane - 1] : s.pixels;
        const int32_t* rows = plane ? s.planeRowOffsets[plane - 1] : s.rowOffsets;
        ReferencePlane(block, rows, nullptr, nullptr, sw, 1, sr, dr,
                       [&](int32_t x, int32_t y, bool, uint32_t v, uint32_t, uint32_t, uint32_t) {
                         uint8_t* d = at(x, y);
                         if (destinationBits == 16) return StorePixel(d, 2, Palette8To565Table[v] & 0xffff);
                         const uint32_t old = *d;
                         *d = level == 0   ? uint8_t(v)
                              : level == 1 ? table1_[old * 256 + v]
                              : level == 2 ? table2_[old * 256 + v]
                              : level == 3 ? table2_[v * 256 + old]
                                           : table1_[v * 256 + old];
                       });
      }
    } else {
      for (bool translucent : {false, true}) {
        const uint8_t* block = translucent ? s.planes[3] : s.pixels;
        const int32_t* rows = translucent ? s.planeRowOffsets[3] : s.rowOffsets;
        ReferencePlane(
            block, rows, translucent ? s.planes[2] : nullptr, translucent ? s.planeRowOffsets[2] : nullptr, sw, 2, sr,
            dr, [&](int32_t x, int32_t y, bool literal, uint32_t v, uint32_t pa, uint32_t i, uint32_t k) {
              uint8_t* d = at(x, y);
              StorePixel(d, bytes, AlphaPlanePixel(draw, translucent, literal, v, LoadPixel(d, bytes), pa, i, k));
            });
      }
    }

    BlitCallback routine = type.GetBlitFunction(s, destination.Surface());
    if (!routine) {
      *failure = "no routine";
      return false;
    }
    routine(s, sr, destination.Surface(), dr, type);
    *actualCrc = Crc32(*actualCrc, destination.Buffer().data(), destination.Buffer().size());
    *expectedCrc = Crc32(*expectedCrc, expected.data(), expected.size());
    if (destination.Buffer() != expected) {
      size_t i = 0;
      while (destination.Buffer()[i] == expected[i]) ++i;
      std::ostringstream o;
      o << (fivePlane ? "five-plane" : s.solidCoverage ? "alpha-plane with coverage rows" : "alpha-plane") << " -> "
        << destinationBits << (mmx ? " MMX" : " plain")
        << " alpha255 " << draw.alpha255 << (draw.alphaVariant ? " (alpha variant)" : "") << " shift " << shift
        << ": source " << sw << " x " << sh << " rect {" << sr.left << ", " << sr.top << ", " << sr.right << ", "
        << sr.bottom << "} onto {" << dr.left << ", " << dr.top << ", " << dr.right << ", " << dr.bottom << "} of "
        << dw << " x " << dh << ", first wrong byte " << i;
      *failure = o.str();
      return false;
    }
    return true;
  }

  std::vector<uint8_t> table1_ = std::vector<uint8_t>(65536), table2_ = std::vector<uint8_t>(65536);
  int coverageDraws_ = 0, quadDraws_ = 0;  // blits through coverage rows, of them of every row
  CSpanBlendTables saved_;
  int32_t savedShifts_[256];
};

}  // namespace

TEST_F(RunLengthRenderTest, RandomBlitsMatchTheReferencePerBlitType) {
  struct Pair {
    bool fivePlane;
    int destinationBits;
  };
  const Pair normalPairs[] = {{true, 8}, {true, 16}, {false, 16}, {false, 24}, {false, 32}};
  const Pair maskPairs[] = {{true, 8}, {true, 16}, {false, 16}, {false, 32}};
  std::mt19937 random(2024);
  for (bool mask : {false, true}) {
    uint32_t actualCrc = 0, expectedCrc = 0;
    for (bool mmx : {false, true}) {
      ForceFast force(mmx);
      std::unique_ptr<CBlitType> type;
      if (mask)
        type = std::make_unique<CTransparentMaskBlitType>();
      else
        type = std::make_unique<CNormalBlitType>();
      for (const Pair& pair : mask ? std::vector<Pair>(std::begin(maskPairs), std::end(maskPairs))
                                   : std::vector<Pair>(std::begin(normalPairs), std::end(normalPairs)))
        for (int round = 0; round < 150; ++round) {
          std::string failure;
          ASSERT_TRUE(
              RandomBlit(*type, mmx, pair.fivePlane, pair.destinationBits, random, &actualCrc, &expectedCrc, &failure))
              << (mask ? "Transparent Mask " : "Normal ") << failure << " (round " << round << ")";
        }
    }
    EXPECT_EQ(actualCrc, expectedCrc) << (mask ? "Transparent Mask" : "Normal");
  }
}

TEST_F(RunLengthRenderTest, SolidGlyphLikeFramesMatchTheReference) {
  // Through their coverage rows onto 565 at alpha 1.0, both variants, rows
  // cut at the top and bottom, short and long spans alike.
  std::mt19937 random(113);
  uint32_t actualCrc = 0, expectedCrc = 0;
  for (bool mask : {false, true})
    for (bool mmx : {false, true}) {
      ForceFast force(mmx);
      std::unique_ptr<CBlitType> type;
      if (mask)
        type = std::make_unique<CTransparentMaskBlitType>();
      else
        type = std::make_unique<CNormalBlitType>();
      for (int round = 0; round < 300; ++round) {
        std::string failure;
        ASSERT_TRUE(RandomBlit(*type, mmx, false, 16, random, &actualCrc, &expectedCrc, &failure, true))
            << (mask ? "Transparent Mask " : "Normal ") << failure << " (round " << round << ")";
      }
    }
  EXPECT_EQ(actualCrc, expectedCrc);
  EXPECT_GT(coverageDraws_, 800);
  EXPECT_GT(quadDraws_, 400);
}

TEST_F(RunLengthRenderTest, CoverageRowsOnlyForSolidAlphaPlaneFrames) {
  // Two drawn colours or a five-plane frame: none;
  // one colour: spans that cover exactly the drawn pixels of each row.
  Image16 image{6, 3, std::vector<uint16_t>(18, 0x1234), std::vector<uint8_t>(18, 0)};
  const uint8_t alphas[18] = {0, 255, 255, 100, 0, 0,  // opaque pair, one translucent
                              0, 0,   0,   0,   0, 0,  // blank
                              3, 0,   40,  40,  40, 40};  // alpha 3 draws nothing; a fill of four
  std::copy(std::begin(alphas), std::end(alphas), image.alpha.begin());
  auto solid = BuildAlphaPlane16(image, 2);
  uint8_t* block = BuildSolidCoverage(solid->Surface());
  ASSERT_NE(block, nullptr);
  CSolidCoverageHeader header;
  std::memcpy(&header, block, sizeof header);
  EXPECT_EQ(header.colour, 0x1234);
  EXPECT_EQ(header.height, 3u);
  CSolidCoverageRow rows[3];
  std::memcpy(rows, block + sizeof header, sizeof rows);
  EXPECT_EQ(rows[0].start, 1);
  EXPECT_EQ(rows[0].length, 3);
  EXPECT_EQ(rows[1].length, 0);
  EXPECT_EQ(rows[2].start, 2);
  EXPECT_EQ(rows[2].length, 4);
  const uint8_t* codes0 = block + rows[0].codes;
  EXPECT_EQ(codes0[0], kCoverageOpaque);
  EXPECT_EQ(codes0[1], kCoverageOpaque);
  EXPECT_EQ(codes0[2], 100 >> 2);  // a run of one: the plain blend
  const uint8_t* codes2 = block + rows[2].codes;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(codes2[i], (40 >> 2) | kCoverageRounding) << i;  // one group of four
  // One quad per drawn row, the two sharing a pair: row 0's widened to four
  // inside the frame (its extra pixel coded 0).
  ASSERT_EQ(header.hasQuads, 1);
  ASSERT_EQ(header.pairCount, 1u);
  CSolidCoverageQuadPair pair;
  std::memcpy(&pair, block + header.pairs, sizeof pair);
  EXPECT_EQ(pair.row[0], 0);
  EXPECT_EQ(pair.column[0], 1);
  EXPECT_EQ(pair.row[1], 2);
  EXPECT_EQ(pair.column[1], 2);
  const uint8_t quadCodes[8] = {255, 255, 100 >> 2, 0, 74, 74, 74, 74};
  EXPECT_EQ(0, std::memcmp(pair.codes, quadCodes, 8));
  EXPECT_EQ(header.size, sizeof header + sizeof rows + sizeof pair + 7);
  std::free(block);

  image.colour[3] = 0x1235;
  EXPECT_EQ(BuildSolidCoverage(BuildAlphaPlane16(image, 2)->Surface()), nullptr);
  image.alpha[3] = 0;  // the other colour no longer drawn
  block = BuildSolidCoverage(BuildAlphaPlane16(image, 2)->Surface());
  EXPECT_NE(block, nullptr);
  std::free(block);
  std::vector<std::vector<uint8_t>> levels(5, std::vector<uint8_t>(18, 7));
  EXPECT_EQ(BuildSolidCoverage(BuildFivePlane8(levels, 6, 3, 8)->Surface()), nullptr);
}

TEST_F(RunLengthRenderTest, ClippedRunsKeepTheirAlphaBytesInStep) {
  // Width 12: plane 4 = fill 3 (alpha 10), literal 4 (alphas 20, 30, 40, 50),
  // skip 2, fill 3 (alpha 60). Drawn onto 32 bits, translucent pixels land
  // with their own alpha in A, so every alpha byte shows where it went.
  const uint16_t p[4] = {0x0001, 0x0020, 0x0400, 0xffff};
  auto u16 = [](std::vector<uint8_t>& v, uint16_t x) {
    v.push_back(uint8_t(x));
    v.push_back(uint8_t(x >> 8));
  };
  std::vector<uint8_t> colours = {0, 0, 0, 0, 3};
  u16(colours, 0xf800);
  colours.push_back(0x44);
  for (uint16_t v : p) u16(colours, v);
  colours.push_back(0x82);
  colours.push_back(3);
  u16(colours, 0x07e0);
  WriteBlockSize(colours.data(), uint32_t(colours.size()));
  std::vector<uint8_t> alphas = {0, 0, 0, 0, 10, 20, 30, 40, 50, 60};
  WriteBlockSize(alphas.data(), uint32_t(alphas.size()));
  std::vector<uint8_t> main = {0, 0, 0, 0, 0x8c};  // all skipped
  WriteBlockSize(main.data(), uint32_t(main.size()));
  GuardedBytes c(colours.data(), colours.size()), a(alphas.data(), alphas.size()), m(main.data(), main.size());
  const int32_t rows[2] = {4, 4};
  CBlitSurface s = MakeBlitSurface(m.Data(), 12, 1, 0, 16);
  s.flags |= 4;
  s.rowOffsets = rows;
  s.planes[3] = c.Data();
  s.planeRowOffsets[3] = rows;
  s.planes[2] = a.Data();
  s.planeRowOffsets[2] = rows;
  ASSERT_TRUE(ValidateRunLengthSurface(s));

  struct Case {
    int32_t sourceLeft, width;
    std::vector<uint32_t> alphaBytes;  // A of each destination pixel (0x11: untouched)
  };
  const Case cases[] = {
      {4, 2, {30, 40}},                      // literal starts left of the rectangle, cut at the right
      {3, 6, {20, 30, 40, 50, 0x11, 0x11}},  // fill wholly left still uses up its alpha byte
      {2, 10, {10, 20, 30, 40, 50, 0x11, 0x11, 60, 60, 60}},
      {9, 3, {60, 60, 60}},
      {8, 1, {0x11}},
      {0, 12, {10, 10, 10, 20, 30, 40, 50, 0x11, 0x11, 60, 60, 60}},  // whole rows: the unclipped walkers
  };
  for (bool mmx : {false, true}) {
    ForceFast force(mmx);
    CNormalBlitType normal;
    for (const Case& k : cases) {
      std::vector<uint32_t> out(size_t(k.width) + 2, 0x11111111u);
      CBlitSurface d = MakeBlitSurface(out.data() + 1, k.width, 1, k.width * 4, 32);
      CBlitRect sr{k.sourceLeft, 0, k.sourceLeft + k.width, 1}, dr{0, 0, k.width, 1};
      normal.GetBlitFunction(s, d)(s, sr, d, dr, normal);
      EXPECT_EQ(out.front(), 0x11111111u);
      EXPECT_EQ(out.back(), 0x11111111u);
      for (int32_t i = 0; i < k.width; ++i)
        EXPECT_EQ(out[size_t(i) + 1] >> 24, k.alphaBytes[size_t(i)]) << "left " << k.sourceLeft << " pixel " << i;
    }
  }
}

TEST_F(RunLengthRenderTest, RoutinesFollowTheKeyTables) {
  CTransparentMaskBlitType mask;
  CNormalBlitType normal;
  EXPECT_EQ(mask.FindFunction(16, 4, 24, 0), nullptr);
  EXPECT_NE(normal.FindFunction(16, 4, 24, 0), nullptr);
  for (int destination : {16, 32})
    EXPECT_EQ(mask.FindFunction(16, 4, destination, 0), normal.FindFunction(16, 4, destination, 0));
  for (auto [from, to] :
       {std::pair{16, 32}, std::pair{24, 24}, std::pair{24, 32}, std::pair{32, 24}, std::pair{32, 32}})
    EXPECT_EQ(mask.FindFunction(from, 0, to, 0), normal.FindFunction(from, 0, to, 0)) << from << " -> " << to;
  for (auto [from, to] : {std::pair{16, 8}, std::pair{24, 8}, std::pair{24, 16}, std::pair{32, 8}, std::pair{32, 16}})
    EXPECT_EQ(mask.FindFunction(from, 0, to, 0), nullptr) << from << " -> " << to;
  EXPECT_EQ(mask.GetRoutines().GetCount(), 17);
  EXPECT_EQ(mask.GetRoutines()[15].routine, &BlitRle24To24);
  EXPECT_EQ(mask.GetRoutines()[16].routine, &BlitRle24To32);
  EXPECT_EQ(CBlitTypeRegistry::GetInstance().FindBlitType(&g_TransparentMaskBlitType), 1);
  EXPECT_STREQ(CBlitTypeRegistry::GetInstance().GetName(1), "Transparent Mask");
}

TEST_F(RunLengthRenderTest, InvalidPlanesAreRefused) {
  // {codes after the size field, width, height of 1}
  struct Case {
    const char* name;
    std::vector<uint8_t> codes;
    int32_t width;
    bool valid;
  };
  const Case cases[] = {
      {"skip, literal, fill", {0x82, 0x42, 1, 0, 2, 0, 3, 5, 0}, 7, true},
      {"runs short of the width", {0x82}, 3, false},
      {"a run past the width", {0x85}, 3, false},
      {"zero-length skip", {0x80, 0x83}, 3, false},
      {"zero-length literal", {0x40, 0x83}, 3, false},
      {"zero-length fill", {0x00, 0, 0, 0x83}, 3, false},
      {"literal past the block", {0x43, 1, 0, 2, 0}, 3, false},
      {"fill without its pixel", {0x03, 1}, 3, false},
      {"empty row of an empty frame", {}, 0, true},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> block(4);
    block.insert(block.end(), c.codes.begin(), c.codes.end());
    WriteBlockSize(block.data(), uint32_t(block.size()));
    GuardedBytes g(block.data(), block.size());
    const int32_t rows[2] = {4, 4};
    EXPECT_EQ(ValidateRunLengthPlane(g.Data(), rows, c.width, 1, 2), c.valid) << c.name;
  }
  // Sizes and row offsets.
  std::vector<uint8_t> block = {0, 0, 0, 0, 0x83};
  WriteBlockSize(block.data(), 5);
  const int32_t good[2] = {4, 4}, outside[2] = {9, 4}, before[2] = {2, 4};
  EXPECT_TRUE(ValidateRunLengthPlane(block.data(), good, 3, 1, 2));
  EXPECT_FALSE(ValidateRunLengthPlane(block.data(), outside, 3, 1, 2));
  EXPECT_FALSE(ValidateRunLengthPlane(block.data(), before, 3, 1, 2));
  WriteBlockSize(block.data(), 3);
  EXPECT_FALSE(ValidateRunLengthPlane(block.data(), good, 3, 1, 2));
  WriteBlockSize(block.data(), 4);  // the code lies past the recorded size
  EXPECT_FALSE(ValidateRunLengthPlane(block.data(), good, 3, 1, 2));

  // Alpha-plane frames: plane 4 needs plane 3 with one byte per literal pixel and fill.
  std::vector<uint8_t> colours = {0, 0, 0, 0, 0x42, 1, 0, 2, 0, 0x02, 3, 0};
  WriteBlockSize(colours.data(), uint32_t(colours.size()));
  std::vector<uint8_t> alphas = {0, 0, 0, 0, 9, 9, 9};
  WriteBlockSize(alphas.data(), uint32_t(alphas.size()));
  CBlitSurface s = MakeBlitSurface(block.data(), 4, 1, 0, 16);
  WriteBlockSize(block.data(), 5);
  block[4] = 0x84;
  s.flags |= 4;
  s.rowOffsets = good;
  s.planes[3] = colours.data();
  s.planeRowOffsets[3] = good;
  EXPECT_FALSE(ValidateRunLengthSurface(s)) << "plane 4 without plane 3";
  s.planes[2] = alphas.data();
  s.planeRowOffsets[2] = good;
  EXPECT_TRUE(ValidateRunLengthSurface(s));
  WriteBlockSize(alphas.data(), 6);
  EXPECT_FALSE(ValidateRunLengthSurface(s)) << "alpha stream one byte short";
  WriteBlockSize(alphas.data(), 7);
  s.planes[0] = alphas.data();
  s.planeRowOffsets[0] = good;
  EXPECT_FALSE(ValidateRunLengthSurface(s)) << "plane 1 in an alpha-plane frame";
}
