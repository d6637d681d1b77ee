// Win32 dynamic libraries, pointer checks on the game's pointers (from the page
// tables) and the MMX and SSE2 instruction probes (a vectored handler steps over a faulting instruction).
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

namespace {

// Every page of the range committed, with the access asked for, none a guard
// page. VirtualQuery reads the page tables and never touches the memory: a
// probing read would consume a guard page (another thread's stack guard, whose
// thread then dies when its stack grows).
bool RangeAccessible(const void* p, size_t bytes, bool write) {
  if (bytes == 0) return true;
  if (!p) return false;
  const uintptr_t start = reinterpret_cast<uintptr_t>(p), last = start + (bytes - 1);
  if (last < start) return false;  // wraps the address space
  constexpr DWORD kReadable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                              PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  constexpr DWORD kWritable = PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
  for (uintptr_t at = start;;) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(reinterpret_cast<const void*>(at), &info, sizeof info) != sizeof info) return false;
    if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
        !(info.Protect & (write ? kWritable : kReadable)))
      return false;
    const uintptr_t base = reinterpret_cast<uintptr_t>(info.BaseAddress);
    if (last - base < info.RegionSize) return true;
    at = base + info.RegionSize;
  }
}

}  // namespace

bool IsBadReadPointer(const void* p, size_t bytes) { return !RangeAccessible(p, bytes, false); }
bool IsBadWritePointer(void* p, size_t bytes) { return !RangeAccessible(p, bytes, true); }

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
