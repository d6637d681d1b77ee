// Files and folders through the platform layer: names in any letter case, the
// read-only attribute, exact file times, and Win32's rules for delete, rename, copy.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/Platform.h"
#include "tests/platform/PlatformTestHelpers.h"
#include "tests/support/TestSupport.h"

namespace {

// Exercises the qlp file and folder calls on real files inside a temporary folder. Tests prepare
// contents through the folder helper, make the call under test with a joined path, then look at
// the contents, the attributes or a listing. ReadThrough instead opens the file with
// qlp::OpenFile, so it also tests how names are found. Many expectations hold Linux to Win32's
// rules where the plain system calls would behave otherwise.
std::string ReadThrough(const std::string& path) {
  FILE* file = qlp::OpenFile(path.c_str(), "r");
  // A marker instead of an empty string tells a failed open from an empty file.
  if (!file) return "<missing>";
  std::string bytes;
  char chunk[256];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.append(chunk, n);
  std::fclose(file);
  return bytes;
}

class FilesTest : public ::testing::Test {
 protected:
  // Each test gets its own fixture object and with it a fresh folder, so file names can repeat
  // between tests.
  qltest::TempFolder folder_;
};

TEST_F(FilesTest, NamesResolveInAnyLetterCaseAndWithBackslashes) {
  folder_.WriteFile("Data/Sub Folder/File.TXT", "one\r\ntwo");
  const char* spellings[] = {"Data/Sub Folder/File.TXT", "data/sub folder/file.txt", "DATA\\SUB FOLDER\\FILE.txt",
                             "Data\\sub Folder/fILE.TxT"};
  for (const char* spelling : spellings) {
    EXPECT_EQ("one\r\ntwo", ReadThrough(folder_.Join(spelling))) << spelling;  // binary: no line-end change
    qlp::FileAttributes attributes;
    EXPECT_TRUE(qlp::GetFileAttributes(folder_.Join(spelling).c_str(), &attributes)) << spelling;
    // Three letters, the two bytes of the line end and three letters: 8 bytes, whatever spelling
    // found the file.
    EXPECT_EQ(8u, attributes.size);
  }
  // The folder exists and holds another file, so a search that ignores case must still compare the
  // whole name.
  EXPECT_EQ("<missing>", ReadThrough(folder_.Join("data/sub folder/other.txt")));
}

#ifndef _WIN32
// Both paths are relative to the test folder; Join puts them below it before the comparison.
struct ResolveCase {
  const char* given;
  const char* resolved;
};

TEST_F(FilesTest, ResolvePathFindsEachComponentOnDisk) {
  folder_.WriteFile("Game/Frames/Button.TGA", "x");
  // "Frames" is the start of "frames2" when case is ignored, so a match on the beginning alone
  // would pick the wrong folder. The row with "." and ".." also shows that these parts stay in the
  // result as given.
  folder_.WriteFile("Game/frames2/a", "x");
  const ResolveCase cases[] = {
      {"Game/Frames/Button.TGA", "Game/Frames/Button.TGA"},  // exact
      {"game/frames/button.tga", "Game/Frames/Button.TGA"},
      {"GAME\\FRAMES\\BUTTON.TGA", "Game/Frames/Button.TGA"},
      {"game/frames/new.tga", "Game/Frames/new.tga"},      // missing name: resolved folder plus the name as given
      {"game/missing/Deep/x.tga", "Game/missing/Deep/x.tga"},  // nothing below a missing folder is searched
      {"game/./FRAMES/../Frames2/A", "Game/./Frames/../frames2/a"},
      {"game/frames/", "Game/Frames/"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(folder_.Join(c.resolved), qlp::ResolvePath(folder_.Join(c.given).c_str())) << c.given;
}

TEST_F(FilesTest, ResolvePathPicksTheFirstInByteOrderAmongCaseTwins) {
  // The lower-case twin is written first, so going by creation order would give the wrong file.
  folder_.WriteFile("twin/readme.txt", "lower");
  folder_.WriteFile("twin/README.txt", "upper");
  // The name asked for matches neither twin exactly. "R" (82) comes before "r" (114) in byte
  // order, so README.txt wins.
  EXPECT_EQ(folder_.Join("twin/README.txt"), qlp::ResolvePath(folder_.Join("twin/ReadMe.TXT").c_str()));
}
#endif

TEST_F(FilesTest, ReadOnlyAttributeSetsClearsAndKeepsTheFile) {
  folder_.WriteFile("ro.txt", "keep");
  const std::string path = folder_.Join("ro.txt");
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
  EXPECT_FALSE(attributes.readOnly);
  ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), true));
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
  EXPECT_TRUE(attributes.readOnly);
  EXPECT_FALSE(attributes.folder);
  ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), false));
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
  EXPECT_FALSE(attributes.readOnly);
  EXPECT_EQ("keep", folder_.ReadFile("ro.txt"));
  EXPECT_FALSE(qlp::SetReadOnly(folder_.Join("missing").c_str(), true));
  // attributes was last filled by a successful call, so exists being false shows that a failed
  // call writes the structure too.
  EXPECT_FALSE(qlp::GetFileAttributes(folder_.Join("missing").c_str(), &attributes));
  EXPECT_FALSE(attributes.exists);
}

