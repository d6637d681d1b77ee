// The standard actions over a loaded form: empty, unknown and wrong-class
// control names, validation order and "%c", the form-string bytes, typed text
// kept out of every log, and links through the launcher hook.
#include <gtest/gtest.h>

#include "forms/actions/FormStringActions.h"
#include "forms/actions/PageActions.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "platform/Platform.h"
#include "tests/forms/FormsTestSupport.h"

namespace qlforms {
namespace {

using ql::CTextString;

// The launcher hook is a plain function pointer with no room for a context object, so the
// addresses it receives are collected in this global. SetUp empties it before each test.
std::vector<std::string> g_Launched;
// Answers true, as though a browser had opened, while nothing leaves the test process.
bool RecordLaunch(const char* url) {
  g_Launched.push_back(url);
  return true;
}

// Loads a two-page form before each test. Run executes an action from its property text; Type
// fills in an edit control, and Form and Warn read back what the action left behind.
class FormActionsTest : public FormsTest {
 protected:
  void SetUp() override {
    FormsTest::SetUp();
    g_Launched.clear();
    // The hook goes in before LoadForm because the first page's Enter action launches a link while
    // the form loads. The old hook is kept so that TearDown can put it back.
    previousLauncher_ = qlp::SetOpenUrlHook(&RecordLaunch);
    // The Enter action is a link on its own, the Exit action wraps a link in a combining action,
    // and both carry the <%ID%> tag. Warn holds the "%c" that validation replaces, and News starts
    // unticked.
    WriteDiskForm("Order", FormText({Page(
        "Order", {PObj("Enter Action", Obj("CFormActionLaunchWebBrowser", {P("URL", "https://example.invalid/<%ID%>")})),
                  PObj("Exit Action", Obj("CMultipleActionsFormAction",
                                          {PArr("Action", "Action", {Obj("CFormActionLaunchWebBrowser",
                                                                         {P("URL", "http://a.invalid/<%ID%>")})})}))},
        {Static("Warn", "bad \"%c\" here"), Edit("Qty", "1"), Edit("Mail", ""), Edit("Name", "Ann"),
         CheckBox("News", "yes", "no", false), Static("Plain", "p")}),
        Page("Other", {}, {Edit("Far", "far text")})}));
    window_ = std::make_unique<ql::CFormWindow>(nullptr, 1024, 768, 1.0f);
    // Must be registered before LoadForm, which already runs the link holding the tag. The space
    // in the value shows up as %20 in the launched address.
    window_->AddTextSubstitution(CTextString("<%ID%>"), CTextString("3101 x"));
    // A fatal failure here makes gtest skip the test body, so no test runs against a window
    // without its form; TearDown still runs.
    ASSERT_TRUE(window_->LoadForm("Order", ""));
  }
  void TearDown() override {
    // The hook outlives the fixture. Left in place, it would keep recording into g_Launched during
    // later tests of the same process.
    qlp::SetOpenUrlHook(previousLauncher_);
    FormsTest::TearDown();
  }
  // An action read from its text and run.
  bool Run(const std::string& text) {
    ql::CReadLimits limits;
    // The reader is asked for a CFormAction, which is abstract, while the texts name classes
    // derived from it; this flag lets those through.
    limits.allowDerivedClasses = true;
    ql::EReadResult result;
    std::unique_ptr<ql::CObject> object(ql::ReadUntrustedObjectFromMemory(
        text.data(), uint32_t(text.size()), ql::CFormAction::GetStaticClassInfo(), limits, &result));
    // A text that cannot be read fails the test here. Otherwise the false returned below would
    // look like an action answering false, and an EXPECT_FALSE around Run would pass for the wrong
    // reason.
    EXPECT_NE(nullptr, object) << text;
    return object && static_cast<ql::CFormAction*>(object.get())->Execute();
  }
  // Writes into the edit box window rather than into the control, so it works only while the
  // control's page is open. A failed assert leaves just this helper; the calling test goes on.
  void Type(const char* name, const char* text) {
    auto* edit = window_->FindControlOf<ql::CFormEditControl>(CTextString(name));
    ASSERT_NE(nullptr, edit);
    ASSERT_NE(nullptr, edit->GetEditBox()) << "its page is open";
    edit->GetEditBox()->SetText(text);  // as typing leaves it
  }
  std::string Form() const { return window_->GetFormString().GetText(); }
  std::string Warn() const {
    return window_->FindControlOf<ql::CFormStaticControl>(CTextString("Warn"))->GetCurrentText().GetText();
  }

