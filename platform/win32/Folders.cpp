// Win32 module paths and folders: GetModuleFileNameA, the current and temporary
// folders, GetTempFileNameA and the system's Program Files folder.
#include <cstdlib>

#include "platform/win32/Win32.h"

#include <shlobj.h>

namespace qlp {

// A null module means the running program. The lambda gives ReadGrowing its buffer-then-size form;
// GetCurrentDirectoryA and GetTempPathA take the two the other way round.
bool GetHostProgramPath(std::string* out) {
  return win32::ReadGrowing(out, [](char* buffer, DWORD size) { return GetModuleFileNameA(nullptr, buffer, size); });
}

// The module whose code holds this function: the DLL itself when built as one.
bool GetThisModulePath(std::string* out) {
  // With FROM_ADDRESS the name argument is read as an address inside the module.
  // UNCHANGED_REFCOUNT takes no reference, so there is nothing to free afterwards.
  HMODULE module = nullptr;
  if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCSTR>(&GetThisModulePath), &module))
    return false;
  return win32::ReadGrowing(out, [module](char* buffer, DWORD size) { return GetModuleFileNameA(module, buffer, size); });
}

bool GetCurrentFolder(std::string* out) {
  // Into the caller's storage when the folder fits a path buffer.
  char buffer[1024];
  // On success the result is the length without the terminator; when the buffer is too small it is
  // the size needed with it. A path of 1023 characters fits, while one of 1024 returns 1025 and
  // takes the growing route, as does a failure (0).
  const DWORD n = GetCurrentDirectoryA(sizeof(buffer), buffer);
  if (n > 0 && n < sizeof(buffer)) {
    out->assign(buffer, n);
    return true;
  }
  return win32::ReadGrowing(out, [](char* buffer, DWORD size) { return GetCurrentDirectoryA(size, buffer); });
}

namespace {
// Counts successful SetCurrentFolder calls, even when the folder set is the one already current.
// Changes made directly through the system are not counted.
uint32_t g_FolderChanges = 0;
}  // namespace

bool SetCurrentFolder(const char* path) {
  const bool changed = path && *path && SetCurrentDirectoryA(path);
  if (changed) ++g_FolderChanges;
  return changed;
}

uint32_t CurrentFolderChanges() { return g_FolderChanges; }

// On failure the held path is dropped, unlike HoldPath, which keeps the earlier one when it
// returns false.
bool CHeldFolder::HoldCurrent() {
  if (GetCurrentFolder(&m_Path)) return true;
  m_Path.clear();
  return false;
}

bool CHeldFolder::HoldPath(const char* path) {
  if (!path || !*path) return false;
  char full[MAX_PATH];
  // The path is made absolute so that it still names the same folder after the current folder
  // changes. A result of sizeof(full) or more means it did not fit; nothing is held then.
  const DWORD n = GetFullPathNameA(path, sizeof(full), full, nullptr);
  if (n == 0 || n >= sizeof(full)) return false;
  const DWORD attributes = GetFileAttributesA(full);
  if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  m_Path = full;
  return true;
}

bool CHeldFolder::IsHeld() const { return !m_Path.empty(); }

// Folder paths as Windows compares them: either separator, any case, trailing
// separators aside.
bool CHeldFolder::IsSameFolder(const CHeldFolder& other) const {
  // Two objects holding nothing do not count as the same folder.
  if (!IsHeld() || !other.IsHeld()) return false;
  // Gives the length without trailing separators, keeping at least one character so that a lone
  // "\" survives. "C:\Maps\" and "c:/maps" both measure 7 and then match character by character.
  const auto length = [](const std::string& path) {
    size_t n = path.size();
    while (n > 1 && (path[n - 1] == '\\' || path[n - 1] == '/')) --n;
    return n;
  };
  const size_t n = length(m_Path);
  if (n != length(other.m_Path)) return false;
  for (size_t i = 0; i < n; ++i) {
    char a = m_Path[i], b = other.m_Path[i];
    if ((a == '\\' || a == '/') && (b == '\\' || b == '/')) continue;
    // Folds ASCII letters only; other characters must match byte for byte.
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Goes through SetCurrentFolder so that the change is counted. The path stays held and can be made
// current again.
bool CHeldFolder::MakeCurrent() const { return IsHeld() && SetCurrentFolder(m_Path.c_str()); }

void CHeldFolder::Release() { m_Path.clear(); }

bool GetTempFolder(std::string* out) {
  return win32::ReadGrowing(out, [](char* buffer, DWORD size) { return GetTempPathA(size, buffer); });
}

bool MakeTempFile(const char* folder, const char* prefix, std::string* out) {
  if (!folder || !*folder) return false;
  char path[MAX_PATH];
  // With 0 as the number, Windows picks an unused name and creates the file empty, so it exists on
  // return and is the caller's to delete. Up to three characters of the prefix are used.
  if (!GetTempFileNameA(folder, prefix ? prefix : "", 0, path)) return false;  // fails rather than cuts
  *out = path;
  return true;
}

bool GetProgramFilesFolder(std::string* out) {
  char path[MAX_PATH];
  if (SUCCEEDED(SHGetFolderPathA(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT, path))) {
    *out = path;
    return true;
  }
  // The environment is asked only when the shell call fails. If neither source answers, the
  // caller's string is left untouched.
  if (const char* folder = std::getenv("ProgramFiles"); folder && *folder) {
    *out = folder;
    return true;
  }
  return false;
}

}  // namespace qlp
