// Linux files and folders: names resolved case-insensitively component by
// component (as Windows finds them), attributes, times, copies and listings.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {

using internal::EqualsNoCase;

// lstat looks at the entry itself, so a link whose target is gone still counts as existing and
// keeps its name during resolution.
bool EntryExists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

// The entry of the folder whose name equals the component ignoring ASCII case;
// the first in byte order when several do (so the answer never depends on the
// order the system lists them in). Empty when none.
std::string FindNoCase(const std::string& folder, const std::string& component) {
  // An empty folder stands for the current one, which is what ResolvePath passes for the first
  // component of a relative path.
  DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return {};
  std::string best;
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    // With both "README" and "Readme" present, "README" wins because 'E' sorts before 'e'.
    if (EqualsNoCase(name, component) && (best.empty() || name < best)) best = name;
  }
  closedir(dir);
  return best;
}

// Keeps the trailing slash so a name can be appended directly, and gives an empty string when
// there is no slash. Looks for '/' alone because its input has already been through ResolvePath.
std::string FolderPart(const std::string& path) {
  const size_t cut = path.find_last_of('/');
  return cut == std::string::npos ? std::string() : path.substr(0, cut + 1);
}

// Accepts both separators because RenameFile passes the caller's raw path: "dir\A.txt" gives
// "A.txt".
std::string NamePart(const std::string& path) {
  const size_t cut = path.find_last_of("/\\");
  return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Follows links, so a dangling link fails here although EntryExists accepts it. Callers that go on
// to change the file use the resolved name, so that they act on the entry that was examined.
bool StatResolved(const char* path, std::string* resolved, struct stat* st) {
  if (!path || !*path) return false;
  *resolved = ResolvePath(path);
  return stat(resolved->c_str(), st) == 0;
}

// Copies a regular file; the destination takes the source's mode (so its
// read-only state) and times, as CopyFileA keeps attributes and the write time.
bool CopyResolved(const std::string& from, const std::string& to, bool failIfExists) {
  const int in = open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat source, target;
  if (fstat(in, &source) != 0 || !S_ISREG(source.st_mode)) {
    close(in);
    return false;
  }
  // These checks must come before the open below, whose O_TRUNC would empty the file at once.
  // Comparing device and inode catches a source and destination that are one file under two names,
  // such as hard links.
  if (stat(to.c_str(), &target) == 0) {
    const bool sameFile = target.st_dev == source.st_dev && target.st_ino == source.st_ino;
    if (failIfExists || sameFile || S_ISDIR(target.st_mode) || posix::IsReadOnlyMode(target.st_mode)) {
      close(in);
      return false;
    }
  }
  // O_EXCL makes the kernel refuse a destination that appeared after the stat above.
  const int out = open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (failIfExists ? O_EXCL : 0), 0666);
  if (out < 0) {
    close(in);
    return false;
  }
  bool ok = true;
  char chunk[65536];
  for (;;) {
    const ssize_t n = read(in, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    if (!posix::WriteAll(out, chunk, static_cast<size_t>(n))) {
      ok = false;
      break;
    }
  }
  // The times come from the fstat made before reading, and are set after the last write because
  // each write would move the write time again.
  const timespec times[2] = {source.st_atim, source.st_mtim};
  ok = ok && futimens(out, times) == 0 && fchmod(out, source.st_mode & 07777) == 0;
  // close stands on the left so that it runs even when ok is already false; it can also report a
  // write error that surfaced late.
  ok = close(out) == 0 && ok;
  close(in);
  if (!ok) unlink(to.c_str());  // never leave a partial copy behind
  return ok;
}

}  // namespace

