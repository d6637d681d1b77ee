// Opening addresses and documents: which texts are accepted, what the launcher
// is asked, and the registered browser command used when the shell fails.
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "core/PlatformHelpers.h"
#include "tests/helpers/HelpersTestSupport.h"

namespace {

using qlhelpers::ScriptedLauncher;
using qlp::RegRoot;

// Checks which addresses and files may be opened and what is then launched. A ScriptedLauncher
// takes the place of the system: its list gives the launch results in order, a single result also
// serves several launches, and Launches() starts empty with each new launcher. OpenUrl asks the
// shell first and, if that fails, turns to the command that GetBrowserOpenCommand splits out of
// the registry. ShellOpen accepts web addresses and existing documents of certain types. Refused
// input must leave the launch list empty, not merely return false.
constexpr const char* kHttpCommandKey = "http\\shell\\open\\command";
// Consulted when the http key is absent; an http key that exists but has no default value does not
// lead here.
constexpr const char* kHttpsCommandKey = "https\\shell\\open\\command";

struct UrlCase {
  const char* address;
  bool accepted;
};

// The scheme must be http or https, in any letter case. The host may not be empty, start with a
// dot, contain two dots in a row or follow a user name, and a colon needs a port number after it.
// A percent sign needs two hex digits, so "%2F" passes while "%4" and "%zz" do not. Quotes,
// spaces, control characters and bytes beyond ASCII are refused, which matters because an accepted
// address may be placed in a browser's command line.
TEST(UrlAcceptance, Table) {
  const UrlCase cases[] = {
      {"http://example.com", true},
      {"https://example.com/", true},
      {"HTTP://Example.COM/Path/Page.html?q=1&r=two#part", true},
      {"http://a.b-c.example:8080/x/y.html", true},
      {"https://example.com/a%20b%2F", true},
      {"http://127.0.0.1/", true},
      {"http://example.com?x=1", true},
      {"http://example.com#top", true},
      {"https://host/~user/(a)*+,;=:@!$[]", true},
      {"", false},
      {"example.com", false},
      {"ftp://example.com/", false},
      {"file:///etc/passwd", false},
      {"javascript:alert(1)", false},
      {"mailto:someone@example.com", false},
      {"http:/example.com", false},
      {"http://", false},
      {"http:///path", false},
      {"http://.example.com/", false},
      {"http://example..com/", false},
      {"http://user@example.com/", false},
      {"http://example.com:/", false},
      {"http://example.com:123456/", false},
      {" http://example.com/", false},
      {"http://exa mple.com/", false},
      {"http://example.com/a b", false},
      {"http://example.com/a\"b", false},
      {"http://example.com/a'b", false},
      {"http://example.com/a\tb", false},
      {"http://example.com/a\nb", false},
      {"http://example.com/a\x7f", false},
      {"http://example.com/a\xc3\xa9", false},
      {"http://example.com/%zz", false},
      {"http://example.com/%4", false},
      {"http://example.com\\evil", false},
      {"http://example.com/<script>", false},
      {"http://example.com/a|b", false},
      {"http://example.com/a^b", false},
      {"http://example.com/{a}", false},
      {"http://example.com/`a`", false},
  };
  for (const UrlCase& c : cases) EXPECT_EQ(c.accepted, ql::IsAcceptableUrl(c.address)) << "address: " << c.address;
  EXPECT_FALSE(ql::IsAcceptableUrl(nullptr));
  // These 3019 characters are all allowed ones, so only the length can cause the refusal.
  EXPECT_FALSE(ql::IsAcceptableUrl(("http://example.com/" + std::string(3000, 'a')).c_str()));
}

// Linux: the classes root of a private registry. Windows: the prefix's own
// http command is saved and put back.
class BrowserCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The null value name selects the key's default value, which is where the command text is
    // kept.
    hadHttp_ = qlp::RegReadString(RegRoot::ClassesRoot, kHttpCommandKey, nullptr, &savedHttp_);
#endif
  }
  // Runs even after a failed assertion in the test body, so the saved command is put back. If
  // there was no value before, it is deleted, because writing empty text would leave a value
  // behind.
  void TearDown() override {
#ifdef _WIN32
    if (hadHttp_)
      qlp::RegWriteString(RegRoot::ClassesRoot, kHttpCommandKey, nullptr, savedHttp_.c_str());
    else
      qlp::RegDeleteValue(RegRoot::ClassesRoot, kHttpCommandKey, nullptr);
#endif
  }
  // A failing ASSERT returns from this helper only; the calling test carries on with whatever
  // command was registered before.
  void SetHttpCommand(const char* command) {
    ASSERT_TRUE(qlp::RegWriteString(RegRoot::ClassesRoot, kHttpCommandKey, nullptr, command));
  }

  qlhelpers::PrivateRegistry registry_;
  std::string savedHttp_;
  // Tells a missing value from one that was present but empty.
  bool hadHttp_ = false;
};

