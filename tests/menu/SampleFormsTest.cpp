// The sample forms: kept in the library's written form (re-saving changes no
// byte; QL_REWRITE_SAMPLE_FORMS=1 writes the normal form back into data/), and
// every page of every form opened in a running session at two layout scales.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "forms/Form.h"
#include "forms/FormWindow.h"
#include "forms/GUIFormsManager.h"
#include "forms/controls/ChoiceControls.h"
#include "forms/controls/InputControls.h"
#include "forms/controls/PageControls.h"
#include "gui/controls/Button.h"
#include "image/Frame.h"
#include "gui/controls/EditBox.h"
#include "gui/lists/ChoiceBox.h"
#include "menu/APIGlobals.h"
#include "menu/WindowMessageIds.h"
#include "object/Object.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

// The search goes into subfolders too, so a form under Forms/Menus is found like one directly in
// Forms. The name test is a substring match on the whole path, not a check of the ending.
std::vector<std::filesystem::path> SampleFormFiles() {
  std::vector<std::filesystem::path> files;
  const auto root = std::filesystem::path(QL_TEST_SOURCE_DIR) / "data" / "Ludora" / "Resources" / "Forms";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
    if (entry.is_regular_file() && entry.path().string().find(".guiform.txt") != std::string::npos)
      files.push_back(entry.path());
  // Directory iteration has no specified order; sorting gives the same order of files, and so of
  // failures, on every run.
  std::sort(files.begin(), files.end());
  return files;
}

// Each form is loaded from a temporary copy, because loading may itself write the file back in the
// library's form. The copy is then read again and compared byte for byte with the original, so the
// source tree changes only in rewrite mode.
TEST(SampleForms, AreInTheLibrarysWrittenForm) {
  const bool rewrite = std::getenv("QL_REWRITE_SAMPLE_FORMS") != nullptr;
  const auto files = SampleFormFiles();
  // Without a minimum, a wrong folder or an empty list would let the loop pass with nothing
  // checked.
  ASSERT_GE(files.size(), 2u);
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    const std::string original = qltest::ReadWholeFile(path.string());
    qltest::TempFolder folder;
    folder.WriteFile("form.guiform.txt", original);
    ql::CObject* object = ql::LoadObjectFromFile(folder.Join("form.guiform.txt").c_str(), ql::FileOpenAsGiven, true);
    ASSERT_NE(nullptr, object);
    EXPECT_TRUE(object->IsKindOf(ql::CForm::GetStaticClassInfo()));
    // The loaded object belongs to the caller, so the test deletes it.
    delete object;
    const std::string saved = folder.ReadFile("form.guiform.txt");
    // Only files that differ are written. The comparison below still uses the old text, so the run
    // that rewrites a form also fails for it, and the next run reads the new text.
    if (rewrite && saved != original) qltest::WriteWholeFile(path.string(), saved);
    EXPECT_EQ(original, saved) << "loading rewrote the file";
  }
}

// Sessions of this fixture open the sample layouts; the picture fixture further down inherits the
// choice and swaps single files.
class SampleFormPagesTest : public MenuSessionTest {
 protected:
  bool UsesSampleLayouts() const override { return true; }
};

TEST_F(SampleFormPagesTest, EveryPageOfEveryFormOpensAtTwoScales) {
  const char* const forms[] = {"QLPurchasingLayout", "QLReferralLayout"};
  // 1024 x 768 is layout scale 1, and 800 x 600 gives 800 / 1024 = 0.78125, so every page is laid
  // out once unscaled and once with fractional sizes.
  for (const auto& [width, height] : {std::pair{1024, 768}, std::pair{800, 600}}) {
    SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
    ASSERT_EQ(0, Enter(0, width, height));
    TestGameBuffer buffer(width, height, 2, 0, false);
    ql::CFormWindow* window = ql::GetCurrentFormWindow();
    ASSERT_NE(nullptr, window);
    ASSERT_NE(nullptr, window->GetCurrentPage()) << "the main page";
    EXPECT_STREQ("MainPage", window->GetCurrentPage()->GetControlName().GetText());
    // Counted afresh for each size, so the minimum of ten below must be reached at both scales.
    int pages = 0;
    for (const char* name : forms) {
      SCOPED_TRACE(name);
      window->ClosePages();
      ASSERT_TRUE(window->LoadForm(name, ""));
      ql::CForm* form = window->GetCurrentForm();
      ASSERT_NE(nullptr, form);
      for (uint32_t i = 0; i < form->GetControlCount(); ++i) {
        const char* page = form->GetControl(i)->GetControlName().GetText();
        SCOPED_TRACE(page);
        // In the library's folder, as inside an exported call: a page's first
        // use of a font opens the font file.
        ql::DoPreAPICallCode();
        window->SwitchPage(page);
        ql::DoPostAPICallCode();
        // A page can open as the current page or as a modal one, and either counts as opened.
        EXPECT_TRUE(window->GetCurrentPage() == form->GetControl(i) || window->GetModalPage() == form->GetControl(i));
        EXPECT_FALSE(Frame(buffer, QL_DRAW_TYPE_FULL).empty());
        ++pages;
      }
    }
    EXPECT_GE(pages, 10);
    window->ClosePages();
    ASSERT_TRUE(window->LoadForm("QLPurchasingLayout", ""));
    // The last argument is the flag under test: with it set, this one frame must open
    // LastUpdateFailed as a modal page of the purchasing form just loaded.
    qldll_DrawNextFrameIntoBuffer(buffer.Row(0), buffer.Pitch(), 2, 0, false, true);
    ASSERT_NE(nullptr, window->GetModalPage());
    EXPECT_STREQ("LastUpdateFailed", window->GetModalPage()->GetControlName().GetText()) << "the flag's page";
    State().EndMenuSession();
    // The two parts end differently: the pages are gone at once, while the root form is only
    // marked to close later, which is why the window can still be asked here.
    EXPECT_EQ(nullptr, window->GetCurrentPage()) << "the end of the session closes the pages";
    EXPECT_TRUE(window->IsClosingLater()) << "and the root form closes";
    EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  }
}

