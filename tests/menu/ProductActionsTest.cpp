// The product's form actions in a running session: back to the game, the
// mail-order file (tags filled, a new ".txt" in the temporary folder, never
// over a planted file or link, no ".tmp" left) and the two flags.
#include <filesystem>
#include <string>

#include "core/PlatformHelpers.h"
#include "forms/FormWindow.h"
#include "menu/APIGlobals.h"
#include "menu/ProductActions.h"
#include "menu/Startup.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

// Runs the product's form actions in a live session and checks their effect on the session, the
// disk and the registry. A shell hook replaces the real opener: it records each path in
// OpenedFiles and answers g_shellAnswer, so no program starts and a test can make the opening
// fail. The list is shared by all tests of the process, hence SetUp empties it and TearDown
// deletes the files it names. The MailOrderFile tests need no session and call the file helpers
// directly.
std::vector<std::string>& OpenedFiles() {
  static std::vector<std::string> files;
  return files;
}
// With 42 the mail-order action succeeds, with 2 it answers false. A test may change it freely, as
// SetUp puts 42 back.
int g_shellAnswer = 42;
int RecordShellOpen(const char* file, const char*) {
  // A null file is recorded as an empty text, so the call still counts and no string is built from
  // null.
  OpenedFiles().push_back(file ? file : "");
  return g_shellAnswer;
}

class ProductActionsTest : public MenuSessionTest {
 protected:
  void SetUp() override {
    MenuSessionTest::SetUp();
    OpenedFiles().clear();
    g_shellAnswer = 42;
    previousHook_ = qlp::SetShellOpenHook(&RecordShellOpen);
  }
  void TearDown() override {
    qlp::SetShellOpenHook(previousHook_);
    // The action writes to the system's temporary folder, which no TempFolder cleans up. Removing
    // a file that is already gone is no error.
    for (const std::string& file : OpenedFiles()) std::filesystem::remove(file);
    MenuSessionTest::TearDown();
  }
  // Places the form as a loose file under the library's folder, not in an archive. It can be added
  // before or after the session is entered.
  void AddMailOrderForm(const std::string& text) {
    Product().AddFile("Ludora/Resources/Forms/Purchasing Form/Assets/MailOrderForm.txt", text);
  }
  // Runs the action as a framed export would, in the library's folder.
  bool Run(ql::CFormAction& action) {
    ql::DoPreAPICallCode();
    // The answer is held so that the post-call code runs before Run returns.
    const bool answer = action.Execute();
    ql::DoPostAPICallCode();
    return answer;
  }
  qlp::ShellOpenHook previousHook_ = nullptr;
};

TEST_F(ProductActionsTest, ReturnToGameCompletesTheSession) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  EXPECT_FALSE(qldll_IsTheMenuSessionComplete());
  ql::CFormActionReturnToGame action;
  EXPECT_TRUE(Run(action));
  EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
}

TEST_F(ProductActionsTest, MinimizeBringsTheDesktopToTheFront) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  // Compared as a difference, so raises that happened while entering the session do not matter.
  const int before = desktop_.desktopRaises;
  ql::CFormActionMinimizeApplication action;
  EXPECT_TRUE(Run(action));
  EXPECT_EQ(before + 1, desktop_.desktopRaises);
  EXPECT_FALSE(qldll_IsTheMenuSessionComplete()) << "the session goes on";
}

