// Win32 registry calls for the three roots: DWORD and string values, key tests
// and removal; the product's settings code reads and writes through them.
#include <vector>

#include "platform/win32/Win32.h"

#include <shlwapi.h>

namespace qlp {
namespace {

// Reads, writes and removes registry values and keys through the ANSI calls. Key text passes
// NormalizeRegistryKey before the system sees it, and writes and removals also ask
// RegistryWriteBlocked, so a blocked root answers false with the registry untouched. Key handles
// are closed in the function that asked for them, and a reader sets its output only on success.
HKEY RootKey(RegRoot root) {
  // RegRoot's number is the index, so this order must follow the enum's.
  static const HKEY kRoots[] = {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE, HKEY_CLASSES_ROOT};
  return kRoots[static_cast<int>(root)];
}

// The key opened with the access asked for; the caller closes it.
bool OpenKey(RegRoot root, const char* key, REGSAM access, HKEY* out) {
  std::string path;
  if (!internal::NormalizeRegistryKey(key, &path)) return false;
  return RegOpenKeyExA(RootKey(root), path.c_str(), 0, access, out) == ERROR_SUCCESS;
}

bool CreateKey(RegRoot root, const char* key, HKEY* out) {
  std::string path;
  if (internal::RegistryWriteBlocked(root) || !internal::NormalizeRegistryKey(key, &path)) return false;
  return RegCreateKeyExA(RootKey(root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_SET_VALUE, nullptr, out,
                         nullptr) == ERROR_SUCCESS;
}

bool SetValue(RegRoot root, const char* key, const char* name, DWORD type, const BYTE* data, DWORD size) {
  HKEY handle;
  if (!CreateKey(root, key, &handle)) return false;
  const bool ok = RegSetValueExA(handle, name, 0, type, data, size) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

}  // namespace

bool RegKeyExists(RegRoot root, const char* key) {
  HKEY handle;
  if (!OpenKey(root, key, KEY_READ, &handle)) return false;
  RegCloseKey(handle);
  return true;
}

bool RegReadDword(RegRoot root, const char* key, const char* name, uint32_t* value) {
  HKEY handle;
  if (!OpenKey(root, key, KEY_QUERY_VALUE, &handle)) return false;
  DWORD type = 0, data = 0, size = sizeof data;
  const LONG result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
  RegCloseKey(handle);
  if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof data) return false;  // DWORD values only
  *value = data;
  return true;
}

bool RegWriteDword(RegRoot root, const char* key, const char* name, uint32_t value) {
  const DWORD data = value;
  return SetValue(root, key, name, REG_DWORD, reinterpret_cast<const BYTE*>(&data), sizeof data);
}

bool RegReadString(RegRoot root, const char* key, const char* name, std::string* value) {
  HKEY handle;
  if (!OpenKey(root, key, KEY_QUERY_VALUE, &handle)) return false;
  DWORD type = 0, size = 0;
  // With no buffer the call reports only type and size, which sizes the first read.
  LONG result = RegQueryValueExA(handle, name, nullptr, &type, nullptr, &size);
  std::vector<char> data;
  bool read = false;
  // Again with a larger buffer should the value grow in between.
  for (int attempt = 0; result == ERROR_SUCCESS && !read && attempt < 4; ++attempt) {
    data.assign(size + 1, '\0');  // a zero even when the stored text lacks one
    DWORD got = size;
    result = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
    // The needed size is now in got, so the error is turned back into success and the loop tries
    // again with that size. Other errors end the loop with read still false.
    if (result == ERROR_MORE_DATA) result = ERROR_SUCCESS;
    else read = result == ERROR_SUCCESS;
    size = got;
  }
  RegCloseKey(handle);
  if (!read || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;  // text values only
  // The stored size may count a closing zero: "hi" stored as 2 or as 3 bytes gives the same text.
  value->assign(data.data(), strnlen(data.data(), size));
  return true;
}

bool RegWriteString(RegRoot root, const char* key, const char* name, const char* value) {
  const std::string text = value ? value : "";
  // The size includes the closing zero, so "hi" is stored as 3 bytes and null as 1.
  return SetValue(root, key, name, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()), static_cast<DWORD>(text.size() + 1));
}

bool RegDeleteValue(RegRoot root, const char* key, const char* name) {
  HKEY handle;
  // Opens and does not create, so removing a value from a missing key leaves no empty key behind.
  if (internal::RegistryWriteBlocked(root) || !OpenKey(root, key, KEY_SET_VALUE, &handle)) return false;
  const bool ok = RegDeleteValueA(handle, name) == ERROR_SUCCESS;
  RegCloseKey(handle);
  return ok;
}

bool RegDeleteKey(RegRoot root, const char* key) {
  std::string path;
  // SHDeleteKeyA removes a key with all its subkeys, and an empty path would mean the root itself.
  if (internal::RegistryWriteBlocked(root) || !internal::NormalizeRegistryKey(key, &path) || path.empty()) return false;
  return SHDeleteKeyA(RootKey(root), path.c_str()) == ERROR_SUCCESS;
}

}  // namespace qlp
