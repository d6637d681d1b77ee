// Game memory for the buffer tests: whole pages whose last page can be made
// inaccessible and accessible again (mmap natively, the virtual memory calls on
// Windows; the product itself reaches neither but through platform/).
#pragma once

#include <cstddef>
#include <cstdint>

namespace qlmenu {

class GuardedPages {
 public:
  // At least bytes, rounded up to whole pages, readable and writable.
  explicit GuardedPages(size_t bytes);
  ~GuardedPages();
  GuardedPages(const GuardedPages&) = delete;
  GuardedPages& operator=(const GuardedPages&) = delete;

  bool ok() const { return block_ != nullptr; }
  uint8_t* Data() const { return block_; }
  size_t Size() const { return size_; }
  size_t PageSize() const { return page_; }
  // The last page: no access, or read and write again.
  bool SetLastPageAccessible(bool accessible);

 private:
  uint8_t* block_ = nullptr;
  size_t size_ = 0, page_ = 0;
};

}  // namespace qlmenu
