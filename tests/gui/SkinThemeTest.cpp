// Skin themes: the default theme, what themes apply to new windows, the theme
// list over the sample skins (found, loaded as written, nothing rewritten),
// unknown names, files that hold no theme, and the themed window.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/FileHandle.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/AlphaTheme.h"
#include "gui/skins/ClassicTheme.h"
#include "gui/skins/SkinBorder.h"
#include "gui/skins/SkinThemeList.h"
#include "gui/ScreenWindow.h"
#include "image/DirtyRectFrame.h"
#include "image/FrameLibrary.h"
#include "image/ProxyFrame.h"
#include "tests/gui/SkinTestSupport.h"
#include "tests/gui/WindowTestSupport.h"
#include "tests/support/TestSupport.h"
#include "text/FontLibrary.h"

namespace qlgui {
namespace {

using ql::CJWindow;
using ql::CFrameInterface;
using ql::CRect;

TEST_F(WindowTest, WindowsWithoutAThemeSourceUseTheClassicDefault) {
  CJWindow plain(nullptr, "plain");
  ASSERT_NE(nullptr, plain.GetTheme());
  EXPECT_EQ(ql::GetDefaultTheme(), plain.GetTheme());
  EXPECT_TRUE(plain.GetTheme()->IsKindOf(ql::CJWindowClassicTheme::GetStaticClassInfo()));
  CJWindow source(nullptr, "source");
  source.SetTheme(nullptr);
  CJWindow child(&source, "child");
  EXPECT_EQ(ql::GetDefaultTheme(), child.GetTheme()) << "a source without a theme";
  // Classic: a theme source gives its font, also when it uses another theme.
  FixedFont other(20);
  ql::CJWindowAlphaTheme alpha;
  alpha.ResetProperties();
  CJWindow alphaSource(nullptr, "alpha");
  alphaSource.SetTheme(&alpha);
  alphaSource.SetFont(&other);
  alphaSource.SetTheme(ql::GetDefaultTheme());
  CJWindow inherits(&alphaSource, "inherits");
  EXPECT_EQ(&other, inherits.GetFont());
  // Fully drawable without any skin file.
  ql::CJFrameWindow frame(nullptr, "Frame");
  ql::CJButton* button = new ql::CJButton(&frame, "OK", nullptr);
  frame.AddChild(button, ql::PlaceTopLeft, nullptr, 0, 0, 0);
  frame.SetSize(100, 80);
  ql::CFrame surface;
  surface.Create(120, 100, 16);
  surface.FillAll(ql::CColor(10, 20, 30, 255));
  ql::COffsetClippedProxyFrame proxy(&surface);
  frame.Draw(&proxy);
  ql::CColor edge;
  surface.GetPixelColor(0, 50, &edge);
  EXPECT_NE(10 >> 3, edge.Red() >> 3) << "the raised bevel lightens the left edge";
}

TEST_F(WindowTest, TheAlphaThemeAppliesItsOptions) {
  ql::CJWindowAlphaTheme theme;
  theme.ResetProperties();
  ql::CAlphaSkinData* o = theme.GetOptions();
  // Defaults: no fonts set, so windows keep the toolkit's default font.
  CJWindow source(nullptr, "s");
  source.SetTheme(&theme);
  CJWindow fresh(&source, "f");
  EXPECT_EQ(&font_, fresh.GetFont());
  EXPECT_EQ(&font_, theme.GetHeadingFont());
  EXPECT_EQ(0, fresh.GetTextColor().Red());
  EXPECT_EQ(8, fresh.GetSpacing());
  EXPECT_EQ(8, fresh.GetMargin());
  o->m_BackgroundColor.Set(10, 20, 30, 255);
  o->m_SelectColor.Set(1, 2, 3, 77);
  o->m_ShortcutHighlightColor.Set(200, 100, 50, 255);
  o->m_SpaceBetweenControls = 0x105;  // the low byte is used
  o->m_Margin = 3;
  CJWindow applied(&source, "a");
  EXPECT_EQ(30, applied.GetTextColor().Blue());
  EXPECT_EQ(3, applied.GetSelectColor().Blue());
  EXPECT_EQ(255, applied.GetSelectColor().Alpha()) << "only the components";
  EXPECT_EQ(200, applied.GetShortcutHighlightColor().Red());
  EXPECT_EQ(5, applied.GetSpacing());
  EXPECT_EQ(3, applied.GetMargin());
  // A theme set later changes only the pointer: font, colours and painters stay.
  CJWindow later(nullptr, "later");
  ql::CJButton button(nullptr, "B", nullptr);
  ql::CSkinButtonPainter* painter = button.GetPainter();
  later.SetTheme(&theme);
  button.SetTheme(&theme);
  EXPECT_EQ(0, later.GetTextColor().Blue());
  EXPECT_EQ(painter, button.GetPainter());
  CJWindow grandchild(&later, "g");
  EXPECT_EQ(&theme, grandchild.GetTheme());
  EXPECT_EQ(30, grandchild.GetTextColor().Blue()) << "later children inherit the new theme";
  // An alpha button's painter clears the outline and takes the inset from the skin.
  ql::CJButton alphaButton(&source, "Go", nullptr);
  EXPECT_EQ(2 * 12 / 5, alphaButton.GetInset());
}

class SampleSkinTest : public SkinDataTest {};

// A 240 x 160 surface drawn from the damage beside one drawn whole, and a
// screen on the first holding an alpha panel at (10, 10)-(230, 150).
struct AlphaPanelScene {
  ql::CDirtyRectFrame surface, whole;
  std::unique_ptr<ql::CScreenWindow> screen;
  ql::CJThemedWindow* panel = nullptr;

