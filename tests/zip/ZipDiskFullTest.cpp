// Archive rewrites, appends and saves into mounted members on a full disk: the
// free space ends at every step of the write in turn, and each time the write
// either succeeds whole or fails, is reported and leaves the archive's bytes as
// they were. The archives lie on a small tmpfs that scripts/with-small-disk
// mounts as root (QL_SMALL_DISK); skipped without it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

#include "files/FileHandle.h"
#include "files/MountList.h"
#include "files/ZipArchive.h"
#include "files/ZipStreams.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"
#include "platform/Platform.h"
#include "tests/support/TestSupport.h"
#include "tests/zip/TestCollector.h"
#include "tests/zip/ZipFixture.h"

namespace zipdiskfull {

class CDiskFullNote : public ql::CObject {
  QL_CLASS(CDiskFullNote, ql::CObject)
 public:
  ql::CTextString m_Text;
};
QL_DEFINE_CLASS(CDiskFullNote, 1.0f) { r.String("Text", &CDiskFullNote::m_Text); }

}  // namespace zipdiskfull

namespace {

using qltest::ZipFixture;

// Members big enough that copying them, the new member and the directory each
// cross several pages of the small disk.
std::string Filling(char c, size_t n) {
  std::string s(n, c);
  for (size_t i = 0; i < n; i += 97) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// The archive's members, in file order: four of 12,000 bytes, then many small
// ones, so that the directory too spans more than a page.
std::vector<std::pair<std::string, std::string>> Members() {
  std::vector<std::pair<std::string, std::string>> members;
  for (int i = 0; i < 4; ++i) members.emplace_back("Data/m" + std::to_string(i) + ".bin", Filling(char('0' + i), 12000));
  for (int i = 0; i < 120; ++i) members.emplace_back("Data/Names/small-member-" + std::to_string(i) + ".txt", "s");
  return members;
}

std::string Archive() {
  ZipFixture fixture;
  for (const auto& m : Members()) fixture.Add(m.first, m.second);
  return fixture.Build();
}

const std::string kNewContent = Filling('N', 21000);

std::string ReadMember(ql::CZipArchive& archive, const std::string& path) {
  std::unique_ptr<ql::CFileStream> stream(archive.OpenMember(path.c_str(), ql::FileOpenRead));
  return stream ? qltest::ReadRest(stream.get()) : "<none>";
}

// A write under test (answers whether it reported success) and what the
// written member must hold after a success.
struct WriteCase {
  const char* what;
  std::string member;
  std::function<bool(const std::string& archive)> write;
  std::function<bool(const std::string& content)> written;
};

bool IsNewContent(const std::string& content) { return content == kNewContent; }

bool RewriteThroughArchive(const std::string& path, const std::string& member) {
  ql::CZipArchive archive;
  // As the data zips are mounted: writable, the directory read at first use.
  if (!archive.Open(path.c_str(), true, "", true, ql::FileOpenAsGiven)) return false;
  ql::CFileHandle out;
  if (!out.Attach(archive.OpenMember(member.c_str(), ql::FileOpenCreate | ql::FileOpenWrite), ql::FileOpenWrite))
    return false;
  const bool wrote = out.Write(kNewContent.data(), uint32_t(kNewContent.size())) == kNewContent.size();
  return out.CloseChecked() && wrote;
}

bool Append(const std::string& path) {
  ql::CFileHandle out;
  if (!out.Open((path + ";Data/added.bin").c_str(), ql::FileOpenCreate | ql::FileOpenWrite)) return false;
  const bool wrote = out.Write(kNewContent.data(), uint32_t(kNewContent.size())) == kNewContent.size();
  return out.CloseChecked() && wrote;
}

class ZipDiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* disk = std::getenv("QL_SMALL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "no small disk: run through scripts/with-small-disk as root";
    disk_ = disk;
    folder_ = disk_ + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    ASSERT_TRUE(qlp::GetCurrentFolder(&savedFolder_));
  }
  void TearDown() override {
    if (folder_.empty()) return;
    ql::ResetArchiveMounts();
    qlp::SetCurrentFolder(savedFolder_.c_str());
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    std::filesystem::remove(disk_ + "/filler", ec);
  }

  // Runs the write with the disk full after 0, 4 KiB, 8 KiB ... bytes, until
  // it goes through: each run must either succeed whole or fail and leave the
  // archive exactly as it was (and no temporary file behind).
  void EndTheSpaceAtEveryStep(const std::string& archivePath, const WriteCase& c) {
    SCOPED_TRACE(c.what);
    const std::string original = Archive();
    int failures = 0;
    bool succeeded = false;
    for (uint64_t leave = 0; !succeeded && leave < 512 * 1024; leave += 4096) {
      SCOPED_TRACE(leave);
      qltest::WriteWholeFile(archivePath, original);
      qltest::FillDiskLeaving(disk_, leave);
      const bool ok = c.write(archivePath);
      std::filesystem::remove(disk_ + "/filler");
      ql::ResetArchiveMounts();
      ASSERT_TRUE(qlp::SetCurrentFolder(folder_.c_str()));
      EXPECT_FALSE(std::filesystem::exists(ql::CZipArchive::RewriteFileName(archivePath)));
      const std::string bytes = qltest::ReadWholeFile(archivePath);
      if (!ok) {
        ++failures;
        ASSERT_EQ(original.size(), bytes.size());
        ASSERT_TRUE(original == bytes) << "a failed write changed the archive";
        continue;
      }
      succeeded = true;
      ASSERT_EQ("", qltest::CheckZipIndependently(bytes));
      ql::CZipArchive reread;
      ASSERT_TRUE(reread.Open(archivePath.c_str(), false, "", false, ql::FileOpenAsGiven));
      EXPECT_TRUE(c.written(ReadMember(reread, c.member)));
      for (const auto& m : Members())
        if (m.first != c.member) EXPECT_EQ(m.second, ReadMember(reread, m.first)) << m.first;
    }
    EXPECT_TRUE(succeeded);
    // The space ran out at many steps before the write went through.
    EXPECT_GE(failures, 8);
  }

  std::string disk_, folder_, savedFolder_;
};

}  // namespace

