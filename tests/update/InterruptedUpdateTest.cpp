// A process that ends abruptly while it stages, backs up or publishes: a child
// (death-test style) ends at the n-th time it reaches a marked point; then a
// fresh start on the same folder finds the live files unchanged, no partial
// file under a final name, and runs a new update.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "menu/update/SharedFolderSync.h"
#include "menu/Startup.h"
#include "menu/update/UpdatePackage.h"
#include "platform/Platform.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

constexpr int kInterruptedCode = 7;

const char* g_Point = nullptr;
int g_Remaining = 0;

void EndAtPoint(const char* point) {
  if (std::strcmp(point, g_Point) == 0 && --g_Remaining == 0) std::_Exit(kInterruptedCode);
}

// The child's work on the folder of the case (the child runs the fixture and
// the test body again up to here, so it prepares the same folder the same way).
void RunUntilInterrupted(const std::string& folder, const char* point, int occurrence, bool synchronise) {
  if (!qlp::SetCurrentFolder((folder + "/product").c_str())) std::_Exit(1);
  UpdateTest::UseProgramFilesFolder(folder + "/ProgramFiles");
  g_Point = point;
  g_Remaining = occurrence;
  ql::SetUpdateInterruptHookForTests(EndAtPoint);
  if (synchronise)
    ql::SyncSharedFolderUpdate();
  else
    ql::ProcessUpdatePackage(nullptr);
  std::_Exit(0);
}

struct InterruptCase {
  const char* point;
  int occurrence;
  bool synchronise;  // a first-run synchronisation pass (publishing) instead of a package
};

class InterruptedUpdateTest : public UpdateTest, public ::testing::WithParamInterface<InterruptCase> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    // A name of the case alone: the death-test child gets the same folder.
    std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    for (char& ch : name)
      if (ch == '/' || ch == '\\') ch = '_';
    folder_ = (std::filesystem::path(Product()).parent_path() / ("interrupted-" + name)).generic_string();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_ + "/product");
    std::filesystem::create_directories(folder_ + "/ProgramFiles");
    for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
      std::filesystem::copy_file(PackagesFolder() + "/current/" + name, folder_ + "/product/" + name);
  }
  void TearDown() override {
    UpdateTest::TearDown();
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  std::string Live(const std::string& name) const { return folder_ + "/product/" + name; }
  void InstallPackageIn(const std::string& variant) const {
    for (const std::string& name : FilesIn(PackagesFolder() + "/" + variant))
      qltest::WriteWholeFile(Live("Update/" + name),
                             qltest::ReadWholeFile(PackagesFolder() + "/" + variant + "/" + name));
  }
  // Every file under a final name in the folder is complete.
  void ExpectNoPartialFile(const std::string& folder, bool backup) const {
    const std::string newLibrary = PackagedLibrary();
    ASSERT_FALSE(newLibrary.empty());
    for (const std::string& name : FilesIn(folder)) {
      SCOPED_TRACE(folder + "/" + name);
      const std::string path = folder + "/" + name;
      // Temporary files may be left; so may the downloaded signature beside its package.
      if (name.size() > 8 && name.compare(name.size() - 8, 8, ql::kPartialSuffix) == 0) continue;
      if (name == "Update.qxd.sig") continue;
      const std::string bytes = qltest::ReadWholeFile(path);
      if (backup) {
        EXPECT_EQ(qltest::ReadWholeFile(Live(name)), bytes);
      } else if (name == LibraryName()) {
        EXPECT_EQ(newLibrary, bytes);
      } else {
        EXPECT_FALSE(ReadStoredZip(bytes).empty()) << "a partial archive";
      }
    }
  }
  // The library inside the full package's Ludora part.
  static std::string PackagedLibrary() {
    for (const ZipMember& part : ReadStoredZip(qltest::ReadWholeFile(PackagesFolder() + "/full/Update.qxd")))
      if (part.name == "Ludora.upd")
        for (const ZipMember& member : ReadStoredZip(part.data))
          if (member.name == LibraryName()) return member.data;
    return "";
  }

  std::string folder_;
};

