// The edges of a session's life through the exports: a shut-down while a
// session runs (on the sample layouts, whose pages have Exit actions), entering
// after a start-up that failed, and a framed export called while a frame runs.
// The sanitizer build catches any later use of what the shut-down unloaded.
#include <filesystem>
#include <functional>

#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "files/FileHandle.h"
#include "gui/input/MouseState.h"
#include "menu/APIGlobals.h"
#include "menu/InternetConnection.h"
#include "menu/Startup.h"
#include "menu/WindowMessageIds.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

std::string InitialiseFirst(const char* function) {
  return UsageLine(std::string(function) + ": Must call QL_Initialize before calling this function.");
}

class ShutDownInSessionTest : public MenuSessionTest {
 protected:
  bool UsesSampleLayouts() const override { return true; }
};

// Shut-down ends the running session first (its pages' Exit actions and the
// closing update run while the forms are loaded); afterwards every call makes
// its usage report, touches nothing that was unloaded, and the session counts
// as complete.
TEST_F(ShutDownInSessionTest, LaterCallsReportAndTouchNothingUnloaded) {
  struct Later {
    const char* name;
    std::function<void(TestGameBuffer&)> call;
    std::vector<std::string> lines;
  };
  const std::vector<Later> later = {
      {"frame",
       [](TestGameBuffer& b) {
         qldll_DrawNextFrameIntoBuffer(b.Pointer(), b.Pitch(), b.Mode(), QL_DRAW_TYPE_MINIMAL, false, false);
       },
       {InitialiseFirst("QL_DrawNextFrameIntoBuffer"),
        UsageLine("QL_DrawNextFrameIntoBuffer: Must call QL_EnterMenuSession before calling this function.")}},
      {"close message", [this](TestGameBuffer&) { EXPECT_FALSE(Send(ql::kWmClose)); },
       {InitialiseFirst("QL_HandleWindowsMessage")}},
      {"cursor message", [this](TestGameBuffer&) { EXPECT_FALSE(Send(ql::kWmSetCursor, 0, ql::kHitTestClient)); },
       {InitialiseFirst("QL_HandleWindowsMessage")}},
      {"key message", [this](TestGameBuffer&) { EXPECT_FALSE(Send(ql::kWmKeyDown, 0x0d, 0x1c0001)); },
       {InitialiseFirst("QL_HandleWindowsMessage")}},
      {"rectangle count", [](TestGameBuffer&) { EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate()); },
       {InitialiseFirst("QL_GetNumberOfRectsToUpdate")}},
      {"completion", [](TestGameBuffer&) { EXPECT_TRUE(qldll_IsTheMenuSessionComplete()); },
       {InitialiseFirst("QL_IsTheMenuSessionComplete")}},
      {"value", [](TestGameBuffer&) { EXPECT_EQ(7, qldll_GetValueAsInt("LevelCount", 7)); },
       {InitialiseFirst("QL_GetValueAsInt")}},
      {"new session", [](TestGameBuffer&) { EXPECT_EQ(5, qldll_EnterMenuSession(1, 640, 480)); },
       {InitialiseFirst("QL_EnterMenuSession")}},
      {"second shut-down", [](TestGameBuffer&) { qldll_ShutDown(); }, {InitialiseFirst("QL_ShutDown")}},
  };
  for (const int16_t menuType : {int16_t(0), int16_t(1)}) {
    SCOPED_TRACE("menu type " + std::to_string(menuType));
    if (menuType == 1) {
      Restart();
      ASSERT_EQ(0, Initialize());
      qlp::SetTestDesktop(&desktop_);
    }
    ASSERT_EQ(0, Enter(menuType, 640, 480));
    TestGameBuffer buffer(640, 480, 4, 0, false);
    MoveMouse(120, 90);
    for (int i = 0; i < 3; ++i) Frame(buffer, i == 0 ? QL_DRAW_TYPE_FULL : QL_DRAW_TYPE_MINIMAL);
    ASSERT_TRUE(State().Active);
    {
      qltest::DebugCapture debug;
      qldll_ShutDown();
      EXPECT_TRUE(debug.Lines().empty()) << debug.All();
    }
    EXPECT_FALSE(State().Active);
    EXPECT_FALSE(State().InSession);
    EXPECT_EQ(nullptr, State().Screen) << "the screen's windows drew with unloaded items";
    EXPECT_EQ(nullptr, ql::GetMouseState().GetPointerSequence());
    EXPECT_FALSE(ql::GetMouseState().IsPointerActive()) << "the game has its cursor back";
    const std::vector<uint8_t> pixels = buffer.Pixels();
    for (const Later& c : later) {
      SCOPED_TRACE(c.name);
      qltest::DebugCapture debug;
      c.call(buffer);
      EXPECT_EQ(c.lines, debug.Lines());
    }
    EXPECT_TRUE(pixels == buffer.Pixels()) << "nothing drawn after the shut-down";
  }
}

