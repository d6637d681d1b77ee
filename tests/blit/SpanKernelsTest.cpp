// Span kernels: every entry of every row and single-kernel table against a
// model written from the row's formula, with canaries around the run; the
// unrolled entries against the loop kernel; the stated blend examples.
#include <cmath>

#include "blit/AlphaProduct.h"
#include "blit/ExpandTables.h"
#include "blit/SpanKernels.h"
#include "blit/TransparentMaskBlitType.h"
#include "tests/blit/BlitModels.h"

using namespace ql;
using namespace blitmodel;

namespace {

// dst + floor((src - dst) x a / 256) with the division toward zero, per byte.
uint32_t Blend24By256(uint32_t s, uint32_t d, uint32_t a) {
  uint32_t out = 0;
  for (int shift = 0; shift < 24; shift += 8) {
    int sv = int(s >> shift & 255), dv = int(d >> shift & 255);
    out |= uint32_t(dv + (sv - dv) * int(a) / 256) << shift;
  }
  return out;
}

uint32_t Product(uint32_t r, uint32_t v) { return (r * v + 127) / 255; }

// One kernel under test: which row (or single table), pixel sizes, and the
// model of destination pixel i of a run of n.
struct KernelCase {
  const char* name;
  const SpanKernelRow* plain;
  const AlphaSpanKernelRow* alpha;
  bool fill;
  int sourceBytes, destinationBytes;
  // (source pixel, destination pixel, pixel alpha, index, count, alpha255) -> new pixel
  std::function<uint32_t(uint32_t, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t)> model;
};

class SpanKernelsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::mt19937 random(11);
    for (auto* t : {&table1_, &table2_})
      for (auto& b : *t) b = uint8_t(random());
    saved_ = g_SpanBlendTables;
    g_SpanBlendTables.table1 = table1_.data();
    g_SpanBlendTables.table2 = table2_.data();
  }
  void TearDown() override {
    g_SpanBlendTables = saved_;
    SelectAlphaRow(255);
  }

  std::vector<KernelCase> Cases() {
    auto same = [](uint32_t s, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return s; };
    auto t1 = [this](uint32_t a, uint32_t b) { return uint32_t(table1_[a * 256 + b]); };
    auto t2 = [this](uint32_t a, uint32_t b) { return uint32_t(table2_[a * 256 + b]); };
    auto group = [](uint32_t i, uint32_t n) { return i < (n & ~3u); };
    auto plain = [](uint32_t s, uint32_t d, uint32_t a) { return BlendFloor565(s, d, int(a)); };
    auto mmx = [&](uint32_t s, uint32_t d, uint32_t a, uint32_t i, uint32_t n) {
      return group(i, n) ? BlendRound565(s, d, int(a)) : BlendFloor565(s, d, int(a));
    };
    const auto& R = SpanKernelTables;
    const auto& A = AlphaSpanKernelTables;
    std::vector<KernelCase> cases;
    for (bool fill : {false, true}) {
      const size_t f = fill ? 1 : 0;
      cases.push_back({"8 copy", &R[0 + f], nullptr, fill, 1, 1, same});
      cases.push_back({"8 blend 1", &R[2 + f], nullptr, fill, 1, 1,
                       [=](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t) { return t1(d, s); }});
      cases.push_back({"8 blend 2", &R[4 + f], nullptr, fill, 1, 1,
                       [=](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t) { return t2(d, s); }});
      cases.push_back({"8 blend 2 reversed", &R[6 + f], nullptr, fill, 1, 1,
                       [=](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t) { return t2(s, d); }});
      cases.push_back({"8 blend 1 reversed", &R[8 + f], nullptr, fill, 1, 1,
                       [=](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t) { return t1(s, d); }});
      cases.push_back({"16 copy", &R[10 + f], nullptr, fill, 2, 2, same});
      cases.push_back(
          {"565 pixel alpha", nullptr, &A[12 + f], fill, 2, 2,
           [=](uint32_t s, uint32_t d, uint32_t a, uint32_t, uint32_t, uint32_t) { return plain(s, d, a); }});
      cases.push_back(
          {"565 global alpha", &R[14 + f], nullptr, fill, 2, 2,
           [=](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t g) { return plain(s, d, g); }});
      cases.push_back({"565 combined alpha", nullptr, &A[16 + f], fill, 2, 2,
                       [=](uint32_t s, uint32_t d, uint32_t a, uint32_t, uint32_t, uint32_t g) {
                         return plain(s, d, Product(g, a));
                       }});
      cases.push_back(
          {"565 pixel alpha MMX", nullptr, &A[18 + f], fill, 2, 2,
           [=](uint32_t s, uint32_t d, uint32_t a, uint32_t i, uint32_t n, uint32_t) { return mmx(s, d, a, i, n); }});
      cases.push_back(
          {"565 global alpha MMX", &R[20 + f], nullptr, fill, 2, 2,
           [=](uint32_t s, uint32_t d, uint32_t, uint32_t i, uint32_t n, uint32_t g) { return mmx(s, d, g, i, n); }});
      // Row 22's groups take (alpha x e) >> 8; row 23 the combined alpha.
      cases.push_back({"565 combined alpha MMX", nullptr, &A[22 + f], fill, 2, 2,
                       [=](uint32_t s, uint32_t d, uint32_t a, uint32_t i, uint32_t n, uint32_t g) {
                         if (!fill && group(i, n)) return BlendRound565(s, d, int((a * g) >> 8));
                         return mmx(s, d, Product(g, a), i, n);
                       }});
      cases.push_back({"24 copy", &R[24 + f], nullptr, fill, 3, 3, same});
      cases.push_back(
          {"24 pixel alpha", nullptr, &A[26 + f], fill, 3, 3,
           [](uint32_t s, uint32_t d, uint32_t a, uint32_t, uint32_t, uint32_t) { return Blend24By256(s, d, a); }});
      cases.push_back(
          {"24 global alpha", &R[28 + f], nullptr, fill, 3, 3,
           [](uint32_t s, uint32_t d, uint32_t, uint32_t, uint32_t, uint32_t g) { return Blend24By256(s, d, g); }});
      cases.push_back({"24 combined alpha", nullptr, &A[30 + f], fill, 3, 3,
                       [](uint32_t s, uint32_t d, uint32_t a, uint32_t, uint32_t, uint32_t g) {
                         return Blend24By256(s, d, Product(g, a));
                       }});
      cases.push_back({"8 to 565", fill ? &SpanFill8To565Table : &SpanCopy8To565Table, nullptr, fill, 1, 2,
                       [](uint32_t s, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) {
                         return Palette8To565Table[s] & 0xffff;
                       }});
      auto expand = [](uint32_t s, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return Expand565(s); };
      cases.push_back({"565 to 24", fill ? &SpanFill565To24Table : &SpanCopy565To24Table, nullptr, fill, 2, 3, expand});
      cases.push_back({"565 to 24 with alpha", nullptr,
                       fill ? &SpanFill565To24WithAlphaTable : &SpanCopy565To24WithAlphaTable, fill, 2, 3, expand});
      cases.push_back(
          {"565 to 32", fill ? &SpanFill565To32Table : &SpanCopy565To32Table, nullptr, fill, 2, 4,
           [](uint32_t s, uint32_t, uint32_t, uint32_t, uint32_t, uint32_t) { return Expand565(s) | 0xff000000u; }});
      cases.push_back(
          {"565 to 32 with alpha", nullptr, fill ? &SpanFill565To32WithAlphaTable : &SpanCopy565To32WithAlphaTable,
           fill, 2, 4,
           [](uint32_t s, uint32_t, uint32_t a, uint32_t, uint32_t, uint32_t) { return Expand565(s) | a << 24; }});
    }
    return cases;
  }

  // Runs entry n of the case on random pixels at an odd offset; answers the
  // destination buffer (canaries included) and checks it against the model.
  std::vector<uint8_t> RunEntry(const KernelCase& c, uint32_t n, SpanKernel plainKernel, AlphaSpanKernel alphaKernel,
                                std::mt19937& random, uint32_t seed) {
    std::mt19937 data(seed);
    const uint32_t alpha255 = data() % 256;
    SelectAlphaRow(int32_t(alpha255));
    std::vector<uint8_t> source(size_t(64 * c.sourceBytes + 8)), alphas(72);
    for (auto& b : source) b = uint8_t(data());
    for (auto& b : alphas) b = uint8_t(data());
    // Fill values carry random high bits, which must be ignored.
    const uint32_t value = uint32_t(data()), fillAlpha = uint32_t(data());
    const size_t offset = 1 + data() % 7;
    std::vector<uint8_t> destination(size_t(64 * c.destinationBytes + 16));
    for (auto& b : destination) b = uint8_t(data());
    std::vector<uint8_t> expected = destination;
    const uint32_t sourceMask = c.sourceBytes == 4 ? ~0u : (1u << (8 * c.sourceBytes)) - 1;
    for (uint32_t i = 0; i < n; ++i) {
      const uint32_t s = c.fill ? value & sourceMask : LoadPixel(source.data() + 1 + i * c.sourceBytes, c.sourceBytes);
      const uint32_t a = c.fill ? fillAlpha & 0xff : alphas[1 + i];
      uint8_t* d = expected.data() + offset + i * c.destinationBytes;
      StorePixel(d, c.destinationBytes, c.model(s, LoadPixel(d, c.destinationBytes), a, i, n, alpha255));
    }
    const SpanSource src = c.fill ? SpanValue(value) : SpanPixels(source.data() + 1);
    const SpanSource alp = c.fill ? SpanValue(fillAlpha) : SpanPixels(alphas.data() + 1);
    if (plainKernel)
      plainKernel(destination.data() + offset, src, n);
    else
      alphaKernel(destination.data() + offset, src, alp, n);
    (void)random;
    return expected == destination ? destination : std::vector<uint8_t>();
  }

  std::vector<uint8_t> table1_ = std::vector<uint8_t>(65536), table2_ = std::vector<uint8_t>(65536);
  CSpanBlendTables saved_;
};

}  // namespace

