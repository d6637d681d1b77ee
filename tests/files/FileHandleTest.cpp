// CFileHandle: opening rules (base folder, absolute paths, folders, flags),
// resolution order over the archives, packed and whole-file opens, bounded
// length-prefixed text, copying with failure clean-up, confined opens, file times.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "files/CompressedBlock.h"
#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"

namespace {

using ql::CFileHandle;
using ql::CMemoryStream;
using namespace ql;  // the open flags

// Asks the file system directly, past the base folder and the archives, which is why the tests
// pass it full paths from temp_.Join.
bool Exists(const std::string& path) { return std::filesystem::exists(path); }

// Reads through the handle from the start, so it serves disk and memory streams alike, and leaves
// the position at the end. The result is cut to what Read delivered, so a short read shows up as a
// shorter text.
std::string Contents(CFileHandle* handle) {
  std::string out(handle->GetLength(), '\0');
  handle->Seek(0);
  if (!out.empty())
    out.resize(handle->Read(&out[0], uint32_t(out.size())));
  return out;
}

// The stream is given the malloc block and the test doesn't free it. One byte extra keeps the
// request above zero for empty input.
void AttachCopy(CFileHandle* handle, const std::string& bytes) {
  void* block = std::malloc(bytes.size() + 1);
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(handle->Attach(CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())), FileOpenRead));
}

// Four bytes, low byte first, as the length in front of a text: U32(3) is 03 00 00 00. The braces
// build the string from single chars, so the zeros are kept.
std::string U32(uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; }

// Points the base folder at a temporary folder for one test.
class BaseFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Copied into a std::string, so the old folder is still known after the next line replaces it.
    saved_ = ql::GetBaseFolder().GetText();
    ql::SetBaseFolder(temp_.Path().c_str());
  }
  // The base folder is shared by the whole process; left as it is, it would point later tests at a
  // temporary folder.
  void TearDown() override { ql::SetBaseFolder(saved_.c_str()); }
  qltest::TempFolder temp_;
  std::string saved_;
};

// ------------------------------------------------------------ opening

using FileOpen = BaseFolderTest;

TEST_F(FileOpen, RelativePathsJoinTheBaseFolder) {
  temp_.WriteFile("data/a.txt", "inside");
  CFileHandle file;
  ASSERT_TRUE(file.Open("data/a.txt", FileOpenRead));
  EXPECT_EQ("inside", Contents(&file));
  // The handle keeps the path as it was asked for, not the joined one.
  EXPECT_STREQ("data/a.txt", file.GetPath().GetText());

  ql::SetBaseFolder((temp_.Path() + "/").c_str());  // no second separator added
  EXPECT_EQ(temp_.Path() + "/data/a.txt", std::string(ql::JoinBaseFolder("data/a.txt", 0).GetText()));
  // With FileOpenAsGiven the base folder is left out even for a relative path.
  EXPECT_STREQ("data/a.txt", ql::JoinBaseFolder("data/a.txt", FileOpenAsGiven).GetText());
}

TEST_F(FileOpen, AbsolutePathsAreUsedAsGiven) {
  temp_.WriteFile("abs.txt", "absolute");
  // A base folder that doesn't exist: had it been joined to the path, the open below would fail.
  ql::SetBaseFolder("no/such/base");
  CFileHandle file;
  ASSERT_TRUE(file.Open(temp_.Join("abs.txt").c_str(), FileOpenRead));
  // Open works out from the path that it is absolute and adds two flags to the one passed in.
  EXPECT_EQ(FileOpenRead | FileOpenAsGiven | FileOpenAbsolute, file.GetOpenFlags());
  EXPECT_EQ("absolute", Contents(&file));
}

TEST_F(FileOpen, EmptyPathFailsAndKeepsTheOpenStream) {
  temp_.WriteFile("a.txt", "kept");
  CFileHandle file;
  ASSERT_TRUE(file.Open("a.txt", FileOpenRead));
  // An empty path is refused while the earlier stream stays open and readable. A path that names
  // no file is different: that open gives up the old stream before it fails.
  EXPECT_FALSE(file.Open("", FileOpenRead));
  EXPECT_TRUE(file.IsOpen());
  EXPECT_EQ("kept", Contents(&file));
  EXPECT_FALSE(file.Open("missing.txt", FileOpenRead));
  EXPECT_FALSE(file.IsOpen());
  EXPECT_STREQ("missing.txt", file.GetPath().GetText());  // kept although the open failed
}

TEST_F(FileOpen, FoldersAreNotFiles) {
  std::filesystem::create_directories(temp_.Join("folder"));
  CFileHandle file;
  EXPECT_FALSE(file.Open("folder", FileOpenRead));
}

