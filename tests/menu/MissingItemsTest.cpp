// Product items that a collection holds but cannot make (an empty image
// source, a property file of another class), one place at a time: every page
// of the purchasing or the catalogue menu opens and draws with the item left
// out or replaced as its place allows, or the session ends through the fatal
// data error naming the item and its file. Never a crash.
#include <string>
#include <vector>

#include "forms/FormWindow.h"
#include "menu/MenuSessionState.h"
#include "platform/Platform.h"
#include "tests/menu/MenuSessionTestSupport.h"

namespace qlmenu {
namespace {

// A frame source that does not decode, a property file naming another class.
const char kEmpty[] = "";
const char kOtherClass[] = "CFrame\r\n{\r\n}\r\n";

struct MissingCase {
  const char* name;
  const char* package;  // "Ludora" or "Channel"
  const char* member;
  const char* bytes;
  int16_t menuType;
  // Null: the session runs; else the fatal report's caption and part of its text.
  const char* fatalCaption;
  const char* fatalText;
};

const MissingCase kCases[] = {
    // Skin frames of the alpha theme's borders: left out.
    {"SkinTopLeftHighlight", "Ludora", "Cache/Resources/Frames/Skin/Highlight Top Left.Frame", kEmpty, 0},
    {"SkinTopLeftHighlightCatalogue", "Ludora", "Cache/Resources/Frames/Skin/Highlight Top Left.Frame", kEmpty, 1},
    {"SkinEdgeHighlight", "Ludora", "Cache/Resources/Frames/Skin/Highlight Top Center.Frame", kEmpty, 0},
    {"SkinSpecialTopRight", "Ludora", "Cache/Resources/Frames/Skin/Highlight Special Top Right.Frame", kEmpty, 0},
    {"SkinCornerAlpha", "Ludora", "Cache/Resources/Frames/Skin/Corner Top Left.Frame", kEmpty, 0},
    {"SkinBackgroundTexture", "Ludora", "Cache/Resources/Frames/Skin/Texture 64.Frame", kEmpty, 1},
    {"SkinDecal", "Ludora", "Cache/Resources/Frames/Skin/Decal Top.Frame", kEmpty, 0},
    // A theme whose file holds another class: windows take the default theme.
    {"ThemeOfAnotherClass", "Ludora", "Resources/Skin Themes/Alpha.JWindowSkin", kOtherClass, 0},
    {"ListThemeOfAnotherClass", "Ludora", "Resources/Skin Themes/Main_Regular_Font.JWindowSkin", kOtherClass, 1},
    // A skin's font: the theme's general font, then the toolkit's default.
    {"SkinFontOfAnotherClass", "Ludora", "Resources/Fonts/Ludora Regular 1024.FONT.TXT", kOtherClass, 1},
    // Pictures, image buttons, the filter radios, the list's thumbnails: no image.
    {"Picture", "Ludora", "Cache/Resources/Frames/Info_Backdrop.Frame", kEmpty, 1},
    {"NoneFrame", "Ludora", "Cache/Resources/!None.Frame", kEmpty, 1},
    {"ImageButtonImage", "Ludora", "Cache/Resources/Frames/Forms/Order Default.Frame", kEmpty, 0},
    {"FrontPagePlaceholder", "Ludora", "Cache/Resources/Frames/Front_Placeholder.Frame", kEmpty, 1},
    {"FilterRadio", "Ludora", "Cache/Resources/Frames/Main_Radio_Pressed.Frame", kEmpty, 1},
    {"GameThumbnail", "Channel", "Cache/Resources/Frames/Games/PebbleDrop.Frame", kEmpty, 1},
    // Sequences that do not load stay empty: nothing drawn, the pointer too.
    {"SequenceControl", "Ludora", "Cache/Resources/Sequences/Spinner.Sequence", kEmpty, 0},
    {"PointerSequence", "Ludora", "Cache/Resources/Sequences/MousePointer.Sequence", kEmpty, 0},
    {"CursorTableSequence", "Ludora", "Cache/Resources/Sequences/MouseFinger.Sequence", kEmpty, 1},
    // A layout form of another class loads nothing: the background alone.
    {"LayoutOfAnotherClass", "Ludora", "Resources/Forms/QLPurchasingLayout.guiform.txt", kOtherClass, 0},
    // What a menu cannot run without ends the session naming the item and its file.
    {"SessionBackground", "Ludora", "Cache/Resources/Frames/Purchase_Background.Frame", kEmpty, 0,
     "Fatal Not Found Error",
     "\"Frames/Purchase_Background\" which should be in the \"Frames\" list.  Its file "
     "\"Cache/Resources/Frames/Purchase_Background.Frame\" does not hold a readable CFrame."},
    {"CatalogueBackground", "Ludora", "Cache/Resources/Frames/Referral_Background.Frame", kEmpty, 1,
     "Fatal Not Found Error", "Its file \"Cache/Resources/Frames/Referral_Background.Frame\" does not hold"},
    {"MainFont", "Ludora", "Resources/Fonts/Ludora Main 1024.FONT.TXT", kOtherClass, 0, "Fatal Not Found Error",
     "Its file \"Resources/Fonts/Ludora Main 1024.FONT.TXT\" does not hold a readable CFont"},
};

class MissingItemTest : public MenuSessionTest, public ::testing::WithParamInterface<MissingCase> {
 protected:
  bool UsesSampleLayouts() const override { return true; }
  void Replace(Members& members, const char* package) const {
    if (std::string(GetParam().package) != package) return;
    bool found = false;
    for (auto& [name, data] : members)
      if (name == GetParam().member) data = GetParam().bytes, found = true;
    EXPECT_TRUE(found) << GetParam().member;
  }
  void AdjustLudoraMembers(Members& members) override { Replace(members, "Ludora"); }
  void AdjustChannelMembers(Members& members) override { Replace(members, "Channel"); }

