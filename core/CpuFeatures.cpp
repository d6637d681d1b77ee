// Processor identification for the fast pixel routines, with the override that
// tests use to run the plain and the fast variants.
#include "core/CpuFeatures.h"

#include <atomic>

#include "platform/Platform.h"

namespace ql {
namespace {
// Finds out once which of MMX, SSE2 and AVX2 can be used and answers later questions from that
// record. DetectCpuFeatures takes its processor access as function pointers; GetCpuFeatures passes
// the platform's and keeps the result. The Has getters combine the record with this process-wide
// override, so a change affects only answers given after it.
std::atomic<int> g_override{kCpuDetected};
constexpr uint32_t kMmxBit = 1u << 23;
constexpr uint32_t kSse2Bit = 1u << 26;
constexpr uint32_t kOsXsaveBit = 1u << 27, kAvxBit = 1u << 28;  // leaf 1, ECX
constexpr uint32_t kAvx2Bit = 1u << 5;                          // leaf 7, EBX
constexpr uint64_t kXmmYmmState = 0x6;                          // XCR0 bits 1 and 2

bool DetectAvx2(CpuIdRoutine cpuId, const uint32_t leaf1[4], ExtendedControlRoutine readControl) {
  // Both bits must be set, hence the comparison with the whole mask. XGETBV faults without
  // OSXSAVE, so this test has to come before readControl.
  if ((leaf1[2] & (kOsXsaveBit | kAvxBit)) != (kOsXsaveBit | kAvxBit)) return false;
  uint32_t leaf7[4] = {0, 0, 0, 0};
  if (!cpuId(7, leaf7) || (leaf7[1] & kAvx2Bit) == 0) return false;
  uint64_t xcr0 = 0;
  // An XCR0 of 7 masks to 6 and passes; 3 masks to 2 and fails, because the system then does not
  // preserve the upper halves of the YMM registers.
  return readControl(0, &xcr0) && (xcr0 & kXmmYmmState) == kXmmYmmState;
}
}  // namespace

bool CCpuFeatures::HasMMX() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  // A forced mode answers without consulting the detected flag, so forcing a fast variant presumes
  // a processor that has it.
  return mode == kCpuDetected ? m_MMX != 0 : mode == kCpuFast || mode == kCpuMmxOnly || mode == kCpuNoAvx2;
}

bool CCpuFeatures::HasSSE2() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  return mode == kCpuDetected ? m_SSE2 != 0 : mode == kCpuFast || mode == kCpuNoAvx2;
}

bool CCpuFeatures::HasAVX2() const {
  const int mode = g_override.load(std::memory_order_relaxed);
  // The detected flag counts even under kCpuFast, unlike in the other two getters.
  return (mode == kCpuDetected || mode == kCpuFast) && m_AVX2 != 0;
}

void CCpuFeatures::SetOverride(int mode) {
  // An unknown mode, such as 7, removes the override instead of being stored.
  const bool known = mode == kCpuPlain || mode == kCpuFast || mode == kCpuMmxOnly || mode == kCpuNoAvx2;
  g_override.store(known ? mode : kCpuDetected, std::memory_order_relaxed);
}
int CCpuFeatures::GetOverride() { return g_override.load(std::memory_order_relaxed); }

bool IsCpuidAvailable(CpuIdRoutine cpuId) {
  uint32_t regs[4] = {0, 0, 0, 0};
  return cpuId(0, regs);
}

bool TestMmxInstruction() { return qlp::ProbeMmxInstruction(); }
bool TestSse2Instruction() { return qlp::ProbeSse2Instruction(); }

CCpuFeatures DetectCpuFeatures(CpuIdRoutine cpuId, InstructionTestRoutine testMmx, InstructionTestRoutine testSse2,
                               ExtendedControlRoutine readControl) {
  if (!IsCpuidAvailable(cpuId)) return CCpuFeatures(false, false);
  uint32_t regs[4] = {0, 0, 0, 0};  // EAX, EBX, ECX, EDX
  if (!cpuId(1, regs)) return CCpuFeatures(false, false);
  // The probe runs the instruction itself, so the short-circuit keeps it from running when CPUID
  // does not report the feature.
  const bool mmx = (regs[3] & kMmxBit) && testMmx();
  const bool sse2 = (regs[3] & kSse2Bit) && testSse2();
  const bool avx2 = sse2 && DetectAvx2(cpuId, regs, readControl);
  return CCpuFeatures(mmx, sse2, avx2);
}

const CCpuFeatures& GetCpuFeatures() {
  static const CCpuFeatures features =
      DetectCpuFeatures(qlp::CpuId, TestMmxInstruction, TestSse2Instruction, qlp::ReadExtendedControl);
  return features;
}

}  // namespace ql
