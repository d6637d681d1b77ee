// List box drawing state and the pointer: every blit type's alpha back after
// a frame (a disabled list, a disabled row between enabled ones), the stale
// type-ahead text cleared by the next frame, the smooth-scroll step per frame,
// drag selection with one notice per row, double clicks, the wheel, the
// tooltips for values and cut-off texts, and header columns hit by the pointer.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blit/BlendBlitType.h"
#include "blit/NormalBlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "tests/gui/SampleFramesSupport.h"
#include "tests/guilists/ListsSampleData.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJListBox;
using ql::CPoint;
using ql::CRect;

constexpr int32_t kRow = 16;

// Records the three alphas each row's text is drawn with.
class AlphaListBox : public CJListBox {
 public:
  using CJListBox::CJListBox;
  struct Alphas {
    float normal, mask, bias;
  };
  std::vector<Alphas> seen;
  void DrawRowText(ql::COffsetClippedProxyFrame* target, int32_t x, int32_t y, const ql::CTextString& text) override {
    seen.push_back({ql::g_NormalBlitType.GetAlpha(), ql::g_TransparentMaskBlitType.GetAlpha(),
                    ql::g_BlendBlackBiasBlitType.GetAlpha()});
    CJListBox::DrawRowText(target, x, y, text);
  }
};

class ListPointerTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    surface_.Create(400, 300, 32);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    parent_ = new NoticeParent(CRect{0, 0, 400, 300});
    screen_->AddChild(parent_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  }
  void TearDown() override {
    screen_.reset();
    ql::g_NormalBlitType.SetAlpha(1.0f);
    ql::g_TransparentMaskBlitType.SetAlpha(1.0f);
    ql::g_BlendBlackBiasBlitType.SetAlpha(1.0f);
    WindowTest::TearDown();
  }
  // A list at (10, 20) showing rows rows, 120 wide.
  AlphaListBox* Add(ql::CNamedList* list, int32_t rows, int32_t width = 120) {
    auto* box = new AlphaListBox(parent_, list, nullptr, 100, 0);
    parent_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    box->SetRect(CRect{10, 20, 10 + width, 20 + 6 + rows * kRow});
    return box;
  }
  // The screen point in the middle of a row (rows start 3 below the list's top).
  static CPoint RowPoint(int32_t row) { return CPoint{40, 20 + 3 + row * kRow + kRow / 2}; }
  // A frame: the update (scroll steps, timeouts), then the drawing.
  void Frame() {
    screen_->Update(0);
    screen_->Render();
  }
  void Press(const CPoint& p) { PressAt(*screen_, p); }
  void MoveTo(const CPoint& p) { MovePointer(*screen_, p); }
  void Release() { ReleaseOn(*screen_); }
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  NoticeParent* parent_ = nullptr;
  ql::CStringPairList list_;
};

TEST_F(ListPointerTest, EveryAlphaIsBackAfterTheFrame) {
  FillList(&list_, {"one", "two", "three", "four"});
  list_.SetItemEnabled(1, false);
  AlphaListBox* box = Add(&list_, 4);
  // Each blit type starts from a value of its own.
  ql::g_NormalBlitType.SetAlpha(0.9f);
  ql::g_TransparentMaskBlitType.SetAlpha(0.8f);
  ql::g_BlendBlackBiasBlitType.SetAlpha(0.7f);
  Frame();
  ASSERT_EQ(4u, box->seen.size());
  EXPECT_FLOAT_EQ(0.9f, box->seen[0].normal);
  EXPECT_FLOAT_EQ(0.5f, box->seen[1].normal);  // the disabled row
  EXPECT_FLOAT_EQ(0.5f, box->seen[1].mask);
  EXPECT_FLOAT_EQ(0.9f, box->seen[2].normal);  // the rows after it at their own strength
  EXPECT_FLOAT_EQ(0.8f, box->seen[2].mask);
  EXPECT_FLOAT_EQ(0.7f, box->seen[3].bias);
  // A disabled list: texts at 0.4, blends at 0.6 for the whole drawing.
  box->seen.clear();
  box->SetEnabled(false);
  Frame();
  ASSERT_EQ(4u, box->seen.size());
  EXPECT_FLOAT_EQ(0.4f, box->seen[0].mask);
  EXPECT_FLOAT_EQ(0.6f, box->seen[0].bias);
  EXPECT_FLOAT_EQ(0.5f, box->seen[1].mask);
  EXPECT_FLOAT_EQ(0.4f, box->seen[2].mask);
  EXPECT_FLOAT_EQ(0.9f, ql::g_NormalBlitType.GetAlpha());
  EXPECT_FLOAT_EQ(0.8f, ql::g_TransparentMaskBlitType.GetAlpha());
  EXPECT_FLOAT_EQ(0.7f, ql::g_BlendBlackBiasBlitType.GetAlpha());
}

