// Loading the library file and binding its exports by name.
#include "HostLibrary.h"

#include <cstdio>
#include <cstdlib>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

namespace qlhost {
namespace {

// Opens a shared library at run time and fills a table of function pointers from it, through the
// Windows or the POSIX loader. LoadLibraryFile opens the file first, then hands the handle and
// each slot to Bind, which looks the name up with FindSymbol. Failures are printed to standard
// error and come back as false, so the table is complete only after a true result.
void* OpenLibrary(const char* path) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(path));
#else
  // The loader keeps the name as given, and the library finds its own folder
  // from it after changing the working folder: load it by its full path.
  char* full = realpath(path, nullptr);
  // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load and
  // not a later call. If realpath returned null, the path is tried as given.
  void* library = dlopen(full ? full : path, RTLD_NOW | RTLD_LOCAL);
  // realpath allocated this buffer; freeing null does nothing.
  std::free(full);
  return library;
#endif
}

void* FindSymbol(void* library, const char* name) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
#else
  return dlsym(library, name);
#endif
}

// T is deduced from the slot, so the untyped address is cast to that member's own function pointer
// type.
template <typename T>
bool Bind(void* library, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(FindSymbol(library, name));
  if (!*slot) std::fprintf(stderr, "host: the library has no export %s\n", name);
  return *slot != nullptr;
}

}  // namespace

bool LoadLibraryFile(const char* path, Library* lib) {
  lib->handle = OpenLibrary(path);
  if (!lib->handle) {
#if defined(_WIN32)
    std::fprintf(stderr, "host: cannot load %s (error %lu)\n", path, static_cast<unsigned long>(GetLastError()));
#else
    std::fprintf(stderr, "host: cannot load %s (%s)\n", path, dlerror());
#endif
    return false;
  }
  // &= still runs each Bind after a failure, where && would stop, so one run names all the missing
  // exports.
  bool ok = true;
  ok &= Bind(lib->handle, "qldll_Initialize", &lib->Initialize);
  ok &= Bind(lib->handle, "qldll_ShutDown", &lib->ShutDown);
  ok &= Bind(lib->handle, "qldll_EnterMenuSession", &lib->EnterMenuSession);
  ok &= Bind(lib->handle, "qldll_IsTheMenuSessionComplete", &lib->IsTheMenuSessionComplete);
  ok &= Bind(lib->handle, "qldll_DrawNextFrameIntoBuffer", &lib->DrawNextFrameIntoBuffer);
  ok &= Bind(lib->handle, "qldll_GetNumberOfRectsToUpdate", &lib->GetNumberOfRectsToUpdate);
  ok &= Bind(lib->handle, "qldll_GetUpdateRect", &lib->GetUpdateRect);
  ok &= Bind(lib->handle, "qldll_HandleWindowsMessage", &lib->HandleWindowsMessage);
  ok &= Bind(lib->handle, "qldll_SetPalette", &lib->SetPalette);
  ok &= Bind(lib->handle, "qldll_GetValueAsString", &lib->GetValueAsString);
  ok &= Bind(lib->handle, "qldll_GetValueAsInt", &lib->GetValueAsInt);
  ok &= Bind(lib->handle, "qldll_GetValueAsFloat", &lib->GetValueAsFloat);
  ok &= Bind(lib->handle, "qldll_GetLastErrorInformation", &lib->GetLastErrorInformation);
  ok &= Bind(lib->handle, "qldll_GetDLLVersionAsString", &lib->GetDLLVersionAsString);
  ok &= Bind(lib->handle, "qldll_GetDLLVersionAsInt", &lib->GetDLLVersionAsInt);
  ok &= Bind(lib->handle, "qldll_IsASystemUpdateRequired", &lib->IsASystemUpdateRequired);
  return ok;
}

}  // namespace qlhost
