// Shared-folder synchronisation: the decision table row by row, failed copies,
// a shared library with a bad signature, an unreadable shared version and a
// web transfer in progress; and the version-record reader.
#include <filesystem>

#include "menu/InternetConnection.h"
#include "menu/update/SharedFolderSync.h"
#include "menu/update/UpdatePackage.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

using Names = std::vector<std::string>;
constexpr int32_t kChannel = 4;

enum class Shared { Kept, Own, None };  // what the shared files hold afterwards

struct SyncCase {
  const char* name;
  const char* ludora;   // "shared-<case>" fixture, or null for no shared pair
  const char* channel;  // "channel-<case>" fixture, or null
  bool result;
  Names staged;  // "L" stands for the library file
  Shared sharedLudora;
  Shared sharedChannel;
  const char* debugText;  // expected in the debugger output, or null
  // Preparation beyond the fixtures: "web" a transfer runs, "publish-blocked" a
  // file where the shared Ludora folder belongs, "stage-blocked" a folder in the
  // way of the staged library's temporary name, "backup-blocked" one in the way
  // of the backup.
  const char* obstacle;
};

Names WithLibrary(Names names) {
  for (std::string& n : names)
    if (n == "L") n = LibraryName();
  std::sort(names.begin(), names.end());
  return names;
}

class SyncTableTest : public UpdateTest, public ::testing::WithParamInterface<SyncCase> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    State().ChannelID = kChannel;
  }
  void TearDown() override {
    ql::SetWebTransferActive(false);
    UpdateTest::TearDown();
  }
  void CopyFixture(const std::string& fixture, const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : FilesIn(PackagesFolder() + "/" + fixture))
      std::filesystem::copy_file(PackagesFolder() + "/" + fixture + "/" + name, folder + "/" + name);
  }
  void ExpectShared(Shared what, const std::string& folder, const char* fixture, const Names& names) {
    for (const std::string& name : names) {
      SCOPED_TRACE(folder + "/" + name);
      const std::string got = qltest::ReadWholeFile(folder + "/" + name);
      if (what == Shared::None)
        EXPECT_FALSE(std::filesystem::exists(folder + "/" + name));
      else if (what == Shared::Own)
        EXPECT_EQ(qltest::ReadWholeFile(ProductFile(name)), got);
      else
        EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/" + fixture + "/" + name), got);
    }
    EXPECT_TRUE(std::filesystem::exists(folder) ? FilesIn(folder).size() <= names.size() : true)
        << "no temporary file is left in " << folder;
  }
};

TEST_P(SyncTableTest, OnePass) {
  const SyncCase& c = GetParam();
  if (c.ludora) CopyFixture(c.ludora, SharedLudoraFolder());
  if (c.channel) CopyFixture(c.channel, SharedChannelFolder(kChannel));
  const std::string obstacle = c.obstacle ? c.obstacle : "";
  if (obstacle == "web") ql::SetWebTransferActive(true);
  if (obstacle == "publish-blocked") qltest::WriteWholeFile(SharedLudoraFolder(), "a file in the way");
  if (obstacle == "stage-blocked")
    std::filesystem::create_directories(ProductFile("Update/" + LibraryName() + ql::kPartialSuffix + "/x"));
  if (obstacle == "backup-blocked") std::filesystem::create_directories(ProductFile("Backup/Ludora.dat/x"));
  // A stray staged file goes; the downloaded package and its signature stay.
  qltest::WriteWholeFile(ProductFile("Update/Stray.dat"), "left from an earlier pass");
  qltest::WriteWholeFile(ProductFile("Update/Update.qxd"), "a package being fetched");
  qltest::WriteWholeFile(ProductFile("Update/Update.qxd.sig"), "its signature");

  qltest::DebugCapture debug;
  EXPECT_EQ(c.result, ql::SyncSharedFolderUpdate());

  Names staged = WithLibrary(c.staged);
  for (const char* kept : {"Update.qxd", "Update.qxd.sig"}) staged.push_back(kept);
  if (obstacle == "web") staged.push_back("Stray.dat");
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, FilesIn(ProductFile("Update")));
  for (const std::string& name : WithLibrary(c.staged)) {
    const std::string source = name == "Channel.dat" ? PackagesFolder() + "/" + c.channel + "/" + name
                                                     : PackagesFolder() + "/" + c.ludora + "/" + name;
    EXPECT_EQ(qltest::ReadWholeFile(source), qltest::ReadWholeFile(ProductFile("Update/" + name))) << name;
  }
  EXPECT_EQ(c.result ? WithLibrary({"Application.dat", "Channel.dat", "Ludora.dat", "L"}) : Names{},
            FilesIn(ProductFile("Backup")));
  if (obstacle != "publish-blocked")
    ExpectShared(c.sharedLudora, SharedLudoraFolder(), c.ludora, WithLibrary({"L", "Ludora.dat"}));
  else
    EXPECT_EQ("a file in the way", qltest::ReadWholeFile(SharedLudoraFolder()));
  ExpectShared(c.sharedChannel, SharedChannelFolder(kChannel), c.channel, {"Channel.dat"});
  if (c.debugText) {
    EXPECT_NE(std::string::npos, debug.All().find(c.debugText)) << debug.All();
  }
  // The game's own files never change.
  for (const std::string& name : FilesIn(PackagesFolder() + "/current"))
    EXPECT_EQ(qltest::ReadWholeFile(PackagesFolder() + "/current/" + name), qltest::ReadWholeFile(ProductFile(name)));
}

