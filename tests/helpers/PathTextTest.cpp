// Path text functions on caller buffers: both separators recognised, "/"
// written, and results that do not fit refused rather than cut.
#include <cstring>
#include <string>

#include "core/PlatformHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

// Runs tables of paths through the path functions and compares the text, the returned pointers and
// the success results. Functions that edit in place get each case copied into a local array first,
// because string literals must not be written to. ReplaceExtension and JoinPath exist in a buffer
// form and a std::string form, and both are held to the same expected text so that they cannot
// drift apart.
struct TextCase {
  const char* input;
  const char* expected;
};

TEST(PathText, FileNamePart) {
  const TextCase cases[] = {
      {"a/b/c.txt", "c.txt"}, {"a\\b\\c", "c"}, {"a/b\\c", "c"}, {"a\\b/c", "c"},
      {"name", "name"},       {"dir/", ""},     {"", ""},       {"/root.txt", "root.txt"},
  };
  for (const TextCase& c : cases) EXPECT_STREQ(c.expected, ql::GetFileNamePart(c.input)) << c.input;
  // A null path gives this fixed text instead of a null pointer, so its exact wording is part of
  // the contract.
  EXPECT_STREQ("In Path Name Null!", ql::GetFileNamePart(static_cast<const char*>(nullptr)));
}

TEST(PathText, FindExtension) {
  const TextCase cases[] = {
      {"a/b.c.txt", ".txt"}, {"dir.x/file", ""}, {"dir.x\\file", ""}, {"noext", ""},
      {"a/.hidden", ".hidden"}, {"trailing.", "."}, {"x.Frame", ".Frame"},
  };
  for (const TextCase& c : cases) {
    const char* extension = ql::FindExtension(c.input);
    EXPECT_STREQ(c.expected, extension) << c.input;
    // The result must point into the input itself: "a/b.c.txt" has 9 characters, less 4 for ".txt"
    // gives offset 5, the last dot. With no extension it points at the terminating 0.
    EXPECT_EQ(c.input + std::strlen(c.input) - std::strlen(c.expected), extension) << c.input;
  }
}

TEST(PathText, ReplaceExtension) {
  struct Case {
    const char* path;
    const char* extension;
    const char* expected;
  };
  const Case cases[] = {
      {"a/b.txt", ".frm", "a/b.frm"},
      {"dir.x/file", ".txt", "dir.x/file.txt"},
      {"a/b.txt", "", "a/b"},
      {"QLT1A.tmp", ".txt", "QLT1A.txt"},
  };
  for (const Case& c : cases) {
    char buffer[64];
    std::strcpy(buffer, c.path);
    EXPECT_TRUE(ql::ReplaceExtension(buffer, sizeof buffer, c.extension)) << c.path;
    EXPECT_STREQ(c.expected, buffer) << c.path;
    std::string text = c.path;
    ql::ReplaceExtension(&text, c.extension);
    EXPECT_EQ(c.expected, text);
  }
  char small[9] = "a/b.tx";
  EXPECT_FALSE(ql::ReplaceExtension(small, sizeof small, ".frame"));  // 9 characters and the 0
  EXPECT_STREQ("a/b.tx", small);
  // Three characters before the dot, five of extension and the 0 fill the nine bytes exactly.
  EXPECT_TRUE(ql::ReplaceExtension(small, sizeof small, ".fram"));
  EXPECT_STREQ("a/b.fram", small);
}

TEST(PathText, CutAndStrip) {
  char path[] = "a/b\\c.txt";
  char* cut = ql::CutFileNamePart(path);
  EXPECT_STREQ("a/b\\", path);
  // The returned pointer is where the text now ends, just after the kept separator.
  EXPECT_EQ(path + 4, cut);

  // One call removes one separator, so "a//" keeps a slash and "/" becomes empty.
  const TextCase strip[] = {{"a/b/", "a/b"}, {"a\\", "a"}, {"a//", "a/"}, {"a", "a"}, {"", ""}, {"/", ""}};
  for (const TextCase& c : strip) {
    char buffer[16];
    std::strcpy(buffer, c.input);
    ql::StripTrailingSlash(buffer);
    EXPECT_STREQ(c.expected, buffer) << c.input;
  }
}

TEST(PathText, AppendAndJoin) {
  struct Case {
    const char* folder;
    const char* name;
    const char* expected;
  };
  // A slash is added only after a folder that is not empty and does not already end in a
  // separator. An empty name still gets one: "a" and "" give "a/".
  const Case cases[] = {
      {"", "x", "x"}, {"a", "x", "a/x"}, {"a/", "x", "a/x"}, {"a\\", "x", "a\\x"}, {"dir", "*.*", "dir/*.*"}, {"a", "", "a/"},
  };
  for (const Case& c : cases) {
    char buffer[32];
    std::strcpy(buffer, c.folder);
    EXPECT_TRUE(ql::AppendPathComponent(buffer, sizeof buffer, c.name));
    EXPECT_STREQ(c.expected, buffer) << c.folder << " + " << c.name;
    char joined[32];
    EXPECT_TRUE(ql::JoinPath(joined, sizeof joined, c.folder, c.name));
    EXPECT_STREQ(c.expected, joined);
    EXPECT_EQ(c.expected, ql::JoinPath(c.folder, c.name));
  }
  char exact[6] = "abc";
  EXPECT_FALSE(ql::AppendPathComponent(exact, sizeof exact, "de"));  // "abc/de" needs 7 bytes
  EXPECT_STREQ("abc", exact);
  EXPECT_TRUE(ql::AppendPathComponent(exact, sizeof exact, "d"));
  EXPECT_STREQ("abc/d", exact);
  char joined[4];
  // "ab/c" and its 0 need 5 bytes, one more than there are.
  EXPECT_FALSE(ql::JoinPath(joined, sizeof joined, "ab", "c"));
}

}  // namespace
