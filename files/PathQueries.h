// Small path queries over the virtual file system (mounted archives and disk):
// file and folder tests, writability, removal and the cache folder's name.
// Paths are relative to the base folder unless FileOpenAsGiven is passed.
#pragma once

#include <cstdint>

namespace ql {

// The rule CFileHandle::Open uses for paths that ignore the base folder and the
// archives: longer than one character, starting with "/" or "\", or with ":" second.
bool IsAbsoluteFilePath(const char* path);
// Opens the path for reading as CFileHandle::Open would (archives, then disk).
bool FileExists(const char* path, uint32_t flags);
// Asks the mount tree only.
bool MountedFileExists(const char* path, uint32_t flags);
// Disk only; one trailing separator is ignored.
bool FolderExists(const char* path, uint32_t flags);
// The archive's answer when a mounted archive holds the path, else the disk rule
// (an existing path when not read-only, a missing one when its folder has entries).
bool IsPathWritable(const char* path, uint32_t flags);
// Whether a mounted archive holds the path (the archives are mounted and the
// path is relative, not under FileOpenAsGiven or FileOpenDiskOnly), whichever
// copy a read would take.
bool IsMountedArchiveMember(const char* path, uint32_t flags);
// Disk only.
bool RemoveFile(const char* path, uint32_t flags);
// "Cache": the folder below the base folder that holds source and cache files.
const char* GetCacheFolderName();

}  // namespace ql
