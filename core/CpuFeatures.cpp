// Processor identification for the fast pixel routines, with the override that
// tests use to run the plain and the fast variants.
#include "core/CpuFeatures.h"

#include <atomic>

#include "platform/Platform.h"

namespace ql {
namespace {
std::atomic<int> g_override{kCpuDetected};
constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSse2Bit = 1u << 26;
}  // namespace

bool CCpuFeatures::HasMMX() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  return mode == kCpuDetected ? m_MMX != 0 : mode == kCpuFast || mode == kCpuMmxOnly;
}

bool CCpuFeatures::HasSSE2() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  return mode == kCpuDetected ? m_SSE2 != 0 : mode == kCpuFast;
}

void CCpuFeatures::SetOverride(int mode) {
  const bool known = mode == kCpuPlain || mode == kCpuFast || mode == kCpuMmxOnly;
  g_override.store(known ? mode : kCpuDetected, std::memory_order_relaxed);
}
int CCpuFeatures::GetOverride() { return g_override.load(std::memory_order_relaxed); }

bool IsCpuidAvailable(CpuIdRoutine cpuId) {
  uint32_t regs[4] = {0, 0, 0, 0};
  return cpuId(0, regs);
}

bool TestMmxInstruction() { return qlp::ProbeMmxInstruction(); }
bool TestSse2Instruction() { return qlp::ProbeSse2Instruction(); }

CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx,
                               InstructionTestRoutine testSse2) {
  if (!IsCpuidAvailable(cpuId)) return CCpuFeatures(false, false);
  uint32_t regs[4] = {0, 0, 0, 0};  // EAX, EBX, ECX, EDX
  if (!cpuId(1, regs)) return CCpuFeatures(false, false);
  const bool mmx = (regs[3] & kMmxBit) && testMmx();
  const bool sse2 = (regs[3] & kSse2Bit) && testSse2();
  return CCpuFeatures(mmx, sse2);
}

const CCpuFeatures& GetCpuFeatures() {
  static const CCpuFeatures features = DetectCpuFeatures(qlp::CpuId, TestMmxInstruction, TestSse2Instruction);
  return features;
}

}  // namespace ql