TEST_F(ProductActionsTest, MailOrderFormIsWrittenWithItsTagsAndOpened) {
  AddMailOrderForm("Order form for <%ApplicationName%>\r\nPrice: <%ApplicationPrice%>\r\n");
  ASSERT_EQ(0, Enter(0, 1024, 768));
  ql::CFormActionOpenPayByMailForm action;
  const int raises = desktop_.desktopRaises;
  ASSERT_TRUE(Run(action));
  EXPECT_EQ(raises + 1, desktop_.desktopRaises) << "the desktop comes to the front before the file opens";
  ASSERT_EQ(1u, OpenedFiles().size());
  const std::filesystem::path opened(OpenedFiles()[0]);
  EXPECT_EQ(".txt", opened.extension().string());
  // A find result of 0 means that the name starts with these letters.
  EXPECT_EQ(0u, opened.filename().string().find("Sam")) << "the name's first letters";
  std::string temp;
  ASSERT_TRUE(qlp::GetTempFolder(&temp));
  const std::string& path = OpenedFiles()[0];
  EXPECT_EQ(temp, path.substr(0, temp.size())) << "in the temporary folder";
  // No separator after the folder's text means the file lies directly in it. This also requires
  // GetTempFolder to answer a path ending in a separator.
  EXPECT_EQ(std::string::npos, path.find_first_of("/\\", temp.size())) << path;
  EXPECT_EQ("Order form for Sample Game\r\nPrice: $19.95\r\n", qltest::ReadWholeFile(opened.string()));
  std::filesystem::path tmp = opened;
  // replace_extension changes the path it is called on, which is why it works on a copy of opened.
  EXPECT_FALSE(std::filesystem::exists(tmp.replace_extension(".tmp"))) << "no temporary file left";

  // Each run makes a new file.
  ASSERT_TRUE(Run(action));
  ASSERT_EQ(2u, OpenedFiles().size());
  EXPECT_NE(OpenedFiles()[0], OpenedFiles()[1]);
}

TEST_F(ProductActionsTest, MailOrderFormAnswersFalseWithoutTheFormOrWhenTheShellFails) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  ql::CFormActionOpenPayByMailForm action;
  EXPECT_FALSE(Run(action));
  EXPECT_TRUE(OpenedFiles().empty()) << "no form, nothing opened";
  // The form arrives while the session runs, and the next run of the same action finds it.
  AddMailOrderForm("form");
  g_shellAnswer = 2;
  EXPECT_FALSE(Run(action));
  // The shell was asked once, so the second false comes from its answer and not from a missing
  // form.
  EXPECT_EQ(1u, OpenedFiles().size());
}

// Separators, dots, percent signs and the non-ASCII byte 0xfc are dropped, so a game name can
// neither lead to another folder nor act as a format: "../Zap-3 \xfc!" leaves "Zap3". A name
// without letters or digits gives an empty prefix.
TEST(MailOrderFile, PrefixKeepsOnlyLettersAndDigits) {
  const std::pair<const char*, const char*> cases[] = {
      {"Sample Game", "SampleGame"}, {"../Zap-3 \xfc!", "Zap3"}, {"", ""}, {"C:\\x", "Cx"}, {"%s%n", "sn"}};
  for (const auto& [name, prefix] : cases) EXPECT_STREQ(prefix, ql::MailOrderFilePrefix(name).GetText()) << name;
}

// The ".txt" beside a fresh temporary file: made only when nothing has that
// name; the temporary file is removed in every case.
TEST(MailOrderFile, NeverWritesOverAPlantedFileOrLink) {
  qltest::TempFolder folder;
  enum Planted { Nothing, File, Link, Folder };
  const std::pair<const char*, Planted> cases[] = {
      {"nothing", Nothing}, {"file", File}, {"link", Link}, {"folder", Folder}};
  for (const auto& [label, planted] : cases) {
#ifdef _WIN32
    if (planted == Link) continue;  // links need rights the test user may lack
#endif
    SCOPED_TRACE(label);
    // The label is part of each name, so the cases share one folder without meeting: "Samfile.tmp"
    // and "target-file" for the second one.
    const std::string stem = folder.Join(std::string("Sam") + label);
    qltest::WriteWholeFile(stem + ".tmp", "");
    const std::string target = folder.Join(std::string("target-") + label);
    // Made in every case, though only the link points to it. Its text would change if the form
    // were written through the link.
    qltest::WriteWholeFile(target, "kept");
    if (planted == File) qltest::WriteWholeFile(stem + ".txt", "planted");
    if (planted == Link) std::filesystem::create_symlink(target, stem + ".txt");
    if (planted == Folder) std::filesystem::create_directory(stem + ".txt");
    const ql::CTextString made = ql::WriteTextBesideTempFile((stem + ".tmp").c_str(), "the form");
    EXPECT_FALSE(std::filesystem::exists(stem + ".tmp"));
    EXPECT_EQ("kept", qltest::ReadWholeFile(target));
    if (planted == Nothing) {
      EXPECT_EQ(stem + ".txt", std::string(made.GetText()));
      EXPECT_EQ("the form", qltest::ReadWholeFile(stem + ".txt"));
    } else {
      EXPECT_TRUE(made.IsEmpty()) << made.GetText();
      // Only a planted file has content of its own to compare; for the link the target above was
      // checked, and a folder has none.
      if (planted == File) {
        EXPECT_EQ("planted", qltest::ReadWholeFile(stem + ".txt"));
      }
    }
  }
  // An empty temporary name, as after a failed creation, gives an empty result.
  EXPECT_TRUE(ql::WriteTextBesideTempFile("", "x").IsEmpty());
}

