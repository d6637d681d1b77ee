// The internet client's library on Windows: the system's DLL, loaded by name;
// its entry points have the table's shapes as they are.
#include "platform/InternetApi.h"
#include "platform/Platform.h"
#include "platform/win32/Win32.h"

namespace qlp {
namespace {
uint32_t Win32LastError() { return GetLastError(); }
}  // namespace

const InternetLibrary& SystemInternetLibrary() {
  static const InternetLibrary library = {LoadLibraryByName, GetLibrarySymbol, Win32LastError};
  return library;
}

void SetInternetTrustFile(const char*) {}

}  // namespace qlp