TEST_F(SpanKernelsTest, EveryEntryWritesItsRunAsTheModelSays) {
  std::mt19937 random(3);
  for (const KernelCase& c : Cases())
    for (uint32_t n = 0; n < 64; ++n)
      for (int round = 0; round < 6; ++round) {
        const uint32_t seed = uint32_t(random());
        SpanKernel p = c.plain ? (*c.plain)[n] : nullptr;
        AlphaSpanKernel a = c.alpha ? (*c.alpha)[n] : nullptr;
        ASSERT_TRUE(p || a) << c.name << " entry " << n;
        EXPECT_FALSE(RunEntry(c, n, p, a, random, seed).empty())
            << c.name << (c.fill ? " fill" : " literal") << " entry " << n << " seed " << seed;
      }
}

TEST_F(SpanKernelsTest, UnrolledEntriesWriteWhatTheLoopKernelWrites) {
  std::mt19937 random(4);
  for (const KernelCase& c : Cases())
    for (uint32_t n = 1; n <= 16; ++n) {
      const uint32_t seed = uint32_t(random());
      // Entry 63 holds the loop kernel; called with count n it must match entry n.
      std::vector<uint8_t> unrolled =
          RunEntry(c, n, c.plain ? (*c.plain)[n] : nullptr, c.alpha ? (*c.alpha)[n] : nullptr, random, seed);
      std::vector<uint8_t> loop =
          RunEntry(c, n, c.plain ? (*c.plain)[63] : nullptr, c.alpha ? (*c.alpha)[63] : nullptr, random, seed);
      EXPECT_FALSE(unrolled.empty()) << c.name << " " << n;
      EXPECT_EQ(unrolled, loop) << c.name << (c.fill ? " fill" : " literal") << " entry " << n;
    }
}

