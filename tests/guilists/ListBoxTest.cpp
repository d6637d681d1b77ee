// List box rows, selection and keys: flat and tree sources, levels of one or
// two entries opening themselves, the filter keeping "none", the sort table,
// expanding and collapsing, nodes without rows, SetSource keeping the
// selection, moves over disabled rows, paging, type-ahead on the test clock,
// the scroll bar along the right edge and a one-row list that jumps.
#include <memory>
#include <string>
#include <vector>

#include "core/Message.h"
#include "gui/GuiMessages.h"
#include "gui/lists/Header.h"
#include "gui/lists/ListBox.h"
#include "gui/lists/ListDrawing.h"
#include "gui/lists/ScrollBar.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"
#include "image/DepthConversion.h"
#include "blit/TransparentMaskBlitType.h"
#include "image/RunLengthEncode.h"
#include "tests/guilists/ListsTestSupport.h"

namespace qlgui {
namespace {

using ql::CJHeader;
using ql::CJListBox;
using ql::CPoint;
using ql::CRect;

// The fixed font: ascent 12, so u = 2, margin 3, row height 16, indent 8.
constexpr int32_t kRow = 16;

class ListBoxTest : public WindowTest {
 protected:
  // Made after the fixture's font is the default: windows take their theme source's font.
  void SetUp() override {
    WindowTest::SetUp();
    parent_ = std::make_unique<NoticeParent>();
  }
  // A list box of rows rows in view (the window 6 + rows x 16 high).
  std::unique_ptr<CJListBox> Make(ql::CVirtualArray* source, int32_t sortMode, int32_t rows = 4) {
    auto box = std::make_unique<CJListBox>(parent_.get(), source, nullptr, 100, sortMode);
    parent_->AddChild(box.get(), ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    box->SetRect(CRect{0, 0, 200, 6 + rows * kRow});
    return box;
  }
  std::unique_ptr<CJListBox> MakeFlat(const std::vector<std::string>& names, int32_t sortMode, int32_t rows = 4) {
    FillList(&list_, names);
    auto box = std::make_unique<CJListBox>(parent_.get(), &list_, nullptr, 100, sortMode);
    parent_->AddChild(box.get(), ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    box->SetRect(CRect{0, 0, 200, 6 + rows * kRow});
    return box;
  }
  static std::string Rows(CJListBox& box) {
    std::string out;
    for (int32_t r = 0; r < box.GetRowCount(); ++r) {
      if (r) out += ",";
      out += std::string(box.GetRow(r).depth, '.') + box.GetRowText(r).GetText();
    }
    return out;
  }
  std::unique_ptr<NoticeParent> parent_;
  ql::CStringPairList list_;
};

TEST_F(ListBoxTest, FlatRowsSortedOrAsGiven) {
  auto sorted = MakeFlat({"b", "A", "c"}, 1);
  EXPECT_EQ("A,b,c", Rows(*sorted));
  EXPECT_FALSE(sorted->IsTreeMode());
  EXPECT_EQ(10u, sorted->GetWidestText());
  ql::CStringPairList other;
  FillList(&other, {"b", "A", "c"});
  CJListBox plain(parent_.get(), &other, nullptr, 100, 0);
  EXPECT_EQ("b,A,c", Rows(plain));
  // Sized for its text and rows: 10 + 2u + 3 wide, one row (no layout yet) high.
  EXPECT_EQ(17, plain.GetWidth());
  EXPECT_EQ(kRow + 6, plain.GetHeight());
  EXPECT_STREQ("~CJListBox", plain.GetText());
  EXPECT_TRUE(plain.IsTabStop());
}

TEST_F(ListBoxTest, SortTableByHeaderColumn) {
  struct Case {
    std::vector<std::string> names;
    int32_t notSortable, descending;
    std::string rows;
  };
  const Case cases[] = {
      {{"x\t10", "y\t9", "z\t100"}, 0, 0, "y\t9,x\t10,z\t100"},   // numeric
      {{"x\t10", "y\t9", "z\t100"}, 1, 0, "x\t10,z\t100,y\t9"},   // as text
      {{"x\t10", "y\t9", "z\t100"}, 0, 1, "z\t100,x\t10,y\t9"},   // numeric, descending
      {{"x\t10", "y\t9", "z\t100"}, 1, 1, "y\t9,z\t100,x\t10"},   // text, descending
      {{"a\t 7kg", "b\t#3", "c\t5"}, 0, 0, "b\t#3,c\t5,a\t 7kg"},  // only digits and dots count
      {{"a\t99999999999999999999", "b\t5", "c\t-1"}, 0, 0, "c\t-1,b\t5,a\t99999999999999999999"},  // saturated
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    CJHeader header(nullptr);
    header.AddColumn("Name", 50, nullptr, 0, 1, 0);
    header.AddColumn("Value", 50, nullptr, 0, c.notSortable, c.descending);
    header.SetSortColumn(1);
    ql::CStringPairList list;
    FillList(&list, c.names);
    ql::CFlatVirtualArray flat(&list);
    CJListBox box(parent_.get(), static_cast<ql::CVirtualArray*>(nullptr), nullptr, 100, 1);
    box.SetHeader(&header);
    box.SetSource(&flat, nullptr, false);
    EXPECT_EQ(c.rows, Rows(box));
  }
  // 1.9 and 1.2 compare equal: their order is the sort's, either way both stay.
  CJHeader header(nullptr);
  header.AddColumn("Name", 50, nullptr, 0, 1, 0);
  header.AddColumn("Value", 50, nullptr, 0, 0, 0);
  header.SetSortColumn(1);
  ql::CStringPairList list;
  FillList(&list, {"p\t1.9", "q\t2", "r\t1.2"});
  ql::CFlatVirtualArray flat(&list);
  CJListBox box(parent_.get(), static_cast<ql::CVirtualArray*>(nullptr), nullptr, 100, 1);
  box.SetHeader(&header);
  box.SetSource(&flat, nullptr, false);
  const std::string rows = Rows(box);
  EXPECT_TRUE(rows == "p\t1.9,r\t1.2,q\t2" || rows == "r\t1.2,p\t1.9,q\t2") << rows;
}

TEST_F(ListBoxTest, TreeLevelsOfOneOrTwoEntriesOpenThemselves) {
  ql::CStringPairList list;
  FillList(&list, {"Solo/Only/Deep/Leaf", "Pair/One", "Pair/Two", "Three/A", "Three/B", "Three/C"});
  ql::CFolderTreeVirtualArray tree(&list);
  auto box = Make(&tree, 0);
  EXPECT_TRUE(box->IsTreeMode());
  // Three top-level folders: none opens.
  EXPECT_EQ("Solo,Pair,Three", Rows(*box));
  box->ExpandRow(0);  // Solo holds one folder, which holds one: each opens the next
  EXPECT_EQ("Solo,.Only,..Deep,...Leaf,Pair,Three", Rows(*box));
  box->ExpandRow(4);  // Pair's two entries: the last would open (it has no children)
  EXPECT_EQ("Solo,.Only,..Deep,...Leaf,Pair,.One,.Two,Three", Rows(*box));
  box->ExpandRow(7);
  EXPECT_EQ("Solo,.Only,..Deep,...Leaf,Pair,.One,.Two,Three,.A,.B,.C", Rows(*box));
  // Last-child bits: Three is last at depth 0, C last at depth 1.
  EXPECT_EQ(1u, box->GetRow(7).lastChildMask);
  EXPECT_EQ(3u, box->GetRow(10).lastChildMask);
  EXPECT_EQ(1u, box->GetRow(9).lastChildMask);
  box->CollapseRow(0);
  EXPECT_EQ("Solo,Pair,.One,.Two,Three,.A,.B,.C", Rows(*box));
  box->CollapseAll();
  EXPECT_EQ("Solo,Pair,Three", Rows(*box));
  box->ExpandAll();
  EXPECT_EQ("Solo,.Only,..Deep,...Leaf,Pair,.One,.Two,Three,.A,.B,.C", Rows(*box));
  // Rows outside the list are ignored.
  box->ExpandRow(99);
  box->CollapseRow(-3);
  box->SelectRow(99, false);
  EXPECT_EQ(-1, box->GetSelectedRow());
  EXPECT_EQ(11, box->GetRowCount());
}

TEST_F(ListBoxTest, SelectingANodeOpensItsAncestors) {
  ql::CStringPairList list;
  FillList(&list, {"Racing/Kart Dash", "Racing/Rally Moss", "Puzzle/Tiles", "Puzzle/Gears", "Sports/Golf"});
  ql::CFolderTreeVirtualArray tree(&list);
  auto box = Make(&tree, 1);
  EXPECT_EQ("Puzzle,Racing,Sports", Rows(*box));
  box->SelectItem(1, false);  // Rally Moss: Racing opens
  EXPECT_EQ("Puzzle,Racing,.Kart Dash,.Rally Moss,Sports", Rows(*box));
  EXPECT_EQ(3, box->GetSelectedRow());
  EXPECT_EQ(1, parent_->Count(ql::kNotifyChanged));
  // A flat list asked for an item past its end selects nothing.
  auto flat = MakeFlat({"one", "two"}, 0);
  flat->SelectRow(1, true);
  flat->SelectItem(30, false);
  EXPECT_EQ(-1, flat->GetSelectedRow());
}

class NameFilter : public ql::CListBoxFilter {
 public:
  bool AcceptItem(ql::CNamedList* list, int32_t item) override {
    return std::string(list->GetName(item)).find('k') != std::string::npos;
  }
  bool AcceptFolder(const ql::CTextString& path) override { return std::string(path.GetText()) != "Hidden"; }
};

TEST_F(ListBoxTest, TheFilterKeepsNoneAndDropsRejectedRows) {
  ql::CStringPairList list;
  FillList(&list, {"(None)", "Oak", "Elm", "Birch", "Kauri"});
  ql::CFlatVirtualArray flat(&list);
  NameFilter filter;
  CJListBox box(parent_.get(), static_cast<ql::CVirtualArray*>(nullptr), nullptr, 100, 0);
  box.SetSource(&flat, &filter, false);
  EXPECT_EQ("(None),Oak", Rows(box));  // "Kauri" has a capital K only
  ql::CStringPairList tree;
  FillList(&tree, {"Hidden/Pik", "Shown/Kik", "Shown/Elm"});
  ql::CFolderTreeVirtualArray folders(&tree);
  box.SetSource(&folders, &filter, false);
  EXPECT_EQ("Shown,.Kik", Rows(box));  // one entry left: it opened itself
}

TEST_F(ListBoxTest, SetSourceKeepsTheSelectionQuietly) {
  auto box = MakeFlat({"a", "b", "c", "d"}, 0);
  box->SelectRow(2, false);
  const size_t notices = parent_->notices.size();
  box->SetSource(box->GetSource(), nullptr, false);
  EXPECT_EQ(2, box->GetSelectedRow());
  ql::CStringPairList shorter;
  FillList(&shorter, {"x", "y"});
  box->SetNamedListSource(&shorter, nullptr);
  EXPECT_EQ(-1, box->GetSelectedRow());  // item 2 is not below the new count
  EXPECT_EQ(notices, parent_->notices.size());
}

TEST_F(ListBoxTest, MovesSkipDisabledRowsAndPage) {
  auto box = MakeFlat({"r0", "r1", "r2", "r3", "r4", "r5", "r6", "r7", "r8", "r9"}, 0);
  ASSERT_EQ(4u, box->GetVisibleRows());
  struct Case {
    int32_t start;
    uint8_t key;
    int32_t selected;
  };
  const Case cases[] = {
      {-1, ql::kKeyUp, 0},       {-1, ql::kKeyDown, 0},    {0, ql::kKeyUp, 0},       {9, ql::kKeyDown, 9},
      {1, ql::kKeyPageDown, 5},  {5, ql::kKeyPageUp, 1},   {2, ql::kKeyPageUp, 0},   {7, ql::kKeyPageDown, 9},
      {4, ql::kKeyHome, 0},      {4, ql::kKeyEnd, 9},      {-1, ql::kKeyPageDown, 0},
      {2, ql::kKeyDown, 4},      {4, ql::kKeyUp, 2},       // row 3 is disabled
      {6, ql::kKeyPageDown, 9},  {8, ql::kKeyEnd, 9},
  };
  list_.SetItemEnabled(3, false);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.start << " key " << int(c.key));
    box->SelectRow(c.start, true);
    ASSERT_EQ(c.start, box->GetSelectedRow());
    EXPECT_TRUE(box->OnKey(c.key));
    EXPECT_EQ(c.selected, box->GetSelectedRow());
  }
  box->SelectRow(2, true);
  box->SelectRow(3, false);  // refused
  EXPECT_EQ(2, box->GetSelectedRow());
  // Page Down onto the disabled row takes the one before it.
  box->SelectRow(0, true);
  list_.SetItemEnabled(4, false);
  box->OnKey(ql::kKeyPageDown);
  EXPECT_EQ(2, box->GetSelectedRow());
}

TEST_F(ListBoxTest, TypeAheadOnTheTestClock) {
  std::vector<std::string> sounds;
  struct Listener : ql::CMessageListener {
    explicit Listener(std::vector<std::string>* s) : sounds(s) {}
    bool HandleMessage(ql::CMessage& m) override {
      if (m.GetTypeId() == ql::GetPlaySoundMessageId())
        sounds->push_back(static_cast<ql::CPlaySoundMessage&>(m).GetFileName().GetText());
      return false;
    }
    std::vector<std::string>* sounds;
  } listener(&sounds);
  ql::GetMessageListeners().AddListener(&listener);
  auto box = MakeFlat({"Grape", "Apple", "Apricot", "Plums/Damson"}, 0);
  struct Step {
    uint32_t time;
    uint8_t key;
    std::string search;
    int32_t selected, offset;
    size_t sounds;
  };
  const Step steps[] = {
      {1000, 'a', "a", 1, 0, 0},    // "Apple" starts with it
      {1100, 'p', "ap", 1, 0, 0},   // still Apple: the prefix beats Grape's "ap"
      {1200, 'z', "ap", 1, 0, 1},   // no match: dropped again, and a beep
      {1300, 'r', "apr", 2, 0, 1},  // Apricot
      {3400, 'p', "p", 3, 0, 1},    // 2.1 s later: a new search; "Plums/Damson" starts with it
      {3500, 'e', "pe", 0, 3, 1},   // grape holds "pe" at 3
      {3600, ql::kKeyBackspace, "p", 3, 0, 1},
      {3700, 'l', "pl", 3, 0, 1},   // "Plums/Damson" starts with it
      {3800, ql::kKeyUp, "", 2, 0, 1},  // a move clears the search
      {3900, 'p', "p", 3, 0, 1},
      {3950, ql::kKeyBackspace, "", 0, 0, 1},  // emptied: every row starts with it, the first is taken
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(testing::Message() << s.time << " " << int(s.key));
    qlp::SetTestClock(s.time);
    EXPECT_TRUE(box->OnKey(s.key));
    EXPECT_EQ(s.search, box->GetSearchText().GetText());
    EXPECT_EQ(s.selected, box->GetSelectedRow());
    EXPECT_EQ(s.offset, box->GetMatchOffset());
    EXPECT_EQ(s.sounds, sounds.size());
  }
  EXPECT_EQ("Player Error.wav", sounds.at(0));
  // Non-characters clear and are not taken; Tab with nothing typed is not taken.
  qlp::SetTestClock(5000);
  box->OnKey('a');
  EXPECT_FALSE(box->OnKey(ql::kKeyF4));
  EXPECT_EQ("", std::string(box->GetSearchText().GetText()));
  EXPECT_FALSE(box->OnKey(ql::kKeyTab));
  // "/" completes the selected row's text up to its next "/".
  box->OnKey('p');
  box->OnKey('l');
  ASSERT_EQ(3, box->GetSelectedRow());
  EXPECT_TRUE(box->OnKey('/'));
  EXPECT_EQ("Plums/", std::string(box->GetSearchText().GetText()));
  EXPECT_EQ(3, box->GetSelectedRow());
  // Tab searches the named list on from the selected item, then from the top.
  box->ClearSearch();
  box->OnKey('r');  // Grape holds "r" at 1
  EXPECT_EQ(0, box->GetSelectedRow());
  EXPECT_TRUE(box->OnKey(ql::kKeyTab));
  EXPECT_EQ(2, box->GetSelectedRow());  // Apricot
  EXPECT_TRUE(box->OnKey(ql::kKeyTab));
  EXPECT_EQ(0, box->GetSelectedRow());  // round to Grape
  ql::GetMessageListeners().RemoveListener(&listener);
}

TEST_F(ListBoxTest, TheSearchPauseIsMeasuredAcrossTheClocksWrap) {
  auto box = MakeFlat({"Grape", "Apple", "Apricot"}, 0);
  qlp::SetTestClock(0xffffff00u);
  box->OnKey('a');
  qlp::SetTestClock(0x00000100u);  // 512 ms later, past the wrap: the same search
  box->OnKey('p');
  box->OnKey('r');
  EXPECT_EQ("apr", std::string(box->GetSearchText().GetText()));
  EXPECT_EQ(2, box->GetSelectedRow());
  qlp::SetTestClock(0x00000100u + 2001);
  box->OnKey('g');  // a new search
  EXPECT_EQ("g", std::string(box->GetSearchText().GetText()));
  EXPECT_EQ(0, box->GetSelectedRow());
}

TEST_F(ListBoxTest, TheBarRunsAlongTheRightEdgeAndFollowsTheRows) {
  auto box = MakeFlat({"a", "b", "c"}, 0);
  EXPECT_EQ(nullptr, box->GetScrollBar());  // all rows fit
  ql::CStringPairList more;
  FillList(&more, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});
  box->SetNamedListSource(&more, nullptr);
  ql::CJScrollBar* bar = box->GetScrollBar();
  ASSERT_NE(nullptr, bar);
  EXPECT_EQ(200, box->GetWidth());
  EXPECT_EQ(200, bar->GetRect().right);
  EXPECT_EQ(box->GetHeight(), bar->GetHeight());
  EXPECT_EQ(0, box->GetMargin());
  EXPECT_EQ(float(6 * kRow), bar->GetMaximum());
  EXPECT_EQ(float(kRow), bar->GetLineStep());
  // The bar's notice scrolls at once; selecting below glides there.
  bar->SetPosition(32, false);
  EXPECT_EQ(32u, box->GetShownScroll());
  EXPECT_EQ(32u, box->GetTargetScroll());
  box->SelectRow(8, false);  // bottom of row 8 at the inner area's bottom
  EXPECT_EQ(uint32_t(9 * kRow - 4 * kRow), box->GetTargetScroll());
  EXPECT_EQ(32u, box->GetShownScroll());
  box->SetNamedListSource(&list_, nullptr);
  EXPECT_EQ(nullptr, box->GetScrollBar());
}

TEST_F(ListBoxTest, AOneRowListJumps) {
  auto box = MakeFlat({"a", "b", "c", "d"}, 0, 1);
  ASSERT_EQ(1u, box->GetVisibleRows());
  EXPECT_EQ(nullptr, box->GetScrollBar());
  box->SelectRow(3, false);
  EXPECT_EQ(uint32_t(3 * kRow), box->GetShownScroll());
  EXPECT_EQ(box->GetShownScroll(), box->GetTargetScroll());
  box->CenterSelection();
  EXPECT_EQ(uint32_t(3 * kRow), box->GetShownScroll());
}

TEST_F(ListBoxTest, StepTowards) {
  struct Case {
    int64_t current, target, result;
  };
  const Case cases[] = {{0, 100, 84}, {84, 100, 88}, {97, 100, 100}, {100, 0, 16}, {16, 0, 12}, {2, 0, 0}, {5, 5, 5}};
  for (const Case& c : cases) EXPECT_EQ(c.result, ql::StepTowards(c.current, c.target, 4, 16)) << c.current;
}

// A clip narrowed while one damaged area is drawn (the screen's limit) is cut
// from the clip as set, not from the limited one: a run-length frame the
// limit cuts is then drawn as a whole draw draws it.
TEST(ClipScope, NarrowsTheWholeClipUnderALimit) {
  ql::CFrame glyph;
  glyph.Create(23, 9, 32);
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 23; ++x) {
      const int band = (x + 3 * y) % 13;
      glyph.SetPixel(x, y, ql::CColor(230, 240, 220, band < 4 ? 255 : band < 11 ? 40 + 25 * (band - 4) : 0));
    }
  ASSERT_TRUE(ql::EncodeRunLengthFrame(glyph, 1, 16));
  ql::ConvertFrameDepth(&glyph, 16, false);
  auto draw = [&](ql::CFrame* surface, const CRect* limit) {
    surface->Create(48, 24, 16);
    for (int y = 0; y < 24; ++y)
      for (int x = 0; x < 48; ++x) surface->SetPixel(x, y, ql::CColor(x * 5, y * 9, 80, 255));
    ql::COffsetClippedProxyFrame proxy(surface);
    if (limit) proxy.SetLimit(*limit);
    proxy.SetClipRect(CRect{0, 0, 48, 24});
    const ql::CClipScope scope(&proxy, CRect{2, 2, 40, 20});
    proxy.BlitFrameAt(&glyph, 5, 6, ql::g_TransparentMaskBlitType);
  };
  ql::CFrame whole;
  draw(&whole, nullptr);
  for (int left = 6; left < 14; ++left) {
    const CRect limit{left, 8, left + 9, 22};
    ql::CFrame limited;
    draw(&limited, &limit);
    for (int y = limit.top; y < limit.bottom; ++y)
      for (int x = limit.left; x < limit.right; ++x)
        ASSERT_EQ(whole.GetPixelValue(x, y), limited.GetPixelValue(x, y)) << "limit from " << left << " at " << x << "," << y;
  }
}

}  // namespace
}  // namespace qlgui
