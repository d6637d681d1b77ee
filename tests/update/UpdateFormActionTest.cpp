// The update package's form action read from form text and run: a signed
// package is staged, an unsigned one refused, a one-member package runs the
// action's own "No Update Required Action".
#include <algorithm>
#include <memory>

#include "forms/Form.h"
#include "menu/update/UpdateFormActions.h"
#include "object/Object.h"
#include "platform/Platform.h"
#include "tests/update/UpdateTestSupport.h"

namespace qlupdate {
namespace {

// The hook is a plain function pointer with no context argument, so the addresses it sees go into
// this global; SetUp empties it before each case.
std::vector<std::string> g_Opened;
bool RecordOpen(const char* url) {
  g_Opened.push_back(url);
  return true;
}

// A form's action block, as an update page holds it.
const char kActionText[] =
    "CFormActionProcessUpdateFile\r\n{\r\n"
    "\tNo Update Required Action=CFormActionLaunchWebBrowser\r\n\t{\r\n"
    "\t\tURL=http://example.invalid/no-update\r\n\t}\r\n}\r\n";

// The result and the update flag are separate outcomes: "one-member" returns true with no update
// required and one opened address, while "unsigned" returns false and opens nothing.
struct ActionCase {
  const char* variant;
  bool result;
  bool updateRequired;
  std::vector<std::string> opened;  // addresses the no-update action opened
};

class UpdateFormActionTest : public UpdateTest, public ::testing::WithParamInterface<ActionCase> {
 protected:
  void SetUp() override {
    UpdateTest::SetUp();
    g_Opened.clear();
    previousHook_ = qlp::SetOpenUrlHook(&RecordOpen);
  }
  // The saved hook goes back before the base class cleans up, so a later test does not record into
  // this list.
  void TearDown() override {
    qlp::SetOpenUrlHook(previousHook_);
    UpdateTest::TearDown();
  }
  qlp::OpenUrlHook previousHook_ = nullptr;
};

TEST_P(UpdateFormActionTest, RunsFromFormText) {
  const ActionCase& c = GetParam();
  InstallPackage(c.variant);
  ql::CReadLimits limits;
  // The read below asks for a CFormAction, but the text names the derived
  // CFormActionProcessUpdateFile, so derived classes must be allowed.
  limits.allowDerivedClasses = true;
  ql::EReadResult readResult;
  // The size leaves out the literal's closing null, so the reader sees only the form text.
  std::unique_ptr<ql::CObject> object(ql::ReadUntrustedObjectFromMemory(
      kActionText, uint32_t(sizeof kActionText - 1), ql::CFormAction::GetStaticClassInfo(), limits, &readResult));
  ASSERT_NE(nullptr, object);
  // Settled before Execute, because the static_cast below checks nothing at run time.
  ASSERT_TRUE(object->IsKindOf(ql::CFormActionProcessUpdateFile::GetStaticClassInfo()));
  qltest::DebugCapture debug;

  EXPECT_EQ(c.result, static_cast<ql::CFormAction*>(object.get())->Execute());
  EXPECT_EQ(c.updateRequired, State().UpdateRequired);
  EXPECT_EQ(c.opened, g_Opened);
  const std::vector<std::string> staged = FilesIn(ProductFile("Update"));
  EXPECT_EQ(c.updateRequired, std::find(staged.begin(), staged.end(), "Ludora.dat") != staged.end());
  // The package itself is gone from the folder after every case, refused or not.
  EXPECT_FALSE(std::find(staged.begin(), staged.end(), "Update.qxd") != staged.end());
  EXPECT_EQ(c.updateRequired, !FilesIn(ProductFile("Backup")).empty());
  if (!c.result) {
    EXPECT_NE(std::string::npos, debug.All().find("Update package refused: unsigned")) << debug.All();
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, UpdateFormActionTest,
    ::testing::Values(ActionCase{"full", true, true, {}},
                      ActionCase{"unsigned", false, false, {}},
                      ActionCase{"one-member", true, false, {"http://example.invalid/no-update"}}),
    [](const ::testing::TestParamInfo<ActionCase>& info) {
      // Test names may hold only letters, digits and underscores, so "one-member" becomes
      // "one_member".
      std::string name = info.param.variant;
      for (char& ch : name)
        if (ch == '-') ch = '_';
      return name;
    });

}  // namespace
}  // namespace qlupdate
