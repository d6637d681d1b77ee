// Path queries over the mounted archives and the disk below the base folder.
#include "files/PathQueries.h"

#include <string>

#include "files/FileHandle.h"
#include "files/MountList.h"
#include "core/PlatformHelpers.h"
#include "platform/Platform.h"

namespace ql {

bool IsAbsoluteFilePath(const char* path) {
  // The test of path[1] makes a lone "/" relative, while "/a" and "c:" are absolute. It also ends
  // the check early on an empty string.
  return path && path[0] && path[1] && (path[0] == '/' || path[0] == '\\' || path[1] == ':');
}

bool FileExists(const char* path, uint32_t flags) {
  CFileHandle file;
  // Of the caller's flags just FileOpenAsGiven gets through, so a create or write bit passed in
  // cannot change the file being tested.
  return file.Open(path, FileOpenRead | FileOpenAbsolute | (flags & FileOpenAsGiven));
}

bool MountedFileExists(const char* path, uint32_t flags) { return GetMountList().Exists(path, flags); }

bool FolderExists(const char* path, uint32_t flags) {
  if (!path) return false;
  std::string folder = JoinBaseFolder(path, flags).GetText();
  StripTrailingSlash(&folder);
  return PathExists(folder.c_str());
}

bool IsPathWritable(const char* path, uint32_t flags) {
  if (!path) return false;
  CMountList& mounts = GetMountList();
  bool writable = false;
  // The return value says whether the mount list has an answer, and writable holds that answer.
  // Without one, the path is judged as a disk path below.
  if (mounts.IsMounted() && mounts.IsWritable(path, &writable)) return writable;
  return CanWritePath(JoinBaseFolder(path, flags).GetText());
}

bool IsMountedArchiveMember(const char* path, uint32_t flags) {
  if (!path || !path[0] || (flags & (FileOpenAsGiven | FileOpenDiskOnly)) || IsAbsoluteFilePath(path)) return false;
  CMountList& mounts = GetMountList();
  return mounts.IsMounted() && mounts.Exists(path, 0);
}

bool RemoveFile(const char* path, uint32_t flags) {
  if (!path) return false;
  return qlp::DeleteFile(JoinBaseFolder(path, flags).GetText());
}

const char* GetCacheFolderName() { return "Cache"; }

}  // namespace ql