TEST_F(FileOpen, MakeFoldersCreatesTheMissingChainOnce) {
  CFileHandle file;
  // Without FileOpenMakeFolders a missing folder makes the open fail, and the attempt leaves no
  // part of the chain behind.
  EXPECT_FALSE(file.Open("one/two/new.txt", FileOpenCreate | FileOpenWrite));
  EXPECT_FALSE(Exists(temp_.Join("one")));
  ASSERT_TRUE(file.Open("one/two/new.txt", FileOpenCreate | FileOpenWrite | FileOpenMakeFolders));
  file.WriteText("made");
  EXPECT_TRUE(file.CloseChecked());
  EXPECT_EQ("made", temp_.ReadFile("one/two/new.txt"));
}

TEST_F(FileOpen, WriteWithoutCreateKeepsTheContent) {
  temp_.WriteFile("rw.txt", "abcdef");
  CFileHandle file;
  // FileOpenWrite alone doesn't empty the file: two bytes written at offset 2 of "abcdef" give
  // "abXYef". It doesn't create one either, as "absent.txt" shows.
  ASSERT_TRUE(file.Open("rw.txt", FileOpenRead | FileOpenWrite));
  file.Seek(2);
  file.WriteText("XY");
  file.Close();
  EXPECT_EQ("abXYef", temp_.ReadFile("rw.txt"));
  EXPECT_FALSE(file.Open("absent.txt", FileOpenWrite));
  EXPECT_FALSE(Exists(temp_.Join("absent.txt")));
}

TEST_F(FileOpen, ClearReadOnlyClearsTheAttribute) {
  temp_.WriteFile("ro.txt", "old");
  ASSERT_TRUE(qlp::SetReadOnly(temp_.Join("ro.txt").c_str(), true));
  CFileHandle file;
  ASSERT_TRUE(file.Open("ro.txt", FileOpenCreate | FileOpenWrite | FileOpenClearReadOnly));
  file.WriteText("new");
  file.Close();
  qlp::FileAttributes attributes;
  ASSERT_TRUE(qlp::GetFileAttributes(temp_.Join("ro.txt").c_str(), &attributes));
  // The attribute is taken off for good; closing the file doesn't bring it back.
  EXPECT_FALSE(attributes.readOnly);
  EXPECT_EQ("new", temp_.ReadFile("ro.txt"));
}

TEST_F(FileOpen, OverLongPathsFailAndAreNeverCut) {
  // Four parts of 60 with their slashes and a last one of 44 make 288 characters. No single part
  // is long, so it is the whole path that breaks the limit.
  const std::string longName = std::string(60, 'd') + "/" + std::string(60, 'e') + "/" + std::string(60, 'f') + "/" +
                               std::string(60, 'g') + "/" + std::string(40, 'h') + ".txt";
  ASSERT_GT(ql::JoinBaseFolder(longName.c_str(), 0).GetLength(), int(ql::kMaxFilePathLength));
  CFileHandle file;
  EXPECT_FALSE(file.Open(longName.c_str(), FileOpenCreate | FileOpenWrite | FileOpenMakeFolders));
  // Even the first folder is absent although FileOpenMakeFolders was given, so the length is
  // checked before anything is made. A cut path would have left a file under another name.
  EXPECT_TRUE(std::filesystem::is_empty(temp_.Path()));
  EXPECT_FALSE(file.Open(longName.c_str(), FileOpenRead));
}

TEST_F(FileOpen, SetLengthTruncatesAndExtends) {
  temp_.WriteFile("len.bin", "0123456789");
  CFileHandle file;
  ASSERT_TRUE(file.Open("len.bin", FileOpenRead | FileOpenWrite));
  file.Seek(4);
  file.WriteText("ab");
  // Writing "ab" at 4 ends at 6, and the cut there drops "6789". Growing to 8 afterwards adds two
  // zero bytes, which the expected text needs its explicit length to hold.
  EXPECT_TRUE(file.SetLength(6));
  EXPECT_EQ(6u, file.GetLength());
  EXPECT_TRUE(file.SetLength(8));
  file.Close();
  EXPECT_EQ(std::string("0123ab\0\0", 8), temp_.ReadFile("len.bin"));
}

// ------------------------------------------------------------ resolution over the archives

// Stands in for the mount list: members by path, each listed or not.
class FakeArchives : public ql::CArchiveResolver {
 public:
  // listed decides whether a lookup with FileOpenListedOnly finds the member; a lookup without
  // that flag finds it either way.
  struct Member {
    std::string data;
    bool listed;
    bool refusesRewrite = false;  // a writable archive whose rewrite fails (a full disk)
  };
  bool mounted = true;
  std::map<std::string, Member> members;
  // One text for each question asked, in order, with the flags that matter as suffixes. Tests
  // compare it whole, so an extra or a missing lookup fails them as well.
  std::vector<std::string> calls;
  std::map<std::string, uint64_t> times;

