// The catalogue session's shared-folder pass: a newer shared pair ends the
// session with a system update required, on the full-screen update page at
// the first attempt; the first attempt is recorded; other menus, the game's
// "no shared update" and a running web transfer leave the shared folder alone.
#include <algorithm>
#include <cstring>
#include <filesystem>

#include "core/PlatformHelpers.h"
#include "menu/InternetConnection.h"
#include "menu/update/ArchiveVersion.h"
#include "menu/Startup.h"
#include "platform/Platform.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

constexpr int32_t kApplication = 1001;
constexpr int32_t kWidth = 640, kHeight = 480;

std::vector<std::string> g_Opened;
bool RecordOpen(const char* url) {
  g_Opened.push_back(url);
  return true;
}

// The two update pages of the catalogue layout announce themselves on entry.
std::string WithAnnouncingPages(std::string form) {
  for (const char* page : {"PerformingLudoraUpdate\r\n", "PerformingLudoraUpdateFullScreen\r\n"}) {
    const size_t name = form.find(std::string("Control Name=") + page);
    const size_t enter = name == std::string::npos ? name : form.find("Enter Action=\r\n", name);
    if (enter == std::string::npos) return "";
    const std::string action = std::string("Enter Action=CFormActionLaunchWebBrowser\r\n{\r\nURL=http://page.invalid/") +
                               std::string(page, std::strlen(page) - 2) + "\r\n}\r\n";
    form.replace(enter, std::strlen("Enter Action=\r\n"), action);
  }
  return form;
}

struct SessionCase {
  const char* name;
  const char* shared;  // "shared-<case>" fixture in the shared Ludora folder
  int16_t menuType;
  bool noSharedUpdate;
  bool webTransfer;
  bool attemptedBefore;  // DoneFirstSharedUpdateAttempt already 1
  bool ends;             // the frame ends the session with an update required
  const char* page;      // the update page shown, or null
  bool recorded;         // DoneFirstSharedUpdateAttempt is 1 afterwards
};

class SharedSessionTest : public UpdateTest, public ::testing::WithParamInterface<SessionCase> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    ql::SetOwnVersionGetters(nullptr, nullptr, nullptr);  // the catalogue's own version records
    g_Opened.clear();
    previousHook_ = qlp::SetOpenUrlHook(&RecordOpen);
    qlp::SetTestDesktop(&desktop_);
    qlp::SetTestClock(5000);
  }
  void TearDown() override {
    ql::SetWebTransferActive(false);
    qlp::SetOpenUrlHook(previousHook_);
    qlp::SetTestDesktop(nullptr);
    qlp::ClearTestClock();
    UpdateTest::TearDown();
  }
  qlp::OpenUrlHook previousHook_ = nullptr;
  qlp::TestDesktop desktop_;
};

TEST_P(SharedSessionTest, OneFrame) {
  const SessionCase& c = GetParam();
  // The product's own Ludora archive with the announcing update pages.
  std::vector<ZipMember> members = ReadStoredZip(qltest::ReadWholeFile(ProductFile("Ludora.dat")));
  ASSERT_FALSE(members.empty());
  qlmenu::Members own;
  for (const ZipMember& m : members) {
    own.emplace_back(m.name, m.data);
    if (m.name == "Resources/Forms/QLReferralLayout.guiform.txt") {
      own.back().second = WithAnnouncingPages(m.data);
      ASSERT_FALSE(own.back().second.empty());
    }
  }
  qltest::WriteWholeFile(ProductFile("Ludora.dat"), qlmenu::BuildStoredArchive(own));
  std::filesystem::create_directories(SharedLudoraFolder());
  for (const std::string& name : FilesIn(PackagesFolder() + "/" + c.shared))
    std::filesystem::copy_file(PackagesFolder() + "/" + c.shared + "/" + name, SharedLudoraFolder() + "/" + name);
  if (c.attemptedBefore) SetApplicationValue(kApplication, "DoneFirstSharedUpdateAttempt", 1);

  ql::SetLibraryFileNameForTests(ProductFile(LibraryName()).c_str());
  ASSERT_EQ(0, qldll_Initialize(kApplication, "Sample Game", 4, 19.95f, 0, 6));
  desktop_.AddWindow(reinterpret_cast<void*>(0x6a3e), 0, 0, kWidth, kHeight);
  ASSERT_EQ(0, qldll_EnterMenuSession(c.menuType, kWidth, kHeight));
  if (c.webTransfer) ql::SetWebTransferActive(true);
  std::vector<uint16_t> buffer(size_t(kWidth) * kHeight);
  qldll_DrawNextFrameIntoBuffer(buffer.data(), kWidth * 2, 2, 0, c.noSharedUpdate, false);

  EXPECT_EQ(c.ends, qldll_IsTheMenuSessionComplete());
  EXPECT_EQ(c.ends, qldll_IsASystemUpdateRequired());
  std::vector<std::string> staged;
  if (c.ends) staged = {LibraryName(), "Ludora.dat"};
  std::sort(staged.begin(), staged.end());
  EXPECT_EQ(staged, FilesIn(ProductFile("Update")));
  EXPECT_EQ(c.ends, !FilesIn(ProductFile("Backup")).empty());
  std::vector<std::string> opened;
  if (c.page) opened.push_back(std::string("http://page.invalid/") + c.page);
  EXPECT_EQ(opened, g_Opened);
  EXPECT_EQ(c.recorded, State().FirstSharedUpdateDone);
  EXPECT_EQ(c.recorded ? 1u : 0u,
            ql::RegReadDword(ql::GetApplicationRegistryKeyPath(kApplication).GetText(), "DoneFirstSharedUpdateAttempt",
                             nullptr));
  if (!c.ends) qldll_ShutDown();
}

INSTANTIATE_TEST_SUITE_P(
    Frames, SharedSessionTest,
    ::testing::Values(
        SessionCase{"NewerFirstAttempt", "shared-newer", 1, false, false, false, true,
                    "PerformingLudoraUpdateFullScreen", true},
        SessionCase{"NewerLaterAttempt", "shared-newer", 1, false, false, true, true, "PerformingLudoraUpdate", true},
        SessionCase{"Equal", "shared-equal", 1, false, false, false, false, nullptr, true},
        SessionCase{"NoSharedUpdate", "shared-newer", 1, true, false, false, false, nullptr, false},
        SessionCase{"PurchasingMenu", "shared-newer", 0, false, false, false, false, nullptr, false},
        SessionCase{"WebTransfer", "shared-newer", 1, false, true, false, false, nullptr, false}),
    [](const ::testing::TestParamInfo<SessionCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlupdate
