// The registry through the platform layer: three roots, DWORD-only reads, key
// paths ignoring case, and an unwritable machine root (file-backed on Linux).
#include <gtest/gtest.h>

#include <cctype>
#include <memory>

#include "platform/Platform.h"
#include "tests/platform/PlatformTestHelpers.h"
#include "tests/support/TestSupport.h"

#ifndef _WIN32
#include <sys/stat.h>
#endif

namespace {

using qlp::RegRoot;
// Drives the registry calls through a small key tree that the fixture clears under each root
// before and after a test, so leftovers of a stopped run cannot answer for a later one. On Linux
// the fixture first points QL_REGISTRY_DIR at a temporary folder, where files such as user.reg and
// machine.reg keep the values; some tests lay a second folder over it for a while. The tests write
// through one call and read back through another, and after a refusal many check that the old
// value is still there.
const RegRoot kRoots[] = {RegRoot::CurrentUser, RegRoot::LocalMachine, RegRoot::ClassesRoot};

// GoogleTest makes a new fixture object for each test, so the temporary folder and the key paths
// start afresh every time.
class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    // The real registry of the Wine prefix: a key of our own per test, removed afterwards.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The test's name is part of the path, so two tests do not share a key in the real registry.
    parent_ = std::string("SOFTWARE\\QuillmossLudoraTests\\") + info->name();
#else
    // Must come before the first registry call, the clearing below included, or that call would go
    // to whatever store the environment named before.
    store_ = std::make_unique<qltest::ScopedEnv>("QL_REGISTRY_DIR", folder_.Path().c_str());
    parent_ = "SOFTWARE\\QuillmossLudora";
#endif
    key_ = parent_ + "\\Game";
    // The result is ignored on purpose: usually there is nothing to delete, and deleting a missing
    // key returns false.
    for (RegRoot root : kRoots) qlp::RegDeleteKey(root, parent_.c_str());
  }
  void TearDown() override {
    for (RegRoot root : kRoots) {
      // A test that stopped early may have left its root blocked. The block is lifted before the
      // delete, which is a write too, and before the next test.
      qlp::SetRegistryWriteBlocked(root, false);
      qlp::RegDeleteKey(root, parent_.c_str());
    }
  }
  // The pointer belongs to key_ and holds as long as that string is not changed.
  const char* Key() const { return key_.c_str(); }

  qltest::TempFolder folder_;
  // Declared after folder_ and so destroyed before it: the environment variable is put back while
  // the folder object still exists. On Windows it stays null.
  std::unique_ptr<qltest::ScopedEnv> store_;
  std::string parent_, key_;
};

TEST_F(RegistryTest, EachRootKeepsItsOwnValues) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "DebugMode", 4));
  // Same path and name as the line above but another number, so a store shared by the roots would
  // show up as 7 in the first read.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DebugMode", 7));
  uint32_t value = 0;
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "DebugMode", &value));
  EXPECT_EQ(4u, value);
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::LocalMachine, Key(), "DebugMode", &value));
  EXPECT_EQ(7u, value);
  EXPECT_FALSE(qlp::RegReadDword(RegRoot::ClassesRoot, Key(), "DebugMode", &value));
  // The largest DWORD has all bits set; it must come back as a value and not be taken for an error
  // mark such as -1.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "DebugMode", 0xFFFFFFFFu));  // overwrite
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "DebugMode", &value));
  EXPECT_EQ(0xFFFFFFFFu, value);
}

TEST_F(RegistryTest, DwordReadsTakeDwordValuesOnly) {
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::CurrentUser, Key(), "ChannelID", "12"));
  // A number that is not stored anywhere: the failed read must leave it alone, and the text "12"
  // must not be converted to 12.
  uint32_t value = 99;
  EXPECT_FALSE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "ChannelID", &value));
  EXPECT_EQ(99u, value);
  std::string text;
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "ChannelID", &text));
  EXPECT_EQ("12", text);
  // Rewriting as a DWORD changes the type: the string read now fails.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "ChannelID", 12));
  EXPECT_FALSE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "ChannelID", &text));
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "ChannelID", &value));
  EXPECT_EQ(12u, value);
}

