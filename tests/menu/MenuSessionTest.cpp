// Menu sessions on the sample data: the layout at any size, the frame contract
// in every buffer mode (first frame whole, later frames only what changed,
// pixel for pixel against a full conversion), the rectangle queries, the 8-bit
// palette rule and the ends of a session.
#include <array>
#include <cstring>
#include <limits>

#include "blit/Color.h"
#include "gui/ScreenWindow.h"
#include "gui/input/MouseState.h"
#include "image/DirtyRectFrame.h"
#include "image/FrameLibrary.h"
#include "image/Sequence.h"
#include "menu/WindowMessageIds.h"
#include "object/Object.h"
#include "tests/menu/GuardedPages.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

std::vector<int32_t> Corners(const QL_RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

TEST(MenuLayoutTest, ScaledByWidthUpToFourByThreeElseByHeightAndCentred) {
  struct Row {
    int32_t width, height;
    float scale;
    int32_t layoutWidth, layoutHeight, offsetX, offsetY;
  };
  const Row rows[] = {
      {1024, 768, 1.0f, 1024, 768, 0, 0},
      {800, 600, 0.78125f, 800, 600, 0, 0},
      {640, 480, 0.625f, 640, 480, 0, 0},
      {1280, 720, 0.9375f, 960, 720, 160, 0},
      {1920, 1080, 1.40625f, 1440, 1080, 240, 0},
      {1280, 1024, 1.25f, 1280, 960, 0, 32},   // narrower than 4:3: centred down
      {1000, 1000, 0.9765625f, 1000, 750, 0, 125},
      {321, 200, 200 * 0.0013020834f, 266, 200, 27, 0},  // truncated width, odd margin
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(std::to_string(r.width) + "x" + std::to_string(r.height));
    const ql::CMenuLayout layout = ql::ComputeMenuLayout(r.width, r.height);
    EXPECT_FLOAT_EQ(r.scale, layout.scale);
    EXPECT_EQ(r.layoutWidth, layout.width);
    EXPECT_EQ(r.layoutHeight, layout.height);
    EXPECT_EQ(r.offsetX, layout.offsetX);
    EXPECT_EQ(r.offsetY, layout.offsetY);
  }
}

TEST_F(MenuSessionTest, EnteringBuildsTheSurfaceAndScreenAndKeepsThemForTheSameSize) {
  ASSERT_EQ(0, Enter(1, 1280, 720));
  EXPECT_TRUE(State().Active);
  ASSERT_NE(nullptr, State().Surface);
  ASSERT_NE(nullptr, State().Screen);
  EXPECT_EQ(960, State().Surface->Width());
  EXPECT_EQ(720, State().Surface->Height());
  EXPECT_EQ(16, State().Surface->BitsPerPixel());
  EXPECT_EQ(160, State().OffsetX);
  EXPECT_FLOAT_EQ(0.9375f, State().LayoutScale);
  ql::CSequence* pointer = ql::GetMouseState().GetPointerSequence();
  ASSERT_NE(nullptr, pointer);
  EXPECT_GT(pointer->GetFrameCount(), 1u) << "the sample pointer is animated";
  EXPECT_TRUE(ql::GetMouseState().IsPointerActive());

  Send(ql::kWmClose);
  ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
  ql::CDirtyRectFrame* surface = State().Surface;
  ql::CScreenWindow* screen = State().Screen;
  Enter(0, 1280, 720);
  EXPECT_EQ(surface, State().Surface);
  EXPECT_EQ(screen, State().Screen);
  Send(ql::kWmClose);
  ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
  Enter(0, 800, 600);
  EXPECT_EQ(800, State().Surface->Width());
  EXPECT_EQ(0, State().OffsetX);
  EXPECT_EQ(0, State().OffsetY);
}

// The frame collection is the toolkit's icon and skin-texture library: classic
// windows tile the sample's window texture and title tile, and lists find the
// sample's icons; shutting down lets go of them.
TEST_F(MenuSessionTest, TheSessionGivesTheToolkitItsFrameLibraries) {
  EXPECT_EQ(nullptr, ql::GetWindowSkinTextureLibrary());
  ASSERT_EQ(0, Enter(0, 1024, 768));
  EXPECT_EQ(&ql::g_FrameLibrary, ql::GetWindowIconLibrary());
  EXPECT_EQ(&ql::g_FrameLibrary, ql::GetWindowSkinTextureLibrary());
  const char* const names[4] = {"Window Texture", "Window Title Tile", "Inactive Window Texture",
                                "Inactive Window Title Tile"};
  for (int32_t i = 0; i < 4; ++i) {
    ql::CFrame* sample = ql::g_FrameLibrary.FindFrame(names[i]);
    ASSERT_NE(nullptr, sample) << names[i];
    EXPECT_EQ(static_cast<ql::CFrameInterface*>(sample), ql::GetWindowSkinFrame(i)) << names[i];
  }
  EXPECT_GE(ql::g_FrameLibrary.FindNameText("File Icon", -1), 0);
  Send(ql::kWmClose);
  ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
  qldll_ShutDown();
  EXPECT_EQ(nullptr, ql::GetWindowIconLibrary());
  for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(nullptr, ql::GetWindowSkinFrame(i)) << names[i];
}

// The frame contract in each buffer mode with odd and bottom-up pitches: the
// buffer equals a full conversion of what the menu shows after every frame,
// only the reported rectangles changed, padding is never written, the first
// frame is reported whole and later ones only their dirty cells.
TEST_F(MenuSessionTest, FrameContractInEveryBufferMode) {
  struct Case {
    int16_t mode;
    int32_t pad;
    bool bottomUp;
  };
  const Case cases[] = {{0, 1, false}, {1, 1, false}, {1, 3, true}, {2, 2, true}, {3, 1, false},
                        {3, 2, true},  {4, 3, false}, {4, 0, true}};
  std::array<uint8_t, 768> palette{};
  for (int i = 0; i < 256; ++i) {
    palette[3 * i] = uint8_t((i >> 5) * 255 / 7);
    palette[3 * i + 1] = uint8_t(((i >> 2) & 7) * 255 / 7);
    palette[3 * i + 2] = uint8_t((i & 3) * 255 / 3);
  }
  qldll_SetPalette(palette.data());
  constexpr int32_t kWidth = 320, kHeight = 200;  // wider than 4:3: a left margin
  for (const Case& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " pad " + std::to_string(c.pad) +
                 (c.bottomUp ? " bottom-up" : ""));
    ASSERT_EQ(0, Enter(1, kWidth, kHeight));
    ASSERT_GT(State().OffsetX, 0);
    TestGameBuffer buffer(kWidth, kHeight, c.mode, c.pad, c.bottomUp);
    std::vector<uint8_t> presented(size_t(buffer.RowBytes()) * kHeight, 0x5a);
    auto check = [&](const std::vector<QL_RECT>& rects, const char* step) {
      SCOPED_TRACE(step);
      for (const QL_RECT& r : rects) {
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= kWidth && r.bottom <= kHeight && r.left < r.right &&
                    r.top < r.bottom);
      }
      CopyRects(buffer, rects, &presented);
      EXPECT_TRUE(buffer.Pixels() == ExpectedPixels(buffer)) << "the buffer is the whole menu converted";
      EXPECT_TRUE(presented == buffer.Pixels()) << "nothing changed outside the reported rectangles";
      EXPECT_TRUE(buffer.GuardsIntact()) << "padding and the bytes around the buffer untouched";
    };

    MoveMouse(100, 80);
    std::vector<QL_RECT> rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ((std::vector<int32_t>{0, 0, kWidth, kHeight}), Corners(rects[0])) << "the first frame is whole";
    check(rects, "first frame");

    Frame(buffer, QL_DRAW_TYPE_MINIMAL);  // reports the first frame's cells once more
    // Idle frames report nothing but what the animated pointer changes: the
    // cells around it, when its picture turns, and in the frame after.
    int changed = 0, still = 0;
    for (int i = 0; i < 24; ++i) {
      rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
      (rects.empty() ? still : changed) += 1;
      EXPECT_LT(RectArea(rects), int64_t(kWidth) * kHeight / 4);
      ql::CRect pointer;
      ASSERT_TRUE(ql::GetMouseState().GetPointerRect(&pointer));
      for (const QL_RECT& r : rects) {
        // Inside the 32-pixel cells around the pointer, in buffer coordinates.
        EXPECT_GE(r.left, ((pointer.left >> 5) << 5) + State().OffsetX);
        EXPECT_LE(r.right, (((pointer.right + 31) >> 5) << 5) + State().OffsetX);
      }
      check(rects, "idle frame");
    }
    EXPECT_GT(changed, 0) << "the pointer's animation is reported";
    EXPECT_GT(still, 0) << "frames in which nothing changed report nothing";

    MoveMouse(250, 150);
    rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
    EXPECT_LT(RectArea(rects), int64_t(kWidth) * kHeight / 2);
    check(rects, "pointer moved");
    rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
    check(rects, "the old position restored");

    rects = Frame(buffer, QL_DRAW_TYPE_FULL);
    ASSERT_EQ(1u, rects.size());
    EXPECT_EQ((std::vector<int32_t>{0, 0, kWidth, kHeight}), Corners(rects[0]));
    check(rects, "full frame");

    // Another pitch in the same session is a new buffer layout: drawn whole.
    TestGameBuffer wider(kWidth, kHeight, c.mode, c.pad + 5, c.bottomUp);
    buffer = wider;
    std::fill(presented.begin(), presented.end(), 0x5a);
    rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
    ASSERT_EQ(1u, rects.size());
    check(rects, "new pitch");

    Send(ql::kWmClose);
    ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
  }
}