TEST_F(SpanKernelsTest, TablesAfterLoad) {
  EXPECT_EQ(SpanKernelTables[10][17], SpanCopy16);
  EXPECT_EQ(SpanCopy8To565Table[0], SpanCopy8To565);
  for (int row = 0; row < kSpanRows; ++row) {
    SCOPED_TRACE(row);
    const bool alphaForm = IsAlphaSpanRow(row);
    for (int n = 0; n < kSpanEntries; ++n) {
      EXPECT_EQ(SpanKernelTables[size_t(row)][size_t(n)] != nullptr, !alphaForm);
      EXPECT_EQ(AlphaSpanKernelTables[size_t(row)][size_t(n)] != nullptr, alphaForm);
    }
    // Entries 17 to 63 are one loop kernel; 1 to 16 are each their own.
    if (alphaForm)
      for (int n = 18; n < kSpanEntries; ++n)
        EXPECT_EQ(AlphaSpanKernelTables[size_t(row)][size_t(n)], AlphaSpanKernelTables[size_t(row)][17]);
    else
      for (int n = 18; n < kSpanEntries; ++n)
        EXPECT_EQ(SpanKernelTables[size_t(row)][size_t(n)], SpanKernelTables[size_t(row)][17]);
  }
  // Storing the loop kernels again (the "Transparent Mask" constructor does) changes nothing.
  const auto before = SpanKernelTables;
  CompleteSpanKernelTables();
  EXPECT_EQ(before, SpanKernelTables);
}

