// The string-pair list (items, data, values, removal, searches) and the lists
// over constant tables (names, aliases, hints, file-name parts).
#include <gtest/gtest.h>

#include <cstdint>

#include "core/SmallBlockAllocator.h"
#include "core/StaticNameList.h"
#include "core/StringPairList.h"

namespace {

// Exercises a list that keeps a value, a data field and an enabled flag with each name, and
// read-only lists laid over constant record tables. Each way of adding an item returns its index,
// which the later calls use. Searches try the hinted item, then the first match from the start,
// then the file-name part; the tables can also match aliases. Indexes outside a list give null
// names or empty values, or change nothing.
TEST(StringPairListTest, ItemsStartEnabledWithEmptyValueAndGivenData) {
  ql::CStringPairList list;
  EXPECT_EQ(0, list.AddNameText("Normal"));
  EXPECT_EQ(1, list.AddWithData("Transparent Mask", 42));
  EXPECT_EQ(2, list.AddName(ql::CTextString("Blend")));
  ASSERT_EQ(3, list.GetCount());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(list.IsItemEnabled(i));
    EXPECT_TRUE(list.GetValue(i).IsEmpty());
  }
  EXPECT_EQ(0, list.GetItemData(0));
  EXPECT_EQ(42, list.GetItemData(1));
  EXPECT_STREQ("Transparent Mask", list.GetName(1));
  EXPECT_EQ(nullptr, list.GetName(3)) << "past the count";
  EXPECT_EQ(nullptr, list.GetName(-1));
  list.SetItemEnabled(1, false);
  EXPECT_FALSE(list.IsItemEnabled(1));
}

// The data field holds a whole pointer on both builds (the blit-type registry keeps objects there).
TEST(StringPairListTest, DataKeepsPointersAndFindByDataTakesTheFirst) {
  // Only the addresses matter, as distinct data values. The third is never added, so that
  // searching for it must fail.
  static int objects[3];
  ql::CStringPairList list;
  list.AddWithData("a", reinterpret_cast<intptr_t>(&objects[0]));
  list.AddWithData("b", reinterpret_cast<intptr_t>(&objects[1]));
  list.AddWithData("c", reinterpret_cast<intptr_t>(&objects[1]));
  list.AddWithData("d", -1);
  EXPECT_EQ(&objects[1], reinterpret_cast<int*>(list.GetItemData(2)));
  EXPECT_EQ(1, list.FindByData(reinterpret_cast<intptr_t>(&objects[1])));
  EXPECT_EQ(0, list.FindByData(reinterpret_cast<intptr_t>(&objects[0])));
  // -1 is ordinary data here and is found at index 3, whereas the -1 expected below is the answer
  // for data that no item holds.
  EXPECT_EQ(3, list.FindByData(-1));
  EXPECT_EQ(-1, list.FindByData(reinterpret_cast<intptr_t>(&objects[2])));
}

TEST(StringPairListTest, SetValueSharesTheGivenString) {
  ql::CStringPairList list;
  list.AddNameText("key");
  ql::CTextString value("the value");
  list.SetValue(0, value);
  EXPECT_TRUE(list.GetValue(0).SharesRepWith(value));
  EXPECT_STREQ("the value", list.GetValue(0).GetText());
  list.SetValue(5, value);  // outside the list: nothing
  EXPECT_TRUE(list.GetValue(5).IsEmpty());
}

TEST(StringPairListTest, RemoveAtSwapAndRemoveAll) {
  ql::CStringPairList list;
  for (const char* name : {"zero", "one", "two", "three"}) list.AddNameText(name);
  list.RemoveAt(1);
  // Removing "one" left three items, so index 3 has just become the first one outside.
  list.RemoveAt(3);  // at the count: nothing
  list.RemoveAt(-1);
  ASSERT_EQ(3, list.GetCount());
  EXPECT_STREQ("zero", list.GetName(0));
  EXPECT_STREQ("two", list.GetName(1));
  EXPECT_STREQ("three", list.GetName(2));
  list.SwapItems(0, 2);
  EXPECT_STREQ("three", list.GetName(0));
  EXPECT_STREQ("zero", list.GetName(2));
  list.RemoveAll();
  EXPECT_EQ(0, list.GetCount());
  EXPECT_EQ(0, list.AddNameText("again"));
}