// Without the game's palette 8-bit frames draw nothing; the usage report
// comes once a session (a box in debug mode would otherwise stop every frame).
TEST_F(MenuSessionTest, EightBitOutputWaitsForThePalette) {
  TestGameBuffer buffer(256, 192, 0, 0, false);
  const std::vector<uint8_t> untouched = buffer.Pixels();
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    ASSERT_EQ(0, Enter(0, 256, 192));
    qltest::DebugCapture debug;
    for (int16_t drawType : {QL_DRAW_TYPE_FULL, QL_DRAW_TYPE_MINIMAL, QL_DRAW_TYPE_MINIMAL})
      EXPECT_TRUE(Frame(buffer, drawType).empty());
    EXPECT_EQ(std::vector<std::string>{UsageLine(
                  "QL_DrawNextFrameIntoBuffer: Must call QL_SetPalette before drawing into an 8-bit buffer.")},
              debug.Lines());
    EXPECT_TRUE(untouched == buffer.Pixels()) << "nothing drawn";
    if (session == 0) {
      Send(ql::kWmClose);
      ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
    }
  }
  std::array<uint8_t, 768> grey{};
  for (int i = 0; i < 256; ++i) grey[3 * i] = grey[3 * i + 1] = grey[3 * i + 2] = uint8_t(i);
  qldll_SetPalette(grey.data());
  const std::vector<QL_RECT> rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  ASSERT_EQ(1u, rects.size()) << "the first frame drawn is whole";
  EXPECT_EQ((std::vector<int32_t>{0, 0, 256, 192}), Corners(rects[0]));
  EXPECT_TRUE(buffer.Pixels() == ExpectedPixels(buffer));
}

