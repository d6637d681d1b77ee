// Archive directory reading, member lookup and streams, listing, rewrites and
// appends, checked against archives built here and an independent checker.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

#include "files/FileHandle.h"
#include "core/FileSearchSpec.h"
#include "files/MemoryStream.h"
#include "core/PlatformHelpers.h"
#include "files/ZipArchive.h"
#include "files/ZipStreams.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/TestCollector.h"
#include "tests/zip/ZipFixture.h"

using ql::CZipArchive;
using qltest::ZipFixture;
using qltest::ZipFixtureMember;

namespace {

// The longest member (38 bytes) comes first and a binary one of 16 bytes last, so rewrites can
// shrink the first, grow the last and check that the middle one survives. The explicit length of
// 16 keeps the zero bytes, at which a plain literal would be cut.
std::string ThreeMembers(bool ownSignature = false) {
  return ZipFixture()
      .Add("alpha.txt", "first member, the longest of the three")
      .Add("Sub/beta.txt", "second")
      .Add("Sub/Deeper/gamma.bin", std::string("third\0with\0zeros", 16))
      .OwnSignature(ownSignature)
      .Build();
}

// The archive's member read whole, or "<none>" when it does not open.
std::string ReadMember(CZipArchive& archive, const char* path, uint32_t flags = ql::FileOpenRead) {
  // OpenMember hands the stream to the caller, who must delete it. The unique_ptr does so on
  // return, which matters because a reader left open on the archive's shared handle blocks
  // rewrites.
  std::unique_ptr<ql::CFileStream> stream(archive.OpenMember(path, flags));
  if (!stream) return "<none>";
  return qltest::ReadRest(stream.get());
}

// Runs an outside zip checker on the file; empty when it is not installed or
// this is the Windows build (under Wine the in-process checker stands alone).
std::string ExternalCheck(const std::string& path) {
#ifdef _WIN32
  (void)path;
  return "";
#else
  // The first tool found decides. The probe runs before the real check so that an absent tool is
  // not mistaken for a damaged archive.
  if (std::system("unzip -v >/dev/null 2>&1") == 0) {
    // The quotes keep a path with spaces in one argument for the shell.
    std::string command = "unzip -tqq '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? "" : "unzip -t failed on " + path;
  }
  if (std::system("python3 -c 'import zipfile' >/dev/null 2>&1") == 0) {
    std::string command = "python3 -m zipfile -t '" + path + "' >/dev/null 2>&1";
    return std::system(command.c_str()) == 0 ? "" : "python3 zipfile -t failed on " + path;
  }
  return "";
#endif
}

// Outside tools know only the standard end signature: a copy with it.
std::string WithStandardSignature(std::string bytes) {
  // An end record without a comment is 22 bytes long and starts with its signature, so the four
  // bytes at size - 22 are the ones to swap. Shorter input, or input with another signature there,
  // comes back unchanged.
  if (bytes.size() >= 22 && bytes.compare(bytes.size() - 22, 4, std::string("QX\x05\x06", 4)) == 0)
    bytes.replace(bytes.size() - 22, 4, std::string("PK\x05\x06", 4));
  return bytes;
}

// Rewrites one member of the archive file with text; the archive is closed (its
// directory written) on return.
void RewriteMember(const std::string& path, const char* member, const std::string& text) {
  // Declared before the stream so that it is destroyed after it: the member is finished first,
  // then the archive closes. A failed assertion here leaves this helper alone, so callers wrap it
  // in ASSERT_NO_FATAL_FAILURE to stop as well.
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(path.c_str(), true, "", false, ql::FileOpenAsGiven));
  std::unique_ptr<ql::CFileStream> s(archive.OpenMember(member, ql::FileOpenCreate | ql::FileOpenWrite));
  ASSERT_TRUE(s);
  s->Write(text.data(), static_cast<uint32_t>(text.size()));
}

void ExpectSoundArchive(const qltest::TempFolder& folder, const std::string& name) {
  std::string bytes = folder.ReadFile(name);
  EXPECT_EQ("", qltest::CheckZipIndependently(bytes)) << name;
  folder.WriteFile("outside-check.zip", WithStandardSignature(bytes));
  EXPECT_EQ("", ExternalCheck(folder.Join("outside-check.zip"))) << name;
}

}  // namespace

// ---------------------------------------------------------------- opening

struct OpenCase {
  const char* what;
  std::string bytes;
  // Also the expected answer of GetMemberCount, which must fail for an archive that did not open.
  bool opens;
  // Compared only for archives that open.
  uint32_t members;
};

