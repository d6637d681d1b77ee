// Tests of the string operations: substrings, searching, replacing (ReplaceAll
// never re-scans what it inserted), trimming, path and cache-path builders,
// number placeholders and the plain 8-bit text helpers.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/SmallBlockAllocator.h"
#include "core/TextString.h"
#include "tests/strings/StringTestHelpers.h"

namespace {

using ql::CTextString;
using ql::GetPoolAllocBytes;
using stringtest::Codes;
using stringtest::Narrow;
using stringtest::Wide;

// Tail takes the number of characters to skip, not to keep: Tail(0) is the whole text and Tail(6)
// of six characters is empty. Counts and starts past the end are cut to what exists.
TEST(TextStringOpsSubstrings, LeftMidTail) {
  CTextString s("abcdef");
  struct Case {
    CTextString result;
    const char* expected;
  } cases[] = {
      {s.Left(2), "ab"},    {s.Left(99), "abcdef"}, {s.Left(0), ""},     {s.Mid(2, 3), "cde"},
      {s.Mid(4, 9), "ef"},  {s.Mid(6, 1), ""},      {s.Mid(9, 1), ""},   {s.Tail(3), "def"},
      {s.Tail(6), ""},      {s.Tail(0), "abcdef"},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(c.expected, c.result.GetText());
  CTextString w = Wide(u"a\u03A9bc");
  EXPECT_EQ(Codes(u"\u03A9b"), Codes(w.Mid(1, 2)));
  // The tail "bc" has no code above 255, yet a substring keeps the width of its source.
  EXPECT_TRUE(w.Tail(2).IsWide());
}

TEST(TextStringOpsSearch, FindCharAndCounts) {
  CTextString s("a.b.c\nd\n");
  // The start position itself is examined in both directions, so a backward search from 3 finds
  // the dot at 3. A backward start at the length, 8 here, finds nothing rather than moving to the
  // last character. The low byte of 0x12E is the code of ".", so comparing only eight bits would
  // wrongly report index 1.
  struct Case {
    int code, start;
    bool forward;
    int expected;
  } cases[] = {
      {'.', 0, true, 1},  {'.', 2, true, 3},  {'.', 4, true, -1}, {'.', 4, false, 3},
      {'.', 3, false, 3}, {'.', 0, false, -1}, {'.', 8, false, -1}, {'.', 99, true, -1},
      {'a', 0, true, 0},  {0x12E, 0, true, -1},  // a narrow string holds no code above 255
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.expected, s.FindChar(c.code, c.start, c.forward))
        << "code " << c.code << " start " << c.start << " forward " << c.forward;
  EXPECT_EQ(2, s.CountChar('.'));
  EXPECT_EQ(1, s.CountChar('.', 2));
  // Lines are line feeds plus one, so the feed at the end opens a third line and an empty string
  // still has one. From position 6 only the last feed counts, which gives 2.
  EXPECT_EQ(3, s.CountLines());
  EXPECT_EQ(2, s.CountLines(6));
  EXPECT_EQ(1, CTextString().CountLines());
  CTextString w = Wide(u"x\u03A9y\u03A9");
  EXPECT_EQ(3, w.FindChar(0x3A9, 2));
  EXPECT_EQ(1, w.FindChar(0x3A9, 2, false));
  EXPECT_EQ(2, w.CountChar(0x3A9));
}

TEST(TextStringOpsSearch, FindExactAndNoCase) {
  // The exact and noCase columns hold the expected index for each search, or -1. Rows mix narrow
  // and wide operands both ways, because either side may have to be read in the other's width.
  struct Case {
    CTextString text, part;
    int start, exact, noCase;
  } cases[] = {
      {"Hello World", "World", 0, 6, 6},
      {"Hello World", "world", 0, -1, 6},
      {"abcabc", "bc", 2, 4, 4},
      {"abc", "", 1, 1, 1},       // an empty part is found at the start
      {"abc", "", 3, -1, -1},     // a start at the end finds nothing
      {"abc", "c", 5, -1, -1},
      {"", "", 0, -1, -1},
      {Wide(u"a\u03A9Bc"), "bc", 0, -1, 2},
      {Wide(u"a\u03A9Bc"), Wide(u"\u03A9B"), 0, 1, 1},
      {"xBCx", Wide(u"bc"), 0, -1, 1},
      {"a_b", "A_B", 0, -1, 0},
  };
  for (const Case& c : cases) {
    std::string label = Narrow(c.text) + " / " + Narrow(c.part);
    EXPECT_EQ(c.exact, c.text.Find(c.part, c.start)) << label;
    EXPECT_EQ(c.noCase, c.text.FindNoCase(c.part, c.start)) << label;
    // FindText takes 8-bit text, so rows with a wide part are left out.
    if (!c.part.IsWide()) {
      EXPECT_EQ(c.exact, c.text.FindText(c.part.GetText(), c.start)) << label;
    }
  }
}

TEST(TextStringOpsSearch, SpaceAndCapacity) {
  CTextString s(" \t\r\nx y");
  // The four blanks at the front are counted up to "x"; the one at index 5 is not leading. An
  // index past the end is simply not a space.
  EXPECT_EQ(4, s.CountLeadingSpace());
  EXPECT_TRUE(s.IsSpaceAt(1));
  EXPECT_FALSE(s.IsSpaceAt(4));
  EXPECT_TRUE(s.IsSpaceAt(5));
  EXPECT_FALSE(s.IsSpaceAt(99));
  CTextString r("abc");
  r.Reserve(10);
  EXPECT_EQ(7, r.GetFreeCapacity());
}

TEST(TextStringOpsReplace, ReplaceAndDelete) {
  CTextString s("abcdef");
  s.Replace(1, 2, CTextString("XYZ"));
  EXPECT_STREQ("aXYZdef", s.GetText());
  // The capacity is exactly the new length: 6 - 2 + 3 = 7.
  EXPECT_EQ(7, s.GetCapacity());
  s.Delete(0, 4);
  EXPECT_STREQ("def", s.GetText());
  s.Delete(1, 0);
  EXPECT_STREQ("def", s.GetText());
  s.Replace(0, 3, CTextString("whole"));
  EXPECT_STREQ("whole", s.GetText());
  CTextString w("ab");
  // Inserting wide text turns the narrow target wide, and the codes around the insertion keep
  // their values.
  w.Replace(1, 0, Wide(u"\u03A9"));
  EXPECT_EQ(Codes(u"a\u03A9b"), Codes(w));
  CTextString self("xy");
  // Source and target are the same string, so the old text must stay readable until the result is
  // built: "x" + "xy" + "y".
  self.Replace(1, 0, self);
  EXPECT_STREQ("xxyy", self.GetText());
}

TEST(TextStringOpsReplace, ReplaceFirst) {
  CTextString s("one two one");
  EXPECT_TRUE(s.ReplaceFirstText("one", "1"));
  EXPECT_STREQ("1 two one", s.GetText());
  EXPECT_TRUE(s.ReplaceFirstText("one", nullptr));  // a null replacement inserts nothing
  EXPECT_STREQ("1 two ", s.GetText());
  EXPECT_FALSE(s.ReplaceFirstText("three", "3"));
  EXPECT_STREQ("1 two ", s.GetText());
  EXPECT_TRUE(s.ReplaceFirstTextBy("two", CTextString("2")));
  EXPECT_STREQ("1 2 ", s.GetText());
  CTextString t("aXbXc");
  // The search starts at 2, so the "X" at 1 is passed over and the one at 3 is replaced.
  EXPECT_TRUE(t.ReplaceFirst(CTextString("X"), CTextString("-"), 2));
  EXPECT_STREQ("aXb-c", t.GetText());
}

// Each search goes on behind the inserted text, so a replacement containing the find string cannot
// loop. In "aaaa" with "aa" to "a", the hits are at 0 and then at 1, giving "aa"; the new pair is
// not replaced again. Both the string and the 8-bit variant must agree.
TEST(TextStringOpsReplace, ReplaceAllResumesBehindTheInsertion) {
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    int start;
    const char* expected;
    int count;
  } cases[] = {
      {"aaa", "a", "aa", 0, "aaaaaa", 3},
      {"x.x.x", "x", "[x]", 0, "[x].[x].[x]", 3},
      {"aaaa", "aa", "a", 0, "aa", 2},
      {"abab", "ab", "", 0, "", 2},
      {"abcabc", "abc", "z", 1, "abcz", 1},
      {"abc", "", "z", 0, "abc", 0},  // an empty find string replaces nothing
      {"abc", "d", "z", 0, "abc", 0},
      {"%%%%", "%%", "%", 0, "%%", 2},
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    EXPECT_EQ(c.count, s.ReplaceAll(CTextString(c.find), CTextString(c.replacement), c.start)) << c.text;
    EXPECT_STREQ(c.expected, s.GetText()) << c.text;
    CTextString t(c.text);
    EXPECT_EQ(c.count, t.ReplaceAllText(c.find, CTextString(c.replacement), c.start)) << c.text;
    EXPECT_STREQ(c.expected, t.GetText()) << c.text;
  }
  // The find string is the string being changed, so it must keep its old value during the work.
  // The replacement contains it twice and still only one replacement is made.
  CTextString self("ab");
  EXPECT_EQ(1, self.ReplaceAll(self, CTextString("ab ab")));
  EXPECT_STREQ("ab ab", self.GetText());
}

// Occurrences that would grow the text past the bound stay as they are;
// replacements that do not grow it are always made.
TEST(TextStringOpsReplace, ReplaceAllStopsAtTheLengthBound) {
  // With "a a a" each replacement adds two characters to the length of 5, giving 7, 9 and 11. A
  // bound of 9 therefore allows two, 11 allows all three and 5 allows none. The bound itself may
  // be reached.
  struct Case {
    const char* text;
    const char* find;
    const char* replacement;
    int bound;
    const char* expected;
    int count;
  } cases[] = {
      {"a a a", "a", "xyz", 9, "xyz xyz a", 2},
      {"a a a", "a", "xyz", 11, "xyz xyz xyz", 3},
      {"a a a", "a", "xyz", 5, "a a a", 0},
      {"aaaaaa", "aa", "b", 2, "bbb", 3},  // shrinking past the bound is fine
      {"abab", "ab", "cd", 1, "cdcd", 2},  // so is keeping the length
      {"a", "a", "xyz", 2, "a", 0},
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    EXPECT_EQ(c.count, s.ReplaceAll(CTextString(c.find), CTextString(c.replacement), 0, c.bound)) << c.text;
    EXPECT_STREQ(c.expected, s.GetText()) << c.text << " within " << c.bound;
  }
}

// Many occurrences cost one result, not one copy of the text each.
TEST(TextStringOpsReplace, ReplaceAllBuildsItsResultOnce) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "<%A%> ";
  for (bool wide : {false, true}) {
    CTextString s(text.c_str());
    if (wide) s.MakeWide();
    // Read after the string is built and widened, so the difference holds only what the replacing
    // and its small temporaries allocate.
    const uint64_t before = GetPoolAllocBytes();
    EXPECT_EQ(5000, s.ReplaceAll(CTextString("<%A%>"), CTextString("xy")));
    // The text has 5000 * 6 = 30000 characters, so the limit is 60256 bytes. The result has 15000
    // characters, or 30000 bytes when wide, and fits easily; a fresh copy for each of the 5000
    // occurrences would need many megabytes.
    EXPECT_LE(GetPoolAllocBytes() - before, 2 * text.size() + 256) << wide;
    EXPECT_EQ(5000 * 3, s.GetLength());
    EXPECT_EQ(wide, s.IsWide());
    EXPECT_EQ(0, s.Find(CTextString("xy xy ")));
  }
}