// A shut-down the game asks for from its window procedure while a frame runs
// (a link opening, a box): the frame's own work must not touch what it unloads.
bool ShutDownFromTheLink(const char*) {
  qldll_ShutDown();
  return true;
}

TEST_F(ShutDownInSessionTest, AShutDownInsideAFrameLeavesTheFrameNothingUnloaded) {
  ASSERT_EQ(0, Enter(1, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 0, false);
  Frame(buffer, QL_DRAW_TYPE_FULL);
  auto* control = ql::GetCurrentFormWindow()->FindControlOf<ql::CFormButtonControl>(ql::CTextString("SiteButton"));
  ASSERT_NE(nullptr, control);
  const ql::CRect& r = control->GetButton()->GetAbsoluteRect();
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  MoveMouse(x, y);
  Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  Send(ql::kWmLButtonDown, 1, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  Send(ql::kWmLButtonUp, 0, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  const qlp::OpenUrlHook previous = qlp::SetOpenUrlHook(&ShutDownFromTheLink);
  {
    qltest::DebugCapture debug;
    Frame(buffer, QL_DRAW_TYPE_MINIMAL);  // the release opens the link
    EXPECT_NE(std::string::npos,
              debug.All().find("QL_ShutDown: called inside another call; the shut-down follows when that call "
                               "returns.\n"))
        << debug.All();
  }
  qlp::SetOpenUrlHook(previous);
  EXPECT_FALSE(State().Initialised);
  EXPECT_FALSE(State().Active);
  EXPECT_EQ(nullptr, State().Screen);
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  Frame(buffer, QL_DRAW_TYPE_MINIMAL);
}

// An internet client whose transfers run until their stream is forgotten.
class WaitingClient : public ql::CInternetConnection {
 public:
  bool IsAvailable() override { return true; }
  bool GetConnectedState(bool* connected, ql::CTextString*) override { return *connected = true; }
  bool IsDialUpNeeded() override { return false; }
  bool AutoDial() override { return true; }
  bool DownloadURLBlocking(const char*, ql::CFileHandle*, bool, ql::CInternetSecurityInfo*) override { return false; }
  bool PostFormBlocking(const char*, int, bool, const char*, const char*, ql::CFileHandle*,
                        ql::CInternetSecurityInfo*) override {
    return false;
  }
  void BeginDownload(const char*, ql::CFileHandle*, bool, ql::CInternetSecurityInfo*) override {}
  void BeginPost(const char*, int, bool, const char*, const char*, ql::CFileHandle*,
                 ql::CInternetSecurityInfo*) override {}
  bool IsTransferDone() override { return stream_ == nullptr; }
  void GetStatusText(ql::CTextString* out) override { *out = ""; }
  void CancelTransfer() override { stream_ = nullptr; }
  bool DidTransferSucceed() override { return false; }
  bool SupportsReadFileEx() override { return true; }
  int GetContentLength() override { return -1; }
  int GetBytesReceived() override { return 0; }
  ql::CTextString DecodeURL(const char* text) override { return ql::CTextString(text); }
  uint32_t TryBeginDownload(const char*, ql::CFileHandle* out) override {
    if (stream_) return 0;
    stream_ = out;
    stream_->Write("part", 4);
    return 1;
  }
  uint32_t TryBeginPost(const char*, int, bool, const char*, const char*, ql::CFileHandle*) override { return 0; }
  ql::CTransferResult GetTransferResult(uint32_t) override {
    ql::CTransferResult result;
    result.Done = stream_ == nullptr;
    if (result.Done) result.Error = ql::ETransferError::Cancelled;
    return result;
  }
  float GetPercentage() override { return 0; }
  void ForgetStream(ql::CFileHandle* out) override {
    if (out == stream_) stream_ = nullptr;
  }
  void ShutDown() override { stream_ = nullptr; }

 private:
  ql::CFileHandle* stream_ = nullptr;
};

// The game's window procedure shuts the library down while a usage box of a
// value query is open: the query still answers its text, which stays readable
// after the shut-down that followed.
bool g_ShutDownAsked = false;
void ShutDownFromTheBox(const char*, const char*) {
  if (g_ShutDownAsked) return;  // the nested call's own report is a box too
  g_ShutDownAsked = true;
  qldll_ShutDown();
}

TEST_F(StartupTest, AShutDownInsideAValueQueryLeavesItsAnswerReadable) {
  UseSampleData();
  ASSERT_EQ(0, Initialize("Sample Game", 1));  // a debug build: usage reports are boxes
  const std::string expected = qldll_GetValueAsString("Price", "");
  ASSERT_FALSE(expected.empty());
  g_ShutDownAsked = false;
  const qlp::MessageBoxHook previous = qlp::SetMessageBoxHook(&ShutDownFromTheBox);
  const char* price = qldll_GetValueAsString("Price", nullptr);  // the missing default is reported
  qlp::SetMessageBoxHook(previous);
  EXPECT_FALSE(State().Initialised) << "shut down once the query returned";
  ASSERT_NE(nullptr, price);
  EXPECT_EQ(expected, price);
}

// A purchasing layout whose one page starts a download on entry.
class CloseDuringADownloadTest : public MenuSessionTest {
 protected:
  void SetUp() override {
    MenuSessionTest::SetUp();
    previous_ = ql::SetInternetConnectionOverride(&client_);
  }
  void TearDown() override {
    ql::SetInternetConnectionOverride(previous_);
    MenuSessionTest::TearDown();
  }
  WaitingClient client_;
  ql::CInternetConnection* previous_ = nullptr;
  void AdjustLudoraMembers(Members& members) override {
    for (auto& [name, data] : members)
      if (name == "Resources/Forms/QLPurchasingLayout.guiform.txt")
        data =
            "CForm\r\n{\r\nFields=Array\r\n{\r\nItem Count=1\r\n"
            "Field=CFormFrameControl\r\n{\r\nControl Name=Main\r\nWidth=1024\r\nHeight=768\r\nFull Screen=1\r\n"
            "Enter Action=CFormActionInitiateWebDownloadURL\r\n{\r\nName Of Form Web Download URL Control=Get\r\n}\r\n"
            "Child Controls=Array\r\n{\r\nItem Count=1\r\n"
            "Child Control=CFormWebDownloadURLControl\r\n{\r\nControl Name=Get\r\n"
            "Source URL=http://127.0.0.1:9/file\r\nDestination File Path=Files/a.bin\r\n}\r\n"
            "}\r\n}\r\n}\r\n}\r\n";
  }
};

// The game's close ends the session outside any frame: the pages' windows
// close in the library's folder (a download's temporary file goes from
// there), and nothing in the game's folder is touched.
TEST_F(CloseDuringADownloadTest, TheSessionsEndByTheGamesCloseRunsInTheLibrarysFolder) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 0, false);
  Frame(buffer, QL_DRAW_TYPE_FULL);
  std::string temporary;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(Product().Path()))
    if (entry.path().filename() == "a.bin.download")
      temporary = std::filesystem::relative(entry.path(), Product().Path()).generic_string();
  ASSERT_FALSE(temporary.empty()) << "the download writes its temporary file";
  gameFolder_.WriteFile(temporary, "the game's own file");
  ASSERT_TRUE(std::filesystem::equivalent(gameFolder_.Path(), CurrentFolder()));
  Send(ql::kWmClose);
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  EXPECT_FALSE(std::filesystem::exists(Product().Path() + "/" + temporary)) << "no partial file stays";
  EXPECT_EQ("the game's own file", gameFolder_.ReadFile(temporary));
  EXPECT_TRUE(std::filesystem::equivalent(gameFolder_.Path(), CurrentFolder())) << "the game's folder again";
}

