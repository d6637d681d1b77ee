// The form window: tag passes, loading (disk override, collection, refusals
// and failures that change nothing), the page state machine, page changes
// asked for during one, Esc, and the fatal data errors of packaged forms.
#include <gtest/gtest.h>

#include "core/SmallBlockAllocator.h"
#include "forms/GUIFormsManager.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "gui/controls/Button.h"
#include "tests/forms/FormsTestSupport.h"

namespace qlforms {
namespace {

using ql::CTextString;

// The record name doubles as the key into Hooks(), so a test can hang code on "enter A" or "exit
// A" as well as find that text in the log.
std::string Enter(const std::string& name) { return PObj("Enter Action", Record("enter " + name)); }
std::string Exit(const std::string& name) { return PObj("Exit Action", Record("exit " + name)); }
std::string Modal() { return P("Is Modal Window", "1"); }

// A page that logs its Enter and Exit actions.
std::string LoggedPage(const std::string& name, bool modal = false, const Lines& more = {}) {
  // These go into the page's extra properties. The Modal() flag is what later makes SwitchPage
  // open the page over the current one instead of replacing it.
  Lines extra = {Enter(name), Exit(name)};
  if (modal) extra.push_back(Modal());
  extra.insert(extra.end(), more.begin(), more.end());
  return Page(name, extra);
}

// Adds readers for the window's two page slots. Both give plain strings, so a closed slot compares
// like an open one and the step tables need no null case.
class FormWindowTest : public FormsTest {
 protected:
  // Falls back to "-" when no page is current, which also keeps the name lookup off a null page.
  // No test page may therefore be called "-".
  std::string CurrentName() const {
    return window_->GetCurrentPage() ? window_->GetCurrentPage()->GetControlName().GetText() : "-";
  }
  std::string ModalName() const {
    return window_->GetModalPage() ? window_->GetModalPage()->GetControlName().GetText() : "-";
  }
};

// ------------------------------------------------------------ tags

TEST_F(FormWindowTest, TwoTagPassesReachChainedValuesInEitherOrder) {
  // The order matters because a value can bring in a tag whose turn in the pass is already over.
  // With B first, pass one turns the last <%B%> into 1 and then A into [<%B%>]; the B inside the
  // brackets is left for pass two. With A first, one pass is enough.
  for (bool bFirst : {false, true}) {
    SCOPED_TRACE(bFirst ? "B added first" : "A added first");
    // MakeWindow destroys the window of the round before, so the tags added there are gone and the
    // two orders do not mix.
    ql::CFormWindow* w = MakeWindow();
    auto addA = [&] { w->AddTextSubstitution(CTextString("<%A%>"), CTextString("[<%B%>]")); };
    auto addB = [&] { w->AddTextSubstitution(CTextString("<%B%>"), CTextString("1")); };
    if (bFirst) addB(), addA();
    else addA(), addB();
    CTextString text("x<%A%>y<%a%>z<%B%>");
    w->ApplyTextSubstitutions(&text);
    EXPECT_STREQ("x[1]y<%a%>z1", text.GetText()) << "case counts; the second pass catches inserted tags";
  }
}

// Marks where substitution ends. A page's title, its controls' texts and an action set directly on
// the page are replaced; an action nested in a CMultipleActionsFormAction and the texts of an
// embedded form keep their raw tags.
TEST_F(FormWindowTest, TagsReachTextsAndDirectActionsButNotCombinedOnesOrEmbeddedForms) {
  // Footer goes into the collection, and the final check reads it back from the forms manager, not
  // through the window.
  WriteCollectionForm("Footer", FormText({Page("FooterPage", {}, {Static("FooterText", "<%T%> footer")})}));
  WriteDiskForm("Tags", FormText({Page(
      "Main", {P("Text", "title <%T%>"), PObj("Enter Action", Record("direct <%T%>")),
               PObj("Exit Action", Obj("CMultipleActionsFormAction",
                                       {PArr("Action", "Action", {Record("combined <%T%>")})}))},
      {Static("S", "static <%T%>"), Edit("E", "edit <%T%>"), CheckBox("C", "yes <%T%>", "no <%T%>", false),
       Obj("CFormEmbeddedForm", {P("Control Name", "Embed"), P("Embedded Form File Name", "Footer")})})}));
  ql::CFormWindow* w = MakeWindow();
  // The tag has to be known before LoadForm: the Enter action runs during the load, and its logged
  // name is expected to be replaced already.
  w->AddTextSubstitution(CTextString("<%T%>"), CTextString("V"));
  ASSERT_TRUE(w->LoadForm("Tags", ""));
  EXPECT_STREQ("title V", w->GetCurrentPage()->GetTitle().GetText());
  // The page is open by the time LoadForm returns, so its Enter action has logged without a
  // Settle.
  EXPECT_EQ((std::vector<std::string>{"direct V"}), RecordLog());
  EXPECT_STREQ("static V", w->FindControlOf<ql::CFormStaticControl>(CTextString("S"))->GetCurrentText().GetText());
  EXPECT_STREQ("edit V", w->FindControlOf<ql::CFormEditControl>(CTextString("E"))->GetText().GetText());
  auto* check = w->FindControlOf<ql::CFormCheckBoxControl>(CTextString("C"));
  // The box starts unchecked, so its button shows the unchecked label; the checked label "yes
  // <%T%>" is not looked at here.
  EXPECT_STREQ("no V", check->GetCheckBox()->GetText());
  // Closing the page runs its Exit action, the combined one. Its entry lands at the end of the log
  // with the tag still in it.
  w->ClosePages();
  EXPECT_EQ("combined <%T%>", RecordLog().back());
  // Asks the manager for the packaged form itself, to show that loading a form which embeds it did
  // not write the window's values into it.
  ql::CForm* footer = ql::GetGUIFormsManager().GetForm(ql::GetGUIFormsManager().FindFormOrDie("Footer"));
  auto* footerText = static_cast<ql::CFormStaticControl*>(footer->FindControl(CTextString("FooterText")));
  EXPECT_STREQ("<%T%> footer", footerText->GetCurrentText().GetText());
}

// Values that hold their own tags, or each other's, grow a text only up to
// the substitution bound, in the text passes and in a form's controls; what
// the passes copy stays in proportion to that bound.
TEST_F(FormWindowTest, SelfReferringTagsStopAtTheSubstitutionBound) {
  auto repeat = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> pairs;
  };
  // Without a bound these grow very fast. The value with 4000 tags is 24,000 characters long, so
  // replacing its 4000 tags once more would give over 96 million. In the pair, 300 tags become 300
  // times 300, or 90,000, after one more replacement.
  const Case cases[] = {
      {"its own tag twice", {{"<%A%>", "(<%A%><%A%>)"}}},
      {"its own tag 4000 times", {{"<%A%>", repeat("<%A%>.", 4000)}}},
      {"two tags in each other", {{"<%A%>", repeat("<%B%>", 300)}, {"<%B%>", repeat("<%A%>", 300)}}},
      {"a long value", {{"<%A%>", std::string(50000, 'v') + "<%A%>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ql::CFormWindow* w = MakeWindow();
    for (const auto& [tag, value] : c.pairs) w->AddTextSubstitution(CTextString(tag.c_str()), CTextString(value.c_str()));
    // Read after the tags are added, so storing the long values does not count against the passes.
    // The difference covers the small starting text and whatever the passes allocate from the
    // pool.
    const uint64_t before = ql::GetPoolAllocBytes();
    CTextString text("x<%A%>y");
    w->ApplyTextSubstitutions(&text);
    // The length alone does not prove the work was bounded, since a huge text could be built first
    // and cut afterwards. The allocation check below closes that gap.
    EXPECT_LE(text.GetLength(), ql::kMaxSubstitutedTextLength);
    EXPECT_EQ(0, text.Find(CTextString("x"))) << "the text around the tags stays";
    EXPECT_LE(ql::GetPoolAllocBytes() - before, uint64_t(16 * ql::kMaxSubstitutedTextLength));

    // Runs the same pairs through a real load, because a form's title and control texts are filled
    // in by LoadForm and not by the direct call above. The file is rewritten for each case with
    // the same text.
    WriteDiskForm("SelfTags", FormText({Page("Main", {P("Text", "<%A%>")}, {Static("S", "s <%A%>")})}));
    ASSERT_TRUE(w->LoadForm("SelfTags", ""));
    auto* stat = w->FindControlOf<ql::CFormStaticControl>(CTextString("S"));
    EXPECT_LE(stat->GetCurrentText().GetLength(), ql::kMaxSubstitutedTextLength);
    EXPECT_LE(w->GetCurrentPage()->GetTitle().GetLength(), ql::kMaxSubstitutedTextLength);
    w->ClosePages();
  }
}

// ------------------------------------------------------------ loading

TEST_F(FormWindowTest, LoadFormPrecedenceRefusalsAndFailuresThatChangeNothing) {
  // Main exists first in the collection and later on disk as well. The two versions differ in page
  // name, so CurrentName() tells which source was read.
  WriteCollectionForm("Main", FormText({LoggedPage("Packaged")}));
  WriteCollectionForm("Menus/Sub", FormText({LoggedPage("SubPage")}));
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("Main", ""));
  EXPECT_EQ("Packaged", CurrentName()) << "no disk file: the collection's";
  // The collection copy stays in place, so the next load has both to choose from.
  WriteDiskForm("Main", FormText({LoggedPage("FromDisk")}));
  ASSERT_TRUE(w->LoadForm("Main", ""));
  EXPECT_EQ("FromDisk", CurrentName()) << "the disk file overrides";
  ASSERT_TRUE(w->LoadForm("Menus/Sub", ""));
  EXPECT_EQ("SubPage", CurrentName()) << "a slash stays a valid name";

  ASSERT_TRUE(w->LoadForm("Main", ""));
  // Kept to compare by address: a failed load must leave this very form object in the window,
  // which an equal page name alone would not show.
  ql::CForm* before = w->GetCurrentForm();
  struct Case {
    const char* name;
    std::string diskText;  // written to Ludora/<name>.guiform.txt; empty: none
  };
  // The four fail at different depths: another class at the top; a class whose name merely begins
  // with CForm; a text that breaks off after naming an unknown class; and a complete form whose
  // Fields array holds an action where a page belongs.
  const Case failures[] = {
      {"NotAForm", "CSkinTheme\r\n{\r\n}\r\n"},
      {"ControlFirst", Obj("CFormControl", {})},
      {"Broken", "CForm\r\n{\r\n\tFields=Array\r\n\t{\r\n\t\tItem Count=1\r\n\t\tField=CNoSuchClass\r\n"},
      {"WrongField", FormText({Obj("CFormActionSwitchPage", {})})},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    WriteDiskForm(c.name, c.diskText);
    // Emptied so that a failed load which closed or reopened the page would show up: FromDisk logs
    // both its Enter and its Exit.
    RecordLog().clear();
    EXPECT_FALSE(w->LoadForm(c.name, ""));
    EXPECT_EQ(before, w->GetCurrentForm());
    EXPECT_EQ("FromDisk", CurrentName());
    EXPECT_TRUE(RecordLog().empty());
  }
  // A collection item that holds another class reads as unreadable: false, nothing changes.
  WriteCollectionForm("SkinItem", "CJWindowClassicTheme\r\n{\r\n}\r\n");
  WriteCollectionForm("Main", FormText({LoggedPage("Packaged")}));
  // There is no disk file of this name, so the answer comes from the collection. The item exists
  // but holds the wrong class, which gives false; a name the collection lacks is a fatal error
  // instead.
  EXPECT_FALSE(w->LoadForm("SkinItem", ""));
  EXPECT_EQ(before, w->GetCurrentForm());
  EXPECT_EQ("FromDisk", CurrentName());
  // IsFormFile judges by the start of the text and does not read the object. It accepts this file
  // although LoadForm refused it above, so a true answer is no promise that the form loads.
  EXPECT_TRUE(ql::IsFormFile(folder_.Join("Ludora/ControlFirst.guiform.txt").c_str(),
                             ql::CForm::GetStaticClassInfo()))
      << "its first five characters are CForm";
  EXPECT_FALSE(
      ql::IsFormFile(folder_.Join("Ludora/NotAForm.guiform.txt").c_str(), ql::CForm::GetStaticClassInfo()));
  // A file that does not exist answers false, like one of the wrong class.
  EXPECT_FALSE(ql::IsFormFile(folder_.Join("Ludora/Missing.guiform.txt").c_str(), ql::CForm::GetStaticClassInfo()));
  // Blank lines before the class name and a lower-case spelling are both accepted.
  folder_.WriteFile("Ludora/Lower.guiform.txt", "\r\n  \r\ncform\r\n{\r\n}\r\n");
  EXPECT_TRUE(ql::IsFormFile(folder_.Join("Ludora/Lower.guiform.txt").c_str(), ql::CForm::GetStaticClassInfo()));

  // Names that leave the folder never read the disk: the collection decides
  // (by the last name part: its "Main", or nothing, which is fatal).
  folder_.WriteFile("Evil.guiform.txt", FormText({LoggedPage("Escaped")}));
  // Bait files: if a refused name did reach the disk, the page would be called Escaped.
  folder_.WriteFile("abs/Main.guiform.txt", FormText({LoggedPage("Escaped")}));
  // From Ludora, "../Evil" would lead to the bait file in the base folder. The name is refused
  // there, and the collection has no Evil to fall back on, so the load is fatal and the open page
  // stays.
  EXPECT_FATAL(w->LoadForm("../Evil", ""), "Fatal Not Found Error", "GUI Forms");
  EXPECT_EQ("FromDisk", CurrentName());
  // These end in Main, so each falls back to the collection's Main. The last one would reach the
  // disk's Main if the dots were resolved, and the page would then be FromDisk.
  for (const char* refused : {"/abs/Main", "a;b/Main", "Ludora/../Main"}) {
    SCOPED_TRACE(refused);
    // Puts FromDisk back first; otherwise Packaged left over from the round before would satisfy
    // the check below.
    ASSERT_TRUE(w->LoadForm("Main", ""));
    EXPECT_TRUE(w->LoadForm(refused, ""));
    EXPECT_EQ("Packaged", CurrentName());
  }
}

// A form load asked for by an Enter action waits for the page change that
// runs it, but answers at once whether the form can be read, so an If on it
// takes the branch the load will take.
TEST_F(FormWindowTest, AQueuedFormLoadAnswersWhetherTheFormCanBeRead) {
  WriteDiskForm("Readable", FormText({Page("ReadablePage")}));
  WriteDiskForm("NotAForm", "CSkinTheme\r\n{\r\n}\r\n");
  WriteDiskForm("Broken", "CForm\r\n{\r\n\tFields=Array\r\n\t{\r\n\t\tItem Count=1\r\n\t\tField=CNoSuchClass\r\n");
  WriteCollectionForm("Packaged", FormText({Page("PackagedPage")}));
  WriteCollectionForm("SkinItem", "CJWindowClassicTheme\r\n{\r\n}\r\n");
  struct Case {
    const char* form;
    const char* branch;
    const char* pageAfter;  // "-": the old page closed, no new form
  };
  // The first two can be read, one from disk and one from the collection. The other three exist
  // but cannot be read, so the load answers false rather than ending in a fatal error.
  const Case cases[] = {
      {"Readable", "then", "ReadablePage"},
      {"Packaged", "then", "PackagedPage"},
      {"NotAForm", "else", "-"},
      {"Broken", "else", "-"},
      {"SkinItem", "else", "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.form);
    // The load action is the If's condition, so its return value picks the branch while the load
    // itself is still waiting.
    const std::string ifLoad =
        Obj("CIfFormAction", {PObj("If", Obj("CFormActionLoadNewForm", {P("Form To Load", c.form)})),
                              PObj("Then", Record("then")), PObj("Else", Record("else"))});
    WriteDiskForm("Start", FormText({Page("StartPage", {PObj("Enter Action", ifLoad), Exit("StartPage")})}));
    ql::CFormWindow* w = MakeWindow();
    RecordLog().clear();
    // True in the failing cases too: the result is about Start, not about the load its Enter
    // action asks for.
    ASSERT_TRUE(w->LoadForm("Start", ""));
    // The order shows the delay. The branch is logged while StartPage is still being entered, and
    // its Exit comes later, when the waiting load runs. No Settle is needed, so that load has run
    // before LoadForm returns.
    EXPECT_EQ((std::vector<std::string>{c.branch, "exit StartPage"}), RecordLog());
    EXPECT_EQ(c.pageAfter, CurrentName());
  }
}

TEST_F(FormWindowTest, AFormThatLoadsAnotherOutlivesTheActionThatReplacedIt) {
  // Each disk form's button loads the other: the running action's form is freed later.
  auto buttonForm = [](const char* page, const char* next) {
    return FormText({Page(page, {}, {Obj("CFormButtonControl",
                                         {P("Control Name", "Go"), P("Button Text", "Go"),
                                          PObj("Action", Obj("CFormActionLoadNewForm", {P("Form To Load", next)}))})})});
  };
  WriteDiskForm("One", buttonForm("PageOne", "Two"));
  WriteDiskForm("Two", buttonForm("PageTwo", "One"));
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("One", ""));
  // Round 0 clicks on PageOne and must reach PageTwo, round 1 goes back, and so on. Four rounds
  // replace each form more than once.
  for (int round = 0; round < 4; ++round) {
    // Looked up again in each round, because the click before it replaced the form this control
    // belonged to.
    auto* go = w->FindControlOf<ql::CFormButtonControl>(CTextString("Go"));
    ASSERT_NE(nullptr, go);
    ASSERT_NE(nullptr, go->GetButton());
    go->GetButton()->Click();  // runs the action through its callback
    Settle();
    EXPECT_EQ(round % 2 ? "PageOne" : "PageTwo", CurrentName());
  }
}

// ------------------------------------------------------------ pages

TEST_F(FormWindowTest, PageStateMachine) {
  WriteDiskForm("Pages", FormText({LoggedPage("A"), LoggedPage("B"), LoggedPage("C"), LoggedPage("M1", true),
                                   LoggedPage("M2", true)}));
  // One row holds an operation and the whole state expected after it. The rows run in sequence on
  // one window, so a row's result depends on those before it.
  struct Step {
    std::function<void(ql::CFormWindow*)> op;
    const char* label;
    std::vector<std::string> log;
    const char* current;
    const char* modal;
    const char* windows;  // the form window's children from the top
  };
  using W = ql::CFormWindow;
  // Back swaps between two pages instead of walking down a history: from C it goes to B, and a
  // second Back returns to C. A modal page leaves the page below open, so opening M1 over C logs
  // no "exit C". Closing it with Back still runs C's Enter again. Switching to the page that is
  // already current runs just its Enter, while a modal page asked for twice is closed and opened
  // anew.
  const Step steps[] = {
      {[](W* w) { w->SwitchPage("A"); }, "A", {"enter A"}, "A", "-", "A"},
      {[](W* w) { w->SwitchPage("a"); }, "A again", {"enter A"}, "A", "-", "A"},
      {[](W* w) { w->SwitchPage("B"); }, "B", {"exit A", "enter B"}, "B", "-", "B"},
      {[](W* w) { w->SwitchPage("C"); }, "C", {"exit B", "enter C"}, "C", "-", "C"},
      {[](W* w) { w->Back(); }, "Back", {"exit C", "enter B"}, "B", "-", "B"},
      {[](W* w) { w->Back(); }, "Back again", {"exit B", "enter C"}, "C", "-", "C"},
      {[](W* w) { w->SwitchPage("M1"); }, "modal over C", {"enter M1"}, "C", "M1", "M1,C"},
      {[](W* w) { w->SwitchPage("M1"); }, "same modal twice", {"exit M1", "enter M1"}, "C", "M1", "M1,C"},
      {[](W* w) { w->SwitchPage("M2"); }, "modal over modal", {"exit M1", "enter M2"}, "C", "M2", "M2,C"},
      {[](W* w) { w->Back(); }, "Back from modal", {"exit M2", "enter C"}, "C", "-", "C"},
      {[](W* w) { w->SwitchPage("nobody"); }, "unknown: first page", {"exit C", "enter A"}, "A", "-", "A"},
      {[](W* w) { w->SwitchPage(""); }, "empty: first page", {"enter A"}, "A", "-", "A"},
      {[](W* w) { w->SwitchPage("M1"); }, "modal", {"enter M1"}, "A", "M1", "M1,A"},
      {[](W* w) { w->SwitchPage("B"); }, "page over modal", {"exit M1", "exit A", "enter B"}, "B", "-", "B"},
      {[](W* w) { w->ClosePages(); }, "ClosePages", {"exit B"}, "-", "-", ""},
      {[](W* w) { w->Back(); }, "Back with nothing", {}, "-", "-", ""},
  };
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("Pages", "C"));
  // Closes C again so that the table starts with no page open; the first row then expects "enter
  // A" with no Exit before it.
  w->ClosePages();
  Settle();
  for (const Step& s : steps) {
    SCOPED_TRACE(s.label);
    RecordLog().clear();
    s.op(w);
    // Runs a window update before the state is read, so that the child list is compared after any
    // work left for the update.
    Settle();
    EXPECT_EQ(s.log, RecordLog());
    EXPECT_EQ(s.current, CurrentName());
    EXPECT_EQ(s.modal, ModalName());
    EXPECT_EQ(s.windows, ChildTitles());
  }
}

// With a modal page first there is no current page below it, so Back logs the Exit and nothing is
// entered. In the step table the same call enters the page underneath.
TEST_F(FormWindowTest, AModalFirstPageAndBackClosingItAlone) {
  WriteDiskForm("ModalFirst", FormText({LoggedPage("M", true), LoggedPage("A")}));
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("ModalFirst", ""));
  EXPECT_EQ("-", CurrentName());
  EXPECT_EQ("M", ModalName());
  RecordLog().clear();
  w->Back();
  Settle();
  EXPECT_EQ((std::vector<std::string>{"exit M"}), RecordLog());
  EXPECT_EQ("-", ModalName());
  EXPECT_EQ("", ChildTitles());
}

TEST_F(FormWindowTest, EscRunsTheCurrentPagesActionAndIsAlwaysHandled) {
  WriteDiskForm("Esc", FormText({Page("A", {PObj("Escape Key Action", Record("esc A"))}),
                                 Page("M", {Modal(), PObj("Escape Key Action", Record("esc M"))}), Page("N")}));
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("Esc", "A"));
  // M opens over A and A stays current, so both pages are open and both have an Escape action to
  // choose from.
  w->SwitchPage("M");
  // 27 is the key code of Esc.
  EXPECT_TRUE(w->OnKey(27));
  EXPECT_EQ((std::vector<std::string>{"esc A"}), RecordLog()) << "the current page's, not the modal page's";
  // N is not modal, so it replaces A and closes M. It has no Escape action, and the key must still
  // be reported as handled.
  w->SwitchPage("N");
  RecordLog().clear();
  EXPECT_TRUE(w->OnKey(27)) << "swallowed without an action";
  EXPECT_TRUE(RecordLog().empty());
}

