// Pointer arrays: the 1.2 growth rule, reserve and exact capacity, removal,
// pool release sizes, and the owned string array's alias search.
#include <gtest/gtest.h>

#include <vector>

#include "core/PtrArray.h"
#include "core/SmallBlockAllocator.h"

namespace {

// Exercises a growing array of pointers through appends, explicit capacities, removal, moving and
// the return of its storage to the block pool, and then a string array searched by alias. The
// pointers are made-up values, distinct and not null, that are compared but never dereferenced, so
// a wrong slot shows after any reallocation. Capacities are checked exactly because the storage
// goes back to a pool chosen by its size in slots.
void* Tag(uintptr_t n) { return reinterpret_cast<void*>(n * 16 + 8); }

TEST(PtrArrayTest, AppendsGrowByOneTwoTenthsAndAtLeastOne) {
  // A full array grows to 1.2 times its capacity, rounded down, and by at least one. From 4 the
  // factor gives 4.8, cut to 4, so it becomes 5. From 10 it gives 12, then 14.4 becomes 14, 16.8
  // becomes 16, 19.2 becomes 19 and 22.8 becomes 22.
  const std::vector<uint32_t> expected = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 12, 14, 14, 16, 16, 19, 19, 19, 22, 22, 22};
  ql::CPtrArray array;
  for (uint32_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(int(i), array.Add(Tag(i)));
    EXPECT_EQ(expected[i], array.GetCapacity()) << "after append " << i + 1;
  }
  ASSERT_EQ(expected.size(), array.GetCount());
  for (uint32_t i = 0; i < array.GetCount(); ++i) EXPECT_EQ(Tag(i), array[i]) << "pointer kept across growth at " << i;
}

TEST(PtrArrayTest, HeapArrayGrowsTheSameWay) {
  ql::CHeapPtrArray array;
  std::vector<uint32_t> capacities;
  for (uintptr_t i = 0; i < 22; ++i) {
    array.Add(Tag(i));
    if (capacities.empty() || capacities.back() != array.GetCapacity()) capacities.push_back(array.GetCapacity());
  }
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 14, 16, 19, 22}), capacities);
  for (uint32_t i = 0; i < 22; ++i) EXPECT_EQ(Tag(i), array.GetAt(i));
  array.Clear();
  EXPECT_EQ(0u, array.GetCount());
  // Clear drops the items but keeps the block for later appends.
  EXPECT_EQ(22u, array.GetCapacity());
}

struct CapacityCase {
  const char* name;
  bool exact;  // SetCapacity rather than Reserve
  uint32_t request;
  uint32_t expected;
};

// From 10 the growth factor offers 12. Reserve takes the larger of that and the request, so 11
// gives 12 and 20 gives 20. SetCapacity takes exactly 11, but a request of 5 does not shrink the
// array.
TEST(PtrArrayTest, ReserveAndSetCapacityFromTen) {
  const CapacityCase cases[] = {
      {"reserve below", false, 3, 10},      {"reserve equal", false, 10, 10}, {"reserve 11 by factor", false, 11, 12},
      {"reserve past factor", false, 20, 20}, {"exact 11", true, 11, 11},     {"exact below", true, 5, 10},
  };
  for (const CapacityCase& c : cases) {
    ql::CPtrArray array;
    array.SetCapacity(10);
    for (uintptr_t i = 0; i < 7; ++i) array.Add(Tag(i));
    if (c.exact)
      array.SetCapacity(c.request);
    else
      array.Reserve(c.request);
    EXPECT_EQ(c.expected, array.GetCapacity()) << c.name;
    EXPECT_EQ(7u, array.GetCount()) << c.name;
    for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(Tag(i), array[i]) << c.name;
  }
}

