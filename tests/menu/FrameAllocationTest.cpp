// Frames allocate nothing on the heap once a session runs: neither an idle
// frame (only the animated pointer changes) nor one that redraws a hovered
// window. Every global operator new of this program is counted, every block
// of the small-block pool, and natively every malloc, calloc and realloc.
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "core/SmallBlockAllocator.h"
#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"
#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "platform/Platform.h"
#include "tests/menu/MenuSessionTestSupport.h"
#include "tests/support/CountingNew.h"


#ifdef QL_WRAPPED_MALLOC
extern "C" {
void* __real_malloc(size_t size);
void* __real_calloc(size_t count, size_t size);
void* __real_realloc(void* block, size_t size);
void* __wrap_malloc(size_t size) {
  ++qltest::g_CountedNewCalls;
  return __real_malloc(size);
}
void* __wrap_calloc(size_t count, size_t size) {
  ++qltest::g_CountedNewCalls;
  return __real_calloc(count, size);
}
void* __wrap_realloc(void* block, size_t size) {
  ++qltest::g_CountedNewCalls;
  return __real_realloc(block, size);
}
}
#endif

namespace qlmenu {
namespace {

// Allocations of every kind so far.
long Allocations() { return qltest::CountedNewCalls() + long(ql::GetPoolAllocCount()); }

// A window whose colour changes with every hover, so that each hovered frame
// draws it again.
class HoverWindow : public ql::CJWindow {
 public:
  HoverWindow() : CJWindow(nullptr, "hover") {}
  bool OnHover(const ql::CPoint&) override {
    ++hovers;
    Invalidate();
    return true;
  }
  void Draw(ql::COffsetClippedProxyFrame* target) override {
    target->FillRectangle(0, 0, GetWidth(), GetHeight(), hovers & 1 ? ql::CColor(220, 40, 40) : ql::CColor(40, 40, 220));
    CJWindow::Draw(target);
  }
  int hovers = 0;
};

using FrameAllocationTest = MenuSessionTest;

// The sample layout forms: the idle order page, and hovering its Submit
// button, allocate nothing either.
class OrderPageAllocationTest : public MenuSessionTest {
 protected:
  bool UsesSampleLayouts() const override { return true; }
};

TEST_F(OrderPageAllocationTest, IdleAndHoverFramesAllocateNothing) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 4, false);
  ql::CFormWindow* form = ql::GetCurrentFormWindow();
  ASSERT_NE(nullptr, form);
  form->SwitchPage("OrderPage");
  ASSERT_NE(nullptr, form->GetCurrentPage());
  MoveMouse(100, 100);
  for (int i = 0; i < 4; ++i) Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  int64_t area = 0;
  long before = Allocations();
  for (int i = 0; i < 50; ++i) CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area);
  EXPECT_EQ(before, Allocations()) << "idle order-page frames";
  EXPECT_GT(area, 0) << "the pointer's animation was drawn";
  for (int i = 0; i < 4; ++i) {
    MoveMouse(240 + (i & 1) * 10, 520);  // over Submit: its hover action sets the hint
    Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  }
  before = Allocations();
  for (int i = 0; i < 50; ++i) {
    MoveMouse(240 + (i & 1) * 10, 520);
    ASSERT_GT(CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area), 0) << "the pointer moved";
  }
  EXPECT_EQ(before, Allocations()) << "frames hovering a button";

  // On and off the button every frame: its hover and hover-off actions set
  // the hint's text and restore it each time.
  auto* submit = form->FindControlOf<ql::CFormButtonControl>(ql::CTextString("SubmitButton"));
  auto* hint = form->FindControlOf<ql::CFormStaticControl>(ql::CTextString("Hint"));
  ASSERT_TRUE(submit && submit->GetButton() && hint && hint->GetWindow());
  const ql::CRect& b = submit->GetButton()->GetAbsoluteRect();
  const int32_t y = (b.top + b.bottom) / 2, onX = (b.left + b.right) / 2, offX = b.right + 24;
  for (int i = 0; i < 4; ++i) {
    MoveMouse(i & 1 ? offX : onX, y);
    Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  }
  const ql::CTextString restored = hint->GetWindow()->GetTextString();
  MoveMouse(onX, y);
  Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  ASSERT_NE(0, restored.Compare(hint->GetWindow()->GetTextString())) << "the hover action set the hint";
  before = Allocations();
  for (int i = 0; i < 50; ++i) {
    MoveMouse(i & 1 ? onX : offX, y);
    CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area);
  }
  EXPECT_EQ(before, Allocations()) << "frames going on and off a button whose hover sets a text";
}