  bool IsMounted() const override { return mounted; }
  ql::CFileStream* OpenMember(const char* path, uint32_t flags) override {
    // Logged before anything is decided, so lookups that find nothing are on record too.
    calls.push_back(std::string("member ") + path + ((flags & FileOpenListedOnly) ? " listed" : "") +
                    ((flags & FileOpenCreate) ? " create" : ""));
    auto it = members.find(path);
    if (it == members.end() || ((flags & FileOpenListedOnly) && !it->second.listed))
      return nullptr;
    if ((flags & FileOpenCreate) && it->second.refusesRewrite)
      return nullptr;
    // A new stream with a copy of the data, rewound so that reading starts at the first byte. What
    // is written to it doesn't reach members.
    auto* stream = new CMemoryStream;
    stream->Write(it->second.data.data(), uint32_t(it->second.data.size()));
    stream->Seek(0);
    return stream;
  }
  // Members' times; with FileOpenListedOnly only those of listed members.
  uint64_t GetFileTime(const char* path, uint32_t flags) override {
    const bool listedOnly = (flags & FileOpenListedOnly) != 0;
    calls.push_back(std::string("time ") + path + (listedOnly ? " listed" : ""));
    auto member = members.find(path);
    // 0 stands for no time. Without FileOpenListedOnly the entry in times decides alone.
    if (listedOnly && (member == members.end() || !member->second.listed)) return 0;
    auto it = times.find(path);
    return it == times.end() ? 0 : it->second;
  }
  // Asked after OpenMember gave null for a create. It tells a name no archive has, which may go to
  // the disk, from a member that couldn't be rewritten, which may not.
  bool HoldsWritableMember(const char* path) override {
    calls.push_back(std::string("holds ") + path);
    return members.count(path) != 0;
  }
  // Succeeds with an empty stream for any names; the log shows how the path was split into archive
  // and member.
  ql::CFileStream* OpenAppendStream(const char* archive, const char* member) override {
    calls.push_back(std::string("append ") + archive + " | " + member);
    return new CMemoryStream;
  }
};

class FileResolution : public BaseFolderTest {
 protected:
  void SetUp() override {
    BaseFolderTest::SetUp();
    // The fake replaces the process-wide resolver, and the previous one is kept for TearDown.
    previous_ = ql::SetArchiveResolver(&archives_);
  }
  void TearDown() override {
    // Must happen before the fixture is destroyed, since archives_ is a member of it and the
    // resolver would be left pointing at a dead object.
    ql::SetArchiveResolver(previous_);
    BaseFolderTest::TearDown();
  }
  std::string Read(const char* path, uint32_t flags = FileOpenRead) {
    CFileHandle file;
    if (!file.Open(path, flags))
      return "<none>";
    return Contents(&file);
  }
  FakeArchives archives_;
  ql::CArchiveResolver* previous_ = nullptr;
};

TEST_F(FileResolution, ReadOrderIsListedMembersThenDiskThenAnyMember) {
  temp_.WriteFile("listed.txt", "disk");
  temp_.WriteFile("unlisted.txt", "disk");
  archives_.members["listed.txt"] = {"member", true};
  archives_.members["unlisted.txt"] = {"member", false};
  archives_.members["only.txt"] = {"member", false};
  EXPECT_EQ("member", Read("listed.txt"));
  EXPECT_EQ("disk", Read("unlisted.txt"));
  EXPECT_EQ("member", Read("only.txt"));
  EXPECT_EQ("<none>", Read("nowhere.txt"));
  // "listed.txt" ends at its first lookup. "unlisted.txt" is found on disk, so there is no second
  // one. "only.txt" is on neither, and the second lookup, without the listed limit, finds it.
  EXPECT_EQ((std::vector<std::string>{"member listed.txt listed", "member unlisted.txt listed",
                                      "member only.txt listed", "member only.txt", "member nowhere.txt listed",
                                      "member nowhere.txt"}),
            archives_.calls);
}

TEST_F(FileResolution, ArchivesAreSkippedWhenNotMountedOrAsGiven) {
  archives_.members["only.txt"] = {"member", true};
  temp_.WriteFile("disk.txt", "disk");
  archives_.mounted = false;
  EXPECT_EQ("<none>", Read("only.txt"));
  archives_.mounted = true;
  EXPECT_EQ("<none>", Read("only.txt", FileOpenRead | FileOpenAsGiven));
  // Neither open reached the archives: one found none mounted, the other was told to use the path
  // as given.
  EXPECT_TRUE(archives_.calls.empty());
  EXPECT_EQ("member", Read("only.txt", FileOpenRead | FileOpenArchivesOnly));
  // The file is on disk, but FileOpenArchivesOnly keeps the disk out of the search.
  EXPECT_EQ("<none>", Read("disk.txt", FileOpenRead | FileOpenArchivesOnly));
}

