// Numeric services: MulDivShift, floor and ceiling, bit lengths, the math
// tables, the R250 seeding and the MMX, SSE2 and AVX2 tests with their override.
#include <cmath>
#include <cstdint>

#include "core/CpuFeatures.h"
#include "core/MathTables.h"
#include "core/PlatformHelpers.h"
#include "core/Random.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(MulDivShift, Table) {
  struct Case {
    int32_t number, denominator;
    int shift;
    int32_t expected;
  };
  const Case cases[] = {
      {1, 3, 16, 21845},        // 65536 / 3 = 21845.33
      {2, 3, 16, 43691},        // 43690.67 rounds up
      {-2, 3, 16, -43691},      // and away from zero when negative
      {3, 2, 0, 2},             // halves go away from zero
      {-3, 2, 0, -2},
      {100, -3, 8, -8533},      // 25600 / -3
      {5, 0, 4, -1},            // zero denominator
      {0x7fff, 1, 16, 0x7fff0000},
      {0x8000, 1, 16, -1},      // 2^31 overflows
      {1, 1, 48, 65536},        // the shift is taken modulo 32
      {-100000, 70000, 16, -93623},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, ql::MulDivShift(c.number, c.denominator, c.shift))
        << c.number << " << " << c.shift << " / " << c.denominator;
}

TEST(Ticks, TwentyFourBitsAndWrap) {
  qlp::SetTestClock(0x12345678u);
  EXPECT_EQ(0x12345678u, ql::GetTicks());
  EXPECT_EQ(0x345678u, ql::GetTicks24());
  qlp::SetTestClock(0xffffffffu);
  EXPECT_EQ(0xffffffu, ql::GetTicks24());
  qlp::ClearTestClock();
  EXPECT_NE(0u, ql::GetPerformanceFrequency());
}

TEST(BufferPointer, NullIsBadStackIsGood) {
  char buffer[16] = {};
  EXPECT_TRUE(ql::IsBadBufferPointer(nullptr));
  EXPECT_FALSE(ql::IsBadBufferPointer(buffer));
}

TEST(FloorAndCeil, Tables) {
  struct FloorCase {
    float value;
    int32_t expected;
  };
  for (const FloorCase& c : {FloorCase{2.5f, 2}, {-1.5f, -2}, {-0.25f, -1}, {3.0f, 3}, {3.5f, 3}, {-2.5f, -3}, {0.0f, 0},
                             {1e9f, 1000000000}, {-7.999f, -8}})
    EXPECT_EQ(c.expected, ql::FloorToInt(c.value)) << c.value;
  EXPECT_EQ(INT32_MIN, ql::FloorToInt(3e9f));
  EXPECT_EQ(INT32_MIN, ql::FloorToInt(NAN));

  struct CeilCase {
    float value, expected;
  };
  for (const CeilCase& c : {CeilCase{1.2f, 2.0f}, {2.0f, 2.0f}, {-1.7f, -1.0f}, {2.5f, 3.0f}, {-2.5f, -2.0f}, {0.1f, 1.0f},
                            {1e10f, 1e10f}})
    EXPECT_EQ(c.expected, ql::CeilToFloat(c.value)) << c.value;
}

TEST(BitLength, Table) {
  struct Case {
    uint32_t value;
    int bits;
  };
  for (const Case& c : {Case{0, 0}, {1, 1}, {2, 2}, {255, 8}, {256, 9}, {0x7fffffffu, 31}, {0x80000000u, 32}, {0xffffffffu, 32}})
    EXPECT_EQ(c.bits, ql::BitLength(c.value)) << c.value;
}