TEST_F(FormWindowTest, ChangesAskedForDuringAChangeRunAfterIt) {
  WriteDiskForm("Nested", FormText({LoggedPage("A"), LoggedPage("B"), LoggedPage("C"), LoggedPage("Loop")}));
  ql::CFormWindow* w = MakeWindow();
  ASSERT_TRUE(w->LoadForm("Nested", "A"));
  // B's Enter switches to C; A's Exit switches to B (asked for while leaving A).
  Hooks()["enter B"] = [w] { w->SwitchPage("C"); };
  // Both hooks ask for a change from inside a running change. Such a request is queued rather than
  // carried out on the spot, which would open a page while another is half closed.
  Hooks()["exit A"] = [w] { w->SwitchPage("B"); };
  RecordLog().clear();
  w->SwitchPage("B");
  Settle();
  // Queued in order: "B" (from A's Exit; B is current by then: Enter again,
  // which asks for C once more), "C", then "C" again (Enter only).
  EXPECT_EQ((std::vector<std::string>{"exit A", "enter B", "enter B", "exit B", "enter C", "enter C"}), RecordLog());
  EXPECT_EQ("C", CurrentName());
  EXPECT_EQ("C", ChildTitles()) << "no orphan window";

  // A page whose Enter switches to itself: bounded, not endless.
  Hooks().clear();
  Hooks()["enter Loop"] = [w] { w->SwitchPage("Loop"); };
  RecordLog().clear();
  w->SwitchPage("Loop");
  Settle();
  // The direct call gives one Enter and each queued change one more. With a limit of 16 the log
  // holds "exit C" and 17 enters, 18 entries, and taking one off leaves 17.
  EXPECT_EQ(1u + ql::kMaxQueuedPageChanges, RecordLog().size() - 1) << "exit C, then at most 17 enters";
  // The last Enter asks for Loop once more when the limit is used up; that request is counted here
  // instead of being run.
  EXPECT_GE(w->GetDroppedPageChanges(), 1u);
  EXPECT_EQ("Loop", ChildTitles());

  // Exit actions run by ClosePages cannot open pages again.
  Hooks().clear();
  // ClosePages is meant to end with no page, so a switch asked for by an Exit action must be
  // discarded. The Settle afterwards gives a request that was wrongly kept the chance to show
  // itself.
  Hooks()["exit Loop"] = [w] { w->SwitchPage("A"); };
  w->ClosePages();
  Settle();
  EXPECT_EQ("-", CurrentName());
  EXPECT_EQ("", ChildTitles());
}

