// The catalogue menu in running sessions, frame by frame through the exports:
// every referral session starts on filter 0, and a session that ends in the
// frame of a press on a front-page button wired to a game (its page switch
// ends the session while the wired action runs) or between such a press and
// its release leaves nothing that runs or holds one of its objects (the
// sanitizer build catches a use of them after they are deleted).
#include <string>

#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "gui/controls/Button.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralFilterList.h"
#include "menu/WindowMessageIds.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

// A referral layout: a front page wired on entry (two buttons), a game page
// whose Enter action, when asked for, returns to the game, and a browse page
// with the filter list (never opened here: its radio images are not in the
// sample package).
std::string Layout(bool infoPageEndsTheSession) {
  const std::string endAction =
      infoPageEndsTheSession ? "\tEnter Action=CFormActionReturnToGame\r\n\t{\r\n\t}\r\n" : std::string();
  return "CForm\r\n{\r\nFields=Array\r\n{\r\nItem Count=3\r\n"
         "Field=CFormFrameControl\r\n{\r\nControl Name=Front\r\nWidth=1024\r\nHeight=768\r\nFull Screen=1\r\n"
         "Enter Action=CFormActionDoFrontPageCustomization\r\n{\r\n}\r\n"
         "Child Controls=Array\r\n{\r\nItem Count=2\r\n"
         "Child Control=CFormButtonControl\r\n{\r\nControl Name=FeaturedApplicationMoreInfoButton\r\n"
         "Control Position=100,100\r\nButton Text=Featured\r\n}\r\n"
         "Child Control=CFormButtonControl\r\n{\r\nControl Name=TopGame1Button\r\n"
         "Control Position=100,200\r\nButton Text=Top\r\n}\r\n"
         "}\r\n}\r\n"
         "Field=CFormFrameControl\r\n{\r\nControl Name=Game Info\r\nWidth=1024\r\nHeight=768\r\n" +
         endAction + "}\r\n"
         "Field=CFormFrameControl\r\n{\r\nControl Name=Browse\r\nChild Controls=Array\r\n{\r\nItem Count=1\r\n"
         "Child Control=CFormReferralFilterListControl\r\n{\r\nControl Name=Filter List\r\n}\r\n}\r\n}\r\n"
         "}\r\n}\r\n";
}

class ReferralSessionTest : public MenuSessionTest {
 protected:
  void AdjustLudoraMembers(Members& members) override {
    for (auto& [name, data] : members)
      if (name == "Resources/Forms/QLReferralLayout.guiform.txt") data = Layout(infoPageEndsTheSession_);
  }
  bool UsesSampleLayouts() const override { return true; }
  // The centre of a front-page button, in client coordinates (scale 1, no offsets).
  void ButtonCentre(const char* name, int32_t* x, int32_t* y) {
    auto* control = ql::GetCurrentFormWindow()->FindControlOf<ql::CFormButtonControl>(ql::CTextString(name));
    ASSERT_NE(nullptr, control);
    ASSERT_NE(nullptr, control->GetButton());
    const ql::CRect& r = control->GetButton()->GetAbsoluteRect();
    *x = (r.left + r.right) / 2;
    *y = (r.top + r.bottom) / 2;
  }
  bool infoPageEndsTheSession_ = false;
};

// The same layout whose game page ends the session.
class ReferralSessionEndingTest : public ReferralSessionTest {
 protected:
  ReferralSessionEndingTest() { infoPageEndsTheSession_ = true; }
};

TEST_F(ReferralSessionEndingTest, ASessionEndingInsideAWiredPressEndsCleanly) {
  ASSERT_EQ(0, Enter(1, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 0, false);
  Frame(buffer, 0);
  ql::CMenuSessionState& state = ql::GetMenuSessionState();
  EXPECT_EQ(2u, state.SessionObjects.GetCount()) << "the page's Enter action wired two buttons";
  int32_t x = 0, y = 0;
  ButtonCentre("TopGame1Button", &x, &y);
  MoveMouse(x, y);
  Frame(buffer, 1);
  Send(ql::kWmLButtonDown, 1, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  Frame(buffer, 1);
  EXPECT_FALSE(qldll_IsTheMenuSessionComplete());
  Send(ql::kWmLButtonUp, 0, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  Frame(buffer, 1);  // the press runs the wired action, whose page switch ends the session
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  EXPECT_EQ(0u, state.SessionObjects.GetCount()) << "deleted after the frame's update";
  Frame(buffer, 1);
}

TEST_F(ReferralSessionTest, APressReleasedAfterTheSessionEndedRunsNothing) {
  ASSERT_EQ(0, Enter(1, 1024, 768));
  TestGameBuffer buffer(1024, 768, 4, 0, false);
  Frame(buffer, 0);
  int32_t x = 0, y = 0;
  ButtonCentre("TopGame1Button", &x, &y);
  MoveMouse(x, y);
  Frame(buffer, 1);
  Send(ql::kWmLButtonDown, 1, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  Frame(buffer, 1);  // pressed
  Send(ql::kWmClose);  // the session ends between the press and its release
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  EXPECT_EQ(0u, ql::GetMenuSessionState().SessionObjects.GetCount());
  // The next session at the same size keeps the screen, where the old form
  // window waits to close under the new one.
  ASSERT_EQ(0, Enter(1, 1024, 768));
  Send(ql::kWmLButtonUp, 0, intptr_t(uint32_t(x) | uint32_t(y) << 16));
  Frame(buffer, 0);
  ql::CFormWindow* form = ql::GetCurrentFormWindow();
  ASSERT_NE(nullptr, form);
  ASSERT_NE(nullptr, form->GetCurrentPage());
  EXPECT_STREQ("Front", form->GetCurrentPage()->GetControlName().GetText()) << "no page action ran";
  EXPECT_FALSE(qldll_IsTheMenuSessionComplete());
  EXPECT_EQ(2u, ql::GetMenuSessionState().SessionObjects.GetCount()) << "only the new session's wiring";
}

TEST_F(ReferralSessionTest, EveryReferralSessionStartsOnTheFirstFilter) {
  auto filterList = [] {
    return ql::GetCurrentFormWindow()->FindControlOf<ql::CFormReferralFilterListControl>(ql::CTextString("Filter List"));
  };
  ASSERT_EQ(0, Enter(1, 1024, 768));
  ASSERT_NE(nullptr, filterList());
  ql::GetMenuSessionState().SelectFilter(2);
  EXPECT_EQ(2u, filterList()->GetSelectedFilter());
  ql::GetMenuSessionState().EndMenuSession();
  ASSERT_TRUE(qldll_IsTheMenuSessionComplete());
  // The form and its controls are the collection's: the selection would stay.
  ASSERT_EQ(0, Enter(1, 1024, 768));
  EXPECT_EQ(0u, filterList()->GetSelectedFilter());
}

}  // namespace
}  // namespace qlmenu
