// Linux helpers shared by the posix files: the home folder, whole-file reads and
// safe whole-file replacement (registry store, INI files).
#include "platform/posix/PosixCommon.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <vector>

namespace qlp::posix {

std::string HomeFolder() {
  // An empty HOME is treated like an unset one.
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry, *found = nullptr;
  // The call can return 0 with no entry found, hence the check of found. pw_dir points into
  // buffer, so it is copied into the returned string before buffer goes away.
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir)
    return found->pw_dir;
  return {};
}

// On a read error out may hold the part read so far; use it only when the result is true.
bool ReadFileContents(const std::string& path, std::string* out) {
  out->clear();
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char chunk[65536];
  bool ok = true;
  for (;;) {
    const ssize_t n = read(fd, chunk, sizeof chunk);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    out->append(chunk, static_cast<size_t>(n));
  }
  close(fd);
  return ok;
}

// One write() may take fewer bytes than asked, so the loop moves on by what was accepted.
bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes, mode_t mode) {
  static std::atomic<unsigned> counter{0};
  // Process id and counter keep names apart between processes and threads. The same folder keeps
  // rename() within one file system, where it replaces the target in one step.
  const std::string temp = path + ".tmp" + std::to_string(getpid()) + "." + std::to_string(counter++);
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  // The mask drops the file type bits that st_mode carries. fsync comes before the rename, so the
  // target's name is not moved to data still waiting to be written.
  bool ok = WriteAll(fd, bytes.data(), bytes.size()) && fchmod(fd, mode & 07777) == 0 && fsync(fd) == 0;
  // close() stands first so that it runs even after an earlier failure.
  ok = close(fd) == 0 && ok;
  ok = ok && rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

bool MakeFolders(const std::string& path) {
  if (path.empty()) return false;
  // Starts at 1 to step over a leading slash: "/a/b" checks "/a", then "/a/b". EEXIST is accepted
  // because another process may make the folder between stat and mkdir.
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    struct stat st;
    if (stat(part.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) return false;
    } else if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      return false;
    }
  }
  return true;
}

}  // namespace qlp::posix
