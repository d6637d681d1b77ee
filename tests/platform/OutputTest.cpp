// The hooks tests rely on (debugger output, boxes, launches) and, on Linux, the
// real sinks behind them: the output setting, standard error, the xdg-open launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "platform/Platform.h"
#include "tests/platform/PlatformTestHelpers.h"
#include "tests/support/TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

// Checks where debug output, message boxes and launches end up: in a hook if one is set, otherwise
// in a log, a record file, standard error or a started process. Hooks outlast a single test, so a
// test that replaces one keeps the previous hook and puts it back. Environment variables choose
// the other targets and are set for a limited scope. The launcher tests put a script named
// xdg-open first in PATH and read back the arguments it was given.
std::vector<std::string> g_seen;
// A hook is a plain function pointer and carries no state, so the texts are kept in a global.
void RecordDebug(const char* text) { g_seen.push_back(text); }

TEST(HookTest, DebugOutputGoesToTheHookUnchanged) {
  qltest::DebugCapture capture;
  qlp::DebugOutput("DLL call: qldll_Initialize\r\n");
  qlp::DebugOutput("no line end");
  // A null text still reaches the hook, as an empty string, and counts as the third line.
  qlp::DebugOutput(nullptr);
  ASSERT_EQ(3u, capture.Lines().size());
  EXPECT_EQ("DLL call: qldll_Initialize\r\n", capture.Lines()[0]);
  EXPECT_EQ("no line end", capture.Lines()[1]);
  EXPECT_EQ("", capture.Lines()[2]);
}

TEST(HookTest, SettingAHookAnswersThePreviousOne) {
  // The global may hold lines from an earlier run of this test in the same process.
  g_seen.clear();
  const qlp::DebugOutputHook before = qlp::SetDebugOutputHook(RecordDebug);
  qlp::DebugOutput("one");
  // One call does two things: it puts the earlier hook back and shows that ours was the one in
  // place.
  EXPECT_EQ(RecordDebug, qlp::SetDebugOutputHook(before));
  qlp::DebugOutput("two");  // goes to the previous hook, not ours
  EXPECT_EQ(std::vector<std::string>{"one"}, g_seen);
}

TEST(HookTest, BoxesAndLaunchesAreCaptured) {
  // The list is shared between tests, so it is emptied before its entries are counted.
  qltest::CapturedBoxes().clear();
  qlp::MessageBoxOk("Fatal Not Found Error", "Could not find \"x\"");
  ASSERT_EQ(1u, qltest::CapturedBoxes().size());
  EXPECT_EQ("Fatal Not Found Error", qltest::CapturedBoxes()[0].caption);
  EXPECT_EQ("Could not find \"x\"", qltest::CapturedBoxes()[0].text);
  qltest::CapturedLaunches().clear();
  // 42 and 2 lie on either side of 32, above which ShellExecute reports success; both must come
  // through unchanged.
  qltest::SetLaunchResult(42);
  EXPECT_EQ(42, qlp::ShellExecuteOpen("https://example.com/", nullptr));
  qltest::SetLaunchResult(2);
  EXPECT_EQ(2, qlp::ShellExecuteOpen("Game.exe", "-x"));
  ASSERT_EQ(2u, qltest::CapturedLaunches().size());
  EXPECT_EQ("Game.exe", qltest::CapturedLaunches()[1].file);
  EXPECT_EQ("-x", qltest::CapturedLaunches()[1].parameters);
}

bool AcceptUrl(const char*) { return true; }
// Answers 5, which a recorded launch would not give, as its success is above 32.
int AnswerFive(const char*, const char*) { return 5; }

