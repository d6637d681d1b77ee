// The edges of a session's life through the exports: a shut-down while a
// session runs (on the sample layouts, whose pages have Exit actions), entering
// after a start-up that failed, and a framed export called while a frame runs.
// The sanitizer build catches any later use of what the shut-down unloaded.
#include <filesystem>
#include <functional>

#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "gui/input/MouseState.h"
#include "menu/APIGlobals.h"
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
