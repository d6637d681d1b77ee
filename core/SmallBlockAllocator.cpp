// The small-block pool: size classes with intrusive free lists over chunks that
// are kept to the end of the process. Nothing here locks (one thread at a time).
#include "core/SmallBlockAllocator.h"

#include <cstdlib>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QL_POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QL_POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QL_POOL_POISON(p, n) ((void)(p), (void)(n))
#define QL_POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace ql {

namespace {

constexpr uint32_t kChunkBytes = 4000;
constexpr uint32_t kPoolMaximum = 500;

void* HeapAlloc(size_t size) {
  void* block = std::malloc(size);
  if (!block)
    throw std::bad_alloc();
  return block;
}

// A free block or a chunk begins with a link to the next one.
inline void*& LinkOf(void* block) { return *static_cast<void**>(block); }

// Under AddressSanitizer free blocks and the unrequested tail of a block are
// poisoned, so overruns and use after free are caught inside the pool too.
inline void* ReadFreeLink(void* block) {
  QL_POOL_UNPOISON(block, sizeof(void*));
  void* next = LinkOf(block);
  QL_POOL_POISON(block, sizeof(void*));
  return next;
}

inline void WriteFreeLink(void* block, void* next) {
  QL_POOL_UNPOISON(block, sizeof(void*));
  LinkOf(block) = next;
  QL_POOL_POISON(block, sizeof(void*));
}

}  // namespace

void CFixedSizePool::Init(uint32_t blockSize) {
  m_BlockSize = blockSize < kPoolGranularity ? kPoolGranularity : blockSize;
  m_BlocksPerChunk = kChunkBytes / m_BlockSize;
  m_Chunks = nullptr;
  m_FreeList = nullptr;
}

void CFixedSizePool::AddChunk() {
  char* chunk = static_cast<char*>(HeapAlloc(size_t(m_BlocksPerChunk) * m_BlockSize + sizeof(void*)));
  LinkOf(chunk) = m_Chunks;
  m_Chunks = chunk;
  // Lowest address first, each block linking to the next higher one.
  char* block = chunk + sizeof(void*);
  for (uint32_t i = 0; i + 1 < m_BlocksPerChunk; ++i, block += m_BlockSize)
    LinkOf(block) = block + m_BlockSize;
  LinkOf(block) = nullptr;
  m_FreeList = chunk + sizeof(void*);
  QL_POOL_POISON(m_FreeList, size_t(m_BlocksPerChunk) * m_BlockSize);
}

void* CFixedSizePool::Alloc(size_t size) {
  if (!m_FreeList)
    AddChunk();
  void* block = m_FreeList;
  m_FreeList = ReadFreeLink(block);
  QL_POOL_UNPOISON(block, size < m_BlockSize ? size : m_BlockSize);
  return block;
}

void CFixedSizePool::Free(void* block) {
  QL_POOL_POISON(block, m_BlockSize);
  WriteFreeLink(block, m_FreeList);
  m_FreeList = block;
}

uint32_t CFixedSizePool::GetChunkCount() const {
  uint32_t count = 0;
  for (void* chunk = m_Chunks; chunk; chunk = LinkOf(chunk))
    ++count;
  return count;
}

uint32_t CFixedSizePool::GetFreeBlockCount() const {
  uint32_t count = 0;
  for (void* block = m_FreeList; block; block = ReadFreeLink(block))
    ++count;
  return count;
}

CSmallBlockAllocator::CSmallBlockAllocator(uint32_t maxBlockSize) {
  m_MaxBlockSize = (maxBlockSize + 3) / 4 * 4;
  m_PoolCount = GetPoolIndex(m_MaxBlockSize) + 1;
  m_Pools = static_cast<CFixedSizePool*>(HeapAlloc(sizeof(CFixedSizePool) * m_PoolCount));
  for (uint32_t i = 0; i < m_PoolCount; ++i) {
    new (&m_Pools[i]) CFixedSizePool();
    m_Pools[i].Init(i * kPoolGranularity);
  }
}

namespace {
uint64_t s_PoolAllocCount = 0;
uint64_t s_PoolAllocBytes = 0;
}

uint64_t GetPoolAllocCount() { return s_PoolAllocCount; }
uint64_t GetPoolAllocBytes() { return s_PoolAllocBytes; }

void* CSmallBlockAllocator::Alloc(size_t size) {
  ++s_PoolAllocCount;
  s_PoolAllocBytes += size;
  if (size > m_MaxBlockSize)
    return HeapAlloc(size);
  return m_Pools[GetPoolIndex(size)].Alloc(size);
}

void CSmallBlockAllocator::Free(void* block, size_t size) {
  if (!block)
    return;
  if (size > m_MaxBlockSize) {
    std::free(block);
    return;
  }
  m_Pools[GetPoolIndex(size)].Free(block);
}

CSmallBlockAllocator& GetSmallBlockAllocator() {
  // Built in place and never destroyed: objects freed by exit handlers still need it.
  alignas(CSmallBlockAllocator) static unsigned char storage[sizeof(CSmallBlockAllocator)];
  static CSmallBlockAllocator* allocator = new (storage) CSmallBlockAllocator(kPoolMaximum);
  return *allocator;
}

void* PoolAlloc(size_t size) { return GetSmallBlockAllocator().Alloc(size); }

void PoolFree(void* block, size_t size) { GetSmallBlockAllocator().Free(block, size); }

}  // namespace ql