TEST(MathTables, KnownEntries) {
  ql::InitMathTables();
  const float* sine = ql::GetSineTable();
  const float* cosine = ql::GetCosineTable();
  const float* tangent = ql::GetTangentTable();
  const float* atan = ql::GetArcTangentTable();
  EXPECT_EQ(0.0f, sine[0]);
  EXPECT_EQ(1.0f, sine[1000]);
  EXPECT_EQ(-1.0f, sine[3000]);
  EXPECT_NEAR(0.0f, sine[4000], 1e-6f);
  EXPECT_EQ(1.0f, cosine[0]);
  EXPECT_EQ(-1.0f, cosine[2000]);
  EXPECT_EQ(1.0f, cosine[4000]);
  EXPECT_NEAR(1.0f, tangent[500], 1e-6f);
  EXPECT_NEAR(std::sqrt(0.5f), sine[500], 1e-7f);

  EXPECT_EQ(0.0f, atan[0]);
  EXPECT_EQ(static_cast<float>(std::atan(1.0)), atan[1000]);  // a quarter of pi
  EXPECT_NEAR(0.4636476f, atan[500], 1e-7f);                   // atan(0.5)

  // Top 7 mantissa bits of sqrt(1 + q/128) and of sqrt(2 (1 + q/128)).
  const uint8_t* root = ql::GetSquareRootTable();
  EXPECT_EQ(0, root[0]);      // sqrt 1
  EXPECT_EQ(28, root[64]);    // sqrt 1.5 = 1.2247
  EXPECT_EQ(52, root[127]);   // sqrt 1.9921875 = 1.41145
  EXPECT_EQ(53, root[128]);   // sqrt 2 = 1.41421
  EXPECT_EQ(93, root[192]);   // sqrt 3 = 1.73205
  EXPECT_EQ(127, root[255]);  // sqrt 3.984375 = 1.99609
  for (int q = 1; q < 256; ++q) {
    if (q != 128) {
      EXPECT_LE(root[q - 1], root[q]) << q;
    }
  }
}

TEST(R250Random, SeedFollowsTheLcg) {
  ql::CR250Random random;
  random.Seed(1);
  EXPECT_EQ(1u, random.GetSeed());
  EXPECT_EQ(0, random.GetIndex1());
  EXPECT_EQ(103, random.GetIndex2());
  // The words are filled from the last one down; their low 15 bits are the
  // classic C library sequence of seed 1.
  EXPECT_EQ(16838u, random.GetStateWord(249));
  EXPECT_EQ(5758u, random.GetStateWord(248) & 0x7fff);
  EXPECT_EQ(10113u, random.GetStateWord(247) & 0x7fff);
  EXPECT_EQ(17515u, random.GetStateWord(246) & 0x7fff);
  // Every seventh word from 3 has bit 31 - j set and the bits above it clear.
  for (int j = 0; j < 32; ++j) {
    const uint32_t word = random.GetStateWord(3 + 7 * j);
    EXPECT_EQ(0x80000000u >> j, word & ~(0xffffffffu >> j >> 1)) << j;
  }

  ql::CR250Random other;
  other.Seed(1);
  for (int k = 0; k < ql::CR250Random::kStateWords; ++k) EXPECT_EQ(random.GetStateWord(k), other.GetStateWord(k));
  other.Seed(2);
  EXPECT_NE(random.GetStateWord(249), other.GetStateWord(249));
}

TEST(R250Random, ConstructionSeedsFromTicksAndFillsBitLengths) {
  qlp::SetTestClock(4242);
  ql::CR250Random random;
  qlp::ClearTestClock();
  EXPECT_EQ(4242u, random.GetSeed());
  const uint8_t* bits = ql::GetBitLengthTable();
  EXPECT_EQ(0, bits[0]);
  EXPECT_EQ(1, bits[1]);
  EXPECT_EQ(7, bits[100]);
  EXPECT_EQ(8, bits[128]);
  EXPECT_EQ(8, bits[255]);
}

// Fake processors for the detection steps.
bool NoCpuid(uint32_t, uint32_t[4]) { return false; }
bool CpuidWithoutMmx(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = 0;
  regs[3] = ~(1u << 23);
  return true;
}
bool CpuidWithNeither(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  return true;
}
bool CpuidWithMmx(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = 0;
  regs[3] = 1u << 23;
  return true;
}
bool CpuidWithMmxAndSse2(uint32_t, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = 0;
  regs[3] = 1u << 23 | 1u << 26;
  return true;
}
bool NoXgetbv(uint32_t, uint64_t*) { return false; }
int g_instructionTests = 0;
bool InstructionFaults() {
  ++g_instructionTests;
  return false;
}
bool InstructionRuns() {
  ++g_instructionTests;
  return true;
}