  AlphaPanelScene() {
    for (ql::CDirtyRectFrame* f : {&surface, &whole}) {
      f->SetHistoryCount(1);
      f->Resize(240, 160, 16);
    }
    surface.SetKeepsCopiedPicture(true);
    screen = std::make_unique<ql::CScreenWindow>(&surface, nullptr);
    screen->SetDamagePassCost(0);  // the areas as the windows damage them
    panel = new ql::CJThemedWindow("Alpha");
    screen->AddChild(panel, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    panel->SetRect(CRect{10, 10, 230, 150});
  }
  ql::CJButton* AddButton(const char* caption, const CRect& rect) {
    auto* button = new ql::CJButton(panel, caption, nullptr);
    panel->AddChild(button, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    button->SetRect(rect);
    return button;
  }
  // Where the surface first differs from the frame drawn whole, or "".
  std::string Differs() {
    whole.RestoreBackground(CRect{0, 0, 240, 160});
    screen->RenderWholeInto(&whole);
    for (int y = 0; y < 160; ++y)
      for (int x = 0; x < 240; ++x)
        if (surface.GetPixelValue(x, y) != whole.GetPixelValue(x, y))
          return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    return "";
  }
};

TEST_F(SampleSkinTest, TheSampleSkinsLoadAsWrittenAndNothingIsRewritten) {
  const std::string before = ReadCopy("Resources/Skin Themes/Alpha.JWindowSkin");
  const std::string plainBefore = ReadCopy("Resources/Skin Themes/Plain.JWindowSkin");
  const std::string regularBefore = ReadCopy("Resources/Skin Themes/Main_Regular_Font.JWindowSkin");
  ql::CSkinThemeList& list = ql::GetSkinThemeList();
  ql::CSkinTheme* plain = list.FindThemeOrDie("Plain");
  ASSERT_NE(nullptr, plain);
  EXPECT_TRUE(plain->IsKindOf(ql::CJWindowClassicTheme::GetStaticClassInfo()));
  ql::CSkinTheme* theme = list.FindThemeOrDie("Alpha");
  ASSERT_NE(nullptr, theme);
  ASSERT_TRUE(theme->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo()));
  auto* alpha = static_cast<ql::CJWindowAlphaTheme*>(theme);
  ql::CAlphaSkinData* o = alpha->GetOptions();
  EXPECT_EQ(-3, o->m_HeadingOffset);
  EXPECT_EQ(3, o->m_SpaceAroundText);
  ASSERT_NE(nullptr, o->m_WindowBorder.Get());
  ASSERT_TRUE(o->m_WindowBorder->IsKindOf(ql::CAlphaSkinBorder::GetStaticClassInfo()));
  auto* border = static_cast<ql::CAlphaSkinBorder*>(o->m_WindowBorder.Get());
  EXPECT_STREQ("Frames/Skin/Decal Top", ql::g_FrameLibrary.GetName(border->m_Decal[ql::CAlphaSkinBorder::DecalTop]));
  EXPECT_EQ(2, border->m_TopOverlap);
  EXPECT_TRUE(border->m_OverlapCorners);
  EXPECT_NE(nullptr, alpha->GetBackgroundTexture(nullptr));
  EXPECT_STREQ("Fonts/Ludora Main 1024", ql::g_FontLibrary.GetName(o->m_GeneralFont));
  ASSERT_NE(nullptr, o->m_HoverButtonBorder.Get());
  EXPECT_NE(nullptr, o->m_ListBoxBorder.Get()) << "the list-box border is read and kept";
  EXPECT_EQ(before, ReadCopy("Resources/Skin Themes/Alpha.JWindowSkin"));
  EXPECT_EQ(plainBefore, ReadCopy("Resources/Skin Themes/Plain.JWindowSkin"));
  // The catalogue rows' theme: dark text on white, plain bevelled buttons.
  ql::CSkinTheme* regular = list.FindThemeOrDie("Main_Regular_Font");
  ASSERT_NE(nullptr, regular);
  ASSERT_TRUE(regular->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo()));
  ql::CAlphaSkinData* r = static_cast<ql::CJWindowAlphaTheme*>(regular)->GetOptions();
  EXPECT_STREQ("Fonts/Ludora Regular 1024", ql::g_FontLibrary.GetName(r->m_GeneralFont));
  ASSERT_NE(nullptr, r->m_ButtonBorder.Get());
  EXPECT_TRUE(r->m_ButtonBorder->IsKindOf(ql::CClassicSkinBorder::GetStaticClassInfo()));
  EXPECT_EQ(regularBefore, ReadCopy("Resources/Skin Themes/Main_Regular_Font.JWindowSkin"));
  EXPECT_EQ(qltest::ReadWholeFile(SampleData() + "/Resources/Skin Themes/Main_Regular_Font.JWindowSkin"), regularBefore);
  // And the copy equals the file in the repository.
  EXPECT_EQ(qltest::ReadWholeFile(SampleData() + "/Resources/Skin Themes/Alpha.JWindowSkin"), before);
  // A changed value is written back in full ("not set" frames as empty values).
  border->m_Decal[ql::CAlphaSkinBorder::DecalLeft] = 0;
  ql::CTextString path;
  ASSERT_TRUE(list.FindSourceFileOf(theme, &path));
  ASSERT_TRUE(theme->SaveToFile(path.GetText(), 0));
  const std::string saved = ReadCopy("Resources/Skin Themes/Alpha.JWindowSkin");
  EXPECT_NE(std::string::npos, saved.find("\tLeft Center Decal=\r\n"));
  EXPECT_NE(std::string::npos, saved.find("\tTop Overlap Ammount=2\r\n"));
}

TEST_F(SampleSkinTest, UnknownNamesAreFatalAndNonThemesStayEmpty) {
  {
    qltest::FatalCapture capture;
    try {
      ql::GetSkinThemeList().FindThemeOrDie("Velvet");
      ADD_FAILURE() << "no fatal report";
    } catch (const qltest::FatalError& e) {
      EXPECT_EQ("Fatal Not Found Error", e.caption);
      EXPECT_NE(std::string::npos, e.text.find("\"Velvet\"")) << e.text;
    }
    try {
      ql::CJThemedWindow window("Velvet");
      ADD_FAILURE() << "no fatal report";
    } catch (const qltest::FatalError& e) {
      EXPECT_EQ("Fatal Not Found Error", e.caption);
    }
  }
  // A file naming another class leaves its item without an object, and a
  // themed window asking for it keeps the default theme.
  EXPECT_EQ(nullptr, ql::GetSkinThemeList().FindThemeOrDie("NotATheme"));
  ql::CJThemedWindow window("NotATheme");
  EXPECT_EQ(ql::GetDefaultTheme(), window.GetTheme());
  ql::CJThemedWindow alpha("Alpha");
  EXPECT_TRUE(alpha.GetTheme()->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo()));
  EXPECT_EQ(-1, ql::GetSkinThemeList().AddName(ql::CTextString("New")));
}

// Textures the wrapping tile is not made for: a width that is no power of two
// tiles with its coordinates masked; a run-length frame has no wrapping routine
// and draws nothing. Neither reads outside its own pixels (the sanitizer build
// checks the reads) nor draws outside the border's area.
TEST_F(SampleSkinTest, OddTexturesStayInsideTheBorderArea) {
  struct Case {
    const char* name;
    bool draws;
  };
  const Case cases[] = {{"Frames/Skin/Texture 100x64", true},
                        {"Frames/Skin/Highlight Top Left", false},
                        {"Frames/Skin/Texture 64", true}};
  for (const Case& c : cases) {
    const char* name = c.name;
    SCOPED_TRACE(name);
    const int index = ql::g_FrameLibrary.FindNameText(name, -1);
    ASSERT_GE(index, 0);
    ql::CClassicSkinBorder border;
    border.ResetProperties();
    border.m_BackgroundTexture = index;
    ql::CFrame surface;
    surface.Create(230, 150, 16);
    surface.FillAll(ql::CColor(1, 2, 3, 255));
    const uint32_t canary = surface.GetPixelValue(0, 0);
    ql::FillBorderBackground(nullptr, &surface, CRect{7, 5, 207, 141}, &border);
    int changed = 0;
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 230; ++x) {
        const bool inside = x >= 7 && x < 207 && y >= 5 && y < 141;
        if (!inside) {
          ASSERT_EQ(canary, surface.GetPixelValue(x, y)) << x << "," << y;
        }
        changed += inside && surface.GetPixelValue(x, y) != canary;
      }
    EXPECT_EQ(c.draws, changed > 0);
  }
  CFrameInterface* rle = ql::g_FrameLibrary.FindFrame("Frames/Skin/Highlight Top Left");
  ASSERT_NE(nullptr, rle);
  EXPECT_NE(0u, rle->Flags() & 6) << "the highlight is a run-length frame";
}

