// Linux module paths and folders: the host program (/proc/self/exe), the object
// holding this code, the current, temporary and shared program files folders.
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {

struct ModuleSearch {
  uintptr_t address;
  bool found = false;
  std::string name;  // "" for the main program
};

int FindModule(dl_phdr_info* info, size_t, void* data) {
  auto* search = static_cast<ModuleSearch*>(data);
  for (int i = 0; i < info->dlpi_phnum; ++i) {
    const ElfW(Phdr)& segment = info->dlpi_phdr[i];
    if (segment.p_type != PT_LOAD) continue;
    const uintptr_t start = info->dlpi_addr + segment.p_vaddr;
    if (search->address >= start && search->address - start < segment.p_memsz) {
      search->found = true;
      search->name = info->dlpi_name ? info->dlpi_name : "";
      return 1;
    }
  }
  return 0;
}

std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

bool GetHostProgramPath(std::string* out) {
  // Into the caller's storage when the path fits a path buffer.
  char path[4096];
  const ssize_t length = readlink("/proc/self/exe", path, sizeof(path));
  if (length >= 0 && static_cast<size_t>(length) < sizeof(path)) {
    out->assign(path, static_cast<size_t>(length));
    return true;
  }
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return false;
    if (static_cast<size_t>(n) < buffer.size()) {
      out->assign(buffer.data(), static_cast<size_t>(n));
      return true;
    }
    buffer.resize(buffer.size() * 2);  // never cut a long path
  }
}

// The loaded object whose segments hold this function: the library when built
// as one, the program itself when linked in (the loader names that one "").
// The module's full path, worked out once. A library loaded by a relative name
// must be resolved against the working folder of the moment it was loaded, so
// the load-time initialiser below asks before any caller can change folders.
static const std::string& ThisModulePathAtLoad() {
  static const std::string path = [] {
    ModuleSearch search;
    search.address = reinterpret_cast<uintptr_t>(&ThisModulePathAtLoad);
    dl_iterate_phdr(FindModule, &search);
    std::string host;
    if (!search.found || search.name.empty()) return GetHostProgramPath(&host) ? host : std::string();
    char* full = realpath(search.name.c_str(), nullptr);
    if (!full) return std::string();
    std::string result(full);
    std::free(full);
    return result;
  }();
  return path;
}
[[maybe_unused]] static const bool g_modulePathKnown = !ThisModulePathAtLoad().empty();

bool GetThisModulePath(std::string* out) {
  const std::string& path = ThisModulePathAtLoad();
  if (path.empty()) return false;
  *out = path;
  return true;
}

bool GetCurrentFolder(std::string* out) {
  // Into the caller's storage when the folder fits a path buffer.
  char buffer[4096];
  if (getcwd(buffer, sizeof(buffer))) {
    out->assign(buffer);
    return true;
  }
  char* folder = getcwd(nullptr, 0);
  if (!folder) return false;
  out->assign(folder);
  std::free(folder);
  return true;
}

namespace {
uint32_t g_FolderChanges = 0;
}  // namespace

// A path that names a folder as it stands needs no case resolution.
bool SetCurrentFolder(const char* path) {
  const bool changed = path && *path && (chdir(path) == 0 || chdir(ResolvePath(path).c_str()) == 0);
  if (changed) ++g_FolderChanges;
  return changed;
}

uint32_t CurrentFolderChanges() { return g_FolderChanges; }

namespace {
#if defined(O_PATH)
constexpr int kHoldFlags = O_PATH | O_DIRECTORY | O_CLOEXEC;  // no read right needed
#else
constexpr int kHoldFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
#endif
}  // namespace

bool CHeldFolder::TakeDescriptor(int descriptor) {
  struct stat status;
  if (descriptor < 0 || fstat(descriptor, &status) != 0) {
    if (descriptor >= 0) close(descriptor);
    return false;
  }
  Release();
  m_Descriptor = descriptor;
  m_Device = uint64_t(status.st_dev);
  m_Inode = uint64_t(status.st_ino);
  return true;
}

// While the held folder stays open its identity cannot pass to another folder,
// so the same device and inode mean the same folder.
bool CHeldFolder::HoldCurrent() {
  struct stat status;
  if (stat(".", &status) != 0) {
    Release();
    return false;
  }
  if (m_Descriptor >= 0 && uint64_t(status.st_dev) == m_Device && uint64_t(status.st_ino) == m_Inode) return true;
  if (TakeDescriptor(open(".", kHoldFlags))) return true;
  Release();
  return false;
}

bool CHeldFolder::HoldPath(const char* path) {
  if (!path || !*path) return false;
  int descriptor = open(path, kHoldFlags);
  if (descriptor < 0) descriptor = open(ResolvePath(path).c_str(), kHoldFlags);
  return TakeDescriptor(descriptor);
}

bool CHeldFolder::IsHeld() const { return m_Descriptor >= 0; }

bool CHeldFolder::IsSameFolder(const CHeldFolder& other) const {
  return IsHeld() && other.IsHeld() && m_Device == other.m_Device && m_Inode == other.m_Inode;
}

bool CHeldFolder::MakeCurrent() const {
  const bool changed = m_Descriptor >= 0 && fchdir(m_Descriptor) == 0;
  if (changed) ++g_FolderChanges;
  return changed;
}

void CHeldFolder::Release() {
  if (m_Descriptor >= 0) close(m_Descriptor);
  m_Descriptor = -1;
  m_Device = m_Inode = 0;
}

bool GetTempFolder(std::string* out) {
  const char* folder = std::getenv("TMPDIR");
  *out = WithTrailingSlash(folder && *folder ? folder : "/tmp");
  return true;
}

// GetTempFileNameA's naming: up to three characters of the prefix, a hex number
// of 1 to 4 digits (never 0), ".tmp"; the first number not yet taken from a
// starting point that differs per process and call.
bool MakeTempFile(const char* folder, const char* prefix, std::string* out) {
  static std::atomic<unsigned> calls{0};
  if (!folder || !*folder) return false;
  std::string base(folder);
  if (base.back() != '/' && base.back() != '\\') base += '/';
  base = ResolvePath(base.c_str());
  if (prefix) base.append(prefix, std::min<size_t>(3, std::strlen(prefix)));
  const unsigned start = (static_cast<unsigned>(getpid()) * 2654435761u + calls++ * 40503u + internal::NativeTickCount()) & 0xffff;
  for (unsigned i = 0; i < 0xffff; ++i) {
    unsigned number = (start + i) & 0xffff;
    if (number == 0) continue;
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", number);
    const std::string path = base + digits + ".tmp";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      close(fd);
      *out = path;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool GetProgramFilesFolder(std::string* out) {
  if (const char* folder = std::getenv("QL_PROGRAM_FILES"); folder && *folder) {
    *out = folder;
    return true;
  }
  const std::string home = posix::HomeFolder();
  if (home.empty()) return false;
  *out = home + "/.local/share/QuillmossLudora/ProgramFiles";
  return true;
}

}  // namespace qlp