TEST_F(SpanKernelsTest, BlendExamples) {
  auto fields = [](uint32_t p) { return std::vector<uint32_t>{p >> 11, p >> 5 & 63, p & 31}; };
  auto global = [](int row, int alpha255, uint32_t source, uint32_t destination, uint32_t n) {
    SelectAlphaRow(alpha255);
    std::vector<uint16_t> d(n, uint16_t(destination)), s(n, uint16_t(source));
    SpanKernelTables[size_t(row)][n](reinterpret_cast<uint8_t*>(d.data()),
                                     SpanPixels(reinterpret_cast<uint8_t*>(s.data())), n);
    return d;
  };
  struct Example {
    int row, alpha;
    uint32_t source, destination;
    std::vector<uint32_t> fields;
  };
  const Example examples[] = {
      {14, 128, 0xffff, 0, {15, 31, 15}},
      {14, 255, 0xffff, 0, {30, 62, 30}},
      {14, 7, 0xffff, 0, {0, 0, 0}},
      {14, 8, 0xffff, 0, {0, 1, 0}},
      {14, 255, 0, 0xffff, {0, 0, 0}},
      // MMX groups (a run of 4).
      {20, 128, 0xffff, 0, {16, 32, 16}},
      {20, 255, 0xffff, 0, {31, 63, 31}},
      {20, 4, 0xffff, 0, {0, 1, 0}},
      {20, 8, 0xffff, 0, {1, 2, 1}},
  };
  for (const Example& e : examples)
    for (uint16_t p : global(e.row, e.alpha, e.source, e.destination, 4))
      EXPECT_EQ(fields(p), e.fields) << "row " << e.row << " alpha " << e.alpha;

  // A run of 7 through row 20: pixels 1 to 4 rounded, 5 to 7 floored.
  std::vector<uint16_t> seven = global(20, 128, 0xffff, 0, 7);
  for (int i = 0; i < 7; ++i)
    EXPECT_EQ(fields(seven[size_t(i)]), (i < 4 ? std::vector<uint32_t>{16, 32, 16} : std::vector<uint32_t>{15, 31, 15}))
        << i;

  // Row 22 at alpha255 255: groups blend with (v x 255) >> 8, the tail with v
  // itself; pixel alpha 4 gives 3 in the groups (green stays), where 4 would
  // move green by one step.
  SelectAlphaRow(255);
  std::vector<uint16_t> d(5, 0), s(5, 0xffff);
  std::vector<uint8_t> a(5, 255);
  a[0] = 4;
  AlphaSpanKernelTables[22][5](reinterpret_cast<uint8_t*>(d.data()), SpanPixels(reinterpret_cast<uint8_t*>(s.data())),
                               SpanPixels(a.data()), 5);
  EXPECT_EQ(d[0], 0);
  EXPECT_EQ(BlendRound565(0xffff, 0, 4), 1u << 5);
  EXPECT_EQ(d[1], BlendRound565(0xffff, 0, 254));
  EXPECT_EQ(d[4], BlendFloor565(0xffff, 0, 255));
  EXPECT_EQ(fields(d[4]), (std::vector<uint32_t>{30, 62, 30}));

  // 24-bit blend at alpha 255: 0 -> 255 gives 254, 255 -> 0 gives 1, 10 -> 11 stays 10.
  uint8_t px[3] = {0, 255, 10};
  const uint8_t src[3] = {255, 0, 11};
  uint8_t al = 255;
  AlphaSpanKernelTables[26][1](px, SpanPixels(src), SpanPixels(&al), 1);
  EXPECT_EQ(std::vector<int>(px, px + 3), (std::vector<int>{254, 1, 10}));

  // Fills of pure red into 24 and 32 bits; fills ignore the high bits.
  uint8_t out[5] = {9, 9, 9, 9, 9};
  SpanFill565To24Table[1](out, SpanValue(0xabcdf800u), 1);
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 0, 255, 9}));
  SpanFill565To32Table[1](out, SpanValue(0xf800), 1);
  EXPECT_EQ(std::vector<int>(out, out + 5), (std::vector<int>{0, 0, 255, 255, 9}));
  uint8_t bytes[4] = {};
  SpanKernelTables[1][3](bytes, SpanValue(0x12345678u), 3);
  EXPECT_EQ(std::vector<int>(bytes, bytes + 4), (std::vector<int>{0x78, 0x78, 0x78, 0}));
  uint16_t words[3] = {};
  SpanKernelTables[11][2](reinterpret_cast<uint8_t*>(words), SpanValue(0x12345678u), 2);
  EXPECT_EQ(words[0], 0x5678);
  EXPECT_EQ(words[1], 0x5678);
  EXPECT_EQ(words[2], 0);
}

