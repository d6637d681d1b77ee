// Tests of the small-block pool: size classes, chunk carving order, reuse,
// heap fall-back above the maximum, and that pooled memory is never given back.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "core/SmallBlockAllocator.h"

namespace {

using ql::CSmallBlockAllocator;
using ql::kPoolGranularity;

// Allocators made by tests stay reachable to the end (pools never give memory back).
CSmallBlockAllocator* g_Allocators[16];
// Grows with each FreshAllocator call in the process and is taken modulo 16 there, so the index
// stays inside the array. A seventeenth call would reuse slot 0 and drop the pointer kept there.
int g_AllocatorCount = 0;

// Each test gets an allocator of its own, so chunk and free-block counts start without traces of
// other tests. The maximum of 500 is what the class tables below are worked out for.
CSmallBlockAllocator& FreshAllocator() {
  CSmallBlockAllocator* allocator = new CSmallBlockAllocator(500);
  g_Allocators[g_AllocatorCount++ % 16] = allocator;
  return *allocator;
}

// Sums over all pools, so comparing the total before and after an operation shows whether any pool
// took a chunk, whichever class it was.
uint32_t TotalChunks(CSmallBlockAllocator& a) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < a.GetPoolCount(); ++i)
    total += a.GetPool(i).GetChunkCount();
  return total;
}

// The pool count follows from the granularity: 500 / 4 = 125 classes, or 500 / 8 rounded up = 63,
// and in both cases one more for pool 0.
TEST(SmallBlockAllocator, GranularityFollowsPointerAlignment) {
  EXPECT_EQ(alignof(void*) > 4 ? alignof(void*) : 4u, kPoolGranularity);
  CSmallBlockAllocator& a = FreshAllocator();
  EXPECT_EQ(500u, a.GetMaxBlockSize());
  // 126 classes of 4 bytes on the 32-bit build, 64 classes of 8 on the 64-bit one.
  EXPECT_EQ(sizeof(void*) == 4 ? 126u : 64u, a.GetPoolCount());
}

TEST(SmallBlockAllocator, SizesMapToTheirClasses) {
  CSmallBlockAllocator& a = FreshAllocator();
  // The expected blocks per chunk are 4000 divided by the block size, rounded down: 4000 / 12
  // gives 333 and 4000 / 504 gives 7. Sizes such as 4 and 5, or 497 and 500, sit at the edges of a
  // class.
  struct Case {
    size_t size;
    uint32_t blockSize32, blockSize64, blocksPerChunk32, blocksPerChunk64;
  } cases[] = {
      {0, 4, 8, 1000, 500},   {1, 4, 8, 1000, 500},  {4, 4, 8, 1000, 500}, {5, 8, 8, 500, 500},
      {9, 12, 16, 333, 250},  {100, 100, 104, 40, 38}, {497, 500, 504, 8, 7}, {500, 500, 504, 8, 7},
  };
  for (const Case& c : cases) {
    const ql::CFixedSizePool& pool = a.GetPool(CSmallBlockAllocator::GetPoolIndex(c.size));
    bool narrow = kPoolGranularity == 4;
    EXPECT_EQ(narrow ? c.blockSize32 : c.blockSize64, pool.GetBlockSize()) << "size " << c.size;
    EXPECT_EQ(narrow ? c.blocksPerChunk32 : c.blocksPerChunk64, pool.GetBlocksPerChunk()) << "size " << c.size;
    EXPECT_GE(pool.GetBlockSize(), c.size);
  }
  // Pool 0 and pool 1 both hold blocks of the smallest size.
  EXPECT_EQ(a.GetPool(0).GetBlockSize(), a.GetPool(1).GetBlockSize());
}

// A new chunk serves its blocks from the lowest address upwards, each exactly one block size
// behind the last. The free count must reach 0 before a second chunk is added.
TEST(SmallBlockAllocator, FirstChunkIsHandedOutInAscendingOrder) {
  CSmallBlockAllocator& a = FreshAllocator();
  ql::CFixedSizePool& pool = a.GetPool(CSmallBlockAllocator::GetPoolIndex(4));
  const uint32_t perChunk = pool.GetBlocksPerChunk();
  std::vector<char*> blocks;
  for (uint32_t i = 0; i < perChunk; ++i)
    blocks.push_back(static_cast<char*>(a.Alloc(4)));
  EXPECT_EQ(1u, pool.GetChunkCount());
  EXPECT_EQ(0u, pool.GetFreeBlockCount());
  for (uint32_t i = 1; i < perChunk; ++i)
    ASSERT_EQ(blocks[i - 1] + pool.GetBlockSize(), blocks[i]) << "block " << i;
  // One more needs a second chunk.
  void* extra = a.Alloc(3);
  // Size 3 belongs to the class of size 4, so the extra block opens a second chunk in this same
  // pool and leaves all but one of its blocks free.
  EXPECT_EQ(2u, pool.GetChunkCount());
  EXPECT_EQ(perChunk - 1, pool.GetFreeBlockCount());
  a.Free(extra, 3);
  for (char* b : blocks)
    a.Free(b, 4);
}

