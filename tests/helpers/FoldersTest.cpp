// Folder and file tests, folder chains, temporary files, the read-only flag and
// the module path with its override.
#include <filesystem>
#include <string>

#include "core/PlatformHelpers.h"
#include "tests/helpers/HelpersTestSupport.h"

namespace {

namespace fs = std::filesystem;

// Runs the path helpers on real temporary folders and checks both their answers and what they
// leave on disk. IsFolder asks the platform layer directly, so the folder chain tests do not
// depend on another helper under test. The module path tests feed a chosen path through
// SetModulePathOverride, which outlives a single call, so their fixture clears it after each test.
// Where the current folder is changed as well, a guard puts it back.
bool IsFolder(const std::string& path) {
  qlp::FileAttributes attributes;
  return qlp::GetFileAttributes(path.c_str(), &attributes) && attributes.exists && attributes.folder;
}

TEST(CreateFolderChain, CreatesMissingLevels) {
  qltest::TempFolder folder;
  struct Case {
    const char* relative;
    const char* deepest;
  };
  // The rows share one temporary folder and run in order: the last needs the a/b made by the
  // second.
  const Case cases[] = {
      {"one", "one"},
      {"a/b", "a/b"},
      {"x/y/z/", "x/y/z"},
      {"m\\n/o", "m/n/o"},  // mixed separators
      {"a/b/c", "a/b/c"},   // one level below an existing chain
  };
  for (const Case& c : cases) {
    const std::string path = folder.Join(c.relative);
    EXPECT_TRUE(ql::CreateFolderChain(path.c_str())) << c.relative;
    EXPECT_TRUE(IsFolder(folder.Join(c.deepest))) << c.relative;
  }
  // Already there: the last attempt made nothing.
  EXPECT_FALSE(ql::CreateFolderChain(folder.Join("a/b").c_str()));
  // False therefore does not mean that the folder is missing; a caller who needs to know must test
  // for it.
  EXPECT_FALSE(ql::CreateFolderChain(folder.Path().c_str()));
}

TEST(CreateFolderChain, FailsBelowAFile) {
  qltest::TempFolder folder;
  folder.WriteFile("plain", "x");
  // A plain file stands where a folder would be needed, so no level below it can be made.
  EXPECT_FALSE(ql::CreateFolderChain(folder.Join("plain/sub/deeper").c_str()));
  EXPECT_FALSE(IsFolder(folder.Join("plain/sub")));
  // Empty and null paths are refused with false.
  EXPECT_FALSE(ql::CreateFolderChain(""));
  EXPECT_FALSE(ql::CreateFolderChain(nullptr));
}

TEST(FolderTests, ExistsEntriesAndWritable) {
  qltest::TempFolder folder;
  folder.WriteFile("full/file.txt", "x");
  // Made directly, since WriteFile would put a file into it.
  ASSERT_TRUE(qlp::CreateFolder(folder.Join("empty").c_str()));

  EXPECT_TRUE(ql::PathExists(folder.Join("full/file.txt").c_str()));
  EXPECT_TRUE(ql::PathExists(folder.Join("full").c_str()));
  // The last part of the path may be a wildcard, and then at least one entry must match.
  EXPECT_TRUE(ql::PathExists(folder.Join("full/*.txt").c_str()));
  EXPECT_FALSE(ql::PathExists(folder.Join("full/*.bin").c_str()));
  EXPECT_FALSE(ql::PathExists(folder.Join("nothing").c_str()));
  EXPECT_FALSE(ql::PathExists(""));

  EXPECT_TRUE(ql::FolderHasEntries(folder.Join("full").c_str()));
  EXPECT_TRUE(ql::FolderHasEntries(folder.Join("full/").c_str()));
  // An empty folder also answers true, so this call tells a missing folder from an existing one
  // but not an empty from a full one.
  EXPECT_TRUE(ql::FolderHasEntries(folder.Join("empty").c_str()));  // "." and ".." on Windows
  EXPECT_FALSE(ql::FolderHasEntries(folder.Join("nothing").c_str()));

  const std::string file = folder.Join("full/file.txt");
  EXPECT_TRUE(ql::CanWritePath(file.c_str()));
  // A file that does not exist yet counts as writable if its folder exists; below, the missing
  // folder "nothing" makes it false.
  EXPECT_TRUE(ql::CanWritePath(folder.Join("full/new.txt").c_str()));
  EXPECT_TRUE(ql::CanWritePath(folder.Join("empty/new.txt").c_str()));
  EXPECT_FALSE(ql::CanWritePath(folder.Join("nothing/new.txt").c_str()));

  EXPECT_FALSE(ql::IsReadOnlyFile(file.c_str()));
  ASSERT_TRUE(ql::SetReadOnlyFile(file.c_str(), true));
  EXPECT_TRUE(ql::IsReadOnlyFile(file.c_str()));
  // The read-only flag alone turns the answer for the same file from true to false.
  EXPECT_FALSE(ql::CanWritePath(file.c_str()));
  ASSERT_TRUE(ql::SetReadOnlyFile(file.c_str(), false));
  EXPECT_FALSE(ql::IsReadOnlyFile(file.c_str()));
  // The write tests and flag changes above must not have touched the contents.
  EXPECT_EQ("x", folder.ReadFile("full/file.txt"));
  EXPECT_FALSE(ql::SetReadOnlyFile(folder.Join("nothing").c_str(), true));
  EXPECT_FALSE(ql::IsReadOnlyFile(folder.Join("nothing").c_str()));
}

TEST(TempFilePath, MakesNewEmptyFiles) {
  const ql::CTextString first = ql::GetTempFilePath("QLT");
  // Both forms are called, one returning a text and one filling a buffer. Each call creates its
  // file, so the second must pick another name.
  char buffer[512];
  ASSERT_TRUE(ql::GetTempFilePath(buffer, sizeof buffer, "QLT"));
  const std::string second = buffer;
  ASSERT_FALSE(first.IsEmpty());
  EXPECT_NE(std::string(first.GetText()), second);
  for (const std::string& path : {std::string(first.GetText()), second}) {
    qlp::FileAttributes attributes;
    ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes)) << path;
    EXPECT_TRUE(attributes.exists);
    EXPECT_EQ(0u, attributes.size);
    // rfind with position 0 looks only at the start, so 0 means that the name begins with the
    // prefix.
    EXPECT_EQ(0u, std::string(ql::GetFileNamePart(path.c_str())).rfind("QLT", 0)) << path;
    // The helper leaves the new file on disk, and removing it is up to the caller.
    qlp::DeleteFile(path.c_str());
  }
  // Four bytes cannot hold the path, and the call fails.
  EXPECT_FALSE(ql::GetTempFilePath(buffer, 4, "QLT"));
}