// An alpha button's border reaches past its rectangle: wherever the button
// moves, grows or is carried by its parent, the frame drawn from the damage
// equals the frame drawn whole (the border's reach follows it).
TEST_F(SampleSkinTest, AnAlphaButtonsBorderIsDrawnFromTheDamageWhereverItGoes) {
  AlphaPanelScene scene;
  ql::CScreenWindow& screen = *scene.screen;
  ql::CJThemedWindow* panel = scene.panel;
  ql::CJButton* button = scene.AddButton("Go", CRect{40, 40, 120, 70});
  ql::CJButton* other = scene.AddButton("Other", CRect{140, 20, 200, 50});
  const auto differs = [&] { return scene.Differs(); };
  screen.RenderFrame();
  ASSERT_EQ("", differs());
  // Its reach, relative to its rectangle, while nothing clips it.
  const auto relativeReach = [&] {
    const CRect reach = button->GetOwnReach(), &r = button->GetAbsoluteRect();
    return std::vector<int32_t>{reach.left - r.left, reach.top - r.top, reach.right - r.right, reach.bottom - r.bottom};
  };
  const std::vector<int32_t> reach = relativeReach();
  ASSERT_TRUE(reach[0] < 0 || reach[1] < 0 || reach[2] > 0 || reach[3] > 0) << "the border reaches past the button";
  // And no further than the pixels it changes: the box of what showing the
  // button changes, at rest, hovered and pressed, is its reach (its border's
  // frames leave much of their rectangles clear, which a reach of the
  // rectangles drawn would hold).
  {
    ql::CFrame hidden;
    hidden.Create(240, 160, 16);
    button->Show(false, 0);
    screen.RenderWholeInto(&hidden);
    button->Show(true, 0);
    CRect changed{240, 160, 0, 0};
    const auto addChanged = [&] {
      ql::CFrame shown;
      shown.Create(240, 160, 16);
      screen.RenderWholeInto(&shown);
      for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 240; ++x)
          if (shown.GetPixelValue(x, y) != hidden.GetPixelValue(x, y))
            changed = CRect{std::min(changed.left, x), std::min(changed.top, y), std::max(changed.right, x + 1),
                            std::max(changed.bottom, y + 1)};
    };
    addChanged();
    Mouse().SetClientPosition(90, 65);
    screen.Update(0);
    ASSERT_TRUE(button->IsHot());
    addChanged();
    button->MouseDown(0, ql::CPoint{90, 65});
    ASSERT_TRUE(button->IsDrawnDown());
    addChanged();
    button->MouseUp(0, ql::CPoint{90, 65});
    Mouse().SetClientPosition(235, 155);
    screen.Update(0);
    screen.RenderFrame();
    ASSERT_EQ("", differs());
    const CRect own = button->GetOwnReach();
    EXPECT_EQ((std::vector<int32_t>{changed.left, changed.top, changed.right, changed.bottom}),
              (std::vector<int32_t>{own.left, own.top, own.right, own.bottom}));
  }
  struct Step {
    const char* name;
    std::function<void()> change;
    bool unclipped;  // the reach keeps its place around the button
  };
  const std::vector<Step> steps = {
      {"moved far", [&] { button->MoveTo(120, 95); }, true},
      {"grown", [&] { button->SetSize(96, 40); }, false},
      {"another window moved", [&] { other->MoveTo(20, 20); }, false},
      {"carried by its parent", [&] { panel->MoveTo(0, 4); }, false},
      {"moved back", [&] { button->SetRect(CRect{20, 80, 100, 110}); }, true},
      {"cut by its parent's edge", [&] { button->MoveTo(-30, 120); }, false},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.change();
    screen.RenderFrame();
    EXPECT_EQ("", differs());
    if (step.unclipped) {
      EXPECT_EQ(reach, relativeReach());
    }
  }
}