TEST_F(ListPointerTest, FramesGlideAndClearAStaleSearch) {
  FillList(&list_, {"a0", "a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9"});
  AlphaListBox* box = Add(&list_, 4);
  box->SelectRow(9, false);  // target 6 rows down: 96
  EXPECT_EQ(96u, box->GetTargetScroll());
  std::vector<uint32_t> shown;
  for (int i = 0; i < 6; ++i) {
    Frame();
    shown.push_back(box->GetShownScroll());
  }
  EXPECT_EQ((std::vector<uint32_t>{80, 84, 88, 92, 96, 96}), shown);
  EXPECT_EQ(96.0f, box->GetScrollBar()->GetPosition());
  qlp::SetTestClock(5000);
  box->OnKey('a');
  Frame();
  EXPECT_EQ("a", std::string(box->GetSearchText().GetText()));
  qlp::SetTestClock(7000);  // exactly 2 s: kept
  Frame();
  EXPECT_EQ("a", std::string(box->GetSearchText().GetText()));
  qlp::SetTestClock(7001);
  Frame();
  EXPECT_EQ("", std::string(box->GetSearchText().GetText()));
}

TEST_F(ListPointerTest, DragSelectsEachRowWithOneNotice) {
  FillList(&list_, {"r0", "r1", "r2", "r3", "r4", "r5"});
  AlphaListBox* box = Add(&list_, 6);
  Press(RowPoint(0));
  EXPECT_EQ(0, box->GetSelectedRow());
  MoveTo(CPoint{40, RowPoint(0).y + 3});  // the same row: no notice
  for (int32_t r = 1; r <= 3; ++r) MoveTo(RowPoint(r));
  Release();
  EXPECT_EQ(3, box->GetSelectedRow());
  EXPECT_EQ(4, parent_->Count(ql::kNotifyChanged));
  MoveTo(RowPoint(5));  // released: moving selects nothing
  EXPECT_EQ(3, box->GetSelectedRow());
}

TEST_F(ListPointerTest, DoubleClicksActivateAndOpenFolders) {
  FillList(&list_, {"Arcade/Pinball", "Arcade/Asteroid", "Arcade/Maze", "Board/Draughts", "Board/Go", "Quiz"});
  ql::CFolderTreeVirtualArray tree(&list_);
  auto* box = new AlphaListBox(parent_, &tree, nullptr, 100, 1);
  parent_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  box->SetRect(CRect{10, 20, 130, 20 + 6 + 8 * kRow});
  ASSERT_EQ(3, box->GetRowCount());  // Arcade, Board, Quiz (sorted)
  bool also = false;
  // Row 0 is Arcade: the press selects it, the double click opens it.
  EXPECT_TRUE(box->MouseDown(0, RowPoint(0)));
  EXPECT_EQ(0, box->GetSelectedRow());
  EXPECT_TRUE(box->DoubleClick(0, RowPoint(0), &also));
  EXPECT_EQ(6, box->GetRowCount());
  EXPECT_EQ(1, parent_->Count(ql::kNotifyActivated));
  EXPECT_TRUE(box->DoubleClick(0, RowPoint(0), &also));  // open: closes
  EXPECT_EQ(3, box->GetRowCount());
  EXPECT_EQ(2, parent_->Count(ql::kNotifyActivated));
  box->MouseUp(0, RowPoint(0));
  // A row without children: the notice follows the press's selection.
  EXPECT_TRUE(box->MouseDown(0, RowPoint(2)));
  box->MouseUp(0, RowPoint(2));
  EXPECT_TRUE(box->DoubleClick(0, RowPoint(2), &also));
  EXPECT_EQ(2, box->GetSelectedRow());
  EXPECT_EQ(3, box->GetRowCount());
  EXPECT_EQ(3, parent_->Count(ql::kNotifyActivated));
  EXPECT_FALSE(also);
  EXPECT_FALSE(box->DoubleClick(1, RowPoint(0), &also));
}

