// The choice box: drop-down heights for 3 and 25 entries, opening below,
// above or bottom-aligned, centring without a notice, Down/Esc/Enter/F4,
// choosing by a click, a press outside that closes, restores and is not
// passed on, the form variant opening on its entry, the layout widths, losing
// the focus, and a box destroyed while open or torn down with its root.
#include <memory>
#include <string>
#include <vector>

#include "gui/controls/Button.h"
#include "gui/lists/ChoiceBox.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "tests/guilists/ListsSampleData.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJChoiceBox;
using ql::CPoint;
using ql::CRect;

constexpr int32_t kRow = 16;

class ChoiceBoxTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(640, 480, 32);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    parent_ = new NoticeParent(CRect{0, 0, 640, 480});
    screen_->AddChild(parent_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    under_ = new ProbeWindow("under", &log_, CRect{0, 0, 640, 480});
    under_->takesPress = true;
    parent_->AddChild(under_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    FillList(&entries_, SampleChoiceEntries());
  }
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }
  template <class Box = CJChoiceBox>
  Box* Add(ql::CNamedList* list, int32_t x, int32_t y) {
    auto* box = new Box(parent_, list, 60, nullptr);
    parent_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    box->MoveTo(x, y);
    parent_->BringToFront(box);
    return box;
  }
  void Click(const CPoint& p) {
    Mouse().SetClientPosition(p.x, p.y);
    Mouse().PressButtons(ql::kMouseButtonLeft);
    screen_->Update(0);
    Mouse().ReleaseButtons(ql::kMouseButtonLeft);
    screen_->Update(0);
  }
  static CPoint Centre(const ql::CJWindow& w) {
    const CRect& r = w.GetAbsoluteRect();
    return CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  NoticeParent* parent_ = nullptr;
  ProbeWindow* under_ = nullptr;
  ql::CStringPairList entries_;
};

TEST_F(ChoiceBoxTest, DropDownHeightsAndTheBar) {
  ql::CStringPairList three;
  FillList(&three, {"Low", "Medium", "High"});
  CJChoiceBox* small = Add(&three, 10, 10);
  small->OpenDropDown();
  ql::CJDropDownList* list = small->GetDropDown();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(3u, list->GetVisibleRows());
  EXPECT_EQ(6 + 3 * kRow, list->GetHeight());
  EXPECT_EQ(nullptr, list->GetScrollBar());
  EXPECT_EQ(screen_.get(), list->GetParent());
  EXPECT_TRUE(list->IsModal());
  EXPECT_TRUE(list->HasFocus());
  small->CloseDropDown(true);

  CJChoiceBox* big = Add(&entries_, 200, 10);
  big->OpenDropDown();
  list = big->GetDropDown();
  ASSERT_NE(nullptr, list);
  EXPECT_EQ(25, list->GetRowCount());
  EXPECT_EQ(20u, list->GetVisibleRows());
  EXPECT_EQ(6 + 20 * kRow, list->GetHeight());
  EXPECT_NE(nullptr, list->GetScrollBar());
}

TEST_F(ChoiceBoxTest, OpensBelowAboveOrBottomAligned) {
  struct Case {
    int32_t y;
    const char* where;
  };
  // The 20-row list is 326 high; the screen 480.
  const Case cases[] = {{10, "below"}, {400, "above"}, {200, "bottom"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    CJChoiceBox* box = Add(&entries_, 30, c.y);
    box->OpenDropDown();
    const CRect& b = box->GetAbsoluteRect();
    const CRect& l = box->GetDropDown()->GetAbsoluteRect();
    EXPECT_EQ(b.left, l.left);
    if (std::string(c.where) == "below") {
      EXPECT_EQ(b.bottom, l.top);
    }
    if (std::string(c.where) == "above") {
      EXPECT_EQ(b.top, l.bottom);
    }
    if (std::string(c.where) == "bottom") {
      EXPECT_EQ(480, l.bottom);
    }
    box->CloseDropDown(true);
    screen_->Update(0);  // the closed list goes
    delete box;
  }
}

TEST_F(ChoiceBoxTest, OpeningCentresQuietlyAndDownMovesAtOnce) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->SelectItem(12, true);
  const size_t notices = parent_->notices.size();
  box->OpenDropDown();
  ql::CJDropDownList* list = box->GetDropDown();
  EXPECT_EQ(12, list->GetSelectedItem());
  EXPECT_EQ(uint32_t((12 - 10) * kRow), list->GetShownScroll());  // 12 - 20 / 2 rows down
  EXPECT_EQ(notices, parent_->notices.size());
  box->CloseDropDown(true);

  // Down on the closed box: open and move in one press; Esc brings the entry back.
  EXPECT_TRUE(box->OnKey(ql::kKeyDown));
  ASSERT_NE(nullptr, box->GetDropDown());
  EXPECT_EQ(13, box->GetDropDown()->GetSelectedItem());
  EXPECT_EQ(13, box->GetSelectedItem());  // the box follows the browsing
  EXPECT_EQ(1, parent_->Count(ql::kNotifyChanged));
  EXPECT_TRUE(box->GetDropDown()->OnKey(ql::kKeyEscape));
  EXPECT_EQ(nullptr, box->GetDropDown());
  EXPECT_EQ(12, box->GetSelectedItem());
  EXPECT_EQ(0, parent_->Count(ql::kNotifyActivated));

  // Up, then Enter: chosen, kept, and the box's parent hears of it.
  EXPECT_TRUE(box->OnKey(ql::kKeyUp));
  EXPECT_TRUE(box->GetDropDown()->OnKey(ql::kKeyEnter));
  EXPECT_EQ(nullptr, box->GetDropDown());
  EXPECT_EQ(11, box->GetSelectedItem());
  EXPECT_EQ(1, parent_->Count(ql::kNotifyActivated));
  // F4 opens; F4 in the list chooses.
  EXPECT_TRUE(box->OnKey(ql::kKeyF4));
  ASSERT_NE(nullptr, box->GetDropDown());
  EXPECT_TRUE(box->GetDropDown()->OnKey(ql::kKeyF4));
  EXPECT_EQ(2, parent_->Count(ql::kNotifyActivated));
}

