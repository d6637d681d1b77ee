// Named-list searches (linear, binary with the "!" probe, file-name part
// fall-back), list ids, and the fatal not-found and duplicate-name reports.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/DataSourceName.h"
#include "core/NamedList.h"
#include "tests/lists/ListTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

using qltest::VectorNameList;

// Sorted in the lists' case-insensitive order ("!" sorts before letters, "_" after).
const std::vector<std::string> kSorted = {"!first", "Alpha", "beta", "Buttons/OK", "delta", "Gamma",
                                          "menus/title", "omega", "zeta_"};

// A hint may change the number of probes but not the result: "Beta" with hint 5 is still found at
// 2. The absent names cover both ends of the order, since "absent" sorts before "Alpha" and "zz"
// after "zeta_". "!" shows that a mere prefix of "!first" is no match.
TEST(NamedListSearchTest, BinarySearchFindsEveryNameInAnyCase) {
  struct Case {
    const char* name;
    int hint;
    int expected;
  } cases[] = {
      {"!first", -1, 0}, {"ALPHA", -1, 1},     {"Beta", 5, 2},  {"buttons/ok", -1, 3}, {"Delta", 0, 4},
      {"gamma", 8, 5},   {"MENUS/TITLE", 2, 6}, {"omega", -1, 7}, {"ZETA_", -1, 8},     {"absent", -1, -1},
      {"zz", -1, -1},    {"!", -1, -1},        {"", -1, -1},
  };
  for (const Case& c : cases) {
    VectorNameList list(kSorted, true);
    EXPECT_EQ(c.expected, list.BinarySearchText(c.name, c.hint)) << "text " << c.name;
    EXPECT_EQ(c.expected, list.BinarySearch(ql::CTextString(c.name), c.hint)) << "string " << c.name;
  }
}

// Every name read is logged in probes, so its first element is where the search began. Without a
// hint, nine names start at the middle index 4. A name starting with "!" begins at 0 even when a
// hint is given and even when it is absent, as "!zzz" with hint 4 shows.
TEST(NamedListSearchTest, FirstProbeIsBangIndexZeroElseHintElseMiddle) {
  struct Case {
    const char* name;
    int hint;
    int firstProbe;
  } cases[] = {
      {"!first", -1, 0}, {"!first", 6, 0}, {"!zzz", 4, 0}, {"omega", -1, 4}, {"omega", 7, 7}, {"Alpha", 2, 2},
  };
  for (const Case& c : cases) {
    VectorNameList text(kSorted, true);
    text.BinarySearchText(c.name, c.hint);
    ASSERT_FALSE(text.probes.empty());
    EXPECT_EQ(c.firstProbe, text.probes.front()) << "text " << c.name << " hint " << c.hint;
    // A fresh list is needed for the second form, because probes would otherwise still start with
    // the first search's reads.
    VectorNameList string(kSorted, true);
    string.BinarySearch(ql::CTextString(c.name), c.hint);
    ASSERT_FALSE(string.probes.empty());
    EXPECT_EQ(c.firstProbe, string.probes.front()) << "string " << c.name << " hint " << c.hint;
  }
}

// The shortcut for "!" reads index 0, which does not exist here, and names_.at would throw. The
// count therefore has to be checked before the first read.
TEST(NamedListSearchTest, EmptyListProbesNothing) {
  VectorNameList list({}, true);
  EXPECT_EQ(-1, list.BinarySearchText("!x", -1));
  EXPECT_EQ(-1, list.FindNameText("x", -1));
  EXPECT_TRUE(list.probes.empty());
}

// Sorted and unsorted lists both fall back on the file-name part.
TEST(NamedListSearchTest, FileNamePartFallBack) {
  struct Case {
    const char* name;
    int expected;
  } cases[] = {
      {"Title", 6}, {"OK", 3}, {"Other/OK", 3}, {"other\\ok", 3}, {"x/y/TITLE", 6}, {"menus", -1}, {"Buttons", -1},
  };
  // No full name equals "OK", so the parts after the last separator are compared and "Buttons/OK"
  // at 3 matches. In "other\\ok" the backslash separates too, and in "x/y/TITLE" only "TITLE"
  // counts. "menus" and "Buttons" are merely folder parts, so they are not found.
  for (bool sorted : {true, false}) {
    for (const Case& c : cases) {
      VectorNameList list(kSorted, sorted);
      EXPECT_EQ(c.expected, list.FindNameText(c.name, -1)) << c.name << (sorted ? " sorted" : " linear");
      EXPECT_EQ(c.expected, list.FindName(ql::CTextString(c.name), -1)) << c.name << (sorted ? " sorted" : " linear");
    }
  }
}

