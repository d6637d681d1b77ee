// INI integer settings (round trip, section white space, read-only files) and
// the text clipboard (lengths, terminators, the block kept until the next read).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "files/Clipboard.h"
#include "files/IniSettings.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(IniSettings, LocationIsConfigIniOptions) {
  EXPECT_STREQ(".\\Config.INI", ql::GetConfigIniFileName().GetText());
  // The location pairs the path of GetConfigIniFileName with a section name, so both must keep
  // naming the same file.
  EXPECT_STREQ(".\\Config.INI", ql::GetIniSettingsLocation().path.GetText());
  EXPECT_STREQ("Options", ql::GetIniSettingsLocation().section.GetText());
}

// "Left" is stored under two sections to show that a key belongs to its section: 120 under Options
// and 9 under Other do not disturb each other.
TEST(IniSettings, RoundTripsIntegers) {
  qltest::TempFolder temp;
  const std::string file = temp.Join("Config.INI");
  EXPECT_EQ(-7, ql::ReadIniInt(file.c_str(), "Options", "Left", -7));  // no file yet
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Left", 120));
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Top", -45));
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Other", "Left", 9));
  // The default 0 differs from the stored values here, so a failed lookup cannot pass for a
  // successful one.
  EXPECT_EQ(120, ql::ReadIniInt(file.c_str(), "Options", "Left", 0));
  EXPECT_EQ(-45, ql::ReadIniInt(file.c_str(), "options", "TOP", 0));  // names ignore case
  EXPECT_EQ(9, ql::ReadIniInt(file.c_str(), "Other", "Left", 0));
  // File and section exist by now and just the key is missing, which must give the default as a
  // missing file does.
  EXPECT_EQ(3, ql::ReadIniInt(file.c_str(), "Options", "Width", 3));
  // A second write has to replace the value. If it added another "Left" line, a reader taking the
  // first match would still answer 120.
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Left", 121));
  EXPECT_EQ(121, ql::ReadIniInt(file.c_str(), "Options", "Left", 0));
}

TEST(IniSettings, SectionLeadingWhiteSpaceIsSkipped) {
  qltest::TempFolder temp;
  const std::string file = temp.Join("c.ini");
  // Leading spaces and tabs are dropped before the section is written, so the file holds a plain
  // "[Options]". Readers drop them too, which is why both spellings below find 640.
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), " \t Options", "Width", 640));
  EXPECT_NE(std::string::npos, temp.ReadFile("c.ini").find("[Options]"));
  EXPECT_EQ(640, ql::ReadIniInt(file.c_str(), "  Options", "Width", 0));
  EXPECT_EQ(640, ql::ReadIniInt(file.c_str(), "Options", "Width", 0));
}

TEST(IniSettings, WriteClearsTheReadOnlyAttribute) {
  qltest::TempFolder temp;
  const std::string file = temp.Join("ro.ini");
  temp.WriteFile("ro.ini", "[Options]\r\nHeight=1\r\n");
  ASSERT_TRUE(qlp::SetReadOnly(file.c_str(), true));
  EXPECT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Height", 480));
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(file.c_str(), &attributes));
  // The attribute stays cleared after the write; it is not put back once the value is stored.
  EXPECT_FALSE(attributes.readOnly);
  EXPECT_EQ(480, ql::ReadIniInt(file.c_str(), "Options", "Height", 0));
}

TEST(Clipboard, TextRoundTripsWithItsLength) {
  ql::CClipboard& clipboard = ql::GetClipboard();
  // The length wins over the terminator: 5 of the 11 characters are taken. The source has a space
  // at index 5, so the terminator read back has to be added by the clipboard.
  clipboard.SetText("hello world", 5);
  const char* first = clipboard.GetText();
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("hello", first);
  // The copy must be made before the next GetText, because that call ends the life of the block
  // that first points to.
  const std::string kept = first;
  const char* second = clipboard.GetText();  // frees the first block
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(kept, second);

  clipboard.PutText("whole text");
  EXPECT_STREQ("whole text", clipboard.GetText());
}

TEST(Clipboard, ReadDataIsTerminatedAndSized) {
  // The 8 bytes are "abc", a zero, "def" and the literal's own terminator. Text stops at the first
  // zero, so the size read back is 3.
  ASSERT_TRUE(ql::WriteClipboardData("TEXT", "abc\0def", 8));  // the text ends at its 0
  uint32_t size = 0;
  char* data = ql::ReadClipboardData("text", &size);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(3u, size);
  // One byte past the reported size is readable and zero, so a caller can use the block as a C
  // string. The size leaves that byte out.
  EXPECT_EQ(0, data[size]);
  EXPECT_STREQ("abc", data);
  std::free(data);
}

TEST(Clipboard, FormatsAreRegisteredByName) {
  // 1 is the system's predefined text format, CF_TEXT. Names it does not predefine are registered
  // and get ids from 0xC000 up, with case ignored in both kinds.
  EXPECT_EQ(1u, ql::GetClipboardFormatId("Text"));
  EXPECT_EQ(1u, ql::GetClipboardFormatId("tExT"));
  const uint32_t html = ql::GetClipboardFormatId("HTML Format");
  EXPECT_GE(html, 0xC000u);
  EXPECT_EQ(html, ql::GetClipboardFormatId("html format"));
  const uint32_t rich = ql::GetClipboardFormatId("Rich Text Format");
  EXPECT_GE(rich, 0xC000u);
  EXPECT_NE(html, rich);
  // 0 stands for no format. Empty and null names give it, and a write under an empty name fails.
  EXPECT_EQ(0u, ql::GetClipboardFormatId(""));
  EXPECT_EQ(0u, ql::GetClipboardFormatId(nullptr));
  EXPECT_FALSE(ql::WriteClipboardData("", "x", 2));
}