TEST_F(FilesTest, FileTimesRoundTripTo100Nanoseconds) {
  folder_.WriteFile("timed.frm16", "x");
  const std::string path = folder_.Join("timed.frm16");
  // Odd counts of 100 ns, before and after 1970 and past 2038.
  const uint64_t times[] = {132537600001234567ull, 116444736000000001ull, 100000000000000007ull, 150000000009999999ull};
  // In this count 1970 begins at 116444736000000000. The second value is one unit after it, and
  // the third lies before it, where seconds since 1970 are negative.
  for (uint64_t write : times) {
    // 1.2345677 seconds later than the write time, so swapping the two times would show.
    const uint64_t access = write + 12345677;
    ASSERT_TRUE(qlp::SetFileTimes(path.c_str(), nullptr, &access, &write));
    qlp::FileAttributes attributes;
    ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &attributes));
    EXPECT_EQ(write, attributes.writeTime);
    EXPECT_EQ(access, attributes.accessTime);
    std::vector<qlp::FolderEntry> entries;
    // A path without wildcards finds the file itself. The listing must carry the same full
    // precision as GetFileAttributes.
    ASSERT_TRUE(qlp::FindEntries(path.c_str(), &entries));
    EXPECT_EQ(write, entries[0].writeTime);
  }
  // Setting only the write time leaves the access time.
  const uint64_t write = 132537600007654321ull;
  qlp::FileAttributes before, after;
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &before));
  // A null time means leave that one as it is. On Linux, where both times are set by one call, the
  // access time must survive this.
  ASSERT_TRUE(qlp::SetFileTimes(path.c_str(), nullptr, nullptr, &write));
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &after));
  EXPECT_EQ(write, after.writeTime);
  EXPECT_EQ(before.accessTime, after.accessTime);
#ifdef _WIN32
  // Wine keeps files on a Linux file system, which has no settable creation time.
  const uint64_t creation = 130000000000000003ull;
  ASSERT_TRUE(qlp::SetFileTimes(path.c_str(), &creation, nullptr, nullptr));
  ASSERT_TRUE(qlp::GetFileAttributes(path.c_str(), &after));
  if (!qltest::RunningUnderWine()) {
    EXPECT_EQ(creation, after.creationTime);
  }
#else
  // The write time is answered in place of a creation time, so callers still get a usable value.
  EXPECT_EQ(after.writeTime, after.creationTime);  // no settable creation time on Linux
#endif
  EXPECT_FALSE(qlp::SetFileTimes(folder_.Join("missing").c_str(), nullptr, nullptr, &write));
}

TEST_F(FilesTest, FoldersAreMadeOneLevelAtATime) {
  const std::string folder = folder_.Join("made");
  EXPECT_TRUE(qlp::CreateFolder(folder.c_str()));
  EXPECT_FALSE(qlp::CreateFolder(folder.c_str()));  // exists
  EXPECT_FALSE(qlp::CreateFolder(folder_.Join("a/b").c_str()));  // parent missing
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(folder.c_str(), &attributes));
  EXPECT_TRUE(attributes.folder);
  folder_.WriteFile("made/file", "x");
  EXPECT_FALSE(qlp::RemoveFolder(folder.c_str()));  // not empty
  EXPECT_TRUE(qlp::DeleteFile(folder_.Join("made/file").c_str()));
  // The folder is empty by now, so the refusal comes from its being a folder and not from what it
  // holds.
  EXPECT_FALSE(qlp::DeleteFile(folder.c_str()));  // a folder is no file
  EXPECT_TRUE(qlp::RemoveFolder(folder.c_str()));
  EXPECT_FALSE(qlp::GetFileAttributes(folder.c_str(), &attributes));
}

TEST_F(FilesTest, DeleteRefusesReadOnlyFiles) {
  folder_.WriteFile("locked", "x");
  const std::string path = folder_.Join("locked");
  ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), true));
  // On Linux the right to remove a file belongs to its folder, so a plain unlink would succeed
  // here. The attribute has to be checked first to match Win32.
  EXPECT_FALSE(qlp::DeleteFile(path.c_str()));
  EXPECT_EQ("x", folder_.ReadFile("locked"));
  ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), false));
  EXPECT_TRUE(qlp::DeleteFile(path.c_str()));
  // Deleting a file that is already gone counts as a failure.
  EXPECT_FALSE(qlp::DeleteFile(path.c_str()));
}