// Turns backslashes into slashes, then matches each component against the disk. With
// data/readme.txt on disk, "Data\Readme.TXT" becomes "data/readme.txt", while "Data\New\File"
// becomes "data/New/File": from the first unmatched component on, the spelling stays as given, so
// new files get the name the caller chose.
std::string ResolvePath(const char* path) {
  if (!path) return {};
  std::string given(path);
  std::replace(given.begin(), given.end(), '\\', '/');
  // An exact match wins over other spellings and avoids listing folders.
  if (given.empty() || EntryExists(given)) return given;

  const bool absolute = given[0] == '/';
  const bool trailing = given.back() == '/';
  std::vector<std::string> components;
  for (size_t start = 0; start < given.size();) {
    size_t end = given.find('/', start);
    if (end == std::string::npos) end = given.size();
    // Empty components are dropped, so doubled slashes collapse; the leading and trailing slash
    // are remembered separately above.
    if (end > start) components.push_back(given.substr(start, end - start));
    start = end + 1;
  }
  std::string out = absolute ? "/" : "";
  bool resolving = true;  // stops at the first component that exists in no case
  for (size_t i = 0; i < components.size(); ++i) {
    std::string component = components[i];
    // out already holds the corrected parents and ends in a slash, or is empty, so the component
    // is looked up in the real folder.
    if (resolving && component != "." && component != ".." && !EntryExists(out + component)) {
      const std::string match = FindNoCase(out, component);
      if (match.empty()) resolving = false;
      else component = match;
    }
    out += component;
    if (i + 1 < components.size() || trailing) out += '/';
  }
  return out;
}

FILE* OpenFile(const char* path, const char* mode) {
  if (!path || !*path || !mode) return nullptr;
  return std::fopen(ResolvePath(path).c_str(), mode);
}

bool GetFileAttributes(const char* path, FileAttributes* out) {
  *out = FileAttributes{};
  std::string resolved;
  struct stat st;
  if (!StatResolved(path, &resolved, &st)) return false;
  out->exists = true;
  out->folder = S_ISDIR(st.st_mode);
  out->readOnly = posix::IsReadOnlyMode(st.st_mode);
  out->size = out->folder ? 0 : static_cast<uint64_t>(st.st_size);
  out->accessTime = posix::ToFileTime(st.st_atim);
  out->writeTime = posix::ToFileTime(st.st_mtim);
  out->creationTime = out->writeTime;  // no settable creation time here
  return true;
}

// Unlike GetFileAttributes, this only swaps separators and does not resolve case: a name spelled
// in another case is reported as missing. The fixed buffer avoids building strings.
bool GetFileStamp(const char* path, FileStamp* out) {
  *out = FileStamp{};
  char name[PATH_MAX];
  const size_t length = path ? std::strlen(path) : 0;
  if (length == 0 || length >= sizeof name) return false;
  // Runs up to and including length so that the terminating null is copied too.
  for (size_t i = 0; i <= length; ++i) name[i] = path[i] == '\\' ? '/' : path[i];
  struct stat st;
  if (stat(name, &st) != 0) return false;
  out->exists = true;
  out->size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
  out->writeTime = posix::ToFileTime(st.st_mtim);
  return true;
}

bool SetReadOnly(const char* path, bool readOnly) {
  std::string resolved;
  struct stat st;
  if (!StatResolved(path, &resolved, &st)) return false;
  // Setting clears all three write bits, but unsetting gives back only the owner's: 0664 becomes
  // 0444, then 0644.
  const mode_t mode = readOnly ? (st.st_mode & ~(S_IWUSR | S_IWGRP | S_IWOTH)) : (st.st_mode | S_IWUSR);
  return chmod(resolved.c_str(), mode & 07777) == 0;
}

bool SetFileTimes(const char* path, const uint64_t* creation, const uint64_t* access, const uint64_t* write) {
  std::string resolved;
  struct stat st;
  if (!StatResolved(path, &resolved, &st)) return false;
  // Comes after the stat, so a missing file still fails.
  if (!access && !write) return true;  // a creation time alone has nowhere to go
  timespec times[2];
  // UTIME_OMIT leaves that time untouched when the caller passes null.
  times[0] = access ? posix::ToTimespec(*access) : timespec{0, UTIME_OMIT};
  times[1] = write ? posix::ToTimespec(*write) : timespec{0, UTIME_OMIT};
  return utimensat(AT_FDCWD, resolved.c_str(), times, 0) == 0;
}

// A folder that exists in another case resolves to its real name, so mkdir fails instead of making
// a twin.
bool CreateFolder(const char* path) { return path && *path && mkdir(ResolvePath(path).c_str(), 0777) == 0; }

bool RemoveFolder(const char* path) { return path && *path && rmdir(ResolvePath(path).c_str()) == 0; }