// Hint 3 holds "SAME" and wins over the earlier "Same" at 1. Hint 2 holds "a", so the scan from
// the start returns 1. Hint 99 must be range-checked before it is used, since names_.at would
// throw on it.
TEST(NamedListSearchTest, LinearFindPrefersAMatchingHint) {
  VectorNameList list({"b", "Same", "a", "SAME"});
  struct Case {
    const char* name;
    int hint;
    int expected;
  } cases[] = {{"same", 3, 3}, {"same", 1, 1}, {"same", 2, 1}, {"same", -1, 1}, {"same", 99, 1}, {"A", 0, 2}};
  for (const Case& c : cases) EXPECT_EQ(c.expected, list.FindNameText(c.name, c.hint)) << c.name << " " << c.hint;
}

// An id is given on the first request, not on construction: second is asked first and gets the
// lower id. Asking again uses up no id, so third follows directly at a + 1. The values are
// compared with each other because other lists in the process may already have ids.
TEST(NamedListTest, ListIdsInOrderOfFirstAsk) {
  VectorNameList first({}), second({}), third({});
  int32_t b = second.GetListId();
  int32_t a = first.GetListId();
  EXPECT_EQ(b + 1, a);
  EXPECT_EQ(a, first.GetListId());
  EXPECT_EQ(b, second.GetListId());
  EXPECT_EQ(a + 1, third.GetListId());
}

// VectorNameList overrides only the names, the count and the list and folder names, so these
// answers come from the base class. Adding is refused with -1 and the count stays at 1.
TEST(NamedListTest, DefaultsOfTheInterface) {
  VectorNameList list({"one"});
  EXPECT_TRUE(list.GetValue(0).IsEmpty());
  EXPECT_EQ(-1, list.AddNameText("two"));
  EXPECT_EQ(1, list.GetCount());
  EXPECT_TRUE(list.IsItemEnabled(0));
  EXPECT_TRUE(list.IsItemListed(0));
  EXPECT_FALSE(list.HoldsObjects());
  EXPECT_EQ(nullptr, list.GetObject(0));
  EXPECT_EQ(-1, list.ReservedIndex(0));
  EXPECT_STREQ("one", list.GetDisplayName(0).GetText());
}

// ---------------------------------------------------------------- fatal reports

std::string CaptureFatal(const std::function<void()>& action, std::string* caption) {
  // While this object lives, a fatal report arrives as a thrown FatalError that can be caught, so
  // it must exist before the action runs.
  qltest::FatalCapture capture;
  try {
    action();
  } catch (const qltest::FatalError& e) {
    *caption = e.caption;
    return e.text;
  }
  // Reached only if the action returned normally. The caption is then left as the caller had it,
  // and the test is marked as failed.
  ADD_FAILURE() << "no fatal error";
  return "";
}

