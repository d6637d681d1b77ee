// INI settings with GetPrivateProfileInt's rules: the reading table, writes that
// keep the other lines, removal, and the read-only file.
#include <gtest/gtest.h>

#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

// Checks reading whole numbers from a settings file and writing, adding and removing its entries.
// SetUp writes this text to a new file for each test, so a test can change it freely and compare
// the result with the original. Read passes -77 as its fallback, a number that does not occur in
// the text, which tells an absent key from a stored one. Writes are checked by reading values
// back, by the file's text, or both.
const char kConfig[] =
    "; window placements\r\n"
    "[Options]\r\n"
    "Plain=42\r\n"
    "Hex=0x1F\r\n"
    "Negative=-5\r\n"
    "Plus=+7\r\n"
    "Trailing=12abc\r\n"
    "Letters=abc\r\n"
    "Empty=\r\n"
    "Quoted=\"77\"\r\n"
    "Twice=1\r\n"
    "Twice=2\r\n"
    ";Commented=9\r\n"
    "[Other]\r\n"
    "OnlyHere=5\r\n";

// Results are unsigned, as with the Win32 call, so a stored -5 comes back as 4294967291.
struct ReadCase {
  const char* section;
  const char* key;
  uint32_t expected;
};

class IniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.WriteFile("Config.INI", kConfig);
    path_ = folder_.Join("Config.INI");
  }
  uint32_t Read(const char* section, const char* key, int32_t fallback = -77) {
    return qlp::IniReadInt(section, key, fallback, path_.c_str());
  }
  qltest::TempFolder folder_;
  std::string path_;
};

TEST_F(IniTest, ReadsIntegersAsGetPrivateProfileIntDoes) {
  // The fallback passes through the same conversion: -77 is answered as 4294967219.
  const uint32_t fallback = static_cast<uint32_t>(-77);
  // "Letters" and "Empty" differ: a value without digits reads as 0, while an empty value counts
  // as absent and gives the fallback.
  const ReadCase cases[] = {
      {"Options", "Plain", 42},
      {"OPTIONS", "plain", 42},   // section and key ignore case
      {"Options", "Hex", 31},
      {"Options", "Negative", static_cast<uint32_t>(-5)},
      {"Options", "Plus", 7},
      {"Options", "Trailing", 12},  // leading digits
      {"Options", "Letters", 0},    // no digits
      {"Options", "Empty", fallback},
      {"Options", "Quoted", 77},
      {"Options", "Twice", 1},  // the first one counts
      {"Options", "Commented", fallback},
      {"Options", "OnlyHere", fallback},  // in another section
      {"Other", "OnlyHere", 5},
      {"Missing", "Plain", fallback},
      {"Options", "Missing", fallback},
  };
  for (const auto& c : cases) EXPECT_EQ(c.expected, Read(c.section, c.key)) << c.section << "/" << c.key;
  // A missing file is no error for a reader; it gives the fallback, here 3.
  EXPECT_EQ(3u, qlp::IniReadInt("Options", "Plain", 3, folder_.Join("missing.ini").c_str()));
}

TEST_F(IniTest, WritingAValueKeepsEveryOtherLine) {
  ASSERT_TRUE(qlp::IniWriteString("options", "PLAIN", "1024", path_.c_str()));
  std::string expected = kConfig;
  // 8 is the length of "Plain=42", so just that text is exchanged and its line end stays.
  expected.replace(expected.find("Plain=42"), 8, "Plain=1024");  // the key keeps its spelling
  // Comparing the whole file shows that the comment, the repeated key and the other section
  // survive.
  EXPECT_EQ(expected, folder_.ReadFile("Config.INI"));
  EXPECT_EQ(1024u, Read("Options", "Plain"));
}

TEST_F(IniTest, NewKeysJoinTheirSectionAndNewSectionsAreAdded) {
  ASSERT_TRUE(qlp::IniWriteString("Other", "Added", "6", path_.c_str()));
  ASSERT_TRUE(qlp::IniWriteString("Window", "X", "-10", path_.c_str()));
  EXPECT_EQ(6u, Read("Other", "Added"));
  EXPECT_EQ(static_cast<uint32_t>(-10), Read("Window", "X"));
  EXPECT_EQ(5u, Read("Other", "OnlyHere"));
  EXPECT_EQ(42u, Read("Options", "Plain"));
  const std::string text = folder_.ReadFile("Config.INI");
  // A new key goes after the last line of its section, not at the top.
  EXPECT_NE(std::string::npos, text.find("[Other]\r\nOnlyHere=5\r\nAdded=6\r\n")) << text;
  EXPECT_NE(std::string::npos, text.find("[Window]\r\nX=-10\r\n")) << text;
  // Position 0 means that the file still begins with the same lines.
  EXPECT_EQ(0u, text.find("; window placements\r\n[Options]\r\nPlain=42\r\n"));
}