// Headless runs: with QL_LAUNCH_RECORD set and no hook, launches become lines
// of the record and nothing is opened; hooks, when set, still win.
TEST(LaunchRecordTest, LaunchesAreAppendedAsVerbAndTarget) {
  qltest::TempFolder folder;
  const std::string record = folder.Join("launches.txt");
  // The hooks must be off here, because a hook that is set would take the launch before the record
  // sees it.
  const qlp::ShellOpenHook shellHook = qlp::SetShellOpenHook(nullptr);
  const qlp::OpenUrlHook urlHook = qlp::SetOpenUrlHook(nullptr);
  {
    qltest::ScopedEnv setting("QL_LAUNCH_RECORD", record.c_str());
    // The "%20" must reach the record as it is, neither decoded nor taken for a format.
    EXPECT_TRUE(qlp::OpenUrl("https://example.invalid/a?b=1&c=%20"));
    EXPECT_GT(qlp::ShellExecuteOpen("C:\\Temp\\Sample Game1.txt", nullptr), 32);
    EXPECT_GT(qlp::ShellExecuteOpen("Game.exe", "-x \"y z\""), 32);
    // Empty parameters count as none, so the recorded line ends right after the name, without a
    // blank.
    EXPECT_GT(qlp::ShellExecuteOpen("Reply.txt", ""), 32);
    EXPECT_FALSE(qlp::OpenUrl(""));
    EXPECT_LE(qlp::ShellExecuteOpen("", nullptr), 32);
    // Hooks win over the record.
    qlp::SetShellOpenHook(AnswerFive);
    EXPECT_EQ(5, qlp::ShellExecuteOpen("hooked.txt", nullptr));
    qlp::SetShellOpenHook(nullptr);
    qlp::SetOpenUrlHook(AcceptUrl);
    EXPECT_TRUE(qlp::OpenUrl("https://hooked.invalid/"));
    qlp::SetOpenUrlHook(nullptr);
  }
  // Eight launches were tried above, but just four lines are expected: the two empty targets were
  // refused and the two hooked ones went elsewhere.
  EXPECT_EQ("open https://example.invalid/a?b=1&c=%20\n"
            "open C:\\Temp\\Sample Game1.txt\n"
            "open Game.exe -x \"y z\"\n"
            "open Reply.txt\n",
            qltest::ReadWholeFile(record));
  {
    // A record that cannot be written is a failed launch, never a silent success.
    qltest::ScopedEnv setting("QL_LAUNCH_RECORD", folder.Join("missing/launches.txt").c_str());
    // The folder "missing" does not exist, so the record file cannot be created.
    EXPECT_FALSE(qlp::OpenUrl("https://example.invalid/"));
    EXPECT_LE(qlp::ShellExecuteOpen("Game.exe", nullptr), 32);
  }
  qlp::SetShellOpenHook(shellHook);
  qlp::SetOpenUrlHook(urlHook);
}

#ifndef _WIN32
TEST(LinuxSinkTest, DebugOutputFollowsTheSetting) {
  qltest::TempFolder folder;
  const std::string log = folder.Join("debug.log");
  {
    // The variable is changed three times in this test, so it has to be looked up at each output
    // and not once at the start.
    qltest::ScopedEnv target("QL_DEBUG_OUTPUT", log.c_str());
    qlp::DebugOutput("first\n");
    qlp::DebugOutput("second");
  }
  // The second text is appended, and no line end is added to either.
  EXPECT_EQ("first\nsecond", qltest::ReadWholeFile(log));
  {
    qltest::ScopedEnv silent("QL_DEBUG_OUTPUT", nullptr);
    qlp::DebugOutput("lost");
  }
  EXPECT_EQ("first\nsecond", qltest::ReadWholeFile(log));
  // "stderr" is a special word here, not the name of a file.
  qltest::ScopedEnv toStderr("QL_DEBUG_OUTPUT", "stderr");
  ::testing::internal::CaptureStderr();
  qlp::DebugOutput("to standard error\n");
  EXPECT_EQ("to standard error\n", ::testing::internal::GetCapturedStderr());
}

TEST(LinuxSinkTest, MessageBoxWritesCaptionAndTextToStandardError) {
  // Without its hook the call reaches the real sink, which on Linux writes instead of opening a
  // window.
  const qlp::MessageBoxHook hook = qlp::SetMessageBoxHook(nullptr);
  ::testing::internal::CaptureStderr();
  qlp::MessageBoxOk("FATAL ERROR!", "Bad archive");
  const std::string written = ::testing::internal::GetCapturedStderr();
  qlp::SetMessageBoxHook(hook);
  EXPECT_EQ("[FATAL ERROR!]\nBad archive\n", written);
}

