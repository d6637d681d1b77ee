// The game's frame loop against a fake library: the frame contract as the game
// keeps it (first frame full, then minimal; only reported rectangles copied),
// script events delivered by the fixed-step clock, the end by WM_CLOSE, and snapshots.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "MenuSession.h"
#include "PngFile.h"

namespace qlhost {
namespace {

// The fake library: a session that fills the buffer on its first frame and then
// paints an 8 x 8 square under the pointer, reporting what it painted.
struct Fake {
  bool active = false;
  bool lies = false;  // paints one pixel outside what it reports
  int frames = 0;
  std::vector<int16_t> drawTypes;
  std::vector<WindowMessage> messages;
  std::vector<QL_RECT> rects;
  int32_t x = 0, y = 0;
  int32_t width = 0, height = 0;
  bool paletteSet = false;
  std::vector<int> framesAtMessage;  // frames drawn when each message arrived
  int endAtFrame = -1;  // this frame paints, ends the session and reports nothing (a staged update)
  std::vector<bool> failureFlags;  // LastUpdateFailedFlag of each frame
};
Fake g_fake;

QL_ERROR_CODE QLDLL_CALL FakeEnter(int16_t, int32_t w, int32_t h) {
  g_fake.active = true;
  g_fake.width = w;
  g_fake.height = h;
  return 0;
}
bool QLDLL_CALL FakeComplete() { return !g_fake.active; }
void QLDLL_CALL FakeDraw(void* buffer, int32_t pitch, int16_t mode, int16_t drawType, bool, bool lastUpdateFailed) {
  g_fake.drawTypes.push_back(drawType);
  g_fake.failureFlags.push_back(lastUpdateFailed);
  const int bytes = BytesPerPixel(mode);
  auto paint = [&](QL_RECT r, uint8_t value) {
    for (int32_t row = r.top; row < r.bottom; ++row)
      for (int32_t i = r.left * bytes; i < r.right * bytes; ++i)
        static_cast<uint8_t*>(buffer)[static_cast<std::ptrdiff_t>(row) * pitch + i] = value;
  };
  g_fake.rects.clear();
  if (g_fake.frames == 0) {
    g_fake.rects.push_back({0, 0, g_fake.width, g_fake.height});
    paint(g_fake.rects[0], 0x21);
  } else {
    const QL_RECT square{g_fake.x, g_fake.y, std::min(g_fake.x + 8, g_fake.width), std::min(g_fake.y + 8, g_fake.height)};
    paint(square, static_cast<uint8_t>(0x40 + g_fake.frames));
    g_fake.rects.push_back(square);
    if (g_fake.lies) paint({0, g_fake.height - 1, 1, g_fake.height}, 0x99);
  }
  if (g_fake.frames == g_fake.endAtFrame) {
    paint({0, 0, g_fake.width, g_fake.height}, 0x77);
    g_fake.rects.clear();
    g_fake.active = false;
  }
  ++g_fake.frames;
}
int32_t QLDLL_CALL FakeCount() { return static_cast<int32_t>(g_fake.rects.size()); }
QL_RECT QLDLL_CALL FakeRect(int32_t i) { return g_fake.rects.at(static_cast<size_t>(i)); }
bool QLDLL_CALL FakeMessage(QL_HWND, uint32_t m, QL_WPARAM w, QL_LPARAM l) {
  g_fake.messages.push_back({m, w, l});
  g_fake.framesAtMessage.push_back(g_fake.frames);
  if (m == kWmMouseMove) {
    g_fake.x = static_cast<int32_t>(l & 0xffff);
    g_fake.y = static_cast<int16_t>((l >> 16) & 0xffff);
  }
  if (m == kWmClose) g_fake.active = false;
  return m != kWmClose;
}
void QLDLL_CALL FakePalette(const uint8_t*) { g_fake.paletteSet = true; }

Library FakeLibrary() {
  Library lib;
  lib.EnterMenuSession = FakeEnter;
  lib.IsTheMenuSessionComplete = FakeComplete;
  lib.DrawNextFrameIntoBuffer = FakeDraw;
  lib.GetNumberOfRectsToUpdate = FakeCount;
  lib.GetUpdateRect = FakeRect;
  lib.HandleWindowsMessage = FakeMessage;
  lib.SetPalette = FakePalette;
  return lib;
}

std::string TempDir(const char* name) {
  const char* root = std::getenv("QL_TEST_TMP");
  const std::filesystem::path dir = std::filesystem::path(root ? root : ".") / name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

std::vector<ScriptEvent> Script(const char* text) {
  std::vector<ScriptEvent> events;
  std::vector<std::string> errors;
  EXPECT_TRUE(ParseScript(text, &events, &errors));
  return events;
}

TEST(MenuSession, FramesFollowTheContractInEveryMode) {
  const Library lib = FakeLibrary();
  for (int16_t mode = 0; mode <= 4; ++mode) {
    SCOPED_TRACE(testing::Message() << "mode " << mode);
    g_fake = Fake{};
    SessionSettings settings;
    settings.layout.width = 64;
    settings.layout.height = 48;
    settings.layout.mode = mode;
    settings.layout.padBytes = mode == 0 || mode == 3 ? 3 : 8;
    settings.checkRects = true;
    MenuSession session(lib, settings);
    EXPECT_EQ(session.Enter(), 0);
    EXPECT_EQ(g_fake.paletteSet, mode == 0);
    HeadlessWindow window(20);
    RunSettings run;
    run.snapshotDir = TempDir("host-session");
    const RunResult result = RunSession(session, window, Script("0 mousemove 5 6\n50 mousemove 60 44\n100 snapshot s\n"), run);
    EXPECT_EQ(result.endReason, "end of the script");
    EXPECT_TRUE(result.complete);  // WM_CLOSE at the end ended it
    // Frames at 0, 20, ... 100 ms; the first full, the rest minimal.
    EXPECT_EQ(g_fake.drawTypes, (std::vector<int16_t>{0, 1, 1, 1, 1, 1}));
    EXPECT_EQ(session.CheckedFrames(), 6);
    EXPECT_EQ(session.MismatchedFrames(), 0);
    EXPECT_EQ(session.RectsOutside(), 0);
    EXPECT_EQ(result.snapshotsWritten, 1);
    RgbImage png;
    std::string error;
    ASSERT_TRUE(ReadPng(run.snapshotDir + "/s.png", &png, &error)) << error;
    EXPECT_EQ(png, session.Presented());
    EXPECT_EQ(png, ConvertWhole(session.Buffer(), MakeColourCubePalette()));
  }
}

TEST(MenuSession, EventsArriveBeforeTheFrameOfTheirTime) {
  const Library lib = FakeLibrary();
  g_fake = Fake{};
  SessionSettings settings;
  settings.layout.width = 32;
  settings.layout.height = 32;
  MenuSession session(lib, settings);
  session.Enter();
  HeadlessWindow window(20);
  RunSettings run;
  run.snapshotDir = TempDir("host-session-order");
  const RunResult result = RunSession(session, window, Script("0 key escape\n19 char a\n20 char b\n41 close\n60 snapshot late\n"), run);
  // Frame 0 at 0 ms, frame 1 at 20 ms, frame 2 at 40 ms; the close at 41 ms
  // arrives before frame 3 and is not consumed: the window closes.
  EXPECT_EQ(result.endReason, "the window was closed");
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(g_fake.frames, 3);
  ASSERT_EQ(g_fake.messages.size(), 6u);
  EXPECT_EQ(g_fake.messages[1], (WindowMessage{kWmChar, 0x1B, 0x00010001}));
  EXPECT_EQ(g_fake.framesAtMessage, (std::vector<int>{0, 0, 0, 1, 1, 3}));
  EXPECT_EQ(g_fake.messages.back().message, kWmClose);
  // The snapshot no frame reached is written from the image as it stands.
  EXPECT_EQ(result.snapshotsWritten, 1);
  EXPECT_TRUE(std::filesystem::exists(run.snapshotDir + "/late.png"));
}

// A session the library ends itself: the failure flag goes with the first
// frame only; the ending frame reports no rectangles, so only the buffer
// snapshot shows it.
TEST(MenuSession, TheFrameThatEndsTheSessionShowsInTheBufferSnapshotOnly) {
  const Library lib = FakeLibrary();
  g_fake = Fake{};
  g_fake.endAtFrame = 3;
  SessionSettings settings;
  settings.layout.width = 16;
  settings.layout.height = 16;
  settings.layout.mode = 4;
  settings.lastUpdateFailed = true;
  MenuSession session(lib, settings);
  session.Enter();
  HeadlessWindow window(20);
  RunSettings run;
  run.maxFrames = 10;
  run.snapshotDir = TempDir("host-buffer-snapshot");
  run.lastSnapshot = "last";
  run.bufferSnapshot = "buffer";
  const RunResult result = RunSession(session, window, {}, run);
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(session.Frames(), 4);
  EXPECT_EQ(g_fake.failureFlags, (std::vector<bool>{true, false, false, false}));
  RgbImage last, buffer;
  std::string error;
  ASSERT_TRUE(ReadPng(run.snapshotDir + "/last.png", &last, &error)) << error;
  ASSERT_TRUE(ReadPng(run.snapshotDir + "/buffer.png", &buffer, &error)) << error;
  EXPECT_EQ(buffer, ConvertWhole(session.Buffer(), session.BufferPalette()));
  EXPECT_FALSE(last == buffer) << "the presented image misses the unreported last frame";
}

// The check compares every frame the game shows: a frame that paints a pixel
// it does not report is found. The frame in which the session ends is drawn but
// reports no rectangles (an ended session has none); the game shows no more
// frames, so it is not compared, while the frames before it still are.
TEST(MenuSession, RectCheckFindsPaintOutsideTheReportedRectangles) {
  struct Case {
    bool lies;
    int endAtFrame;
    const char* endReason;
    int64_t frames, checked, mismatched;
  };
  const Case cases[] = {
      {true, -1, "frame limit reached", 3, 3, 2},    // frames 1 and 2 paint a pixel they do not report
      {false, 2, "the session is complete", 3, 2, 0},
      {true, 2, "the session is complete", 3, 2, 1},  // frame 1's stray pixel; the ending frame 2 is skipped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.lies << " " << c.endAtFrame);
    const Library lib = FakeLibrary();
    g_fake = Fake{};
    g_fake.lies = c.lies;
    g_fake.endAtFrame = c.endAtFrame;
    SessionSettings settings;
    settings.layout.width = 32;
    settings.layout.height = 32;
    settings.checkRects = true;
    MenuSession session(lib, settings);
    session.Enter();
    HeadlessWindow window(20);
    RunSettings run;
    run.maxFrames = 3;
    const RunResult result = RunSession(session, window, {}, run);
    EXPECT_EQ(result.endReason, c.endReason);
    EXPECT_EQ(session.Frames(), c.frames);
    EXPECT_EQ(session.CheckedFrames(), c.checked);
    EXPECT_EQ(session.MismatchedFrames(), c.mismatched);
  }
}

// Script points are in the 1024 x 768 design: they land where the library
// draws that design inside menus of other sizes.
TEST(MenuSession, DesignPointsLandWhereTheLayoutIsDrawn) {
  struct Case {
    int32_t width, height;
    int32_t offsetX, offsetY;
    int32_t centreX, centreY;  // where (512, 384) lands
    int32_t cornerX, cornerY;  // where (1023, 767) lands
  };
  const Case cases[] = {
      {1024, 768, 0, 0, 512, 384, 1023, 767},
      {800, 600, 0, 0, 400, 300, 799, 599},
      {1280, 720, 160, 0, 640, 360, 1119, 719},   // wide: by the height, centred across
      {1024, 1024, 0, 128, 512, 512, 1023, 895},  // tall: by the width, centred down
      {640, 480, 0, 0, 320, 240, 639, 479},
  };
  const Library lib = FakeLibrary();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const DesignFit fit = FitDesign(c.width, c.height);
    EXPECT_EQ(fit.offsetX, c.offsetX);
    EXPECT_EQ(fit.offsetY, c.offsetY);
    int32_t x = 1023, y = 767;
    fit.ToMenu(&x, &y);
    EXPECT_EQ(x, c.cornerX);
    EXPECT_EQ(y, c.cornerY);
    // The messages the library gets carry the converted point.
    g_fake = Fake{};
    SessionSettings settings;
    settings.layout.width = c.width;
    settings.layout.height = c.height;
    MenuSession session(lib, settings);
    session.Enter();
    HeadlessWindow window(20);
    RunSettings run;
    run.snapshotDir = TempDir("host-session-fit");
    RunSession(session, window, Script("0 mousemove 512 384\n"), run);
    EXPECT_EQ(g_fake.x, c.centreX);
    EXPECT_EQ(g_fake.y, c.centreY);
  }
}

// A window's script time: from the session's first frame (the window opened
// and the menu loaded earlier), by the wall clock or by frames.
TEST(MenuSession, WindowScriptTimeStartsWithTheFirstFrame) {
  ScriptClock wall(20, false);
  EXPECT_EQ(wall.Now(0, 51144), 0u);
  EXPECT_EQ(wall.Now(1, 51190), 46u);
  EXPECT_EQ(wall.Now(2, 51191), 47u);
  ScriptClock wraps(20, false);  // the system's tick count wraps
  EXPECT_EQ(wraps.Now(0, 0xFFFFFFF0u), 0u);
  EXPECT_EQ(wraps.Now(1, 0x10u), 0x20u);
  ScriptClock frames(20, true);
  EXPECT_EQ(frames.Now(0, 51144), 0u);
  EXPECT_EQ(frames.Now(7, 51150), 140u);
}

// A window whose input is performed outside the game (a window driver
// through the display server): the events due by a frame are offered before
// the window's own input is read for that frame, at points in the menu; what
// it performs the game does not send, what it declines the game sends; a
// snapshot point is announced once its file is written.
class PerformingWindow : public HeadlessWindow {
 public:
  PerformingWindow(std::string dir) : HeadlessWindow(20), dir_(std::move(dir)) {}
  bool Pump(MenuSession&) override {
    log.push_back("pump before frame " + std::to_string(g_fake.frames));
    return true;
  }
  bool PerformInput(const ScriptEvent& event, int32_t x, int32_t y) override {
    if (event.kind == ScriptEventKind::Message || event.kind == ScriptEventKind::Snapshot) return false;
    log.push_back("perform line " + std::to_string(event.line) + " at " + std::to_string(x) + " " + std::to_string(y));
    return true;
  }
  void SnapshotTaken(const std::string& name) override {
    const bool written = std::filesystem::exists(dir_ + "/" + name + ".png");
    log.push_back("shown " + name + (written ? " (written)" : " (not written)"));
  }
  std::vector<std::string> log;