// Later items move down one place and keep their order. Index 4 with four items is already outside
// and changes nothing. The capacity stays at 4, which the four appends reached one by one.
TEST(PtrArrayTest, RemoveAtClosesTheGapOrDoesNothing) {
  struct Case {
    const char* name;
    uint32_t index;
    std::vector<uintptr_t> left;
  } cases[] = {
      {"first", 0, {1, 2, 3}}, {"middle", 2, {0, 1, 3}}, {"last", 3, {0, 1, 2}}, {"at count", 4, {0, 1, 2, 3}},
      {"far past", 100, {0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    ql::CPtrArray array;
    for (uintptr_t i = 0; i < 4; ++i) array.Add(Tag(i));
    array.RemoveAt(c.index);
    ASSERT_EQ(c.left.size(), array.GetCount()) << c.name;
    for (uint32_t i = 0; i < array.GetCount(); ++i) EXPECT_EQ(Tag(c.left[i]), array[i]) << c.name << " at " << i;
    EXPECT_EQ(4u, array.GetCapacity()) << c.name;
  }
}

// Blocks go back to the size class they came from: one slot per pointer.
TEST(PtrArrayTest, StorageReturnsToItsPoolSizeClass) {
  ql::CSmallBlockAllocator& pool = ql::GetSmallBlockAllocator();
  ql::CFixedSizePool& fiveSlots = pool.GetPool(pool.GetPoolIndex(5 * sizeof(void*)));
  ql::CFixedSizePool& sixSlots = pool.GetPool(pool.GetPoolIndex(6 * sizeof(void*)));
  ql::CPtrArray array;
  for (uintptr_t i = 0; i < 5; ++i) array.Add(Tag(i));
  ASSERT_EQ(5u, array.GetCapacity());
  // Read after the fifth append, because growing from 4 to 5 takes a block of this same size.
  uint32_t fiveFree = fiveSlots.GetFreeBlockCount();
  array.Add(Tag(5));  // grows 5 -> 6: the 5-slot block is released
  EXPECT_EQ(fiveFree + 1, fiveSlots.GetFreeBlockCount());
  // Read after the sixth append has taken its block, so that only the release below changes the
  // number.
  uint32_t sixFree = sixSlots.GetFreeBlockCount();
  array.FreeStorage();
  EXPECT_EQ(sixFree + 1, sixSlots.GetFreeBlockCount());
  EXPECT_EQ(0u, array.GetCount());
  EXPECT_EQ(0u, array.GetCapacity());
  EXPECT_EQ(nullptr, array.GetItems());
  EXPECT_EQ(0, array.Add(Tag(9)));  // usable again after release
}

TEST(PtrArrayTest, MoveLeavesTheSourceEmpty) {
  ql::CPtrArray a;
  a.Add(Tag(1));
  a.Add(Tag(2));
  ql::CPtrArray b(std::move(a));
  EXPECT_EQ(0u, a.GetCount());
  // The source must give up its pointer, or both destructors would release the same block.
  EXPECT_EQ(nullptr, a.GetItems());
  ASSERT_EQ(2u, b.GetCount());
  EXPECT_EQ(Tag(2), b[1]);
}

// The result is the number stored with the alias, not its index: "small" is at 1 and gives 7. The
// second "MAIN FONT" is kept but never reached. A string added without an alias number gives -1,
// just like a missing one.
TEST(OwnedStringArrayTest, FindAliasIgnoresCaseAndTakesTheFirst) {
  ql::COwnedStringArray aliases;
  aliases.AddAlias("Main Font", 4);
  aliases.AddAlias("small", 7);
  aliases.AddAlias("MAIN FONT", 9);
  aliases.AddString("plain");
  struct Case {
    const char* text;
    int32_t expected;
  } cases[] = {{"main font", 4}, {"SMALL", 7}, {"plain", -1}, {"missing", -1}, {"", -1}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, aliases.FindAlias(c.text)) << c.text;
  EXPECT_EQ(4u, aliases.GetCount());
  EXPECT_STREQ("small", aliases.GetString(1).GetText());
  aliases.Clear();  // records destroyed (the leak checker sees any left behind)
  EXPECT_EQ(0u, aliases.GetCount());
  EXPECT_EQ(-1, aliases.FindAlias("small"));
}

}  // namespace
