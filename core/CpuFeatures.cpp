// Processor identification for the MMX pixel routines, with the override that
// tests use to run the plain and the MMX variants.
#include "core/CpuFeatures.h"

#include <atomic>

#include "platform/Platform.h"

namespace ql {
namespace {
std::atomic<int> g_override{-1};
constexpr uint32_t kMmxBit = 1u << 23;
}  // namespace

bool CCpuFeatures::HasMMX() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  return mode < 0 ? m_MMX != 0 : mode == 1;
}

void CCpuFeatures::SetOverride(int mode) { g_override.store(mode < 0 ? -1 : (mode ? 1 : 0), std::memory_order_relaxed); }
int CCpuFeatures::GetOverride() { return g_override.load(std::memory_order_relaxed); }

bool IsCpuidAvailable(CpuIdRoutine cpuId) {
  uint32_t regs[4] = {0, 0, 0, 0};
  return cpuId(0, regs);
}

// Runs one MMX instruction under the platform's exception guard.
bool TestMmxInstruction() { return qlp::ProbeMmxInstruction(); }

CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx) {
  if (!IsCpuidAvailable(cpuId)) return CCpuFeatures(false);
  uint32_t regs[4] = {0, 0, 0, 0};  // EAX, EBX, ECX, EDX
  if (!cpuId(1, regs) || !(regs[3] & kMmxBit)) return CCpuFeatures(false);
  return CCpuFeatures(testMmx());
}

const CCpuFeatures& GetCpuFeatures() {
  static const CCpuFeatures features = DetectCpuFeatures(qlp::CpuId, TestMmxInstruction);
  return features;
}

}  // namespace ql