// Sizes that pass the argument checks but that the surface cannot hold (a
// side past a frame's, a layout past a frame's storage; the layout's sides
// never pass the menu's) are refused as sizes
// are: the side that sets the layout's scale is reported, no surface is made
// and the session completes at once.
TEST_F(MenuSessionTest, SizesTheSurfaceCannotHoldAreRefusedAsSizes) {
  constexpr int32_t kMaxInt = std::numeric_limits<int32_t>::max();
  const std::string width = UsageLine("QL_EnterMenuSession: Invalid 'MenuWidthInPixels' parameter.");
  const std::string height = UsageLine("QL_EnterMenuSession: Invalid 'MenuHeightInPixels' parameter.");
  struct Case {
    const char* name;
    int32_t width, height;
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"the largest numbers", kMaxInt, kMaxInt, {width, height}},
      {"wider than a frame", 70000, 600, {width}},
      {"taller than a frame", 600, 70000, {height}},
      {"a layout by the width past a frame's storage", 20000, 16000, {width}},
      {"a layout by the height past a frame's storage", 65535, 30000, {height}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qltest::DebugCapture debug;
    EXPECT_EQ(0, Enter(1, c.width, c.height));
    EXPECT_EQ(c.lines, debug.Lines());
    EXPECT_EQ(nullptr, State().Surface);
    EXPECT_FALSE(State().Active);
    EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  }
  // The largest side a frame holds, with a layout that fits.
  qltest::DebugCapture debug;
  EXPECT_EQ(0, Enter(1, 65535, 600));
  EXPECT_TRUE(debug.Lines().empty());
  ASSERT_NE(nullptr, State().Surface);
  EXPECT_EQ(800, State().Surface->Width());
  EXPECT_TRUE(State().Active);
}

