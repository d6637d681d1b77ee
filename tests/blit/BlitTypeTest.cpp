// CBlitType's routine list, lookup cache and alpha, and the blit-type registry.
#include <cmath>
#include <limits>

#include "blit/AlphaProduct.h"
#include "blit/BlitType.h"
#include "blit/NormalBlitType.h"
#include "files/MemoryStream.h"
#include "tests/blit/BlitModels.h"
#include "tests/support/TestSupport.h"

using namespace ql;

namespace {

// Starts with no routines, so each test sees just what it registered itself.
class CTestBlitType : public CBlitType {
 public:
  ~CTestBlitType() override = default;
};

// Empty bodies: the tests compare the addresses of these routines and never call them.
void RoutineA(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&) {}
void RoutineB(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&) {}
void RoutineC(const CBlitSurface&, const CBlitRect&, const CBlitSurface&, const CBlitRect&, CBlitType&) {}

}  // namespace

// The key is all four numbers, source pair first. The third call repeats the first key, so the
// count stays at 2 and RoutineC takes RoutineA's place; a near miss such as flag 2 finds nothing.
TEST(BlitType, RegisterReplacesTheRoutineOfTheSameKey) {
  CTestBlitType type;
  type.Register(16, 0, 16, 0, RoutineA);
  type.Register(16, 4, 16, 0, RoutineB);
  type.Register(16, 0, 16, 0, RoutineC);
  EXPECT_EQ(type.GetRoutines().GetCount(), 2);
  EXPECT_EQ(type.FindFunction(16, 0, 16, 0), RoutineC);
  EXPECT_EQ(type.FindFunction(16, 4, 16, 0), RoutineB);
  EXPECT_EQ(type.FindFunction(16, 2, 16, 0), nullptr);
  EXPECT_EQ(type.FindFunction(16, 0, 24, 0), nullptr);
}

TEST(BlitType, LookupCacheKeysOnFormatAndRunLengthBits) {
  CTestBlitType type;
  type.Register(16, 0, 16, 0, RoutineA);
  type.Register(16, 4, 16, 0, RoutineB);
  // A decoy under the all-zero key: no lookup on this type may return it.
  type.Register(0, 0, 0, 0, RoutineC);
  std::vector<uint8_t> pixels(64);
  CBlitSurface plain = MakeBlitSurface(pixels.data(), 4, 4, 8, 16);
  CBlitSurface runLength = plain;
  runLength.flags |= 4;
  CBlitSurface destination = plain;
  // Alternating sources of the same depth still pick their own routine.
  for (int i = 0; i < 3; ++i) {
    // The two sources differ in flag 4 alone, so a cache keyed on depth alone would hand RoutineA
    // to the second call.
    EXPECT_EQ(type.GetBlitFunction(plain, destination), RoutineA);
    EXPECT_EQ(type.GetBlitFunction(runLength, destination), RoutineB);
  }
  // Bits outside the key (0x4000 borrowed storage) do not matter.
  EXPECT_EQ(type.GetBlitFunctionForFlags(0x40 | 0x4000, 0x40), RoutineA);
  // No routine has this source format, and the RoutineA cached by the call before must not leak
  // through.
  EXPECT_EQ(type.GetBlitFunctionForFlags(0x80, 0x40), nullptr);
  // Flags without any key bits meet the initial cache: null without a search.
  CTestBlitType fresh;
  // With this key registered, a search would find RoutineC, so null shows that none took place.
  fresh.Register(0, 0, 0, 0, RoutineC);
  EXPECT_EQ(fresh.GetBlitFunctionForFlags(0, 0x4000), nullptr);
}

// Each growth adds a fifth of the capacity, rounded down, but at least one: 9 + 1 = 10, 10 + 2 =
// 12, 16 + 3 = 19. Clear keeps the storage for reuse, while Free gives it up.
TEST(BlitType, RoutineListGrowsByAFifth) {
  CBlitFunctionKeyArray keys;
  std::vector<int32_t> capacities;
  for (int i = 0; i < 17; ++i) {
    EXPECT_EQ(keys.Add({i, 0, 16, 0, RoutineA}), i);
    if (capacities.empty() || capacities.back() != keys.GetCapacity()) capacities.push_back(keys.GetCapacity());
  }
  EXPECT_EQ(capacities, (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 19}));
  // The 17th item is the one that forced the growth from 16 to 19.
  EXPECT_EQ(keys[16].sourceBits, 16);
  keys.Clear();
  EXPECT_EQ(keys.GetCount(), 0);
  EXPECT_EQ(keys.GetCapacity(), 19);
  keys.Free();
  EXPECT_EQ(keys.GetCapacity(), 0);
}

TEST(BlitType, SetAlphaScalesRoundsAndClamps) {
  struct Case {
    float alpha;
    int32_t alpha255;
  };
  // The product with 255 is rounded to nearest: 0.5 gives 127.5 and so 128, 0.002 gives 0.51 and
  // so 1. Values out of range are clamped, and NaN ends as 0.
  const Case cases[] = {
      {0.4f, 102},   {0.5f, 128}, {0.6f, 153}, {1.0f, 255}, {0.0f, 0},
      {0.999f, 255}, {0.002f, 1}, {2.0f, 255}, {-1.0f, 0},  {std::numeric_limits<float>::quiet_NaN(), 0}};
  for (const Case& c : cases) {
    CTestBlitType type;
    type.SetAlpha(c.alpha);
    EXPECT_EQ(type.GetAlpha255(), c.alpha255) << c.alpha;
    EXPECT_EQ(type.GetLevelShift(), 0) << c.alpha;
  }
  CTestBlitType type;
  EXPECT_EQ(type.GetAlpha(), 1.0f);
  EXPECT_EQ(type.GetAlpha255(), 255);
}

