// Linux checks of the game's buffer pointers that can never fault: readability
// by write()s into a pipe, writability by the mappings in /proc/self/maps.
#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/posix/PosixCommon.h"

namespace qlp {
namespace {

std::mutex g_probeLock;
int g_probe[2] = {-1, -1};

uintptr_t PageSize() {
  static const uintptr_t size = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
  return size;
}

// The kernel copies the byte itself and answers EFAULT for an unreadable
// address instead of faulting. Raw syscalls: the sanitizers' write() wrapper
// would inspect the bytes in our own address space first.
bool ByteReadable(uintptr_t address) {
  if (g_probe[0] < 0 && pipe2(g_probe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  long n;
  do n = syscall(SYS_write, g_probe[1], reinterpret_cast<const void*>(address), 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return false;
  char drained;
  while (syscall(SYS_read, g_probe[0], &drained, 1) < 0 && errno == EINTR) {
  }
  return true;
}

// One probe per page the range touches: protection is per page.
bool RangeReadable(uintptr_t start, uintptr_t last) {
  std::lock_guard<std::mutex> lock(g_probeLock);
  for (uintptr_t page = start & ~(PageSize() - 1);; page += PageSize()) {
    if (!ByteReadable(page < start ? start : page)) return false;
    if (last - page < PageSize()) return true;
  }
}

// Every byte of the range lies in mappings marked writable. /proc/self/maps lists
// them in address order as "start-end perms ...".
// The map is read with plain system calls into storage kept between calls (the
// menu checks the game's buffer every frame, which must not allocate).
bool ReadMaps(std::string* maps) {
  const int fd = open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  if (maps->capacity() < 65536) maps->reserve(65536);
  size_t used = 0;
  for (;;) {
    if (used == maps->capacity()) maps->reserve(2 * maps->capacity());
    maps->resize(maps->capacity());
    const ssize_t n = read(fd, &(*maps)[used], maps->size() - used);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    used += size_t(n);
  }
  close(fd);
  maps->resize(used);
  return used > 0;
}

bool RangeMappedWritable(uintptr_t start, uintptr_t last) {
  std::lock_guard<std::mutex> lock(g_probeLock);
  static std::string maps;
  if (!ReadMaps(&maps)) return false;
  uintptr_t next = start;  // the first byte not yet known to be writable
  for (size_t pos = 0; pos < maps.size();) {
    size_t end = maps.find('\n', pos);
    if (end == std::string::npos) end = maps.size();
    unsigned long low, high;
    char perms[5] = {};
    if (std::sscanf(maps.c_str() + pos, "%lx-%lx %4s", &low, &high, perms) == 3 && low <= next && next < high) {
      if (perms[1] != 'w') return false;
      if (last < high) return true;
      next = high;
    }
    pos = end + 1;
  }
  return false;
}

bool Range(const void* p, size_t bytes, uintptr_t* start, uintptr_t* last) {
  *start = reinterpret_cast<uintptr_t>(p);
  *last = *start + bytes - 1;
  return *last >= *start;  // no wrap past the end of the address space
}

}  // namespace

bool IsBadReadPointer(const void* p, size_t bytes) {
  if (bytes == 0) return false;
  uintptr_t start, last;
  return !p || !Range(p, bytes, &start, &last) || !RangeReadable(start, last);
}

bool IsBadWritePointer(void* p, size_t bytes) {
  if (bytes == 0) return false;
  uintptr_t start, last;
  return !p || !Range(p, bytes, &start, &last) || !RangeReadable(start, last) || !RangeMappedWritable(start, last);
}

}  // namespace qlp