TEST(TextStringOpsEdit, CharactersAndTrimming) {
  CTextString s("a-b-c");
  // Shares the text before the edit, so the check below proves that ReplaceChar separates the two
  // strings before it writes.
  CTextString shared(s);
  s.ReplaceChar('-', '+');
  EXPECT_STREQ("a+b+c", s.GetText());
  EXPECT_STREQ("a-b-c", shared.GetText());
  // Replacing by 0 ends the text at the first occurrence: "a+b+c" becomes "a".
  s.ReplaceChar('+', 0);
  EXPECT_STREQ("a", s.GetText());

  CTextString keep("a1b2c3");
  keep.KeepOnlyChars("0123456789");
  EXPECT_STREQ("123", keep.GetText());
  CTextString wideKeep = Wide(u"1\u03A92\u00E9");
  // The set is 8-bit text, and its byte 0xE9 must match the wide code 0x00E9. A byte read as a
  // signed char would be negative and would drop the character.
  wideKeep.KeepOnlyChars("12\xE9");
  EXPECT_EQ(Codes(u"12\u00E9"), Codes(wideKeep));
  CTextString wideChar = Wide(u"\u03A9a\u03A9a");
  wideChar.ReplaceChar('a', 'b');
  EXPECT_EQ(Codes(u"\u03A9b\u03A9b"), Codes(wideChar));

  CTextString right("text \t\r\n");
  right.TrimRight();
  EXPECT_STREQ("text", right.GetText());
  // Eight characters were stored, and trimming only shortens the length to 4.
  EXPECT_EQ(8, right.GetCapacity());  // block kept
  CTextString left(" \t text ");
  left.TrimLeft();
  EXPECT_STREQ("text ", left.GetText());
  CTextString blank("   ");
  blank.TrimRight();
  EXPECT_TRUE(blank.IsEmpty());
}