TEST_F(ListPointerTest, WheelScrollsOrMovesAOneRowList) {
  FillList(&list_, {"a", "b", "c", "d", "e", "f", "g", "h"});
  AlphaListBox* box = Add(&list_, 5);
  box->SetScrollTarget(40);
  EXPECT_TRUE(box->Wheel(1, CPoint{}));
  EXPECT_EQ(uint32_t(40 - kRow), box->GetTargetScroll());
  box->Wheel(3, CPoint{});
  EXPECT_EQ(0u, box->GetTargetScroll());
  box->Wheel(-10, CPoint{});
  EXPECT_EQ(uint32_t(3 * kRow), box->GetTargetScroll());  // the maximum
  ql::CStringPairList other;
  FillList(&other, {"a", "b", "c"});
  AlphaListBox* single = Add(&other, 1);
  single->SelectRow(2, true);
  EXPECT_TRUE(single->Wheel(1, CPoint{}));  // as Up
  EXPECT_EQ(1, single->GetSelectedRow());
  single->Wheel(-1, CPoint{});
  EXPECT_EQ(2, single->GetSelectedRow());
}

TEST_F(ListPointerTest, TooltipsShowValuesAndCutOffTexts) {
  FillList(&list_, {"Fig=A soft fruit", "Plum", "Pomegranate tree"});
  AlphaListBox* box = Add(&list_, 3, 100);  // texts wider than 100 - 6 are cut off
  Mouse().SetClientPosition(50, RowPoint(0).y);
  EXPECT_TRUE(box->OnHover(RowPoint(0)));
  EXPECT_EQ("A soft fruit", std::string(screen_->GetTooltipText().GetText()));
  box->OnHover(RowPoint(1));  // fits, no value: no tooltip of its own
  EXPECT_NE("Plum", std::string(screen_->GetTooltipText().GetText()));
  EXPECT_TRUE(box->OnHover(RowPoint(2)));
  EXPECT_EQ("Pomegranate tree", std::string(screen_->GetTooltipText().GetText()));
  // Placed over the row, at the text's own position.
  EXPECT_EQ(10 + 3, screen_->GetTooltipBox().left);
  box->SetTooltips(false);
  screen_->HideTooltip();
  box->OnHover(RowPoint(2));
  EXPECT_TRUE(screen_->GetTooltipText().IsEmpty());
}

TEST_F(ListPointerTest, TheSampleValuesFeedTheTooltips) {
  FillList(&list_, SampleTooltipList());
  AlphaListBox* box = Add(&list_, 4, 200);
  const char* shown[4] = {"Relaxed pace, generous hints", "The intended challenge", "Fewer hints, faster rivals", ""};
  for (int32_t r = 0; r < 4; ++r) {
    screen_->HideTooltip();
    box->OnHover(RowPoint(r));
    EXPECT_EQ(shown[r], std::string(screen_->GetTooltipText().GetText())) << r;
  }
}

