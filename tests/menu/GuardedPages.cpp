// Guarded game memory for the buffer tests (see the header).
#include "tests/menu/GuardedPages.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/mman.h>
#include <unistd.h>
#endif

namespace qlmenu {

GuardedPages::GuardedPages(size_t bytes) {
#ifdef _WIN32
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  page_ = system.dwPageSize;
#else
  page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
#endif
  // Rounds up to whole pages: with 4096-byte pages, 5000 bytes give 2 pages, 8192 bytes.
  size_ = (bytes + page_ - 1) / page_ * page_;
  // Zero bytes still get one page, since mmap refuses an empty length and a last page must exist.
  if (size_ == 0) size_ = page_;
#ifdef _WIN32
  block_ = static_cast<uint8_t*>(VirtualAlloc(nullptr, size_, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
#else
  void* block = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  // MAP_FAILED is not null, so it is turned into the null that ok() and the destructor test.
  block_ = block == MAP_FAILED ? nullptr : static_cast<uint8_t*>(block);
#endif
}

GuardedPages::~GuardedPages() {
  if (!block_) return;
#ifdef _WIN32
  // MEM_RELEASE requires a size of 0 and frees the whole reservation.
  VirtualFree(block_, 0, MEM_RELEASE);
#else
  munmap(block_, size_);
#endif
}

bool GuardedPages::SetLastPageAccessible(bool accessible) {
  if (!block_) return false;
  // Page-aligned, because size_ is a multiple of page_.
  uint8_t* last = block_ + size_ - page_;
#ifdef _WIN32
  DWORD previous;
  return VirtualProtect(last, page_, accessible ? PAGE_READWRITE : PAGE_NOACCESS, &previous) != 0;
#else
  return mprotect(last, page_, accessible ? PROT_READ | PROT_WRITE : PROT_NONE) == 0;
#endif
}

}  // namespace qlmenu
