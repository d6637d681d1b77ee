// Line readers over archive members: the CR/LF table of the disk rule through
// every way a member is opened (mounted, deferred, own handle, over memory),
// the member's end as the end of its last line, and members being written.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "files/FileHandle.h"
#include "files/MemoryStream.h"
#include "files/MountList.h"
#include "core/PlatformHelpers.h"
#include "files/ZipArchive.h"
#include "platform/Platform.h"
#include "tests/support/LineBreakCases.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/MountedFolderTest.h"
#include "tests/zip/ZipFixture.h"

using qltest::LineCase;
using qltest::Lines;
using qltest::ZipFixture;

namespace {

std::string MemberName(const LineCase& c, size_t padLength) {
  return "Lines/p" + std::to_string(padLength) + "/" + c.name + ".txt";
}

// Every case at every padding, one member each, plus the long lines; a member
// before and after each so that a reader running off its member would show.
std::string LinesArchive() {
  ZipFixture zip;
  zip.Add("first.bin", "\r\n\r\nbefore\n");
  for (size_t pad : qltest::LinePaddings())
    for (const LineCase& c : qltest::LineCases()) zip.Add(MemberName(c, pad), qltest::PaddedBytes(c, pad));
  zip.Add("Lines/long.txt", qltest::LongLines().bytes);
  zip.Add("last.bin", "\n\nafter\r\n");
  return zip.Build();
}

using Opener = std::function<bool(ql::CFileHandle* handle, const std::string& member)>;

struct Route {
  const char* name;
  Opener open;
};

bool AttachMember(ql::CZipArchive* archive, ql::CFileHandle* handle, const std::string& path, uint32_t flags) {
  return handle->Attach(archive->OpenMember(path.c_str(), flags), flags);
}

class MemberLineReader : public qltest::MountedFolderTest {
 protected:
  // Checks every case and the long lines through one way of opening members.
  void ExpectDiskRule(const Route& route) {
    SCOPED_TRACE(route.name);
    for (size_t pad : qltest::LinePaddings()) {
      for (const LineCase& c : qltest::LineCases()) {
        SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(pad));
        ql::CFileHandle member;
        ASSERT_TRUE(route.open(&member, MemberName(c, pad)));
        EXPECT_FALSE(member.GetStream()->IsInMemory());
        EXPECT_EQ(qltest::PaddedLines(c.disk, pad), qltest::ReadAllLines(&member));
        ql::CTextString after;
        EXPECT_FALSE(member.ReadLine(&after));  // the end stays the end
      }
    }
    ql::CFileHandle member;
    ASSERT_TRUE(route.open(&member, "Lines/long.txt"));
    EXPECT_EQ(qltest::LongLines().lines, qltest::ReadAllLines(&member));
  }
};

}  // namespace

// The product archive is read at once and keeps its file open; a data zip below
// the data folder is deferred and opens its file per member.
TEST_F(MemberLineReader, MountedMembersFollowTheDiskRule) {
  const std::string bytes = LinesArchive();
  folder_.WriteFile("Ludora.DAT", bytes);
  folder_.WriteFile("Ludora/Zip.zip", bytes);
  ql::MountArchives("Ludora", 0, false);
  ASSERT_EQ(2u, ql::GetMountList().GetRootCount());
  ExpectDiskRule({"product archive", [](ql::CFileHandle* h, const std::string& m) {
                    return h->Open(m.c_str(), ql::FileOpenRead);
                  }});
  ExpectDiskRule({"deferred data zip", [](ql::CFileHandle* h, const std::string& m) {
                    return h->Open(("Zip/" + m).c_str(), ql::FileOpenRead);
                  }});
  ExpectDiskRule({"own handle (fonts)", [](ql::CFileHandle* h, const std::string& m) {
                    return h->Open(("Zip/" + m).c_str(), ql::FileOpenRead | ql::FileOpenOwnHandle);
                  }});
}