TEST_F(ListPointerTest, WithoutIconsATreeDrawsNoneAndTakesNoRoom) {
  ql::SetWindowFrameLibraries(nullptr, nullptr);
  FillList(&list_, SampleGenreTree());
  ql::CFolderTreeVirtualArray tree(&list_);
  auto* box = new AlphaListBox(parent_, &tree, nullptr, 100, 1);
  parent_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  box->SetRect(CRect{10, 20, 200, 20 + 6 + 8 * kRow});
  EXPECT_EQ(0, box->IconWidth());
  EXPECT_TRUE(box->IsTreeMode());
  // Widest text: (widest name + 4 indents) x 1.5, with no icon room.
  uint32_t widest = 0;
  for (int32_t r = 0; r < box->GetRowCount(); ++r) widest = std::max(widest, font_.GetTextWidth(box->GetRowText(r), -1));
  EXPECT_EQ((widest + 4 * 8) * 3 / 2, box->GetWidestText());
  Frame();  // draws without icons
  EXPECT_EQ(size_t(box->GetRowCount()), box->seen.size());
}

TEST_F(ListPointerTest, EveryIconUseFlagsItsItemInTheIconLibrary) {
  SampleFrames frames({"Folder Open Icon", "Folder Closed Icon", "File Icon", "Window Texture"});
  ql::SetWindowFrameLibraries(frames.Library(), nullptr);
  ql::CFrameLibrary* icons = frames.Library();
  const char* const iconNames[3] = {"Folder Open Icon", "Folder Closed Icon", "File Icon"};
  auto flagged = [&](const char* name) { return icons->GetItemTag(frames.IndexOf(name)); };
  // A flat list uses no icon.
  FillList(&list_, {"one", "two"});
  Add(&list_, 2);
  Frame();
  for (const char* name : iconNames) EXPECT_FALSE(flagged(name)) << name;
  // A tree measures and draws with all three.
  ql::CStringPairList genres;
  FillList(&genres, SampleGenreTree());
  ql::CFolderTreeVirtualArray tree(&genres);
  auto* box = new AlphaListBox(parent_, &tree, nullptr, 100, 1);
  parent_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  box->SetRect(CRect{150, 20, 350, 20 + 6 + 8 * kRow});
  EXPECT_EQ(12, box->IconWidth());
  for (const char* name : iconNames) {
    EXPECT_TRUE(flagged(name)) << name;
    icons->SetItemTag(frames.IndexOf(name), false);
  }
  Frame();  // every use flags again
  for (const char* name : iconNames) EXPECT_TRUE(flagged(name)) << name;
  EXPECT_FALSE(flagged("Window Texture"));
  ql::SetWindowFrameLibraries(nullptr, nullptr);
}

TEST_F(ListPointerTest, HeaderColumnsSplitTooltipsAndHits) {
  FillList(&list_, {"Kart\t12\tfast", "Sail\t7\tslow and steady"});
  ql::CJHeader header(nullptr);
  header.AddColumn("Name", 40, nullptr, 0, 0, 0);
  header.AddColumn("Laps", 30, nullptr, 2, 0, 0);
  header.AddColumn("Kind", 60, nullptr, 0, 0, 0);
  AlphaListBox* box = Add(&list_, 2, 200);
  box->SetHeader(&header);
  struct Case {
    int32_t x, column, columnX;
  };
  // The list's left is 10.
  const Case cases[] = {{10, 0, 0}, {50, 0, 0}, {51, 1, 40}, {80, 1, 40}, {81, 2, 70}, {140, 2, 70}, {141, -1, 0}};
  for (const Case& c : cases) {
    int32_t x = -5;
    EXPECT_EQ(c.column, box->ColumnAtPoint(CPoint{c.x, 30}, &x)) << c.x;
    EXPECT_EQ(c.columnX, x) << c.x;
  }
  // "slow and steady" is wider than its 60-pixel column.
  EXPECT_TRUE(box->OnHover(CPoint{100, RowPoint(1).y}));
  EXPECT_EQ("slow and steady", std::string(screen_->GetTooltipText().GetText()));
  EXPECT_EQ(10 + 70 + 3, screen_->GetTooltipBox().left);
  screen_->HideTooltip();
  box->OnHover(CPoint{100, RowPoint(0).y});  // "fast" fits
  EXPECT_TRUE(screen_->GetTooltipText().IsEmpty());
}

}  // namespace
}  // namespace qlgui
