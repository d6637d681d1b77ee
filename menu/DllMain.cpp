// The library's entry point: keeps the library's module handle in the module
// record (Windows: DllMain; Linux: a load-time constructor).
#include "core/ModuleGlobals.h"

#if defined(_WIN32)

// The system's signature (BOOL WINAPI DllMain(HINSTANCE, DWORD, LPVOID)) in
// plain types; every notification stores the handle and succeeds.
extern "C" int __stdcall DllMain(void* instance, unsigned long reason, void* reserved) {
  ql::GetModuleGlobals().m_ModuleHandle = instance;
  return 1;
}

#else

namespace {

// A shared object has no module handle of its own: an address inside it names
// it, as a module handle is the module's load address on Windows.
const char g_ModuleAnchor = 0;

__attribute__((constructor)) void StoreModuleHandle() {
  ql::GetModuleGlobals().m_ModuleHandle = const_cast<char*>(&g_ModuleAnchor);
}

}  // namespace

#endif