// The sample alpha skin's hover border differs from its normal one only near
// the edges: coming onto the button and leaving it damages the ring where the
// two differ, not the caption in the middle, and the frame drawn from that
// damage equals the frame drawn whole, also after the button is resized or
// while it is pressed (then it is drawn again whole).
TEST_F(SampleSkinTest, AnAlphaButtonsHoverDamagesOnlyWhereItsBordersDiffer) {
  AlphaPanelScene scene;
  ql::CScreenWindow& screen = *scene.screen;
  ql::CJButton* button = scene.AddButton("Go on", CRect{40, 40, 160, 80});
  const auto differs = [&] { return scene.Differs(); };
  const auto frame = [&] {
    screen.Update(0);
    screen.RenderFrame();
  };
  const auto drawnAt = [&](int32_t x, int32_t y) {
    const ql::CDamageRegion& drawn = screen.GetLastDrawnDamage();
    for (int32_t i = 0; i < drawn.GetCount(); ++i) {
      const CRect& r = drawn.Get(i);
      if (x >= r.left && x < r.right && y >= r.top && y < r.bottom) return true;
    }
    return false;
  };
  Mouse().SetClientPosition(235, 155);
  frame();
  frame();
  ASSERT_EQ("", differs());
  struct Step {
    const char* name;
    std::function<void()> change;
    bool middleDrawn;
    bool hoverFlips;
  };
  const std::vector<Step> steps = {
      {"hovered", [&] { Mouse().SetClientPosition(120, 70); }, false, true},
      {"left", [&] { Mouse().SetClientPosition(235, 155); }, false, true},
      {"hovered again, near its corner", [&] { Mouse().SetClientPosition(166, 53); }, false, true},
      {"left again", [&] { Mouse().SetClientPosition(235, 155); }, false, true},
      {"resized", [&] { button->SetRect(CRect{30, 50, 190, 100}); }, true, false},
      {"hovered at its new size", [&] { Mouse().SetClientPosition(150, 90); }, false, true},
      {"pressed", [&] { button->MouseDown(0, ql::CPoint{150, 90}); }, true, false},
      {"left while pressed", [&] { Mouse().SetClientPosition(235, 155); }, true, true},
      {"released outside", [&] { button->MouseUp(0, ql::CPoint{235, 155}); }, true, false},
      {"hovered after that", [&] { Mouse().SetClientPosition(60, 60); }, false, true},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    const bool wasHot = button->IsHot();
    step.change();
    frame();
    ASSERT_EQ("", differs()) << "drawn from the damage as drawn whole";
    if (step.hoverFlips) EXPECT_NE(wasHot, button->IsHot());
    const CRect& a = button->GetAbsoluteRect();
    EXPECT_TRUE(screen.GetLastDrawnDamage().Intersects(a)) << "the change is drawn";
    EXPECT_EQ(step.middleDrawn, drawnAt((a.left + a.right) / 2, (a.top + a.bottom) / 2));
    frame();
    EXPECT_EQ("", differs());
  }
}

