// "Transparent Mask" on plain sources: every keyed pair against its model on
// random surfaces at alpha 1.0 and below, source rows ending at a guard page,
// and the stated examples.
#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/TransparentMaskBlitType.h"
#include "tests/blit/BlitModels.h"
#include "tests/blit/RunLengthModels.h"

using namespace ql;
using namespace blitmodel;

namespace {

class TransparentMaskTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(8);
    for (auto& b : palette_) b = uint8_t(random());
    for (auto& b : sourcePalette_) b = uint8_t(random());
  }
  void TearDown() override { SelectAlphaRow(255); }

  uint32_t Paletted(const std::vector<uint8_t>& p, uint32_t v) const {
    return p[3 * v] | uint32_t(p[3 * v + 1]) << 8 | uint32_t(p[3 * v + 2]) << 16;
  }

  std::vector<uint8_t> palette_ = std::vector<uint8_t>(768), sourcePalette_ = std::vector<uint8_t>(768);
};

// A keyed model: 0 keeps the destination.
PixelModel Keyed(std::function<uint32_t(uint32_t)> convert) {
  return [convert](uint32_t s, uint32_t d) { return s ? convert(s) : d; };
}

}  // namespace

TEST_F(TransparentMaskTest, KeyedPairsMatchTheirModelsAtAnyAlpha) {
  struct PairCase {
    int sourceBits, destinationBits;
    bool ownPalette;  // colour table set on the type (else the source's palette)
    PixelModel model;
  };
  const PairCase cases[] = {
      {8, 8, false, Keyed([](uint32_t s) { return s; })},
      {8, 16, false, Keyed([](uint32_t s) { return Palette8To565Table[s] & 0xffff; })},
      {8, 24, true, Keyed([&](uint32_t s) { return Paletted(palette_, s); })},
      {8, 32, true, Keyed([&](uint32_t s) { return Paletted(palette_, s) | 0xff000000u; })},
      {8, 24, false, Keyed([&](uint32_t s) { return Paletted(sourcePalette_, s); })},
      {8, 32, false, Keyed([&](uint32_t s) { return Paletted(sourcePalette_, s) | 0xff000000u; })},
      {16, 16, false, Keyed([](uint32_t s) { return s; })},
      {16, 24, false, Keyed([](uint32_t s) { return Expand565(s); })},
      // "Normal"'s routines: no key.
      {16, 32, false, [](uint32_t s, uint32_t) { return Expand565(s) | 0xff000000u; }},
      {32, 32, false, [](uint32_t s, uint32_t) { return s; }},
  };
  std::mt19937 random(77);
  for (bool mmx : {false, true}) {
    ForceFast force(mmx);
    CTransparentMaskBlitType type;
    for (float alpha : {1.0f, 0.4f, 0.5f}) {
      type.SetAlpha(alpha);
      for (const PairCase& c : cases) {
        SCOPED_TRACE(testing::Message() << (mmx ? "MMX " : "plain ") << c.sourceBits << " -> " << c.destinationBits
                                        << " alpha " << alpha << (c.ownPalette ? " own palette" : ""));
        type.GetColorTable()->SetType(c.ownPalette ? 1 : 0);
        if (c.ownPalette) std::memcpy(type.GetColorTable()->GetData(), palette_.data(), 768);
        CheckBlitAgainstModel(type, c.sourceBits, c.destinationBits, c.model, random, 30, sourcePalette_.data());
        EXPECT_EQ(CurrentBlitPalette, nullptr);
        if (alpha != 1.0f) {
          EXPECT_EQ(CurrentAlphaRow, AlphaProductTable + 256 * type.GetAlpha255());
        }
      }
    }
  }
}

