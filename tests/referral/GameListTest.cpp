// The game list: rows per filter (an ID listed twice shows twice, IDs without
// a file none, no rows past the filters), the row windows' geometry at a
// layout scale, thumbnails at half size, the drawn row, the two-line
// description, refills and the actions they leave in the session's objects.
#include <algorithm>
#include <memory>

#include "catalog/CatalogLibraries.h"
#include "forms/actions/FormStringActions.h"
#include "gui/controls/Button.h"
#include "image/Frame.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralGameList.h"
#include "tests/referral/ReferralTestSupport.h"

namespace qlref {
namespace {

using qlforms::Page;
using qlforms::Static;

class GameListTest : public ReferralTest {
 protected:
  ql::CFormReferralApplicationListControl* Open(float scale, uint32_t rowHeight = 80) {
    OpenForm({Page("Browse", {}, {GameListControl(640, 6, rowHeight)}),
              Page("Game Info", {}, {Static("Application Title", "none")})},
             scale);
    return window_->FindControlOf<ql::CFormReferralApplicationListControl>(ql::CTextString("Application List"));
  }
  // The ApplicationIDs of the grid's rows.
  static std::vector<uint32_t> RowIDs(ql::CFormReferralApplicationListControl* list) {
    std::vector<uint32_t> ids;
    for (uint32_t index : list->GetGrid()->GetRowList())
      ids.push_back(ql::GetGameInformationLibrary().GetRecord(int(index))->m_ApplicationID);
    return ids;
  }
};

TEST_F(GameListTest, RowsFollowTheFilter) {
  struct Case {
    uint32_t filter;
    std::vector<uint32_t> ids;
  };
  const Case cases[] = {
      {0, {5, 7, 5}},        // an ID listed twice shows twice
      {1, {}},               // an empty filter
      {2, {42}},             // a game in a subfolder; an ID without a file gives no row
      {3, {}},               // past the filters of "Main"
      {0xffffffffu, {}},
  };
  auto* list = Open(1.0f);
  ASSERT_NE(nullptr, list);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    list->SetFilterIndex(c.filter);
    EXPECT_EQ(c.ids, RowIDs(list));
    EXPECT_EQ(int32_t(c.ids.size()), list->GetGrid()->GetRowCount());
    EXPECT_EQ(c.ids.empty() ? -1 : 0, list->GetGrid()->GetSelectedRow());
    EXPECT_EQ(3 * c.ids.size(), list->GetRowWindowCount()) << "two buttons and a thumbnail per row";
  }
}

// A long filter makes windows (and actions, and wrapped descriptions) only
// for the rows in view and a few beyond; scrolling makes the rows it brings
// into view and closes the ones it leaves far behind, so the made rows stay
// a bounded band wherever the list stands.
TEST_F(GameListTest, RowsAreMadeOnlyForTheViewAndAFewBeyond) {
  MainList main = DefaultMainList();
  std::vector<uint32_t> many(20000, 5);  // one game listed 20,000 times
  main.filters.push_back({"Many", many});
  WriteMainList(main);
  Rescan();
  auto* list = Open(1.0f, 80);  // six rows of 80 in view
  ASSERT_NE(nullptr, list);
  ql::CMenuSessionState& state = ql::GetMenuSessionState();
  const uint32_t objectsBefore = state.SessionObjects.GetCount();
  list->SetFilterIndex(3);
  ASSERT_EQ(20000, list->GetGrid()->GetRowCount());
  const uint32_t band = 6 + ql::kGameRowsMadeBeyondView;
  EXPECT_EQ(3 * band, list->GetRowWindowCount()) << "rows 0 to 7";
  EXPECT_NE(nullptr, list->GetRowWindow(3 * (band - 1)));
  EXPECT_EQ(nullptr, list->GetRowWindow(3 * band));
  EXPECT_EQ(objectsBefore + 2 * band, state.SessionObjects.GetCount()) << "two actions per made row";
  EXPECT_TRUE(list->GetGrid()->HasRowDescription(0));
  EXPECT_FALSE(list->GetGrid()->HasRowDescription(int32_t(band))) << "wrapped only for made rows";

  ql::CReferralGridWindow* grid = list->GetGrid();
  for (int32_t to : {10000, 10003, 19994, 0}) {
    SCOPED_TRACE(to);
    grid->ScrollImmediately(to * 80);
    Settle();
    int32_t first = 0, last = -1;
    grid->GetRowsInView(&first, &last);
    EXPECT_EQ(std::min(to, 20000 - 6), first);
    for (int32_t r = first; r <= last; ++r) {
      ql::CJWindow* download = list->GetRowWindow(uint32_t(3 * r));
      ASSERT_NE(nullptr, download) << "row " << r << " in view has its windows";
      EXPECT_EQ(r * 80 + 22, download->GetRect().top);
    }
    EXPECT_LE(list->GetRowWindowCount(), 3u * (6 + 2 * ql::kGameRowsKeptBeyondView + 2)) << "a bounded band";
    if (first > ql::kGameRowsKeptBeyondView) {
      EXPECT_EQ(nullptr, list->GetRowWindow(3 * uint32_t(first - ql::kGameRowsKeptBeyondView - 1)))
          << "rows far behind are closed";
    }
    if (last + ql::kGameRowsKeptBeyondView + 1 < 20000) {
      EXPECT_EQ(nullptr, list->GetRowWindow(3 * uint32_t(last + ql::kGameRowsKeptBeyondView + 1)));
    }
    int32_t children = 0;
    for (ql::CJWindow* c = grid->GetFirstChild(); c; c = c->GetNextSibling()) ++children;
    EXPECT_LE(children, int32_t(3 * (6 + 2 * ql::kGameRowsKeptBeyondView + 2)) + 1) << "and gone from the grid";
  }
}

TEST_F(GameListTest, RowWindowsSitAtTheScaledOffsets) {
  struct Case {
    float scale;
    uint32_t rowHeight;
    uint32_t row;
    ql::CPoint download, moreInfo, thumbnail;
    int32_t gridRowHeight;
  };
  const Case cases[] = {
      // 530 x 0.75 = 397.5 and 22 x 0.75 = 16.5 truncate; the row top is 2 x 60.
      {0.75f, 80, 2, {397, 136}, {397, 165}, {3, 123}, 60},
      {1.0f, 80, 1, {530, 102}, {530, 140}, {4, 84}, 80},
      {0.5f, 90, 0, {265, 11}, {265, 30}, {2, 2}, 45},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    auto* list = Open(c.scale, c.rowHeight);
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(c.gridRowHeight, list->GetGrid()->GetRowHeight());
    EXPECT_EQ(ql::ScaledBy(c.scale, 640), list->GetGrid()->GetWidth());
    EXPECT_EQ(6 * c.gridRowHeight, list->GetGrid()->GetHeight()) << "the row count is taken unscaled";
    const ql::CPoint expected[] = {c.download, c.moreInfo, c.thumbnail};
    for (uint32_t w = 0; w < 3; ++w) {
      const ql::CRect& r = list->GetRowWindow(3 * c.row + w)->GetRect();
      EXPECT_EQ(expected[w].x, r.left) << "window " << w;
      EXPECT_EQ(expected[w].y, r.top) << "window " << w;
    }
    auto* download = static_cast<ql::CJButton*>(list->GetRowWindow(3 * c.row));
    EXPECT_STREQ("Try it Now - Free!", download->GetText());
    EXPECT_EQ(18, download->GetShortcutRunLength()) << "the whole text underlined";
    EXPECT_STREQ("More Info...", list->GetRowWindow(3 * c.row + 1)->GetText());
  }
}

TEST_F(GameListTest, ThumbnailsAreHalfThePictureAtTheFormScale) {
  struct Case {
    float scale;
    uint32_t row;  // filter 0: games 5, 7, 5
    int32_t width, height;
  };
  const Case cases[] = {{1.0f, 0, 50, 37}, {1.0f, 1, 20, 10}, {0.5f, 0, 25, 18}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.scale << " row " << c.row);
    auto* list = Open(c.scale);
    ASSERT_NE(nullptr, list);
    auto* thumbnail = static_cast<ql::CJImageButton*>(list->GetRowWindow(3 * c.row + 2));
    ql::CFrameInterface* image = thumbnail->GetStateImage(ql::CJImageButton::StateDefault);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(c.width, image->Width());
    EXPECT_EQ(c.height, image->Height());
    ql::CColor pixel;
    ASSERT_TRUE(image->GetPixelColor(c.width / 2, c.height / 2, &pixel));
    EXPECT_GT(pixel.Green(), 140) << "the picture's green (5-6-5 frames)";
    EXPECT_LT(pixel.Red(), 20);
  }
}