TEST(TextStringOpsEdit, PrefixSuffixAndSeparator) {
  // Prefix and suffix are compared without regard to case, and each is removed from a copy of its
  // own. A part equal to the whole text leaves an empty string, while an empty part or one longer
  // than the text reports false.
  struct Case {
    CTextString text, part;
    bool prefixRemoved;
    const char* afterPrefix;
    bool suffixRemoved;
    const char* afterSuffix;
  } cases[] = {
      {"README.TXT", ".txt", false, "README.TXT", true, "README"},
      {"Cache/Frames", "cache/", true, "Frames", false, "Cache/Frames"},
      {"abc", "", false, "abc", false, "abc"},
      {"ab", "abc", false, "ab", false, "ab"},
      {"abc", "ABC", true, "", true, ""},
      {Wide(u"\u03A9.TXT"), ".txt", false, "", true, ""},
  };
  for (const Case& c : cases) {
    CTextString p(c.text), s(c.text);
    EXPECT_EQ(c.prefixRemoved, p.StripPrefix(c.part)) << Narrow(c.text);
    // The expected columns are 8-bit texts, so they are compared for narrow rows only. A stripped
    // wide string is checked by its codes after the loop.
    if (!c.text.IsWide()) {
      EXPECT_STREQ(c.afterPrefix, p.GetText());
    }
    EXPECT_EQ(c.suffixRemoved, s.StripSuffix(c.part)) << Narrow(c.text);
    if (!c.text.IsWide()) {
      EXPECT_STREQ(c.afterSuffix, s.GetText());
    }
  }
  CTextString w = Wide(u"\u03A9.TXT");
  EXPECT_TRUE(w.StripSuffixText(".txt"));
  EXPECT_EQ(Codes(u"\u03A9"), Codes(w));

  // The separator goes in only between two non-empty pieces: none before the first "a", and none
  // for the empty string, which leaves the list unchanged.
  CTextString list;
  list.AppendWithSeparator(", ", CTextString("a"));
  list.AppendWithSeparator(", ", CTextString());
  list.AppendWithSeparator(", ", CTextString("b"));
  EXPECT_STREQ("a, b", list.GetText());
}

