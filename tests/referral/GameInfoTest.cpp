// The game information page: pictures and texts from the game's record, the
// two link buttons (tags replaced before the chosen ID, so a tag's value gets
// the number too), an ID without a record, a page that lacks controls or has
// one of another class, and the two selection actions read from a form file.
#include "files/FileHandle.h"
#include "forms/actions/FormStringActions.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "gui/controls/Button.h"
#include "menu/MenuSessionState.h"
#include "menu/referral/ReferralActions.h"
#include "tests/referral/ReferralTestSupport.h"

namespace qlref {
namespace {

using qlforms::Page;
using qlforms::Static;

// The order matters: PageShowsTheGameAndItsLinks pairs this list with its expected values by
// index, so a name added or moved here has to be matched there.
const char* const kTexts[] = {"Developer Information", "Requirements", "Application Title", "Application Title2",
                              "Application Description", "Download Size", "Price"};
const char* const kPictures[] = {"Application Image", "Developer Image", "ESRB Image"};

class GameInfoTest : public ReferralTest {
 protected:
  // Builds a form with the pages "Game Info" and "Front". With pageFirst, "Front" is inserted at
  // the end and the game page leads; otherwise "Front" goes before it. The statics start with
  // "form text", so a control the session never filled cannot pass for one it set to an empty
  // text.
  void OpenInfoPage(bool pageFirst) {
    Lines children;
    for (const char* name : kTexts) children.push_back(Static(name, "form text"));
    for (const char* name : kPictures) children.push_back(PictureControl(name));
    children.push_back(ButtonControl("GameInfoDownloadButton", "Download"));
    children.push_back(ButtonControl("GameInfoWebPageButton", "Web page"));
    Lines pages = {Page("Game Info", {}, children)};
    pages.insert(pageFirst ? pages.end() : pages.begin(), Page("Front"));
    OpenForm(pages);
  }
  std::string Text(const char* name) {
    auto* control = window_->FindControlOf<ql::CFormStaticControl>(ql::CTextString(name));
    return control ? control->GetCurrentText().GetText() : "<none>";
  }
  std::string Picture(const char* name) {
    auto* control = window_->FindControlOf<ql::CFormPictureControl>(ql::CTextString(name));
    return control ? control->GetImageFileName().GetText() : "<none>";
  }
  // Clicks the page's button; the URLs opened.
  std::vector<std::string> Press(const char* name) {
    // RecordUrl appends to this one list, so it is emptied first and the copy returned holds just
    // what this click opened. Without a control or a button there is no click and the list comes
    // back empty.
    OpenedUrls().clear();
    auto* control = window_->FindControlOf<ql::CFormButtonControl>(ql::CTextString(name));
    EXPECT_NE(nullptr, control);
    if (control && control->GetButton()) control->GetButton()->Click();
    return OpenedUrls();
  }
};

TEST_F(GameInfoTest, PageShowsTheGameAndItsLinks) {
  for (bool pageOpenFirst : {true, false}) {
    SCOPED_TRACE(pageOpenFirst ? "page open" : "page opened afterwards");
    OpenInfoPage(pageOpenFirst);
    ql::GetMenuSessionState().ShowGameInformation(42);
    if (!pageOpenFirst) window_->SwitchPage("Game Info");
    // Game 42 has an empty display name in kGames, so both titles must become empty instead of
    // keeping "form text".
    const char* const expected[] = {"studio of 42", "needs of 42", "", "", "long of 42", "42 MB", "$42"};
    for (size_t i = 0; i < std::size(kTexts); ++i) EXPECT_EQ(expected[i], Text(kTexts[i])) << kTexts[i];
    EXPECT_EQ("Pic7", Picture("Application Image"));
    EXPECT_EQ("Logo42", Picture("Developer Image"));
    EXPECT_EQ("Badge42", Picture("ESRB Image"));
    EXPECT_EQ(std::vector<std::string>{"http://p.test/r/go?to=dl&id=42"}, Press("GameInfoDownloadButton"));
    // The stored link part ends in id=<%ChosenApplicationID%>&t=<%Tag%>. The tag becomes
    // v<%ChosenApplicationID%> and the number then fills both places, giving id=42&t=v42; in the
    // other order the tag's own placeholder would be left over.
    EXPECT_EQ(std::vector<std::string>{"http://p.test/r/go?to=web&id=42&t=v42"}, Press("GameInfoWebPageButton"));
    Settle();
  }
}

TEST_F(GameInfoTest, BothTitlesShowTheName) {
  OpenInfoPage(false);
  // The test makes no page switch of its own: the texts have to reach the controls of a page that
  // stands behind "Front".
  ql::GetMenuSessionState().ShowGameInformation(5);
  EXPECT_EQ("Five", Text("Application Title"));
  EXPECT_EQ("Five", Text("Application Title2"));
}

TEST_F(GameInfoTest, AnIDWithoutARecordShowsNothingAndOpensNothing) {
  OpenInfoPage(true);
  ql::CMenuSessionState& state = ql::GetMenuSessionState();
  state.ShowGameInformation(5);
  // Shows that the link works for game 5, so the empty lists below mean that it was cleared and
  // not that it was never there.
  ASSERT_EQ(1u, Press("GameInfoDownloadButton").size());
  qltest::DebugCapture debug;
  state.ShowGameInformation(404);
  for (const char* name : kTexts) EXPECT_EQ("", Text(name)) << name;
  for (const char* name : kPictures) EXPECT_EQ("", Picture(name)) << name;
  EXPECT_TRUE(Press("GameInfoDownloadButton").empty()) << "game 5's link is gone too";
  EXPECT_TRUE(Press("GameInfoWebPageButton").empty());
}

TEST_F(GameInfoTest, MissingControlsAreSkippedAndOthersOfAnotherClassNoted) {
  // "Requirements" is a button and "GameInfoDownloadButton" a static here, the reverse of the
  // classes OpenInfoPage gives them; other names, such as "Price", are absent.
  OpenForm({Page("Game Info", {},
                 {Static("Application Title", "t"), ButtonControl("Requirements", "not a static"),
                  Static("GameInfoDownloadButton", "not a button")})});
  const uint32_t before = ql::GetMenuSessionState().SessionObjects.GetCount();
  qltest::DebugCapture debug;
  ql::GetMenuSessionState().ShowGameInformation(7);
  EXPECT_EQ("Seven", Text("Application Title"));
  auto* requirements = window_->FindControlOf<ql::CFormButtonControl>(ql::CTextString("Requirements"));
  ASSERT_NE(nullptr, requirements);
  EXPECT_STREQ("not a static", requirements->GetButton()->GetText());
  EXPECT_EQ("not a button", Text("GameInfoDownloadButton"));
  EXPECT_NE(std::string::npos, debug.All().find("\"Requirements\" is a CFormButtonControl")) << debug.All();
  EXPECT_NE(std::string::npos, debug.All().find("\"GameInfoDownloadButton\" is a CFormStaticControl"));
  EXPECT_EQ(before, ql::GetMenuSessionState().SessionObjects.GetCount()) << "no link action made";
}

TEST_F(GameInfoTest, SelectionActionsFromAFormFile) {
  OpenInfoPage(true);
  struct Case {
    std::string action;
    const char* title;
  };
  const Case cases[] = {
      {Obj("CFormActionSelectCurrentGameOnGameInformationScreen", {P("ApplicationID To Display", "7")}), "Seven"},
      {Obj("CFormActionSelectCurrentGameOnGameInformationScreen", {}), ""},  // game 1: no record
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.title);
    folder_.WriteFile("action.txt", c.action);
    ql::CObject* object = ql::LoadObjectFromFile(folder_.Join("action.txt").c_str(), ql::FileOpenAsGiven, false);
    ASSERT_NE(nullptr, object);
    auto* action = static_cast<ql::CFormAction*>(object);
    ASSERT_TRUE(action->IsKindOf(ql::CFormActionSelectCurrentGameOnGameInformationScreen::GetStaticClassInfo()));
    EXPECT_EQ(c.title[0] ? 7u : 1u,
              static_cast<ql::CFormActionSelectCurrentGameOnGameInformationScreen*>(action)->m_ApplicationIDToDisplay);
    EXPECT_TRUE(action->Execute());
    // The form stays open across the cases, so the second one also has to remove the "Seven" left
    // by the first.
    EXPECT_EQ(c.title, Text("Application Title"));
    delete object;
  }
}

}  // namespace
}  // namespace qlref
