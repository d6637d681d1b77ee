// The process-wide small-block pool: one free list per size class up to 500
// bytes, chunks never given back. Objects, string blocks and list items use it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ql {

// Size-class granularity: 4 bytes, or the alignment a pointer needs when that is
// larger (8 on the 64-bit build), since free blocks hold a link in their first bytes.
constexpr uint32_t kPoolGranularity = alignof(void*) > 4 ? uint32_t(alignof(void*)) : 4u;

// One size class: blocks of one size cut from chunks of about 4000 bytes.
class CFixedSizePool {
 public:
  CFixedSizePool() = default;
  void Init(uint32_t blockSize);

  // size: the bytes the caller asked for (at most the block size); it only
  // matters to the sanitizer build, which keeps the rest of the block poisoned.
  void* Alloc(size_t size = ~size_t(0));
  void Free(void* block);

  uint32_t GetBlockSize() const { return m_BlockSize; }
  uint32_t GetBlocksPerChunk() const { return m_BlocksPerChunk; }
  uint32_t GetChunkCount() const;      // chunks obtained so far
  uint32_t GetFreeBlockCount() const;  // blocks on the free list now

 private:
  void AddChunk();

  uint32_t m_BlockSize = 0;
  uint32_t m_BlocksPerChunk = 0;
  void* m_Chunks = nullptr;    // each chunk's first word links to the previous chunk
  void* m_FreeList = nullptr;  // each free block's first word links to the next one
};

class CSmallBlockAllocator {
 public:
  explicit CSmallBlockAllocator(uint32_t maxBlockSize);
  CSmallBlockAllocator(const CSmallBlockAllocator&) = delete;
  CSmallBlockAllocator& operator=(const CSmallBlockAllocator&) = delete;

  // A block of at least size bytes; above the maximum a plain heap block.
  // Throws std::bad_alloc when the heap cannot supply memory.
  void* Alloc(size_t size);
  // size must belong to the size class given to Alloc for this block.
  void Free(void* block, size_t size);

  uint32_t GetMaxBlockSize() const { return m_MaxBlockSize; }
  uint32_t GetPoolCount() const { return m_PoolCount; }
  // Size class of a request of size bytes (size at most the maximum).
  static uint32_t GetPoolIndex(size_t size) { return uint32_t((size + kPoolGranularity - 1) / kPoolGranularity); }
  CFixedSizePool& GetPool(uint32_t index) { return m_Pools[index]; }

 private:
  uint32_t m_MaxBlockSize;
  uint32_t m_PoolCount;
  CFixedSizePool* m_Pools;
};

// The singleton (maximum 500 bytes), built on first use and never destroyed.
CSmallBlockAllocator& GetSmallBlockAllocator();

void* PoolAlloc(size_t size);
// Blocks handed out so far by every allocator (frame-discipline tests count
// them), and their bytes (tests of what an operation copies).
uint64_t GetPoolAllocCount();
uint64_t GetPoolAllocBytes();
void PoolFree(void* block, size_t size);

}  // namespace ql

// Puts a class's instances in the small-block pool. Deleting through a base
// pointer needs a virtual destructor so the sized delete sees the real size.
#define QL_POOL_ALLOCATED                                                              \
  static void* operator new(size_t size) { return ::ql::PoolAlloc(size); }            \
  static void operator delete(void* block, size_t size) { ::ql::PoolFree(block, size); } \
  static void* operator new(size_t, void* place) noexcept { return place; }           \
  static void operator delete(void*, void*) noexcept {}