// When ok is false, program and arguments are not compared. In the arguments, "%s" marks where the
// address goes.
struct CommandCase {
  const char* command;
  bool ok;
  const char* program;
  const char* arguments;
};

// The program ends at ".exe", in any letter case, together with a closing quote, so the space in
// "Program Files" does not split it. The first "%1" becomes "%s" and a later one stays as it is;
// with no "%1", " %s" is appended, so "-new" gives "-new %s". A command with nothing after the
// program, or without ".exe", is refused.
TEST_F(BrowserCommandTest, SplitsRegisteredCommand) {
  const CommandCase cases[] = {
      {"C:\\Program Files\\Web\\browser.exe -nohome \"%1\"", true, "C:\\Program Files\\Web\\browser.exe", "-nohome \"%s\""},
      {"\"C:\\Web\\BROWSER.EXE\" -osint -url %1", true, "\"C:\\Web\\BROWSER.EXE\"", "-osint -url %s"},
      {"C:\\Web\\browser.Exe -new", true, "C:\\Web\\browser.Exe", "-new %s"},
      {"C:\\Web\\browser.exe %1 %1", true, "C:\\Web\\browser.exe", "%s %1"},
      {"C:\\Web\\browser.exe", false, "", ""},
      {"\"C:\\Web\\browser.exe\"", false, "", ""},
      {"/usr/bin/browser %u", false, "", ""},
  };
  for (const CommandCase& c : cases) {
    SetHttpCommand(c.command);
    std::string program, arguments;
    EXPECT_EQ(c.ok, ql::GetBrowserOpenCommand(&program, &arguments)) << c.command;
    if (!c.ok) continue;
    EXPECT_EQ(c.program, program) << c.command;
    EXPECT_EQ(c.arguments, arguments) << c.command;

    char buffer[260];
    char* programOut = nullptr;
    char* argumentsOut = nullptr;
    // The buffer form must give the same two texts, handed back through pointers instead of
    // strings.
    ASSERT_TRUE(ql::GetBrowserOpenCommand(buffer, sizeof buffer, &programOut, &argumentsOut)) << c.command;
    EXPECT_STREQ(c.program, programOut);
    EXPECT_STREQ(c.arguments, argumentsOut);
  }
}

TEST_F(BrowserCommandTest, BufferFormFailsRatherThanTruncates) {
  SetHttpCommand("C:\\Web\\browser.exe -new");
  // "C:\Web\browser.exe" 0 "-new %s" 0 takes 19 + 8 bytes.
  char buffer[64];
  char* program = nullptr;
  char* arguments = nullptr;
  EXPECT_TRUE(ql::GetBrowserOpenCommand(buffer, 27, &program, &arguments));
  EXPECT_STREQ("-new %s", arguments);
  // Wipes the earlier result and its terminators so that the next calls cannot lean on them.
  std::memset(buffer, 'x', sizeof buffer);
  // One byte short: the program would fit but the arguments would lose their 0. With 10 bytes not
  // even the program fits.
  EXPECT_FALSE(ql::GetBrowserOpenCommand(buffer, 26, &program, &arguments));
  EXPECT_FALSE(ql::GetBrowserOpenCommand(buffer, 10, &program, &arguments));
}

#ifndef _WIN32
// The prefix of the Windows build has its own http handler, so the absent-key
// cases run on the private Linux store only.
TEST_F(BrowserCommandTest, FallsBackToHttpsKey) {
  std::string program, arguments;
  // Neither key exists yet, so there is no command to return.
  EXPECT_FALSE(ql::GetBrowserOpenCommand(&program, &arguments));
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::ClassesRoot, kHttpsCommandKey, nullptr, "C:\\Web\\secure.exe %1"));
  ASSERT_TRUE(ql::GetBrowserOpenCommand(&program, &arguments));
  EXPECT_EQ("C:\\Web\\secure.exe", program);
  EXPECT_EQ("%s", arguments);
  // An http key without a default value does not fall through to https.
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::ClassesRoot, kHttpCommandKey, "Other", "x"));
  // The usable https command is still registered, yet the http key's presence alone decides.
  EXPECT_FALSE(ql::GetBrowserOpenCommand(&program, &arguments));
}
#endif

