// Win32 dynamic libraries, pointer checks on the game's buffer and the MMX and
// SSE2 instruction probes (a vectored handler steps over a faulting instruction).
#include "platform/win32/Win32.h"

// pxor mm0, mm0; emms; then the return the fault handler resumes at.
extern "C" void QlMmxProbe() __asm__("ql_mmx_probe");
extern "C" char QlMmxProbeEnd[] __asm__("ql_mmx_probe_end");
__asm__(
    ".text\n"
    "ql_mmx_probe:\n"
    "  pxor %mm0, %mm0\n"
    "  emms\n"
    "ql_mmx_probe_end:\n"
    "  ret\n");

// pxor xmm0, xmm0; then the return.
extern "C" void QlSse2Probe() __asm__("ql_sse2_probe");
extern "C" char QlSse2ProbeEnd[] __asm__("ql_sse2_probe_end");
__asm__(
    ".text\n"
    "ql_sse2_probe:\n"
    "  pxor %xmm0, %xmm0\n"
    "ql_sse2_probe_end:\n"
    "  ret\n");

namespace qlp {
namespace {

volatile LONG g_probeFaulted = 0;
// The probe being run: the handler only steps over a fault inside it.
uintptr_t g_probeStart = 0, g_probeEnd = 0;

LONG CALLBACK OnProbeFault(EXCEPTION_POINTERS* info) {
  const auto address = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
  const uintptr_t start = g_probeStart, end = g_probeEnd;
  if (address < start || address >= end) return EXCEPTION_CONTINUE_SEARCH;
  g_probeFaulted = 1;
#if defined(__i386__)
  info->ContextRecord->Eip = static_cast<DWORD>(end);
#else
  info->ContextRecord->Rip = end;
#endif
  return EXCEPTION_CONTINUE_EXECUTION;
}

}  // namespace

void* LoadLibraryByName(const char* name) { return name && *name ? LoadLibraryA(name) : nullptr; }

void* GetLibrarySymbol(void* library, const char* name) {
  if (!library || !name) return nullptr;
  FARPROC symbol = GetProcAddress(static_cast<HMODULE>(library), name);
  void* address;
  static_assert(sizeof address == sizeof symbol);
  std::memcpy(&address, &symbol, sizeof address);
  return address;
}

void FreeLibraryHandle(void* library) {
  if (library) FreeLibrary(static_cast<HMODULE>(library));
}

bool IsBadReadPointer(const void* p, size_t bytes) { return IsBadReadPtr(p, bytes) != 0; }
bool IsBadWritePointer(void* p, size_t bytes) { return IsBadWritePtr(p, bytes) != 0; }

namespace {
bool RunProbe(void (*probe)(), const char* end) {
  PVOID handler = AddVectoredExceptionHandler(1, OnProbeFault);
  if (!handler) return false;
  g_probeFaulted = 0;
  g_probeStart = reinterpret_cast<uintptr_t>(probe);
  g_probeEnd = reinterpret_cast<uintptr_t>(end);
  probe();
  RemoveVectoredExceptionHandler(handler);
  g_probeStart = g_probeEnd = 0;
  return g_probeFaulted == 0;
}
}  // namespace

// Run once, at load, on the loading thread.
bool ProbeMmxInstruction() { return RunProbe(QlMmxProbe, QlMmxProbeEnd); }
bool ProbeSse2Instruction() { return RunProbe(QlSse2Probe, QlSse2ProbeEnd); }

}  // namespace qlp