TEST_F(ProductActionsTest, FlagActionsSetAndAnswerTheSessionsFlags) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  const ql::CTextString key = ql::GetProductRegistryKeyPath();
  // True, false, true covers a change in both directions. The web flag gets the opposite value
  // each time, so an action that touched the wrong flag would fail the checks.
  for (const bool state : {true, false, true}) {
    SCOPED_TRACE(state);
    ql::CFormActionSetAlwaysConnectedToInternetFlagState set;
    set.m_NewState = state;
    EXPECT_TRUE(Run(set));
    ql::CFormActionGetAlwaysConnectedToInternetFlagState get;
    EXPECT_EQ(state, Run(get));
    bool found = false;
    // The found flag is needed for the false state, where a stored 0 must be told from a value
    // that is absent.
    EXPECT_EQ(state ? 1u : 0u, ql::RegReadDword(key.GetText(), "AlwaysConnected", &found));
    EXPECT_TRUE(found);

    ql::CFormActionSetLastWebAccessSuccessFlagState setWeb;
    setWeb.m_NewState = !state;
    EXPECT_TRUE(Run(setWeb));
    ql::CFormActionGetLastWebAccessSuccessFlagState getWeb;
    EXPECT_EQ(!state, Run(getWeb));
    EXPECT_EQ(!state, State().LastWebAccessSuccess);
  }
  // Starts as true, so the test passes only if RegReadDword itself clears it.
  bool found = true;
  ql::RegReadDword(key.GetText(), "LastWebAccessSuccess", &found);
  EXPECT_FALSE(found) << "the web flag is not stored";
}

// Form files name the actions and their "New State".
TEST_F(ProductActionsTest, FormFilesCreateTheActionsByName) {
  const char* const names[] = {"CFormActionReturnToGame",
                               "CFormActionOpenPayByMailForm",
                               "CFormActionSetAlwaysConnectedToInternetFlagState",
                               "CFormActionGetAlwaysConnectedToInternetFlagState",
                               "CFormActionSetLastWebAccessSuccessFlagState",
                               "CFormActionGetLastWebAccessSuccessFlagState",
                               "CFormActionMinimizeApplication"};
  for (const char* name : names) {
    // The caller owns the created object; the unique_ptr deletes it at the end of each round.
    std::unique_ptr<ql::CObject> object(ql::GetClassRegistry().CreateObject(name));
    ASSERT_NE(nullptr, object) << name;
    EXPECT_TRUE(object->IsKindOf(ql::CFormAction::GetStaticClassInfo())) << name;
  }
  qltest::TempFolder folder;
  folder.WriteFile("a.txt", "CFormActionSetAlwaysConnectedToInternetFlagState\r\n{\r\n\tNew State=1\r\n}\r\n");
  std::unique_ptr<ql::CObject> read(ql::LoadObjectFromFile(folder.Join("a.txt").c_str(), ql::FileOpenAsGiven, false));
  // The cast gives null both for a failed load and for an object of another class. The object
  // still belongs to read.
  auto* set = dynamic_cast<ql::CFormActionSetAlwaysConnectedToInternetFlagState*>(read.get());
  ASSERT_NE(nullptr, set);
  EXPECT_TRUE(set->m_NewState);
}

}  // namespace
}  // namespace qlmenu