TEST_F(FileResolution, WritesGoToArchivesFirstOnlyWhenCreating) {
  archives_.members["member.txt"] = {"old", true};
  CFileHandle file;
  ASSERT_TRUE(file.Open("member.txt", FileOpenCreate | FileOpenWrite));
  // A stream in memory can only be the fake's, as a file opened on disk isn't one.
  EXPECT_TRUE(file.GetStream()->IsInMemory());  // the archive's stream
  file.Close();
  EXPECT_FALSE(Exists(temp_.Join("member.txt")));

  ASSERT_TRUE(file.Open("fresh.txt", FileOpenCreate | FileOpenWrite));
  file.Close();
  EXPECT_TRUE(Exists(temp_.Join("fresh.txt")));
  // "fresh.txt" is offered to the archives first. They give no stream and don't hold the name, so
  // it is created on disk.
  EXPECT_EQ((std::vector<std::string>{"member member.txt create", "member fresh.txt create", "holds fresh.txt"}),
            archives_.calls);

  archives_.calls.clear();
  // Without FileOpenCreate the archives aren't asked, and there is no such file on disk yet.
  EXPECT_FALSE(file.Open("member.txt", FileOpenWrite));  // disk only
  EXPECT_TRUE(archives_.calls.empty());

  // A member whose rewrite fails is not written to the disk in its place.
  archives_.members["busy.txt"] = {"old", true, true};
  // OpenMember gives null, but HoldsWritableMember says the member exists, so Open fails. A copy
  // on disk would leave two versions of one name.
  EXPECT_FALSE(file.Open("busy.txt", FileOpenCreate | FileOpenWrite));
  EXPECT_FALSE(Exists(temp_.Join("busy.txt")));

  // Disk only: no archive is asked, and a ";" is part of the name.
  archives_.calls.clear();
  ASSERT_TRUE(file.Open("member.txt", FileOpenCreate | FileOpenWrite | ql::FileOpenDiskOnly));
  file.Close();
  EXPECT_TRUE(Exists(temp_.Join("member.txt")));
  // Without FileOpenDiskOnly this name would be taken as member "b.txt" of an archive "a".
  ASSERT_TRUE(file.Open("a;b.txt", FileOpenCreate | FileOpenWrite | ql::FileOpenDiskOnly));
  file.Close();
  EXPECT_TRUE(Exists(temp_.Join("a;b.txt")));
  EXPECT_EQ("<none>", Read("busy.txt", FileOpenRead | ql::FileOpenDiskOnly));
  EXPECT_TRUE(archives_.calls.empty());
}

TEST_F(FileResolution, SemicolonPathsAppendToTheArchive) {
  CFileHandle file;
  ASSERT_TRUE(file.Open("Packs/Update.zip;Forms/New.txt", FileOpenCreate | FileOpenWrite));
  // The part before ";" names the archive and the part after it the member; neither the disk nor
  // OpenMember is tried.
  EXPECT_EQ((std::vector<std::string>{"append Packs/Update.zip | Forms/New.txt"}), archives_.calls);
  // 200 + 5 + 60 makes 265 characters. The path is refused before the archive is asked, so the log
  // still holds the one entry from above.
  const std::string tooLong = std::string(200, 'a') + ".zip;" + std::string(60, 'm');
  EXPECT_FALSE(file.Open(tooLong.c_str(), FileOpenCreate | FileOpenWrite));
  EXPECT_EQ(1u, archives_.calls.size());
}

// The time of the copy a read takes: a listed member, the disk file, any member.
TEST_F(FileResolution, FileTimesFollowTheReadOrder) {
  const uint64_t stamp = 132000000000000000ull;  // some day in 2019
  for (const char* name : {"listed.txt", "unlisted.txt", "disk.txt"}) {
    temp_.WriteFile(name, "x");
    ASSERT_TRUE(ql::SetFileTimeByPath(name, stamp, 0, 4));
  }
  archives_.members["listed.txt"] = {"m", true};
  archives_.members["unlisted.txt"] = {"m", false};
  archives_.members["inzip.txt"] = {"m", false};
  // The three numbers differ from each other and from stamp, so a result tells which copy it was
  // taken from.
  archives_.times = {{"listed.txt", 77}, {"unlisted.txt", 88}, {"inzip.txt", 99}};
  // For "unlisted.txt" with no flags the listed lookup gives 0 and the disk answers with stamp.
  // With FileOpenArchivesOnly the disk is passed over and the second lookup gives 88.
  struct Case {
    const char* path;
    uint32_t flags;
    uint64_t time;
    std::vector<std::string> calls;
  } cases[] = {
      {"listed.txt", 0, 77, {"time listed.txt listed"}},
      {"unlisted.txt", 0, stamp, {"time unlisted.txt listed"}},
      {"disk.txt", 0, stamp, {"time disk.txt listed"}},
      {"inzip.txt", 0, 99, {"time inzip.txt listed", "time inzip.txt"}},
      {"nowhere.txt", 0, 0, {"time nowhere.txt listed", "time nowhere.txt"}},
      {"inzip.txt", FileOpenAsGiven, 0, {}},
      {"listed.txt", FileOpenArchivesOnly, 77, {"time listed.txt listed"}},
      {"unlisted.txt", FileOpenArchivesOnly, 88, {"time unlisted.txt listed", "time unlisted.txt"}},
  };
  for (const Case& c : cases) {
    // Cleared for each case, so that calls holds the lookups of this path and these flags alone.
    archives_.calls.clear();
    EXPECT_EQ(c.time, ql::GetFileTimeByPath(c.path, c.flags, 3)) << c.path << " " << c.flags;
    EXPECT_EQ(c.calls, archives_.calls) << c.path << " " << c.flags;
  }
  // Without mounted archives, the disk alone.
  archives_.mounted = false;
  archives_.calls.clear();
  // The fake has 77 for this name, but with nothing mounted the disk's time is taken.
  EXPECT_EQ(stamp, ql::GetFileTimeByPath("listed.txt", 0, 3));
  EXPECT_EQ(0u, ql::GetFileTimeByPath("inzip.txt", 0, 3));
  EXPECT_TRUE(archives_.calls.empty());
  EXPECT_FALSE(ql::SetFileTimeByPath("nowhere.txt", stamp, 0, 4));
}

