// Golden scenes of the skins, drawn on the menu's 16-bit surface with the
// built-in pixel font: classic buttons and captions with and without the
// window textures, the texture phase of a button at an odd position, each
// fixture's alpha border inside a canary parent, alpha buttons in every state,
// check boxes and image buttons. A mismatch writes the actual image and a diff
// under the build folder (golden-out).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/AlphaTheme.h"
#include "gui/skins/SkinThemeList.h"
#include "image/ProxyFrame.h"
#include "tests/gui/GoldenSupport.h"
#include "tests/gui/SkinTestSupport.h"

namespace qlgui {
namespace {

using ql::CJButton;
using ql::CPoint;
using ql::CRect;

class GoldenTest : public SkinDataTest {
 protected:
  void SetUp() override {
    SkinDataTest::SetUp();
    ql::SetDefaultWindowFont(&pixel_);
    screen_ = std::make_unique<ql::CJWindow>(nullptr, "scene");
  }
  void TearDown() override {
    screen_.reset();
    SkinDataTest::TearDown();
  }
  ql::CFrame* Frame(const char* name) {
    ql::CFrame* frame = ql::g_FrameLibrary.FindFrame(name);
    EXPECT_NE(nullptr, frame) << name;
    return frame;
  }
  void UseWindowTextures() {
    ql::SetWindowSkinFrames(Frame("Window Texture"), Frame("Window Title Tile"), Frame("Inactive Window Texture"),
                            Frame("Inactive Window Title Tile"));
  }
  // A theme from the list with its fonts cleared: text in the pixel font.
  ql::CJWindowAlphaTheme* AlphaTheme(const char* name) {
    ql::CSkinTheme* theme = ql::GetSkinThemeList().FindThemeOrDie(name);
    EXPECT_TRUE(theme && theme->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo())) << name;
    auto* alpha = static_cast<ql::CJWindowAlphaTheme*>(theme);
    ql::CAlphaSkinData* o = alpha->GetOptions();
    o->m_GeneralFont = o->m_StaticTextFont = o->m_HeadingFont = 0;
    return alpha;
  }
  // The scene root over a surface of a canary colour, sized like it.
  ql::CFrame* Surface(int width, int height, const ql::CColor& canary) {
    surface_ = std::make_unique<ql::CFrame>();
    surface_->Create(width, height, 16);
    surface_->FillAll(canary);
    screen_->SetRect(CRect{0, 0, width, height});
    return surface_.get();
  }
  template <class W>
  W* Add(W* w, ql::CJWindow* parent, const CRect& rect) {
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, 0);
    w->SetRect(rect);
    return w;
  }
  void Render() {
    ql::COffsetClippedProxyFrame proxy(surface_.get());
    proxy.SetClipRect(CRect{0, 0, surface_->Width(), surface_->Height()});
    screen_->Draw(&proxy);
  }
  // The scene as drawn, then drawn again over the same background with the
  // plain routines forced (a drawing of a scene leaves its state as it was).
  void Check(const std::string& name) {
    std::unique_ptr<ql::CFrame> background(new ql::CFrame);
    background->Create(surface_->Width(), surface_->Height(), 16);
    std::memcpy(background->Pixels(), surface_->Pixels(), size_t(surface_->Pitch()) * 2 * surface_->Height());
    Render();
    EXPECT_TRUE(MatchesGolden(name, *surface_));
    std::memcpy(surface_->Pixels(), background->Pixels(), size_t(surface_->Pitch()) * 2 * surface_->Height());
    ForcedPlainScope plain;
    Render();
    EXPECT_TRUE(MatchesGoldenForcedPlain(name, *surface_));
  }

  PixelFont pixel_;
  std::unique_ptr<ql::CJWindow> screen_;
  std::unique_ptr<ql::CFrame> surface_;
};

TEST_F(GoldenTest, ClassicButtonsAndCaptions) {
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured);
    if (textured) UseWindowTextures();
    Surface(220, 120, ql::CColor(40, 40, 48, 255));
    auto* frame = Add(new ql::CJFrameWindow(nullptr, "CLASSIC"), screen_.get(), CRect{4, 4, 216, 116});
    frame->SetFocus(true);
    auto* up = Add(new CJButton(frame, "UP", nullptr), frame, CRect{10, 30, 60, 50});
    auto* down = Add(new CJButton(frame, "DOWN", nullptr), frame, CRect{70, 30, 130, 50});
    down->MouseDown(0, CPoint{down->GetAbsoluteRect().left + 2, down->GetAbsoluteRect().top + 2});
    auto* off = Add(new CJButton(frame, "OFF", nullptr), frame, CRect{140, 30, 200, 50});
    off->SetEnabled(false);
    auto* left = Add(new CJButton(frame, "LEFT", nullptr), frame, CRect{10, 60, 100, 80});
    left->SetAlignment(0);
    auto* right = Add(new CJButton(frame, "RIGHT", nullptr), frame, CRect{110, 60, 200, 80});
    right->SetAlignment(2);
    // A second frame without a title: texture and bevel only.
    Add(new ql::CJFrameWindow(nullptr, ""), frame, CRect{10, 86, 200, 104});
    (void)up;
    Check(textured ? "classic_textured" : "classic_plain");
    delete frame;
    ql::SetWindowSkinFrames(nullptr, nullptr, nullptr, nullptr);
  }
}

