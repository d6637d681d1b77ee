// Win32 shell opening (ShellExecuteA "open"), behind the launch hook of
// platform/Hooks.cpp; web links and documents of the menus go through it.
#include "platform/win32/Win32.h"

#include <shellapi.h>

namespace qlp::internal {

int NativeShellOpen(const char* file, const char* parameters) {
  if (!file || !*file) return SE_ERR_FNF;
  HINSTANCE result = ShellExecuteA(nullptr, "open", file, parameters && *parameters ? parameters : nullptr, nullptr, SW_SHOWNORMAL);
  return static_cast<int>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace qlp::internal