// Lookups check the class as well as the name. A control of the right name but another class
// counts as not found, and the setters then leave it alone.
TEST_F(FormWindowTest, WrongClassNamesFindNothing) {
  WriteDiskForm("Classes", FormText({Page("A", {}, {Static("Text", "t"), Edit("NotStatic", "e"),
                                                    CheckBox("Pic", "a", "", true)}),
                                     LoggedPage("B")}));
  ql::CFormWindow* w = MakeWindow();
  // Starts on B, so that landing on A afterwards is a visible change.
  ASSERT_TRUE(w->LoadForm("Classes", "B"));
  RecordLog().clear();
  w->SwitchPage("Text");  // a static text is no page: the first page opens
  EXPECT_EQ("A", CurrentName());
  // NotStatic is an edit control, so this must leave its text at "e".
  w->SetStaticControlText(CTextString("NotStatic"), CTextString("changed"));
  EXPECT_STREQ("e", w->FindControlOf<ql::CFormEditControl>(CTextString("NotStatic"))->GetText().GetText());
  EXPECT_EQ(nullptr, w->FindControlOf<ql::CFormStaticControl>(CTextString("NotStatic")));
  w->SetStaticControlText(CTextString("Text"), CTextString("changed"));
  EXPECT_STREQ("changed", w->FindControlOf<ql::CFormStaticControl>(CTextString("Text"))->GetCurrentText().GetText());
  // No expectation follows; the call just has to return without treating the static control as a
  // picture.
  w->SetPictureControlImage(CTextString("Text"), CTextString("x"));  // not a picture: nothing
}