TEST_F(GoldenTest, TheButtonTextureContinuesTheParentsPattern) {
  UseWindowTextures();
  Surface(96, 64, ql::CColor(0, 0, 0, 255));
  auto* frame = Add(new ql::CJFrameWindow(nullptr, ""), screen_.get(), CRect{0, 0, 96, 64});
  Add(new CJButton(frame, "ODD", nullptr), frame, CRect{13, 7, 61, 29});
  auto* pressed = Add(new CJButton(frame, "ODD", nullptr), frame, CRect{17, 35, 75, 57});
  pressed->SetChecked(1);
  Check("classic_texture_phase");
}

TEST_F(GoldenTest, AlphaBordersOfEachFixtureInsideACanaryParent) {
  for (const char* name : {"Alpha", "NoCorners", "ColourFill", "EmptyBorders"}) {
    SCOPED_TRACE(name);
    ql::CJWindowAlphaTheme* theme = AlphaTheme(name);
    ql::CJThemedWindow source(name);
    Surface(200, 120, ql::CColor(255, 0, 255, 255));
    // The canary parent: its area is the clip of the border's reach.
    auto* parent = Add(new ql::CJWindow(nullptr, "parent"), screen_.get(), CRect{20, 20, 180, 100});
    struct Paint : ql::CJWindow {
      using CJWindow::CJWindow;
      void Draw(ql::COffsetClippedProxyFrame* target) override {
        target->FillRect(CRect{0, 0, GetWidth(), GetHeight()}, ql::CColor(0, 60, 0, 255));
        CJWindow::Draw(target);
      }
    };
    auto* canvas = Add(new Paint(nullptr, "canvas"), parent, CRect{0, 0, 160, 80});
    auto* frame = Add(new ql::CJFrameWindow(&source, "TITLE"), canvas, CRect{4, 14, 150, 78});
    EXPECT_EQ(theme, frame->GetTheme());
    Check(std::string("alpha_border_") + name);
    delete parent;
  }
}

TEST_F(GoldenTest, AlphaButtonsInEveryState) {
  AlphaTheme("Alpha");
  ql::CJThemedWindow source("Alpha");
  Surface(240, 40, ql::CColor(30, 30, 60, 255));
  auto* panel = Add(new ql::CJWindow(&source, "panel"), screen_.get(), CRect{0, 0, 240, 40});
  CJButton* b[5];
  const char* texts[5] = {"UP", "HOT", "DOWN", "OFF", "CHK"};
  for (int i = 0; i < 5; ++i) b[i] = Add(new CJButton(&source, texts[i], nullptr), panel, CRect{4 + i * 47, 6, 46 + i * 47, 32});
  b[1]->MouseMove(CPoint{b[1]->GetAbsoluteRect().left + 3, 10}, CPoint{}, nullptr);
  b[2]->MouseDown(0, CPoint{b[2]->GetAbsoluteRect().left + 3, 10});
  b[3]->SetEnabled(false);
  b[4]->SetChecked(1);
  Check("alpha_buttons");
}

TEST_F(GoldenTest, CheckBoxesAndImageButtons) {
  Surface(200, 64, ql::CColor(90, 90, 100, 255));
  ql::CJWindow* panel = screen_.get();
  auto* plain = Add(new ql::CJCheckBox(panel, "OFF", nullptr), panel, CRect{4, 4, 60, 18});
  auto* checked = Add(new ql::CJCheckBox(panel, "ON", nullptr), panel, CRect{64, 4, 120, 18});
  checked->SetChecked(1);
  auto* disabled = Add(new ql::CJCheckBox(panel, "DIM", nullptr), panel, CRect{124, 4, 196, 18});
  disabled->SetChecked(1);
  disabled->SetEnabled(false);
  (void)plain;
  const char* states[4] = {"Frames/Skin/Button Default", "Frames/Skin/Button Hover", "Frames/Skin/Button Pressed",
                           "Frames/Skin/Button Disabled"};
  for (int i = 0; i < 4; ++i) {
    auto* ib = Add(new ql::CJImageButton(panel, "", nullptr), panel, CRect{4 + i * 32, 28, 4 + i * 32, 28});
    ib->SetDefaultImage(Frame(states[0]));
    ib->SetHoverImage(Frame(states[1]));
    ib->SetPressedImage(Frame(states[2]));
    ib->SetDisabledImage(Frame(states[3]));
    ib->MoveTo(4 + i * 32, 28);
    if (i == 1) ib->MouseMove(CPoint{ib->GetAbsoluteRect().left + 12, ib->GetAbsoluteRect().top + 12}, CPoint{}, nullptr);
    if (i == 2) ib->SetChecked(1);
    if (i == 3) ib->SetEnabled(false);
  }
  auto* picture = Add(new ql::CJPictureWindow(panel, Frame("Frames/Skin/Picture"), 0, 0), panel, CRect{140, 26, 188, 58});
  picture->SetText("");
  Check("check_boxes_and_image_buttons");
}

TEST_F(GoldenTest, AnUnknownFrameNameIsFatalAndNamesTheFileAndItem) {
  qltest::FatalCapture capture;
  try {
    ql::GetSkinThemeList().FindThemeOrDie("UnknownFrame");
    ADD_FAILURE() << "no fatal report";
  } catch (const qltest::FatalError& e) {
    EXPECT_EQ("Fatal Not Found Error", e.caption);
    EXPECT_NE(std::string::npos, e.text.find("Frames/Skin/Nope")) << e.text;
    EXPECT_NE(std::string::npos, e.text.find("UnknownFrame")) << e.text;
  }
}

}  // namespace
}  // namespace qlgui
