// The game list in frames drawn from the damage: once its rows are made it
// allocates nothing, idle, while the pointer hovers its rows' buttons, or
// while it scrolls within the rows made (every operator new of this program
// and every block of the small-block pool are counted); and each of those
// frames equals the frame drawn whole.
#include <cstring>
#include <memory>

#include "core/SmallBlockAllocator.h"
#include "gui/ScreenWindow.h"
#include "gui/controls/Button.h"
#include "image/DirtyRectFrame.h"
#include "menu/referral/ReferralGameList.h"
#include "tests/referral/ReferralTestSupport.h"
#include "tests/support/CountingNew.h"

namespace qlref {
namespace {

using qlforms::Page;

long Allocations() { return qltest::CountedNewCalls() + long(ql::GetPoolAllocCount()); }

class GameListFrameTest : public ReferralTest {
 protected:
  void TearDown() override {
    screen_.reset();
    ReferralTest::TearDown();
  }
  // The list's page in a screen over a surface that keeps its picture.
  ql::CFormReferralApplicationListControl* OpenInScreen() {
    MainList main = DefaultMainList();
    main.filters.push_back({"Eight", {5, 7, 5, 7, 5, 7, 5, 7}});
    WriteMainList(main);
    Rescan();
    OpenForm({Page("Browse", {}, {GameListControl(640, 6, 80)})}, 1.0f);
    surface_.SetHistoryCount(1);
    surface_.SetKeepsCopiedPicture(true);
    surface_.Resize(700, 600, 16);
    whole_.SetHistoryCount(1);
    whole_.Resize(700, 600, 16);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    ql::CFormWindow* window = window_.release();
    screen_->AddChild(window, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    window->SetRect(ql::CRect{0, 0, 700, 600});
    auto* list = window->FindControlOf<ql::CFormReferralApplicationListControl>(ql::CTextString("Application List"));
    if (list) list->SetFilterIndex(3);
    return list;
  }
  void Frame() {
    screen_->Update(0.02f);
    screen_->RenderFrame();
  }
  bool SameAsWhole() {
    whole_.RestoreBackground(ql::CRect{0, 0, 700, 600});
    screen_->RenderWholeInto(&whole_);
    for (int y = 0; y < 600; ++y)
      if (std::memcmp(surface_.Pixels() + size_t(surface_.RowOffsets()[y]) * 2,
                      whole_.Pixels() + size_t(whole_.RowOffsets()[y]) * 2, 700 * 2) != 0)
        return false;
    return true;
  }
  void PointAt(ql::CJWindow* window) {
    const ql::CRect& r = window->GetAbsoluteRect();
    Mouse().SetClientPosition((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  ql::CDirtyRectFrame surface_, whole_;
  std::unique_ptr<ql::CScreenWindow> screen_;
};

TEST_F(GameListFrameTest, MadeRowsDrawIdleHoveredAndScrolledWithoutAllocating) {
  ql::CFormReferralApplicationListControl* list = OpenInScreen();
  ASSERT_NE(nullptr, list);
  ASSERT_EQ(8, list->GetGrid()->GetRowCount());
  ASSERT_EQ(3u * 8, list->GetRowWindowCount()) << "the view's six rows and two beyond";
  Mouse().SetClientPosition(690, 590);
  for (int i = 0; i < 3; ++i) Frame();
  ASSERT_TRUE(SameAsWhole());

  long before = Allocations();
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(before, Allocations()) << "idle frames";

  ql::CJWindow* download0 = list->GetRowWindow(0);
  ql::CJWindow* information1 = list->GetRowWindow(4);
  ASSERT_NE(nullptr, download0);
  ASSERT_NE(nullptr, information1);
  for (int i = 0; i < 4; ++i) {
    PointAt(i & 1 ? information1 : download0);
    Frame();
  }
  before = Allocations();
  for (int i = 0; i < 10; ++i) {
    PointAt(i & 1 ? information1 : download0);
    Frame();
  }
  EXPECT_EQ(before, Allocations()) << "frames hovering the rows' buttons";
  EXPECT_TRUE(SameAsWhole());

  // Down to the last row and back, the pointer resting on the list: the rows
  // stay the ones made, the grid's pixels move and only what the move
  // uncovers (and the pointer, and the rows' buttons that hover under it) is
  // drawn, each frame exactly as drawn whole.
  ql::CReferralGridWindow* grid = list->GetGrid();
  const ql::CRect& g = grid->GetVisibleRect();
  Mouse().SetClientPosition(g.left + 60, g.top + 100);
  Frame();
  before = Allocations();
  int64_t drawn = 0;
  int frames = 0;
  for (int32_t target : {2 * 80, 0}) {
    grid->SetScrollTarget(target);
    for (int i = 0; i < 60 && grid->GetScrollY() != target; ++i) {
      Frame();
      drawn += screen_->GetLastDrawnDamage().GetArea();
      ++frames;
    }
    EXPECT_EQ(target, grid->GetScrollY());
  }
  EXPECT_EQ(before, Allocations()) << "frames scrolling smoothly";
  ASSERT_GT(frames, 0);
  const int64_t gridArea = int64_t(g.right - g.left) * (g.bottom - g.top);
  EXPECT_LT(drawn / frames, gridArea / 4) << "the moved pixels are not drawn again";
  Frame();
  EXPECT_TRUE(SameAsWhole());
  for (int32_t target : {2 * 80, 0}) {
    grid->SetScrollTarget(target);
    for (int i = 0; i < 60 && grid->GetScrollY() != target; ++i) {
      Frame();
      ASSERT_TRUE(SameAsWhole()) << "scrolled to " << grid->GetScrollY();
    }
  }
}

}  // namespace
}  // namespace qlref
