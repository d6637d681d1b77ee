// The controls' windows at layout scales 1.0, 0.75 and 0.78125 with the
// fixed-metric test font (every glyph 10 pixels wide): the worked rectangles,
// and the values a page keeps while it is closed and reopened.
#include <gtest/gtest.h>

#include "forms/controls/ChoiceControls.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "gui/controls/ProgressBar.h"
#include "gui/controls/StaticText.h"
#include "gui/lists/ChoiceBox.h"
#include "gui/skins/SkinThemeList.h"
#include "tests/forms/FormsTestSupport.h"

namespace qlforms {
namespace {

using ql::CRect;
using ql::CTextString;

// Open must come first in a test: Control and Reopen work on the window it makes.
class FormControlsTest : public FormsTest {
 protected:
  // Writes the form to disk, then loads it into a new window of the given scale and size. Each
  // call replaces the form file, so a test can open one case after another.
  ql::CFormWindow* Open(const std::string& text, float scale, int32_t width = 1024, int32_t height = 768) {
    WriteDiskForm("Controls", text);
    ql::CFormWindow* w = MakeWindow(scale, width, height);
    EXPECT_TRUE(w->LoadForm("Controls", ""));
    return w;
  }
  // Finds the control by class and name. The control belongs to the form and not to the page's
  // window, so the pointer stays usable while the page is closed and after it reopens.
  template <class T>
  T* Control(const char* name) {
    return window_->FindControlOf<T>(CTextString(name));
  }
  // Needs pages named "Main" and "Other". Settle follows each switch so that the old page's
  // windows are gone before the test looks further.
  void Reopen() {
    window_->SwitchPage("Other");
    Settle();
    window_->SwitchPage("Main");
    Settle();
  }
};

TEST_F(FormControlsTest, FramePagesAtTheirScaledRectangles) {
  struct Case {
    float scale;
    Lines page;
    CRect rect;
  };
  // Size and position are scaled first, then the anchor is applied. In the first case 400x300
  // becomes 300x225 and 100,40 becomes 75,30; centring takes off 150 and 112, giving -75,-82 to
  // 225,143. Top right takes off the whole width: 100 - 400 = -300. Full Screen overrides size,
  // position and method alike and takes the window's 800x600.
  const Case cases[] = {
      {0.75f, {P("Width", "400"), P("Height", "300"), P("Control Position", "100,40"), P("Position Method", "Position Center")},
       CRect{-75, -82, 225, 143}},
      {1.0f, {P("Width", "400"), P("Height", "300"), P("Control Position", "100,40"), P("Position Method", "Position Top Right")},
       CRect{-300, 40, 100, 340}},
      {0.78125f, {P("Width", "1024"), P("Height", "768"), P("Control Position", "0,0")}, CRect{0, 0, 800, 600}},
      {0.78125f, {P("Full Screen", "1"), P("Width", "10"), P("Height", "10"), P("Control Position", "55,66"),
                  P("Position Method", "Position Center")},
       CRect{0, 0, 800, 600}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // The case's own properties are appended to these shared ones, so each case lists only what
    // affects the rectangle.
    Lines props = {P("Control Name", "Main"), P("Text", "Main")};
    props.insert(props.end(), c.page.begin(), c.page.end());
    ql::CFormWindow* w = Open(FormText({Obj("CFormFrameControl", props)}), c.scale, 800, 600);
    ql::CJWindow* page = w->GetCurrentPage()->GetWindow();
    ASSERT_NE(nullptr, page);
    const CRect r = page->GetRect();
    EXPECT_EQ(c.rect.left, r.left);
    EXPECT_EQ(c.rect.top, r.top);
    EXPECT_EQ(c.rect.right, r.right);
    EXPECT_EQ(c.rect.bottom, r.bottom);
    auto* frame = static_cast<ql::CJFrameWindow*>(page);
    EXPECT_FALSE(frame->IsMovable()) << "a page cannot be dragged";
    EXPECT_TRUE(page->GetPlaceFlags() & ql::kPlaceNoParentGrowth);
  }
}

TEST_F(FormControlsTest, ButtonsStaticsAndBarsAtThreeScales) {
  const std::string longText(30, 'w');  // 300 pixels
  const std::string form = FormText({Page(
      "Main", {P("Width", "1000"), P("Height", "700")},
      {Obj("CFormButtonControl", {P("Control Name", "Short"), P("Button Text", "ab"), P("Width", "120")}),
       Obj("CFormButtonControl", {P("Control Name", "Long"), P("Button Text", longText), P("Width", "120")}),
       Static("Wrapped", "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kkkk llll mmmm nnnn",
              {P("Wrap Width", "200"), P("Control Position", "10,20")}),
       Static("OneLine", "abc", {P("Wrap Width", "200")}),
       Obj("CFormProgressBarControl", {P("Control Name", "Bar"), P("Width", "200"), P("Height", "16"),
                                       P("Control Position", "101,50")})})});
  // The form text stays the same while the window's scale changes, so the sizes in it are unscaled
  // layout units.
  for (float scale : {1.0f, 0.75f, 0.78125f}) {
    SCOPED_TRACE(scale);
    Open(form, scale);
    ql::CJWindow* shortButton = Control<ql::CFormButtonControl>("Short")->GetWindow();
    // "ab" is only 20 pixels wide, so the Width property decides: 120 at scale 1.0 and 90 at 0.75.
    EXPECT_EQ(ql::ScaledBy(scale, 120), shortButton->GetWidth()) << "at least the scaled Width";
    ql::CJWindow* longButton = Control<ql::CFormButtonControl>("Long")->GetWindow();
    // The text takes 300 pixels at each scale while the scaled Width is at most 120, so here the
    // text decides.
    EXPECT_GE(longButton->GetWidth(), 300) << "never narrower than its text";
    ql::CJWindow* wrapped = Control<ql::CFormStaticControl>("Wrapped")->GetWindow();
    // The text is 69 characters, or 690 pixels, and cannot fit the wrap width on one line at any
    // of these scales.
    EXPECT_LE(wrapped->GetWidth(), ql::ScaledBy(scale, 200));
    EXPECT_GE(wrapped->GetHeight(), 24) << "more than one line";
    EXPECT_EQ(ql::ScaledBy(scale, 10), wrapped->GetRect().left);
    EXPECT_EQ(ql::ScaledBy(scale, 20), wrapped->GetRect().top);
    // "abc" takes 30 pixels and fits even the narrowest wrap width, 150 at scale 0.75, so no line
    // break may be put into it.
    EXPECT_EQ(std::string::npos, std::string(Control<ql::CFormStaticControl>("OneLine")->GetWindow()->GetText()).find('\n'));
    ql::CJWindow* bar = Control<ql::CFormProgressBarControl>("Bar")->GetWindow();
    EXPECT_EQ(ql::ScaledBy(scale, 200), bar->GetWidth());
    EXPECT_EQ(ql::ScaledBy(scale, 16), bar->GetHeight());
    // 101 does not scale evenly: at 0.75 it gives 75.75, so the bar's position also depends on how
    // the fraction is dropped.
    EXPECT_EQ(ql::ScaledBy(scale, 101), bar->GetRect().left);
  }
}

TEST_F(FormControlsTest, ValuesSurviveClosingAndReopeningThePage) {
  Lines entries;
  for (const char* e : {"A", "B", "C"}) entries.push_back(Obj("CFormChoiceBoxSelection", {P("Selection", e)}));
  // The array is written out by hand, so Array Count must agree with the three entries added in
  // the loop.
  std::string choice = "CFormChoiceBoxControl\r\n{\r\nControl Name=Pick\r\nChoice List=Array\r\n{\r\nArray Count=3\r\n";
  for (const std::string& e : entries) choice += "Array Item=" + e;
  choice += "}\r\nDefault Selection=2\r\n}\r\n";
  Open(FormText({Page("Main", {P("Width", "600"), P("Height", "400")},
                      {Edit("Typed", "x"), Edit("Path", "C:\\\\new"), CheckBox("Tick", "Yes", "No", true), choice,
                       Obj("CFormProgressBarControl", {P("Control Name", "Bar"), P("Width", "100"), P("Height", "10")}),
                       Static("Label", "a\\nb")}),
                 Page("Other")}),
       1.0f);
  // These pointers are fetched once and used across the page change below; only the windows behind
  // the controls are destroyed and made again.
  auto* typed = Control<ql::CFormEditControl>("Typed");
  auto* path = Control<ql::CFormEditControl>("Path");
  auto* tick = Control<ql::CFormCheckBoxControl>("Tick");
  auto* pick = Control<ql::CFormChoiceBoxControl>("Pick");
  auto* bar = Control<ql::CFormProgressBarControl>("Bar");
  EXPECT_STREQ("C:\\\new", path->GetText().GetText()) << "two backslashes and n: a backslash and a line feed";
  // Selections count from zero, so 2 is the third entry.
  EXPECT_EQ(2, pick->GetSelection()) << "the default: C";
  EXPECT_STREQ("C", pick->GetChoiceBox()->GetSelectedText().GetText());
  EXPECT_STREQ("a\nb", Control<ql::CFormStaticControl>("Label")->GetWindow()->GetText());

  // The changes go through the windows, as a user's would, so the test also covers the controls
  // picking the values up from them.
  typed->GetEditBox()->SetText("abc");
  path->GetEditBox()->SetText("D:\\new");  // typed: never read as an escape
  tick->GetCheckBox()->Click();
  EXPECT_FALSE(tick->GetState()) << "the click is recorded at once";
  EXPECT_STREQ("No", tick->GetCheckBox()->GetText());
  pick->GetChoiceBox()->SelectItem(1, false);
  bar->Reset();
  for (int i = 0; i < 5; ++i) bar->Tick();

  window_->SwitchPage("Other");
  Settle();
  // The window is gone at this point, so the values below can only come from what the controls
  // themselves kept.
  EXPECT_EQ(nullptr, typed->GetWindow());
  EXPECT_STREQ("abc", typed->GetText().GetText()) << "kept while closed";
  EXPECT_EQ(1, pick->GetSelection());
  window_->SwitchPage("Main");
  Settle();
  // This is a new edit box, filled from the kept text. The path beside it must come back
  // unchanged: an escape pass on reopening would turn "\n" in it into a line feed.
  EXPECT_STREQ("abc", typed->GetEditBox()->GetText());
  EXPECT_STREQ("D:\\new", path->GetEditBox()->GetText());
  EXPECT_FALSE(tick->GetState());
  EXPECT_EQ(0, tick->GetCheckBox()->IsChecked());
  EXPECT_STREQ("B", pick->GetChoiceBox()->GetSelectedText().GetText());
  EXPECT_EQ(5, bar->GetProgressCount());
  // The count is checked twice: in the control, and in the new bar window that has to be set from
  // it.
  EXPECT_EQ(5, static_cast<ql::CJProgressBar*>(bar->GetWindow())->GetValueInt());
}

TEST_F(FormControlsTest, ButtonActionsAtRunTimeAndAfterReopening) {
  Open(FormText({Page("Main", {}, {Obj("CFormButtonControl", {P("Control Name", "B"), P("Button Text", "B"),
                                                               PObj("Action", Record("property"))})}),
                 Page("Other")}),
       1.0f);
  auto* button = Control<ql::CFormButtonControl>("B");
  // The second form is only a source for an action object and is never shown. It owns the action,
  // so it has to stay alive until the clicks are done.
  std::unique_ptr<ql::CForm> other = ReadForm(FormText({Page("X", {PObj("Enter Action", Record("replacement"))})}));
  ql::CFormAction* replacement = static_cast<ql::CFormFrameControl*>(other->GetControl(0))->GetEnterAction();
  // An action set at run time takes the place of the one in the form file, but only until the page
  // closes.
  button->SetAction(replacement);
  button->GetButton()->Click();
  Reopen();
  // The button is asked for again because reopening the page made a new one; this click runs the
  // action from the form file.
  button->GetButton()->Click();
  EXPECT_EQ((std::vector<std::string>{"replacement", "property"}), RecordLog());
}

TEST_F(FormControlsTest, AChoiceDefaultPastTheEntriesShowsNone) {
  std::string choice = "CFormChoiceBoxControl\r\n{\r\nControl Name=Pick\r\nChoice List=Array\r\n{\r\nArray Count=1\r\n"
                       "Array Item=CFormChoiceBoxSelection\r\n{\r\nSelection=Only\r\n}\r\n}\r\nDefault Selection=5\r\n}\r\n";
  Open(FormText({Page("Main", {}, {choice})}), 1.0f);
  // With one entry the only valid index is 0. A default of 5 is dropped rather than moved to the
  // nearest entry, and -1 means nothing is selected.
  EXPECT_EQ(-1, Control<ql::CFormChoiceBoxControl>("Pick")->GetSelection());
}

// A control naming a skin whose file cannot be read keeps the theme its
// parent passes down (here the page's skin), not the toolkit's default.
TEST_F(FormControlsTest, AnUnreadableSkinLeavesTheParentsThemeInForce) {
  folder_.WriteFile("Resources/Skin Themes/Page.JWindowSkin", "CJWindowClassicTheme\r\n{\r\n}\r\n");
  // The file exists but its text holds a font and not a theme, so looking the skin up yields null.
  folder_.WriteFile("Resources/Skin Themes/Unreadable.JWindowSkin", "CFont\r\n{\r\n}\r\n");
  ql::GetSkinThemeList().SetSource("Skin Themes", "Resources", 0);
  Open(FormText({Page("Main", {P("Theme To Use", "Page")},
                      {Static("Own", "own", {P("Theme To Use", "Unreadable")}), Static("Inherited", "inherited")})}),
       1.0f);
  ql::CSkinTheme* page = ql::GetSkinThemeList().FindThemeOrDie("Page");
  ASSERT_NE(nullptr, page);
  // If the page's theme were the toolkit's default, the comparison below could not tell
  // inheritance from falling back.
  ASSERT_NE(ql::GetDefaultTheme(), page);
  ASSERT_EQ(nullptr, ql::GetSkinThemeList().FindThemeOrDie("Unreadable"));
  // "Own" names the unreadable skin and "Inherited" names none; both must end up with the page's
  // theme.
  for (const char* name : {"Own", "Inherited"}) {
    SCOPED_TRACE(name);
    ql::CJWindow* window = Control<ql::CFormStaticControl>(name)->GetWindow();
    ASSERT_NE(nullptr, window);
    EXPECT_EQ(page, window->GetTheme());
  }
  // The form's windows point at themes from the list, so they are destroyed before the list gets
  // another source. The list is shared, and later tests must not find this test's skins in it.
  window_.reset();
  ql::GetSkinThemeList().SetSource("Skin Themes", "Resources/-none", 0);
}

}  // namespace
}  // namespace qlforms