TEST_F(FrameAllocationTest, IdleAndHoverFramesAllocateNothing) {
  // The catalogue frame's shared-folder pass reads and copies files; these
  // frames measure the input, drawing and conversion path without it.
  noSharedUpdate_ = true;
  ASSERT_EQ(0, Enter(1, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 4, false);
  auto* window = new HoverWindow;
  window->SetRect(ql::CRect{300, 200, 420, 240});
  // Above the root form and its order page.
  State().Screen->AddChildOnTop(window, ql::PlaceNone, nullptr, 0, 0, 0);
  MoveMouse(100, 100);
  for (int i = 0; i < 4; ++i) Frame(buffer, QL_DRAW_TYPE_MINIMAL);

  int64_t area = 0;
  long before = Allocations();
  for (int i = 0; i < 50; ++i) CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area);
  EXPECT_EQ(before, Allocations()) << "idle frames";
  EXPECT_GT(area, 0) << "the pointer's animation was drawn";
  EXPECT_LT(area, 50 * 1024 * 768 / 100) << "only the pointer's cells";

  // Back and forth inside the window: every frame hovers and redraws it.
  for (int i = 0; i < 4; ++i) {
    MoveMouse(330 + (i & 1) * 40, 220);
    Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  }
  const int hovers = window->hovers;
  area = 0;
  before = Allocations();
  for (int i = 0; i < 50; ++i) {
    MoveMouse(330 + (i & 1) * 40, 220);
    ASSERT_GT(CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area), 0);
  }
  EXPECT_EQ(before, Allocations()) << "hover frames";
  EXPECT_GE(window->hovers - hovers, 50) << "the frames did hover the window";
  EXPECT_GE(area, 50 * 120 * 40) << "and drew it again each time";

  // The counter is live.
  void* volatile block = ::operator new(8);
  ::operator delete(block);
  EXPECT_LT(before, Allocations());
}

}  // namespace
}  // namespace qlmenu

namespace qlmenu {
namespace {

// Catalogue frames with the shared-folder pass: once a pass found the shared
// folder in step with the game's, the later ones only look at the files and
// allocate nothing.
TEST_F(FrameAllocationTest, SharedPassesThatFindNothingChangedAllocateNothing) {
  const std::string shared = programFilesFolder_.Join("QuillmossLudora");
  const std::string product = Product().Path();
  std::filesystem::create_directories(shared + "/Ludora");
  std::filesystem::create_directories(shared + "/Channels/5");
  std::filesystem::copy_file(product + "/Ludora.dat", shared + "/Ludora/Ludora.dat");
  std::filesystem::copy_file(product + "/Channel.dat", shared + "/Channels/5/Channel.dat");
  qltest::WriteWholeFile(shared + "/Ludora/" + qlp::kLibraryFileName, "the shared library");
  const std::string stray = product + "/Update/Stray.dat";
  qltest::WriteWholeFile(stray, "left from an earlier pass");
  ASSERT_EQ(0, Enter(1, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 4, false);
  MoveMouse(100, 100);
  for (int i = 0; i < 4; ++i) Frame(buffer, QL_DRAW_TYPE_MINIMAL);
  EXPECT_FALSE(std::filesystem::exists(stray)) << "the session's first pass did its work";

  qltest::WriteWholeFile(stray, "written after it");
  int64_t area = 0;
  const long before = Allocations();
  for (int i = 0; i < 50; ++i) CountedFrame(buffer, QL_DRAW_TYPE_MINIMAL, &area);
  EXPECT_EQ(before, Allocations()) << "idle catalogue frames with the pass";
  EXPECT_GT(area, 0) << "the pointer's animation was drawn";
  EXPECT_TRUE(std::filesystem::exists(stray)) << "the later passes only looked";
  EXPECT_TRUE(State().Active);
  EXPECT_FALSE(State().UpdateRequired);
}

}  // namespace
}  // namespace qlmenu
