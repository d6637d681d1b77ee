// Wildcard matching and find-first/next listings: one table of patterns, run on
// both builds so that disk scans list the same names everywhere.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

// One pattern and name with the expected answer; the pattern has to cover the whole name, not just
// a part of it.
struct WildcardCase {
  const char* pattern;
  const char* name;
  bool matches;
};

// Near misses stand beside the matches. "*.txt" refuses "txt" because the dot must be there, while
// "*.*" and "name.*" accept names with no dot at all. "*a*b*" needs the letters in that order, so
// "xxbxxaxx" fails.
const WildcardCase kWildcardCases[] = {
    {"*", "anything.txt", true},
    {"*", "noext", true},
    {"*.*", "noext", true},  // "*.*" is every name
    {"*.*", "a.b.c", true},
    {"*.*", ".hidden", true},
    {"*.txt", "readme.txt", true},
    {"*.txt", "README.TXT", true},  // ASCII case folded
    {"*.TXT", "readme.txt", true},
    {"*.txt", "readme.txt.bak", false},
    {"*.txt", "readme.txtx", false},
    {"*.txt", "txt", false},
    {"*.", "noext", true},  // trailing dot: names without a dot
    {"*.", "has.ext", false},
    {"name.", "name", true},
    {"name.", "name.txt", false},
    {"name.*", "name", true},  // an absent extension counts for ".*"
    {"name.*", "name.txt", true},
    {"name.*", "names", false},
    {"?", "a", true},
    {"?", "ab", false},
    {"?", "", false},
    {"a?c", "abc", true},
    {"a?c", "ac", false},  // "?" is exactly one character
    {"a*c", "ac", true},
    {"a*c", "abbbc", true},
    {"a*c", "abbbcd", false},
    {"*a*b*", "xxaxxbxx", true},
    {"*a*b*", "xxbxxaxx", false},
    {"-*", "-Sub", true},
    {"-*", "Sub-", false},
    {"Ludora*.ZIP", "ludora_extra.zip", true},
    {"Ludora*.ZIP", "ludora.zip.old", false},
    {"exact.dat", "EXACT.DAT", true},
    {"exact.dat", "exact.da", false},
    {"*~*", "file~1.txt", true},
    {"[ab]", "a", false},  // brackets are plain characters
    {"[ab]", "[AB]", true},
    {"", "a", false},
};

TEST(WildcardMatchTest, MatchesAsWindowsFindDoes) {
  for (const auto& c : kWildcardCases)
    EXPECT_EQ(c.matches, qlp::WildcardMatch(c.pattern, c.name)) << "pattern \"" << c.pattern << "\" name \"" << c.name << "\"";
}

// The second pattern can't match, as the name has no "b". A matcher that tried every way of
// placing the seven "a"s among 2000 letters would face more than 10^19 of them, so this also
// guards against a search that practically never ends.
TEST(WildcardMatchTest, LongNamesWithManyStarsStayCorrect) {
  const std::string name(2000, 'a');
  EXPECT_TRUE(qlp::WildcardMatch("*a*a*a*a*a*a*a*a*", name.c_str()));
  EXPECT_FALSE(qlp::WildcardMatch("*a*a*a*a*a*a*a*b*", name.c_str()));
}

class FindEntriesTest : public ::testing::Test {
 protected:
  // Five files and one folder, six entries in all. The folder is named "sub.txt" so that it also
  // matches "*.txt" and shows that listings don't filter by kind.
  void SetUp() override {
    for (const char* name : {"beta.txt", "Alpha.TXT", "gamma.dat", "noext", "delta.txt.bak"}) folder_.WriteFile(name, "x");
    ASSERT_TRUE(qlp::CreateFolder(folder_.Join("sub.txt").c_str()));
  }
  // Gives the names in the order FindEntries returned them, with "/" added to folders, so one
  // comparison checks names, order and kind.
  std::vector<std::string> Names(const std::string& pattern) {
    std::vector<qlp::FolderEntry> entries;
    qlp::FindEntries(pattern.c_str(), &entries);
    std::vector<std::string> names;
    for (const auto& e : entries) names.push_back(e.name + (e.folder ? "/" : ""));
    return names;
  }
  qltest::TempFolder folder_;
};

TEST_F(FindEntriesTest, FiltersAndSortsInByteOrder) {
  using Names_ = std::vector<std::string>;
  // "delta.txt.bak" is missing because the pattern must reach the end of the name.
  EXPECT_EQ((Names_{"Alpha.TXT", "beta.txt", "sub.txt/"}), Names(folder_.Join("*.txt")));
  EXPECT_EQ((Names_{"noext"}), Names(folder_.Join("*.")));
  EXPECT_EQ(6u, Names(folder_.Join("*.*")).size());
  // The name comes back in the case it has on disk, not in the pattern's.
  EXPECT_EQ((Names_{"gamma.dat"}), Names(folder_.Path() + "\\GAMMA.DAT"));  // "\" separates too
}

// A folder without a match and a folder that doesn't exist give the same answer, so a caller can't
// tell them apart by the result.
TEST_F(FindEntriesTest, FalseWhenNothingMatchesOrFolderMissing) {
  std::vector<qlp::FolderEntry> entries;
  EXPECT_FALSE(qlp::FindEntries(folder_.Join("*.none").c_str(), &entries));
  EXPECT_TRUE(entries.empty());
  EXPECT_FALSE(qlp::FindEntries(folder_.Join("missing/*").c_str(), &entries));
  EXPECT_FALSE(qlp::ListFolder(folder_.Join("missing").c_str(), &entries));
}

TEST_F(FindEntriesTest, ListFolderGivesKindSizeAndNoDotEntries) {
  folder_.WriteFile("sized.bin", std::string(1234, 'z'));
  std::vector<qlp::FolderEntry> entries;
  // The path ends in a separator on purpose; it must be accepted like one without.
  ASSERT_TRUE(qlp::ListFolder((folder_.Path() + "/").c_str(), &entries));
  // The six entries from SetUp and "sized.bin".
  EXPECT_EQ(7u, entries.size());
  for (const auto& e : entries) {
    EXPECT_NE(".", e.name);
    EXPECT_NE("..", e.name);
    if (e.name == "sized.bin") {
      EXPECT_EQ(1234u, e.size);
    }
    // Compares both ways: "sub.txt" must be marked as a folder, and no other entry may be.
    EXPECT_EQ(e.name == "sub.txt", e.folder) << e.name;
  }
}

}  // namespace
