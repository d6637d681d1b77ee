// The front page's wiring: images "<id>L" and page actions for the featured
// and other games, "n. &Name&" texts for the top games (repeating lists,
// "<NAME MISSING>"), missing controls and ones of another class, wiring twice,
// empty lists, and a session that ends inside the press of a wired button.
#include <cstring>

#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "image/FrameLibrary.h"
#include "menu/referral/FrontPageActions.h"
#include "menu/MenuSessionState.h"
#include "tests/referral/ReferralTestSupport.h"

namespace qlref {
namespace {

using qlforms::Page;
using qlforms::Record;
using qlforms::Static;

class FrontPageTest : public ReferralTest {
 protected:
  // Featured image and button, other games 1 to 3 (4 and 5 missing), top
  // games 1 to 4 and 10, and a static named like top game 5.
  void OpenFront(const Lines& gameInfoExtra = {}) {
    Lines children = {ImageButtonControl("FeaturedApplicationImageButton", "9L"),
                      ButtonControl("FeaturedApplicationMoreInfoButton", "More")};
    for (int i = 1; i <= 3; ++i) children.push_back(ImageButtonControl("OtherGame" + std::to_string(i) + "ImageButton", "9L"));
    for (int i : {1, 2, 3, 4, 10}) children.push_back(ButtonControl("TopGame" + std::to_string(i) + "Button", "Top"));
    children.push_back(Static("TopGame5Button", "a static"));
    OpenForm({Page("Front", {}, children), Page("Game Info", gameInfoExtra, {Static("Application Title", "")})});
  }
  ql::CFormButtonControl* Button(const std::string& name) {
    return window_->FindControlOf<ql::CFormButtonControl>(ql::CTextString(name.c_str()));
  }
  ql::CFormImageButtonControl* Image(const std::string& name) {
    return window_->FindControlOf<ql::CFormImageButtonControl>(ql::CTextString(name.c_str()));
  }
  std::string ShownTitle() {
    auto* title = window_->FindControlOf<ql::CFormStaticControl>(ql::CTextString("Application Title"));
    return title ? title->GetCurrentText().GetText() : "<none>";
  }
  bool Wire() {
    ql::CFormActionDoFrontPageCustomization action;
    return action.Execute();
  }
};

TEST_F(FrontPageTest, ButtonsGetTheirGamesTextsAndImages) {
  OpenFront();
  qltest::DebugCapture debug;
  ASSERT_TRUE(Wire());
  struct TopCase {
    int button;
    const char* text;
  };
  // Top list 5, 404 (no file), 42 (empty name), repeating.
  // The name is the text's underlined run ("n. &Name&").
  const TopCase tops[] = {{1, "1. Five"}, {2, "2. <NAME MISSING>"}, {3, "3. <NAME MISSING>"}, {4, "4. Five"},
                          {10, "10. Five"}};
  for (const TopCase& c : tops) {
    SCOPED_TRACE(c.button);
    auto* button = Button("TopGame" + std::to_string(c.button) + "Button");
    ASSERT_NE(nullptr, button);
    EXPECT_STREQ(c.text, button->GetButton()->GetText());
    const int32_t dot = c.button < 10 ? 3 : 4;
    EXPECT_EQ(dot, button->GetButton()->GetShortcutIndex());
    EXPECT_EQ(int32_t(strlen(c.text)) - dot, button->GetButton()->GetShortcutRunLength());
  }
  EXPECT_STREQ("More", Button("FeaturedApplicationMoreInfoButton")->GetButton()->GetText()) << "text unchanged";
  EXPECT_NE(std::string::npos, debug.All().find("\"TopGame5Button\" is a CFormStaticControl")) << debug.All();
  // One page action per wired control: featured two, others three, tops five.
  EXPECT_EQ(10u, ql::GetMenuSessionState().SessionObjects.GetCount());

  struct PressCase {
    std::string control;
    bool image;
    const char* title;
  };
  const PressCase presses[] = {
      {"FeaturedApplicationImageButton", true, "Seven"}, {"FeaturedApplicationMoreInfoButton", false, "Seven"},
      {"OtherGame1ImageButton", true, "Seven"},          {"OtherGame2ImageButton", true, "Five"},
      {"OtherGame3ImageButton", true, "Seven"},          {"TopGame3Button", false, ""},
      {"TopGame10Button", false, "Five"},
  };
  for (const PressCase& c : presses) {
    SCOPED_TRACE(c.control);
    // Wiring lasts while the page's windows do: a form runs it as the page's
    // Enter action.
    window_->SwitchPage("Front");
    Settle();
    ASSERT_TRUE(Wire());
    ql::CJButton* button = c.image ? static_cast<ql::CJButton*>(Image(c.control)->GetWindow())
                                   : Button(c.control)->GetButton();
    ASSERT_NE(nullptr, button);
    if (c.image) {
      // The game's "<id>L" in place of the form's "9L".
      ql::CFrameInterface* shown = static_cast<ql::CJImageButton*>(button)->GetStateImage(ql::CJImageButton::StateDefault);
      EXPECT_EQ(ql::g_FrameLibrary.FindFrame(c.title[0] == 'S' ? "7L" : "5L"), shown);
      EXPECT_NE(nullptr, shown);
    }
    button->Click();
    ASSERT_NE(nullptr, window_->GetCurrentPage());
    EXPECT_STREQ("Game Info", window_->GetCurrentPage()->GetControlName().GetText());
    EXPECT_EQ(c.title, ShownTitle());
  }
}

TEST_F(FrontPageTest, WiringTwiceAddsNewActionsThatStillWork) {
  OpenFront();
  ASSERT_TRUE(Wire());
  ASSERT_TRUE(Wire());
  EXPECT_EQ(20u, ql::GetMenuSessionState().SessionObjects.GetCount()) << "the first wiring's actions stay too";
  EXPECT_STREQ("4. Five", Button("TopGame4Button")->GetButton()->GetText());
  Button("TopGame1Button")->GetButton()->Click();
  EXPECT_EQ("Five", ShownTitle());
}

TEST_F(FrontPageTest, EmptyListsLeaveTheirButtonsAsTheFormMadeThem) {
  MainList list = DefaultMainList();
  list.top.clear();
  list.other.clear();
  WriteMainList(list);
  Rescan();
  OpenFront();
  {
    // No "0L" is looked up (it would be a fatal missing frame).
    qltest::FatalCapture fatal;
    try {
      ASSERT_TRUE(Wire());
    } catch (const qltest::FatalError& e) {
      FAIL() << e.caption << ": " << e.text;
    }
  }
  EXPECT_EQ(2u, ql::GetMenuSessionState().SessionObjects.GetCount()) << "only the featured game's two";
  EXPECT_STREQ("Top", Button("TopGame1Button")->GetButton()->GetText());
  Button("TopGame1Button")->GetButton()->Click();
  EXPECT_STREQ("Front", window_->GetCurrentPage()->GetControlName().GetText()) << "no page action";
}

TEST_F(FrontPageTest, ASessionEndingInsideAWiredPressFreesItsObjectsAfterThePress) {
  // The information page's Enter action ends the session while the wired
  // button's page action (one of the session's objects) is running.
  OpenFront({qlforms::PObj("Enter Action", Record("end"))});
  qlforms::Hooks()["end"] = [] { ql::GetMenuSessionState().EndMenuSession(); };
  ASSERT_TRUE(Wire());
  ql::CMenuSessionState& state = ql::GetMenuSessionState();
  state.Active = true;
  ql::CJButton* button = Button("TopGame1Button")->GetButton();
  ASSERT_NE(nullptr, button);
  const ql::CRect& r = button->GetAbsoluteRect();
  const ql::CPoint inside{r.left + 2, r.top + 2};
  ASSERT_TRUE(window_->MouseDown(0, inside));
  window_->MouseUp(0, inside);
  EXPECT_EQ(std::vector<std::string>{"end"}, qlforms::RecordLog());
  EXPECT_FALSE(state.Active);
  EXPECT_EQ(10u, state.SessionObjects.GetCount()) << "kept while the press ran";
  state.ReleaseEndedSessionObjects();  // as the frame does after its update
  EXPECT_EQ(0u, state.SessionObjects.GetCount());
  // The closing pages take no more presses in the same frame.
  ASSERT_EQ(nullptr, window_->GetCurrentPage());
  window_->MouseDown(0, inside);
  window_->MouseUp(0, inside);
  EXPECT_EQ(std::vector<std::string>{"end"}, qlforms::RecordLog());
  ASSERT_TRUE(window_->IsClosingLater());
  Settle();
  (void)window_.release();  // the form window closed itself
}

}  // namespace
}  // namespace qlref
