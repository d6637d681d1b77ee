// Shared-folder synchronisation: the decision table row by row, failed copies,
// a shared library with a bad signature, an unreadable shared version and a
// web transfer in progress; and the version-record reader.
#include <filesystem>
#include <string>

#include "menu/InternetConnection.h"
#include "catalog/AssetVersionInfo.h"
#include "files/MemoryStream.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/update/SharedFolderSync.h"
#include "menu/update/UpdatePackage.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

using Names = std::vector<std::string>;
// SharedChannelFolder builds the fixture's folder from this number and SetUp puts it in the state,
// so both refer to the same channel.
constexpr int32_t kChannel = 4;

enum class Shared { Kept, Own, None };  // what the shared files hold afterwards

// One row holds a whole scenario: what lies in the shared folders before the pass, and what it
// returns, stages, publishes and reports. The rows are initialised by position, so a field
// inserted in the middle shifts the values in each of them.
struct SyncCase {
  const char* name;
  // Must be set in a row that expects Shared::Kept or stages the pair: the path of the original
  // bytes is built from it, and a null pointer cannot be added to a string. The same holds for
  // channel.
  const char* ludora;   // "shared-<case>" fixture, or null for no shared pair
  const char* channel;  // "channel-<case>" fixture, or null
  // True goes with a backup of all four product files, false with an empty Backup folder.
  bool result;
  // Lists only what the pass itself adds; OnePass appends the package, its signature and, during a
  // web transfer, the stray file.
  Names staged;  // "L" stands for the library file
  Shared sharedLudora;
  Shared sharedChannel;
  // Null means the output is not looked at, not that the pass must be silent.
  const char* debugText;  // expected in the debugger output, or null
  // Preparation beyond the fixtures: "web" a transfer runs, "publish-blocked" a
  // file where the shared Ludora folder belongs, "stage-blocked" a folder in the
  // way of the staged library's temporary name, "backup-blocked" one in the way
  // of the backup.
  const char* obstacle;
};

// Works on its own copy of the list, so the rows keep their placeholder.
Names WithLibrary(Names names) {
  for (std::string& n : names)
    if (n == "L") n = LibraryName();
  // Sorting has to follow the replacement: "L" sorts before "Ludora.dat", but the real library
  // name may not. The lists are compared element by element with FilesIn, so the order counts.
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
    // The transfer flag lives outside the fixture, so it is cleared after each row; left set by
    // the "web" row, it would hold back the passes of later tests in the same process.
    ql::SetWebTransferActive(false);
    UpdateTest::TearDown();
  }
  // The folder must not hold these names yet: copy_file without options throws when its target
  // exists.
  void CopyFixture(const std::string& fixture, const std::string& folder) {
    std::filesystem::create_directories(folder);
    for (const std::string& name : FilesIn(PackagesFolder() + "/" + fixture))
      std::filesystem::copy_file(PackagesFolder() + "/" + fixture + "/" + name, folder + "/" + name);
  }
  // Compares each named file with the source that the expected outcome implies: the product's file
  // for Own, the fixture's file for Kept. The fixture name is used for Kept only, so the first-run
  // row can pass null with Own.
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
    // The names were checked one by one above, so a larger count can only mean an additional file,
    // such as a temporary copy that was not renamed. A folder that does not exist passes.
    EXPECT_TRUE(std::filesystem::exists(folder) ? FilesIn(folder).size() <= names.size() : true)
        << "no temporary file is left in " << folder;
  }
};