// A fixture layout in place of the catalogue's (tests/menu/data/forms: a page
// of pictures at their own size, stretched and missing, a sequence, image
// buttons, an embedded form and a form that leads back).
class PictureLayoutTest : public SampleFormPagesTest {
 protected:
  // The fixture page takes over the name QLReferralLayout, so the menu opens it as its own layout.
  // The other two forms are added under new entries; LoadForm names them without
  // "Resources/Forms/" and the extension, as in "Menus/QLHelp".
  void AdjustLudoraMembers(Members& members) override {
    const std::string fixtures = std::string(QL_TEST_SOURCE_DIR) + "/tests/menu/data/forms/";
    for (auto& [name, data] : members)
      if (name == "Resources/Forms/QLReferralLayout.guiform.txt")
        data = qltest::ReadWholeFile(fixtures + "PictureLayout.guiform.txt");
    members.emplace_back("Resources/Forms/QLFooter.guiform.txt",
                          qltest::ReadWholeFile(fixtures + "QLFooter.guiform.txt"));
    members.emplace_back("Resources/Forms/Menus/QLHelp.guiform.txt",
                          qltest::ReadWholeFile(fixtures + "Menus/QLHelp.guiform.txt"));
  }
};

TEST_F(PictureLayoutTest, EveryPageOfTheFixtureFormsOpens) {
  ASSERT_EQ(0, Enter(1, 800, 600));
  TestGameBuffer buffer(800, 600, 2, 0, false);
  ql::CFormWindow* window = ql::GetCurrentFormWindow();
  ASSERT_NE(nullptr, window);
  for (const char* name : {"QLReferralLayout", "QLFooter", "Menus/QLHelp"}) {
    SCOPED_TRACE(name);
    window->ClosePages();
    ASSERT_TRUE(window->LoadForm(name, ""));
    ql::CForm* form = window->GetCurrentForm();
    ASSERT_NE(nullptr, form);
    // A form without controls would skip the loop below and pass untested.
    ASSERT_GT(form->GetControlCount(), 0u);
    for (uint32_t i = 0; i < form->GetControlCount(); ++i) {
      window->SwitchPage(form->GetControl(i)->GetControlName().GetText());
      EXPECT_FALSE(Frame(buffer, QL_DRAW_TYPE_FULL).empty());
    }
  }
  State().EndMenuSession();
  qldll_IsTheMenuSessionComplete();
}

