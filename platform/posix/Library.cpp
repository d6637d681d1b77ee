// Linux dynamic libraries (dlopen) and the MMX instruction probe; the internet
// client loads its library by name, the CPU-feature record runs the probe.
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
sigjmp_buf g_mmxFault;
void OnIllegalInstruction(int) { siglongjmp(g_mmxFault, 1); }
}  // namespace

// SIGILL is caught for the duration of the two instructions only; run once, at
// load, on the loading thread.
bool ProbeMmxInstruction() {
#if defined(__i386__) || defined(__x86_64__)
  struct sigaction guard = {}, previous;
  guard.sa_handler = OnIllegalInstruction;
  sigemptyset(&guard.sa_mask);
  if (sigaction(SIGILL, &guard, &previous) != 0) return false;
  volatile bool ran = false;
  if (sigsetjmp(g_mmxFault, 1) == 0) {
    __asm__ volatile("pxor %%mm0, %%mm0\n\temms" ::: "mm0", "memory");
    ran = true;
  }
  sigaction(SIGILL, &previous, nullptr);
  return ran;
#else
  return false;
#endif
}

}  // namespace qlp