// A block of another format keeps every byte (zeros too) and replaces the text.
TEST(Clipboard, OtherFormatsCarryTheirWholeBlock) {
  // Text goes in first so that the null from GetText further down shows the HTML write emptied the
  // clipboard, not that it was empty all along.
  ql::GetClipboard().SetText("before", 6);
  const char bytes[] = {'<', 'b', '>', 0, 'x', 0, '\xff'};
  ASSERT_TRUE(ql::WriteClipboardData("HTML Format", bytes, sizeof bytes));
  uint32_t size = 0;
  char* data = ql::ReadClipboardData("HTML FORMAT", &size);
  ASSERT_NE(nullptr, data);
  ASSERT_GE(size, uint32_t(sizeof bytes));  // the system may keep a larger block
  EXPECT_EQ(0, std::memcmp(bytes, data, sizeof bytes));
  EXPECT_EQ(0, data[size]);
  std::free(data);
  EXPECT_EQ(nullptr, ql::GetClipboard().GetText());
  // The size pointer may be null when the caller does not need the size.
  EXPECT_EQ(nullptr, ql::ReadClipboardData("Rich Text Format", nullptr));
  // Text in turn replaces it.
  ql::GetClipboard().SetText("after", 5);
  EXPECT_EQ(nullptr, ql::ReadClipboardData("HTML Format", nullptr));
  EXPECT_STREQ("after", ql::GetClipboard().GetText());
}

// The number after "Name:" in a description.
long Offset(const std::string& block, const char* name) {
  // The colon is part of the search, so the marker <!--StartFragment-->, which has none after the
  // name, is not taken for the description's entry.
  const size_t at = block.find(std::string(name) + ":");
  // Base 10 is explicit because the offsets are padded with zeros, which base 0 would read as
  // octal. The + 1 steps over the colon.
  return at == std::string::npos ? -1 : std::strtol(block.c_str() + at + std::strlen(name) + 1, nullptr, 10);
}

TEST(Clipboard, HtmlFragmentsWithTheirDescription) {
  ql::CClipboard& clipboard = ql::GetClipboard();
  const std::string fragment = "<b>Moss</b> &amp; <i>fern</i>";
  // The buffer runs on past the fragment, so the stored HTML must be bounded by the length
  // argument and not by the terminator.
  clipboard.SetHtml((fragment + "trailing").c_str(), int(fragment.size()));
  uint32_t size = 0;
  char* data = ql::ReadClipboardData("HTML Format", &size);
  ASSERT_NE(nullptr, data);
  const std::string block(data, size);
  std::free(data);
  EXPECT_EQ(0u, block.find("Version:0.9\r\n"));
  const long startHtml = Offset(block, "StartHTML"), endHtml = Offset(block, "EndHTML");
  const long startFragment = Offset(block, "StartFragment"), endFragment = Offset(block, "EndFragment");
  // Offsets count bytes from the start of the whole block, description included. Starts are
  // inclusive and ends exclusive, so "</html>" is the 7 bytes just before EndHTML.
  EXPECT_EQ(0u, block.compare(size_t(startHtml), 6, "<html>"));
  EXPECT_EQ("</html>", block.substr(size_t(endHtml) - 7, 7));
  EXPECT_EQ(fragment, block.substr(size_t(startFragment), size_t(endFragment - startFragment)));
  // The markers lie outside the fragment's range: 20 characters end where it starts, and 18 begin
  // where it ends.
  EXPECT_EQ("<!--StartFragment-->", block.substr(size_t(startFragment) - 20, 20));
  EXPECT_EQ(0u, block.compare(size_t(endFragment), 18, "<!--EndFragment-->"));
  const char* read = clipboard.GetHtml();
  ASSERT_NE(nullptr, read);
  EXPECT_EQ(fragment, read);
}

TEST(Clipboard, HtmlDescriptionsThatDoNotHoldTogetherReadAsNone) {
  // Each row breaks one rule. In "end before start" the 40 filler bytes make the block 103 bytes
  // long, so 50 and 40 both lie inside it and just their order is wrong. In the last row the names
  // stand in the HTML itself, where they do not count as a description.
  const struct {
    const char* name;
    std::string block;
  } cases[] = {
      {"no offsets", "<html><body>plain</body></html>"},
      {"fragment past the end", "Version:0.9\r\nStartHTML:0000000060\r\nStartFragment:0000000070\r\n"
                                "EndFragment:0000009999\r\n<html>x</html>"},
      {"end before start", "Version:0.9\r\nStartFragment:0000000050\r\nEndFragment:0000000040\r\n" +
                               std::string(40, 'x')},
      {"offsets without digits", "Version:0.9\r\nStartFragment:\r\nEndFragment:-5\r\n"},
      {"offsets after the header", "Version:0.9\r\nStartHTML:0000000030\r\n<html>StartFragment:1\r\n"
                                   "EndFragment:2</html>"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The raw write accepts a malformed block, since the description is checked on reading. It
    // also replaces the previous row's block, so each row is judged alone.
    ASSERT_TRUE(ql::WriteClipboardData("HTML Format", c.block.data(), uint32_t(c.block.size())));
    EXPECT_EQ(nullptr, ql::GetClipboard().GetHtml());
  }
}

}  // namespace