TEST(BlitType, OnlyExactlyOneIsOpaque) {
  CTestBlitType type;
  // Row 7 is a marker: an opaque BeginAlpha returns false and must not touch the shared row.
  SelectAlphaRow(7);
  EXPECT_FALSE(type.BeginAlpha());
  EXPECT_EQ(CurrentAlphaRow, AlphaProductTable + 7 * 256);  // left alone
  type.SetAlpha(0.999f);
  EXPECT_TRUE(type.BeginAlpha());
  // 0.999 also rounds to 255, yet it still blends, because the float is compared and not the
  // rounded value.
  EXPECT_EQ(CurrentAlphaRow, AlphaProductTable + 255 * 256);
  type.SetAlpha(0.5f);
  EXPECT_TRUE(type.BeginAlpha());
  EXPECT_EQ(CurrentAlphaRow[255], 128u);
  type.SetAlpha(1.0f);
  EXPECT_FALSE(type.BeginAlpha());
  // CurrentAlphaRow is global and would otherwise stay on row 128 after this test.
  SelectAlphaRow(255);
}

TEST(BlitType, AlphaRoundTripsThroughAStream) {
  CTestBlitType type;
  type.SetAlpha(0.4f);
  CMemoryStream stream;
  type.WriteAlpha(stream);
  ASSERT_EQ(stream.GetLength(), 4u);
  float written;
  std::memcpy(&written, stream.GetData(), 4);
  EXPECT_EQ(written, 0.4f);
  // Overwrites both forms of the alpha, so the read has to restore the float and derive 102 from
  // it again.
  type.SetAlpha(1.0f);
  stream.Seek(0);
  type.ReadAlpha(stream);
  EXPECT_EQ(type.GetAlpha(), 0.4f);
  EXPECT_EQ(type.GetAlpha255(), 102);
}

TEST(BlitTypeRegistry, NamedTypesKeepTheirOrder) {
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  ASSERT_GE(registry.GetCount(), 1);
  EXPECT_STREQ(registry.GetName(0), "Normal");
  EXPECT_EQ(registry.GetBlitType(0), &g_NormalBlitType);
  EXPECT_EQ(registry.FindBlitType(&g_NormalBlitType), 0);
  // The lookup by name ignores case.
  EXPECT_EQ(registry.FindBlitTypeOrDie("normal"), &g_NormalBlitType);
  EXPECT_FATAL(registry.FindBlitTypeOrDie("No Such Blit Type"), "Fatal Not Found Error", "No Such Blit Type");

  // A later named type lands in its slot even when registered after others.
  CTestBlitType amplify, mask, other;
  const int count = registry.GetCount();
  // A name outside the fixed order goes to the end, at the old count.
  int otherIndex = registry.Register("Test Other Type", &other);
  EXPECT_EQ(otherIndex, count);
  int amplifyIndex = registry.Register("Blend Amplify Light", &amplify);
  EXPECT_LT(amplifyIndex, count + 1);
  int maskIndex = registry.Register("Transparent Mask", &mask);
  EXPECT_EQ(registry.FindBlitType(&amplify), amplifyIndex + 1);  // moved up by the earlier name
  EXPECT_LT(maskIndex, amplifyIndex + 1);
  EXPECT_EQ(registry.GetBlitType(maskIndex), &mask);
  // Two insertions ahead of it have moved it from count to count + 2.
  EXPECT_EQ(registry.FindBlitType(&other), count + 2);
  EXPECT_EQ(registry.GetItemData(registry.FindBlitType(&amplify)), reinterpret_cast<intptr_t>(&amplify));
  // Names are copied while the three test types are still registered, so the order check below
  // covers them too.
  std::vector<std::string> names;
  for (int i = 0; i < registry.GetCount(); ++i) names.push_back(registry.GetName(i));
  // The registry outlives these local objects, so their pointers must come out. Each index is
  // looked up afresh because a removal shifts the later ones.
  for (CBlitType* t :
       {static_cast<CBlitType*>(&amplify), static_cast<CBlitType*>(&mask), static_cast<CBlitType*>(&other)})
    registry.RemoveAt(registry.FindBlitType(t));
  EXPECT_EQ(registry.GetCount(), count);
  // Known names in the fixed order, unknown names last.
  std::vector<std::string> known(std::begin(kNamedBlitTypes), std::end(kNamedBlitTypes));
  int lastRank = -1;
  for (const std::string& n : names) {
    // An unknown name ranks as known.size(), above every known one; equal ranks are allowed, so
    // several unknown names may follow each other.
    int rank = int(std::find(known.begin(), known.end(), n) - known.begin());
    EXPECT_GE(rank, lastRank) << n;
    lastRank = rank;
  }
}