// ------------------------------------------------------------ fatal data errors

TEST_F(FormWindowTest, PackagedFormErrorsAreFatal) {
  // Alpha and Main are here to be listed: the error for a missing form is expected to name the
  // forms the collection does have.
  WriteCollectionForm("Alpha", FormText({Page("A")}));
  WriteCollectionForm("Main", FormText({Page("M")}));
  // SelfA embeds SelfB, which embeds SelfA. Neither names itself, so the check has to follow the
  // chain to find the loop.
  WriteCollectionForm("SelfA", FormText({Page("SA", {}, {Obj("CFormEmbeddedForm", {P("Embedded Form File Name", "SelfB")})})}));
  WriteCollectionForm("SelfB", FormText({Page("SB", {}, {Obj("CFormEmbeddedForm", {P("Embedded Form File Name", "SelfA")})})}));
  WriteCollectionForm("Themed", FormText({Page("T", {P("Theme To Use", "NoSuchTheme")})}));
  WriteCollectionForm("Embeds", FormText({Page("E", {}, {Obj("CFormEmbeddedForm", {P("Embedded Form File Name", "Nope")})})}));
  ql::CFormWindow* w = MakeWindow();
  {
    // Written out instead of using EXPECT_FATAL, because this error's text is searched for three
    // names and the macro takes one. While the capture is in place a fatal error arrives as an
    // exception that can be caught.
    qltest::FatalCapture capture;
    try {
      w->LoadForm("Omega", "");
      ADD_FAILURE() << "no fatal error";
    } catch (const qltest::FatalError& e) {
      EXPECT_EQ("Fatal Not Found Error", e.caption);
      EXPECT_NE(std::string::npos, e.text.find("Omega"));
      EXPECT_NE(std::string::npos, e.text.find("Alpha"));
      EXPECT_NE(std::string::npos, e.text.find("Main"));
    }
  }
  EXPECT_FATAL(w->LoadForm("SelfA", ""), "Fatal Data Error", "embeds itself");
  EXPECT_FATAL(w->LoadForm("Themed", ""), "Fatal Not Found Error", "NoSuchTheme");
  EXPECT_FATAL(w->LoadForm("Embeds", ""), "Fatal Not Found Error", "Nope");
}

// Exit code -1: 255 natively; 0xFFFFFFFF, read as -1, on Windows.
bool ExitedWithMinusOne(int status) {
  return ::testing::ExitedWithCode(255)(status) || ::testing::ExitedWithCode(-1)(status);
}

// A plain TEST without the fixture or a FatalCapture, so the fatal error takes its real course and
// ends the process. ASSERT_EXIT runs the block in a child process and checks how that one ended.
TEST(FormWindowDeathTest, AnUnknownPackagedFormEndsTheProcess) {
  ASSERT_EXIT(
      {
        ql::CFormWindow window(nullptr, 100, 100, 1.0f);
        window.LoadForm("NoFormHasThisName", "");
      },
      ExitedWithMinusOne, "");
}

}  // namespace
}  // namespace qlforms