TEST_F(IniTest, NullValueRemovesAKeyAndNullKeyASection) {
  ASSERT_TRUE(qlp::IniWriteString("Options", "Plain", nullptr, path_.c_str()));
  EXPECT_EQ(static_cast<uint32_t>(-77), Read("Options", "Plain"));
  EXPECT_EQ(31u, Read("Options", "Hex"));
  // With a null key the header goes as well as the keys below it.
  ASSERT_TRUE(qlp::IniWriteString("Other", nullptr, nullptr, path_.c_str()));
  EXPECT_EQ(static_cast<uint32_t>(-77), Read("Other", "OnlyHere"));
  EXPECT_EQ(std::string::npos, folder_.ReadFile("Config.INI").find("[Other]"));
}

TEST_F(IniTest, ANewFileIsMade) {
  const std::string fresh = folder_.Join("fresh.ini");
  ASSERT_TRUE(qlp::IniWriteString("Options", "Volume", "80", fresh.c_str()));
  EXPECT_EQ(80u, qlp::IniReadInt("Options", "Volume", 0, fresh.c_str()));
}

TEST_F(IniTest, ReadOnlyFileIsNotWritten) {
  ASSERT_TRUE(qlp::SetReadOnly(path_.c_str(), true));
  EXPECT_FALSE(qlp::IniWriteString("Options", "Plain", "1", path_.c_str()));
  // The mark comes off before the folder is cleaned up, since Windows refuses to delete read-only
  // files.
  ASSERT_TRUE(qlp::SetReadOnly(path_.c_str(), false));
  EXPECT_EQ(kConfig, folder_.ReadFile("Config.INI"));
}

TEST_F(IniTest, TextsThatWouldAddLinesAreRefused) {
  // Written as it stands, this value would end its line and open a section of its own.
  EXPECT_FALSE(qlp::IniWriteString("Options", "Plain", "1\r\n[Evil]\r\nx=1", path_.c_str()));
  // An "=" in a key would move the split: "Pl=ain=1" reads back as the key "Pl" with the value
  // "ain=1".
  EXPECT_FALSE(qlp::IniWriteString("Options", "Pl=ain", "1", path_.c_str()));
  // A "]" would end the section name early, giving "Opt".
  EXPECT_FALSE(qlp::IniWriteString("Opt]ions", "Plain", "1", path_.c_str()));
  EXPECT_FALSE(qlp::IniWriteString("Options\n", "Plain", "1", path_.c_str()));
  EXPECT_EQ(kConfig, folder_.ReadFile("Config.INI"));
}

#ifndef _WIN32
// Linux keeps untouched lines byte for byte (Wine's writer rewrites the whole file:
// it drops blank lines and respaces keys), and finds the file in any letter case.
TEST_F(IniTest, LinuxKeepsOddSpacingBlankLinesAndLineEnds) {
  // Blanks inside the brackets, tabs around "=", a line without "=" and no line end at the end of
  // the file.
  folder_.WriteFile("odd.ini", "[ Options ]\n  Plain = 42  \n\tTabbed\t=\t3\nnoequals\n\n[Next]\nA=1");
  const std::string path = folder_.Join("ODD.INI");
  EXPECT_EQ(42u, qlp::IniReadInt("Options", "Plain", 0, path.c_str()));
  EXPECT_EQ(3u, qlp::IniReadInt("options", "tabbed", 0, path.c_str()));
  ASSERT_TRUE(qlp::IniWriteString("Options", "Tabbed", "4", path.c_str()));
  ASSERT_TRUE(qlp::IniWriteString("Options", "New", "5", path.c_str()));  // before the blank line
  // The last line, "A=1", has no line end; one must be added first, or the file would end in
  // "A=1B=2".
  ASSERT_TRUE(qlp::IniWriteString("Next", "B", "2", path.c_str()));
  // Just the changed line loses its tabs; "  Plain = 42  " keeps its blanks.
  EXPECT_EQ("[ Options ]\n  Plain = 42  \nTabbed=4\nnoequals\nNew=5\n\n[Next]\nA=1\nB=2\n", folder_.ReadFile("odd.ini"));
}
#endif

}  // namespace
