// Windows pointer checks on pages of every kind, made here with the virtual
// memory calls (the fixture; the product reaches them through platform/).
#ifdef _WIN32
#include <windows.h>

#include <gtest/gtest.h>

#include "platform/Platform.h"

namespace {

// A guard page, a read-only page and a reserved page after a read-write one.
// The checks read the page tables only: the guard page stays a guard page (a
// probing read would have consumed it, as it would another thread's stack guard).
TEST(PointerCheckTest, GuardReadOnlyAndReservedPagesAreBadAndUntouched) {
  SYSTEM_INFO system;
  GetSystemInfo(&system);
  const size_t page = system.dwPageSize;
  char* block = static_cast<char*>(VirtualAlloc(nullptr, 4 * page, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(nullptr, block);
  ASSERT_NE(nullptr, VirtualAlloc(block, 3 * page, MEM_COMMIT, PAGE_READWRITE));
  DWORD previous;
  ASSERT_TRUE(VirtualProtect(block + page, page, PAGE_READWRITE | PAGE_GUARD, &previous));
  ASSERT_TRUE(VirtualProtect(block + 2 * page, page, PAGE_READONLY, &previous));
  struct Case {
    size_t offset, bytes;
    bool badRead, badWrite;
  };
  const Case cases[] = {
      {0, page, false, false},          {0, page + 1, true, true},           {page + 10, 1, true, true},
      {2 * page, page, false, true},    {2 * page + 5, 1, false, true},      {3 * page, 1, true, true},
      {2 * page, page + 1, true, true}, {page - 1, 2, true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.badRead, qlp::IsBadReadPointer(block + c.offset, c.bytes)) << c.offset << "+" << c.bytes;
    EXPECT_EQ(c.badWrite, qlp::IsBadWritePointer(block + c.offset, c.bytes)) << c.offset << "+" << c.bytes;
  }
  MEMORY_BASIC_INFORMATION info;
  ASSERT_EQ(sizeof info, VirtualQuery(block + page, &info, sizeof info));
  EXPECT_NE(0u, info.Protect & PAGE_GUARD);
  VirtualFree(block, 0, MEM_RELEASE);
}

}  // namespace
#endif