TEST_F(GameListTest, RowDescriptionKeepsAtMostTwoLines) {
  struct Case {
    const char* text;
    int32_t width;
    const char* shown;
  };
  // Ten pixels a character, four for "i", five for a space.
  const Case cases[] = {
      {"one line", 400, "one line"},
      {"aaaa bbbb", 60, "aaaa\nbbbb"},
      {"aaaa bbbb cccc", 60, "aaaa\nbbbb..."},
      {"aaaa bbbb cccc dddd", 60, "aaaa\nbbbb..."},
      {"", 60, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.shown, ql::MakeRowDescription(&font_, ql::CTextString(c.text), c.width).GetText());
  }
}

TEST_F(GameListTest, DrawnRowHasItsGroundEdgeTitleAndDescription) {
  auto* list = Open(1.0f);
  ASSERT_NE(nullptr, list);
  ql::CReferralGridWindow* grid = list->GetGrid();
  ql::CFrame frame;
  frame.Create(640, 80, 32);
  frame.FillAll(ql::CColor(1, 2, 3, 255));
  ql::COffsetClippedProxyFrame proxy(&frame);
  proxy.SetClipRect(ql::CRect{0, 0, 640, 80});
  grid->DrawCell(0, 0, &proxy, ql::CRect{0, 0, 640, 80});
  struct Probe {
    int32_t x, y;
    uint8_t red, green, blue;
  };
  const Probe probes[] = {
      {1, 1, 208, 208, 208},     // the thumbnail's ground, H x H
      {78, 40, 208, 208, 208},
      {79, 0, 0, 0, 0},          // its right edge
      {79, 79, 0, 0, 0},
      {80, 5, 255, 255, 255},    // the row beyond it
      {639, 79, 255, 255, 255},
      {100, 30, 255, 255, 255},  // left of the texts
  };
  for (const Probe& p : probes) {
    SCOPED_TRACE(testing::Message() << p.x << "," << p.y);
    ql::CColor c;
    ASSERT_TRUE(frame.GetPixelColor(p.x, p.y, &c));
    EXPECT_EQ(p.red, c.Red());
    EXPECT_EQ(p.green, c.Green());
    EXPECT_EQ(p.blue, c.Blue());
  }
  ql::CFrame past;
  past.Create(640, 80, 32);
  past.FillAll(ql::CColor(1, 2, 3, 255));
  ql::COffsetClippedProxyFrame pastProxy(&past);
  pastProxy.SetClipRect(ql::CRect{0, 0, 640, 80});
  grid->DrawCell(3, 0, &pastProxy, ql::CRect{0, 0, 640, 80});
  ql::CColor c;
  ASSERT_TRUE(past.GetPixelColor(5, 5, &c));
  EXPECT_EQ(1, c.Red()) << "a row past the list draws nothing";
}