TEST_F(RegistryTest, KeyPathsAndValueNamesIgnoreCase) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "AlwaysConnected", 1));
  std::string upper = key_;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // Three spellings of one key: all upper case, a backslash at the end, and a doubled backslash
  // before a lower-case last part. Empty parts of a path do not count.
  const std::string spellings[] = {upper, key_ + "\\", parent_ + "\\\\game"};
  for (const auto& spelling : spellings) {
    uint32_t value = 0;
    EXPECT_TRUE(qlp::RegReadDword(RegRoot::LocalMachine, spelling.c_str(), "alwaysconnected", &value)) << spelling;
    EXPECT_EQ(1u, value) << spelling;
    EXPECT_TRUE(qlp::RegKeyExists(RegRoot::LocalMachine, spelling.c_str())) << spelling;
  }
  EXPECT_TRUE(qlp::RegKeyExists(RegRoot::LocalMachine, parent_.c_str()));  // parents exist
  EXPECT_FALSE(qlp::RegKeyExists(RegRoot::LocalMachine, (key_ + "\\Missing").c_str()));
  // The value was written below the machine root alone, so the same path must be missing for the
  // user.
  EXPECT_FALSE(qlp::RegKeyExists(RegRoot::CurrentUser, Key()));
  // One value under two spellings of its name stays one value.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, upper.c_str(), "ALWAYSCONNECTED", 2));
  uint32_t value = 0;
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::LocalMachine, Key(), "AlwaysConnected", &value));
  // Had the upper-case write made a second value, the first spelling could still give 1.
  EXPECT_EQ(2u, value);
}

TEST_F(RegistryTest, DefaultValueAndTextsWithAnyCharacters) {
  const std::string command = "\"C:\\Program Files\\Browser\\browser.EXE\" -url \"%1\"";
  // A null name writes the key's default value. The text has quotes, backslashes and a percent
  // sign, which must all come back unchanged.
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::ClassesRoot, Key(), nullptr, command.c_str()));
  std::string text;
  ASSERT_TRUE(qlp::RegReadString(RegRoot::ClassesRoot, Key(), "", &text));  // "" and null: the default value
  EXPECT_EQ(command, text);
  // Collects characters that could upset a text store: the quote and backslash of its quoting,
  // line ends, brackets and an equals sign, and two bytes outside printable ASCII.
  const std::string odd = "quote\" back\\slash\r\nnext\tline=[x] \x7f caf\xe9 end";
  // The name has quotes and an equals sign as well, so a reader that split the line at the first
  // "=" would lose this value.
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::CurrentUser, Key(), "Odd \"name\" = here", odd.c_str()));
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "odd \"NAME\" = here", &text));
  EXPECT_EQ(odd, text);
  ASSERT_TRUE(qlp::RegWriteString(RegRoot::CurrentUser, Key(), "Empty", ""));
  // An empty string is a stored value: the read succeeds, unlike the read of a missing one.
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "Empty", &text));
  EXPECT_EQ("", text);
}

TEST_F(RegistryTest, ValuesAndKeyTreesAreRemoved) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "A", 1));
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "B", 2));
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, (key_ + "\\Deeper").c_str(), "C", 3));
  // Deletes "A" by its lower-case name; the second try, with the original spelling, finds nothing
  // left and returns false.
  EXPECT_TRUE(qlp::RegDeleteValue(RegRoot::CurrentUser, Key(), "a"));
  EXPECT_FALSE(qlp::RegDeleteValue(RegRoot::CurrentUser, Key(), "A"));
  uint32_t value;
  EXPECT_FALSE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "A", &value));
  EXPECT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "B", &value));
  EXPECT_TRUE(qlp::RegKeyExists(RegRoot::CurrentUser, Key()));  // a key outlives its values
  // The key still has the value B and a subkey here. Both go with it, as the read of "C" below
  // shows.
  EXPECT_TRUE(qlp::RegDeleteKey(RegRoot::CurrentUser, Key()));
  EXPECT_FALSE(qlp::RegKeyExists(RegRoot::CurrentUser, Key()));
  EXPECT_FALSE(qlp::RegReadDword(RegRoot::CurrentUser, (key_ + "\\Deeper").c_str(), "C", &value));
  EXPECT_FALSE(qlp::RegDeleteKey(RegRoot::CurrentUser, Key()));
}

TEST_F(RegistryTest, BlockedRootRefusesWritesButStillReads) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DoneFirstSharedUpdateAttempt", 0));
  // The block concerns one root: the user root still takes a write while it is on.
  qlp::SetRegistryWriteBlocked(RegRoot::LocalMachine, true);
  EXPECT_FALSE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DoneFirstSharedUpdateAttempt", 1));
  EXPECT_FALSE(qlp::RegWriteString(RegRoot::LocalMachine, Key(), "Text", "x"));
  EXPECT_FALSE(qlp::RegDeleteValue(RegRoot::LocalMachine, Key(), "DoneFirstSharedUpdateAttempt"));
  EXPECT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "DoneFirstSharedUpdateAttempt", 1));
  // Starts at 9 so that the 0 read back must come from the store, where the refused write of 1
  // left it.
  uint32_t value = 9;
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::LocalMachine, Key(), "DoneFirstSharedUpdateAttempt", &value));
  EXPECT_EQ(0u, value);
  qlp::SetRegistryWriteBlocked(RegRoot::LocalMachine, false);
  EXPECT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DoneFirstSharedUpdateAttempt", 1));
}