// A member read whole into memory follows the memory rule instead.
TEST_F(MemberLineReader, MembersReadWholeFollowTheMemoryRule) {
  folder_.WriteFile("Ludora.DAT", LinesArchive());
  ql::MountArchives("Ludora", 0, true);
  for (size_t pad : qltest::LinePaddings()) {
    for (const LineCase& c : qltest::LineCases()) {
      SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(pad));
      ql::CFileHandle member;
      ASSERT_TRUE(member.Open(MemberName(c, pad).c_str(), ql::FileOpenRead | ql::FileOpenWholeFile));
      EXPECT_TRUE(member.GetStream()->IsInMemory());
      EXPECT_EQ(qltest::PaddedLines(c.memory, pad), qltest::ReadAllLines(&member));
    }
  }
}

// Archives opened on their own, as the update code does: shared and own
// handles on a file, and an archive read from a memory stream.
TEST_F(MemberLineReader, OpenedArchivesFollowTheDiskRule) {
  const std::string bytes = LinesArchive();
  folder_.WriteFile("lines.zip", bytes);
  const std::string path = folder_.Join("lines.zip");
  ql::CZipArchive atOnce, deferred, inMemory;
  ASSERT_TRUE(atOnce.Open(path.c_str(), false, "", false, ql::FileOpenAsGiven));
  ASSERT_TRUE(deferred.Open(path.c_str(), false, "", true, ql::FileOpenAsGiven));
  void* block = std::malloc(bytes.size());
  std::memcpy(block, bytes.data(), bytes.size());
  ASSERT_TRUE(inMemory.OpenOverStream(ql::CMemoryStream::ConstructOverBuffer(block, uint32_t(bytes.size())),
                                      "memory", ""));
  const Route routes[] = {
      {"shared handle", [&](ql::CFileHandle* h, const std::string& m) {
         return AttachMember(&atOnce, h, m, ql::FileOpenRead);
       }},
      {"own handle", [&](ql::CFileHandle* h, const std::string& m) {
         return AttachMember(&atOnce, h, m, ql::FileOpenRead | ql::FileOpenOwnHandle);
       }},
      {"deferred, shared handle", [&](ql::CFileHandle* h, const std::string& m) {
         return AttachMember(&deferred, h, m, ql::FileOpenRead);
       }},
      {"over a memory stream", [&](ql::CFileHandle* h, const std::string& m) {
         return AttachMember(&inMemory, h, m, ql::FileOpenRead);
       }},
  };
  for (const Route& route : routes) ExpectDiskRule(route);
}

// The member's recorded length ends its last line, whatever bytes follow it in
// the file: the directory announces fewer bytes than lie before the next member.
TEST_F(MemberLineReader, RecordedLengthEndsTheLastLine) {
  struct TailCase {
    const char* name;
    std::string recorded;  // the member as the directory announces it
    std::string hidden;    // bytes after it that belong to no member
    Lines lines;
  } cases[] = {
      {"CrThenLf", "a\r", "\nX", {"a"}},
      {"LfThenCr", "a\n", "\rX", {"a"}},
      {"CrCrThenLf", "a\r\r", "\nX", {"a", ""}},
      {"CrLfThenLf", "a\r\n", "\nX", {"a"}},
      {"NoBreak", "abc", "def\n", {"abc"}},
      {"LongNoBreak", std::string(300, 'n'), "tail\r\n", {std::string(300, 'n')}},
  };
  ZipFixture zip;
  for (const TailCase& c : cases) zip.Add(c.name, c.recorded + c.hidden);
  std::string bytes = zip.Build();
  for (size_t i = 0; i < std::size(cases); ++i) {
    const uint32_t size = uint32_t(cases[i].recorded.size());
    qltest::PutU32(&bytes, zip.CentralRecordOffset(i) + 20, size);
    qltest::PutU32(&bytes, zip.CentralRecordOffset(i) + 24, size);
  }
  folder_.WriteFile("tails.zip", bytes);
  ql::CZipArchive archive;
  ASSERT_TRUE(archive.Open(folder_.Join("tails.zip").c_str(), false, "", false, ql::FileOpenAsGiven));
  for (uint32_t flags : {ql::FileOpenRead, ql::FileOpenRead | ql::FileOpenOwnHandle}) {
    for (const TailCase& c : cases) {
      SCOPED_TRACE(std::string(c.name) + ((flags & ql::FileOpenOwnHandle) ? " own handle" : " shared handle"));
      ql::CFileHandle member;
      ASSERT_TRUE(AttachMember(&archive, &member, c.name, flags));
      EXPECT_EQ(c.lines, qltest::ReadAllLines(&member));
      EXPECT_EQ(int64_t(c.recorded.size()), member.Tell());
    }
  }
}