TEST_F(ChoiceBoxTest, AClickOnAnEntryChoosesIt) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->SelectItem(0, true);
  box->OpenDropDown();
  ql::CJDropDownList* list = box->GetDropDown();
  const CRect& l = list->GetAbsoluteRect();
  Click(CPoint{l.left + 20, l.top + 3 + 4 * kRow + 5});  // the fifth row
  EXPECT_EQ(nullptr, box->GetDropDown());
  EXPECT_EQ(4, box->GetSelectedItem());
  EXPECT_EQ(1, parent_->Count(ql::kNotifyActivated));
  screen_->Update(0);
  for (ql::CJWindow* c = screen_->GetFirstChild(); c; c = c->GetNextSibling()) EXPECT_NE(list, c);
}

TEST_F(ChoiceBoxTest, APressOutsideClosesRestoresAndIsNotPassedOn) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->SelectItem(2, true);
  box->OpenDropDown();
  box->GetDropDown()->OnKey(ql::kKeyDown);
  EXPECT_EQ(3, box->GetSelectedItem());
  log_.clear();
  Click(CPoint{600, 400});
  EXPECT_EQ(nullptr, box->GetDropDown());
  EXPECT_EQ(2, box->GetSelectedItem());
  EXPECT_TRUE(log_.empty()) << log_.front();  // the window under the pointer got nothing
  EXPECT_TRUE(box->HasFocus() || box->GetDisplayList()->HasFocus());
}

TEST_F(ChoiceBoxTest, TheFormVariantOpensOnItsEntry) {
  CJChoiceBox* plain = Add(&entries_, 10, 10);
  Click(Centre(*plain->GetDisplayList()));
  EXPECT_EQ(nullptr, plain->GetDropDown());
  auto* form = Add<ql::CJFormChoiceBox>(&entries_, 10, 100);
  Click(Centre(*form->GetDisplayList()));
  EXPECT_NE(nullptr, form->GetDropDown());
  form->CloseDropDown(true);
  // Both open from the button.
  Click(Centre(*plain->GetDropButton()));
  EXPECT_NE(nullptr, plain->GetDropDown());
}

TEST_F(ChoiceBoxTest, ResizingPlacesTheButtonAndTheDisplay) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->GetDropButton()->SetSize(16, box->GetDropButton()->GetHeight());
  box->SetSize(200, 30);
  EXPECT_EQ(184, box->GetDropButton()->GetRect().left);
  EXPECT_EQ(0, box->GetDropButton()->GetRect().top);
  EXPECT_EQ(30, box->GetDropButton()->GetHeight());
  EXPECT_EQ(185, box->GetDisplayList()->GetWidth());
  EXPECT_EQ(6 + kRow, box->GetDisplayList()->GetHeight());
}

TEST_F(ChoiceBoxTest, LosingTheFocusKeepsTheEntry) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->SelectItem(5, true);
  box->OpenDropDown();
  box->GetDropDown()->OnKey(ql::kKeyDown);
  screen_->BringToFront(parent_);  // something else takes the focus
  EXPECT_EQ(nullptr, box->GetDropDown());
  EXPECT_EQ(6, box->GetSelectedItem());
}

TEST_F(ChoiceBoxTest, DestroyedWhileOpenAndTornDownWithTheRoot) {
  CJChoiceBox* box = Add(&entries_, 10, 10);
  box->OpenDropDown();
  ql::CJDropDownList* list = box->GetDropDown();
  delete box;  // the list is left without an owner, hidden, and goes at the next update
  EXPECT_FALSE(list->IsShown());
  EXPECT_EQ(nullptr, list->GetOwner());
  list->OnKey(ql::kKeyEnter);
  list->SetFocus(false);
  screen_->Update(0);
  for (ql::CJWindow* c = screen_->GetFirstChild(); c; c = c->GetNextSibling()) EXPECT_NE(list, c);
  // Open again and let the whole tree go (the fixture's tear-down).
  CJChoiceBox* other = Add(&entries_, 10, 10);
  other->OpenDropDown();
  EXPECT_NE(nullptr, other->GetDropDown());
}

}  // namespace
}  // namespace qlgui