// Starts from one sound archive and damages a single property per row, so a refusal can be traced
// to the rule that row is about. The damaged archives are refused by a plain false, not by a fatal
// error, because they are not opened deferred.
TEST(ZipArchiveOpen, AcceptsSoundDirectoriesAndRefusesDamagedOnes) {
  ZipFixture three;
  three.Add("a.txt", "aaaa").Add("b.txt", "bbbbbb").Add("c.txt", "cc");
  const std::string good = three.Build();
  // The directory begins with the central record of a.txt, so this offset is also where its
  // signature lies.
  const uint32_t dir = three.DirectoryOffset();
  // Works on a copy, so good stays sound for the rows after it.
  auto patched32 = [&](size_t at, uint32_t v) {
    std::string b = good;
    qltest::PutU32(&b, at, v);
    return b;
  };
  auto patched16 = [&](size_t at, uint16_t v) {
    std::string b = good;
    qltest::PutU16(&b, at, v);
    return b;
  };
  std::string truncated = good;
  // The end record keeps its old directory size, which is now 12 bytes more than what is left
  // before it.
  truncated.erase(three.CentralRecordOffset(2) + 20, 12);  // the last record cut short, end record kept
  // Offset 42 of a central record holds the position of the local header. The second member now
  // claims to start 4 bytes into the first one's header.
  std::string overlapping = patched32(three.CentralRecordOffset(1) + 42, three.LocalHeaderOffset(0) + 4);
  // Offset 20 is the compressed size and offset 24 the plain size. Both are raised, because with
  // one alone the row would be refused for differing sizes instead.
  std::string bigMember = patched32(three.CentralRecordOffset(2) + 20, 100000);
  qltest::PutU32(&bigMember, three.CentralRecordOffset(2) + 24, 100000);
  // A comment pushes the end record away from the last 22 bytes of the file, the place where it is
  // looked for. The row with four zero bytes added moves it the same way.
  std::string withComment = ZipFixture().Add("a.txt", "aaaa").ArchiveComment("made by hand").Build();
  // Offsets from the end point into the 22-byte end record: size - 12 is the total record count,
  // size - 10 the directory size, size - 6 the directory offset. In a central record, offset 28 is
  // the name length, raised from 5 to 60. The row with differing sizes claims 3 stored bytes for
  // the 4 of "aaaa".
  const std::vector<OpenCase> cases = {
      {"standard end signature", good, true, 3},
      {"own end signature", ThreeMembers(true), true, 3},
      {"empty archive", ZipFixture().Build(), true, 0},
      {"library file with an archive appended", ZipFixture().Prefix(std::string(5000, '\x90')).Add("x", "y").Build(), true, 1},
      {"archive comment", withComment, false, 0},
      {"truncated directory", truncated, false, 0},
      {"shorter than an end record", good.substr(good.size() - 21), false, 0},
      {"no end record", good + std::string(4, '\0'), false, 0},
      {"directory offset past the end", patched32(good.size() - 6, static_cast<uint32_t>(good.size())), false, 0},
      {"directory size past the end", patched32(good.size() - 10, 0x7fffffff), false, 0},
      {"more records than bytes", patched16(good.size() - 12, 5000), false, 0},
      {"bad central signature", patched32(dir, 0x12345678), false, 0},
      {"member size past the directory", bigMember, false, 0},
      {"sizes differ", patched32(three.CentralRecordOffset(0) + 20, 3), false, 0},
      {"local header past the directory", patched32(three.CentralRecordOffset(0) + 42, dir), false, 0},
      {"overlapping members", overlapping, false, 0},
      {"name runs into the end record", patched16(three.CentralRecordOffset(2) + 28, 60), false, 0},
  };
  qltest::TempFolder folder;
  for (const OpenCase& c : cases) {
    folder.WriteFile("case.zip", c.bytes);
    // A new object per row: its destructor closes case.zip before the next row writes the file
    // again.
    CZipArchive archive;
    bool opened = archive.Open(folder.Join("case.zip").c_str(), false, "", false, ql::FileOpenAsGiven);
    EXPECT_EQ(c.opens, opened) << c.what;
    uint32_t count = 99;
    EXPECT_EQ(c.opens, archive.GetMemberCount(&count)) << c.what;
    if (c.opens) {
      EXPECT_EQ(c.members, count) << c.what;
    }
  }
}

