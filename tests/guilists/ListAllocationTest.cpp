// A scrolled 10,000-row list box and a three-column grid drawn frame after
// frame allocate nothing: global operator new counts its calls in this test
// program and the small-block pool counts its blocks.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>

#include "core/SmallBlockAllocator.h"
#include "gui/lists/GridControl.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "tests/guilists/ListsTestSupport.h"
#include "tests/support/CountingNew.h"


namespace qlgui {
namespace {

using ql::CRect;

// Cells show the tab-separated parts of a list's names, drawn in place.
class TextGrid : public ql::CGridControl {
 public:
  TextGrid(ql::CJWindow* theme, ql::CJHeader* header, ql::CNamedList* list) : CGridControl(theme, header), list_(list) {}
  // Skips one tab per column to find the part, then draws it as a range of the whole name, so no
  // substring is built. For "Title 00001\t37\tGenre 1" and column 2, start goes 0, 12, 15; no tab
  // follows, so end is the length, 22, and 7 characters are drawn.
  void DrawCell(int32_t row, int32_t column, ql::COffsetClippedProxyFrame* target, const CRect& rect) override {
    const ql::CTextString name = list_->GetNameString(row);
    int32_t start = 0;
    for (int32_t k = 0; k < column && start >= 0; ++k) {
      start = name.FindChar('\t', start);
      if (start >= 0) ++start;
    }
    // A name with too few parts leaves the cell blank and uncounted.
    if (start < 0) return;
    int32_t end = name.FindChar('\t', start);
    if (end < 0) end = name.GetLength();
    GetFont()->DrawTextRange(target, rect.left + GetHeader()->GetColumnX(column) + 3, rect.top + 1, name, start,
                             end - start, 0, 0);
    ++cells;
  }
  ql::CNamedList* list_;
  long cells = 0;
};

class ListAllocationTest : public WindowTest {
 protected:
  void SetUp() override {
    WindowTest::SetUp();
    for (int i = 0; i < 10000; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "Title %05d\t%d\tGenre %d", i, (i * 37) % 1000, i % 7);
      list_.AddWithData(name, 0);
    }
    surface_.Create(1024, 768, 32);
    screen_ = std::make_unique<ql::CScreenWindow>(&surface_, nullptr);
  }
  void TearDown() override {
    // The windows go first, while the list and the surface they were given still exist.
    screen_.reset();
    WindowTest::TearDown();
  }
  ql::CStringPairList list_;
  ql::CFrame surface_;
  std::unique_ptr<ql::CScreenWindow> screen_;
};

TEST_F(ListAllocationTest, ScrollingA10000RowListAllocatesNothing) {
  ql::CJHeader header(nullptr);
  header.AddColumn("Title", 300, nullptr, 0, 1, 0);
  header.AddColumn("Score", 100, nullptr, 2, 0, 0);
  header.AddColumn("Genre", 200, nullptr, 0, 1, 0);
  auto* box = new ql::CJListBox(screen_.get(), &list_, nullptr, 1000, 0);
  screen_->AddChild(box, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  // 6 pixels of border plus 30 rows of 16, which the row count below confirms.
  box->SetRect(CRect{10, 10, 700, 10 + 6 + 30 * 16});
  box->SetHeader(&header);
  ASSERT_EQ(30u, box->GetVisibleRows());
  ASSERT_NE(nullptr, box->GetScrollBar());
  box->SelectRow(3, true);
  screen_->Render();  // warm: glyphs made once
  // Both counters are read only after the first drawing, so set-up and one-time work stay out of
  // the comparison.
  const long before = qltest::CountedNewCalls();
  const uint64_t poolBefore = ql::GetPoolAllocCount();
  for (int frame = 0; frame < 400; ++frame) {
    // 300 notches down and 100 up leave 200 net; at one 16-pixel row each that is about 3200,
    // hence the 3000 checked below. Turning round also covers rows entering at the top.
    box->Wheel(frame < 300 ? -1 : 1, ql::CPoint{});
    screen_->Update(0);
    screen_->Render();
  }
  EXPECT_EQ(before, qltest::CountedNewCalls());
  EXPECT_EQ(poolBefore, ql::GetPoolAllocCount());
  EXPECT_GT(box->GetShownScroll(), 3000u);  // it did scroll
  // The counter is live.
  void* volatile block = ::operator new(8);
  ::operator delete(block);
  // Without this, equal counts could also mean that operator new is not being counted at all.
  EXPECT_EQ(before + 1, qltest::CountedNewCalls());
}

TEST_F(ListAllocationTest, ScrollingAThreeColumnGridAllocatesNothing) {
  auto* header = new ql::CJHeader(screen_.get());
  screen_->AddChild(header, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  header->SetRect(CRect{10, 10, 610, 24});
  header->AddColumn("Title", 300, nullptr, 0, 1, 0);
  header->AddColumn("Score", 100, nullptr, 2, 0, 0);
  header->AddColumn("Genre", 200, nullptr, 0, 1, 0);
  auto* grid = new TextGrid(screen_.get(), header, &list_);
  screen_->AddChild(grid, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  grid->SetRowHeight(16);
  // Exactly 30 rows of 16, starting where the header ends; the drawn-cell minimum at the end
  // relies on this height.
  grid->SetRect(CRect{10, 24, 610, 24 + 30 * 16});
  grid->SetRowCount(10000);
  ASSERT_NE(nullptr, grid->GetScrollBar());
  screen_->Render();
  const long before = qltest::CountedNewCalls();
  const uint64_t poolBefore = ql::GetPoolAllocCount();
  for (int frame = 0; frame < 400; ++frame) {
    // A notch moves the grid 25 pixels, not a whole row, so 400 of them ask for 10000 and most
    // frames show rows cut at the edges.
    grid->Wheel(-1, ql::CPoint{});
    screen_->Update(0);
    screen_->Render();
  }
  EXPECT_EQ(before, qltest::CountedNewCalls());
  EXPECT_EQ(poolBefore, ql::GetPoolAllocCount());
  EXPECT_GT(grid->GetScrollY(), 5000);
  // At least 36000 cells, 30 rows of 3 in each of 400 frames: proof that the frames counted above
  // really drew their text.
  EXPECT_GT(grid->cells, 400 * 30 * 3 - 1);
}

}  // namespace
}  // namespace qlgui
