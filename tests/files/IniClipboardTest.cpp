// INI integer settings (round trip, section white space, read-only files) and
// the text clipboard (lengths, terminators, the block kept until the next read).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "files/Clipboard.h"
#include "files/IniSettings.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

TEST(IniSettings, LocationIsConfigIniOptions) {
  EXPECT_STREQ(".\\Config.INI", ql::GetConfigIniFileName().GetText());
  EXPECT_STREQ(".\\Config.INI", ql::GetIniSettingsLocation().path.GetText());
  EXPECT_STREQ("Options", ql::GetIniSettingsLocation().section.GetText());
}

TEST(IniSettings, RoundTripsIntegers) {
  qltest::TempFolder temp;
  const std::string file = temp.Join("Config.INI");
  EXPECT_EQ(-7, ql::ReadIniInt(file.c_str(), "Options", "Left", -7));  // no file yet
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Left", 120));
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Top", -45));
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Other", "Left", 9));
  EXPECT_EQ(120, ql::ReadIniInt(file.c_str(), "Options", "Left", 0));
  EXPECT_EQ(-45, ql::ReadIniInt(file.c_str(), "options", "TOP", 0));  // names ignore case
  EXPECT_EQ(9, ql::ReadIniInt(file.c_str(), "Other", "Left", 0));
  EXPECT_EQ(3, ql::ReadIniInt(file.c_str(), "Options", "Width", 3));
  ASSERT_TRUE(ql::WriteIniInt(file.c_str(), "Options", "Left", 121));
  EXPECT_EQ(121, ql::ReadIniInt(file.c_str(), "Options", "Left", 0));
}

TEST(IniSettings, SectionLeadingWhiteSpaceIsSkipped) {
  qltest::TempFolder temp;
  const std::string file = temp.Join("c.ini");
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
  EXPECT_FALSE(attributes.readOnly);
  EXPECT_EQ(480, ql::ReadIniInt(file.c_str(), "Options", "Height", 0));
}

TEST(Clipboard, TextRoundTripsWithItsLength) {
  ql::CClipboard& clipboard = ql::GetClipboard();
  clipboard.SetText("hello world", 5);
  const char* first = clipboard.GetText();
  ASSERT_NE(nullptr, first);
  EXPECT_STREQ("hello", first);
  const std::string kept = first;
  const char* second = clipboard.GetText();  // frees the first block
  ASSERT_NE(nullptr, second);
  EXPECT_EQ(kept, second);

  clipboard.PutText("whole text");
  EXPECT_STREQ("whole text", clipboard.GetText());
}

TEST(Clipboard, ReadDataIsTerminatedAndSized) {
  ASSERT_TRUE(ql::WriteClipboardData("TEXT", "abc\0def", 8));  // the text ends at its 0
  uint32_t size = 0;
  char* data = ql::ReadClipboardData("text", &size);
  ASSERT_NE(nullptr, data);
  EXPECT_EQ(3u, size);
  EXPECT_EQ(0, data[size]);
  EXPECT_STREQ("abc", data);
  std::free(data);
}

TEST(Clipboard, OnlyTheTextFormatIsCarried) {
  EXPECT_EQ(1u, ql::GetClipboardFormatId("Text"));
  EXPECT_EQ(1u, ql::GetClipboardFormatId("tExT"));
  EXPECT_EQ(0u, ql::GetClipboardFormatId("Rich Text"));
  ql::GetClipboard().SetText("stays", 5);
  EXPECT_FALSE(ql::WriteClipboardData("Rich Text", "other", 6));
  EXPECT_EQ(nullptr, ql::ReadClipboardData("Rich Text", nullptr));
  EXPECT_STREQ("stays", ql::GetClipboard().GetText());
}

}  // namespace