// The signature is remembered so that a later rewrite can write the same one back. It has no
// influence on finding members.
TEST(ZipArchiveOpen, KeepsTheEndSignatureItRead) {
  qltest::TempFolder folder;
  folder.WriteFile("own.zip", ThreeMembers(true));
  folder.WriteFile("std.zip", ThreeMembers(false));
  CZipArchive own, standard;
  ASSERT_TRUE(own.Open(folder.Join("own.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  ASSERT_TRUE(standard.Open(folder.Join("std.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ(ql::kZipOwnEndSignature, own.GetEndSignature());
  EXPECT_EQ(ql::kZipEndSignature, standard.GetEndSignature());
  EXPECT_EQ("second", ReadMember(own, "Sub/beta.txt"));
}

TEST(ZipArchiveOpen, LibraryFileWithAppendedArchiveReadsMembersAtAbsoluteOffsets) {
  qltest::TempFolder folder;
  // The prefix is 70002 bytes long, so the member positions no longer fit in 16 bits. They count
  // from the start of the file, not from the start of the appended archive.
  std::string program = "MZ" + std::string(70000, '\x01');
  folder.WriteFile("Program.dll", ZipFixture().Prefix(program).Add("Forms/menu.txt", "menu text").Add("b", "bee").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("Program.dll").c_str(), false, "/", false, ql::FileOpenAsGiven));
  EXPECT_EQ("menu text", ReadMember(archive, "Forms/menu.txt"));
  EXPECT_EQ("bee", ReadMember(archive, "b"));
  // The mount path "/" is kept as an empty prefix, so member names are matched as they are stored.
  EXPECT_EQ("", archive.GetMountPrefix());
}

TEST(ZipArchiveOpen, CompressedMemberIsFatal) {
  qltest::TempFolder folder;
  ZipFixtureMember deflated;
  deflated.name = "packed.txt";
  deflated.data = "not really deflated";
  // Method 8 is deflate. The data is plain text, so the method field alone must trigger the error.
  deflated.method = 8;
  folder.WriteFile("packed.zip", ZipFixture().Add("plain.txt", "plain").Add(deflated).Build());
  const std::string path = folder.Join("packed.zip");
  CZipArchive archive;
  // One such member is enough to end the opening, even though plain.txt before it is stored and
  // could be read.
  EXPECT_FATAL(archive.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven), "Compressed Zip File Found",
               path + " has been created using an unsupported type of compression.  All zip archives must be created "
                      "with compression set to none or a type of compression supported by the game engine.");
}

TEST(ZipArchiveOpen, DamagedDeferredArchiveIsFatalAtFirstUse) {
  qltest::TempFolder folder;
  folder.WriteFile("bad.zip", "this is no archive at all, just text");
  const std::string path = folder.Join("bad.zip");
  CZipArchive archive;
  // Succeeds although the file is junk. Opened without deferral, a damaged archive would answer
  // false here; deferred, there is no caller left to tell at first use, so the error is fatal
  // instead.
  ASSERT_TRUE(archive.Open(path.c_str(), true, "Bad/", true, ql::FileOpenAsGiven));  // deferred: nothing read yet
  EXPECT_FALSE(archive.IsLoaded());
  // The path lies below the mount prefix "Bad/", so the archive has to read its directory to
  // answer.
  EXPECT_FATAL(archive.Exists("Bad/x.txt"), "FATAL ERROR IN ZIP",
               "There is something wrong with " + path + ".  It may be an empty or damaged archive.");
}

TEST(ZipArchiveOpen, SkipsMembersWithUnsafeNames) {
  ZipFixture zip;
  zip.Add("good.txt", "good");
  // These names would lead out of the mount folder or name no file. The rule is wider than path
  // steps: "a..b" is refused for the two dots alone. Each is skipped singly, and the members
  // around them stay usable.
  for (const char* name : {"../x", "/abs", "\\abs", "C:x", "Sub/../../up.txt", "a..b", ""}) zip.Add(name, "hostile");
  // The length of 8 keeps the zero byte and the text behind it in the name.
  zip.Add(std::string("nul\0name", 8), "hostile");
  zip.Add("Sub/also-good.txt", "fine");
  qltest::TempFolder folder;
  folder.WriteFile("hostile.zip", zip.Build());
  qltest::DebugCapture debug;
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("hostile.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  uint32_t count = 0;
  ASSERT_TRUE(archive.GetMemberCount(&count));
  EXPECT_EQ(2u, count);
  EXPECT_TRUE(archive.Exists("good.txt"));
  EXPECT_TRUE(archive.Exists("Sub/also-good.txt"));
  // "nul" is asked for because a name cut at its zero byte would be found under that shorter name.
  for (const char* name : {"../x", "/abs", "C:x", "Sub/../../up.txt", "a..b", "nul"}) EXPECT_FALSE(archive.Exists(name)) << name;
  // One line for each skipped member: seven from the loop and the one with the zero byte.
  EXPECT_EQ(8u, debug.Lines().size());
  EXPECT_NE(std::string::npos, debug.All().find("\"\" skipped"));  // a member without a name
  EXPECT_NE(std::string::npos, debug.All().find("\"../x\" skipped"));
  // The zero byte is shown as "?", so the message is not cut short in the middle of the name.
  EXPECT_NE(std::string::npos, debug.All().find("\"nul?name\" skipped"));
}

TEST(ZipArchiveOpen, ReadsDirectoryFromAMemoryStream) {
  std::string bytes = ThreeMembers();
  // The block comes from malloc and is handed over with the stream; the test frees neither.
  void* block = std::malloc(bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  CZipArchive archive;
  ASSERT_TRUE(archive.OpenOverStream(ql::CMemoryStream::ConstructOverBuffer(block, static_cast<uint32_t>(bytes.size())),
                                     "memory", ""));
  EXPECT_EQ("second", ReadMember(archive, "Sub/beta.txt"));
  // Asking for an own handle must work as well, although no file is there to be opened a second
  // time.
  EXPECT_EQ("second", ReadMember(archive, "Sub/beta.txt", ql::FileOpenRead | ql::FileOpenOwnHandle));
  // An archive read from memory refuses rewrites.
  EXPECT_EQ("<none>", ReadMember(archive, "Sub/beta.txt", ql::FileOpenCreate | ql::FileOpenWrite));
}

// ---------------------------------------------------------------- lookups and member streams

TEST(ZipArchiveLookup, MountPrefixDecidesWhatAnArchiveAnswers) {
  qltest::TempFolder folder;
  folder.WriteFile("Buttons.zip", ZipFixture().Add("b.tga", "tga bytes").Add("Up/u.tga", "up").Build());
  CZipArchive archive;
  // With this prefix the member b.tga answers to Frames/Buttons/b.tga. The prefix is compared
  // ignoring case like the member names, and a path outside it is not found even when its last
  // part matches.
  ASSERT_TRUE(archive.Open(folder.Join("Buttons.zip").c_str(), false, "Frames/Buttons/", false, ql::FileOpenAsGiven));
  EXPECT_TRUE(archive.Exists("Frames/Buttons/b.tga"));
  EXPECT_TRUE(archive.Exists("frames/BUTTONS/B.TGA"));
  EXPECT_TRUE(archive.Exists("Frames/Buttons/Up/u.tga"));
  EXPECT_FALSE(archive.Exists("Frames/b.tga"));  // folder part shorter than the prefix
  EXPECT_FALSE(archive.Exists("b.tga"));
  EXPECT_FALSE(archive.Exists("Other/Buttons/b.tga"));
  EXPECT_EQ("tga bytes", ReadMember(archive, "Frames/Buttons/b.tga"));
  EXPECT_EQ("<none>", ReadMember(archive, "Frames/b.tga"));
  EXPECT_EQ("<none>", ReadMember(archive, ""));
}

// The two members have the same name once case is ignored. Which of them answers is left open, but
// each spelling must find one, including the third, which matches neither stored name exactly.
TEST(ZipArchiveLookup, MembersDifferingOnlyInCaseAreFoundEitherWay) {
  qltest::TempFolder folder;
  folder.WriteFile("case.zip", ZipFixture().Add("Data/Read.Me", "upper").Add("data/read.me", "lower").Add("z", "z").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("case.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  for (const char* path : {"Data/Read.Me", "data/read.me", "DATA/READ.ME"}) {
    EXPECT_TRUE(archive.Exists(path)) << path;
    std::string got = ReadMember(archive, path);
    EXPECT_TRUE(got == "upper" || got == "lower") << path << ": " << got;
  }
}

TEST(ZipArchiveLookup, DataFollowsTheLocalHeaderEvenWhenItsExtraFieldDiffers) {
  // The local extra field has 9 bytes, the central one 5. The data starts at 30 + 9 + 9 = 48 from
  // the local header; computed from the central record it would be 44, and the read would begin
  // with the last 4 bytes of the extra field.
  ZipFixtureMember m;
  m.name = "extra.txt";
  m.data = "payload after a local extra field";
  m.localExtra = std::string("UT\x05\x00\x01\x02\x03\x04\x05", 9);
  m.centralExtra = std::string("UT\x01\x00\x01", 5);
  qltest::TempFolder folder;
  folder.WriteFile("extra.zip", ZipFixture().Add(m).Add("next.txt", "next").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("extra.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ(m.data, ReadMember(archive, "extra.txt"));
  EXPECT_EQ("next", ReadMember(archive, "next.txt"));

  // A local extra field that pushes the data into the next member's header:
  // that member does not open (a rewrite of the next one would change it).
  qltest::ZipFixture overlapping;
  overlapping.Add(m).Add("next.txt", "next");
  std::string bytes = overlapping.Build();
  // Offset 28 of a local header holds its extra field length. Raised from 9 to 40, it moves the
  // data 31 bytes further on, so the member's end lies 31 bytes inside what follows it.
  qltest::PutU16(&bytes, overlapping.LocalHeaderOffset(0) + 28, 40);
  folder.WriteFile("overlap.zip", bytes);
  CZipArchive damaged;
  // Opening still succeeds, because the directory itself is sound. The clash is noticed when the
  // local header is read for opening the member.
  ASSERT_TRUE(damaged.Open(folder.Join("overlap.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ("<none>", ReadMember(damaged, "extra.txt"));
  EXPECT_EQ("next", ReadMember(damaged, "next.txt"));
}

TEST(ZipArchiveLookup, MemberStreamPositionsStayInsideTheMember) {
  qltest::TempFolder folder;
  // The neighbours hold X and Y, so a read that strays over either end of "m" shows at once.
  folder.WriteFile("pos.zip", ZipFixture().Add("before", "XXXX").Add("m", "0123456789").Add("after", "YYYY").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("pos.zip").c_str(), false, "", true, ql::FileOpenAsGiven));
  // Both kinds of reader must behave alike: one on the archive's shared handle and one with a
  // handle of its own.
  for (uint32_t flags : {ql::FileOpenRead, ql::FileOpenRead | ql::FileOpenOwnHandle}) {
    std::unique_ptr<ql::CFileStream> s(archive.OpenMember("m", flags));
    ASSERT_TRUE(s);
    EXPECT_EQ(10u, s->GetLength());
    char buffer[32];
    EXPECT_EQ(4u, s->Read(buffer, 4));
    EXPECT_EQ("0123", std::string(buffer, 4));
    EXPECT_EQ(4, s->Tell());
    // Moves from 4 to 9, leaving the last digit. Positions count from the start of the member, not
    // of the archive file.
    EXPECT_TRUE(s->SeekRelative(5));
    EXPECT_EQ("9", qltest::ReadRest(s.get()));
    EXPECT_EQ(0u, s->Read(buffer, 4));  // nothing of the next member
    EXPECT_FALSE(s->Seek(11));
    EXPECT_FALSE(s->Seek(-1));
    EXPECT_TRUE(s->Seek(10));  // the end itself
    EXPECT_TRUE(s->Seek(2));
    // The target would be 2 - 3 = -1. A refused move keeps the position, so the read below still
    // starts at 2.
    EXPECT_FALSE(s->SeekRelative(-3));
    EXPECT_EQ("23456789", qltest::ReadRest(s.get()));
    EXPECT_EQ(0u, s->Write("zz", 2));  // a read member is not written
  }
}

TEST(ZipArchiveLookup, FileTimesComeFromMembersOrTheArchiveFile) {
  ZipFixtureMember m;
  m.name = "timed.txt";
  m.data = "t";
  // 2021-06-15 becomes 41 << 9 | 6 << 5 | 15 = 0x52CF.
  m.dosDate = static_cast<uint16_t>(((2021 - 1980) << 9) | (6 << 5) | 15);
  // 13:45:30 becomes 13 << 11 | 45 << 5 | 15 = 0x6DAF. DOS times count seconds in steps of two,
  // hence the halved 30.
  m.dosTime = static_cast<uint16_t>((13 << 11) | (45 << 5) | (30 / 2));
  qltest::TempFolder folder;
  folder.WriteFile("times.zip", ZipFixture().Add(m).Build());
  const std::string path = folder.Join("times.zip");
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(path.c_str(), false, "T/", false, ql::FileOpenAsGiven));
  EXPECT_EQ(ql::DosTimeToFileTime(m.dosDate, m.dosTime), archive.GetFileTime("T/timed.txt"));
  EXPECT_NE(0u, archive.GetFileTime("T/timed.txt"));
  // A missing member answers the archive file's own time; outside the prefix, 0.
  EXPECT_EQ(ql::GetFileTimeByPath(path.c_str(), ql::FileOpenAsGiven, 0), archive.GetFileTime("T/missing.txt"));
  // Rules out that both sides of the comparison above were 0, which would look like a match.
  EXPECT_NE(0u, archive.GetFileTime("T/missing.txt"));
  EXPECT_EQ(0u, archive.GetFileTime("U/timed.txt"));
}

TEST(ZipArchiveLookup, ClosingTheArchiveDetachesOpenStreams) {
  qltest::TempFolder folder;
  folder.WriteFile("a.zip", ThreeMembers());
  // Held by pointer so that the archive can go away before its streams do.
  auto archive = std::make_unique<CZipArchive>();
  ASSERT_TRUE(archive->Open(folder.Join("a.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  std::unique_ptr<ql::CFileStream> shared(archive->OpenMember("alpha.txt", ql::FileOpenRead));
  std::unique_ptr<ql::CFileStream> own(archive->OpenMember("alpha.txt", ql::FileOpenRead | ql::FileOpenOwnHandle));
  ASSERT_TRUE(shared && own);
  // The streams outlive the archive and must notice it: they answer with nothing read, no length
  // and no position instead of using the archive that is gone. Deleting them afterwards must work
  // too.
  archive.reset();
  char c;
  EXPECT_EQ(0u, shared->Read(&c, 1));
  EXPECT_EQ(0u, own->GetLength());
  EXPECT_EQ(-1, own->Tell());
}

TEST(ZipArchiveRewrite, ClosingTheArchiveFinishesAMemberBeingRewritten) {
  qltest::TempFolder folder;
  folder.WriteFile("w.zip", ThreeMembers());
  auto archive = std::make_unique<CZipArchive>();
  ASSERT_TRUE(archive->Open(folder.Join("w.zip").c_str(), true, "", false, ql::FileOpenAsGiven));
  std::unique_ptr<ql::CFileStream> writer(archive->OpenMember("Sub/beta.txt", ql::FileOpenCreate | ql::FileOpenWrite));
  ASSERT_TRUE(writer);
  // Written but not closed: the member is still unfinished when the archive goes away in the next
  // step.
  EXPECT_EQ(7u, writer->Write("written", 7));
  archive.reset();  // the directory is not lost with the archive object
  // The writer is detached by now. Its late write must be refused, and deleting it below must not
  // touch the finished file.
  EXPECT_EQ(0u, writer->Write("more", 4));
  writer.reset();
  ExpectSoundArchive(folder, "w.zip");
  CZipArchive reread;
  ASSERT_TRUE(reread.Open(folder.Join("w.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ("written", ReadMember(reread, "Sub/beta.txt"));
  EXPECT_EQ("first member, the longest of the three", ReadMember(reread, "alpha.txt"));
}

// ---------------------------------------------------------------- listing

namespace {

// Eight members, two of which differ only in case. Names starting with "-" occur as a top folder,
// as a nested folder and as a file, because the recurse modes treat such folders, but not such
// files, specially.
std::string ListingArchive() {
  return ZipFixture()
      .Add("top.txt", "1")
      .Add("Top.TXT", "dup")
      .Add("pic.tga", "22")
      .Add("A/a.txt", "333")
      .Add("A/B/b.txt", "4444")
      .Add("-Sub/hidden.txt", "5")
      .Add("A/-Sub/deep.txt", "6")
      .Add("-dash.txt", "7")
      .Build();
}

// Lists through a new collector and sorts the names, so the checks do not depend on the order in
// the directory. The extension is used for files alone and the name prefix for folders alone.
std::vector<std::string> List(CZipArchive& archive, const char* folder, bool folders, uint32_t mode, bool bare,
                              const char* extension, const char* prefix = "") {
  ql::CFileSearchSpec spec;
  if (folders) {
    spec.SetFolders(folder, false);
    spec.SetNamePrefix(prefix);
  } else {
    spec.SetFilesWithExtension(folder, extension);
  }
  spec.SetRecurseMode(mode);
  spec.SetBareNames(bare);
  qltest::TestCollector collector;
  archive.List(&collector, spec);
  std::vector<std::string> names = collector.Names();
  std::sort(names.begin(), names.end());
  return names;
}

}  // namespace

TEST(ZipArchiveList, FilesByRecurseModeFolderAndExtension) {
  qltest::TempFolder folder;
  folder.WriteFile("list.zip", ListingArchive());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("list.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  using V = std::vector<std::string>;
  // The two case variants of top.txt give one name: the collector holds it once.
  EXPECT_EQ((V{"-Sub/hidden.txt", "-dash.txt", "A/-Sub/deep.txt", "A/B/b.txt", "A/a.txt", "top.txt"}),
            List(archive, "", false, 0, false, "txt"));
  // Mode 1 leaves out the folders starting with "-" at both depths, but keeps the file -dash.txt.
  EXPECT_EQ((V{"-dash.txt", "A/B/b.txt", "A/a.txt", "top.txt"}), List(archive, "", false, 1, false, "txt"));
  // The extension is matched ignoring case; mode 2 keeps to the folder itself.
  EXPECT_EQ((V{"-dash.txt", "top.txt"}), List(archive, "", false, 2, false, "TXT"));
  EXPECT_EQ((V{"A/B/b.txt", "A/a.txt"}), List(archive, "A/", false, 1, false, "txt"));
  // Bare names drop the whole folder part, and the folder itself is found ignoring case.
  EXPECT_EQ((V{"a.txt", "b.txt", "deep.txt"}), List(archive, "a/", false, 0, true, "txt"));
  EXPECT_EQ((V{"pic.tga"}), List(archive, "", false, 0, false, "tga"));
  // An empty extension lists files of every kind: eight members less the one refused as a
  // duplicate.
  EXPECT_EQ(7u, List(archive, "", false, 0, false, "").size());
}

TEST(ZipArchiveList, FoldersByRecurseModeAndPrefix) {
  qltest::TempFolder folder;
  folder.WriteFile("list.zip", ListingArchive());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("list.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  using V = std::vector<std::string>;
  // The fixture adds no entries for folders, so these names are taken from the paths of the files.
  // A folder with several files below it appears once.
  EXPECT_EQ((V{"-Sub", "A", "A/-Sub", "A/B"}), List(archive, "", true, 0, false, ""));
  // Folders starting with "-" are still reported in mode 1, unlike the files inside them in a file
  // listing.
  EXPECT_EQ((V{"-Sub", "A", "A/-Sub", "A/B"}), List(archive, "", true, 1, false, ""));
  EXPECT_EQ((V{"-Sub", "A"}), List(archive, "", true, 2, false, ""));
  EXPECT_EQ((V{"-Sub", "B"}), List(archive, "A/", true, 0, true, ""));
  // The prefix is compared with the folder's own last name, so A/-Sub matches although its path
  // starts with "A".
  EXPECT_EQ((V{"-Sub", "A/-Sub"}), List(archive, "", true, 0, false, "", "-"));
}

TEST(ZipArchiveList, PartialPrefixReachesArchivesMountedBelowTheFolder) {
  qltest::TempFolder folder;
  folder.WriteFile("b.zip", ZipFixture().Add("b.tga", "b").Add("c.txt", "c").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("b.zip").c_str(), false, "Frames/Buttons/", false, ql::FileOpenAsGiven));
  using V = std::vector<std::string>;
  // The folder searched lies above the mount prefix, so the rest of the prefix, "Buttons/", counts
  // as a subfolder on the way down.
  EXPECT_EQ((V{"Frames/Buttons/b.tga"}), List(archive, "Frames/", false, 1, false, "tga"));
  EXPECT_EQ((V{"Frames/Buttons/b.tga"}), List(archive, "", false, 0, false, "tga"));
  EXPECT_EQ((V{"b.tga"}), List(archive, "Frames/Buttons/", false, 2, true, "tga"));
  // Mode 2 does not go below Frames/, and the members start one level deeper.
  EXPECT_EQ((V{}), List(archive, "Frames/", false, 2, false, "tga"));
  EXPECT_EQ((V{}), List(archive, "Sounds/", false, 0, false, "tga"));
}

TEST(ZipArchiveList, ListedFlagIsTheCollectorsAnswerAndGatesListedOnlyOpens) {
  qltest::TempFolder folder;
  folder.WriteFile("l.zip", ZipFixture().Add("a.txt", "archive a").Add("b.txt", "archive b").Build());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("l.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  const uint32_t listedOnly = ql::FileOpenRead | ql::FileOpenListedOnly;
  EXPECT_EQ("<none>", ReadMember(archive, "a.txt", listedOnly));  // no scan yet
  ql::CFileSearchSpec spec;
  spec.SetFilesWithExtension("", "txt");
  qltest::TestCollector collector;
  // The collector refuses names by answering Contains, ignoring case; its Add stores whatever it
  // is given. The archive must therefore ask before it adds, and flag as listed just the members
  // that were accepted.
  collector.items.push_back({"A.TXT", 0, 0});  // an earlier result (a disk file) has it
  archive.List(&collector, spec);
  EXPECT_FALSE(archive.IsListed("a.txt"));
  EXPECT_TRUE(archive.IsListed("b.txt"));
  EXPECT_EQ("<none>", ReadMember(archive, "a.txt", listedOnly));
  EXPECT_EQ("archive b", ReadMember(archive, "b.txt", listedOnly));
  // Without the listed-only flag the member opens whether it was listed or not.
  EXPECT_EQ("archive a", ReadMember(archive, "a.txt"));
  // The entry put in by hand and b.txt; a.txt was not added a second time.
  ASSERT_EQ(2u, collector.items.size());
  EXPECT_EQ(9u, collector.items[1].size);
}

// ---------------------------------------------------------------- rewriting

TEST(ZipArchiveRewrite, FirstOfThreeMovesToTheEndAndTheDirectoryFollows) {
  for (bool ownSignature : {false, true}) {
    SCOPED_TRACE(ownSignature ? "own signature" : "standard signature");
    qltest::TempFolder folder;
    folder.WriteFile("r.zip", ThreeMembers(ownSignature));
    const std::string path = folder.Join("r.zip");
    {
      CZipArchive archive;
      ASSERT_TRUE(archive.Open(path.c_str(), true, "", false, ql::FileOpenAsGiven));
      std::unique_ptr<ql::CFileStream> s(archive.OpenMember("alpha.txt", ql::FileOpenCreate | ql::FileOpenWrite));
      ASSERT_TRUE(s);
      EXPECT_EQ(5u, s->Write("short", 5));  // fewer bytes than before
      // Finishes the member. The checks below run on the still open archive, so its entries in
      // memory must already have the new order and offsets.
      s.reset();
      // Entries follow the order of the members in the file, so the rewritten first one is now at
      // index 2.
      EXPECT_EQ("alpha.txt", std::string(archive.GetEntry(2)->StoredName()));
      EXPECT_EQ("short", ReadMember(archive, "alpha.txt"));
      EXPECT_EQ("second", ReadMember(archive, "Sub/beta.txt"));
    }
    const std::string bytes = folder.ReadFile("r.zip");
    ExpectSoundArchive(folder, "r.zip");
    // Member order in the file is now beta, gamma, alpha.
    EXPECT_LT(bytes.find("Sub/beta.txt"), bytes.find("Sub/Deeper/gamma.bin"));
    // find returns the first place of a name, which is the local header, as the directory comes
    // after the members. A leftover of the old alpha.txt at the front would therefore fail this
    // check.
    EXPECT_LT(bytes.find("Sub/Deeper/gamma.bin"), bytes.find("alpha.txt"));
    // The last 22 bytes are the end record, and a rewrite must keep the signature the archive came
    // with.
    EXPECT_EQ(ownSignature ? std::string("QX\x05\x06", 4) : std::string("PK\x05\x06", 4), bytes.substr(bytes.size() - 22, 4));
    CZipArchive reread;
    ASSERT_TRUE(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
    EXPECT_EQ("short", ReadMember(reread, "alpha.txt"));
    EXPECT_EQ("second", ReadMember(reread, "Sub/beta.txt"));
    EXPECT_EQ(std::string("third\0with\0zeros", 16), ReadMember(reread, "Sub/Deeper/gamma.bin"));
    // The checksum has to be that of the new bytes, stored in the directory as well.
    EXPECT_EQ(ql::ComputeCrc32("short", 5), reread.GetEntry(2)->fields.crc);
  }
}

// The last member has nothing behind it and can grow from 16 to 200000 bytes without moving the
// others. The archive is opened deferred, so asking for the member is what reads its directory.
TEST(ZipArchiveRewrite, LastMemberGrowsInPlaceAndDeferredArchivesFlushOnClose) {
  qltest::TempFolder folder;
  folder.WriteFile("g.zip", ThreeMembers());
  const std::string path = folder.Join("g.zip");
  const std::string big(200000, 'g');
  {
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(path.c_str(), true, "Mnt/", true, ql::FileOpenAsGiven));
    // Declared after the archive and so destroyed first; leaving the block finishes the member,
    // then closes the archive.
    std::unique_ptr<ql::CFileStream> s(archive.OpenMember("Mnt/Sub/Deeper/gamma.bin", ql::FileOpenCreate | ql::FileOpenWrite));
    ASSERT_TRUE(s);
    EXPECT_EQ(static_cast<uint32_t>(big.size()), s->Write(big.data(), static_cast<uint32_t>(big.size())));
  }
  ExpectSoundArchive(folder, "g.zip");
  CZipArchive reread;
  ASSERT_TRUE(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ(big, ReadMember(reread, "Sub/Deeper/gamma.bin"));
  EXPECT_EQ("first member, the longest of the three", ReadMember(reread, "alpha.txt"));
}

TEST(ZipArchiveRewrite, ExtraFieldsAndCommentsOfOtherRecordsAreWrittenBack) {
  ZipFixtureMember a, b;
  a.name = "commented.txt";
  a.data = "keeps its comment";
  a.comment = "a record comment";
  // Tag 0x1234 and length 4, both low byte first, then four bytes of data. The literal is split
  // because the hex escape before it would otherwise swallow "abcd" as further digits.
  a.centralExtra = std::string("\x34\x12\x04\x00" "abcd", 8);
  a.localExtra = a.centralExtra;
  b.name = "rewritten.txt";
  b.data = "old";
  b.centralExtra = std::string("\x34\x12\x02\x00" "zz", 6);
  b.localExtra = b.centralExtra;
  b.flags = 0x0008;  // a data descriptor announced: must not survive the rewrite
  qltest::TempFolder folder;
  // The member to be rewritten comes first, so it moves behind the other. Below, entry 0 is the
  // untouched commented.txt and entry 1 the rewritten one.
  folder.WriteFile("x.zip", ZipFixture().Add(b).Add(a).Build());
  const std::string path = folder.Join("x.zip");
  ASSERT_NO_FATAL_FAILURE(RewriteMember(path, "rewritten.txt", "new content"));
  ExpectSoundArchive(folder, "x.zip");
  CZipArchive reread;
  ASSERT_TRUE(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
  const ql::ZipEntry* kept = reread.GetEntry(0);
  ASSERT_TRUE(kept);
  EXPECT_EQ("a record comment", kept->comment);
  EXPECT_EQ(a.centralExtra, kept->extra);
  // A rewritten member loses its extra field, while the other record keeps its own byte for byte.
  EXPECT_EQ("", reread.GetEntry(1)->extra);
  EXPECT_EQ(0, reread.GetEntry(1)->fields.flags & 0x0008);
  EXPECT_EQ("new content", ReadMember(reread, "rewritten.txt"));
  EXPECT_EQ("keeps its comment", ReadMember(reread, "commented.txt"));
}

TEST(ZipArchiveRewrite, RefusedForReadOnlyArchivesAndWhileMembersAreOpen) {
  qltest::TempFolder folder;
  folder.WriteFile("ro.zip", ThreeMembers());
  const std::string original = folder.ReadFile("ro.zip");
  const uint32_t rewrite = ql::FileOpenCreate | ql::FileOpenWrite;
  {
    CZipArchive readOnly;
    ASSERT_TRUE(readOnly.Open(folder.Join("ro.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
    EXPECT_EQ(nullptr, readOnly.OpenMember("alpha.txt", rewrite));
    // Set to the opposite of the expected answer, so the check fails if the call leaves it alone.
    // The return value says whether the member exists, the flag whether it may be written.
    bool writable = true;
    EXPECT_TRUE(readOnly.IsWritable("alpha.txt", &writable));
    EXPECT_FALSE(writable);
  }
  {
    CZipArchive archive;
    ASSERT_TRUE(archive.Open(folder.Join("ro.zip").c_str(), true, "", false, ql::FileOpenAsGiven));
    // This reader uses the archive's shared handle. While it is open no member can be rewritten,
    // not even a different one, and asking for an own handle does not help the writer.
    std::unique_ptr<ql::CFileStream> reader(archive.OpenMember("Sub/beta.txt", ql::FileOpenRead));
    ASSERT_TRUE(reader);
    EXPECT_EQ(nullptr, archive.OpenMember("alpha.txt", rewrite));
    EXPECT_EQ(nullptr, archive.OpenMember("alpha.txt", rewrite | ql::FileOpenOwnHandle));
    bool writable = false;
    EXPECT_TRUE(archive.IsWritable("alpha.txt", &writable));
    // Still true although the rewrite was just refused: the answer depends on how the archive was
    // opened, not on the readers of the moment.
    EXPECT_TRUE(writable);
    EXPECT_FALSE(archive.IsWritable("missing.txt", &writable));
  }
  // Compared after both archives have closed, so closing a writable archive with nothing rewritten
  // must not change the file either.
  EXPECT_EQ(original, folder.ReadFile("ro.zip"));
}

TEST(ZipArchiveRewrite, OwnHandleReaderFollowsItsMemberWhenOthersMove) {
  qltest::TempFolder folder;
  folder.WriteFile("m.zip", ThreeMembers());
  CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder.Join("m.zip").c_str(), true, "", false, ql::FileOpenAsGiven));
  // The own handle makes the difference to the test above: such a reader does not block a rewrite.
  std::unique_ptr<ql::CFileStream> font(archive.OpenMember("Sub/beta.txt", ql::FileOpenRead | ql::FileOpenOwnHandle));
  ASSERT_TRUE(font);
  char first[3];
  ASSERT_EQ(3u, font->Read(first, 3));
  {
    // Rewriting alpha.txt moves it to the end, and Sub/beta.txt slides towards the front. The open
    // reader stands 3 bytes into a member that now lies elsewhere and must go on with "ond".
    std::unique_ptr<ql::CFileStream> w(archive.OpenMember("alpha.txt", ql::FileOpenCreate | ql::FileOpenWrite));
    ASSERT_TRUE(w);
    w->Write("A", 1);
  }
  EXPECT_EQ("sec" + qltest::ReadRest(font.get()), std::string("second"));
}

// ---------------------------------------------------------------- appending

TEST(ZipAppend, AppendedMemberCarriesItsCrcAndLocalTime) {
  qltest::TempFolder folder;
  folder.WriteFile("app.zip", ThreeMembers(false));
  const std::string path = folder.Join("app.zip");
  const std::string data = "appended member content\r\nsecond line\r\n";
  uint16_t dateBefore = 0, timeBefore = 0;
  ASSERT_TRUE(ql::GetDosDateTimeNow(&dateBefore, &timeBefore));
  {
    ql::CFileHandle out;
    // A path of the form "archive;member" opened for creation adds a member to an existing
    // archive.
    ASSERT_TRUE(out.Open((path + ";Added/new.txt").c_str(), ql::FileOpenCreate | ql::FileOpenWrite));
    EXPECT_EQ(static_cast<uint32_t>(data.size()), out.Write(data.data(), static_cast<uint32_t>(data.size())));
    // The checked close tells whether the archive was really updated; a successful Write alone
    // does not.
    EXPECT_TRUE(out.CloseChecked());
  }
  const std::string bytes = folder.ReadFile("app.zip");
  // The archive was built with the standard end signature, so appending has changed it to the
  // program's own.
  EXPECT_EQ(std::string("QX\x05\x06", 4), bytes.substr(bytes.size() - 22, 4));
  ExpectSoundArchive(folder, "app.zip");
  CZipArchive reread;
  ASSERT_TRUE(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
  uint32_t count = 0;
  ASSERT_TRUE(reread.GetMemberCount(&count));
  EXPECT_EQ(4u, count);
  EXPECT_EQ(data, ReadMember(reread, "Added/new.txt"));
  EXPECT_EQ("first member, the longest of the three", ReadMember(reread, "alpha.txt"));
  // Appended members go behind the three that were there, hence index 3.
  const ql::ZipEntry* added = reread.GetEntry(3);
  ASSERT_TRUE(added);
  EXPECT_EQ(ql::ComputeCrc32(data.data(), data.size()), added->fields.crc);
  // The local time of the append, not zero: within a minute of the clock.
  uint64_t before = ql::DosTimeToFileTime(dateBefore, timeBefore);
  uint64_t stamped = ql::DosTimeToFileTime(added->fields.dosDate, added->fields.dosTime);
  EXPECT_NE(0u, stamped);
  // File times count units of 100 nanoseconds, so 600000000 is 60 seconds. The larger value is
  // picked first because an unsigned difference would wrap around when negative.
  EXPECT_LE(before > stamped ? before - stamped : stamped - before, 600000000ull);
}

TEST(ZipAppend, TwoAppendsAndARewriteStaySound) {
  qltest::TempFolder folder;
  folder.WriteFile("many.zip", ThreeMembers(false));
  const std::string path = folder.Join("many.zip");
  for (const char* member : {"one.txt", "two.txt"}) {
    // Closed at the end of each pass, so the second append starts from the archive the first one
    // finished.
    ql::CFileHandle out;
    ASSERT_TRUE(out.Open((path + ";" + member).c_str(), ql::FileOpenCreate | ql::FileOpenWrite));
    out.WriteText(member);
  }
  // one.txt is followed by two.txt, so this rewrite has to move an appended member and shift the
  // other one.
  ASSERT_NO_FATAL_FAILURE(RewriteMember(path, "one.txt", "ONE, rewritten"));
  ExpectSoundArchive(folder, "many.zip");
  CZipArchive reread;
  ASSERT_TRUE(reread.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
  EXPECT_EQ("ONE, rewritten", ReadMember(reread, "one.txt"));
  EXPECT_EQ("two.txt", ReadMember(reread, "two.txt"));
  // The signature set by the appends is kept by the rewrite that follows them.
  EXPECT_EQ(ql::kZipOwnEndSignature, reread.GetEndSignature());
}

TEST(ZipAppend, RefusesMissingArchivesAndUnsafeMemberNames) {
  qltest::TempFolder folder;
  folder.WriteFile("a.zip", ThreeMembers());
  folder.WriteFile("text.txt", "not an archive, long enough to hold an end record");
  const std::string original = folder.ReadFile("a.zip");
  const std::string path = folder.Join("a.zip");
  // The names are refused before anything is written, by the same kind of rule that skips such
  // members on reading.
  for (const char* member : {"../escape.txt", "/abs.txt", "C:drive.txt", ""})
    EXPECT_EQ(nullptr, ql::OpenZipAppendStream(path.c_str(), member)) << member;
  EXPECT_EQ(nullptr, ql::OpenZipAppendStream(folder.Join("missing.zip").c_str(), "x.txt"));
  EXPECT_EQ(nullptr, ql::OpenZipAppendStream(folder.Join("text.txt").c_str(), "x.txt"));
  EXPECT_EQ(original, folder.ReadFile("a.zip"));

  // Directories an append would carry over into an archive that does not read:
  // each is refused and the archive left as it was.
  ZipFixture fixture;
  fixture.Add("alpha.txt", "a").Add("beta.txt", "bb").Add("gamma.txt", "ccc");
  const std::string sound = fixture.Build();
  auto edit16 = [&](size_t at, uint16_t v) {
    std::string b = sound;
    qltest::PutU16(&b, at, v);
    return b;
  };
  auto edit32 = [&](size_t at, uint32_t v) {
    std::string b = sound;
    qltest::PutU32(&b, at, v);
    return b;
  };
  // Start of the end record, which is 22 bytes long as there is no archive comment.
  const size_t end = sound.size() - 22;
  // Field offsets as in the standard records: end + 10 is the total count, lowered from 3 to 2; in
  // a central record 10 is the method and 42 the position of the local header. Position 0 is where
  // the first member already lies.
  const struct {
    const char* what;
    std::string bytes;
  } unsound[] = {
      {"fewer entries counted than stored", edit16(end + 10, 2)},
      {"a member past the directory", edit32(fixture.CentralRecordOffset(2) + 42, 0xffffffffu)},
      {"a compressed member", edit16(fixture.CentralRecordOffset(1) + 10, 8)},
      {"two members at one place", edit32(fixture.CentralRecordOffset(1) + 42, 0)},
  };
  for (const auto& c : unsound) {
    SCOPED_TRACE(c.what);
    folder.WriteFile("u.zip", c.bytes);
    EXPECT_EQ(nullptr, ql::OpenZipAppendStream(folder.Join("u.zip").c_str(), "x.txt"));
    // The refusal must come before any byte of the archive is changed.
    EXPECT_EQ(c.bytes, folder.ReadFile("u.zip"));
  }
  // The counter-check: the same bytes without an edit are accepted, so the refusals above come
  // from the edits and not from the fixture.
  folder.WriteFile("u.zip", sound);
  std::unique_ptr<ql::CFileStream> good(ql::OpenZipAppendStream(folder.Join("u.zip").c_str(), "x.txt"));
  EXPECT_NE(nullptr, good);
}

// ---------------------------------------------------------------- failed writes

// The failures a normal disk can show: the next image cannot be made beside the
// archive, or cannot replace it (a read-only archive file is never replaced).
// Each leaves the archive's bytes as they were and fails the write; the full
// disk at every step is the small-disk test's.
TEST(ZipArchiveRewrite, AWriteThatCannotBePutInPlaceFailsAndLeavesTheArchive) {
  // The two obstacles strike at different moments. A blocked temporary file already fails the
  // open, while an archive file that cannot be replaced is noticed when the finished image is to
  // be put in its place.
  struct Case {
    const char* what;
    bool append;
    bool blockTemporary;  // a folder where the next image would be made
    bool readOnly;        // the archive file read-only (the rename is refused)
  };
  const Case cases[] = {
      {"rewrite, no room for the next image", false, true, false},
      {"rewrite, the archive not replaceable", false, false, true},
      {"append, no room for the next image", true, true, false},
      {"append, the archive not replaceable", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    qltest::TempFolder folder;
    folder.WriteFile("f.zip", ThreeMembers());
    const std::string path = folder.Join("f.zip"), original = folder.ReadFile("f.zip");
    const std::string temporary = CZipArchive::RewriteFileName(qlp::ResolvePath(path.c_str()));
    // Writing a file below that name creates a folder there, which keeps the next image from being
    // made. Being non-empty, the folder cannot be cleared away by a plain delete.
    if (c.blockTemporary) folder.WriteFile("f.zip.~zip/inside", "x");
    if (c.readOnly) ASSERT_TRUE(qlp::SetReadOnly(path.c_str(), true));
    qltest::DebugCapture debug;
    CZipArchive archive;
    // Succeeds for the read-only file too, although the archive is asked to be writable.
    ASSERT_TRUE(archive.Open(path.c_str(), true, "", false, ql::FileOpenAsGiven));
    ql::CFileHandle out;
    bool opened = false;
    // The append opens the archive by its path, apart from the object above, while the rewrite
    // goes through that object and attaches its stream. Both end in the same handle, so one check
    // covers them.
    if (c.append)
      opened = out.Open((path + ";new.txt").c_str(), ql::FileOpenCreate | ql::FileOpenWrite);
    else
      opened = out.Attach(archive.OpenMember("alpha.txt", ql::FileOpenCreate | ql::FileOpenWrite), ql::FileOpenWrite);
    if (opened) {
      out.WriteText("new text");
      // WriteText gives no sign of trouble that is checked here; the failure has to come out at
      // the checked close.
      EXPECT_FALSE(out.CloseChecked());
    }
    EXPECT_EQ(c.blockTemporary, !opened);
    EXPECT_NE(std::string::npos, debug.All().find("left as it was")) << debug.All();
    // The attribute is cleared so that the later rewrite can replace the file and the folder can
    // be cleaned up.
    qlp::SetReadOnly(path.c_str(), false);
    EXPECT_TRUE(original == folder.ReadFile("f.zip"));
    // A failed replacement must not leave its image behind. In the blocked rows the folder itself
    // still stands under that name, so they are left out.
    if (!c.blockTemporary) EXPECT_FALSE(std::filesystem::exists(temporary));
    // The archive object still reads the archive as it is, and a later rewrite goes through.
    EXPECT_EQ("first member, the longest of the three", ReadMember(archive, "alpha.txt"));
    // The obstacle has to go before the rewrite below, which needs the same temporary name.
    if (c.blockTemporary) std::filesystem::remove_all(folder.Join("f.zip.~zip"));
    // Runs through a second archive object while the first is still open, showing that the failure
    // left no lasting block on the file.
    ASSERT_NO_FATAL_FAILURE(RewriteMember(path, "Sub/beta.txt", "second, rewritten"));
    ExpectSoundArchive(folder, "f.zip");
  }
}