TEST_F(ZipDiskFull, RewritesAndAppendsSucceedWholeOrLeaveTheArchiveAsItWas) {
  auto rewrite = [](const char* member) {
    return [member](const std::string& p) { return RewriteThroughArchive(p, member); };
  };
  const WriteCase cases[] = {
      {"the first member rewritten (all others move)", "Data/m0.bin", rewrite("Data/m0.bin"), IsNewContent},
      {"a middle member rewritten", "Data/m2.bin", rewrite("Data/m2.bin"), IsNewContent},
      {"the last member rewritten", "Data/Names/small-member-119.txt", rewrite("Data/Names/small-member-119.txt"),
       IsNewContent},
      {"a member appended", "Data/added.bin", Append, IsNewContent},
  };
  for (const WriteCase& c : cases) EndTheSpaceAtEveryStep(folder_ + "/a.zip", c);
}

TEST_F(ZipDiskFull, SavingIntoAMountedMemberReportsTheFailureAndKeepsTheArchive) {
  // The product's data folder with a writable zip, mounted at Data/, whose
  // member an object is saved over.
  ASSERT_TRUE(qlp::SetCurrentFolder(folder_.c_str()));
  // The member's folder exists on disk too: a failed rewrite must not become a disk file there.
  std::filesystem::create_directories(folder_ + "/Ludora/Data/Data");
  const WriteCase save{"an object saved over its member", "Data/m1.bin",
                       [this](const std::string&) {
                         ql::MountArchives("Ludora", 0, false);
                         zipdiskfull::CDiskFullNote note;
                         note.ResetProperties();
                         note.m_Text = kNewContent.c_str();
                         const bool saved = note.SaveToFile("Data/Data/m1.bin", 0);
                         // Never a disk file in the member's place instead.
                         EXPECT_FALSE(std::filesystem::exists(folder_ + "/Ludora/Data/Data/m1.bin"));
                         return saved;
                       },
                       [](const std::string& content) {
                         return content.find("CDiskFullNote") == 0 && content.find(kNewContent) != std::string::npos;
                       }};
  EndTheSpaceAtEveryStep(folder_ + "/Ludora/Data.zip", save);
}