TEST_F(MenuSessionTest, UpdateRectIndexOutsideTheListAnswersTheCornerPixel) {
  ASSERT_EQ(0, Enter(1, 640, 480));
  TestGameBuffer buffer(640, 480, 4, 0, false);
  ASSERT_EQ(1u, Frame(buffer, QL_DRAW_TYPE_FULL).size());
  qltest::DebugCapture debug;
  for (int32_t index : {1, -1, 1 << 30}) {
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), Corners(qldll_GetUpdateRect(index))) << index;
  }
  EXPECT_EQ(3u, debug.Lines().size());
  EXPECT_EQ(UsageLine("QL_GetUpdateRect: Invalid 'Index' parameter."), debug.Lines()[0]);
}

// The buffer's pages are checked whole (the first byte alone is no proof): a
// buffer whose last rows lie in an inaccessible page is not drawn into, and the
// frame still runs; once the game makes it accessible the next frame draws it whole.
TEST_F(MenuSessionTest, ABufferRunningIntoInaccessibleMemoryIsNotDrawnInto) {
  constexpr int32_t kSide = 64, kPitch = kSide * 4;
  GuardedPages memory(size_t(kPitch) * kSide);
  ASSERT_TRUE(memory.ok());
  uint8_t* pixels = memory.Data();
  const size_t open = memory.Size() - memory.PageSize();
  std::memset(pixels, 0x5a, memory.Size());
  ASSERT_TRUE(memory.SetLastPageAccessible(false));
  ASSERT_EQ(0, Enter(1, kSide, kSide));
  for (int frame = 0; frame < 2; ++frame) {
    qldll_DrawNextFrameIntoBuffer(pixels, kPitch, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, false, false);
    EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate());
  }
  EXPECT_TRUE(State().Active);
  EXPECT_EQ(std::vector<uint8_t>(open, 0x5a), std::vector<uint8_t>(pixels, pixels + open));
  ASSERT_TRUE(memory.SetLastPageAccessible(true));
  qldll_DrawNextFrameIntoBuffer(pixels, kPitch, QL_BUFFER_MODE_32BIT, QL_DRAW_TYPE_MINIMAL, false, false);
  ASSERT_EQ(1, qldll_GetNumberOfRectsToUpdate());
  EXPECT_EQ((std::vector<int32_t>{0, 0, kSide, kSide}), Corners(qldll_GetUpdateRect(0)));
  Send(ql::kWmClose);
  ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
}

