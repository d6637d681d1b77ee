// The column header (sorting clicks, widths, the fill width, edge hits,
// resizing drags) and the grid control (keys and clamping, the smooth scroll,
// its own, removed and owner-supplied bars, pointer selection, third-button
// scrolling, double clicks and the cells it asks a subclass to draw).
#include <memory>
#include <tuple>

#include "gui/lists/GridControl.h"
#include "gui/lists/Header.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CGridControl;
using ql::CJHeader;
using ql::CPoint;
using ql::CRect;

class HeaderTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    FillCursorTable();
    surface_.Create(400, 300, 32);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
    parent_ = new NoticeParent(CRect{0, 0, 400, 300});
    screen_->AddChild(parent_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    header_ = new CJHeader(parent_);
    parent_->AddChild(header_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    header_->SetRect(CRect{0, 0, 300, 20});
    header_->AddColumn("Name", 50, nullptr, 0, 1, 0);
    header_->AddColumn("Size", 60, nullptr, 2, 0, 0);
    header_->AddColumn("Kind", 70, nullptr, 1, 0, 1);
  }
  void TearDown() override {
    screen_.reset();
    WindowTest::TearDown();
  }
  // A press at x, moves to each later x, and the release, through the screen.
  void Drag(std::initializer_list<int32_t> xs) {
    bool first = true;
    for (int32_t x : xs) {
      Mouse().SetClientPosition(x, 10);
      if (first) Mouse().PressButtons(ql::kMouseButtonLeft);
      screen_->Update(0);
      first = false;
    }
    Mouse().ReleaseButtons(ql::kMouseButtonLeft);
    screen_->Update(0);
  }
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
  NoticeParent* parent_ = nullptr;
  CJHeader* header_ = nullptr;
};

TEST_F(HeaderTest, SortClicksFlipTheCurrentColumnAndPressesThatLeaveDoNothing) {
  Drag({20});  // column 0 is the sort column: its value flips
  EXPECT_EQ(0, header_->GetSortColumn());
  EXPECT_EQ(1, header_->GetSortDescending(0));
  EXPECT_EQ(1, parent_->Count(ql::kNotifyActivated));
  Drag({20});
  EXPECT_EQ(0, header_->GetSortDescending(0));
  Drag({150});  // another title: it becomes the sort column, its value unchanged
  EXPECT_EQ(2, header_->GetSortColumn());
  EXPECT_EQ(1, header_->GetSortDescending(2));
  EXPECT_EQ(3, parent_->Count(ql::kNotifyActivated));
  Drag({80, 150, 200});  // pressed on Size, released elsewhere: nothing
  EXPECT_EQ(2, header_->GetSortColumn());
  EXPECT_EQ(0, header_->GetSortDescending(1));
  EXPECT_EQ(3, parent_->Count(ql::kNotifyActivated));
  Drag({80, 150, 90});  // left and came back: counts
  EXPECT_EQ(1, header_->GetSortColumn());
  header_->SetFixed(true);
  Drag({20});
  EXPECT_EQ(1, header_->GetSortColumn());
}

TEST_F(HeaderTest, DraggingAnEdgeResizesDownToOnePixel) {
  Drag({49, 59});
  EXPECT_EQ(60, header_->GetColumnWidth(0));
  EXPECT_EQ(60, header_->GetColumnX(1));
  EXPECT_EQ(0, header_->GetSortDescending(0));  // a resize is no sort click
  EXPECT_EQ(0, parent_->Count(ql::kNotifyActivated));
  const int before = parent_->Count(ql::kNotifyChanged);
  header_->SetColumnWidth(1, 70);
  EXPECT_EQ(before + 2, parent_->Count(ql::kNotifyChanged));  // each change is heard twice
  EXPECT_EQ(130, header_->GetColumnX(2));
  Drag({59, -200});
  EXPECT_EQ(1, header_->GetColumnWidth(0));
  header_->SetColumnWidth(1, -7);
  EXPECT_EQ(1, header_->GetColumnWidth(1));
  header_->ResizeColumnBy(2, -1000);
  EXPECT_EQ(1, header_->GetColumnWidth(2));
  EXPECT_EQ(0, header_->GetColumnWidth(3));  // past the last column
  EXPECT_FALSE(header_->IsColumnSortable(3));
}