// ------------------------------------------------------------ packed and whole-file opens

using PackedFile = BaseFolderTest;

TEST_F(PackedFile, WriteThenReadRoundTrips) {
  const std::string text = std::string(3000, 'p') + "end";
  CFileHandle file;
  ASSERT_TRUE(file.Open("packed.bin", FileOpenCreate | FileOpenWrite | FileOpenPacked));
  // What is written is gathered in memory first, because the packed size stands in front of the
  // data and is known only at the end.
  EXPECT_FALSE(Exists(temp_.Join("packed.bin")));  // nothing on disk before Close
  file.WriteText(text.c_str());
  EXPECT_TRUE(file.CloseChecked());
  const std::string onDisk = temp_.ReadFile("packed.bin");
  ASSERT_GT(onDisk.size(), 9u);
  // The file is a compressed block, with tag 1 as its first byte and nine header bytes before the
  // data. The 3003 bytes of text are mostly one letter, so the result must be smaller.
  EXPECT_EQ(1, onDisk[0]);
  EXPECT_LT(onDisk.size(), text.size());

  ASSERT_TRUE(file.Open("packed.bin", FileOpenRead | FileOpenPacked));
  EXPECT_TRUE(file.GetStream()->IsInMemory());
  EXPECT_EQ(text, Contents(&file));
}

TEST_F(PackedFile, PlainOrDamagedFilesAreReadAsTheyAre) {
  temp_.WriteFile("plain.txt", "plain text");
  // Tag 1, packed size 5, unpacked size 16, then seven bytes that are no zlib data. The sizes are
  // believable, so the damage appears only on inflating. The length 16 is given because the text
  // contains zeros.
  temp_.WriteFile("damaged.bin", std::string("\x01\x05\0\0\0\x10\0\0\0garbage", 16));
  for (const char* name : {"plain.txt", "damaged.bin"}) {
    SCOPED_TRACE(name);
    CFileHandle file;
    ASSERT_TRUE(file.Open(name, FileOpenRead | FileOpenPacked));
    // Trying the file as packed must leave the position at the start, or the plain reading would
    // miss its first bytes.
    EXPECT_EQ(0, file.Tell());
    EXPECT_FALSE(file.GetStream()->IsInMemory());
    EXPECT_EQ(temp_.ReadFile(name), Contents(&file));
  }
}

TEST_F(PackedFile, UnopenableTargetIsReported) {
  CFileHandle file;
  // The open succeeds although the folder is missing, as the target isn't touched before the
  // close. That makes the result of CloseChecked the one place where the loss can be noticed.
  ASSERT_TRUE(file.Open("no/such/folder/p.bin", FileOpenCreate | FileOpenWrite | FileOpenPacked));
  file.WriteText("lost?");
  EXPECT_FALSE(file.CloseChecked());
  // A failed close still closes the handle; it can't be tried again.
  EXPECT_FALSE(file.IsOpen());

  qltest::DebugCapture debug;
  ASSERT_TRUE(file.Open("no/such/folder/p.bin", FileOpenCreate | FileOpenWrite | FileOpenPacked));
  file.WriteText("lost?");
  // Close is used here without a result, so the failure has to reach the debug text, with the path
  // in it.
  file.Close();
  EXPECT_NE(std::string::npos, debug.All().find("no/such/folder/p.bin")) << debug.All();
}

TEST_F(PackedFile, WholeFileReadsFromTheCurrentPosition) {
  temp_.WriteFile("whole.bin", "0123456789");
  CFileHandle file;
  ASSERT_TRUE(file.Open("whole.bin", FileOpenRead | FileOpenWholeFile));
  EXPECT_TRUE(file.GetStream()->IsInMemory());
  EXPECT_EQ(FileOpenRead | FileOpenWholeFile, file.GetOpenFlags());
  EXPECT_EQ("0123456789", Contents(&file));

  CFileHandle disk;
  ASSERT_TRUE(disk.Open("whole.bin", FileOpenRead));
  // Reading begins at 3, so 10 - 3 = 7 bytes are expected and not the whole file.
  disk.Seek(3);
  // The caller owns the stream that is returned, hence the unique_ptr.
  std::unique_ptr<CMemoryStream> rest(ql::ReadWholeFileIntoMemoryStream(&disk));
  ASSERT_NE(nullptr, rest);
  ASSERT_EQ(7u, rest->GetLength());
  EXPECT_EQ(0, std::memcmp("3456789", rest->GetData(), 7));
  // A file that can't be opened gives null, not an empty stream.
  EXPECT_EQ(nullptr, ql::LoadWholeFile("missing.bin", FileOpenRead));
}