// A hover turning back to a look drawn before puts that look's kept pixels
// back instead of drawing the button again, unless something else changed
// over the button meanwhile, in a frame of its own or in the frame of the
// turn: its caption, a window under it, its place, a whole redraw. Every
// frame equals the frame drawn whole.
TEST_F(SampleSkinTest, AButtonTurningBackToALookDrawnBeforePutsItsPixelsBack) {
  using Change = std::function<void(ql::CJButton*, ProbeWindow*, ql::CScreenWindow&)>;
  struct Case {
    const char* name;
    Change change;  // while hovered
  };
  const std::vector<Case> cases = {
      {"nothing", [](ql::CJButton*, ProbeWindow*, ql::CScreenWindow&) {}},
      {"its caption", [](ql::CJButton* b, ProbeWindow*, ql::CScreenWindow&) { b->SetText("Went"); }},
      {"a window under it hidden", [](ql::CJButton*, ProbeWindow* under, ql::CScreenWindow&) { under->Show(false, 0); }},
      {"moved by a pixel", [](ql::CJButton* b, ProbeWindow*, ql::CScreenWindow&) { b->SetRect(CRect{41, 40, 161, 80}); }},
      {"everything drawn again", [](ql::CJButton*, ProbeWindow*, ql::CScreenWindow& s) { s.InvalidateAll(); }},
  };
  for (const Case& c : cases)
    for (bool withTheTurn : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.name << (withTheTurn ? ", in the frame it is left" : ", in a frame of its own"));
      AlphaPanelScene scene;
      ql::CScreenWindow& screen = *scene.screen;
      screen.SetDamagePassCost(ql::CDamageRegion::kPassCost);  // the ring is one pass, as in a session
      // Under the button's corner, showing through where its border is translucent.
      auto* under = new ProbeWindow("under", nullptr, CRect{20, 20, 70, 60});
      under->paint = ql::CColor(250, 30, 200, 255);
      scene.panel->AddChild(under, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
      under->SetRect(CRect{20, 20, 70, 60});
      ql::CJButton* button = scene.AddButton("Go on", CRect{40, 40, 160, 80});
      const auto frame = [&] {
        screen.Update(0);
        screen.RenderFrame();
        return scene.Differs();
      };
      const auto putBack = [&] { return screen.GetKeptLooks().GetPutBackCount(); };
      const auto hover = [&](bool on) { Mouse().SetClientPosition(on ? 100 : 235, on ? 60 : 155); };
      hover(false);
      ASSERT_EQ("", frame());
      ASSERT_EQ("", frame());
      // The first hover draws the hovered look (the look at rest is kept as
      // it goes); from then on each turn puts a kept look back.
      hover(true);
      ASSERT_EQ("", frame());
      ASSERT_EQ(0u, putBack());
      for (bool on : {false, true}) {
        hover(on);
        ASSERT_EQ("", frame());
      }
      ASSERT_TRUE(button->IsHot());
      EXPECT_EQ(2u, putBack()) << "both looks put back";
      c.change(button, under, screen);
      if (!withTheTurn) ASSERT_EQ("", frame());
      hover(false);
      EXPECT_EQ("", frame()) << "the look at rest after the change";
      const bool unchanged = std::string(c.name) == "nothing";
      EXPECT_EQ(unchanged ? 3u : 2u, putBack()) << "put back only when nothing else changed";
      // The looks are kept again, as they now are, as the turns draw them
      // (a turn sharing its frame with another change keeps neither).
      hover(true);
      EXPECT_EQ("", frame());
      hover(false);
      EXPECT_EQ("", frame());
      EXPECT_EQ(unchanged ? 5u : withTheTurn ? 3u : 4u, putBack());
    }
}

