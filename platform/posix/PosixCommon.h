// Private to platform/posix/: time-stamp conversions, whole-file writes and the
// home folder, shared by the Linux files, registry and INI code.
#pragma once

#include <sys/stat.h>
#include <time.h>

#include <string>

#include "platform/PlatformInternal.h"

namespace qlp::posix {

inline uint64_t ToFileTime(const timespec& ts) {
  const int64_t seconds = static_cast<int64_t>(ts.tv_sec) + internal::kUnixEpochSeconds;
  if (seconds < 0) return 0;
  return static_cast<uint64_t>(seconds) * internal::kFileTimeTicksPerSecond + static_cast<uint64_t>(ts.tv_nsec) / 100;
}

inline timespec ToTimespec(uint64_t fileTime) {
  timespec ts;
  ts.tv_sec = static_cast<time_t>(static_cast<int64_t>(fileTime / internal::kFileTimeTicksPerSecond) - internal::kUnixEpochSeconds);
  ts.tv_nsec = static_cast<long>(fileTime % internal::kFileTimeTicksPerSecond * 100);
  return ts;
}

// Read-only in the Win32 sense: the owner may not write.
inline bool IsReadOnlyMode(mode_t mode) { return (mode & S_IWUSR) == 0; }
// No write bit at all: treated as unwritable even when running as root.
inline bool HasNoWriteBits(mode_t mode) { return (mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0; }

// $HOME, else the password database's home folder ("" when neither).
std::string HomeFolder();

// Replaces the file with the bytes safely: a temporary file in the same folder,
// flushed, given the mode, then renamed over the target. False on any failure
// (the target is then unchanged).
bool ReplaceFileContents(const std::string& path, const std::string& bytes, mode_t mode);

// Makes the folder and its missing parents (mkdir -p).
bool MakeFolders(const std::string& path);

// write() until every byte is out; false on an error.
bool WriteAll(int fd, const char* data, size_t size);

// Reads the whole file; false when it cannot be opened or read.
bool ReadFileContents(const std::string& path, std::string* out);

}  // namespace qlp::posix