// ------------------------------------------------------------ length-prefixed text

struct PrefixCase {
  const char* name;
  std::string bytes;
  bool ok;
  const char* text;  // expected when ok
};

// The length comes from the data, so it is compared with the bytes left before it is used. For
// 0xFFFFFFFF, adding one for the terminator in 32 bits would give 0 and a tiny buffer for a huge
// read.
TEST(LengthPrefixedText, LengthsAreCheckedAgainstTheBytesLeft) {
  const PrefixCase cases[] = {
      {"Exact", U32(3) + "abc", true, "abc"},
      {"Empty", U32(0), true, ""},
      {"MoreFollows", U32(2) + "abc", true, "ab"},
      {"LongerThanLeft", U32(4) + "abc", false, nullptr},
      {"Huge", U32(0xFFFFFFFFu) + "abc", false, nullptr},
      {"LengthCut", std::string("\x03\0", 2), false, nullptr},
  };
  for (const PrefixCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle file;
    AttachCopy(&file, c.bytes);
    // The read frees the block text points at and replaces the pointer, so the argument must be
    // null or a malloc block. On failure it is null, and no old pointer is left to use.
    char* text = static_cast<char*>(std::malloc(8));  // an old text: freed by the read
    EXPECT_EQ(c.ok, file.ReadLengthPrefixedText(&text));
    if (c.ok) {
      ASSERT_NE(nullptr, text);
      EXPECT_STREQ(c.text, text);
    } else {
      EXPECT_EQ(nullptr, text);
    }
    std::free(text);
  }
  CFileHandle closed;
  char* text = nullptr;
  EXPECT_FALSE(closed.ReadLengthPrefixedText(&text));
}

TEST(LengthPrefixedText, IntoChecksTheBufferToo) {
  // range marks the cases that must set errno to ERANGE. Three characters need four bytes with the
  // terminator, so size 3 is too small. In the last case 64 is ample, but five bytes are announced
  // and three are left.
  struct IntoCase {
    const char* name;
    std::string bytes;
    size_t size;
    bool ok;
    bool range;
  } cases[] = {
      {"Fits", U32(3) + "abc", 4, true, false},
      {"NoRoomForTerminator", U32(3) + "abc", 3, false, true},
      {"LongerThanLeft", U32(5) + "abc", 64, false, true},
  };
  for (const IntoCase& c : cases) {
    SCOPED_TRACE(c.name);
    CFileHandle file;
    AttachCopy(&file, c.bytes);
    char buffer[64];
    // The fill shows whether a refused read wrote into the buffer before it found the length
    // unusable.
    std::memset(buffer, '#', sizeof buffer);
    // Library calls don't reset errno on success, so an older value could be mistaken for one set
    // by this read.
    errno = 0;
    EXPECT_EQ(c.ok, file.ReadLengthPrefixedTextInto(buffer, c.size));
    EXPECT_EQ(c.range ? ERANGE : 0, errno);
    if (c.ok)
      EXPECT_STREQ("abc", buffer);
    else
      EXPECT_EQ('#', buffer[0]);  // untouched
  }
}

// ------------------------------------------------------------ copying

// A stream that fails after a number of bytes, reading or writing.
class FailingStream : public CMemoryStream {
 public:
  // The base class's Write is named in full so that filling the stream doesn't use up
  // writeBudget_. Its length is then true, while reads may stop earlier.
  FailingStream(uint32_t length, uint32_t readBudget, uint32_t writeBudget)
      : readBudget_(readBudget), writeBudget_(writeBudget) {
    const std::string bytes(length, 's');
    CMemoryStream::Write(bytes.data(), length);
    Seek(0);
  }
  // Once the budget is spent this asks the base for 0 bytes, which looks like the end of the data
  // although GetLength promises more.
  uint32_t Read(void* buffer, uint32_t n) override { return CMemoryStream::Read(buffer, Take(&readBudget_, n)); }
  uint32_t Write(const void* bytes, uint32_t n) override {
    const uint32_t take = Take(&writeBudget_, n);
    return take ? CMemoryStream::Write(bytes, take) : 0;
  }

 private:
  // Gives the smaller of n and the budget and lowers the budget by it: with 999 left, a request
  // for 1000 gets 999 and the next one 0.
  static uint32_t Take(uint32_t* budget, uint32_t n) {
    const uint32_t take = n < *budget ? n : *budget;
    *budget -= take;
    return take;
  }
  uint32_t readBudget_, writeBudget_;
};

using FileCopy = BaseFolderTest;