// The report as the format texts give it, for one name, source and item list part.
std::string ExpectedReport(const std::string& name, const std::string& where, const std::string& items,
                           const std::string& source) {
  char buffer[4096];
  std::string out;
  std::snprintf(buffer, sizeof buffer,
                "The game is looking for some data or a file but can not find it.  The item we are looking for is \"%s\"",
                name.c_str());
  out += buffer;
  out += where + items;
  // Only this sentence depends on whether there is a source. With an empty source, parts A and B
  // below still appear, with nothing between their quotes.
  if (source.empty()) {
    out += "\r\n\r\nThe item was referenced by an unknown source";
  } else {
    std::snprintf(buffer, sizeof buffer, "\r\n\r\nThe item was referenced by \"%s\"", source.c_str());
    out += buffer;
  }
  out += "\r\n\r\nThis could mean:";
  const char* s = source.c_str();
  const char* n = name.c_str();
  // The result is compared byte for byte, spelling and spacing included, so this text has to
  // change together with the program's own. The arguments alternate source, name, source, name, as
  // the source is the new file that needs the missing one.
  std::snprintf(buffer, sizeof buffer,
                "\r\n\r\n   A) You recently got a new file, some art or a new proram EXE, possible \"%s\", and the new "
                "file requires some other new file, \"%s\", to make them work.  You should be able to get these other "
                "files by doing a get.  It is also possable that someone else did not check these files in yet.  If "
                "doing a get doesn't fix the problem them find out who changed \"%s\" and ask them to add the new "
                "\"%s\" files.",
                s, n, s, n);
  out += buffer;
  out += "\r\n\r\n or";
  // Here the name comes first: the missing item is what was deleted, and the source is what still
  // refers to it.
  std::snprintf(buffer, sizeof buffer,
                "\r\n\r\n   B) You (or someone else) deleted \"%s\" but it is being used by \"%s\".  You need to "
                "un-delete \"%s\" or manually edit the text for \"%s\" to make it no longer reference \"%s\"",
                n, s, n, s, n);
  out += buffer;
  return out;
}

// Gives ItemA, ItemB and so on, one letter per item, which suits counts up to 26; the largest used
// here is 12, ending at ItemL.
std::vector<std::string> Numbered(int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) names.push_back("Item" + std::string(1, char('A' + i)));
  return names;
}

// The caller states how many items are shown and whether dots follow, so the limit is spelled out
// in the test table instead of being computed here. An empty list has its own sentence, which ends
// in a space.
std::string ItemsPart(const std::string& name, int count, int shown, bool more) {
  if (count == 0) return "\r\n\r\n***List contains no items*** ";
  std::string out = "\r\n\r\nThat list does contain the following items but \"" + name + "\" is missing:";
  for (int i = 0; i < shown; ++i) out += "\r\n " + std::to_string(i) + ") Item" + std::string(1, char('A' + i));
  if (more) out += "\r\n ...";
  return out;
}

// The folder is left out when it is empty or equals the list name in any case, as with "Frames"
// and "FRAMES". At most ten items are listed: ten print without dots, while twelve print ItemA to
// ItemJ and then "...".
TEST(NamedListReportTest, NotFoundReportByteForByte) {
  struct Case {
    const char* label;
    int items;
    const char* listName;
    const char* folder;
    const char* source;
    std::string where;
    int shown;
    bool more;
  } cases[] = {
      {"list and other folder", 2, "Frames", "Resources", "Forms/Main.guiform.txt",
       " which should be in the \"Frames\" list located in the \"Resources\" folder", 2, false},
      {"folder same as list", 1, "Frames", "FRAMES", "a.txt", " which should be in the \"Frames\" list", 1, false},
      {"list, empty folder", 3, "Fonts", "", "a.txt", " which should be in the \"Fonts\" list", 3, false},
      {"folder only", 1, "", "Skins", "a.txt", " which should be in the \"Skins\" folder", 1, false},
      {"neither", 1, "", nullptr, "a.txt", "", 1, false},
      {"empty list", 0, "Fonts", nullptr, "a.txt", " which should be in the \"Fonts\" list", 0, false},
      {"ten items", 10, "", nullptr, "a.txt", "", 10, false},
      {"twelve items", 12, "", nullptr, "a.txt", "", 10, true},
      {"unknown source", 1, "", nullptr, "", "", 1, false},
  };
  for (const Case& c : cases) {
    VectorNameList list(Numbered(c.items));
    list.listName = c.listName;
    list.folder = c.folder;
    // The report takes its source from the current data source name, so this scope has to be alive
    // when the search fails.
    ql::CDataSourceNameScope source(c.source);
    std::string caption;
    std::string text = CaptureFatal([&] { list.FindNameTextOrDie("Missing", -1); }, &caption);
    EXPECT_EQ("Fatal Not Found Error", caption) << c.label;
    EXPECT_EQ(ExpectedReport("Missing", c.where, ItemsPart("Missing", c.items, c.shown, c.more), c.source), text)
        << c.label;
  }
}