// The real launcher with a stand-in xdg-open that records its arguments.
class LauncherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hook_ = qlp::SetShellOpenHook(nullptr);
    // Writes one argument per line to a ".part" file and then renames it. The rename happens in
    // one step, so Recorded() cannot read a half-written log.
    const char* recorder = "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$QL_FAKE_LOG.part\"\nmv \"$QL_FAKE_LOG.part\" \"$QL_FAKE_LOG\"\n";
    bin_.WriteFile("xdg-open", recorder);
    bin_.WriteFile("tool", recorder);
    // Without the execute bit the scripts could not be started.
    chmod(bin_.Join("xdg-open").c_str(), 0755);
    chmod(bin_.Join("tool").c_str(), 0755);
    log_ = bin_.Join("log");
    // The own folder comes first so that this xdg-open is found before an installed one; the
    // system folders stay because the script needs mv.
    path_ = std::make_unique<qltest::ScopedEnv>("PATH", (bin_.Path() + ":/usr/bin:/bin").c_str());
    logEnv_ = std::make_unique<qltest::ScopedEnv>("QL_FAKE_LOG", log_.c_str());
  }
  void TearDown() override { qlp::SetShellOpenHook(hook_); }
  // Waits (bounded) for the detached child to have written its record.
  std::string Recorded() {
    // At most 1000 waits of 10 ms, about ten seconds, before giving up.
    for (int i = 0; i < 1000; ++i) {
      const std::string text = qltest::ReadWholeFile(log_);
      if (!text.empty()) {
        // The log is removed once read, so the next call waits for a new launch instead of finding
        // the old text.
        qlp::DeleteFile(log_.c_str());
        return text;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return "<nothing recorded>";
  }
  qlp::ShellOpenHook hook_;
  qltest::TempFolder bin_, documents_;
  std::string log_;
  // Held by pointer because the values are known only in SetUp. Declared after the folders, they
  // are destroyed first, while the folder named in PATH still exists.
  std::unique_ptr<qltest::ScopedEnv> path_, logEnv_;
};

TEST_F(LauncherTest, AddressesAndDocumentsGoToXdgOpenAsOneArgument) {
  // Holds blanks, quotes, "$(id)" and backticks, which a shell would split or expand. Coming back
  // as one unchanged line shows that no shell handled it.
  const char* address = "https://example.com/a b?q=\"1\"&r=$(id);`id`";
  EXPECT_GT(qlp::ShellExecuteOpen(address, nullptr), 32);
  EXPECT_EQ(std::string(address) + "\n", Recorded());
  documents_.WriteFile("Read Me.TXT", "x");
  // Parameters are dropped for a document, so "ignored" must not appear in the log.
  EXPECT_GT(qlp::ShellExecuteOpen(documents_.Join("read me.txt").c_str(), "ignored"), 32);
  EXPECT_EQ(documents_.Join("Read Me.TXT") + "\n", Recorded());  // found in any case
  // A name that starts with "-" is never read as an option.
  documents_.WriteFile("-odd.txt", "x");
  std::string before;
  ASSERT_TRUE(qlp::GetCurrentFolder(&before));
  ASSERT_TRUE(qlp::SetCurrentFolder(documents_.Path().c_str()));
  // The result is stored and checked later, so that the current folder, which the whole process
  // shares, is put back first.
  const int result = qlp::ShellExecuteOpen("-odd.txt", nullptr);
  ASSERT_TRUE(qlp::SetCurrentFolder(before.c_str()));
  EXPECT_GT(result, 32);
  EXPECT_EQ("./-odd.txt\n", Recorded());
}

TEST_F(LauncherTest, ProgramsStartDirectlyWithBlankSeparatedArguments) {
  // Arguments are split at blanks alone: runs of blanks give no empty arguments, the quotes are
  // passed on, and "$x" is not expanded.
  EXPECT_GT(qlp::ShellExecuteOpen(bin_.Join("tool").c_str(), " one  two \"three;$x\" "), 32);
  EXPECT_EQ("one\ntwo\n\"three;$x\"\n", Recorded());
  EXPECT_GT(qlp::ShellExecuteOpen("tool", "fromPath"), 32);  // a bare name is looked for along PATH
  EXPECT_EQ("fromPath\n", Recorded());
}

// Without arguments a file is opened, never run, even with an execute bit
// (every file has one on FAT and NTFS mounts).
TEST_F(LauncherTest, FilesWithoutArgumentsAreOpenedNotRun) {
  // If this file were run, it would log "ran" instead of its own path.
  documents_.WriteFile("Reply.txt", "#!/bin/sh\nprintf 'ran\\n' > \"$QL_FAKE_LOG\"\n");
  chmod(documents_.Join("Reply.txt").c_str(), 0755);
  EXPECT_GT(qlp::ShellExecuteOpen(documents_.Join("Reply.txt").c_str(), nullptr), 32);
  EXPECT_EQ(documents_.Join("Reply.txt") + "\n", Recorded());
  // Parameters made of blanks count as none, so the file is still opened.
  EXPECT_GT(qlp::ShellExecuteOpen(documents_.Join("Reply.txt").c_str(), " "), 32);
  EXPECT_EQ(documents_.Join("Reply.txt") + "\n", Recorded());
  // Only a program given arguments is looked for along PATH.
  EXPECT_EQ(2, qlp::ShellExecuteOpen("tool", nullptr));
  EXPECT_EQ(2, qlp::ShellExecuteOpen("tool", "  "));
}

TEST_F(LauncherTest, FailuresAnswerShellErrorCodes) {
  EXPECT_EQ(2, qlp::ShellExecuteOpen(documents_.Join("missing.txt").c_str(), nullptr));
  EXPECT_EQ(2, qlp::ShellExecuteOpen("", nullptr));
  // PATH now names just a folder without an xdg-open, so there is nothing to open the address
  // with.
  qltest::ScopedEnv noOpener("PATH", documents_.Path().c_str());
  // 31 is Win32's code for a target that no program is associated with.
  EXPECT_EQ(31, qlp::ShellExecuteOpen("https://example.com/", nullptr));
}
#endif

}  // namespace