// Each feature: reported by CPUID leaf 1 and its instruction runs.
TEST(CpuFeatures, DetectionSteps) {
  struct Case {
    const char* name;
    ql::CpuIdRoutine cpuId;
    ql::InstructionTestRoutine mmxTest, sse2Test;
    bool mmx, sse2;
    int instructionTests;  // an unreported feature is never tried
  };
  const Case cases[] = {
      {"no CPUID", NoCpuid, InstructionRuns, InstructionRuns, false, false, 0},
      {"neither reported", CpuidWithNeither, InstructionRuns, InstructionRuns, false, false, 0},
      {"SSE2 without MMX", CpuidWithoutMmx, InstructionRuns, InstructionRuns, false, true, 1},
      {"MMX only", CpuidWithMmx, InstructionRuns, InstructionRuns, true, false, 1},
      {"MMX faults", CpuidWithMmx, InstructionFaults, InstructionRuns, false, false, 1},
      {"both", CpuidWithMmxAndSse2, InstructionRuns, InstructionRuns, true, true, 2},
      {"SSE2 faults", CpuidWithMmxAndSse2, InstructionRuns, InstructionFaults, true, false, 2},
  };
  for (const Case& c : cases) {
    g_instructionTests = 0;
    const ql::CCpuFeatures f = ql::DetectCpuFeatures(c.cpuId, c.mmxTest, c.sse2Test, NoXgetbv);
    EXPECT_EQ(c.mmx, f.DetectedMMX()) << c.name;
    EXPECT_EQ(c.sse2, f.DetectedSSE2()) << c.name;
    EXPECT_EQ(c.instructionTests, g_instructionTests) << c.name;
  }
}

// A processor whose CPUID answers leaves 0, 1 and (up to maxLeaf) 7 with the
// given bits, and whose XGETBV gives xcr0; XGETBV calls are counted.
struct FakeAvxProcessor {
  uint32_t maxLeaf = 7, leaf1Ecx = 0, leaf1Edx = 0, leaf7Ebx = 0;
  uint64_t xcr0 = 0;
  int xgetbvCalls = 0;
};
FakeAvxProcessor g_fake;
bool FakeCpuid(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
  if (leaf > g_fake.maxLeaf) return false;
  if (leaf == 0) regs[0] = g_fake.maxLeaf;
  if (leaf == 1) regs[2] = g_fake.leaf1Ecx, regs[3] = g_fake.leaf1Edx;
  if (leaf == 7) regs[1] = g_fake.leaf7Ebx;
  return true;
}
bool FakeXgetbv(uint32_t index, uint64_t* value) {
  ++g_fake.xgetbvCalls;
  *value = index == 0 ? g_fake.xcr0 : 0;
  return true;
}

// AVX2: reported by leaf 7, AVX and OSXSAVE by leaf 1, the XMM and YMM state
// saved by the system (XCR0 bits 1 and 2), and SSE2 usable; XGETBV runs only
// when OSXSAVE is set.
TEST(CpuFeatures, Avx2NeedsTheProcessorAndTheSystem) {
  constexpr uint32_t kSse2 = 1u << 23 | 1u << 26, kOsXsave = 1u << 27, kAvx = 1u << 28, kAvx2 = 1u << 5;
  struct Case {
    const char* name;
    uint32_t maxLeaf, ecx, edx, ebx;
    uint64_t xcr0;
    ql::InstructionTestRoutine sse2Test;
    bool avx2;
    int xgetbvCalls;
  };
  const Case cases[] = {
      {"everything", 7, kOsXsave | kAvx, kSse2, kAvx2, 0x7, InstructionRuns, true, 1},
      {"XMM and YMM state only", 13, kOsXsave | kAvx, kSse2, kAvx2, 0x6, InstructionRuns, true, 1},
      {"system saves no YMM state", 7, kOsXsave | kAvx, kSse2, kAvx2, 0x3, InstructionRuns, false, 1},
      {"system saves no XMM state", 7, kOsXsave | kAvx, kSse2, kAvx2, 0x5, InstructionRuns, false, 1},
      {"no OSXSAVE", 7, kAvx, kSse2, kAvx2, 0x7, InstructionRuns, false, 0},
      {"no AVX", 7, kOsXsave, kSse2, kAvx2, 0x7, InstructionRuns, false, 0},
      {"no AVX2", 7, kOsXsave | kAvx, kSse2, 0, 0x7, InstructionRuns, false, 0},
      {"no leaf 7", 6, kOsXsave | kAvx, kSse2, kAvx2, 0x7, InstructionRuns, false, 0},
      {"SSE2 faults", 7, kOsXsave | kAvx, kSse2, kAvx2, 0x7, InstructionFaults, false, 0},
      {"SSE2 not reported", 7, kOsXsave | kAvx, 1u << 23, kAvx2, 0x7, InstructionRuns, false, 0},
  };
  for (const Case& c : cases) {
    g_fake = FakeAvxProcessor{c.maxLeaf, c.ecx, c.edx, c.ebx, c.xcr0, 0};
    const ql::CCpuFeatures f = ql::DetectCpuFeatures(FakeCpuid, InstructionRuns, c.sse2Test, FakeXgetbv);
    EXPECT_EQ(c.avx2, f.DetectedAVX2()) << c.name;
    EXPECT_EQ(c.xgetbvCalls, g_fake.xgetbvCalls) << c.name;
    EXPECT_TRUE(f.DetectedMMX()) << c.name;
  }
  // A refused XGETBV leaves AVX2 off.
  g_fake = FakeAvxProcessor{7, kOsXsave | kAvx, kSse2, kAvx2, 0x7, 0};
  EXPECT_FALSE(ql::DetectCpuFeatures(FakeCpuid, InstructionRuns, InstructionRuns, NoXgetbv).DetectedAVX2());
}