TEST_F(FileCopy, CopiesWithProgressFromZeroToOne) {
  const std::string big = std::string(600000, 'b') + "tail";
  temp_.WriteFile("src.bin", big);
  // Static so that the lambda can use it without a capture. It outlives the test body, so it is
  // cleared in case the test is run again.
  static std::vector<float> reports;
  reports.clear();
  ASSERT_TRUE(ql::CopyFileWithProgress("src.bin", 0, "copies/dst.bin", FileOpenMakeFolders,
                                       [](float f) { reports.push_back(f); }));
  EXPECT_EQ(big, temp_.ReadFile("copies/dst.bin"));
  // At least one report has to lie between the first and the last. The ends are compared exactly,
  // since a caller may wait for 1 to know that the copy is done.
  ASSERT_GE(reports.size(), 3u);
  EXPECT_EQ(0.0f, reports.front());
  EXPECT_EQ(1.0f, reports.back());
  for (size_t i = 1; i < reports.size(); ++i)
    EXPECT_LE(reports[i - 1], reports[i]);
  // The source is opened before the destination, so a missing source leaves no empty file behind.
  EXPECT_FALSE(ql::CopyFileWithProgress("absent.bin", 0, "never.bin", 0, nullptr));
  EXPECT_FALSE(Exists(temp_.Join("never.bin")));
}

TEST_F(FileCopy, ShortReadRemovesThePartialDestination) {
  temp_.WriteFile("old.bin", "previous content");
  CFileHandle source;
  // The stream says it has 1000000 bytes but stops after 700000, so the end of reading alone
  // doesn't mean success: the count must match the length.
  ASSERT_TRUE(source.Attach(new FailingStream(1000000, 700000, UINT32_MAX), FileOpenRead));
  EXPECT_FALSE(source.CopyToFile("old.bin", 0, nullptr));
  // The earlier content is gone too. A missing file can be noticed, while a partial one could pass
  // for the real thing.
  EXPECT_FALSE(Exists(temp_.Join("old.bin")));
}

TEST_F(FileCopy, ShortWriteIsDetected) {
  CFileHandle source, destination;
  AttachCopy(&source, std::string(1000, 'w'));
  // One byte less than the source holds, so only a check of the count returned by Write finds the
  // loss.
  ASSERT_TRUE(destination.Attach(new FailingStream(0, UINT32_MAX, 999), FileOpenWrite));
  EXPECT_FALSE(source.CopyTo(&destination, nullptr));
  CFileHandle fine;
  ASSERT_TRUE(fine.Attach(new CMemoryStream, FileOpenWrite));
  // The first copy moved the source's position. This one still delivers 1000 bytes, so CopyTo goes
  // back to the start itself.
  EXPECT_TRUE(source.CopyTo(&fine, nullptr));
  EXPECT_EQ(std::string(1000, 'w'), Contents(&fine));
}

TEST_F(FileCopy, CopyOntoItselfIsRefused) {
  temp_.WriteFile("self.bin", "precious");
  // Must be noticed before the destination is opened, because creating it would empty the file
  // still to be read. The second spelling is absolute, so comparing the two texts as given
  // wouldn't be enough.
  EXPECT_FALSE(ql::CopyFileWithProgress("self.bin", 0, "self.bin", 0, nullptr));
  EXPECT_FALSE(ql::CopyFileWithProgress("self.bin", 0, temp_.Join("self.bin").c_str(), 0, nullptr));
  EXPECT_EQ("precious", temp_.ReadFile("self.bin"));
}

