// The processor test that decides whether the fast pixel routines may run
// (MMX, SSE2 and AVX2); the blit types ask it when they build their routine tables.
#pragma once

#include <cstdint>

namespace ql {

using CpuIdRoutine = bool (*)(uint32_t leaf, uint32_t regs[4]);            // false: no CPUID
using InstructionTestRoutine = bool (*)();                                 // false: the instruction faulted
using ExtendedControlRoutine = bool (*)(uint32_t index, uint64_t* value);  // false: no XGETBV

// Test overrides of the detected features.
enum CpuOverrideMode : int {
  kCpuDetected = -1,  // no override
  kCpuPlain = 0,      // neither MMX nor SSE2: every plain variant
  kCpuFast = 1,       // MMX and SSE2, AVX2 when detected
  kCpuMmxOnly = 2,    // MMX without SSE2
  kCpuNoAvx2 = 3,     // MMX and SSE2 without AVX2
};

class CCpuFeatures {
 public:
  CCpuFeatures() = default;
  explicit CCpuFeatures(bool mmx, bool sse2 = false, bool avx2 = false)
      : m_MMX(mmx ? 1 : 0), m_SSE2(sse2 ? 1 : 0), m_AVX2(avx2 ? 1 : 0) {}

  // The detected flags, unless a test override is in force. The fast row
  // routines use SSE2 lanes: they are chosen by HasSSE2; a few rows also have
  // an AVX2 form, chosen by HasAVX2. No override turns on an AVX2 the
  // processor lacks (its instructions would fault).
  bool HasMMX() const;
  bool HasSSE2() const;
  bool HasAVX2() const;
  bool DetectedMMX() const { return m_MMX != 0; }
  bool DetectedSSE2() const { return m_SSE2 != 0; }
  bool DetectedAVX2() const { return m_AVX2 != 0; }

  // Tests force the variants with a CpuOverrideMode.
  static void SetOverride(int mode);
  static int GetOverride();

 private:
  uint8_t m_MMX = 0;   // reported by CPUID and PXOR MM0 actually ran
  uint8_t m_SSE2 = 0;  // reported by CPUID and PXOR XMM0 actually ran
  uint8_t m_AVX2 = 0;  // reported by CPUID, with SSE2, and the system saves the YMM registers
};

// The process-wide record, detected on the first call.
const CCpuFeatures& GetCpuFeatures();

// A feature is usable when CPUID answers, leaf 1 reports it (EDX bit 23 MMX,
// bit 26 SSE2) and its instruction test passes; an unreported feature is never
// tried. AVX2 needs SSE2, leaf 1's OSXSAVE and AVX bits (ECX 27, 28), leaf 7's
// AVX2 bit (EBX 5) and XCR0 with the XMM and YMM state (bits 1, 2); XCR0 is
// read only when OSXSAVE is set. The platform's CPUID, probes and XGETBV are
// the ones GetCpuFeatures uses.
CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx, InstructionTestRoutine testSse2,
                               ExtendedControlRoutine readControl);
bool IsCpuidAvailable(CpuIdRoutine cpuId);
// Runs PXOR MM0, MM0 (and EMMS) under the platform's exception guard.
bool TestMmxInstruction();
// Runs PXOR XMM0, XMM0 under the platform's exception guard.
bool TestSse2Instruction();

}  // namespace ql