// The free list works as a stack: x is freed first and z second, so z comes back first and x after
// it.
TEST(SmallBlockAllocator, LastFreedIsFirstReused) {
  CSmallBlockAllocator& a = FreshAllocator();
  void* x = a.Alloc(40);
  void* y = a.Alloc(40);
  void* z = a.Alloc(40);
  a.Free(x, 40);
  // Sizes 37 to 40 round up to 40 with either granularity, so Free and Alloc reach the same pool
  // although the sizes differ.
  a.Free(z, 37);  // any size of the same class serves
  EXPECT_EQ(z, a.Alloc(38));
  EXPECT_EQ(x, a.Alloc(40));
  a.Free(x, 40);
  a.Free(y, 40);
  a.Free(z, 40);
}

// Each block is filled with its own index and all are checked only after the last allocation, so a
// block overlapping an earlier one is noticed.
TEST(SmallBlockAllocator, BlocksAreAlignedAndDoNotOverlap) {
  CSmallBlockAllocator& a = FreshAllocator();
  struct Held {
    unsigned char* block;
    size_t size;
  };
  std::vector<Held> held;
  // Sizes 0 to 497 in steps of 7 make 72 sizes, three blocks each. These 216 blocks stay below
  // 256, so every fill byte is unique.
  for (size_t size = 0; size <= 500; size += 7)
    for (int k = 0; k < 3; ++k) {
      auto* block = static_cast<unsigned char*>(a.Alloc(size));
      ASSERT_EQ(0u, reinterpret_cast<uintptr_t>(block) % alignof(void*)) << "size " << size;
      std::memset(block, int(held.size() & 0xFF), size);
      held.push_back({block, size});
    }
  for (size_t i = 0; i < held.size(); ++i)
    for (size_t j = 0; j < held[i].size; ++j)
      ASSERT_EQ(i & 0xFF, held[i].block[j]) << "block " << i << " overwritten";
  for (const Held& h : held)
    a.Free(h.block, h.size);
}

// 501 is the first size above the maximum. It must bypass the pools even where the largest class
// has blocks of 504 bytes, which the unchanged chunk total shows.
TEST(SmallBlockAllocator, LargeBlocksGoToTheHeap) {
  CSmallBlockAllocator& a = FreshAllocator();
  uint32_t before = TotalChunks(a);
  for (size_t size : {size_t(501), size_t(505), size_t(4096), size_t(100000)}) {
    auto* block = static_cast<char*>(a.Alloc(size));
    std::memset(block, 0x5A, size);  // the whole size is usable
    a.Free(block, size);             // back to the heap (the sanitizers check the pairing)
  }
  EXPECT_EQ(before, TotalChunks(a));
}

TEST(SmallBlockAllocator, FreedBlocksStayInThePool) {
  CSmallBlockAllocator& a = FreshAllocator();
  ql::CFixedSizePool& pool = a.GetPool(CSmallBlockAllocator::GetPoolIndex(500));
  std::vector<void*> blocks;
  for (int i = 0; i < 20; ++i)
    blocks.push_back(a.Alloc(500));
  uint32_t chunks = pool.GetChunkCount();
  // Division rounded up: 20 blocks at 8 per chunk need (20 + 7) / 8 = 3 chunks, and at 7 per chunk
  // (20 + 6) / 7 = 3 as well.
  EXPECT_EQ((20 + pool.GetBlocksPerChunk() - 1) / pool.GetBlocksPerChunk(), chunks);
  for (void* b : blocks)
    a.Free(b, 500);
  EXPECT_EQ(chunks, pool.GetChunkCount());
  // Includes the blocks that were never handed out: 3 chunks of 8 give 24 free blocks, not 20.
  EXPECT_EQ(chunks * pool.GetBlocksPerChunk(), pool.GetFreeBlockCount());
  // Reallocating the same number adds nothing.
  for (int i = 0; i < 20; ++i)
    blocks[i] = a.Alloc(499);
  EXPECT_EQ(chunks, pool.GetChunkCount());
  for (void* b : blocks)
    a.Free(b, 499);
}

TEST(SmallBlockAllocator, SingletonAndShortcuts) {
  CSmallBlockAllocator& a = ql::GetSmallBlockAllocator();
  EXPECT_EQ(&a, &ql::GetSmallBlockAllocator());
  EXPECT_EQ(500u, a.GetMaxBlockSize());
  void* block = ql::PoolAlloc(24);
  ql::PoolFree(block, 24);
  EXPECT_EQ(block, a.Alloc(24));  // the shortcut used the singleton's free list
  a.Free(block, 24);
  ql::PoolFree(nullptr, 24);  // ignored
}

struct PooledThing {
  QL_POOL_ALLOCATED
  int values[5];
};

// Getting the same address again rests on the last-freed-first rule, so nothing may allocate from
// this size class between the delete and the second new.
TEST(SmallBlockAllocator, PoolAllocatedClassesUseThePool) {
  PooledThing* first = new PooledThing();
  delete first;
  PooledThing* second = new PooledThing();
  EXPECT_EQ(first, second);
  delete second;
}

}  // namespace
