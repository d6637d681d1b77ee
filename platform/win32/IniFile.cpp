// Win32 INI settings: GetPrivateProfileIntA and WritePrivateProfileStringA, after
// the shared checks that keep names and values from adding lines.
#include "platform/win32/Win32.h"

namespace qlp {

uint32_t IniReadInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  if (!section || !key || !file || !*file) return static_cast<uint32_t>(defaultValue);
  return GetPrivateProfileIntA(section, key, defaultValue, file);
}

bool IniWriteString(const char* section, const char* key, const char* value, const char* file) {
  if (!file || !*file || !internal::IsSafeIniWrite(section, key, value) || win32::IsReadOnlyFile(file)) return false;
  return WritePrivateProfileStringA(section, key, value, file) != 0;
}

}  // namespace qlp
