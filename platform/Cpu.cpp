// The CPUID instruction through the compiler's <cpuid.h> (gcc on both builds);
// the CPU-feature record of the core asks it for the MMX and SSE2 bits.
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

}  // namespace qlp