  // The session entered, then every top-level page of the layout opened and
  // drawn in turn (from the library's folder, as a frame's page change is).
  void RunEveryPage() {
    ASSERT_EQ(0, Enter(GetParam().menuType, 1024, 768));
    TestGameBuffer buffer(1024, 768, 2, 0, false);
    EXPECT_FALSE(Frame(buffer, QL_DRAW_TYPE_FULL).empty());
    ql::CFormWindow* window = ql::GetCurrentFormWindow();
    ASSERT_NE(nullptr, window);
    if (ql::CForm* form = window->GetCurrentForm()) {
      for (uint32_t i = 0; i < form->GetControlCount(); ++i) {
        ASSERT_TRUE(qlp::SetCurrentFolder(Product().Path().c_str()));
        window->SwitchPage(form->GetControl(i)->GetControlName().GetText());
        ASSERT_TRUE(qlp::SetCurrentFolder(gameFolder_.Path().c_str()));
        MoveMouse(200 + 20 * int32_t(i), 300);
        Frame(buffer, QL_DRAW_TYPE_MINIMAL);
      }
    }
    EXPECT_TRUE(buffer.GuardsIntact());
    State().EndMenuSession();
    EXPECT_TRUE(qldll_IsTheMenuSessionComplete());
  }
};

TEST_P(MissingItemTest, LeftOutOrFatalNeverACrash) {
  noSharedUpdate_ = true;
  const MissingCase& c = GetParam();
  if (!c.fatalCaption) {
    qltest::FatalCapture noFatalErrors;  // a fatal report would throw out of the test
    RunEveryPage();
    return;
  }
  EXPECT_FATAL(RunEveryPage(), c.fatalCaption, c.fatalText);
  State().EndMenuSession();
}

INSTANTIATE_TEST_SUITE_P(Places, MissingItemTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<MissingCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qlmenu