TEST_F(GameListTest, RefillClosesThePreviousRowsAndKeepsTheirActions) {
  auto* list = Open(1.0f);
  ASSERT_NE(nullptr, list);
  ql::CMenuSessionState& state = ql::GetMenuSessionState();
  const uint32_t afterFirst = state.SessionObjects.GetCount();
  EXPECT_EQ(6u, afterFirst) << "a download action and a page action per row";
  bool deleted = false;
  // A probe child of an old row's button tells when that window is gone.
  auto* probe = new qlgui::ProbeWindow("probe", &log_);
  probe->deleted_ = &deleted;
  list->GetRowWindow(0)->AddChild(probe, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  list->SetFilterIndex(0);
  EXPECT_EQ(afterFirst + 6, state.SessionObjects.GetCount()) << "the first refill's actions stay";
  EXPECT_EQ(9u, list->GetRowWindowCount());
  Settle();
  EXPECT_TRUE(deleted) << "the previous rows' windows are gone after the update";
  int32_t children = 0;
  for (ql::CJWindow* c = list->GetGrid()->GetFirstChild(); c; c = c->GetNextSibling()) ++children;
  EXPECT_EQ(9, children);
}

TEST_F(GameListTest, MoreInfoShowsTheGamesPageAndDownloadOpensItsLink) {
  auto* list = Open(1.0f);
  ASSERT_NE(nullptr, list);
  static_cast<ql::CJButton*>(list->GetRowWindow(0))->Click();
  ASSERT_EQ(1u, OpenedUrls().size());
  EXPECT_EQ("http://p.test/r/go?to=dl&id=5", OpenedUrls()[0]);
  // "More Info..." of row 2 (game 7): the page switch closes the list while its button runs.
  static_cast<ql::CJButton*>(list->GetRowWindow(4))->Click();
  ASSERT_NE(nullptr, window_->GetCurrentPage());
  EXPECT_STREQ("Game Info", window_->GetCurrentPage()->GetControlName().GetText());
  auto* title = window_->FindControlOf<ql::CFormStaticControl>(ql::CTextString("Application Title"));
  ASSERT_NE(nullptr, title);
  EXPECT_STREQ("Seven", title->GetCurrentText().GetText());
  EXPECT_EQ(nullptr, list->GetGrid());
  Settle();
  // The thumbnail of row 3 (game 5 again) opens game 5's page.
  window_->SwitchPage("Browse");
  static_cast<ql::CJButton*>(list->GetRowWindow(8))->Click();
  EXPECT_STREQ("Five", title->GetCurrentText().GetText());
  Settle();
}

}  // namespace
}  // namespace qlref