TEST_F(TransparentMaskTest, ZeroPixelsAreNeverDrawn) {
  // Sources made mostly of 0 (the random surfaces above rarely hold one).
  CTransparentMaskBlitType type;
  std::mt19937 random(9);
  for (int bits : {8, 16})
    for (int destinationBits : {8, 16, 24, 32}) {
      if (bits == 16 && destinationBits == 8) continue;
      const int sb = bits / 8, db = destinationBits / 8;
      std::vector<uint8_t> source(size_t(64 * sb));
      for (int i = 0; i < 64; ++i)
        if (random() % 3 == 0) source[size_t(i * sb)] = uint8_t(1 + random() % 255);
      std::vector<uint8_t> destination(size_t(64 * db)), before;
      for (auto& b : destination) b = uint8_t(random());
      before = destination;
      CBlitSurface s = MakeBlitSurface(source.data(), 64, 1, 64 * sb, bits);
      CBlitSurface d = MakeBlitSurface(destination.data(), 64, 1, 64 * db, destinationBits);
      CBlitRect r{0, 0, 64, 1};
      type.GetBlitFunction(s, d)(s, r, d, r, type);
      for (int i = 0; i < 64; ++i) {
        const bool zero = LoadPixel(source.data() + i * sb, sb) == 0;
        const bool same = std::memcmp(destination.data() + i * db, before.data() + i * db, size_t(db)) == 0;
        // 16 -> 32 is "Normal"'s routine: no key, every pixel opaque.
        if (bits == 16 && destinationBits == 32) {
          EXPECT_EQ(LoadPixel(destination.data() + i * 4, 4) >> 24, 255u) << "pixel " << i;
        } else if (zero) {
          EXPECT_TRUE(same) << bits << " -> " << destinationBits << " pixel " << i;
        }
      }
    }
}

TEST_F(TransparentMaskTest, Examples) {
  CTransparentMaskBlitType type;
  struct Example {
    std::vector<uint8_t> source;
    int sourceBits;
    std::vector<uint8_t> destination;
    int destinationBits;
    std::vector<uint8_t> expected;
  };
  const Example examples[] = {
      {{0, 5, 0, 7}, 8, {1, 1, 1, 1}, 8, {1, 5, 1, 7}},
      {{0x00, 0x00, 0x01, 0x00}, 16, {9, 9, 9, 9}, 16, {9, 9, 0x01, 0x00}},
      {{0xff, 0xff}, 16, {0, 0, 0}, 24, {255, 255, 255}},
      {{0x21, 0x08}, 16, {0, 0, 0}, 24, {8, 4, 8}},
  };
  for (float alpha : {1.0f, 0.4f}) {
    type.SetAlpha(alpha);
    for (const Example& e : examples) {
      std::vector<uint8_t> source = e.source, destination = e.destination;
      const int count = int(source.size()) / (e.sourceBits / 8);
      CBlitSurface s = MakeBlitSurface(source.data(), count, 1, int(source.size()), e.sourceBits);
      CBlitSurface d = MakeBlitSurface(destination.data(), count, 1, int(destination.size()), e.destinationBits);
      CBlitRect r{0, 0, count, 1};
      type.GetBlitFunction(s, d)(s, r, d, r, type);
      EXPECT_EQ(destination, e.expected) << e.sourceBits << " -> " << e.destinationBits << " alpha " << alpha;
    }
  }
}

TEST_F(TransparentMaskTest, SourceRowsEndingAtAGuardPage) {
  // The rectangle's last source pixel is the last byte before the guard page.
  CTransparentMaskBlitType type;
  std::mt19937 random(10);
  for (int bits : {8, 16})
    for (int destinationBits : {8, 16, 24, 32}) {
      if (bits == 16 && destinationBits == 8) continue;
      for (int width : {1, 3, 8, 17, 64}) {
        const int rows = 3, sb = bits / 8;
        std::vector<uint8_t> pixels(size_t(width * rows * sb));
        for (auto& b : pixels) b = uint8_t(random() % 4 ? random() : 0);
        rlemodel::GuardedBytes guarded(pixels.data(), pixels.size());
        CBlitSurface s = MakeBlitSurface(guarded.Data(), width, rows, width * sb, bits);
        TestSurface destination(width + 2, rows, destinationBits, 3, 5, random);
        std::vector<uint8_t> before = destination.Buffer();
        CBlitRect sr{0, 0, width, rows}, dr{1, 0, width + 1, rows};
        type.GetBlitFunction(s, destination.Surface())(s, sr, destination.Surface(), dr, type);
        // Nothing outside the rectangle moved.
        for (int y = 0; y < rows; ++y) {
          const int db = destinationBits / 8;
          EXPECT_EQ(0, std::memcmp(destination.At(0, y), destination.At(before, 0, y), size_t(db)));
          EXPECT_EQ(0, std::memcmp(destination.At(width + 1, y), destination.At(before, width + 1, y), size_t(db)));
        }
      }
    }
}
