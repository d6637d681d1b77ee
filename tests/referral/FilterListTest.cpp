// The filter list: its height and the radio images' and buttons' places, which
// radio image each entry shows, a press that selects a filter in both lists,
// SelectFilter and a filter index past the list.
#include <memory>

#include "files/FileHandle.h"
#include "gui/controls/Button.h"
#include "image/Frame.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralFilterList.h"
#include "menu/referral/ReferralGameList.h"
#include "tests/referral/ReferralTestSupport.h"

namespace qlref {
namespace {

using qlforms::Page;

// Opens a form holding the filter list and the game list on one page, then checks them together:
// the filter list by the pixels it draws, the game list by its row count and filter index.
class FilterListTest : public ReferralTest {
 protected:
  // Opens a new form at the given scale and looks both controls up again, so pointers kept from an
  // earlier call must not be used after it.
  void Open(float scale = 1.0f) {
    OpenForm({Page("Browse", {}, {FilterListControl(10, 5, 25, 200), GameListControl(640, 4, 80, 220, 0)})}, scale);
    filters_ = window_->FindControlOf<ql::CFormReferralFilterListControl>(ql::CTextString("Filter List"));
    games_ = window_->FindControlOf<ql::CFormReferralApplicationListControl>(ql::CTextString("Application List"));
    ASSERT_NE(nullptr, filters_);
    ASSERT_NE(nullptr, games_);
  }
  // Which entries show the pressed radio image: "P" pressed, "N" normal.
  std::string DrawnRadios(int bits = 32) {
    // Draws the list into a frame and reads one pixel per entry, two pixels in from the radio
    // image's corner. Mostly red counts as the pressed image and mostly blue as the normal one;
    // any other colour gives "?", so a missing image fails the comparison instead of passing as
    // "N".
    ql::CRadioListWindow* list = filters_->GetRadioList();
    ql::CFrame frame;
    const ql::CPoint origin = DrawInto(list, &frame, bits);
    std::string out;
    for (uint32_t i = 0; i < list->GetEntryCount(); ++i) {
      const ql::CPoint at = list->GetRadioPosition(i);
      ql::CColor c;
      EXPECT_TRUE(frame.GetPixelColor(origin.x + at.x + 2, origin.y + at.y + 2, &c));
      // Frames are 5-6-5: the radio images' colours come back within a few steps.
      out += c.Red() > 150 && c.Blue() < 50 ? "P" : c.Blue() > 150 && c.Red() < 50 ? "N" : "?";
    }
    return out;
  }
  // Both are null until Open or a test sets them. DrawnRadios reads filters_, so it can't be
  // called before that.
  ql::CFormReferralFilterListControl* filters_ = nullptr;
  ql::CFormReferralApplicationListControl* games_ = nullptr;
};

// With a = 10, b = 5 and e = 25 from Open's filter list, the expected places follow from entry i's
// button top at a + i * e and a height of a + b + 3 * e: 10 + 5 + 75 = 90. At half scale each
// number is truncated first, so the height is 5 + 2 + 36 = 43, not 45.
TEST_F(FilterListTest, EntriesAndRadiosStandAtTheirOffsets) {
  struct Case {
    float scale;
    int32_t height;
    std::vector<int32_t> radioY, buttonY;
    int32_t radioX, buttonX;
  };
  const Case cases[] = {
      {1.0f, 90, {7, 32, 57}, {10, 35, 60}, 13, 30},
      // a = 5, b = 2, e = 12; 13 x 0.5 = 6.5 and 3 x 0.5 = 1.5 truncate.
      {0.5f, 43, {4, 16, 28}, {5, 17, 29}, 6, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    Open(c.scale);
    ql::CRadioListWindow* list = filters_->GetRadioList();
    ASSERT_NE(nullptr, list);
    EXPECT_EQ(c.height, list->GetHeight());
    ASSERT_EQ(3u, list->GetEntryCount());
    for (uint32_t i = 0; i < 3; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(c.radioX, list->GetRadioPosition(i).x);
      EXPECT_EQ(c.radioY[i], list->GetRadioPosition(i).y);
      EXPECT_EQ(c.buttonX, list->GetEntry(i)->GetRect().left);
      EXPECT_EQ(c.buttonY[i], list->GetEntry(i)->GetRect().top);
    }
    EXPECT_STREQ("All", list->GetEntry(0)->GetText());
    EXPECT_STREQ("Subfolder", list->GetEntry(2)->GetText());
  }
}

// Filter 0 is selected when the form opens. The press must reach the game list as well, whose row
// count tells the filters apart: three games for filter 0, none for filter 1 and one for filter 2.
TEST_F(FilterListTest, PressingAnEntrySelectsItsFilterInBothLists) {
  Open();
  EXPECT_EQ("PNN", DrawnRadios());
  EXPECT_EQ(3, games_->GetGrid()->GetRowCount());
  filters_->GetRadioList()->GetEntry(2)->Click();
  EXPECT_EQ(2u, filters_->GetSelectedFilter());
  EXPECT_EQ(2u, games_->GetFilterIndex());
  EXPECT_EQ(1, games_->GetGrid()->GetRowCount()) << "filter 2 has one game with a file";
  EXPECT_EQ("NNP", DrawnRadios());
  filters_->GetRadioList()->GetEntry(1)->Click();
  EXPECT_EQ("NPN", DrawnRadios());
  EXPECT_EQ(0, games_->GetGrid()->GetRowCount());
  // With no rows there is nothing to select, which the grid reports as -1.
  EXPECT_EQ(-1, games_->GetGrid()->GetSelectedRow());
}

// The radio images lie over the frame's own background (the toolkit's window
// texture, which a classic frame tiles over its whole area) and under the buttons.
TEST_F(FilterListTest, TheRadiosStandOverTheWindowTexture) {
  ql::CFrame texture;
  texture.Create(8, 8, 16);
  texture.FillAll(ql::CColor(96, 96, 96, 255));
  // Has to come before Open, so that the list finds the texture when its window is made.
  ql::SetWindowSkinFrames(&texture, nullptr, nullptr, nullptr);
  Open();
  ql::CRadioListWindow* list = filters_->GetRadioList();
  ASSERT_EQ(static_cast<ql::CFrameInterface*>(&texture), list->GetBackgroundFrame());
  EXPECT_FALSE(list->IsTransparent());
  ql::CFrame frame;
  const ql::CPoint origin = DrawInto(list, &frame, 16);  // the menu surface's depth
  ql::CColor c;
  // This point is left of the radio images (x 13) and the buttons (x 30), so only the background
  // can colour it. The margin of 4 allows for 16-bit colour, which keeps just five bits of red.
  EXPECT_TRUE(frame.GetPixelColor(origin.x + 5, origin.y + 50, &c));
  EXPECT_NEAR(96, c.Red(), 4) << "the texture is drawn";
  EXPECT_EQ("PNN", DrawnRadios(16));
  // The skin setting is shared by later tests, while the texture is a local of this one, so the
  // pointer is taken back here.
  ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(FilterListTest, SelectFilterMovesBothListsAndAnIndexPastThemPressesNothing) {
  struct Case {
    uint32_t index;
    const char* radios;
    int32_t rows;
  };
  // The cases run in order on one form. 3 is the first index past the three filters and comes
  // after a valid one, so a radio image left pressed would show. 0x80000000 would be negative if
  // read as signed and so slip past a signed upper bound check.
  const Case cases[] = {{2, "NNP", 1}, {0, "PNN", 3}, {3, "NNN", 0}, {0x80000000u, "NNN", 0}};
  Open();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    ql::GetMenuSessionState().SelectFilter(c.index);
    // An index past the list is kept as given, not clamped to the last filter.
    EXPECT_EQ(c.index, filters_->GetRadioList()->GetSelectedIndex());
    EXPECT_EQ(c.radios, DrawnRadios());
    EXPECT_EQ(c.rows, games_->GetGrid()->GetRowCount());
    EXPECT_EQ(c.rows ? 0 : -1, games_->GetGrid()->GetSelectedRow());
  }
}

TEST_F(FilterListTest, TheFilterActionFromAFormFileSelectsItsFilter) {
  Open();
  struct Case {
    std::string properties;
    uint32_t filter;
  };
  const Case cases[] = {{P("Filter Index To Select", "2"), 2}, {"", 0}};
  // Starts from filter 1, which neither case selects, so each has to change the selection. The
  // second case has no property and shows that the index defaults to 0.
  ql::GetMenuSessionState().SelectFilter(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.filter);
    folder_.WriteFile("action.txt", "CFormActionSelectCurrentFilterOnGameListScreen\r\n{\r\n" + c.properties + "}\r\n");
    std::unique_ptr<ql::CObject> object(
        ql::LoadObjectFromFile(folder_.Join("action.txt").c_str(), ql::FileOpenAsGiven, false));
    ASSERT_NE(nullptr, object);
    // The object comes from a class name in a text file, so its class is checked before the
    // static_cast below.
    ASSERT_TRUE(object->IsKindOf(ql::CFormAction::GetStaticClassInfo()));
    EXPECT_TRUE(static_cast<ql::CFormAction*>(object.get())->Execute());
    EXPECT_EQ(c.filter, filters_->GetSelectedFilter());
    EXPECT_EQ(c.filter, games_->GetFilterIndex());
  }
}

// Leaving the page destroys the list's window but not the two controls, which is why the pointers
// found at the start still serve after the page is back.
TEST_F(FilterListTest, TheSelectionOutlivesThePagesWindows) {
  OpenForm({Page("Browse", {}, {FilterListControl(10, 5, 25, 200), GameListControl(640, 4, 80, 220, 0)}),
            Page("Other")});
  auto* filters = window_->FindControlOf<ql::CFormReferralFilterListControl>(ql::CTextString("Filter List"));
  auto* games = window_->FindControlOf<ql::CFormReferralApplicationListControl>(ql::CTextString("Application List"));
  ASSERT_NE(nullptr, filters);
  ql::GetMenuSessionState().SelectFilter(2);
  window_->SwitchPage("Other");
  EXPECT_EQ(nullptr, filters->GetRadioList());
  // The two calls end on 2 again, so the page must return with the last filter stored while it had
  // no windows.
  ql::GetMenuSessionState().SelectFilter(0);  // no windows: only stored
  ql::GetMenuSessionState().SelectFilter(2);
  Settle();
  window_->SwitchPage("Browse");
  // DrawnRadios works on these members, and this test opened its form without Open.
  filters_ = filters;
  games_ = games;
  EXPECT_EQ("NNP", DrawnRadios());
  EXPECT_EQ(1, games->GetGrid()->GetRowCount());
}

// The changed list is written and rescanned before the form opens. Without entries only the a + b
// part of the height is left: 10 + 5 = 15.
TEST_F(FilterListTest, AListWithoutFiltersHasNoEntries) {
  MainList list = DefaultMainList();
  list.filters.clear();
  WriteMainList(list);
  Rescan();
  Open();
  EXPECT_EQ(0u, filters_->GetRadioList()->GetEntryCount());
  EXPECT_EQ(15, filters_->GetRadioList()->GetHeight());
  EXPECT_EQ(0, games_->GetGrid()->GetRowCount());
}

// A list declaring far more filters than it holds: entries (and windows) for
// the filters that are there only.
TEST_F(FilterListTest, ADeclaredCountFarAboveTheFiltersMakesEntriesForThoseThere) {
  std::string text = MainListText(DefaultMainList());
  // The first match is the one replaced, so the filters' count has to come before any other count
  // of 3 in the text. The 12 below is the length of this string.
  const size_t at = text.find("Item Count=3");
  ASSERT_NE(std::string::npos, at);
  text.replace(at, 12, "Item Count=100000");
  folder_.WriteFile("Resources/Main.applicationlist.txt", text);
  Rescan();
  Open();
  ASSERT_EQ(3u, filters_->GetRadioList()->GetEntryCount());
  EXPECT_STREQ("Subfolder", filters_->GetRadioList()->GetEntry(2)->GetText());
  // Counts the windows themselves, since a right entry count alone would not show extra ones. The
  // radio images add none: three entries make three children.
  uint32_t children = 0;
  for (ql::CJWindow* child = filters_->GetRadioList()->GetFirstChild(); child; child = child->GetNextSibling())
    ++children;
  EXPECT_EQ(3u, children);
}

}  // namespace
}  // namespace qlref
