// Golden images of the sample forms in a running session (the real font and
// skins, as the game sees them): the purchasing main page at 1024 x 768 and
// 800 x 600, the modal sending page, a failed validation on the order page,
// the referral page and a status page. Compared exactly with tests/gui/golden/ (QL_UPDATE_GOLDENS=1 rewrites
// them from the native build; review each one).
#include <gtest/gtest.h>

#include <cstring>

#include "forms/FormWindow.h"
#include "forms/controls/InputControls.h"
#include "gui/controls/Button.h"
#include "gui/controls/EditBox.h"
#include "tests/gui/GoldenSupport.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

class FormGoldenTest : public MenuSessionTest {
 protected:
  bool UsesSampleLayouts() const override { return true; }
  // Two whole frames into a 32-bit buffer, as a frame for the comparison.
  void Shoot(TestGameBuffer& buffer, ql::CFrame* scene) {
    Frame(buffer, QL_DRAW_TYPE_FULL);
    Frame(buffer, QL_DRAW_TYPE_FULL);
    scene->Create(buffer.Width(), buffer.Height(), 32);
    for (int32_t y = 0; y < buffer.Height(); ++y)
      std::memcpy(scene->Pixels() + size_t(scene->RowOffsets()[y]) * 4, buffer.Row(y), size_t(buffer.RowBytes()));
  }
};

TEST_F(FormGoldenTest, SampleFormPages) {
  struct Shot {
    const char* name;
    int16_t menuType;
    int32_t width, height;
    std::function<void(ql::CFormWindow*)> arrange;
  };
  const Shot shots[] = {
      {"forms_main_1024", 0, 1024, 768, [](ql::CFormWindow*) {}},
      {"forms_main_800", 0, 800, 600, [](ql::CFormWindow*) {}},
      {"forms_sending_modal", 0, 1024, 768, [](ql::CFormWindow* w) { w->SwitchPage("SendingPage"); }},
      {"forms_failed_validation", 0, 1024, 768,
       [](ql::CFormWindow* w) {
         w->SwitchPage("OrderPage");
         w->FindControlOf<ql::CFormEditControl>(ql::CTextString("QuantityEdit"))->GetEditBox()->SetText("2x");
         w->FindControlOf<ql::CFormButtonControl>(ql::CTextString("SubmitButton"))->GetButton()->Click();
       }},
      {"forms_referral", 1, 1024, 768, [](ql::CFormWindow*) {}},
      {"forms_status_update_failed", 0, 1024, 768, [](ql::CFormWindow* w) { w->SwitchPage("LastUpdateFailed"); }},
  };
  for (const Shot& s : shots) {
    SCOPED_TRACE(s.name);
    ASSERT_EQ(0, Enter(s.menuType, s.width, s.height));
    ql::CFormWindow* window = ql::GetCurrentFormWindow();
    ASSERT_NE(nullptr, window);
    MoveMouse(s.width - 40, s.height - 40);  // the pointer away from the page
    TestGameBuffer buffer(s.width, s.height, 4, 0, false);
    Frame(buffer, QL_DRAW_TYPE_FULL);
    s.arrange(window);
    ql::CFrame scene;
    Shoot(buffer, &scene);
    EXPECT_TRUE(qlgui::MatchesGolden(s.name, scene));
    State().EndMenuSession();
    Frame(buffer, QL_DRAW_TYPE_FULL);
    qldll_IsTheMenuSessionComplete();
  }
}

}  // namespace
}  // namespace qlmenu