// ------------------------------------------------------------------ paths

TEST(TextStringOpsPaths, SetPathAndAppend) {
  struct Case {
    const char* folder;
    const char* name;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"", "name", nullptr, "name"},
      {"dir", "name", nullptr, "dir/name"},
      {"dir/", "name", nullptr, "dir/name"},
      {"dir\\", "name", nullptr, "dir\\/name"},
      {"dir", "", nullptr, "dir/"},
      {"Forms", "guiform", ".txt", "Forms/guiform.txt"},
      {"", "x", ".txt", "x.txt"},
  };
  for (const Case& c : cases) {
    // Starts with old text to show that the path replaces it instead of being appended.
    CTextString s("old content");
    int length = c.suffix ? s.SetFilePath(c.folder, c.name, c.suffix) : s.SetPath(c.folder, c.name);
    EXPECT_STREQ(c.expected, s.GetText()) << c.folder << " + " << c.name;
    EXPECT_EQ(int(std::strlen(c.expected)), length);
  }
  CTextString fresh;
  fresh.SetPath("dir", "name");
  EXPECT_EQ(8, fresh.GetCapacity());  // folder + name + 1: one block, no reallocation
  CTextString cache;
  // The path needs 17 characters, and the unchanged capacity of 64 shows that no step swapped the
  // reserved block for another.
  cache.Reserve(64);
  cache.SetCacheFilePath("", "Buttons/OK", ".frm16");
  EXPECT_STREQ("Buttons/-OK.frm16", cache.GetText());
  EXPECT_EQ(64, cache.GetCapacity());  // an own block big enough is reused throughout

  CTextString a("dir");
  // A null name adds just the separator. The return value is the new total length, not the number
  // of characters added.
  EXPECT_EQ(4, a.AppendPathText(nullptr));
  EXPECT_STREQ("dir/", a.GetText());
  EXPECT_EQ(8, a.AppendPathText("file"));
  EXPECT_STREQ("dir/file", a.GetText());
  CTextString b;
  // On an empty string the first part goes in without a slash before it.
  b.AppendPathString(CTextString("top"));
  EXPECT_STREQ("top", b.GetText());
  // The count limits the part to its first three characters, so "/ignored" is not read.
  b.AppendPathPart("sub/ignored", 3);
  EXPECT_STREQ("top/sub", b.GetText());
  b.AppendPathString(Wide(u"\u03A9"));
  EXPECT_EQ(Codes(u"top/sub/\u03A9"), Codes(b));

  CTextString own("base");
  own.SetPath(own.GetText(), "leaf");  // a folder taken from the string itself
  EXPECT_STREQ("base/leaf", own.GetText());
  // The argument points into the string that is growing, so its text must still be readable if the
  // block is replaced.
  own.AppendPathText(own.GetText());
  EXPECT_STREQ("base/leaf/base/leaf", own.GetText());
}