TEST_F(SpanKernelsTest, EightBitBlendRowsCopyWithoutTables) {
  g_SpanBlendTables = CSpanBlendTables();
  for (int row = 2; row <= 9; ++row) {
    uint8_t d[4] = {1, 2, 3, 4};
    const uint8_t s[4] = {7, 8, 9, 10};
    if (row % 2 == 0)
      SpanKernelTables[size_t(row)][3](d, SpanPixels(s), 3);
    else
      SpanKernelTables[size_t(row)][3](d, SpanValue(0x107), 3);
    EXPECT_EQ(std::vector<int>(d, d + 4),
              row % 2 == 0 ? (std::vector<int>{7, 8, 9, 4}) : (std::vector<int>{7, 7, 7, 4}))
        << row;
  }
}

TEST_F(SpanKernelsTest, FloatArithmeticAfterTheMmxRows) {
  // Every MMX row, then x87 and SSE float arithmetic that must still be exact.
  SelectAlphaRow(128);
  std::vector<uint16_t> d(40, 0x1234), s(40, 0xffff);
  std::vector<uint8_t> a(40, 200);
  for (int row : {20, 21})
    SpanKernelTables[size_t(row)][40](reinterpret_cast<uint8_t*>(d.data()),
                                      SpanPixels(reinterpret_cast<uint8_t*>(s.data())), 40);
  for (int row : {18, 19, 22, 23})
    AlphaSpanKernelTables[size_t(row)][40](reinterpret_cast<uint8_t*>(d.data()),
                                           SpanPixels(reinterpret_cast<uint8_t*>(s.data())), SpanPixels(a.data()), 40);
  volatile long double x = 2.0L;
  volatile double y = 0.1;
  EXPECT_EQ(double(std::sqrt(x) * std::sqrt(x)), double(std::sqrt(2.0L) * std::sqrt(2.0L)));
  EXPECT_NEAR(double(x) * y * 10.0, 2.0, 1e-12);
  volatile float f = 1.5f;
  EXPECT_EQ(f * 3.0f, 4.5f);
}