TEST_F(HeaderTest, EdgeHitsColumnHitsAndTheirPointerShape) {
  header_->SetColumnResizable(1, false);
  const std::tuple<int32_t, int32_t, int32_t> cases[] = {
      // x, resize edge, column
      {0, -1, 0},  {45, -1, 0}, {46, 0, 0}, {49, 0, 0}, {50, 0, 0}, {52, 0, 1}, {53, -1, 1},
      {109, -1, 1},  // column 1 is not resizable
      {176, 2, 2}, {180, 2, 2}, {181, 2, -1}, {183, -1, -1},
  };
  for (const auto& [x, edge, column] : cases) {
    SCOPED_TRACE(x);
    EXPECT_EQ(edge, header_->HitResizeEdge(CPoint{x, 5}));
    EXPECT_EQ(column, header_->ColumnAt(CPoint{x, 5}));
    EXPECT_EQ(edge >= 0 ? Shape(7) : Shape(0), header_->GetCursor(CPoint{x, 5}));
  }
  header_->SetFixed(true);
  EXPECT_EQ(Shape(0), header_->GetCursor(CPoint{49, 5}));
}

TEST_F(HeaderTest, FillWidthWidensTheLastColumnOnly) {
  header_->SetFillWidth(300);
  header_->RecomputeColumns();
  EXPECT_EQ(190, header_->GetColumnWidth(2));  // 300 - 110
  header_->SetColumnWidth(0, 100);
  EXPECT_EQ(160, header_->GetColumnX(2));
  EXPECT_EQ(190, header_->GetColumnWidth(2));  // already past the fill width: kept
  header_->SetColumnWidth(2, 10);
  EXPECT_EQ(140, header_->GetColumnWidth(2));  // widened to reach it again
  header_->SetColumnWidth(2, 400);
  EXPECT_EQ(400, header_->GetColumnWidth(2));
}

TEST_F(HeaderTest, TheResizeCallbackRunsAndIsReplaced) {
  struct Counter : ql::CCallback {
    explicit Counter(int* n) : n_(n) {}
    bool Invoke() override { return ++*n_, true; }
    int* n_;
  };
  int first = 0, second = 0;
  header_->SetChangeCallback(new Counter(&first));
  header_->SetColumnWidth(0, 30);
  header_->SetChangeCallback(new Counter(&second));  // the first is deleted
  header_->SetColumnWidth(0, 40);
  EXPECT_EQ(1, first);
  EXPECT_EQ(1, second);
}

// Records every DrawCell call with the clip it got.
class RecordingGrid : public CGridControl {
 public:
  using CGridControl::CGridControl;
  struct Call {
    int32_t row, column;
    CRect clip;
  };
  std::vector<Call> calls;
  std::vector<int32_t> activated, changed;
  void DrawCell(int32_t row, int32_t column, ql::COffsetClippedProxyFrame* target, const CRect&) override {
    const CRect& c = target->GetClippedMember().GetClipRect();
    const int32_t ox = target->GetOffsetMember().GetOffsetX(), oy = target->GetOffsetMember().GetOffsetY();
    calls.push_back({row, column, CRect{c.left + ox, c.top + oy, c.right + ox, c.bottom + oy}});
  }
  void RowActivated(int32_t row) override { activated.push_back(row); }
  void SelectionChanged(int32_t row) override { changed.push_back(row); }
};