TEST(NamedListReportTest, StringFormReportsTheSameAndFoundNamesDoNotDie) {
  VectorNameList list({"ItemA"});
  ql::CDataSourceNameScope source("Data/Menu.txt");
  // The expected text starts in the middle of the report's first sentence. The list has neither
  // name nor folder, so the items follow the searched name directly.
  EXPECT_FATAL(list.FindNameOrDie(ql::CTextString("Gone"), -1), "Fatal Not Found Error",
               "The item we are looking for is \"Gone\"\r\n\r\nThat list does contain the following items but \"Gone\" "
               "is missing:\r\n 0) ItemA\r\n\r\nThe item was referenced by \"Data/Menu.txt\"");
  // The searches below must not report. If one did, the FatalError would escape and fail the test.
  // "Other/ItemA" succeeds only through its file-name part.
  qltest::FatalCapture capture;
  EXPECT_EQ(0, list.FindNameTextOrDie("itema", -1));
  EXPECT_EQ(0, list.FindNameOrDie(ql::CTextString("Other/ItemA"), -1));
}

// Only file-name parts are compared, so "a/one" and "a/two" may share a folder. In the third case
// both "two" and "one" occur twice, and the report names p/one and r/one, so the pair whose first
// member comes earliest is the one reported. That case also shows that a folder without a list
// name adds no location.
TEST(NamedListReportTest, DuplicateFileNamePartsAreFatal) {
  struct Case {
    std::vector<std::string> names;
    const char* listName;
    const char* folder;
    const char* expected;  // null: no report
  } cases[] = {
      {{"a/OK", "b/Cancel", "c/ok"}, "Sequences", "Resources",
       "Found two items with the same name.\r\n\r\na/OK\r\nc/ok\r\n\r\nThe problem is in the \"Sequences\" list "
       "located in the \"Resources\" folder"},
      {{"x", "y\\X"}, "Sequences", "sequences",
       "Found two items with the same name.\r\n\r\nx\r\ny\\X\r\n\r\nThe problem is in the \"Sequences\" list"},
      {{"p/one", "q/two", "p/two", "r/one"}, "", "Resources", "Found two items with the same name.\r\n\r\np/one\r\nr/one"},
      {{"a/one", "a/two", "b/three"}, "Sequences", nullptr, nullptr},
      {{}, "", nullptr, nullptr},
  };
  for (const Case& c : cases) {
    VectorNameList list(c.names);
    list.listName = c.listName;
    list.folder = c.folder;
    if (!c.expected) {
      qltest::FatalCapture capture;
      EXPECT_NO_THROW(list.CheckForDuplicateNames());
      continue;
    }
    std::string caption;
    std::string text = CaptureFatal([&] { list.CheckForDuplicateNames(); }, &caption);
    EXPECT_EQ("Fatal Error", caption);
    EXPECT_EQ(c.expected, text);
  }
}

// A scope sets the current source name while it lives and puts the previous one back when it ends.
// One built without a name keeps the current name, and AppendPart adds a colon and a part, so
// "Controls" and "Font" extend the file name until the nested scope closes.
TEST(DataSourceNameTest, ScopeSetsAppendsAndRestores) {
  // Every test restores what it sets, so the start-up name is still in place.
  const std::string before = ql::CurrentDataSourceName().GetText();
  EXPECT_EQ("Program.EXE", before);
  {
    ql::CDataSourceNameScope file("Forms/Main.guiform.txt");
    {
      ql::CDataSourceNameScope nested;
      nested.AppendPart("Controls");
      nested.AppendPart("Font");
      EXPECT_STREQ("Forms/Main.guiform.txt:Controls:Font", ql::CurrentDataSourceName().GetText());
    }
    EXPECT_STREQ("Forms/Main.guiform.txt", ql::CurrentDataSourceName().GetText());
    qltest::FatalCapture capture;
    VectorNameList list({});
    try {
      // The scope is inside the try block, so the thrown report destroys it before the handler
      // runs. The outer name must therefore be back by the check below.
      ql::CDataSourceNameScope inner("Other.txt");
      list.FindNameTextOrDie("x", -1);
    } catch (const qltest::FatalError&) {
    }
    EXPECT_STREQ("Forms/Main.guiform.txt", ql::CurrentDataSourceName().GetText()) << "restored while unwinding";
  }
  EXPECT_EQ(before, ql::CurrentDataSourceName().GetText());
}

}  // namespace