 private:
  std::string dir_;
};

TEST(MenuSession, InputTheWindowPerformsComesThroughItsOwnInput) {
  const Library lib = FakeLibrary();
  g_fake = Fake{};
  SessionSettings settings;
  settings.layout.width = 512;  // design points at half size
  settings.layout.height = 384;
  MenuSession session(lib, settings);
  session.Enter();
  RunSettings run;
  run.snapshotDir = TempDir("host-session-performed");
  PerformingWindow window(run.snapshotDir);
  const RunResult result = RunSession(
      session, window, Script("0 mousemove 100 60\n20 lbuttondown 100 60\n25 message 256 65 0\n40 snapshot s\n"), run);
  EXPECT_EQ(result.endReason, "end of the script");
  EXPECT_EQ(window.log, (std::vector<std::string>{"perform line 1 at 50 30", "pump before frame 0",
                                                  "perform line 2 at 50 30", "pump before frame 1",
                                                  "pump before frame 2", "shown s (written)"}));
  // Only the declined message, before frame 2, and the close at the end come from the game.
  EXPECT_EQ(g_fake.messages, (std::vector<WindowMessage>{{0x100, 65, 0}, {kWmClose, 0, 0}}));
  EXPECT_EQ(g_fake.framesAtMessage, (std::vector<int>{2, 3}));
}

}  // namespace
}  // namespace qlhost