// The platform's XGETBV answers where CPUID says the system enabled it, and
// the processor's XCR0 always has the x87 state (bit 0).
TEST(CpuFeatures, PlatformReadsXcr0WhenTheSystemEnabledIt) {
  uint32_t regs[4];
  uint64_t xcr0 = 0;
  const bool osxsave = qlp::CpuId(1, regs) && (regs[2] & (1u << 27)) != 0;
  EXPECT_EQ(osxsave, qlp::ReadExtendedControl(0, &xcr0));
  if (osxsave) EXPECT_EQ(1u, xcr0 & 1);
}

TEST(CpuFeatures, OverrideForcesEitherVariant) {
  const ql::CCpuFeatures& features = ql::GetCpuFeatures();
#if defined(__i386__) || defined(__x86_64__)
  EXPECT_TRUE(features.DetectedMMX());  // both builds need SSE2, and every SSE2 processor has MMX
  EXPECT_TRUE(features.DetectedSSE2());
#endif
  const ql::CCpuFeatures withAvx2(true, true, true), withoutAvx2(true, true, false);
  ql::CCpuFeatures::SetOverride(ql::kCpuPlain);
  EXPECT_FALSE(features.HasMMX());
  EXPECT_FALSE(features.HasSSE2());
  EXPECT_FALSE(ql::CCpuFeatures(true, true).HasSSE2());
  EXPECT_FALSE(withAvx2.HasAVX2());
  ql::CCpuFeatures::SetOverride(ql::kCpuFast);
  EXPECT_TRUE(features.HasMMX());
  EXPECT_TRUE(features.HasSSE2());
  EXPECT_TRUE(ql::CCpuFeatures(false, false).HasSSE2());
  EXPECT_TRUE(withAvx2.HasAVX2());
  EXPECT_FALSE(withoutAvx2.HasAVX2());  // never forced on
  ql::CCpuFeatures::SetOverride(ql::kCpuMmxOnly);
  EXPECT_TRUE(features.HasMMX());
  EXPECT_FALSE(features.HasSSE2());
  EXPECT_FALSE(withAvx2.HasAVX2());
  ql::CCpuFeatures::SetOverride(ql::kCpuNoAvx2);
  EXPECT_EQ(ql::kCpuNoAvx2, ql::CCpuFeatures::GetOverride());
  EXPECT_TRUE(withAvx2.HasMMX());
  EXPECT_TRUE(withAvx2.HasSSE2());
  EXPECT_FALSE(withAvx2.HasAVX2());
  ql::CCpuFeatures::SetOverride(7);  // unknown modes clear the override
  EXPECT_EQ(ql::kCpuDetected, ql::CCpuFeatures::GetOverride());
  ql::CCpuFeatures::SetOverride(ql::kCpuDetected);
  EXPECT_EQ(features.DetectedMMX(), features.HasMMX());
  EXPECT_EQ(features.DetectedSSE2(), features.HasSSE2());
  EXPECT_EQ(features.DetectedAVX2(), features.HasAVX2());
  EXPECT_TRUE(withAvx2.HasAVX2());
  EXPECT_FALSE(withoutAvx2.HasAVX2());
  EXPECT_EQ(-1, ql::CCpuFeatures::GetOverride());
}

}  // namespace