// The last component of the path gets a "-" in front, so "Buttons/OK" becomes "Buttons/-OK".
// Backslashes in the path become "/" first, which is why "a\b" gives "a/-b". With a file name, the
// "-" component serves as a folder and the file goes inside it.
TEST(TextStringOpsPaths, CachePaths) {
  struct Case {
    const char* root;
    const char* path;
    const char* file;
    const char* extension;
    const char* expected;
  } cases[] = {
      {"Frames", "Buttons/OK", nullptr, ".frm24", "Frames/Buttons/-OK.frm24"},
      {"", "OK", nullptr, ".frm16", "-OK.frm16"},
      {"Frames", "OK", nullptr, ".frm16", "Frames/-OK.frm16"},
      {"Frames/", "a\\b", nullptr, ".frm", "Frames/a/-b.frm"},
      {"Cache", "Fonts/Big", nullptr, nullptr, "Cache/Fonts/-Big"},
      {"Cache/Forms", "Main", "Properties.txt", nullptr, "Cache/Forms/-Main/Properties.txt"},
      {"Cache", "Skins/Blue", "Item", ".txt", "Cache/Skins/-Blue/Item.txt"},
  };
  for (const Case& c : cases) {
    CTextString s;
    int length = c.file ? s.SetCacheItemFilePath(c.root, c.path, c.file, c.extension)
                        : s.SetCacheFilePath(c.root, c.path, c.extension);
    EXPECT_STREQ(c.expected, s.GetText()) << c.root << " + " << c.path;
    EXPECT_EQ(int(std::strlen(c.expected)), length);
  }
}