// Own versions: Ludora 3, Channel 1.
INSTANTIATE_TEST_SUITE_P(
    DecisionTable, SyncTableTest,
    ::testing::Values(
        SyncCase{"EqualEqual", "shared-equal", "channel-equal", false, {}, Shared::Kept, Shared::Kept, nullptr,
                 nullptr},
        SyncCase{"NewerEqual", "shared-newer", "channel-equal", true, {"L", "Ludora.dat"}, Shared::Kept,
                 Shared::Kept, nullptr, nullptr},
        SyncCase{"NewerNewer", "shared-newer", "channel-newer", true, {"L", "Ludora.dat", "Channel.dat"},
                 Shared::Kept, Shared::Kept, nullptr, nullptr},
        SyncCase{"NewerOlder", "shared-newer", "channel-older", true, {"L", "Ludora.dat"}, Shared::Kept,
                 Shared::Own, nullptr, nullptr},
        SyncCase{"OlderEqual", "shared-older", "channel-equal", false, {}, Shared::Own, Shared::Kept, nullptr,
                 nullptr},
        SyncCase{"OlderOlder", "shared-older", "channel-older", false, {}, Shared::Own, Shared::Own, nullptr,
                 nullptr},
        SyncCase{"OlderNewer", "shared-older", "channel-newer", true, {"Channel.dat"}, Shared::Own, Shared::Kept,
                 nullptr, nullptr},
        SyncCase{"EqualNewer", "shared-equal", "channel-newer", true, {"Channel.dat"}, Shared::Kept, Shared::Kept,
                 nullptr, nullptr},
        SyncCase{"FirstRunPublishes", nullptr, nullptr, false, {}, Shared::Own, Shared::Own, nullptr, nullptr},
        SyncCase{"BadSharedLibrarySignature", "shared-bad-signature", "channel-newer", false, {}, Shared::Kept,
                 Shared::Kept, "Shared library refused: bad signature or unknown key", nullptr},
        SyncCase{"UnreadableSharedVersionCountsAsZero", "shared-unreadable", "channel-equal", false, {},
                 Shared::Own, Shared::Kept, nullptr, nullptr},
        SyncCase{"FailedPublishingCopy", nullptr, "channel-newer", false, {}, Shared::None, Shared::Kept, nullptr,
                 "publish-blocked"},
        SyncCase{"FailedStagingCopy", "shared-newer", "channel-newer", false, {}, Shared::Kept, Shared::Kept,
                 nullptr, "stage-blocked"},
        SyncCase{"FailedBackup", "shared-newer", "channel-equal", false, {}, Shared::Kept, Shared::Kept, nullptr,
                 "backup-blocked"},
        SyncCase{"DownloadInProgress", "shared-newer", "channel-newer", false, {}, Shared::Kept, Shared::Kept,
                 nullptr, "web"}),
    [](const ::testing::TestParamInfo<SyncCase>& info) { return std::string(info.param.name); });

TEST_F(UpdateTest, VersionRecordsAreReadWithoutEndingTheProcess) {
  struct Case {
    const char* record;
    bool ok;
    int32_t version;
  } cases[] = {
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=7\r\n}\r\n", true, 7},
      {"CAssetVersionInfo\n{\nInfo String=x\n\tVersion Number = 12 \n}\n", true, 12},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=4294967295\r\n}\r\n", true, -1},  // signed 32-bit
      {"CAssetVersionInfo\r\n{\r\n\tInfo String=no number\r\n}\r\n", true, 0},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=4294967296\r\n}\r\n", false, 0},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=-3\r\n}\r\n", false, 0},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=7\r\n", false, 0},
      {"CSomethingElse\r\n{\r\n\tVersion Number=7\r\n}\r\n", false, 0},
      {"CAssetVersionInfo\r\n{\r\n\tInner=\r\n\t{\r\n\t}\r\n}\r\n", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    qltest::WriteWholeFile(ProductFile("Versions.dat"),
                           qlmenu::BuildStoredArchive({{"Resources/Ludora.version.txt", c.record}}));
    int32_t version = 99;
    EXPECT_EQ(c.ok, ql::ReadArchiveVersion("Versions.dat", "Resources/Ludora.version.txt", &version)) << c.record;
    EXPECT_EQ(c.version, version) << c.record;
  }
  int32_t version = 99;
  EXPECT_FALSE(ql::ReadArchiveVersion("Versions.dat", "Resources/Other.txt", &version));
  EXPECT_EQ(0, version);
  qltest::WriteWholeFile(ProductFile("Versions.dat"), "not an archive");
  EXPECT_FALSE(ql::ReadArchiveVersion("Versions.dat", "Resources/Ludora.version.txt", &version));
  EXPECT_FALSE(ql::ReadArchiveVersion("Missing.dat", "Resources/Ludora.version.txt", &version));
}

TEST_F(UpdateTest, VersionsCompareAsSigned32Bit) {
  // A shared record of 4294967295 reads as -1: older than the own 3, so the own pair is published.
  std::filesystem::create_directories(SharedLudoraFolder());
  qltest::WriteWholeFile(SharedLudoraFolder() + "/Ludora.dat",
                         qlmenu::BuildStoredArchive({{"Resources/Ludora.version.txt",
                                                      "CAssetVersionInfo\r\n{\r\n\tVersion Number=4294967295\r\n}\r\n"}}));
  EXPECT_FALSE(ql::SyncSharedFolderUpdate());
  EXPECT_EQ(qltest::ReadWholeFile(ProductFile("Ludora.dat")), qltest::ReadWholeFile(SharedLudoraFolder() + "/Ludora.dat"));
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
}

}  // namespace
}  // namespace qlupdate