// Prepares the shared folders, the obstacle and three files in Update/, runs a single pass, then
// checks in turn the staged files, the backup, the shared files, the debugger text and the
// product's own files.
TEST_P(SyncTableTest, OnePass) {
  const SyncCase& c = GetParam();
  // With a null fixture the folder is not even created, which is the state a first run finds.
  if (c.ludora) CopyFixture(c.ludora, SharedLudoraFolder());
  if (c.channel) CopyFixture(c.channel, SharedChannelFolder(kChannel));
  const std::string obstacle = c.obstacle ? c.obstacle : "";
  if (obstacle == "web") ql::SetWebTransferActive(true);
  // No folder can be created where a file has the same path, so the publishing copy fails. The row
  // must have no Ludora fixture, because CopyFixture would already have made the folder.
  if (obstacle == "publish-blocked") qltest::WriteWholeFile(SharedLudoraFolder(), "a file in the way");
  // The inner "x" keeps the folder from being empty, so a plain delete does not clear it away. The
  // row also has a newer channel, yet expects nothing staged: one failed copy gives up the whole
  // update.
  if (obstacle == "stage-blocked")
    std::filesystem::create_directories(ProductFile("Update/" + LibraryName() + ql::kPartialSuffix + "/x"));
  // A non-empty folder under the name of a backup copy. The row expects false and nothing staged,
  // so an update without a full backup is not offered.
  if (obstacle == "backup-blocked") std::filesystem::create_directories(ProductFile("Backup/Ludora.dat/x"));
  // A stray staged file goes; the downloaded package and its signature stay.
  qltest::WriteWholeFile(ProductFile("Update/Stray.dat"), "left from an earlier pass");
  // Both package files must survive in each row, whether the pass stages something, refuses it or
  // fails.
  qltest::WriteWholeFile(ProductFile("Update/Update.qxd"), "a package being fetched");
  qltest::WriteWholeFile(ProductFile("Update/Update.qxd.sig"), "its signature");

  // Has to exist before the pass runs, or the refusal line would be missed.
  qltest::DebugCapture debug;
  EXPECT_EQ(c.result, ql::SyncSharedFolderUpdate());

  Names staged = WithLibrary(c.staged);
  for (const char* kept : {"Update.qxd", "Update.qxd.sig"}) staged.push_back(kept);
  // During a web transfer the pass leaves Update/ alone, so the stray file is still there. In the
  // other rows its absence shows that the folder was emptied.
  if (obstacle == "web") staged.push_back("Stray.dat");
  // Names were appended after WithLibrary had sorted. In the "web" row the list is Update.qxd,
  // Update.qxd.sig, Stray.dat before this sort, and Stray.dat comes first after it.
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, FilesIn(ProductFile("Update")));
  // Goes over the row's own names rather than the full list, because the package files and the
  // stray file have no fixture to compare with.
  for (const std::string& name : WithLibrary(c.staged)) {
    // Only Channel.dat comes from the channel fixture; the library and Ludora.dat come from the
    // Ludora one.
    const std::string source = name == "Channel.dat" ? PackagesFolder() + "/" + c.channel + "/" + name
                                                     : PackagesFolder() + "/" + c.ludora + "/" + name;
    EXPECT_EQ(qltest::ReadWholeFile(source), qltest::ReadWholeFile(ProductFile("Update/" + name))) << name;
  }
  // The backup is all or nothing: the OlderNewer row stages Channel.dat alone and still expects
  // four files here. Only the names are compared.
  EXPECT_EQ(c.result ? WithLibrary({"Application.dat", "Channel.dat", "Ludora.dat", "L"}) : Names{},
            FilesIn(ProductFile("Backup")));
  // In the blocked row the folder's path is a file, so there is nothing to list; its text must be
  // unchanged instead.
  if (obstacle != "publish-blocked")
    ExpectShared(c.sharedLudora, SharedLudoraFolder(), c.ludora, WithLibrary({"L", "Ludora.dat"}));
  else
    EXPECT_EQ("a file in the way", qltest::ReadWholeFile(SharedLudoraFolder()));
  // Checked in each row, since a refused or blocked Ludora pair does not decide what happens to
  // the channel.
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
        SyncCase{"NewerSignedLikeTheProduct", "shared-sign-archive", "channel-equal", true, {"L", "Ludora.dat"},
                 Shared::Kept, Shared::Kept, nullptr, nullptr},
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
        // Refused pairs: nothing of them staged, the shared files kept, one
        // debugger line; the channel is still looked at.
        SyncCase{"BadSharedLibrarySignature", "shared-bad-signature", "channel-newer", true, {"Channel.dat"},
                 Shared::Kept, Shared::Kept, "Shared Ludora pair refused: library bad signature or unknown key\n",
                 nullptr},
        SyncCase{"UnsignedSharedArchive", "shared-unsigned", "channel-equal", false, {}, Shared::Kept, Shared::Kept,
                 "Shared Ludora pair refused: archive unsigned\n", nullptr},
        SyncCase{"ManifestOfAnotherKey", "shared-other-key", "channel-equal", false, {}, Shared::Kept, Shared::Kept,
                 "Shared Ludora pair refused: manifest bad signature or unknown key\n", nullptr},
        SyncCase{"MemberChangedAfterSigning", "shared-tampered", "channel-equal", false, {}, Shared::Kept,
                 Shared::Kept,
                 "Shared Ludora pair refused: member Resources/Forms/QLPurchasingLayout.guiform.txt differs from the "
                 "manifest\n",
                 nullptr},
        SyncCase{"MemberAddedAfterSigning", "shared-extra", "channel-equal", false, {}, Shared::Kept, Shared::Kept,
                 "Shared Ludora pair refused: member Resources/Forms/Extra.guiform.txt is not in the manifest\n",
                 nullptr},
        SyncCase{"UnsignedSharedChannel", "shared-equal", "channel-unsigned", false, {}, Shared::Kept, Shared::Kept,
                 "Shared Channel.dat refused: archive unsigned\n", nullptr},
        SyncCase{"PortalAddedToASignedChannel", "shared-equal", "channel-extra", false, {}, Shared::Kept,
                 Shared::Kept,
                 "Shared Channel.dat refused: member Resources/QLManagerData.managerinfo.txt is not in the manifest\n",
                 nullptr},
        SyncCase{"NonNumericSharedVersionReadsAsZero", "shared-not-a-number", "channel-equal", false, {},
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

// A record as our own writer writes it: a multi-line "Info String" becomes a
// "multi-line" block whose lines start at the first column.
std::string WrittenRecord(uint32_t number, const char* info) {
  ql::CAssetVersionInfo record;
  record.ResetProperties();
  record.m_VersionNumber = number;
  record.m_InfoString = info;
  ql::CObjectStream stream;
  stream.OpenOnStream(new ql::CMemoryStream(), ql::FileOpenRead | ql::FileOpenWrite);
  record.WriteText(&stream, true);
  // The cast is valid only because the stream was opened on a CMemoryStream just above.
  const auto* memory = static_cast<const ql::CMemoryStream*>(stream.GetStream());
  // Copies the bytes while the stream is still alive, with an explicit length, so no terminating
  // zero is needed.
  return std::string(reinterpret_cast<const char*>(memory->GetData()), stream.GetLength());
}

// Each text is read twice, once as an archive member and once directly, and both ways must agree.
// The record of 70000 characters has its closing brace and is still refused: the reader limits how
// much it takes.
TEST_F(UpdateTest, VersionRecordsAreReadByTheBoundedReader) {
  using R = ql::EVersionRecord;
  const std::string multiLine = WrittenRecord(9, "Release 9\nwith notes\non three lines");
  // Makes sure the writer really chose the block form; otherwise the case below would test an
  // ordinary line without anyone noticing.
  ASSERT_NE(std::string::npos, multiLine.find("multi-line")) << multiLine;
  // The first entry is used again below to build the compressed archive, so it has to stay a
  // readable record.
  struct Case {
    std::string record;
    R result;
    // Expected in the output also when the record is refused, where it is 0.
    int32_t version;
  } cases[] = {
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=7\r\n}\r\n", R::Read, 7},
      {multiLine, R::Read, 9},
      {WrittenRecord(11, "Release {beta} of 11"), R::Read, 11},
      {"CAssetVersionInfo\n{\nInfo String=x\n\tVersion Number=12\n}\n", R::Read, 12},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=4294967295\r\n}\r\n", R::Read, -1},  // signed 32-bit
      {"CAssetVersionInfo\r\n{\r\n\tInfo String=no number\r\n}\r\n", R::Read, 0},
      // Numbers read as the catalogue reads its own records.
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=five\r\n}\r\n", R::Read, 0},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=7\r\n", R::BadRecord, 0},
      {"CSomethingElse\r\n{\r\n\tVersion Number=7\r\n}\r\n", R::BadRecord, 0},
      {"CAssetVersionInfo\r\n{\r\n{\r\n\tVersion Number=7\r\n}\r\n", R::BadRecord, 0},
      {"CAssetVersionInfo\r\n{\r\n\tVersion Number=7\r\n} trailing\r\n", R::BadRecord, 0},
      {"", R::BadRecord, 0},
      {"CAssetVersionInfo\r\n{\r\n\tInfo String=" + std::string(70000, 'x') + "\r\n}\r\n", R::BadRecord, 0},
  };
  for (const Case& c : cases) {
    // Rewritten for each case under one name. The reader gets the bare name, which it finds in the
    // product folder.
    qltest::WriteWholeFile(ProductFile("Versions.dat"),
                           qlmenu::BuildStoredArchive({{"Resources/Ludora.version.txt", c.record}}));
    // 99 is no expected value in the table, so a reader that left the output untouched would fail
    // the check.
    int32_t version = 99;
    EXPECT_EQ(c.result, ql::ReadArchiveVersion("Versions.dat", ql::kLudoraVersionMember, &version)) << c.record;
    EXPECT_EQ(c.version, version) << c.record;
    int32_t fromText = 99;
    // The direct reader only answers yes or no, so each result other than Read counts as false.
    EXPECT_EQ(c.result == R::Read, ql::ReadVersionRecordText(c.record.data(), c.record.size(), &fromText));
    EXPECT_EQ(c.version, fromText) << c.record;
  }
  // The archive around the record: absent, without the member, not an archive,
  // a folder, and a compressed member (refused, not the end of the process).
  std::string compressed = qlmenu::BuildStoredArchive({{"Resources/Ludora.version.txt", cases[0].record}});
  // The archive has one member, so its local header starts at byte 0 and the method field at byte
  // 8. The data stays as it was; only the declared method changes.
  compressed[8] = 8;  // the method of the local header
  // The central record has one more two-byte field before the method, hence 10 instead of 8. Both
  // places are changed so that the two headers agree.
  compressed[compressed.find(std::string("PK\x01\x02", 4)) + 10] = 8;  // and of the central record
  struct ArchiveCase {
    const char* name;
    // Together with the folder flag this gives three states: no file, a folder under the name, or
    // a file with these bytes.
    std::string bytes;  // "" for no file
    bool folder;
    // Absent and unusable are different results: a folder under the archive's name gives
    // BadArchive, not NoArchive.
    R result;
  } archives[] = {
      {"missing", "", false, R::NoArchive},
      {"without the member", qlmenu::BuildStoredArchive({{"Resources/Other.txt", "x"}}), false, R::NoRecord},
      {"not an archive", "not an archive", false, R::BadArchive},
      {"a folder", "", true, R::BadArchive},
      {"compressed member", compressed, false, R::BadArchive},
  };
  for (const ArchiveCase& c : archives) {
    // The loop above and each earlier case leave something under this name. A leftover file would
    // make the "missing" case find an archive and would block the creation of the folder.
    std::filesystem::remove_all(ProductFile("Versions.dat"));
    if (c.folder) std::filesystem::create_directories(ProductFile("Versions.dat"));
    if (!c.bytes.empty()) qltest::WriteWholeFile(ProductFile("Versions.dat"), c.bytes);
    int32_t version = 99;
    EXPECT_EQ(c.result, ql::ReadArchiveVersion("Versions.dat", ql::kLudoraVersionMember, &version)) << c.name;
    EXPECT_EQ(0, version) << c.name;
  }
}