TEST_F(BrowserCommandTest, OpenUrlUsesShellFirst) {
  // Results of 31 and 32 count as failure in these tests and 42 as success, in line with the
  // ShellExecute rule that values above 32 mean success.
  ScriptedLauncher launcher({42});
  EXPECT_TRUE(ql::OpenUrl("http://example.com/page"));
  ASSERT_EQ(1u, ScriptedLauncher::Launches().size());
  EXPECT_EQ("http://example.com/page", ScriptedLauncher::Launches()[0].file);
  EXPECT_EQ("", ScriptedLauncher::Launches()[0].parameters);
}

TEST_F(BrowserCommandTest, OpenUrlFallsBackToBrowserWithOneArgument) {
  // The registry text is never a format: "%n" and "%d" stay as they are.
  SetHttpCommand("\"C:\\Web\\browser.exe\" -osint %n%d -url \"%1\"");
  // The 2 fails the shell launch and the 42 lets the browser launch succeed.
  ScriptedLauncher launcher({2, 42});
  EXPECT_TRUE(ql::OpenUrl("https://example.com/a?b=1&c=%41"));
  ASSERT_EQ(2u, ScriptedLauncher::Launches().size());
  EXPECT_EQ("https://example.com/a?b=1&c=%41", ScriptedLauncher::Launches()[0].file);
  // The quotes that GetBrowserOpenCommand keeps around the program are removed before the launch.
  EXPECT_EQ("C:\\Web\\browser.exe", ScriptedLauncher::Launches()[1].file);
  // The address replaces the marker as plain text, so its own "%41" survives, and the registered
  // quotes around it keep it one argument.
  EXPECT_EQ("-osint %n%d -url \"https://example.com/a?b=1&c=%41\"", ScriptedLauncher::Launches()[1].parameters);
}

TEST_F(BrowserCommandTest, OpenUrlReportsFailure) {
  SetHttpCommand("C:\\Web\\browser.exe %1");
  {
    ScriptedLauncher launcher({2, 31});
    EXPECT_FALSE(ql::OpenUrl("http://example.com/"));
    EXPECT_EQ(2u, ScriptedLauncher::Launches().size());
  }
  SetHttpCommand("C:\\Web\\browser.exe");  // unusable: no argument text
  {
    ScriptedLauncher launcher({2});
    EXPECT_FALSE(ql::OpenUrl("http://example.com/"));
    // Without a usable command there is no second attempt, so only the shell launch is recorded.
    EXPECT_EQ(1u, ScriptedLauncher::Launches().size());
  }
}

TEST_F(BrowserCommandTest, OpenUrlRefusesOtherAddressesWithoutLaunching) {
  SetHttpCommand("C:\\Web\\browser.exe %1");
  // A launch would succeed with 42, so each false below must come from the address check.
  ScriptedLauncher launcher({42});
  for (const char* address : {"file:///C:/Windows/system32/calc.exe", "javascript:alert(1)", "C:\\Windows\\notepad.exe",
                              "http://example.com/\" -evil", "http://example.com/\r\nx", ""})
    EXPECT_FALSE(ql::OpenUrl(address)) << address;
  EXPECT_FALSE(ql::OpenUrl(nullptr));
  EXPECT_TRUE(ScriptedLauncher::Launches().empty());
}

// Works on real files, because ShellOpen refuses a document path that does not exist.
class ShellOpenTest : public ::testing::Test {
 protected:
  qltest::TempFolder folder_;
};

TEST_F(ShellOpenTest, OpensMadeDocumentsAndAddresses) {
  folder_.WriteFile("Order Form.txt", "order");
  const std::string document = folder_.Join("Order Form.txt");
  ScriptedLauncher launcher({42});
  EXPECT_TRUE(ql::ShellOpen(document.c_str()));
  EXPECT_TRUE(ql::ShellOpen("https://example.com/order"));
  ASSERT_EQ(2u, ScriptedLauncher::Launches().size());
  // The path is passed on unchanged, with its space and without added quotes.
  EXPECT_EQ(document, ScriptedLauncher::Launches()[0].file);
  EXPECT_EQ("https://example.com/order", ScriptedLauncher::Launches()[1].file);
}

