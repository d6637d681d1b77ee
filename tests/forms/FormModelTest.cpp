// The form object model: combining actions over recording actions, finding
// controls by name, the scaling, anchoring and escape helpers, the form-field
// encoder, link preparation, and property text round trips of every class.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "core/FormFieldEncoding.h"
#include "forms/actions/FormStringActions.h"
#include "forms/controls/InputControls.h"
#include "object/ClassRegistry.h"
#include "tests/forms/FormsTestSupport.h"

namespace qlforms {
namespace {

using ql::CTextString;

// ------------------------------------------------------------ combining actions

std::unique_ptr<ql::CFormAction> ReadAction(const std::string& text) {
  ql::CReadLimits limits;
  // The texts name classes derived from the abstract CFormAction, so the reader has to accept
  // those.
  limits.allowDerivedClasses = true;
  ql::EReadResult result;
  ql::CObject* object = ql::ReadUntrustedObjectFromMemory(text.data(), uint32_t(text.size()),
                                                          ql::CFormAction::GetStaticClassInfo(), limits, &result);
  // The downcast relies on the reader having been asked for a CFormAction. A failed read stays
  // null, and the caller has to check for it.
  return std::unique_ptr<ql::CFormAction>(static_cast<ql::CFormAction*>(object));
}

// Builds a combining action that runs a list in order; the flag makes it stop at the first action
// that answers false.
std::string Multiple(const Lines& actions, bool exitOnFalse) {
  return Obj("CMultipleActionsFormAction", {PArr("Action", "Action", actions),
                                            P("Exit As Soon As An Action Returns False", exitOnFalse ? "1" : "0")});
}

// An empty string leaves that property out altogether, which is how the cases without an If, Then
// or Else are made.
std::string If(const std::string& condition, const std::string& then, const std::string& otherwise, bool fail) {
  Lines p;
  if (!condition.empty()) p.push_back(PObj("If", condition));
  if (!then.empty()) p.push_back(PObj("Then", then));
  if (!otherwise.empty()) p.push_back(PObj("Else", otherwise));
  // The property is looked up by this exact spelling, so it has to match the class's own name for
  // it.
  p.push_back(P("Return failure if the If failes", fail ? "1" : "0"));
  return Obj("CIfFormAction", p);
}

TEST(CombiningActions, AnswersAndWhatRuns) {
  struct Case {
    const char* name;
    std::string action;
    bool answer;
    std::vector<std::string> ran;
  };
  // With the flag set, a true, b false, c true stops after b and answers false; with it clear all
  // three run and the answer is true. An empty list answers false. For the If action, a missing
  // Then gives true and a missing Else gives true unless the flag is set. With the flag set the
  // Else still runs, but its answer is ignored.
  const Case cases[] = {
      {"multiple: empty list", Multiple({}, false), false, {}},
      {"multiple: all false run", Multiple({Record("a", false), Record("b", false)}, false), false, {"a", "b"}},
      {"multiple: true then false, flag clear", Multiple({Record("a"), Record("b", false), Record("c")}, false), true,
       {"a", "b", "c"}},
      {"multiple: true then false, flag set", Multiple({Record("a"), Record("b", false), Record("c")}, true), false,
       {"a", "b"}},
      {"multiple: all true, flag set", Multiple({Record("a"), Record("b")}, true), true, {"a", "b"}},
      {"if: no If", If("", Record("t"), Record("e"), false), false, {}},
      {"if: true, no Then", If(Record("i"), "", Record("e"), true), true, {"i"}},
      {"if: true runs Then", If(Record("i"), Record("t", false), Record("e"), false), false, {"i", "t"}},
      {"if: false, no Else, flag clear", If(Record("i", false), Record("t"), "", false), true, {"i"}},
      {"if: false, no Else, flag set", If(Record("i", false), Record("t"), "", true), false, {"i"}},
      {"if: false, Else true, flag set", If(Record("i", false), Record("t"), Record("e"), true), false, {"i", "e"}},
      {"if: false, Else false, flag clear", If(Record("i", false), "", Record("e", false), false), false, {"i", "e"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The log is shared between cases and has to start empty for the comparison of names and order
    // to hold.
    RecordLog().clear();
    std::unique_ptr<ql::CFormAction> action = ReadAction(c.action);
    ASSERT_NE(nullptr, action);
    EXPECT_EQ(c.answer, action->Execute());
    EXPECT_EQ(c.ran, RecordLog());
  }
}

TEST(CombiningActions, RunFormActionCountsRunningActions) {
  std::unique_ptr<ql::CFormAction> action = ReadAction(Record("a"));
  // Starts at 0, so finding 1 below also proves that the hook ran.
  uint32_t depthInside = 0;
  Hooks()["a"] = [&] { depthInside = ql::CFormActionRun::GetDepth(); };
  // The function takes the action's address as an integer, hence the cast. An address of 0 is
  // answered with false, as checked below.
  EXPECT_TRUE(ql::RunFormAction(reinterpret_cast<uintptr_t>(action.get())));
  EXPECT_EQ(1u, depthInside);
  EXPECT_EQ(0u, ql::CFormActionRun::GetDepth());
  EXPECT_FALSE(ql::RunFormAction(0));
  // The hook refers to a local variable of this test, so it must not be left behind for a later
  // action recorded as "a".
  Hooks().clear();
}

// ------------------------------------------------------------ finding controls

TEST(FindControlByName, DepthFirstIgnoringCase) {
  // P1 > (OkButton > (inner), twin) ; P2 > (twin)
  std::unique_ptr<ql::CForm> form = ReadForm(FormText(
      {Page("P1", {}, {Page("OkButton", {}, {Static("inner", "x")}), Static("twin", "first")}),
       Page("P2", {}, {Static("twin", "second"), Static("", "nameless")})}));
  ASSERT_NE(nullptr, form);
  struct Case {
    const char* name;
    const char* expectText;  // the found control's Text, or its name for pages; null: none
  };
  // "twin" exists under both pages, and the search finishes P1 with all its children before it
  // looks at P2, so "first" is found. The empty name finds nothing, although the form does hold a
  // control without a name.
  const Case cases[] = {{"okbutton", "OkButton"}, {"OKBUTTON", "OkButton"}, {"inner", "x"},
                        {"twin", "first"},         {"p2", "P2"},             {"", nullptr},
                        {"nobody", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CFormControl* found = form->FindControl(CTextString(c.name));
    if (!c.expectText) {
      EXPECT_EQ(nullptr, found);
      continue;
    }
    ASSERT_NE(nullptr, found);
    // The two twins share a name and can only be told apart by their text, so static controls are
    // compared by that and pages by name.
    if (auto* s = dynamic_cast<ql::CFormStaticControl*>(found))
      EXPECT_STREQ(c.expectText, s->GetDefaultText().GetText());
    else
      EXPECT_STREQ(c.expectText, found->GetControlName().GetText());
  }
}

// ------------------------------------------------------------ helpers

TEST(FormHelpers, ScaleByFactor) {
  struct Case {
    float scale;
    int32_t in, out;
  };
  // NaN fails every range comparison, and converting it to an integer is undefined in C++, so it
  // needs a case of its own; the result is 0.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Fractions are cut off towards zero: 0.75 x 101 = 75.75 gives 75, and -101 gives -75, not -76.
  // Results outside the 32-bit range stop at its nearest end instead of wrapping.
  const Case cases[] = {{0.75f, 101, 75},           {0.75f, -101, -75},         {1.0f, 101, 101},
                        {0.78125f, 1024, 800},      {0.78125f, 101, 78},        {1.25f, 101, 126},
                        {1.25f, -101, -126},        {1.25f, INT32_MAX, INT32_MAX}, {1.25f, INT32_MIN, INT32_MIN},
                        {1e30f, 2, INT32_MAX},      {nan, 55, 0},               {0.0f, 99, 0}};
  for (const Case& c : cases) {
    int32_t v = c.in;
    ql::ScaleByFactor(c.scale, &v);
    EXPECT_EQ(c.out, v) << c.scale << " x " << c.in;
  }
  // The doubled value is 8589934590, far past the largest int32_t.
  EXPECT_EQ(INT32_MAX, ql::ScaledBy(2.0f, int64_t(UINT32_MAX)));  // unsigned sizes saturate too
}

TEST(FormHelpers, ApplyPositionMethod) {
  ql::CJWindow window(nullptr, "w");
  // Odd sizes make the rounding visible: half of 101 is taken as 50 and half of 51 as 25.
  window.SetRect(ql::CRect{0, 0, 101, 51});
  struct Case {
    int32_t method;
    int32_t x, y;
  };
  // Method 1 centres both ways: 200 - 50 = 150 and 100 - 25 = 75. Method 2 takes off the full
  // width, 200 - 101 = 99, and method 3 centres across only. Values outside the known methods, 4
  // and -1, leave the point as it is.
  const Case cases[] = {{0, 200, 100}, {1, 150, 75}, {2, 99, 100}, {3, 150, 100}, {4, 200, 100}, {-1, 200, 100}};
  for (const Case& c : cases) {
    int32_t x = 200, y = 100;
    ql::ApplyPositionMethod(&window, c.method, &x, &y);
    EXPECT_EQ(c.x, x) << c.method;
    EXPECT_EQ(c.y, y) << c.method;
  }
  // Taking the width of 101 from this value would pass the lower limit by 91.
  int32_t x = INT32_MIN + 10, y = 0;
  ql::ApplyPositionMethod(&window, 2, &x, &y);
  EXPECT_EQ(INT32_MIN, x);  // saturates
}

TEST(FormHelpers, UnescapeControlText) {
  struct Case {
    const char* in;
    const char* out;
  };
  // A doubled backslash is not an escape here: the first one stays, and the second joins the
  // letter after it, so "\\n" becomes a backslash and a line feed. Unknown pairs such as "\x" stay
  // as written. A path like "C:\new" is therefore changed, too.
  const Case cases[] = {{"a\\tb\\nc", "a\tb\nc"},
                        {"\\\\n", "\\\n"},
                        {"\\r\\b\\f", "\r\b\f"},
                        {"C:\\new", "C:\new"},
                        {"no escapes \\x", "no escapes \\x"},
                        {"", ""}};
  for (const Case& c : cases) {
    CTextString text(c.in);
    ql::UnescapeControlText(&text);
    EXPECT_STREQ(c.out, text.GetText()) << c.in;
  }
}

TEST(FormHelpers, FormFieldEncoder) {
  struct Case {
    const char* before;
    const char* name;
    const char* value;
    const char* after;
  };
  // The "&" goes in only when the string already holds something, whatever that is. Names are
  // escaped like values, and a null value counts as empty. Of the punctuation tried here only "_"
  // passes unchanged.
  const Case cases[] = {
      {"", "item", "3", "item=3"},
      {"item=3", "qty", "2", "item=3&qty=2"},
      {"", "n", "", "n="},
      {"", "a&b", "x=y", "a%26b=x%3Dy"},
      {"", "v", "100% + more", "v=100%25+%2B+more"},
      {"", "caf\xE9", "-._*~", "caf%E9=%2D%2E_%2A%7E"},
      {"raw", "k", nullptr, "raw&k="},
  };
  for (const Case& c : cases) {
    CTextString form(c.before);
    ql::AppendFormField(&form, c.name, c.value);
    EXPECT_STREQ(c.after, form.GetText()) << c.name;
  }
  // The length is passed separately, so the zero byte is escaped like the others and does not end
  // the input.
  const uint8_t bytes[] = {0, 'Z', 0xFF, ' '};
  EXPECT_STREQ("%00Z%FF+", ql::EscapeBuffer(bytes, 4).GetText());
  EXPECT_TRUE(ql::EscapeBuffer(bytes, 0).IsEmpty());
  EXPECT_STREQ("a+b_c%21", ql::EscapeText("a b_c!").GetText());
}

TEST(FormHelpers, LaunchAddressesArePreparedOrRefused) {
  struct Case {
    const char* url;
    const char* launched;  // empty: refused
  };
  // The scheme is matched without regard to letter case and then kept as written. Spaces, quotes,
  // control bytes and bytes above 7F are escaped. A bare "https:" with nothing behind it is
  // refused like the other schemes and the plain paths.
  const Case cases[] = {
      {"https://example.invalid/", "https://example.invalid/"},
      {"HTTP://example.invalid/a b", "HTTP://example.invalid/a%20b"},
      {"http://example.invalid/\"q\"\x01\xE9", "http://example.invalid/%22q%22%01%E9"},
      {"file:///etc/passwd", ""},
      {"javascript:alert(1)", ""},
      {"C:\\Windows\\notepad.exe", ""},
      {"/usr/bin/xterm", ""},
      {"https:", ""},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_STREQ(c.launched, ql::PrepareLaunchURL(CTextString(c.url)).GetText()) << c.url;
}

// ------------------------------------------------------------ classes and property text

TEST(FormClasses, EveryClassRoundTripsItsPropertyText) {
  // The objects are created by name, so a class that is missing from the registry fails here at
  // once.
  const char* const names[] = {
      "CForm", "CMultipleActionsFormAction", "CIfFormAction", "CFormFrameControl", "CFormPictureControl",
      "CFormPictureSequenceControl", "CFormEmbeddedForm", "CFormStaticControl", "CFormButtonControl",
      "CFormImageButtonControl", "CFormEditControl", "CFormCheckBoxControl", "CFormProgressBarControl",
      "CFormActionSwitchPage", "CFormActionBackToPreviousPage", "CFormActionLoadNewForm",
      "CFormActionSetTextInFormStaticControl", "CFormActionRestoreDefaultTextInFormStaticControl",
      "CFormActionClearFormEditControl", "CFormActionSetFormCheckBoxControlState",
      "CFormActionGetFormCheckBoxControlState", "CFormActionValidateFormEditControlGeneral",
      "CFormActionClearFormString", "CFormActionAppendFormString", "CFormActionAppendFormStringFromEditControl",
      "CFormActionAppendFormStringFromEditControlAsWebForm",
      "CFormActionAppendFormStringFromCheckBoxControlAsWebForm",
      "CFormActionAppendFormStringNameValuePairAsWebForm", "CFormActionLaunchWebBrowser"};
  qltest::TempFolder folder;
  for (const char* name : names) {
    SCOPED_TRACE(name);
    std::unique_ptr<ql::CObject> object(ql::GetClassRegistry().CreateObject(name));
    ASSERT_NE(nullptr, object);
    object->ResetProperties();
    const std::string path = folder.Join(std::string(name) + ".txt");
    ASSERT_TRUE(object->SaveToFile(path.c_str(), ql::FileOpenAsGiven));
    const std::string text = folder.ReadFile(std::string(name) + ".txt");
    // The text has to begin with the class name, because loading picks the class to create from
    // it.
    EXPECT_EQ(0u, text.find(std::string(name) + "\r\n")) << text;
    std::unique_ptr<ql::CObject> back(ql::LoadObjectFromFile(path.c_str(), ql::FileOpenAsGiven, false));
    ASSERT_NE(nullptr, back);
    const std::string again = folder.Join(std::string(name) + ".again.txt");
    ASSERT_TRUE(back->SaveToFile(again.c_str(), ql::FileOpenAsGiven));
    // Comparing the two texts covers all saved properties at once: one that is lost or altered in
    // loading changes the second text.
    EXPECT_EQ(text, folder.ReadFile(std::string(name) + ".again.txt"));
  }
  // These two are registered so that they can be asked for as base classes, but they cannot be
  // created, which keeps them out of the list above.
  for (const char* abstract : {"CFormControl", "CFormAction"}) {
    ql::CClassInfo* info = ql::GetClassRegistry().FindClass(abstract);
    ASSERT_NE(nullptr, info) << abstract;
    EXPECT_TRUE(info->IsAbstract()) << abstract;
  }
}

TEST(FormClasses, NamesDefaultsAndHelpTextsAsWritten) {
  std::unique_ptr<ql::CObject> ifAction(ql::GetClassRegistry().CreateObject("CIfFormAction"));
  ql::CClassInfo* info = ifAction->GetClassInfo();
  EXPECT_STREQ("Executes actions conditionally based on the result of a 'try' action.",
               info->GetDescription().GetText());
  int index = -1;
  // Form files store the flag under this name, so a changed spelling would no longer match the
  // files already written.
  ql::CPropertyDescriptor* flag = info->FindPropertyByName(CTextString("Return failure if the If failes"), &index);
  ASSERT_NE(nullptr, flag);
  EXPECT_STREQ(
      "Normally this action returns the result of the \"Else\" action when the \"If\" action fails.  Checking this "
      "box will make this action return false no matter what the result of the \"Else\" is when the \"If\" fails.   "
      "This option does not affect the result that is returns when the \"If\" succeeds",
      flag->GetHelpText().GetText());
  // Defaults the files leave out.
  std::unique_ptr<ql::CForm> form =
      ReadForm(FormText({Page("P", {}, {Obj("CFormEditControl", {}), Obj("CFormCheckBoxControl", {})})}));
  ASSERT_NE(nullptr, form);
  ql::CFormControl* page = form->GetControl(0);
  EXPECT_EQ(ql::PositionTopLeft, page->GetPositionMethod());
  // Children keep the order of the form text: the edit control is child 0 and the check box child
  // 1, which is what the cast relies on.
  auto* check = static_cast<ql::CFormCheckBoxControl*>(page->GetChild(1));
  EXPECT_TRUE(check->GetState()) << "\"Default State\" is true";
}

}  // namespace
}  // namespace qlforms
