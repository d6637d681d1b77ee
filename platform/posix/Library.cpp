// Linux dynamic libraries (dlopen) and the MMX and SSE2 instruction probes; the
// internet client loads its library by name, the CPU-feature record runs the probes.
#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>

#include "platform/Platform.h"

namespace qlp {

void* LoadLibraryByName(const char* name) { return name && *name ? dlopen(name, RTLD_NOW | RTLD_LOCAL) : nullptr; }

void* GetLibrarySymbol(void* library, const char* name) { return library && name ? dlsym(library, name) : nullptr; }

void FreeLibraryHandle(void* library) {
  if (library) dlclose(library);
}

namespace {
sigjmp_buf g_probeFault;
void OnIllegalInstruction(int) { siglongjmp(g_probeFault, 1); }
}  // namespace

#if defined(__i386__) || defined(__x86_64__)
// SIGILL is caught for the duration of the probe's instructions only; run once,
// at load, on the loading thread.
template <class Probe>
bool RunGuarded(Probe probe) {
  struct sigaction guard = {}, previous;
  guard.sa_handler = OnIllegalInstruction;
  sigemptyset(&guard.sa_mask);
  if (sigaction(SIGILL, &guard, &previous) != 0) return false;
  volatile bool ran = false;
  if (sigsetjmp(g_probeFault, 1) == 0) {
    probe();
    ran = true;
  }
  sigaction(SIGILL, &previous, nullptr);
  return ran;
}
#endif

bool ProbeMmxInstruction() {
#if defined(__i386__) || defined(__x86_64__)
  return RunGuarded([] { __asm__ volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0", "memory"); });
#else
  return false;
#endif
}

bool ProbeSse2Instruction() {
#if defined(__i386__) || defined(__x86_64__)
  return RunGuarded([] { __asm__ volatile("pxor %%xmm0, %%xmm0" ::: "xmm0", "memory"); });
#else
  return false;
#endif
}

}  // namespace qlp