// A shared record that exists but does not read may be a newer one: the own
// pair is not published over it (nor staged), and the debugger says so.
TEST_F(UpdateTest, AnUnreadableSharedRecordIsNeverReplaced) {
  // The 9 is above the own versions, Ludora 3 and Channel 1, so the record looks like that of a
  // newer release, but without its closing brace it reads as BadRecord.
  const std::string unreadable = "CAssetVersionInfo\r\n{\r\n\tVersion Number=9\r\n";  // no "}"
  // One set is unreadable in each round while the other is absent, so each round also shows that
  // the damage holds back only its own set.
  for (const bool channel : {false, true}) {
    SCOPED_TRACE(channel ? "Channel.dat" : "Ludora.dat");
    // This test runs on the plain fixture, so the channel number is taken from the state and not
    // from kChannel.
    const std::string folder = channel ? SharedChannelFolder(State().ChannelID) : SharedLudoraFolder();
    const std::string name = channel ? "Channel.dat" : "Ludora.dat";
    const std::string member = channel ? ql::kChannelVersionMember : ql::kLudoraVersionMember;
    const std::string archive = qlmenu::BuildStoredArchive({{member, unreadable}});
    // The first round leaves an unreadable Ludora.dat and a freshly published Channel.dat. Without
    // clearing both folders the second round would not find the Ludora set absent.
    std::filesystem::remove_all(SharedLudoraFolder());
    std::filesystem::remove_all(SharedChannelFolder(State().ChannelID));
    qltest::WriteWholeFile(folder + "/" + name, archive);
    ql::ResetSharedFolderWatch();  // each case as a first pass
    qltest::DebugCapture debug;
    // Publishing the other set does not count: the result is true only when something was staged
    // for the product.
    EXPECT_FALSE(ql::SyncSharedFolderUpdate());
    EXPECT_EQ(archive, qltest::ReadWholeFile(folder + "/" + name));
    EXPECT_NE(std::string::npos,
              debug.All().find("Shared " + name + " left alone: its version record does not read\n"))
        << debug.All();
    EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
    // The other set, absent from the shared folder, is published as on a first run.
    const std::string other = channel ? SharedLudoraFolder() + "/Ludora.dat"
                                      : SharedChannelFolder(State().ChannelID) + "/Channel.dat";
    EXPECT_EQ(qltest::ReadWholeFile(ProductFile(channel ? "Ludora.dat" : "Channel.dat")),
              qltest::ReadWholeFile(other));
  }
}

// 4294967295 has all 32 bits set, which is -1 as a signed number. Compared unsigned it would be
// above 3 and the shared archive would count as newer.
TEST_F(UpdateTest, VersionsCompareAsSigned32Bit) {
  // A shared record of 4294967295 reads as -1: older than the own 3, so the own pair is published.
  std::filesystem::create_directories(SharedLudoraFolder());
  // No library is put beside the archive; the version record alone marks this shared copy as
  // older.
  qltest::WriteWholeFile(SharedLudoraFolder() + "/Ludora.dat",
                         qlmenu::BuildStoredArchive({{"Resources/Ludora.version.txt",
                                                      "CAssetVersionInfo\r\n{\r\n\tVersion Number=4294967295\r\n}\r\n"}}));
  EXPECT_FALSE(ql::SyncSharedFolderUpdate());
  // Equal bytes show that the own archive replaced the one written above.
  EXPECT_EQ(qltest::ReadWholeFile(ProductFile("Ludora.dat")), qltest::ReadWholeFile(SharedLudoraFolder() + "/Ludora.dat"));
  EXPECT_EQ(Names{}, FilesIn(ProductFile("Update")));
}

}  // namespace
}  // namespace qlupdate