// Splits at the last "/" or "\", whichever comes later, and drops that separator. For "/c" the
// folder is therefore empty, just as for "c", and "dir/" gives an empty file name.
TEST(TextStringOpsPaths, SplitPath) {
  struct Case {
    const char* path;
    const char* folder;
    const char* file;
  } cases[] = {
      {"a/b\\c", "a/b", "c"}, {"c", "", "c"}, {"/c", "", "c"}, {"dir/", "dir", ""}, {"", "", ""},
      {"x\\y/z.txt", "x\\y", "z.txt"},
  };
  for (const Case& c : cases) {
    // Both outputs begin with old text, so a result that should be empty must really be written.
    CTextString folder("stale"), file("stale");
    ql::SplitPath(c.path, &folder, &file);
    EXPECT_STREQ(c.folder, folder.GetText()) << c.path;
    EXPECT_STREQ(c.file, file.GetText()) << c.path;
    CTextString whole(c.path), memberFolder, memberFile;
    // Either output may be null when only the other half is wanted.
    whole.SplitPath(&memberFolder, nullptr);
    whole.SplitPath(nullptr, &memberFile);
    EXPECT_TRUE(memberFolder == folder && memberFile == file) << c.path;
  }
  CTextString s("one/two");
  CTextString name;
  s.SplitPath(&s, &name);  // the folder may be the string itself
  EXPECT_STREQ("one", s.GetText());
  EXPECT_STREQ("two", name.GetText());
}

// ------------------------------------------------------------------ placeholders

TEST(TextStringOpsPlaceholders, Integers) {
  // One call fills a single placeholder, so "%u then %i" keeps its "%i". "%%" is reduced to "%"
  // before that, which is how "%%d" becomes "%d" and then "1". Zeros are used for padding only
  // with a flag of exactly 1, and a width of 0 pads nothing.
  struct Case {
    const char* text;
    int value, zeroPad, width;
    const char* expected;
    bool replaced;
  } cases[] = {
      {"%d items", 7, 0, 0, "7 items", true},
      {"100%% of %d", 3, 0, 0, "100% of 3", true},
      {"%u then %i", 5, 0, 0, "5 then %i", true},
      {"only %i", -5, 0, 0, "only -5", true},
      {"[%d]", 42, 1, 5, "[00042]", true},
      {"[%d]", 42, 0, 5, "[   42]", true},
      {"[%d]", 42, 2, 0, "[42]", true},  // a pad flag other than 1 gives no zeros
      {"none", 1, 0, 0, "none", false},
      {"%%d", 1, 0, 0, "1", true},       // the unescaped "%d" is then filled
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    EXPECT_EQ(c.replaced, s.ReplaceIntPlaceholder(c.value, c.zeroPad, c.width)) << c.text;
    EXPECT_STREQ(c.expected, s.GetText()) << c.text;
  }
  CTextString appended("Total ");
  EXPECT_TRUE(appended.AppendInt(42, 1, 5));
  EXPECT_STREQ("Total 00042", appended.GetText());
  CTextString earlier("a%d");
  // The text already has a placeholder of its own. It receives the number, and the appended "%d"
  // is left over.
  earlier.AppendInt(5);
  EXPECT_STREQ("a5%d", earlier.GetText());  // the first placeholder in the whole string is filled
}

