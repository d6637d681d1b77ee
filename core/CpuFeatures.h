// The processor test that decides whether the MMX pixel routines may run; the
// blit types ask it when they build their routine tables.
#pragma once

#include <cstdint>

namespace ql {

using CpuIdRoutine = bool (*)(uint32_t leaf, uint32_t regs[4]);  // false: no CPUID
using InstructionTestRoutine = bool (*)();                        // false: the instruction faulted

class CCpuFeatures {
 public:
  CCpuFeatures() = default;
  explicit CCpuFeatures(bool mmx) : m_MMX(mmx ? 1 : 0) {}

  // The detected flag, unless a test override is in force.
  bool HasMMX() const;
  bool DetectedMMX() const { return m_MMX != 0; }

  // Tests force either variant: -1 no override, 0 MMX off, 1 MMX on.
  static void SetOverride(int mode);
  static int GetOverride();

 private:
  uint8_t m_MMX = 0;  // reported by CPUID and PXOR actually ran
};

// The process-wide record, detected on the first call.
const CCpuFeatures& GetCpuFeatures();

// MMX usable = CPUID answers, leaf 1 reports MMX (EDX bit 23) and the
// instruction test passes. The defaults are the platform's CPUID and a PXOR.
CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx);
bool IsCpuidAvailable(CpuIdRoutine cpuId);
// Runs PXOR MM0, MM0 (and EMMS). Only called once CPUID reports MMX; every
// processor that runs this program's SSE2 code executes it.
bool TestMmxInstruction();

}  // namespace ql