// A member being rewritten in place and one being appended read back what was
// written, by the disk rule, before and after they are closed.
TEST_F(MemberLineReader, MembersBeingWrittenReadBackTheirLines) {
  folder_.WriteFile("rewrite.zip", ZipFixture().Add("w.txt", "old").Add("keep.txt", "kept\r\n").Build());
  folder_.WriteFile("append.zip", ZipFixture().Add("keep.txt", "kept\r\n").Build());
  const std::string rewritePath = folder_.Join("rewrite.zip");
  const std::string appendPath = folder_.Join("append.zip");
  ql::CZipArchive archive;
  ASSERT_TRUE(archive.Open(rewritePath.c_str(), true, "", false, ql::FileOpenAsGiven));
  int appended = 0;
  for (size_t pad : qltest::LinePaddings()) {
    for (const LineCase& c : qltest::LineCases()) {
      SCOPED_TRACE(std::string(c.name) + " pad " + std::to_string(pad));
      const std::string text = qltest::PaddedBytes(c, pad);
      const Lines expected = qltest::PaddedLines(c.disk, pad);
      {
        ql::CFileHandle rewrite;
        ASSERT_TRUE(AttachMember(&archive, &rewrite, "w.txt", ql::FileOpenCreate | ql::FileOpenWrite));
        ASSERT_EQ(uint32_t(text.size()), rewrite.Write(text.data(), uint32_t(text.size())));
        ASSERT_TRUE(rewrite.Seek(0));
        EXPECT_EQ(expected, qltest::ReadAllLines(&rewrite)) << "rewrite stream";
        EXPECT_TRUE(rewrite.CloseChecked());
      }
      ql::CFileHandle reread;
      ASSERT_TRUE(AttachMember(&archive, &reread, "w.txt", ql::FileOpenRead));
      EXPECT_EQ(expected, qltest::ReadAllLines(&reread)) << "rewritten member";
      reread.Close();

      const std::string name = "a" + std::to_string(appended++) + ".txt";
      {
        ql::CFileHandle append;
        ASSERT_TRUE(append.Open((appendPath + ";" + name).c_str(), ql::FileOpenCreate | ql::FileOpenWrite));
        ASSERT_EQ(uint32_t(text.size()), append.Write(text.data(), uint32_t(text.size())));
        ASSERT_TRUE(append.Seek(0));
        EXPECT_EQ(expected, qltest::ReadAllLines(&append)) << "append stream";
        EXPECT_TRUE(append.CloseChecked());
      }
      ql::CZipArchive appendedArchive;
      ASSERT_TRUE(appendedArchive.Open(appendPath.c_str(), false, "", false, ql::FileOpenAsGiven));
      ql::CFileHandle member;
      ASSERT_TRUE(AttachMember(&appendedArchive, &member, name, ql::FileOpenRead));
      EXPECT_EQ(expected, qltest::ReadAllLines(&member)) << "appended member";
    }
  }
  EXPECT_EQ("", qltest::CheckZipIndependently(folder_.ReadFile("rewrite.zip")));
  EXPECT_EQ("", qltest::CheckZipIndependently(folder_.ReadFile("append.zip")));
}