class GridTest : public HeaderTest {
 protected:
  void SetUp() override {
    HeaderTest::SetUp();
    grid_ = new RecordingGrid(parent_, header_);
    parent_->AddChild(grid_, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    grid_->SetRowHeight(20);
    grid_->SetRect(CRect{0, 20, 200, 120});  // 5 rows in view
  }
  void DrawGrid() {
    ql::COffsetClippedProxyFrame proxy(&surface_);
    proxy.SetOffset(grid_->GetScrollX() - grid_->GetAbsoluteRect().left,
                    grid_->GetScrollY() - grid_->GetAbsoluteRect().top);
    proxy.SetClipRect(grid_->GetClipRect());
    grid_->Draw(&proxy);
  }
  RecordingGrid* grid_ = nullptr;
};

TEST_F(GridTest, KeysMoveAndClampTheSelection) {
  struct Case {
    int32_t rows, start;
    uint8_t key;
    int32_t selected;
  };
  const Case cases[] = {
      {10, -1, ql::kKeyUp, 0},  {10, 0, ql::kKeyUp, 0},   {10, 5, ql::kKeyUp, 4},
      {10, -1, ql::kKeyDown, 0}, {10, 3, ql::kKeyDown, 4}, {10, 9, ql::kKeyDown, 9},
      {10, 5, ql::kKeyHome, 0}, {10, 2, ql::kKeyEnd, 9},
      {0, -1, ql::kKeyHome, -1}, {0, -1, ql::kKeyEnd, -1}, {0, -1, ql::kKeyDown, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.rows << " rows from " << c.start << " key " << int(c.key));
    grid_->SetRowCount(c.rows);
    grid_->SetSelectedRow(c.start, true);
    ASSERT_EQ(c.start, grid_->GetSelectedRow());
    EXPECT_TRUE(grid_->OnKey(c.key));
    EXPECT_EQ(c.selected, grid_->GetSelectedRow());
  }
  grid_->SetRowCount(10);
  grid_->SetSelectedRow(4, true);
  const int notices = parent_->Count(ql::kNotifyActivated);
  EXPECT_TRUE(grid_->OnKey(ql::kKeyEnter));
  EXPECT_EQ(notices + 1, parent_->Count(ql::kNotifyActivated));
  EXPECT_EQ(std::vector<int32_t>{4}, grid_->activated);
  // Selections past the rows become the last row; a shrinking count moves it too.
  grid_->SetSelectedRow(50, false);
  EXPECT_EQ(9, grid_->GetSelectedRow());
  grid_->SetSelectedRow(-7, false);
  EXPECT_EQ(9, grid_->GetSelectedRow());
  grid_->SetRowCount(3);
  EXPECT_EQ(2, grid_->GetSelectedRow());
}

TEST_F(GridTest, SmoothScrollStepsFourPixelsAndStaysWithinARow) {
  grid_->SetRowCount(100);  // content 2000, view 100
  grid_->SetScrollTarget(5000);
  EXPECT_EQ(1900, grid_->GetScrollTarget());
  std::vector<int32_t> seen;
  for (int i = 0; i < 7; ++i) {
    grid_->Update(0);  // the frame's step, then its drawing
    DrawGrid();
    seen.push_back(grid_->GetScrollY());
  }
  EXPECT_EQ((std::vector<int32_t>{1880, 1884, 1888, 1892, 1896, 1900, 1900}), seen);
  DrawGrid();
  EXPECT_EQ(1900, grid_->GetScrollY()) << "drawing moves nothing";
  grid_->SetScrollTarget(1898);
  grid_->Update(0);
  EXPECT_EQ(1898, grid_->GetScrollY());  // closer than 4: straight there
  grid_->SetScrollTarget(-30);
  EXPECT_EQ(0, grid_->GetScrollTarget());
  grid_->Wheel(-2, CPoint{});  // 50 pixels down
  EXPECT_EQ(50, grid_->GetScrollTarget());
  grid_->EnsureRowVisible(20);  // row 20 ends at 419: view bottom there
  EXPECT_EQ(320, grid_->GetScrollTarget());
  grid_->EnsureRowVisible(3);
  EXPECT_EQ(60, grid_->GetScrollTarget());
}

TEST_F(GridTest, OwnRemovedAndExternalBars) {
  grid_->SetRowCount(4);  // all fit: no bar
  EXPECT_EQ(nullptr, grid_->GetScrollBar());
  grid_->SetRowCount(30);
  ql::CJScrollBar* bar = grid_->GetScrollBar();
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(grid_, bar->GetParent());
  EXPECT_EQ(200, grid_->GetWidth());  // the grid keeps its width with the bar along its right edge
  EXPECT_EQ(200, bar->GetRect().right);
  EXPECT_EQ(100, bar->GetHeight());
  EXPECT_EQ(500.0f, bar->GetMaximum());  // 600 - 100
  EXPECT_EQ(100.0f, bar->GetPageStep());
  EXPECT_EQ(20.0f, bar->GetLineStep());
  // The bar's notices scroll the grid at once.
  bar->SetPosition(140, false);
  EXPECT_EQ(140, grid_->GetScrollY());
  EXPECT_EQ(140, grid_->GetScrollTarget());
  grid_->SetRowCount(2);
  EXPECT_EQ(nullptr, grid_->GetScrollBar());
  EXPECT_EQ(nullptr, grid_->GetFirstChild());

  // An owner's bar: only its range is set, and it is never deleted.
  ql::CJScrollBar external(nullptr, 1);
  grid_->SetScrollBar(&external, true);
  grid_->SetRowCount(30);
  EXPECT_EQ(500.0f, external.GetMaximum());
  grid_->SetRowCount(3);
  EXPECT_EQ(&external, grid_->GetScrollBar());
  EXPECT_EQ(0.0f, external.GetMaximum());
  EXPECT_EQ(0.0f, external.GetLineStep());
  EXPECT_EQ(0.0f, external.GetPageStep());
  grid_->SetScrollBar(nullptr, false);
}

TEST_F(GridTest, DragSelectThirdButtonScrollAndDoubleClick) {
  grid_->SetRowCount(30);
  ql::CSequence* cursor = nullptr;
  // Absolute top 20: y 65 is row 2.
  EXPECT_TRUE(grid_->OnDrag(CPoint{30, 65}, CPoint{}, 1, &cursor));
  EXPECT_EQ(2, grid_->GetSelectedRow());
  EXPECT_TRUE(grid_->OnDrag(CPoint{30, 105}, CPoint{0, 40}, 1, &cursor));
  EXPECT_EQ(4, grid_->GetSelectedRow());
  EXPECT_EQ((std::vector<int32_t>{2, 4}), grid_->changed);
  EXPECT_FALSE(grid_->OnDrag(CPoint{30, 250}, CPoint{}, 1, &cursor));  // outside the grid
  EXPECT_EQ(4, grid_->GetSelectedRow());
  EXPECT_TRUE(grid_->OnDrag(CPoint{30, 65}, CPoint{0, -30}, 4, &cursor));  // third button
  EXPECT_EQ(30, grid_->GetScrollY());
  EXPECT_EQ(Shape(10), cursor);
  bool also = false;
  EXPECT_FALSE(grid_->DoubleClick(1, CPoint{30, 65}, &also));
  EXPECT_TRUE(grid_->DoubleClick(0, CPoint{30, 65}, &also));
  EXPECT_FALSE(also);
  EXPECT_EQ(4, grid_->GetSelectedRow());  // the press inside did not reselect
  EXPECT_EQ(std::vector<int32_t>{4}, grid_->activated);
}

TEST_F(GridTest, CellsAreDrawnClippedToTheirColumnAndRow) {
  grid_->SetRowCount(3);
  // The grid set the header's fill width to 201: column 2 reaches it.
  EXPECT_EQ(91, header_->GetColumnWidth(2));
  DrawGrid();
  ASSERT_EQ(9u, grid_->calls.size());
  const int32_t lefts[3] = {0, 50, 110}, rights[3] = {50, 110, 200};
  for (size_t i = 0; i < grid_->calls.size(); ++i) {
    const RecordingGrid::Call& c = grid_->calls[i];
    SCOPED_TRACE(i);
    EXPECT_EQ(int32_t(i / 3), c.row);
    EXPECT_EQ(int32_t(i % 3), c.column);
    EXPECT_EQ(lefts[c.column], c.clip.left);
    EXPECT_EQ(rights[c.column], c.clip.right);
    EXPECT_EQ(c.row * 20, c.clip.top);
    EXPECT_EQ(c.row * 20 + 20, c.clip.bottom);
  }
  // Scrolled by half a row, only the rows the view shows are drawn.
  grid_->calls.clear();
  grid_->SetRowCount(30);
  grid_->ScrollImmediately(110);
  DrawGrid();
  ASSERT_FALSE(grid_->calls.empty());
  EXPECT_EQ(5, grid_->calls.front().row);
  EXPECT_EQ(110, grid_->calls.front().clip.top);  // cut at the view's top
  EXPECT_EQ(10, grid_->calls.back().row);
  for (const RecordingGrid::Call& c : grid_->calls) EXPECT_LE(c.clip.right, grid_->GetScrollBar()->GetRect().left);
}

}  // namespace
}  // namespace qlgui