// Hint 3 holds "DUP" and is taken, although "Dup" at 2 comes first. Hint 0 holds another name and
// hint 9 is out of range, so both fall back on 2. "other/ok" is reduced to "ok" and matches
// "Buttons/OK".
TEST(StringPairListTest, FindByHintThenFirstThenFileNamePart) {
  ql::CStringPairList list;
  for (const char* name : {"Buttons/OK", "menus/title", "Dup", "DUP"}) list.AddNameText(name);
  struct Case {
    const char* name;
    int hint;
    int expected;
  } cases[] = {{"dup", 3, 3}, {"dup", -1, 2}, {"dup", 0, 2}, {"Title", -1, 1}, {"other/ok", -1, 0},
               {"Buttons", -1, -1}, {"dup", 9, 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(c.expected, list.FindNameText(c.name, c.hint)) << c.name;
    EXPECT_EQ(c.expected, list.FindName(ql::CTextString(c.name), c.hint)) << c.name;
  }
}

// Named items are looked up by text on the per-frame path: a direct hit takes
// no block from the pool (only the file-name fallback makes a string).
TEST(StringPairListTest, FindByTextHitsTakeNoPoolBlock) {
  ql::CStringPairList list;
  for (const char* name : {"Normal", "Transparent Mask", "Blend Black Bias"}) list.AddNameText(name);
  // Read after the items are added, since adding them may take blocks. The first search below
  // scans from the start and the second hits its hint, so both direct paths are covered.
  const uint64_t before = ql::GetPoolAllocCount();
  EXPECT_EQ(1, list.FindNameText("transparent mask", -1));
  EXPECT_EQ(2, list.FindNameText("Blend Black Bias", 2));
  EXPECT_EQ(before, ql::GetPoolAllocCount());
}

// ---------------------------------------------------------------- constant tables

const ql::EnumNameRecord kJustify[] = {
    {0, "Justify Left", "Left"}, {1, "Justify Center", nullptr}, {2, "Justify Right", "Right"}, {3, nullptr, "x"},
    {4, "Never Counted", nullptr}};

// The record at index 3 has no name and ends the table, so the count is 3. Its alias "x" and the
// record after it are never reached, and index 3 is treated as outside.
TEST(StaticNameListTest, EnumTableCountsToTheFirstNullName) {
  ql::CEnumNameTable table(kJustify);
  EXPECT_EQ(3, table.GetCount());
  EXPECT_STREQ("Justify Center", table.GetName(1));
  EXPECT_EQ(nullptr, table.GetName(3));
  EXPECT_TRUE(table.GetNameString(3).IsEmpty());
  EXPECT_EQ(2, table.GetRecord(2).value);
}

// "Right" is no full name but is the alias of record 2, and aliases ignore case as names do.
// "Forms/Justify Center" matches once its folder part is dropped.
TEST(StaticNameListTest, FindsByHintNameAliasAndFileNamePart) {
  ql::CEnumNameTable table(kJustify);
  struct Case {
    const char* name;
    int hint;
    int expected;
  } cases[] = {
      {"justify right", -1, 2}, {"JUSTIFY LEFT", 2, 0}, {"Right", -1, 2}, {"left", -1, 0},
      {"x", -1, -1},            // alias of the terminating record is not part of the table
      {"Never Counted", -1, -1}, {"Forms/Justify Center", -1, 1}, {"Justify Center", 1, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(c.expected, table.FindNameText(c.name, c.hint)) << c.name;
  EXPECT_EQ(-1, table.FindName(ql::CTextString("Justify Left"), -1)) << "only the text form searches";
}

// A table of another layout: names at the second field of four-pointer records, no aliases.
struct WideRecord {
  const void* a;
  const char* name;
  const char* alias;
  const void* b;
};
// The last record ends the table through its null name, since no count is passed to the list.
const WideRecord kWide[] = {{nullptr, "first", "one", nullptr}, {nullptr, "second", "two", nullptr},
                            {nullptr, nullptr, nullptr, nullptr}};

TEST(StaticNameListTest, AnyRecordStrideWithoutAliases) {
  // The first argument is the address of the first name, and the second is the distance in bytes
  // to the next, so the names may sit at any offset in a record. The null last argument turns
  // alias matching off, so "two" is not found although the record holds it.
  ql::CStaticNameList list(&kWide[0].name, sizeof(WideRecord), kWide, nullptr);
  EXPECT_EQ(2, list.GetCount());
  EXPECT_STREQ("second", list.GetName(1));
  EXPECT_EQ(1, list.FindNameText("SECOND", -1));
  EXPECT_EQ(-1, list.FindNameText("two", -1)) << "no alias field given";
}

}  // namespace