TEST_P(InterruptedUpdateTest, AFreshStartFindsNoPartialFileAndUpdatesAgain) {
  const InterruptCase& c = GetParam();
  if (!c.synchronise) InstallPackageIn("full");
  EXPECT_EXIT(RunUntilInterrupted(folder_, c.point, c.occurrence, c.synchronise),
              ::testing::ExitedWithCode(kInterruptedCode), "");

  // The child got as far as the point: the package goes after the three extractions.
  const std::string point = c.point;
  if (!c.synchronise) {
    const bool packageGone = point == "rebuilding" || point == "backup-emptied" ||
                             (point == "renaming" && c.occurrence > 3);
    EXPECT_EQ(!packageGone, std::filesystem::exists(Live("Update/Update.qxd")));
  } else {
    // Between the publishing renames the shared library is in place, "Ludora.dat" not yet.
    const std::string shared = folder_ + "/ProgramFiles/QuillmossLudora/Ludora/";
    EXPECT_EQ(point == "publishing", std::filesystem::exists(shared + LibraryName()));
    EXPECT_FALSE(std::filesystem::exists(shared + "Ludora.dat"));
    EXPECT_TRUE(std::filesystem::exists(shared + "Ludora.dat" + ql::kPartialSuffix));
  }

  // The child's fixture may have replaced the parent's registry and folders:
  // a fresh start of the fixture's state, with the key trusted again.
  Restart();
  TrustTestKey(true);
  UpdateTest::UseProgramFilesFolder(folder_ + "/ProgramFiles");
  for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
    EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/current/" + name), qltest::ReadWholeFile(Live(name)))
        << "the live " << name;
  ExpectNoPartialFile(Live("Update"), false);
  ExpectNoPartialFile(Live("Backup"), true);
  const std::string sharedLudora = folder_ + "/ProgramFiles/QuillmossLudora/Ludora";
  for (const std::string& name : FilesIn(sharedLudora))
    if (name.find(ql::kPartialSuffix) == std::string::npos) {
      EXPECT_EQ(qltest::ReadWholeFile(Live(name)), qltest::ReadWholeFile(sharedLudora + "/" + name)) << name;
    }

  // A fresh start of the library on that folder, then a new update.
  ql::SetLibraryFileNameForTests(Live(LibraryName()).c_str());
  ASSERT_EQ(0, ql::QL_Initialize(1001, "Sample Game", 1, 0.0f, 0, 6));
  std::string current;
  ASSERT_TRUE(qlp::GetCurrentFolder(&current));
  EXPECT_TRUE(std::filesystem::equivalent(current, folder_ + "/product"));
  InstallPackageIn("full");
  EXPECT_TRUE(ql::ProcessUpdatePackage(nullptr));
  EXPECT_TRUE(State().UpdateRequired);
  std::vector<std::string> staged = {"Application.dat", "Application.qxd", "Channel.dat", "Channel.qxd",
                                     "Ludora.dat",      "Ludora.qxd",      LibraryName()};
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, FilesIn(Live("Update")));
  ExpectNoPartialFile(Live("Update"), false);
  ExpectNoPartialFile(Live("Backup"), true);
  ql::QL_ShutDown();
}

std::vector<InterruptCase> AllPoints() {
  std::vector<InterruptCase> cases;
  for (int i = 1; i <= 3; ++i) cases.push_back({"extracted", i, false});
  for (int i = 1; i <= 3; ++i) cases.push_back({"rebuilding", i, false});
  // Three parts, the library, three rebuilt archives, four backup copies.
  for (int i = 1; i <= 11; ++i) cases.push_back({"renaming", i, false});
  cases.push_back({"backup-emptied", 1, false});
  cases.push_back({"renaming", 1, true});
  cases.push_back({"publishing", 1, true});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Points, InterruptedUpdateTest, ::testing::ValuesIn(AllPoints()),
                         [](const ::testing::TestParamInfo<InterruptCase>& info) {
                           std::string name = std::string(info.param.synchronise ? "sync_" : "package_") +
                                              info.param.point + "_" + std::to_string(info.param.occurrence);
                           for (char& ch : name)
                             if (ch == '-') ch = '_';
                           return name;
                         });

}  // namespace
}  // namespace qlupdate

namespace qlupdate {
namespace {

// The process that scripts/kill-update-loop ends with real signals: with
// QL_KILL_TARGET_FOLDER set, it installs and processes the full package in
// that product folder over and over until it is killed (or the rounds end).
TEST(KillTarget, ProcessesPackagesUntilKilled) {
  const char* folder = std::getenv("QL_KILL_TARGET_FOLDER");
  if (!folder || !*folder) GTEST_SKIP() << "run by scripts/kill-update-loop";
  ASSERT_TRUE(qlp::SetCurrentFolder(folder));
  // The driver gives a registry folder of its own (QL_REGISTRY_DIR): the test key is trusted there.
  std::string key = qltest::ReadWholeFile(PackagesFolder() + "/trusted.pub").substr(0, 64);
  ASSERT_TRUE(qlp::RegWriteString(qlp::RegRoot::LocalMachine, ql::GetProductRegistryKeyPath().GetText(),
                                  "UpdateSigningKeys", key.c_str()));
  UseOwnArchiveVersions();
  const int rounds = std::atoi(std::getenv("QL_KILL_TARGET_ROUNDS") ? std::getenv("QL_KILL_TARGET_ROUNDS") : "1");
  for (int i = 0; i < rounds; ++i) {
    for (const std::string& name : FilesIn(PackagesFolder() + "/full"))
      qltest::WriteWholeFile(std::string(folder) + "/Update/" + name,
                             qltest::ReadWholeFile(PackagesFolder() + "/full/" + name));
    ASSERT_TRUE(ql::ProcessUpdatePackage(nullptr)) << "round " << i;
  }
}

}  // namespace
}  // namespace qlupdate