TEST_F(FileCopy, CopyRangeMovesTowardsTheStartOnly) {
  std::string bytes(200000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = char(i * 7 + i / 256);
  temp_.WriteFile("move.bin", bytes);
  CFileHandle file;
  ASSERT_TRUE(file.Open("move.bin", FileOpenRead | FileOpenWrite));
  // The arguments are the target, the source and the count. Copying front to back towards the end
  // would overwrite source bytes not yet read, so target 10 from source 5 is refused, while equal
  // positions succeed.
  EXPECT_FALSE(file.CopyRange(10, 5, 100));
  EXPECT_TRUE(file.CopyRange(7, 7, 100));
  EXPECT_TRUE(file.CopyRange(3, 50000, 150000));  // spans three 64 KiB chunks
  file.Close();
  std::string expected = bytes;
  // Takes the bytes from the untouched original, so the expectation doesn't depend on how
  // overlapping ranges are handled. The source ends at 50000 + 150000, the last byte of the file.
  std::memmove(&expected[3], &bytes[50000], 150000);
  EXPECT_EQ(expected, temp_.ReadFile("move.bin"));

  ASSERT_TRUE(file.Open("move.bin", FileOpenRead | FileOpenWrite));
  // 199990 + 100 is 90 bytes past the end.
  EXPECT_FALSE(file.CopyRange(0, 199990, 100));  // source runs past the end
}

TEST_F(FileCopy, ContentEqualsComparesEveryChunk) {
  std::string a(150000, 'e');
  std::string b = a;
  // The one difference lies beyond 131072, the end of the second 64 KiB, so comparing just the
  // beginning would miss it.
  b[140000] = 'f';
  temp_.WriteFile("a.bin", a);
  temp_.WriteFile("a2.bin", a);
  temp_.WriteFile("b.bin", b);
  // The same letter throughout and one byte shorter: the contents agree as far as they go, and the
  // length alone tells them apart.
  temp_.WriteFile("short.bin", a.substr(1));
  CFileHandle x, y;
  ASSERT_TRUE(x.Open("a.bin", FileOpenRead));
  ASSERT_TRUE(y.Open("a2.bin", FileOpenRead));
  EXPECT_TRUE(x.ContentEquals(&y));
  // Opening again on the same handle replaces its earlier stream, so no Close is needed between
  // the files.
  ASSERT_TRUE(y.Open("b.bin", FileOpenRead));
  EXPECT_FALSE(x.ContentEquals(&y));
  ASSERT_TRUE(y.Open("short.bin", FileOpenRead));
  EXPECT_FALSE(x.ContentEquals(&y));
}

TEST(StreamCrc, MatchesTheZipCrc) {
  CFileHandle file;
  AttachCopy(&file, "123456789");
  file.Seek(4);
  // The well-known check value of CRC-32 for the digits 1 to 9. It comes out although the position
  // is 4, so the sum covers the stream from its start, and the position is put back afterwards.
  EXPECT_EQ(0xCBF43926u, ql::ComputeStreamCrc32(file.GetStream()));
  EXPECT_EQ(4, file.Tell());
}

// ------------------------------------------------------------ names from outside

TEST(ConfinedName, Table) {
  // The name is a std::string so that the row with a zero inside keeps its nine bytes; as a C
  // string it would end at "ok" and be accepted.
  struct NameCase {
    std::string name;
    // Dots within a part are fine, but a part of nothing except dots and spaces is refused, as
    // Windows drops those at the end of a name. A ":" can name a drive or a stream, and ";" a
    // member of an archive. Device names count with an extension or a trailing space as well;
    // "com10" isn't one, since a single digit follows COM there.
    bool accepted;
  } cases[] = {
      {"file.txt", true},
      {"sub/dir/file.txt", true},
      {"sub\\file.txt", true},
      {"./file.txt", true},
      {"a..b/c...d.txt", true},
      {"-Sub/x.tga", true},
      {"", false},
      {"../x", false},
      {"sub/../../x", false},
      {"sub\\..\\x", false},
      {"..", false},
      {"sub/..", false},
      {". .", false},
      {"...", false},
      {"/abs", false},
      {"\\abs", false},
      {"\\\\server\\share\\x", false},
      {"//server/share/x", false},
      {"C:x", false},
      {"C:\\x", false},
      {"dir/file.txt:stream", false},
      {"archive.zip;member.txt", false},
      {std::string("ok\0hidden", 9), false},
      {"NUL", false},
      {"sub/com1.txt", false},
      {"Con ", false},
      {"console.txt", true},
      {"com10", true},
  };
  for (const NameCase& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    // Both the pointer and the size are passed, so the check sees what stands behind a zero.
    EXPECT_EQ(c.accepted, ql::IsConfinedName(c.name.data(), c.name.size()));
  }
}

using ConfinedOpen = BaseFolderTest;

TEST_F(ConfinedOpen, StaysInsideItsFolder) {
  temp_.WriteFile("inbox/sub/ok.txt", "inside");
  temp_.WriteFile("secret.txt", "outside");
  CFileHandle file;
  ASSERT_TRUE(file.OpenConfined("inbox", "sub/ok.txt", FileOpenRead));
  EXPECT_EQ("inside", Contents(&file));
  // The file exists one folder up, so the refusal comes from the name and not from a failed
  // search.
  EXPECT_FALSE(file.OpenConfined("inbox", "../secret.txt", FileOpenRead));
  EXPECT_TRUE(file.IsOpen());  // a refused name touches nothing
  EXPECT_FALSE(file.OpenConfined("inbox", temp_.Join("secret.txt").c_str(), FileOpenRead));
  // "sub/ok.txt" is ten characters, and the zero and the "x" make twelve. Read as a C string it
  // would name a file that exists, so success here would mean the rest was ignored.
  EXPECT_FALSE(file.OpenConfined("inbox", "sub/ok.txt\0x", 12, FileOpenRead));

  // The rules apply to the name alone; the folder is the caller's own and may be absolute. Missing
  // folders below it are made as in Open.
  ASSERT_TRUE(file.OpenConfined(temp_.Join("inbox").c_str(), "new/file.txt",
                                FileOpenCreate | FileOpenWrite | FileOpenMakeFolders));
  file.Close();
  EXPECT_TRUE(Exists(temp_.Join("inbox/new/file.txt")));
  // In a plain Open the ";" would turn this into an append to an archive, so a confined name can't
  // contain one.
  EXPECT_FALSE(file.OpenConfined("inbox", "x.zip;evil.txt", FileOpenCreate | FileOpenWrite));
  EXPECT_FALSE(Exists(temp_.Join("inbox/x.zip")));
}

}  // namespace
