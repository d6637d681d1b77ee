// The alpha skin's rules checked against models rather than pictures: a frame
// window's close button loses its border and turns transparent at the first
// caption drawing, and the frame's top-right corner is then the special image;
// a disabled button draws its disabled image whole and its image at 0.4.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "blit/NormalBlitType.h"
#include "core/Message.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/AlphaTheme.h"
#include "gui/skins/SkinBorder.h"
#include "gui/skins/SkinProperties.h"
#include "gui/skins/SkinThemeList.h"
#include "image/ProxyFrame.h"
#include "tests/gui/GoldenSupport.h"
#include "tests/gui/SkinTestSupport.h"

namespace qlgui {
namespace {

using ql::CJButton;
using ql::CRect;

const ql::CColor kCanary(255, 0, 255, 255);

class AlphaRulesTest : public SkinDataTest {
 protected:
  void SetUp() override {
    SkinDataTest::SetUp();
    ql::SetDefaultWindowFont(&pixel_);
    ql::CSkinTheme* theme = ql::GetSkinThemeList().FindThemeOrDie("Alpha");
    ASSERT_TRUE(theme && theme->IsKindOf(ql::CJWindowAlphaTheme::GetStaticClassInfo()));
    theme_ = static_cast<ql::CJWindowAlphaTheme*>(theme);
    ql::CAlphaSkinData* o = theme_->GetOptions();
    o->m_GeneralFont = o->m_StaticTextFont = o->m_HeadingFont = 0;  // the pixel font
    source_ = std::make_unique<ql::CJThemedWindow>("Alpha");
    root_ = std::make_unique<ql::CJWindow>(nullptr, "root");
    root_->SetRect(CRect{0, 0, 200, 150});
  }
  void TearDown() override {
    root_.reset();
    source_.reset();
    ql::g_NormalBlitType.SetAlpha(1.0f);
    SkinDataTest::TearDown();
  }
  ql::CAlphaSkinBorder* WindowBorder() {
    ql::CSkinBorder* border = theme_->GetOptions()->m_WindowBorder.Get();
    EXPECT_TRUE(border && border->IsKindOf(ql::CAlphaSkinBorder::GetStaticClassInfo()));
    return static_cast<ql::CAlphaSkinBorder*>(border);
  }
  template <class W>
  W* Add(W* w, ql::CJWindow* parent, const CRect& rect) {
    parent->AddChild(w, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
    w->SetRect(rect);
    return w;
  }
  // A canary surface as big as the root.
  static std::unique_ptr<ql::CFrame> Canary() {
    auto frame = std::make_unique<ql::CFrame>();
    frame->Create(200, 150, 16);
    frame->FillAll(kCanary);
    return frame;
  }
  // A proxy that draws in the window's own coordinates, clipped to it.
  static void Aim(ql::COffsetClippedProxyFrame* proxy, ql::CJWindow* w) {
    proxy->SetOffset(w->GetScrollX() - w->GetAbsoluteRect().left, w->GetScrollY() - w->GetAbsoluteRect().top);
    proxy->SetClipRect(w->GetClipRect());
  }
  std::unique_ptr<ql::CFrame> DrawButtonAlone(CJButton* b) {
    std::unique_ptr<ql::CFrame> frame = Canary();
    ql::COffsetClippedProxyFrame proxy(frame.get());
    Aim(&proxy, b);
    b->Draw(&proxy);
    return frame;
  }
  std::unique_ptr<ql::CFrame> DrawCaptionAlone(ql::CJFrameWindow* f) {
    std::unique_ptr<ql::CFrame> frame = Canary();
    ql::COffsetClippedProxyFrame proxy(frame.get());
    Aim(&proxy, f);
    f->DrawCaption(&proxy);
    return frame;
  }
  static uint16_t Pixel(const ql::CFrame& f, int32_t x, int32_t y) {
    uint16_t p;
    std::memcpy(&p, f.Pixels() + (size_t(y) * size_t(f.Pitch()) + size_t(x)) * 2, 2);
    return p;
  }
  static bool Same(const ql::CFrame& a, const ql::CFrame& b) {
    for (int32_t y = 0; y < a.Height(); ++y)
      for (int32_t x = 0; x < a.Width(); ++x)
        if (Pixel(a, x, y) != Pixel(b, x, y)) return false;
    return true;
  }
  // The number of pixels of the ring {r shrunk by 0 .. depth - 1} that are not the canary.
  static int PaintedInRing(const ql::CFrame& f, const CRect& r, int depth) {
    const uint16_t canary = kCanary.Value565();
    int painted = 0;
    for (int32_t y = r.top; y < r.bottom; ++y)
      for (int32_t x = r.left; x < r.right; ++x) {
        const bool ring = x < r.left + depth || y < r.top + depth || x >= r.right - depth || y >= r.bottom - depth;
        if (ring && Pixel(f, x, y) != canary) ++painted;
      }
    return painted;
  }

  PixelFont pixel_;
  ql::CJWindowAlphaTheme* theme_ = nullptr;
  std::unique_ptr<ql::CJThemedWindow> source_;
  std::unique_ptr<ql::CJWindow> root_;
};

TEST_F(AlphaRulesTest, TheCaptionTakesTheCloseButtonsBorderAndTurnsItsCornerSpecial) {
  auto* frame = Add(new ql::CJFrameWindow(source_.get(), "TITLE"), root_.get(), CRect{30, 30, 170, 120});
  auto* close = new CJButton(source_.get(), "X", nullptr);
  frame->AddChild(close, ql::PlaceNone, nullptr, 0, 0, ql::kPlaceNoParentGrowth);
  auto* inside = Add(new ql::CJWindow(source_.get(), "inside"), close, CRect{1, 1, 3, 3});
  frame->SetCloseButton(close);
  frame->SetRect(frame->GetRect());  // places the close button at the top right
  ASSERT_EQ(frame->GetWidth() - close->GetWidth() - 2 * close->GetDialogUnit(), close->GetRect().left);
  const CRect edge{close->GetAbsoluteRect()};

  // Before the caption is drawn the button has its border and background.
  EXPECT_FALSE(close->IsTransparent());
  EXPECT_GT(PaintedInRing(*DrawButtonAlone(close), edge, 2), 0);

  ql::CAlphaSkinBorder* border = WindowBorder();
  ASSERT_NE(0, border->m_SpecialTopRight);
  ASSERT_NE(border->m_SpecialTopRight, border->m_Highlight[ql::CAlphaSkinBorder::HighTopRight]);
  std::unique_ptr<ql::CFrame> special = DrawCaptionAlone(frame);
  EXPECT_TRUE(close->IsTransparent());
  EXPECT_TRUE(inside->IsTransparent()) << "and everything inside it";
  EXPECT_EQ(0, PaintedInRing(*DrawButtonAlone(close), edge, 2)) << "no border, no background";

  // Without a close button the ordinary top-right image; with the special one
  // as the ordinary image, exactly the picture with the close button.
  frame->SetCloseButton(nullptr);
  std::unique_ptr<ql::CFrame> plain = DrawCaptionAlone(frame);
  const int32_t ordinary = border->m_Highlight[ql::CAlphaSkinBorder::HighTopRight];
  border->m_Highlight[ql::CAlphaSkinBorder::HighTopRight] = border->m_SpecialTopRight;
  std::unique_ptr<ql::CFrame> model = DrawCaptionAlone(frame);
  border->m_Highlight[ql::CAlphaSkinBorder::HighTopRight] = ordinary;
  EXPECT_TRUE(Same(*model, *special));
  EXPECT_FALSE(Same(*plain, *special));
  // The two differ only where the two corner images lie, at the top-right corner.
  CRect a, b;
  ql::GetSkinFrame(ordinary)->GetBounds(&a);
  ql::GetSkinFrame(border->m_SpecialTopRight)->GetBounds(&b);
  const int32_t x = frame->GetAbsoluteRect().right, y = frame->GetAbsoluteRect().top;
  const CRect corner{x + std::min(a.left, b.left), y + std::min(a.top, b.top), x + std::max(a.right, b.right),
                     y + std::max(a.bottom, b.bottom)};
  for (int32_t py = 0; py < plain->Height(); ++py)
    for (int32_t px = 0; px < plain->Width(); ++px)
      if (Pixel(*plain, px, py) != Pixel(*special, px, py))
        ASSERT_TRUE(px >= corner.left && px < corner.right && py >= corner.top && py < corner.bottom)
            << px << "," << py;

  // A close button without a special image in the border: the ordinary corner.
  frame->SetCloseButton(close);
  const int32_t saved = border->m_SpecialTopRight;
  border->m_SpecialTopRight = 0;
  EXPECT_TRUE(Same(*plain, *DrawCaptionAlone(frame)));
  border->m_SpecialTopRight = saved;
}

TEST_F(AlphaRulesTest, ADisabledButtonDrawsItsDisabledImageWholeAndItsImageAtFortyPercent) {
  ql::CFrame* image = ql::g_FrameLibrary.FindFrame("Frames/Skin/Button Default");
  ql::CFrame* disabled = ql::g_FrameLibrary.FindFrame("Frames/Skin/Button Disabled");
  ASSERT_NE(nullptr, image);
  ASSERT_NE(nullptr, disabled);
  struct Case {
    const char* what;
    bool enabled, parentEnabled, dimmed;
  };
  const Case cases[] = {
      {"enabled", true, true, false},
      {"disabled", false, true, false},
      {"in a disabled parent", true, false, false},
      {"dimmed", true, true, true},
  };
  for (const Case& c : cases) {
    auto* panel = Add(new ql::CJWindow(source_.get(), "panel"), root_.get(), CRect{10, 10, 190, 140});
    auto* b = Add(new CJButton(source_.get(), "", nullptr), panel, CRect{20, 30, 80, 90});
    b->SetImage(image);
    b->SetDisabledImageFrame(disabled);
    // Without its border the button draws nothing but its images.
    ql::CMessage remove(ql::GetRemoveButtonBorderMessageId());
    ASSERT_TRUE(b->OnMessage(remove));
    b->SetEnabled(c.enabled);
    panel->SetEnabled(c.parentEnabled);
    b->SetDimmed(c.dimmed);
    std::unique_ptr<ql::CFrame> drawn = DrawButtonAlone(b);
    EXPECT_FLOAT_EQ(1.0f, ql::g_NormalBlitType.GetAlpha()) << c.what;

    // The rule: off, the disabled image at (inset, inset) whole and then the
    // image at 0.4; on, the image alone at full strength.
    std::unique_ptr<ql::CFrame> model = Canary();
    const int32_t x = b->GetAbsoluteRect().left + b->GetInset(), y = b->GetAbsoluteRect().top + b->GetInset();
    const bool off = !c.enabled || !c.parentEnabled || c.dimmed;
    if (off) model->BlitFrameAt(disabled, x, y, ql::g_NormalBlitType);
    ql::g_NormalBlitType.SetAlpha(off ? 0.4f : 1.0f);
    model->BlitFrameAt(image, x, y, ql::g_NormalBlitType);
    ql::g_NormalBlitType.SetAlpha(1.0f);
    EXPECT_TRUE(Same(*model, *drawn)) << c.what;
    delete panel;
  }
}

}  // namespace
}  // namespace qlgui