// A start-up that failed, whatever its code, never lets a session end the
// game's process: entering answers 5 and enters nothing, frames draw nothing,
// the session counts as complete and the start-up's text stays readable.
TEST_F(StartupTest, EnteringAfterAFailedStartUpAnswersAnErrorAndDrawsNothing) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
    int32_t libVersion;
    int16_t code;
    const char* text;
  };
  const std::vector<Case> cases = {
      {"library folder not writable",
       [this] { std::filesystem::create_directory(Product().Path() + "/TestDestinationReadibility.txt"); }, 6, 6,
       "A test to see if we could write a file the the 'QuillmossLudora' folder failed. Maybe the application is "
       "being run from a CD or some other read only media."},
      {"debug mode 2", [this] { SetProductValue("DebugMode", 2); }, 6, 5,
       "This was a forced QL_ERROR_CODE_PROBLEM_INITIALIZING_DLL runtime error for test purposes."},
      {"old import library", [] {}, 5, 5,
       "Your application is using an old version of the QuillmossLudora.lib file. Please contact Quillmoss to "
       "obtain the latest version of the SDK."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RestartWithNewProduct();
    UseSampleData();
    c.prepare();
    ASSERT_EQ(c.code, Initialize("Sample Game", 0, c.libVersion));
    qltest::CapturedBoxes().clear();
    std::vector<uint8_t> buffer(640 * 480 * 4, 0x5a);
    qltest::FatalCapture fatal;
    try {
      EXPECT_EQ(5, qldll_EnterMenuSession(1, 640, 480));
      for (int16_t drawType : {QL_DRAW_TYPE_FULL, QL_DRAW_TYPE_MINIMAL})
        qldll_DrawNextFrameIntoBuffer(buffer.data(), 640 * 4, QL_BUFFER_MODE_32BIT, drawType, false, false);
    } catch (const qltest::FatalError& e) {
      FAIL() << "the process would end: " << e.caption << ": " << e.text;
    }
    EXPECT_EQ(std::vector<uint8_t>(640 * 480 * 4, 0x5a), buffer);
    EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate());
    EXPECT_FALSE(State().InSession);
    EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
    EXPECT_STREQ(c.text, qldll_GetLastErrorInformation());
    for (const qltest::CapturedBox& box : qltest::CapturedBoxes())
      EXPECT_EQ("Error In QuillmossLudora API Usage", box.caption) << "only usage reports (debug mode 2 shows them)";
  }
}

