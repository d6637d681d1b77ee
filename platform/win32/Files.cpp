// Win32 files and folders: attributes, times, copies, renames and listings
// (FindFirstFileA over "*"; patterns are matched by our own WildcardMatch).
#include <cstdio>

#include "platform/win32/Win32.h"

namespace qlp {

// Windows finds names in any letter case itself.
std::string ResolvePath(const char* path) { return path ? std::string(path) : std::string(); }

// The mode always gains a "b" when it has none, so "r+" is opened as "r+b": the C runtime then
// leaves CR LF pairs and Ctrl-Z bytes alone, and file offsets match the bytes on disk.
FILE* OpenFile(const char* path, const char* mode) {
  if (!path || !*path || !mode) return nullptr;
  std::string binary(mode);
  if (binary.find('b') == std::string::npos) binary += 'b';
  return std::fopen(path, binary.c_str());
}

// The result is reset before the path is checked, so after a false return the caller holds a
// default record, not values from an earlier call.
bool GetFileAttributes(const char* path, FileAttributes* out) {
  *out = FileAttributes{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  out->exists = true;
  out->folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  out->readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
  // A folder's size is reported as 0. For a file the two 32-bit halves are joined: high 1 and low
  // 5 give 4294967301. The cast comes before the shift because shifting a 32-bit value by 32 is
  // undefined.
  out->size = out->folder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
  out->creationTime = win32::FromFileTime(data.ftCreationTime);
  out->accessTime = win32::FromFileTime(data.ftLastAccessTime);
  out->writeTime = win32::FromFileTime(data.ftLastWriteTime);
  return true;
}

// A shorter form of GetFileAttributes with just existence, size and write time. It does not test
// for a folder, so a folder's size is whatever the system reports.
bool GetFileStamp(const char* path, FileStamp* out) {
  *out = FileStamp{};
  WIN32_FILE_ATTRIBUTE_DATA data;
  if (!path || !*path || !GetFileAttributesExA(path, GetFileExInfoStandard, &data)) return false;
  out->exists = true;
  out->size = static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  out->writeTime = win32::FromFileTime(data.ftLastWriteTime);
  return true;
}

bool SetReadOnly(const char* path, bool readOnly) {
  if (!path || !*path) return false;
  // The current attributes are read first because SetFileAttributesA replaces the whole set;
  // hidden, system or archive bits would otherwise be lost.
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  DWORD changed = readOnly ? (attributes | FILE_ATTRIBUTE_READONLY) : (attributes & ~FILE_ATTRIBUTE_READONLY);
  // A file whose sole attribute was read-only comes out as 0 here. Win32 expresses "no other
  // attributes" as FILE_ATTRIBUTE_NORMAL, which is valid only by itself.
  if (changed == 0) changed = FILE_ATTRIBUTE_NORMAL;
  return SetFileAttributesA(path, changed) != 0;
}

// A null pointer leaves that time as it is on disk; its slot in the array stays unset and is not
// passed on.
bool SetFileTimes(const char* path, const uint64_t* creation, const uint64_t* access, const uint64_t* write) {
  if (!path || !*path) return false;
  // Asking for attribute access alone, with full sharing, lets this work while others have the
  // file open. CreateFileA opens a folder only with FILE_FLAG_BACKUP_SEMANTICS.
  HANDLE file = CreateFileA(path, FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  FILETIME times[3];
  if (creation) times[0] = win32::ToFileTime(*creation);
  if (access) times[1] = win32::ToFileTime(*access);
  if (write) times[2] = win32::ToFileTime(*write);
  const BOOL ok = SetFileTime(file, creation ? &times[0] : nullptr, access ? &times[1] : nullptr, write ? &times[2] : nullptr);
  CloseHandle(file);
  return ok != 0;
}

// These three give false for a null or empty path without calling the system. CreateDirectoryA
// makes just the last component and fails if the name exists; RemoveDirectoryA needs an empty
// folder.
bool CreateFolder(const char* path) { return path && *path && CreateDirectoryA(path, nullptr); }
bool RemoveFolder(const char* path) { return path && *path && RemoveDirectoryA(path); }
bool DeleteFile(const char* path) { return path && *path && DeleteFileA(path); }

bool RenameFile(const char* from, const char* to, bool replaceExisting) {
  if (!from || !*from || !to || !*to) return false;
  // A read-only target is refused before the move, with the last error set by hand since no system
  // call has failed. Without replaceExisting the check is skipped, as MoveFileExA then fails on an
  // existing target anyway.
  if (replaceExisting && win32::IsReadOnlyFile(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  // MOVEFILE_COPY_ALLOWED lets a file move to another volume by copy and delete; a folder cannot
  // cross volumes this way.
  return MoveFileExA(from, to, MOVEFILE_COPY_ALLOWED | (replaceExisting ? MOVEFILE_REPLACE_EXISTING : 0)) != 0;
}

bool CopyFileRaw(const char* from, const char* to, bool failIfExists) {
  if (!from || !*from || !to || !*to) return false;
  // Tested whatever failIfExists says, so an existing read-only target reports access denied, not
  // that the file exists.
  if (win32::IsReadOnlyFile(to)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  return CopyFileA(from, to, failIfExists) != 0;
}

bool ListFolder(const char* folder, std::vector<FolderEntry>* out) {
  out->clear();
  if (!folder) return false;
  std::string pattern(folder);
  if (!pattern.empty() && pattern.back() != '/' && pattern.back() != '\\') pattern += '\\';
  pattern += '*';
  WIN32_FIND_DATAA data;
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  if (find == INVALID_HANDLE_VALUE) return false;
  do {
    // In a do-while loop, continue jumps to the condition, so FindNextFileA still advances past
    // these two entries.
    if (std::strcmp(data.cFileName, ".") == 0 || std::strcmp(data.cFileName, "..") == 0) continue;
    FolderEntry entry;
    entry.name = data.cFileName;
    entry.folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    entry.readOnly = (data.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    entry.size = entry.folder ? 0 : (static_cast<uint64_t>(data.nFileSizeHigh) << 32 | data.nFileSizeLow);
    entry.writeTime = win32::FromFileTime(data.ftLastWriteTime);
    out->push_back(std::move(entry));
  } while (FindNextFileA(find, &data));
  FindClose(find);
  return true;
}

bool WriteNewFile(const char* path, const void* data, size_t size) {
  if (!path || !*path || (size && !data)) return false;
  // CREATE_NEW fails on any existing name; a link is never followed.
  HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                            FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // WriteFile takes a 32-bit count, so large data goes in pieces of at most 0x10000000 bytes:
    // 0x28000000 bytes are written as two full pieces and one of 0x08000000.
    const DWORD chunk = size - done > 0x10000000u ? 0x10000000u : DWORD(size - done);
    DWORD written = 0;
    // A successful write of zero bytes also ends the loop, which would otherwise never finish.
    if (!WriteFile(file, bytes + done, chunk, &written, nullptr) || written == 0) break;
    done += written;
  }
  // Closed before any delete, because the handle shares nothing and would block DeleteFileA. A
  // failed close counts as a failed write.
  const bool closed = CloseHandle(file) != 0;
  if (done == size && closed) return true;
  // Only a file created by this call can be removed here; an existing name made CREATE_NEW fail
  // and returned earlier.
  DeleteFileA(path);
  return false;
}

}  // namespace qlp