TEST_F(MenuSessionTest, BadBufferPointerSkipsDrawingButRunsTheFrame) {
  ASSERT_EQ(0, Enter(1, 640, 480));
  qldll_DrawNextFrameIntoBuffer(reinterpret_cast<void*>(uintptr_t(16)), 2560, 4, 0, false, false);
  EXPECT_EQ(0, qldll_GetNumberOfRectsToUpdate());
  EXPECT_TRUE(State().Active);
  TestGameBuffer buffer(640, 480, 4, 0, false);
  EXPECT_EQ(1u, Frame(buffer, QL_DRAW_TYPE_MINIMAL).size()) << "the first frame drawn is whole";
}

// A session object that counts its deletions.
class CountedObject : public ql::CObject {
 public:
  explicit CountedObject(int* deleted) : deleted_(deleted) {}
  ~CountedObject() override { ++*deleted_; }

 private:
  int* deleted_;
};

// The ends of a session: the game's WM_CLOSE (consumed only in debug mode 3)
// and the return-to-game action, which ends it through EndMenuSession.
TEST_F(MenuSessionTest, SessionEndsByCloseMessageAndByTheReturnAction) {
  struct Case {
    const char* name;
    int32_t debugMode;
    bool byMessage;
    bool consumed;
  };
  const Case cases[] = {
      {"WM_CLOSE", 0, true, false},
      {"WM_CLOSE in debug mode 3", 3, true, true},
      {"return action", 0, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State().DebugMode = c.debugMode;
    ASSERT_EQ(0, Enter(1, 640, 480));
    TestGameBuffer buffer(640, 480, 2, 0, false);
    MoveMouse(10, 10);
    Frame(buffer, QL_DRAW_TYPE_MINIMAL);
    int deleted = 0;
    State().SessionObjects.Add(new CountedObject(&deleted));
    EXPECT_FALSE(qldll_IsTheMenuSessionComplete());
    if (c.byMessage) EXPECT_EQ(c.consumed, Send(ql::kWmClose));
    else State().EndMenuSession();
    EXPECT_EQ(1, deleted) << "the session's objects are deleted";
    EXPECT_EQ(0u, State().SessionObjects.GetCount());
    EXPECT_FALSE(Send(ql::kWmMouseMove, 0, 0)) << "later messages are left to the game";
    // Frames after the end draw nothing until completion is asked.
    const std::vector<uint8_t> before = buffer.Pixels();
    EXPECT_TRUE(Frame(buffer, QL_DRAW_TYPE_FULL).empty());
    EXPECT_EQ((std::vector<int32_t>{0, 0, 1, 1}), Corners(qldll_GetUpdateRect(0)));
    EXPECT_TRUE(before == buffer.Pixels());
    EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
    EXPECT_FALSE(ql::GetMouseState().IsPointerActive());
    EXPECT_FALSE(State().InSession);
  }
}

TEST_F(MenuSessionTest, PointerFollowsTheCursorInsideTheMenuArea) {
  ASSERT_EQ(0, Enter(1, 1280, 720));  // a 160-pixel margin left and right
  TestGameBuffer buffer(1280, 720, 4, 0, false);
  MoveMouse(400, 300);
  Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  EXPECT_EQ(240, ql::GetMouseState().GetX());
  EXPECT_EQ(300, ql::GetMouseState().GetY());
  EXPECT_TRUE(ql::GetMouseState().IsPointerActive());
  // Over the margin the system cursor shows and no pointer is drawn.
  desktop_.cursorX = 50;
  std::vector<QL_RECT> rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  EXPECT_FALSE(ql::GetMouseState().IsPointerActive());
  rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  rects = Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  EXPECT_TRUE(rects.empty()) << "nothing is drawn, nothing changes";
  EXPECT_TRUE(buffer.Pixels() == ExpectedPixels(buffer));
}

}  // namespace
}  // namespace qlmenu