TEST_F(ShellOpenTest, ReportsShellFailure) {
  folder_.WriteFile("a.txt", "x");
  // 32 is the highest failing result. A document has no browser to fall back on, so one launch is
  // recorded.
  ScriptedLauncher launcher({32});
  EXPECT_FALSE(ql::ShellOpen(folder_.Join("a.txt").c_str()));
  EXPECT_EQ(1u, ScriptedLauncher::Launches().size());
}

// Extensions are matched in any letter case, and folders with spaces in their names are fine.
TEST_F(ShellOpenTest, OpensEveryDocumentTypeItWrites) {
  const char* documents[] = {"a.txt", "b.TXT", "c.log", "d.htm", "e.Html", "f.pdf", "g.bmp",
                             "h.gif", "i.jpg", "j.JPEG", "k.png", "l.tga", "Sub Folder/m.txt"};
  ScriptedLauncher launcher({42});
  for (const char* name : documents) {
    folder_.WriteFile(name, "x");
    EXPECT_TRUE(ql::ShellOpen(folder_.Join(name).c_str())) << name;
  }
  // Counting the launches shows that no call returned true without launching.
  EXPECT_EQ(std::size(documents), ScriptedLauncher::Launches().size());
}

TEST_F(ShellOpenTest, RefusesEverythingElse) {
  folder_.WriteFile("tool.exe", "MZ");
  folder_.WriteFile("run.BAT", "echo");
  folder_.WriteFile("note.txt", "x");
  // Existing files of types the system does not write.
  const char* others[] = {"macro.docm", "sheet.xlsm", "script.py", "help.chm", "page.svg", "setup.ini",
                          "noextension", "note.txt.lnk", "tool.exe.scr"};
  for (const char* name : others) folder_.WriteFile(name, "x");
  // A folder exists too, so existence alone must not be enough.
  qlp::CreateFolder(folder_.Join("Sub").c_str());
  ScriptedLauncher launcher({42});
  const std::string note = folder_.Join("note.txt");
  // Most device entries rest on Windows naming rules: a device name counts up to its first dot, as
  // in "aux.Sub.txt", and trailing spaces are ignored, as in "lpt9 .log". Windows also drops a
  // final dot or space, so "note.txt." would open a file whose name differs from the text that was
  // checked. A colon after the name selects a stream inside the file.
  std::vector<std::string> refused = {
      folder_.Join("missing.txt"),
      folder_.Join("tool.exe"),
      folder_.Join("run.BAT"),
      // Network, device and drive-relative paths (the first forms reach the file itself).
      "/" + note,
      "\\\\?\\" + note,
      "\\\\.\\" + note,
      "\\\\server\\share\\note.txt",
      "//server/share/note.txt",
      "\\\\.\\COM1",
      "C:note.txt",
      // Device names, whatever their folder and extension.
      folder_.Join("nul.txt"),
      folder_.Join("CON"),
      folder_.Join("Com1.txt"),
      folder_.Join("lpt9 .log"),
      folder_.Join("aux.Sub.txt"),
      folder_.Join("prn") + "/note.txt",
      folder_.Join("note.txt."),
      folder_.Join("note.txt "),
      folder_.Join("note.txt:stream"),
      folder_.Join("note.txt\n"),
      folder_.Join("Sub"),
      "file:///" + folder_.Join("note.txt"),
      "javascript:alert(1)",
      "ms-settings:home",
      "ftp://example.com/",
      "http://example.com/a b",
      "",
  };
  // These files were all written above, so they are refused for their type and not for being
  // missing.
  for (const char* name : others) refused.push_back(folder_.Join(name));
  for (const std::string& target : refused) EXPECT_FALSE(ql::ShellOpen(target.c_str())) << target;
  EXPECT_FALSE(ql::ShellOpen(nullptr));
  // A launcher result of 42 was ready throughout, so the refusals happened before any launch.
  EXPECT_TRUE(ScriptedLauncher::Launches().empty());
}

}  // namespace
