// The stand-in game: loads the library by file name at run time, as a game does,
// and drives it through the sixteen exported functions of the public header.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "QuillmossLudora.h"

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <stdlib.h>
#endif

namespace {

struct Library {
  void* handle = nullptr;
  PFN_qldll_Initialize Initialize = nullptr;
  PFN_qldll_ShutDown ShutDown = nullptr;
  PFN_qldll_EnterMenuSession EnterMenuSession = nullptr;
  PFN_qldll_IsTheMenuSessionComplete IsTheMenuSessionComplete = nullptr;
  PFN_qldll_DrawNextFrameIntoBuffer DrawNextFrameIntoBuffer = nullptr;
  PFN_qldll_GetNumberOfRectsToUpdate GetNumberOfRectsToUpdate = nullptr;
  PFN_qldll_GetUpdateRect GetUpdateRect = nullptr;
  PFN_qldll_HandleWindowsMessage HandleWindowsMessage = nullptr;
  PFN_qldll_SetPalette SetPalette = nullptr;
  PFN_qldll_GetValueAsString GetValueAsString = nullptr;
  PFN_qldll_GetValueAsInt GetValueAsInt = nullptr;
  PFN_qldll_GetValueAsFloat GetValueAsFloat = nullptr;
  PFN_qldll_GetLastErrorInformation GetLastErrorInformation = nullptr;
  PFN_qldll_GetDLLVersionAsString GetDLLVersionAsString = nullptr;
  PFN_qldll_GetDLLVersionAsInt GetDLLVersionAsInt = nullptr;
  PFN_qldll_IsASystemUpdateRequired IsASystemUpdateRequired = nullptr;
};

void* OpenLibrary(const char* path) {
#if defined(_WIN32)
  return reinterpret_cast<void*>(LoadLibraryA(path));
#else
  // The loader keeps the name as given, and the library finds its own folder
  // from it after changing the working folder: load it by its full path.
  char* full = realpath(path, nullptr);
  void* library = dlopen(full ? full : path, RTLD_NOW | RTLD_LOCAL);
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

template <typename T>
bool Bind(void* library, const char* name, T* slot) {
  *slot = reinterpret_cast<T>(FindSymbol(library, name));
  if (!*slot) std::fprintf(stderr, "host: the library has no export %s\n", name);
  return *slot != nullptr;
}

bool LoadAll(const char* path, Library* lib) {
  lib->handle = OpenLibrary(path);
  if (!lib->handle) {
#if defined(_WIN32)
    std::fprintf(stderr, "host: cannot load %s (error %lu)\n", path, static_cast<unsigned long>(GetLastError()));
#else
    std::fprintf(stderr, "host: cannot load %s (%s)\n", path, dlerror());
#endif
    return false;
  }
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

struct Options {
  std::string library;
  int32_t applicationId = 1001;
  std::string applicationName = "Sample Game";
  int32_t channel = 1;
  float price = 19.95f;
  int16_t debugBuild = 0;
  int32_t libVersion = QL_LIB_VERSION_NUMBER;
};

void Usage() {
  std::fprintf(stderr,
               "usage: qlhost --library PATH [--app-id N] [--app-name TEXT] [--channel N]\n"
               "              [--price F] [--debug 0|1] [--lib-version N]\n");
}

bool ParseOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (arg == "--library") o->library = value;
    else if (arg == "--app-id") o->applicationId = std::atoi(value);
    else if (arg == "--app-name") o->applicationName = value;
    else if (arg == "--channel") o->channel = std::atoi(value);
    else if (arg == "--price") o->price = static_cast<float>(std::strtod(value, nullptr));
    else if (arg == "--debug") o->debugBuild = static_cast<int16_t>(std::atoi(value));
    else if (arg == "--lib-version") o->libVersion = std::atoi(value);
    else return false;
  }
  return !o->library.empty();
}

// What the game shows of the library right after start-up.
void PrintStartup(const Library& lib, QL_ERROR_CODE code, float price) {
  std::printf("initialize: %d\n", code);
  std::printf("last error: %s\n", lib.GetLastErrorInformation());
  std::printf("system update required: %d\n", lib.IsASystemUpdateRequired() ? 1 : 0);
  // No frame has been drawn: no rectangles, and the query answers {0, 0, 1, 1}
  // (the rectangle comes back by value through the hidden result pointer).
  std::printf("rects to update: %d\n", lib.GetNumberOfRectsToUpdate());
  const QL_RECT rect = lib.GetUpdateRect(0);
  std::printf("update rect 0: %d %d %d %d\n", rect.left, rect.top, rect.right, rect.bottom);
  // A value the data does not define answers the game's default (a float result).
  std::printf("value ApplicationPrice: %.2f\n", static_cast<double>(lib.GetValueAsFloat("ApplicationPrice", price)));
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!ParseOptions(argc, argv, &options)) {
    Usage();
    return 2;
  }
  Library lib;
  if (!LoadAll(options.library.c_str(), &lib)) return 1;

  std::printf("version: %s\n", lib.GetDLLVersionAsString());
  std::printf("version number: %d\n", lib.GetDLLVersionAsInt());
  QL_ERROR_CODE code = lib.Initialize(options.applicationId, options.applicationName.c_str(), options.channel,
                                      options.price, options.debugBuild, options.libVersion);
  PrintStartup(lib, code, options.price);
  // Menu sessions (entering, window messages, frames into the host's buffer) go here.
  lib.ShutDown();
  std::printf("shut down\n");
  std::fflush(stdout);
  return code == QL_ERROR_CODE_NONE ? 0 : 3;
}
