// The CPUID and XGETBV instructions (CPUID through the compiler's <cpuid.h>, gcc
// on both builds); the CPU-feature record of the core asks them for the MMX, SSE2
// and AVX2 bits and for the register state the system saves.
#include "platform/Platform.h"

#if defined(__i386__) || defined(__x86_64__)
#include <cpuid.h>
#endif

namespace qlp {

bool CpuId(uint32_t leaf, uint32_t regs[4]) {
  regs[0] = regs[1] = regs[2] = regs[3] = 0;
#if defined(__i386__) || defined(__x86_64__)
  // __get_cpuid_max answers 0 when the processor has no CPUID (the EFLAGS ID test on i386).
  const unsigned highest = __get_cpuid_max(leaf & 0x80000000u, nullptr);
  if (highest == 0 || leaf > highest) return false;
  unsigned a, b, c, d;
  __cpuid_count(leaf, 0, a, b, c, d);
  regs[0] = a;
  regs[1] = b;
  regs[2] = c;
  regs[3] = d;
  return true;
#else
  (void)leaf;
  return false;
#endif
}

bool ReadExtendedControl(uint32_t index, uint64_t* value) {
  *value = 0;
#if defined(__i386__) || defined(__x86_64__)
  // XGETBV faults unless the system has enabled XSAVE (CPUID leaf 1, ECX bit 27).
  uint32_t regs[4];
  if (!CpuId(1, regs) || (regs[2] & (1u << 27)) == 0) return false;
  uint32_t low, high;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(index));
  *value = uint64_t(high) << 32 | low;
  return true;
#else
  (void)index;
  return false;
#endif
}

}  // namespace qlp
