// Win32 dynamic libraries, pointer checks on the game's buffer and the MMX
// instruction probe (a vectored handler steps over a faulting instruction).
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

namespace qlp {
namespace {

volatile LONG g_mmxFaulted = 0;

LONG CALLBACK OnProbeFault(EXCEPTION_POINTERS* info) {
  const auto address = reinterpret_cast<uintptr_t>(info->ExceptionRecord->ExceptionAddress);
  const auto start = reinterpret_cast<uintptr_t>(&QlMmxProbe);
  const auto end = reinterpret_cast<uintptr_t>(QlMmxProbeEnd);
  if (address < start || address >= end) return EXCEPTION_CONTINUE_SEARCH;
  g_mmxFaulted = 1;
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

// Run once, at load, on the loading thread.
bool ProbeMmxInstruction() {
  PVOID handler = AddVectoredExceptionHandler(1, OnProbeFault);
  if (!handler) return false;
  g_mmxFaulted = 0;
  QlMmxProbe();
  RemoveVectoredExceptionHandler(handler);
  return g_mmxFaulted == 0;
}

}  // namespace qlp
