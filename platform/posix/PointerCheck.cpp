// Linux checks of the game's buffer pointers that can never fault: readability
// by write()s from the address into a pipe, writability by reading that byte
// back into place.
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
// With drain false the byte stays in the pipe for the caller.
bool ByteReadable(uintptr_t address, bool drain = true) {
  if (g_probe[0] < 0 && pipe2(g_probe, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  long n;
  do n = syscall(SYS_write, g_probe[1], reinterpret_cast<const void*>(address), 1);
  while (n < 0 && errno == EINTR);
  if (n != 1) return false;
  if (!drain) return true;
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
// The byte copied into the pipe and read back into place: the kernel answers
// EFAULT instead of faulting when the page cannot be written, and the byte
// keeps its value.
bool ByteWritable(uintptr_t address) {
  if (!ByteReadable(address, false)) return false;
  long n;
  do n = syscall(SYS_read, g_probe[0], reinterpret_cast<void*>(address), 1);
  while (n < 0 && errno == EINTR);
  if (n == 1) return true;
  char drained;
  while (syscall(SYS_read, g_probe[0], &drained, 1) < 0 && errno == EINTR) {
  }
  return false;
}

bool RangeWritable(uintptr_t start, uintptr_t last) {
  std::lock_guard<std::mutex> lock(g_probeLock);
  for (uintptr_t page = start & ~(PageSize() - 1);; page += PageSize()) {
    if (!ByteWritable(page < start ? start : page)) return false;
    if (last - page < PageSize()) return true;
  }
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
  return !p || !Range(p, bytes, &start, &last) || !RangeWritable(start, last);
}

}  // namespace qlp