TEST(TextStringOpsPlaceholders, Floats) {
  // "%f" is filled before "%g" even when it stands later, so "%g and %f" becomes "%g and 1". Both
  // are written in the short form of printf's "%g": a precision of 3 means three significant
  // digits, giving 3.14, and 0 keeps the default.
  struct Case {
    const char* text;
    float value;
    int zeroPad, width, precision;
    const char* expected;
    bool replaced;
  } cases[] = {
      {"x=%f", 2.5f, 0, 0, 0, "x=2.5", true},
      {"x=%g", 2.5f, 0, 0, 0, "x=2.5", true},
      {"%g and %f", 1.0f, 0, 0, 0, "%g and 1", true},
      {"%f", 0.00001f, 0, 0, 0, "1e-05", true},
      {"%f", 3.14159f, 0, 0, 3, "3.14", true},
      {"%f", 2.5f, 1, 6, 0, "0002.5", true},
      {"%f", 2.5f, 0, 6, 0, "   2.5", true},
      {"no placeholder", 1.0f, 0, 0, 0, "no placeholder", false},
  };
  for (const Case& c : cases) {
    CTextString s(c.text);
    EXPECT_EQ(c.replaced, s.ReplaceFloatPlaceholder(c.value, c.zeroPad, c.width, c.precision)) << c.text;
    EXPECT_STREQ(c.expected, s.GetText()) << c.text;
  }
}

// ------------------------------------------------------------------ plain text

TEST(PlainText, PrefixSuffixAndSets) {
  // An empty prefix reports true here, whereas StripPrefix of the string class reports false for
  // it; an empty suffix is false in both. The text is unchanged in each case.
  struct Case {
    const char* text;
    const char* part;
    bool prefix;
    const char* afterPrefix;
    bool suffix;
    const char* afterSuffix;
  } cases[] = {
      {"Data/File.TXT", "data/", true, "File.TXT", false, "Data/File.TXT"},
      {"File.TXT", ".txt", false, "File.TXT", true, "File"},
      {"abc", "", true, "abc", false, "abc"},
      {"ab", "abc", false, "ab", false, "ab"},
  };
  for (const Case& c : cases) {
    // The functions edit the text in place, so each row is copied into writable buffers, one for
    // each function.
    char p[64], s[64];
    std::strcpy(p, c.text);
    std::strcpy(s, c.text);
    EXPECT_EQ(c.prefix, ql::StripPrefixNoCase(p, c.part)) << c.text;
    EXPECT_STREQ(c.afterPrefix, p);
    EXPECT_EQ(c.suffix, ql::StripSuffixNoCase(s, c.part)) << c.text;
    EXPECT_STREQ(c.afterSuffix, s);
  }
  char set[] = "a1-b2-c3";
  // Order is kept and everything outside the set is squeezed out, so "a1-b2-c3" closes up to
  // "abc".
  ql::KeepCharsInSet(set, "abc");
  EXPECT_STREQ("abc", set);
  char dots[] = "a.b.c";
  ql::ReplaceCharInText(dots, '.', '/');
  EXPECT_STREQ("a/b/c", dots);
  // A replacement of 0 writes a terminator over the first match, and the rest is no longer part of
  // the text.
  ql::ReplaceCharInText(dots, '/', 0);
  EXPECT_STREQ("a", dots);
}