TEST_F(FilesTest, RenameReplacesOnlyWhenAskedAndNeverAReadOnlyFile) {
  folder_.WriteFile("from", "new");
  folder_.WriteFile("to", "old");
  const std::string from = folder_.Join("from"), to = folder_.Join("to");
  // POSIX rename replaces an existing target without asking, so the layer must refuse this itself
  // when replacing is not allowed.
  EXPECT_FALSE(qlp::RenameFile(from.c_str(), to.c_str(), false));
  EXPECT_EQ("old", folder_.ReadFile("to"));
  ASSERT_TRUE(qlp::SetReadOnly(to.c_str(), true));
  // Permission to replace does not override the target's read-only attribute.
  EXPECT_FALSE(qlp::RenameFile(from.c_str(), to.c_str(), true));
  EXPECT_EQ("old", folder_.ReadFile("to"));
  ASSERT_TRUE(qlp::SetReadOnly(to.c_str(), false));
  EXPECT_TRUE(qlp::RenameFile(from.c_str(), to.c_str(), true));
  EXPECT_EQ("new", folder_.ReadFile("to"));
  EXPECT_EQ("<missing>", ReadThrough(from));
  EXPECT_TRUE(qlp::RenameFile(to.c_str(), folder_.Join("fresh").c_str(), false));
  EXPECT_EQ("new", folder_.ReadFile("fresh"));
  // Both names are free at this point, since the file moved on to "fresh"; the missing source
  // alone makes this fail.
  EXPECT_FALSE(qlp::RenameFile(from.c_str(), to.c_str(), true));  // source gone
}

TEST_F(FilesTest, RenameCanChangeOnlyTheLetterCase) {
  if (qltest::RunningUnderWine()) GTEST_SKIP() << "Wine finds the new name as the old file and renames nothing";
  folder_.WriteFile("case.txt", "x");
  // Looked up in any letter case, the new name finds the old file. That must not count as an
  // existing target, although replacing is not allowed.
  ASSERT_TRUE(qlp::RenameFile(folder_.Join("case.txt").c_str(), folder_.Join("CASE.TXT").c_str(), false));
  std::vector<qlp::FolderEntry> entries;
  // A listing is needed because opening the file would succeed under either spelling.
  ASSERT_TRUE(qlp::ListFolder(folder_.Path().c_str(), &entries));
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ("CASE.TXT", entries[0].name);
}

TEST_F(FilesTest, CopyKeepsWriteTimeAndReadOnlyAndHonoursFailIfExists) {
  // At 200000 bytes, a copy that stopped after a single 64 KB block would be noticed.
  folder_.WriteFile("source.dat", std::string(200000, 'q'));
  const std::string source = folder_.Join("source.dat"), copy = folder_.Join("copy.dat");
  const uint64_t write = 132537600001234567ull;
  ASSERT_TRUE(qlp::SetFileTimes(source.c_str(), nullptr, nullptr, &write));
  ASSERT_TRUE(qlp::SetReadOnly(source.c_str(), true));
  // Fail-if-exists does no harm here, as copy.dat is not there yet.
  ASSERT_TRUE(qlp::CopyFileRaw(source.c_str(), copy.c_str(), true));
  EXPECT_EQ(std::string(200000, 'q'), folder_.ReadFile("copy.dat"));
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(copy.c_str(), &attributes));
  EXPECT_EQ(write, attributes.writeTime);
  EXPECT_TRUE(attributes.readOnly);
  // A read-only destination is not overwritten; with fail-if-exists nothing is.
  ASSERT_TRUE(qlp::SetReadOnly(source.c_str(), false));
  folder_.WriteFile("other.dat", "other");
  const std::string other = folder_.Join("other.dat");
  // copy.dat took over the read-only mark from source.dat, so this fails although overwriting is
  // allowed.
  EXPECT_FALSE(qlp::CopyFileRaw(other.c_str(), copy.c_str(), false));
  ASSERT_TRUE(qlp::SetReadOnly(copy.c_str(), false));
  // With the mark cleared, fail-if-exists is the one reason left to refuse.
  EXPECT_FALSE(qlp::CopyFileRaw(other.c_str(), copy.c_str(), true));
  // The size is enough to tell the files apart: other.dat has 5 bytes.
  EXPECT_EQ(200000u, folder_.ReadFile("copy.dat").size());
  EXPECT_TRUE(qlp::CopyFileRaw(other.c_str(), copy.c_str(), false));
  EXPECT_EQ("other", folder_.ReadFile("copy.dat"));
  EXPECT_FALSE(qlp::CopyFileRaw(folder_.Join("missing").c_str(), copy.c_str(), false));
  // A folder is not a valid source, even for a target that does not exist yet.
  EXPECT_FALSE(qlp::CopyFileRaw(folder_.Path().c_str(), folder_.Join("folder-copy").c_str(), false));
}

TEST_F(FilesTest, OpenFileIsAlwaysBinary) {
  const std::string path = folder_.Join("bytes.bin");
  // The mode carries no "b", so a plain fopen on Windows would write each \n as \r\n and leave 6
  // bytes instead of 4.
  FILE* file = qlp::OpenFile(path.c_str(), "w");
  ASSERT_NE(nullptr, file);
  std::fputs("a\nb\n", file);
  std::fclose(file);
  EXPECT_EQ("a\nb\n", folder_.ReadFile("bytes.bin"));
}

}  // namespace