class ModulePathTest : public ::testing::Test {
 protected:
  // Without this the override would leak into later tests, and HostProgramWithoutOverride would
  // depend on the test order.
  void TearDown() override { ql::SetModulePathOverride(""); }
};

TEST_F(ModulePathTest, HostProgramWithoutOverride) {
  std::string host;
  ASSERT_TRUE(qlp::GetHostProgramPath(&host));
  char buffer[1024];
  ASSERT_TRUE(ql::GetModulePath(buffer, sizeof buffer));
  EXPECT_EQ(host, buffer);
  // Too small: refused, never cut.
  EXPECT_FALSE(ql::GetModulePath(buffer, static_cast<int>(host.size())));
  // The size includes the closing zero: a path of 20 characters is refused with 20 bytes and fits
  // in 21.
  EXPECT_TRUE(ql::GetModulePath(buffer, static_cast<int>(host.size()) + 1));
  ql::CTextString text;
  ASSERT_TRUE(ql::GetModulePath(&text));
  EXPECT_EQ(host, text.GetText());
}

TEST_F(ModulePathTest, OverrideIsCutToTheBuffer) {
  ql::SetModulePathOverride("C:\\Games\\QL\\QuillmossLudora.dll");
  char buffer[260];
  ASSERT_TRUE(ql::GetModulePath(buffer, sizeof buffer));
  EXPECT_STREQ("C:\\Games\\QL\\QuillmossLudora.dll", buffer);
  // An override is cut where the host path is refused: 8 bytes take 7 characters and the closing
  // zero.
  ASSERT_TRUE(ql::GetModulePath(buffer, 8));
  EXPECT_STREQ("C:\\Game", buffer);
  // Worked out from the whole override, not from the cut text now in the buffer.
  ASSERT_TRUE(ql::GetProgramFolder(buffer, sizeof buffer));
  EXPECT_STREQ("C:\\Games\\QL\\", buffer);
}

TEST_F(ModulePathTest, ProgramFolderTable) {
  struct Case {
    const char* path;
    const char* folder;
  };
  // "/" counts only when the path has no "\" at all. A path with neither gives an empty folder,
  // and the call still succeeds.
  const Case cases[] = {
      {"C:\\a/b\\c/d.dll", "C:\\a/b\\"},  // the last "\" wins over a later "/"
      {"/opt/ql/libQuillmossLudora.so", "/opt/ql/"},
      {"C:\\Program.exe", "C:\\"},
      {"Program.exe", ""},
  };
  for (const Case& c : cases) {
    ql::SetModulePathOverride(c.path);
    char buffer[260];
    ASSERT_TRUE(ql::GetProgramFolder(buffer, sizeof buffer)) << c.path;
    EXPECT_STREQ(c.folder, buffer) << c.path;
    ql::CTextString text;
    ASSERT_TRUE(ql::GetProgramFolder(&text));
    EXPECT_EQ(std::string(c.folder), text.GetText());
  }
}

TEST_F(ModulePathTest, CurrentFolderBecomesProgramFolder) {
  qltest::TempFolder folder;
  // Declared after the temporary folder and so destroyed before it, which moves the process out of
  // that folder first.
  qlhelpers::CurrentFolderGuard guard;
  // No such file is created; only the folder part has to exist.
  ql::SetModulePathOverride((folder.Path() + "/QuillmossLudora.dll").c_str());
  ASSERT_TRUE(ql::SetCurrentFolderToProgramFolder());
  std::string current;
  ASSERT_TRUE(qlp::GetCurrentFolder(&current));
  // Compares the folders themselves, since one folder can be spelled in different ways, for
  // example through a link.
  EXPECT_TRUE(fs::equivalent(fs::path(current), fs::path(folder.Path()))) << current;
  ql::SetModulePathOverride((folder.Path() + "/missing/QuillmossLudora.dll").c_str());
  EXPECT_FALSE(ql::SetCurrentFolderToProgramFolder());
}

}  // namespace