// Whitespace means tab, blank, carriage return and line feed only; vertical tab and form feed are
// excluded, unlike in the C library's isspace. The terminator is not whitespace either, which lets
// a skipping loop stop at the end of the text.
TEST(PlainText, WhitespaceAndSearch) {
  for (char c : {'\t', ' ', '\r', '\n'})
    EXPECT_TRUE(ql::IsWhitespaceChar(c));
  for (char c : {'\v', '\f', 'a', '\0'})
    EXPECT_FALSE(ql::IsWhitespaceChar(c));
  EXPECT_TRUE(ql::IsAllWhitespace(""));
  EXPECT_TRUE(ql::IsAllWhitespace(" \t\r\n"));
  EXPECT_FALSE(ql::IsAllWhitespace(" x "));
  const char* text = " \t value";
  EXPECT_EQ(text + 3, ql::SkipWhitespace(text));
  EXPECT_STREQ("\t \r\n", ql::GetWhitespaceText().GetText());
  EXPECT_STREQ("%", ql::GetPercentText().GetText());

  const char* hay = "Browser \"%1\" -NEW";
  // "Browser" and a blank take 8 characters, the quoted "%1" another 4 and a blank 1, so "-NEW"
  // begins at 13.
  EXPECT_EQ(hay + 13, ql::FindNoCase(hay, "-new"));
  EXPECT_EQ(hay, ql::FindNoCase(hay, ""));
  // An empty part is found at the start of a text, but not in an empty text, the same rule as for
  // Find of the string class.
  EXPECT_EQ(nullptr, ql::FindNoCase("", ""));
  EXPECT_EQ(nullptr, ql::FindNoCase(hay, "old"));

  char* copy = ql::DuplicateText("copy me");
  EXPECT_STREQ("copy me", copy);
  // The copy belongs to the caller and is released with free, not delete.
  std::free(copy);
  EXPECT_EQ(nullptr, ql::DuplicateText(nullptr));
}

// Encoding writes two upper-case digits a byte and a terminator. It takes the byte count as an
// argument, so the leading 0x00 does not end the input. Decoding accepts both cases.
TEST(PlainText, HexCoding) {
  const unsigned char bytes[] = {0x00, 0x0F, 0xA9, 0xFF, 0x30};
  char hex[16];
  ql::EncodeHex(hex, bytes, 5);
  EXPECT_STREQ("000FA9FF30", hex);

  struct Case {
    const char* text;
    // The limit counts decoded bytes, not digits: with 2, "A9FF30" stops after four digits.
    int maxBytes;
    std::vector<int> bytes;
  } cases[] = {
      {"000FA9FF30", 16, {0x00, 0x0F, 0xA9, 0xFF, 0x30}},
      {"a9Ff", 16, {0xA9, 0xFF}},
      {"A90", 16, {0xA9}},  // a lone last digit is ignored
      {"A9FF30", 2, {0xA9, 0xFF}},
      {"", 4, {}},
  };
  for (const Case& c : cases) {
    unsigned char out[16];
    // A known fill makes a write past the result visible. The longest result has 5 bytes, so
    // out[n] is always inside the buffer.
    std::memset(out, 0xEE, sizeof(out));
    int n = ql::DecodeHex(out, c.text, c.maxBytes);
    ASSERT_EQ(int(c.bytes.size()), n) << c.text;
    for (int i = 0; i < n; ++i)
      EXPECT_EQ(c.bytes[i], out[i]) << c.text << " byte " << i;
    EXPECT_EQ(0xEE, out[n]) << c.text << ": nothing written past the decoded bytes";
    unsigned char viaString[16];
    EXPECT_EQ(n, CTextString(c.text).DecodeHexTo(viaString, c.maxBytes));
    // Only the first n bytes are compared, because the rest of viaString was never set.
    EXPECT_EQ(0, std::memcmp(out, viaString, size_t(n)));
  }
  struct Digit {
    char c;
    int value;
  } digits[] = {{'0', 0}, {'9', 9}, {'A', 10}, {'F', 15}, {'a', 10}, {'f', 15}};
  for (const Digit& d : digits)
    EXPECT_EQ(d.value, ql::HexDigitValue(d.c)) << d.c;
}

}  // namespace
