// The processor test that decides whether the fast pixel routines may run
// (MMX and SSE2); the blit types ask it when they build their routine tables.
#pragma once

#include <cstdint>

namespace ql {

using CpuIdRoutine = bool (*)(uint32_t leaf, uint32_t regs[4]);  // false: no CPUID
using InstructionTestRoutine = bool (*)();                        // false: the instruction faulted

// Test overrides of the detected features.
enum CpuOverrideMode : int {
  kCpuDetected = -1,  // no override
  kCpuPlain = 0,      // neither MMX nor SSE2: every plain variant
  kCpuFast = 1,       // MMX and SSE2
  kCpuMmxOnly = 2,    // MMX without SSE2
};

class CCpuFeatures {
 public:
  CCpuFeatures() = default;
  explicit CCpuFeatures(bool mmx, bool sse2 = false) : m_MMX(mmx ? 1 : 0), m_SSE2(sse2 ? 1 : 0) {}

  // The detected flags, unless a test override is in force. The fast row
  // routines use SSE2 lanes: they are chosen by HasSSE2.
  bool HasMMX() const;
  bool HasSSE2() const;
  bool DetectedMMX() const { return m_MMX != 0; }
  bool DetectedSSE2() const { return m_SSE2 != 0; }

  // Tests force the variants with a CpuOverrideMode.
  static void SetOverride(int mode);
  static int GetOverride();

 private:
  uint8_t m_MMX = 0;   // reported by CPUID and PXOR MM0 actually ran
  uint8_t m_SSE2 = 0;  // reported by CPUID and PXOR XMM0 actually ran
};

// The process-wide record, detected on the first call.
const CCpuFeatures& GetCpuFeatures();

// A feature is usable when CPUID answers, leaf 1 reports it (EDX bit 23 MMX,
// bit 26 SSE2) and its instruction test passes; an unreported feature is never
// tried. The defaults are the platform's CPUID and probes.
CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx,
                               InstructionTestRoutine testSse2);
bool IsCpuidAvailable(CpuIdRoutine cpuId);
// Runs PXOR MM0, MM0 (and EMMS) under the platform's exception guard.
bool TestMmxInstruction();
// Runs PXOR XMM0, XMM0 under the platform's exception guard.
bool TestSse2Instruction();

}  // namespace ql