bool DeleteFile(const char* path) {
  std::string resolved;
  struct stat st;
  if (!path || !*path) return false;
  resolved = ResolvePath(path);
  // lstat makes a link count as itself: a link to a folder can be deleted here, and its target is
  // left alone.
  if (lstat(resolved.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return false;
  if (!S_ISLNK(st.st_mode) && posix::IsReadOnlyMode(st.st_mode)) return false;  // as DeleteFileA
  return unlink(resolved.c_str()) == 0;
}

// With a.txt on disk, renaming "a.txt" to "A.TXT" resolves both to "a.txt", so equal results mean
// a change of case or no change at all.
bool RenameFile(const char* from, const char* to, bool replaceExisting) {
  if (!from || !*from || !to || !*to) return false;
  const std::string source = ResolvePath(from);
  std::string target = ResolvePath(to);
  struct stat sourceStat, targetStat;
  if (lstat(source.c_str(), &sourceStat) != 0) return false;
  if (target == source) {
    // Only the letter case differs: rename to the name as given.
    target = FolderPart(target) + NamePart(to);
    if (target == source) return true;
  } else if (lstat(target.c_str(), &targetStat) == 0) {
    if (!replaceExisting || S_ISDIR(targetStat.st_mode) || posix::IsReadOnlyMode(targetStat.st_mode)) return false;
  }
  int result = replaceExisting ? rename(source.c_str(), target.c_str())
                               : renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
  if (result != 0 && !replaceExisting && (errno == EINVAL || errno == ENOSYS))
    result = rename(source.c_str(), target.c_str());  // the file system has no no-replace rename
  if (result == 0) return true;
  // EXDEV means the two names are on different file systems; only regular files are carried
  // across, so folders and links fail.
  if (errno != EXDEV || !S_ISREG(sourceStat.st_mode)) return false;
  // Another volume: copy, then remove the source.
  if (!CopyResolved(source, target, !replaceExisting)) return false;
  if (unlink(source.c_str()) != 0) {
    unlink(target.c_str());
    return false;
  }
  return true;
}

bool CopyFileRaw(const char* from, const char* to, bool failIfExists) {
  if (!from || !*from || !to || !*to) return false;
  return CopyResolved(ResolvePath(from), ResolvePath(to), failIfExists);
}

// An empty name lists the current folder, null fails, and out is cleared in either case. Entries
// come in the order the system gives them.
bool ListFolder(const char* folder, std::vector<FolderEntry>* out) {
  out->clear();
  if (!folder) return false;
  const std::string resolved = *folder ? ResolvePath(folder) : std::string(".");
  DIR* dir = opendir(resolved.empty() ? "." : resolved.c_str());
  if (!dir) return false;
  const int dirFd = dirfd(dir);
  while (dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // Looks the name up relative to the open folder and follows links, so a link to a folder is
    // listed as a folder.
    if (fstatat(dirFd, entry->d_name, &st, 0) != 0) continue;  // e.g. a dangling link
    FolderEntry item;
    item.name = name;
    item.folder = S_ISDIR(st.st_mode);
    item.readOnly = posix::IsReadOnlyMode(st.st_mode);
    item.size = item.folder ? 0 : static_cast<uint64_t>(st.st_size);
    item.writeTime = posix::ToFileTime(st.st_mtim);
    out->push_back(std::move(item));
  }
  closedir(dir);
  return true;
}

// Null data is accepted when size is 0 and creates an empty file.
bool WriteNewFile(const char* path, const void* data, size_t size) {
  if (!path || !*path || (size && !data)) return false;
  // O_EXCL fails on any existing name, a dangling link included.
  const std::string resolved = ResolvePath(path);
  const int fd = open(resolved.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  const char* bytes = static_cast<const char*>(data);
  size_t done = 0;
  while (done < size) {
    // write may take fewer bytes than asked, so the loop continues from done.
    const ssize_t n = write(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  const bool closed = close(fd) == 0;
  if (done == size && closed) return true;
  // O_EXCL guarantees that this call created the file, so removing it cannot destroy an earlier
  // one.
  unlink(resolved.c_str());
  return false;
}

}  // namespace qlp