  qlp::OpenUrlHook previousLauncher_ = nullptr;
};

// Fills each of the five outcome slots with a recording action named after its slot, so RecordLog
// tells which outcome the validation chose. The only rules set are those passed in extra.
std::string Validate(const std::string& control, const Lines& extra) {
  Lines p = {P("Name Of Form Edit Control", control)};
  p.insert(p.end(), extra.begin(), extra.end());
  for (const char* slot : {"Empty Action", "Too Short Action", "Too Long Action", "Illegal Character Action",
                           "Missing Character Action"})
    p.push_back(PObj(slot, Record(slot)));
  return Obj("CFormActionValidateFormEditControlGeneral", p);
}

TEST_F(FormActionsTest, ControlNamesEmptyUnknownAndOfAnotherClass) {
  struct Case {
    const char* className;
    const char* property;
  };
  // Pairs each action class with the property that names its control. Seven classes with three
  // names each, less the two pairs skipped below, make 19 runs.
  const Case cases[] = {{"CFormActionSetTextInFormStaticControl", "Name Of Form Static Control"},
                        {"CFormActionRestoreDefaultTextInFormStaticControl", "Name Of Form Static Control"},
                        {"CFormActionClearFormEditControl", "Name Of Form Edit Control"},
                        {"CFormActionSetFormCheckBoxControlState", "Name Of Form Check Box Control"},
                        {"CFormActionGetFormCheckBoxControlState", "Name Of Form Check Box Control"},
                        {"CFormActionValidateFormEditControlGeneral", "Name Of Form Edit Control"},
                        {"CFormActionAppendFormStringFromEditControl", "Name Of Form Edit Control"}};
  for (const Case& c : cases) {
    for (const char* name : {"", "Nobody", "Warn"}) {
      // Warn is a static control, so for the two static text actions it is a valid target: they
      // would succeed, and one of them would change the text checked below.
      if (std::string(name) == "Warn" && std::string(c.property) == "Name Of Form Static Control") continue;
      SCOPED_TRACE(std::string(c.className) + " '" + name + "'");
      EXPECT_FALSE(Run(Obj(c.className, {P(c.property, name)})));
    }
  }
  EXPECT_FALSE(Run(Obj("CFormActionSetTextInFormStaticControl", {P("Name Of Form Static Control", "Qty")})))
      << "an edit control is no static text";
  EXPECT_EQ("bad \"%c\" here", Warn());
  EXPECT_FALSE(Run(Obj("CFormActionSwitchPage", {})));
  // The answer tells whether a page name was given, not whether such a page exists: no name is
  // false, an unknown name is true.
  EXPECT_TRUE(Run(Obj("CFormActionSwitchPage", {P("Page To Switch To", "nobody")})));
  EXPECT_TRUE(Run(Obj("CFormActionBackToPreviousPage", {})));
  EXPECT_FALSE(Run(Obj("CFormActionLoadNewForm", {})));
  EXPECT_FALSE(Run(Obj("CFormActionAppendFormStringFromEditControl", {P("Name Of Form Edit Control", "")})));
  EXPECT_EQ("", Form()) << "nothing appended";
}

TEST_F(FormActionsTest, TextEditAndCheckBoxActions) {
  // The control is called "Plain", so this also shows that names match without regard to letter
  // case. <%ID%> has a registered replacement, yet this action leaves the tag alone.
  EXPECT_TRUE(Run(Obj("CFormActionSetTextInFormStaticControl",
                      {P("Name Of Form Static Control", "plain"), P("Text", "shows <%ID%> as written")})));
  auto* plain = window_->FindControlOf<ql::CFormStaticControl>(CTextString("Plain"));
  EXPECT_STREQ("shows <%ID%> as written", plain->GetCurrentText().GetText());
  EXPECT_TRUE(Run(Obj("CFormActionRestoreDefaultTextInFormStaticControl", {P("Name Of Form Static Control", "Plain")})));
  EXPECT_STREQ("p", plain->GetCurrentText().GetText());
  Type("Name", "typed");
  EXPECT_TRUE(Run(Obj("CFormActionClearFormEditControl", {P("Name Of Form Edit Control", "Name")})));
  EXPECT_STREQ("", window_->FindControlOf<ql::CFormEditControl>(CTextString("Name"))->GetText().GetText());
  // This action reports the box's state as its own answer, so one text can be run again after each
  // change to read the state.
  const std::string get = Obj("CFormActionGetFormCheckBoxControlState", {P("Name Of Form Check Box Control", "News")});
  EXPECT_FALSE(Run(get));
  // True here means that the box was found and set; it would not tell which state was set, hence
  // the second read.
  EXPECT_TRUE(Run(Obj("CFormActionSetFormCheckBoxControlState",
                      {P("Name Of Form Check Box Control", "News"), P("New State", "1")})));
  EXPECT_TRUE(Run(get));
  auto* news = window_->FindControlOf<ql::CFormCheckBoxControl>(CTextString("News"));
  // The caption follows the state: "yes" while ticked, "no" while not, whether an action or a
  // click changed it.
  EXPECT_STREQ("yes", news->GetCheckBox()->GetText());
  news->GetCheckBox()->Click();  // the user unticks it
  EXPECT_FALSE(Run(get));
  EXPECT_STREQ("no", news->GetCheckBox()->GetText());
}

TEST_F(FormActionsTest, ValidationOrderAndWarnings) {
  struct Case {
    const char* label;
    const char* text;
    Lines rules;
    bool passes;
    std::vector<std::string> ran;
  };
  const std::string digits = "0123456789";
  // Length is checked before characters, and the first failed rule alone picks the action. "abcd"
  // with maximum 3 and digits only breaks two rules, yet only "Too Long Action" runs. An empty
  // text passes a list of legal characters, since it holds none that are illegal, but fails a list
  // of required ones.
  const Case cases[] = {
      {"empty, minimum 1", "", {P("Minimum Length", "1")}, false, {"Empty Action"}},
      {"short, minimum 3", "ab", {P("Minimum Length", "3")}, false, {"Too Short Action"}},
      {"long, maximum 2", "abc", {P("Maximum Length", "2")}, false, {"Too Long Action"}},
      {"illegal letter", "12a4", {P("Legal Characters", digits), P("Name Of Illegal Character Warning String Control", "Warn")},
       false, {"Illegal Character Action"}},
      {"letter case counts", "A", {P("Legal Characters", "abc")}, false, {"Illegal Character Action"}},
      {"missing full stop", "a-b", {P("Required Characters", ".-")}, false, {"Missing Character Action"}},
      {"both required present", "a.b-c", {P("Required Characters", ".-")}, true, {}},
      {"empty passes with minimum 0", "", {P("Legal Characters", digits)}, true, {}},
      {"empty fails a requirement", "", {P("Required Characters", "@")}, false, {"Missing Character Action"}},
      {"length before characters", "abcd", {P("Maximum Length", "3"), P("Legal Characters", digits)}, false,
       {"Too Long Action"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Type("Qty", c.text);
    // The log is shared by all recording actions, so it is emptied to leave only what this case
    // runs.
    RecordLog().clear();
    // A failed rule answers false even though the recording action it ran answers true: the result
    // is the validation's own.
    EXPECT_EQ(c.passes, Run(Validate("Qty", c.rules)));
    EXPECT_EQ(c.ran, RecordLog());
  }
  // Only the "12a4" case names Warn as its warning control, so the text still shows that case's
  // first illegal character after the later cases have run.
  EXPECT_EQ("bad \"a\" here", Warn()) << "the first \"%c\" became the character";
  Type("Qty", "x");
  // The replacement works on the control's current text and not on the text from the form file, so
  // the first warning has used up the marker and "x" is not shown.
  Run(Validate("Qty", {P("Legal Characters", digits), P("Name Of Illegal Character Warning String Control", "Warn")}));
  EXPECT_EQ("bad \"a\" here", Warn()) << "no \"%c\" is left to replace";
}

TEST_F(FormActionsTest, FormStringBytes) {
  auto pair = [](const char* n, const char* v) {
    return Obj("CFormActionAppendFormStringNameValuePairAsWebForm", {P("Field Name", n), P("Field Value", v)});
  };
  EXPECT_TRUE(Run(pair("item", "3")));
  EXPECT_TRUE(Run(pair("qty", "2")));
  EXPECT_EQ("item=3&qty=2", Form());
  // The leading "&" belongs to the string itself; this action adds no separator and does not turn
  // the space into "+".
  EXPECT_TRUE(Run(Obj("CFormActionAppendFormString", {P("String", "&raw=a b")})));
  EXPECT_EQ("item=3&qty=2&raw=a b", Form()) << "the literal goes in as written";
  EXPECT_TRUE(Run(Obj("CFormActionClearFormString", {})));
  EXPECT_EQ("", Form());

  // Covers the characters that would break a form string: "&" becomes %26, "=" %3D, "%" %25, "+"
  // %2B, the byte E9 %E9, and the space "+".
  Type("Name", "A&B=C 100%+\xE9");
  EXPECT_TRUE(Run(Obj("CFormActionAppendFormStringFromEditControlAsWebForm",
                      {P("Field Name", "name"), P("Name Of Form Edit Control", "Name")})));
  // With no such control the field is still sent, with an empty value: "&none=" is appended and
  // the answer is true.
  EXPECT_TRUE(Run(Obj("CFormActionAppendFormStringFromEditControlAsWebForm",
                      {P("Field Name", "none"), P("Name Of Form Edit Control", "Nobody")})));
  // Appends the escaped text alone, with no "&" or name, so it lands directly behind "none=" and
  // looks like that field's value in the string below.
  EXPECT_TRUE(Run(Obj("CFormActionAppendFormStringFromEditControl", {P("Name Of Form Edit Control", "Name")})));
  EXPECT_EQ("name=A%26B%3DC+100%25%2B%E9&none=A%26B%3DC+100%25%2B%E9", Form())
      << "typed text is escaped, also when appended without a field name";

  // A ticked box on a page that is no longer open still sends its state.
  window_->FindControlOf<ql::CFormCheckBoxControl>(CTextString("News"))->GetCheckBox()->Click();
  window_->SwitchPage("Other");
  Settle();
  // Drops the fields collected above, so the check below sees only what the check box action
  // appends.
  window_->GetFormString().Empty();
  const std::string check = Obj("CFormActionAppendFormStringFromCheckBoxControlAsWebForm",
                                {P("Field Name", "news"), P("Name Of Form Check Box Control", "News"),
                                 P("Checked String", "y"), P("UnChecked String", "n")});
  EXPECT_TRUE(Run(check));
  // With no control named there is no state to choose a string by, so the field goes out empty and
  // the action still answers true.
  EXPECT_TRUE(Run(Obj("CFormActionAppendFormStringFromCheckBoxControlAsWebForm", {P("Field Name", "gone")})));
  EXPECT_EQ("news=y&gone=", Form());
  window_->SwitchPage("Order");
  EXPECT_EQ("news=y&gone=", Form()) << "page changes keep the form string";
}

TEST_F(FormActionsTest, TypedTextNeverReachesTheDebuggerOutput) {
  qltest::DebugCapture debug;
  Type("Name", "MARKER-7731");
  Run(Obj("CFormActionAppendFormStringFromEditControlAsWebForm",
          {P("Field Name", "name"), P("Name Of Form Edit Control", "Name")}));
  // The first letter, "M", is already illegal, so this takes the validation's failure path with
  // the typed text at hand.
  Run(Validate("Name", {P("Legal Characters", "x")}));
  Run(Obj("CFormActionLaunchWebBrowser", {P("URL", "javascript:MARKER-7731")}));
  // The text ends inside the Fields array with its braces still open, so reading fails and the
  // error report is written while the form string holds the marker.
  WriteDiskForm("Broken", "CForm\r\n{\r\n\tFields=Array\r\n");
  EXPECT_FALSE(window_->LoadForm("Broken", ""));  // reports the file, never the form string
  EXPECT_EQ(std::string::npos, debug.All().find("MARKER")) << debug.All();
  // Guards the check above: had the text never been appended, its absence from the debug output
  // would prove nothing.
  EXPECT_GE(window_->GetFormString().Find(CTextString("MARKER")), 0) << "it did reach the form string";
}

TEST_F(FormActionsTest, LinksGoThroughTheLauncherWithTagsReplaced) {
  ASSERT_EQ(1u, g_Launched.size()) << "the page's Enter action";
  EXPECT_EQ("https://example.invalid/3101%20x", g_Launched[0]);
  qltest::DebugCapture debug;
  // A refused address still makes the action answer true, so the answer cannot show whether a link
  // opened; the launch list and the debug output do.
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "C:\\\\Windows\\\\x.exe", "/bin/sh"})
    EXPECT_TRUE(Run(Obj("CFormActionLaunchWebBrowser", {P("URL", refused)}))) << refused;
  EXPECT_EQ(1u, g_Launched.size()) << "nothing else launched";
  EXPECT_NE(std::string::npos, debug.All().find("not opened"));
  window_->ClosePages();  // the page's Exit action: a link inside a combining action
  ASSERT_EQ(2u, g_Launched.size());
  // Only the Enter action's link, run directly by the page, had its tag replaced. The "<", "%" and
  // ">" also pass through without being escaped.
  EXPECT_EQ("http://a.invalid/<%ID%>", g_Launched[1]) << "the tag stays as written";
}

}  // namespace
}  // namespace qlforms