// Pictures and image buttons of the fixture page: own size without a copy,
// stretched and scaled copies at the layout scale, "!None" for a missing name;
// the copies stay with their windows until those are gone.
TEST_F(PictureLayoutTest, PicturesAndImageButtonsAtTheLayoutScale) {
  // The second round is 768 x 576 at scale 0.75. The expected sizes stay whole there: 200 becomes
  // 150, 60 becomes 45, 400 becomes 300 and 20 becomes 15.
  for (const auto& [width, scale] : {std::pair{1024, 1.0f}, std::pair{768, 0.75f}}) {
    SCOPED_TRACE(width);
    // Menu type 1 opens the replaced referral layout, so its controls are found without a
    // LoadForm.
    ASSERT_EQ(0, Enter(1, width, width * 3 / 4));
    TestGameBuffer buffer(width, width * 3 / 4, 2, 0, false);
    Frame(buffer, QL_DRAW_TYPE_FULL);
    ql::CFormWindow* window = ql::GetCurrentFormWindow();
    auto picture = [window](const char* name) {
      return window->FindControlOf<ql::CFormPictureControl>(ql::CTextString(name));
    };
    const ql::CRect own = picture("OwnSize")->GetWindow()->GetRect();
    EXPECT_EQ(ql::ScaledBy(scale, 200), own.right - own.left);  // the banner is 200 x 60
    EXPECT_EQ(ql::ScaledBy(scale, 60), own.bottom - own.top);
    // Compares two truth values: at scale 1 there must be no copy, at 0.75 there must be one.
    EXPECT_EQ(scale == 1.0f, picture("OwnSize")->GetScaledCopy() == nullptr) << "a copy only when scaled";
    const ql::CRect stretched = picture("Stretched")->GetWindow()->GetRect();
    EXPECT_EQ(ql::ScaledBy(scale, 400), stretched.right - stretched.left);
    EXPECT_EQ(ql::ScaledBy(scale, 60), stretched.bottom - stretched.top);
    // Unlike OwnSize, this picture needs a copy at both scales, as wide as its window: 400, then
    // 300.
    ASSERT_NE(nullptr, picture("Stretched")->GetScaledCopy());
    EXPECT_EQ(ql::ScaledBy(scale, 400), picture("Stretched")->GetScaledCopy()->Width());
    const ql::CRect missing = picture("Missing")->GetWindow()->GetRect();
    EXPECT_LE(missing.right - missing.left, 2) << "\"!None\" at its own size";
    auto* help = window->FindControlOf<ql::CFormImageButtonControl>(ql::CTextString("HelpImage"));
    const ql::CRect button = help->GetWindow()->GetRect();
    EXPECT_EQ(ql::ScaledBy(scale, 60), button.right - button.left);  // "Scaled Width" 60 over a 97 x 31 image
    EXPECT_EQ(ql::ScaledBy(scale, 20), button.bottom - button.top);
    ASSERT_NE(nullptr, help->GetScaledCopy(3));
    // Closing the page hands the copies to the closing windows; they go with them.
    window->ClosePages();
    // The controls outlive their windows and can still be asked, but they must no longer hold the
    // copies.
    EXPECT_EQ(nullptr, help->GetScaledCopy(3));
    EXPECT_EQ(nullptr, picture("Stretched")->GetScaledCopy());
    // The closed windows are expected to be gone only after an update, so the child list is
    // checked behind it.
    window->Update(0);
    EXPECT_EQ(nullptr, window->GetFirstChild()) << "the page's windows are gone";
    State().EndMenuSession();
    qldll_IsTheMenuSessionComplete();
  }
}

// Typed text goes into the form string, never into the debugger output, also
// with every exported call logged (DebugMode 4).
TEST_F(SampleFormPagesTest, TypedTextStaysOutOfTheCallLog) {
  ASSERT_EQ(0, Enter(0, 1024, 768));
  TestGameBuffer buffer(1024, 768, 2, 0, false);
  ql::CFormWindow* window = ql::GetCurrentFormWindow();
  window->SwitchPage("OrderPage");
  auto edit = [window](const char* name) {
    return window->FindControlOf<ql::CFormEditControl>(ql::CTextString(name));
  };
  ASSERT_NE(nullptr, edit("NameEdit"));
  // These fields are filled directly, before logging starts, so that the order passes its checks.
  // The address also serves as a second text that submitting must not log.
  edit("QuantityEdit")->GetEditBox()->SetText("2");
  edit("AddressEdit")->GetEditBox()->SetText("12 Pond Lane");
  // The index counts from zero, so 3 is the fourth entry, whose code AT is looked for in the form
  // string.
  window->FindControlOf<ql::CFormChoiceBoxControl>(ql::CTextString("CountryChoice"))->GetChoiceBox()->SelectItem(3, false);
  Frame(buffer, QL_DRAW_TYPE_FULL);
  State().DebugMode = 4;
  qltest::DebugCapture debug;
  // The characters that follow are sent as window messages, not set directly, so the box needs the
  // focus to receive them and each one passes through the logged export.
  edit("NameEdit")->GetEditBox()->SetFocus(true);
  for (char c : std::string("QZMARK9")) Send(ql::kWmChar, uintptr_t(uint8_t(c)));
  Frame(buffer, QL_DRAW_TYPE_FULL);
  window->FindControlOf<ql::CFormButtonControl>(ql::CTextString("SubmitButton"))->GetButton()->Click();
  Frame(buffer, QL_DRAW_TYPE_FULL);
  // Logging is switched off before the assertions, since a failed ASSERT leaves the test at once.
  State().DebugMode = 0;
  ASSERT_NE(nullptr, window->GetModalPage()) << "the order passed its checks";
  EXPECT_STREQ("SendingPage", window->GetModalPage()->GetControlName().GetText());
  EXPECT_GE(window->GetFormString().Find(ql::CTextString("QZMARK9")), 0) << window->GetFormString().GetText();
  EXPECT_GE(window->GetFormString().Find(ql::CTextString("country=AT")), 0) << "the fourth entry's code";
  // An empty log would make the two searches below pass without proving anything.
  EXPECT_FALSE(debug.Lines().empty()) << "the calls were logged";
  EXPECT_EQ(std::string::npos, debug.All().find("QZMARK9")) << debug.All();
  EXPECT_EQ(std::string::npos, debug.All().find("Pond")) << debug.All();
}

}  // namespace
}  // namespace qlmenu