// Every frame slot of a textured border naming an item whose image does not
// load: the border draws without it. The background texture, the corner
// shapes, the decals and the top-left highlight then draw as when they are
// not set; any other highlight is left out of a border that still draws.
TEST_F(SampleSkinTest, BorderFramesThatDoNotLoadAreLeftOut) {
  folder_.WriteFile("Resources/Frames/Skin/Broken.TGA", ReadCopy("Resources/Frames/Skin/Decal Top.TGA"));
  folder_.WriteFile("Cache/Resources/Frames/Skin/Broken.Frame", "");
  Point("Resources");
  const int broken = ql::g_FrameLibrary.FindNameText("Frames/Skin/Broken", -1);
  ASSERT_GE(broken, 0);
  ASSERT_EQ(nullptr, ql::g_FrameLibrary.GetFrame(broken)) << "the fixture's image does not load";
  auto* alpha = static_cast<ql::CJWindowAlphaTheme*>(ql::GetSkinThemeList().FindThemeOrDie("Alpha"));
  ASSERT_NE(nullptr, alpha);
  const auto* sample = static_cast<ql::CAlphaSkinBorder*>(alpha->GetOptions()->m_WindowBorder.Get());
  using B = ql::CAlphaSkinBorder;
  struct Slot {
    const char* name;
    int32_t B::*single;
    int32_t (B::*array)[8];
    int32_t (B::*four)[4];
    int index;
    bool sameAsNotSet;
  };
  const Slot slots[] = {
      {"background texture", &B::m_BackgroundTexture, nullptr, nullptr, 0, true},
      {"top-left corner", nullptr, nullptr, &B::m_CornerAlpha, B::TopLeft, true},
      {"bottom-right corner", nullptr, nullptr, &B::m_CornerAlpha, B::BottomRight, true},
      {"top decal", nullptr, nullptr, &B::m_Decal, B::DecalTop, true},
      {"right decal", nullptr, nullptr, &B::m_Decal, B::DecalRight, true},
      {"top-left highlight", nullptr, &B::m_Highlight, nullptr, B::HighTopLeft, true},
      {"top-right highlight", nullptr, &B::m_Highlight, nullptr, B::HighTopRight, false},
      {"top strip", nullptr, &B::m_Highlight, nullptr, B::HighTopCenter, false},
      {"left strip", nullptr, &B::m_Highlight, nullptr, B::HighCenterLeft, false},
      {"bottom-left highlight", nullptr, &B::m_Highlight, nullptr, B::HighBottomLeft, false},
      {"bottom strip", nullptr, &B::m_Highlight, nullptr, B::HighBottomCenter, false},
      {"special top-right highlight", &B::m_SpecialTopRight, nullptr, nullptr, 0, false},
  };
  const ql::CColor backdrop(1, 2, 3, 255);
  auto draw = [&](const B& border, ql::CFrame* surface) {
    surface->Create(260, 190, 16);
    surface->FillAll(backdrop);
    ql::FillBorderBackground(nullptr, surface, CRect{30, 25, 230, 165}, const_cast<B*>(&border));
    ql::DrawBorderFrame(nullptr, surface, CRect{30, 25, 230, 165}, const_cast<B*>(&border), true);
  };
  auto pixels = [](const ql::CFrame& f) {
    return std::vector<uint8_t>(f.Pixels(), f.Pixels() + size_t(f.Width()) * f.Height() * 2);
  };
  for (const Slot& slot : slots) {
    SCOPED_TRACE(slot.name);
    auto set = [&](B& border, int32_t value) {
      if (slot.single) border.*slot.single = value;
      if (slot.array) (border.*slot.array)[slot.index] = value;
      if (slot.four) (border.*slot.four)[slot.index] = value;
    };
    B missing, notSet;
    missing.CopyFrom(sample);
    notSet.CopyFrom(sample);
    set(missing, broken);
    set(notSet, 0);
    ql::CFrame drawn, expected, background;
    draw(missing, &drawn);
    background.Create(260, 190, 16);
    background.FillAll(backdrop);
    EXPECT_NE(pixels(background), pixels(drawn)) << "the rest of the border draws";
    if (slot.sameAsNotSet) {
      draw(notSet, &expected);
      EXPECT_EQ(pixels(expected), pixels(drawn));
    }
  }
}

TEST_F(SampleSkinTest, AListWithoutSkinFilesFailsOnTheFirstLookup) {
  Point("Resources/-none");
  qltest::FatalCapture capture;
  EXPECT_THROW(ql::GetSkinThemeList().FindThemeOrDie("Plain"), qltest::FatalError);
}

}  // namespace
}  // namespace qlgui