#ifndef _WIN32
TEST_F(RegistryTest, ReadOnlyMachineStoreIsUnwritableEvenForRoot) {
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DebugMode", 3));
  const std::string machine = folder_.Join("machine.reg");
  // The whole text is kept, so the comparison after the refusals would also notice a store
  // rewritten with the same values.
  const std::string before = qltest::ReadWholeFile(machine);
  ASSERT_FALSE(before.empty());
  // The system lets root write in spite of these mode bits, so under root the refusals below have
  // to come from the platform layer itself.
  ASSERT_EQ(0, chmod(machine.c_str(), 0444));
  EXPECT_FALSE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "DebugMode", 4));
  EXPECT_FALSE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "Other", 4));
  EXPECT_FALSE(qlp::RegDeleteKey(RegRoot::LocalMachine, Key()));
  EXPECT_EQ(before, qltest::ReadWholeFile(machine));
  uint32_t value = 0;
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::LocalMachine, Key(), "DebugMode", &value));
  EXPECT_EQ(3u, value);
  EXPECT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "DebugMode", 4));  // the user root still takes it
}

TEST_F(RegistryTest, ReadOnlyStoreFolderBlocksEveryRoot) {
  // A folder of its own, so that the mode change does not touch the fixture's folder.
  const std::string folder = folder_.Join("store");
  ASSERT_TRUE(qlp::CreateFolder(folder.c_str()));
  // Takes the place of the fixture's setting until the test ends. The calls have to follow the
  // variable as it changes within one process.
  qltest::ScopedEnv store("QL_REGISTRY_DIR", folder.c_str());
  ASSERT_EQ(0, chmod(folder.c_str(), 0555));
  // Neither root has a store file in this folder yet, so a write would have to make one, which a
  // folder without write permission rules out.
  EXPECT_FALSE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "A", 1));
  EXPECT_FALSE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "A", 1));
  // With write permission back, the same write succeeds, which shows that the mode alone was the
  // obstacle.
  ASSERT_EQ(0, chmod(folder.c_str(), 0755));
  EXPECT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "A", 1));
}

TEST_F(RegistryTest, StoreFolderIsMadeAndAHandWrittenStoreIsRead) {
  {
    // Two levels that do not exist yet; the first write has to make both.
    const std::string made = folder_.Join("made/here");
    qltest::ScopedEnv store("QL_REGISTRY_DIR", made.c_str());
    ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "A", 1));
    qlp::FileAttributes attributes;
    EXPECT_TRUE(qlp::GetFileAttributes((made + "/user.reg").c_str(), &attributes));
  }
  const std::string folder = folder_.Join("hand");
  qltest::ScopedEnv store("QL_REGISTRY_DIR", folder.c_str());
  // The doubled backslashes are C++ escapes, so the file has single ones in its headings. Within
  // the quoted text, backslash and quote stand for a quote, and \x0d\x0a for a line end. The "@"
  // line sets the default value. The second heading is in lower case and must still be found below
  // the first key.
  qltest::WriteWholeFile(folder + "/user.reg",
                         "; written by hand\r\n"
                         "[SOFTWARE\\QuillmossLudora\\Game]\r\n"
                         "\"DebugMode\"=dword:0000000a\r\n"
                         "\"Broken\"=dword:12\r\n"          // not eight digits: skipped
                         "garbage line\r\n"
                         "\"Name\"=\"say \\\"hi\\\"\\x0d\\x0a\"\r\n"
                         "@=\"default\"\r\n"
                         "\"Ignored\"=\"no key above\"\r\n"
                         "[software\\quillmossludora\\game\\Sub]\r\n"
                         "\"Deep\"=dword:FFFFFFFF\r\n");
  uint32_t value = 0;
  std::string text;
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "DebugMode", &value));
  // The eight digits are hexadecimal: 0000000a is 10.
  EXPECT_EQ(10u, value);
  EXPECT_FALSE(qlp::RegReadDword(RegRoot::CurrentUser, Key(), "Broken", &value));
  // This value comes after both bad lines, so reading it shows that they are passed over and do
  // not end the reading.
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "Name", &text));
  EXPECT_EQ("say \"hi\"\r\n", text);
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), nullptr, &text));
  EXPECT_EQ("default", text);
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, (key_ + "\\SUB").c_str(), "deep", &value));
  EXPECT_EQ(0xFFFFFFFFu, value);
  // A write keeps every value it could read.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::LocalMachine, Key(), "Other", 1));
  // Adds a value to the store written by hand. The texts read next must survive being read, kept
  // and written again, with their quotes and line end.
  ASSERT_TRUE(qlp::RegWriteDword(RegRoot::CurrentUser, Key(), "Added", 5));
  ASSERT_TRUE(qlp::RegReadString(RegRoot::CurrentUser, Key(), "Name", &text));
  EXPECT_EQ("say \"hi\"\r\n", text);
  // The subkey must survive as well, although the write concerned its parent.
  ASSERT_TRUE(qlp::RegReadDword(RegRoot::CurrentUser, (key_ + "\\Sub").c_str(), "Deep", &value));
  EXPECT_EQ(0xFFFFFFFFu, value);
}
#endif

}  // namespace
