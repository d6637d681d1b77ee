// A full disk while a package is processed and while the own pair is
// published: the product folder (or the shared folder) on a small tmpfs that
// scripts/with-small-disk mounts as root (QL_SMALL_DISK); skipped without it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "menu/update/SharedFolderSync.h"
#include "menu/update/UpdatePackage.h"
#include "platform/Platform.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

using Names = std::vector<std::string>;

class DiskFullTest : public UpdateTest {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    const char* disk = std::getenv("QL_SMALL_DISK");
    if (!disk || !*disk) GTEST_SKIP() << "no small disk: run through scripts/with-small-disk as root";
    disk_ = disk;
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& c : name)
      if (c == '/' || c == '\\') c = '_';
    folder_ = disk_ + "/" + name;
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    for (const std::string& file : FilesIn(PackagesFolder() + "/current"))
      std::filesystem::copy_file(PackagesFolder() + "/current/" + file, folder_ + "/" + file);
  }
  void TearDown() override {
    if (!folder_.empty()) {
      std::error_code ec;
      qlp::SetCurrentFolder(Product().c_str());
      std::filesystem::remove_all(folder_, ec);
      std::filesystem::remove(disk_ + "/filler", ec);
    }
    UpdateTest::TearDown();
  }
  void ExpectLiveFilesUnchanged(const std::string& folder) {
    for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
      EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/current/" + name), qltest::ReadWholeFile(folder + "/" + name))
          << name;
  }

  std::string disk_, folder_;
};

TEST_F(DiskFullTest, ProcessingFailsCleanlyWhereverTheSpaceEnds) {
  // Bytes left: none (the first extraction fails), enough for the parts but
  // not the rebuilt Ludora archive, enough for the rebuilds but not the backup.
  for (uint64_t leave : {uint64_t(0), uint64_t(64) * 1024, uint64_t(1024) * 1024}) {
    SCOPED_TRACE(leave);
    ASSERT_TRUE(qlp::SetCurrentFolder(folder_.c_str()));
    std::filesystem::create_directories(folder_ + "/Update");
    for (const std::string& name : FilesIn(PackagesFolder() + "/full"))
      std::filesystem::copy_file(PackagesFolder() + "/full/" + name, folder_ + "/Update/" + name,
                                 std::filesystem::copy_options::overwrite_existing);
    qltest::FillDiskLeaving(disk_, leave);
    EXPECT_FALSE(ql::ProcessUpdatePackage(nullptr));
    EXPECT_FALSE(State().UpdateRequired);
    EXPECT_EQ(Names{}, FilesIn(folder_ + "/Update"));
    EXPECT_EQ(Names{}, FilesIn(folder_ + "/Backup"));
    ExpectLiveFilesUnchanged(folder_);
    std::filesystem::remove(disk_ + "/filler");
  }
  // With the space back, the same package goes through.
  std::filesystem::create_directories(folder_ + "/Update");
  for (const std::string& name : FilesIn(PackagesFolder() + "/full"))
    std::filesystem::copy_file(PackagesFolder() + "/full/" + name, folder_ + "/Update/" + name);
  EXPECT_TRUE(ql::ProcessUpdatePackage(nullptr));
  EXPECT_TRUE(State().UpdateRequired);
}

TEST_F(DiskFullTest, PublishingFailsWithoutTouchingTheSharedPair) {
  // The product on the ordinary disk, the shared folder on the small one with an older pair.
  const std::string programFiles = folder_ + "/ProgramFiles";
  const std::string shared = programFiles + "/QuillmossLudora/Ludora";
  std::filesystem::create_directories(shared);
  for (const std::string& name : FilesIn(PackagesFolder() + "/shared-older"))
    std::filesystem::copy_file(PackagesFolder() + "/shared-older/" + name, shared + "/" + name);
  UseProgramFilesFolder(programFiles);
  qltest::FillDiskLeaving(disk_, 64 * 1024);
  EXPECT_FALSE(ql::SyncSharedFolderUpdate());
  EXPECT_EQ(FilesIn(PackagesFolder() + "/shared-older"), FilesIn(shared));
  for (const std::string& name : FilesIn(PackagesFolder() + "/shared-older"))
    EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/shared-older/" + name), qltest::ReadWholeFile(shared + "/" + name))
        << name;
  ExpectLiveFilesUnchanged(Product());
  std::filesystem::remove(disk_ + "/filler");
  // The files are as they were, so the session's later passes leave them be;
  // with the space back the next session's first pass publishes the own pair.
  ql::ForgetSharedFolderLook();
  EXPECT_FALSE(ql::SyncSharedFolderUpdate());
  EXPECT_EQ(qltest::ReadWholeFile(ProductFile("Ludora.dat")), qltest::ReadWholeFile(shared + "/Ludora.dat"));
}

}  // namespace
}  // namespace qlupdate