// What the export hook saw of a framed export called inside another.
struct NestedCall {
  bool inside = false;
  std::string folderAfterNestedCall;
};
NestedCall& Nested() {
  static NestedCall nested;
  return nested;
}

// Before the frame's own work, the game's window procedure calls in (as it
// does while a box of the library is open).
void CallInsideTheFrame(const char* name) {
  if (Nested().inside || std::string(name) != "qldll_DrawNextFrameIntoBuffer") return;
  Nested().inside = true;
  qldll_GetValueAsInt("LevelCount", 1);
  Nested().folderAfterNestedCall = CurrentFolder();
  Nested().inside = false;
}

// The rest of the outer frame, its shared-folder pass included, runs in the
// library's folder: the game's own "Update/" and "Backup/" are never touched.
TEST_F(MenuSessionTest, AFramedCallInsideAFrameLeavesTheRestOfTheFrameInTheLibrarysFolder) {
  gameFolder_.WriteFile("Update/Keep.txt", "the game's");
  gameFolder_.WriteFile("Backup/Keep.txt", "the game's");
  Product().AddFile("Update/Stale.txt", "left from an earlier pass");
  ASSERT_EQ(0, Enter(1, 640, 480));
  TestGameBuffer buffer(640, 480, 4, 0, false);
  Nested() = NestedCall();
  ql::SetExportCallHookForTests(CallInsideTheFrame);
  {
    qltest::DebugCapture debug;
    Frame(buffer, QL_DRAW_TYPE_FULL);
    EXPECT_EQ(std::vector<std::string>{UsageLine("DoPreAPICallCode: Tried to overwrite stored working folder string.")},
              debug.Lines());
  }
  ql::SetExportCallHookForTests(nullptr);
  EXPECT_TRUE(std::filesystem::equivalent(Product().Path(), Nested().folderAfterNestedCall))
      << Nested().folderAfterNestedCall;
  EXPECT_EQ("the game's", gameFolder_.ReadFile("Update/Keep.txt"));
  EXPECT_EQ("the game's", gameFolder_.ReadFile("Backup/Keep.txt"));
  EXPECT_FALSE(std::filesystem::exists(Product().Path() + "/Update/Stale.txt")) << "the pass ran in the library's";
  EXPECT_TRUE(std::filesystem::equivalent(gameFolder_.Path(), CurrentFolder())) << "restored after the outer call";
  EXPECT_FALSE(ql::GetAPIGlobals().WorkingFolderSaved);
}

}  // namespace
}  // namespace qlmenu
