// The alpha theme, its options and its painters (see the header).
#include "gui/skins/AlphaTheme.h"

#include <algorithm>

#include "blit/NormalBlitType.h"
#include "core/Message.h"
#include "gui/BlitAlphaScope.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "gui/skins/ClassicTheme.h"
#include "gui/skins/SkinBorder.h"
#include "gui/skins/SkinProperties.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"

namespace ql {

namespace {
// Registers the theme's options as named properties with defaults, and draws buttons, static text
// and window captions from them. ApplyTo copies fonts, colours and spacing into a window, while
// the button and caption painters keep the theme and look up borders and fonts as they draw. Their
// GetReach methods measure how far the borders extend and cache the result until the window's key
// changes. The caption painter also tells a window's close button to give up its border.
template <class T>
void AddColor(TClassRegistrar<T>& r, const char* name, CColor T::*member, int cr, int cg, int cb, bool alpha) {
  auto* color = new CColorProperty(name, MemberLocationOf(member), 1, cr, cg, cb, 255, nullptr);
  color->SetHasAlpha(alpha);
  r.Add(color);
}
// The member holds an entry of the skin font list, not a font. GetSkinFont looks it up at each
// use, and the getters below replace a null result.
template <class T>
void AddFont(TClassRegistrar<T>& r, const char* name, int32_t T::*member) {
  r.Add(new CSkinItemPropertyDescriptor(name, MemberLocationOf(member), GetSkinFontList()));
}
}  // namespace

QL_DEFINE_CLASS(CAlphaSkinData, 0.0f) {
  using D = CAlphaSkinData;
  AddFont(r, "General Font", &D::m_GeneralFont);
  AddColor(r, "Shortcut Key Highlight Color", &D::m_ShortcutHighlightColor, 63, 154, 255, false);
  AddColor(r, "Background Color", &D::m_BackgroundColor, 0, 0, 0, false);
  AddColor(r, "Select Color", &D::m_SelectColor, 101, 91, 85, false);
  AddFont(r, "Static Text Control", &D::m_StaticTextFont);
  AddFont(r, "Window/Window Heading Font", &D::m_HeadingFont);
  r.Int("Window/Window Heading Offset", &D::m_HeadingOffset, 0, -kMaxSkinOffset, kMaxSkinOffset);
  r.Int("Window/Space Between Controls", &D::m_SpaceBetweenControls, 8).Units("Pixels");
  r.Int("Window/Margin", &D::m_Margin, 8).Units("Pixels");
  r.Object("Window/Window Border", &D::m_WindowBorder, CAlphaSkinBorder::GetStaticClassInfo());
  r.Object("ListBox/ListBox Border", &D::m_ListBoxBorder, CClassicSkinBorder::GetStaticClassInfo());
  r.Object("Button/Button Border", &D::m_ButtonBorder, CClassicSkinBorder::GetStaticClassInfo());
  // This border and the hover one are registered without a class, unlike the normal button border.
  // Either may be null, and the button painter then keeps the normal border.
  r.Object("Button/Pressed Button Border", &D::m_PressedButtonBorder);
  r.Object("Button/Hover Button Border", &D::m_HoverButtonBorder);
  r.Int("Button/Space Around Text", &D::m_SpaceAroundText, 2).Units("Dialog Pixels");
  r.Bool("Button/Apply Button Text Offset When Pressed", &D::m_ApplyTextOffset, true);
}

QL_DEFINE_CLASS(CJWindowAlphaTheme, 0.0f) {
  r.Object("Options", &CJWindowAlphaTheme::m_Options, CAlphaSkinData::GetStaticClassInfo());
}

CAlphaSkinData* CJWindowAlphaTheme::GetOptions() {
  // The options are made on first use, and ResetProperties fills in the registered defaults.
  // Callers in the theme and its painters use the result without a null test, so this must not
  // return null.
  if (!m_Options.Get()) {
    auto* options = new CAlphaSkinData;
    options->ResetProperties();
    m_Options.Set(options);
  }
  return m_Options.Get();
}

// The last fallback for the other two fonts as well: static text and headings try their own font,
// then this one, which ends at the default window font.
CFont* CJWindowAlphaTheme::GetGeneralFont() {
  CFont* font = GetSkinFont(GetOptions()->m_GeneralFont);
  return font ? font : GetDefaultWindowFont();
}
CFont* CJWindowAlphaTheme::GetStaticTextFont() {
  CFont* font = GetSkinFont(GetOptions()->m_StaticTextFont);
  return font ? font : GetGeneralFont();
}
CFont* CJWindowAlphaTheme::GetHeadingFont() {
  CFont* font = GetSkinFont(GetOptions()->m_HeadingFont);
  return font ? font : GetGeneralFont();
}

void CJWindowAlphaTheme::ApplyTo(CJWindow* window, CJWindow*) {
  if (!window) return;
  CAlphaSkinData* o = GetOptions();
  window->SetFont(GetGeneralFont());
  window->SetShortcutHighlightColor(o->m_ShortcutHighlightColor);
  window->SetTextColor(o->m_BackgroundColor);
  window->SetSelectColorRGB(o->m_SelectColor.Red(), o->m_SelectColor.Green(), o->m_SelectColor.Blue());
  // Only the low byte is passed on, here and for the margin, so values from 0 to 255 arrive
  // unchanged.
  window->SetSpacing(o->m_SpaceBetweenControls & 0xff);
  window->SetMargin(o->m_Margin & 0xff);
}

CFrameInterface* CJWindowAlphaTheme::GetBackgroundTexture(CJWindow*) {
  CSkinBorder* border = GetOptions()->m_WindowBorder.Get();
  return border ? GetSkinFrame(border->m_BackgroundTexture) : nullptr;
}

CSkinButtonPainter* CJWindowAlphaTheme::CreateButtonPainter(CJButton* button) {
  return new CAlphaButtonPainter(button, this);
}
CSkinStaticTextPainter* CJWindowAlphaTheme::CreateStaticTextPainter(CJWindow* staticText) {
  return new CAlphaStaticTextPainter(staticText, this);
}
CSkinCaptionPainter* CJWindowAlphaTheme::CreateCaptionPainter(CJFrameWindow* window) {
  return new CAlphaCaptionPainter(window, this);
}

// ------------------------------------------------------------ painters

CAlphaButtonPainter::CAlphaButtonPainter(CJButton* button, CJWindowAlphaTheme* theme)
    : CSkinButtonPainter(button), m_Theme(theme) {
  // The inset is copied once, when the painter is made. Draw and FitWindow read it from the
  // button, so a later change of the option does not reach this button through them.
  button->SetOutline(false);
  button->SetInset(theme->GetOptions()->m_SpaceAroundText);
}

bool CAlphaButtonPainter::OnMessage(CMessage& message) {
  if (message.GetTypeId() != GetRemoveButtonBorderMessageId()) return false;
  // Nothing in this painter sets the flag back, so the border stays off for the painter's life.
  // Receiving the message again changes nothing, which matters because DrawCaption sends it at
  // each draw.
  m_BorderRemoved = true;
  m_Button->SetTransparent(true);
  return true;
}

void CAlphaButtonPainter::Draw(CFrameInterface* target) {
  CJButton* b = m_Button;
  if (!target || !b) return;
  CAlphaSkinData* o = m_Theme->GetOptions();
  const bool down = b->IsDrawnDown();
  const int32_t d = down ? 1 : 0, inset = b->GetInset(), w = b->GetWidth(), h = b->GetHeight();
  if (!m_BorderRemoved && !b->GetHoverImage()) {
    CSkinBorder* border = o->m_ButtonBorder.Get();
    // Being down takes precedence over hover, and a disabled or dimmed button shows no hover
    // border.
    if (down) {
      if (o->m_PressedButtonBorder.Get()) border = o->m_PressedButtonBorder.Get();
    } else if (b->IsHot() && b->IsEnabled() && !b->IsDimmed()) {
      if (o->m_HoverButtonBorder.Get()) border = o->m_HoverButtonBorder.Get();
    }
    DrawBorder(b, target, CRect{0, 0, w, h}, border, !b->IsTransparent(), false);
  }
  CFrameInterface* image = b->GetImage();
  CFrameInterface* pressed = b->GetPressedImage();
  if (image || pressed) {
    // Lives to the end of this block, so it spans both image blits but is gone before the caption
    // and the hover image are drawn.
    CBlitAlphaScope dim;
    if (!b->IsEnabledInTree() || b->IsDimmed()) DrawDisabledImageAndDim(b, target, dim);
    if (pressed && down) target->BlitFrameAt(pressed, inset, inset, g_NormalBlitType);
    // The pressed image replaces the normal one while the button is down. Without a pressed image
    // the normal one is drawn in both states, one pixel lower and further right when down.
    if (image && (!pressed || !down)) {
      if (b->IsCenterImage()) {
        CRect ib;
        image->GetBounds(&ib);
        // The centre of the image's bounds is taken off the button's centre, so bounds that do not
        // start at 0 still centre: width 100 with bounds 0 to 32 gives 50 - 16 = 34.
        const int64_t x = int64_t(w) / 2 + d - (int64_t(ib.left) + ib.right) / 2;
        const int64_t y = int64_t(h) / 2 + d - (int64_t(ib.top) + ib.bottom) / 2;
        target->BlitFrameAt(image, SaturateToInt32(x), SaturateToInt32(y), g_NormalBlitType);
      } else {
        target->BlitFrameAt(image, inset + d, inset + d, g_NormalBlitType);
      }
    }
  }
  if (!image || b->IsTextWithImage()) {
    const int32_t o1 = down && o->m_ApplyTextOffset ? 1 : 0;
    CFont* font = b->GetFont();
    const int32_t textHeight = font ? font->GetMultiLineTextHeight(b->GetTextString(), 2) : 0;
    const int32_t y = o1 + (h - textHeight) / 2;
    const int32_t align = b->GetAlignment();
    // Alignment 0 starts at the left, 2 ends at the right and anything else is centred. For a
    // width of 80 and an inset of 2 the anchors are 3, 77 and 40, each one more when the pressed
    // offset applies.
    const int32_t x = align == 0 ? inset + o1 + 1 : align == 2 ? w + o1 - inset - 1 : o1 + w / 2;
    b->DrawCaptionText(target, x, y, align == 0 || align == 2 ? align : 1);
  }
  if (b->GetHoverImage() && b->IsHot()) target->BlitFrameAt(b->GetHoverImage(), inset, inset, g_NormalBlitType);
}

void CAlphaButtonPainter::GetReach(CRect* reach) {
  CJButton* b = m_Button;
  if (!b || !reach) return;
  // Measured again only when the button moved, resized or its clip changed.
  const CBorderReachKey key = CBorderReachKey::Of(b);
  if (!(key == m_ReachKey)) {
    m_ReachKey = key;
    CAlphaSkinData* o = m_Theme->GetOptions();
    // All three borders are joined, whichever is showing, so the reach stays the same when the
    // button is pressed or hovered.
    m_Reach = CRect{};
    for (CSkinBorder* border : {o->m_ButtonBorder.Get(), o->m_PressedButtonBorder.Get(), o->m_HoverButtonBorder.Get()})
      m_Reach = UnionRect(m_Reach, MeasureBorderReach(b, border, false, true));
  }
  *reach = UnionRect(*reach, m_Reach);
}

// False means nothing was damaged here and the caller has to do it. IsHot is read as the look
// being left, so the call belongs before the hot state flips.
bool CAlphaButtonPainter::DamageHoverChange() {
  CJButton* b = m_Button;
  if (!b) return false;
  CAlphaSkinData* o = m_Theme->GetOptions();
  CSkinBorder* normal = o->m_ButtonBorder.Get();
  CSkinBorder* hover = o->m_HoverButtonBorder.Get();
  // Only the border follows the hover, and only then (the caption and the
  // images are drawn alike up or down as long as the button is not down).
  if (m_BorderRemoved || b->GetHoverImage() || b->IsTransparent() || b->IsDrawnDown() || !normal || !hover ||
      !b->IsEnabled() || b->IsDimmed() || normal->m_BackgroundTexture != hover->m_BackgroundTexture)
    return false;
  const int32_t w = b->GetWidth(), h = b->GetHeight();
  if (w != m_AlikeWidth || h != m_AlikeHeight || m_AlikeBorders[0] != normal || m_AlikeBorders[1] != hover) {
    m_AlikeWidth = w, m_AlikeHeight = h;
    m_AlikeBorders[0] = normal, m_AlikeBorders[1] = hover;
    const CRect local{0, 0, w, h};
    // The plain parts of both borders are intersected. With the background texture required to be
    // equal above, that common part looks the same hovered or not and can be left out of the
    // damage. No overlap leaves it empty, and the whole area is damaged.
    m_Alike = MeasurePlainBackground(normal, local);
    const CRect other = MeasurePlainBackground(hover, local);
    if (!ClipRectToBounds(other, &m_Alike)) m_Alike = CRect{};
  }
  const CRect area = b->GetDrawnArea();
  const CRect& a = b->GetAbsoluteRect();
  CRect hole = MoveRectSaturated(m_Alike, int64_t(a.left) - b->GetScrollX(), int64_t(a.top) - b->GetScrollY());
  // The area shows one of two looks, hovered or not: the screen keeps both.
  const int32_t from = b->IsHot() ? 1 : 0;
  if (m_Alike.left >= m_Alike.right || !ClipRectToBounds(area, &hole) || hole.left >= hole.right ||
      hole.top >= hole.bottom) {
    b->DamageLookChange(area, from, 1 - from, &area, 1);
    return true;
  }
  // Four strips that do not overlap: full width above and below the hole, and its own rows to the
  // left and right. An area of 80 by 24 with a hole from (4, 4) to (76, 20) damages 768 of 1920
  // pixels.
  const CRect ring[4] = {{area.left, area.top, area.right, hole.top},
                         {area.left, hole.bottom, area.right, area.bottom},
                         {area.left, hole.top, hole.left, hole.bottom},
                         {hole.right, hole.top, area.right, hole.bottom}};
  b->DamageLookChange(area, from, 1 - from, ring, 4);
  return true;
}

void CAlphaButtonPainter::FitWindow() {
  CJButton* b = m_Button;
  CFont* font = b ? b->GetFont() : nullptr;
  if (!font) return;
  const int32_t inset = b->GetInset();
  // The extra 2 is one pixel on each side, matching the 1 that Draw adds to the inset. Text of 50
  // by 14 with an inset of 2 gives 56 by 20.
  b->SetSize(int32_t(font->GetMultiLineTextWidth(b->GetTextString())) + 2 * inset + 2,
             font->GetMultiLineTextHeight(b->GetTextString(), 2) + 2 * inset + 2);
}

CAlphaStaticTextPainter::CAlphaStaticTextPainter(CJWindow* window, CJWindowAlphaTheme* theme)
    : CSkinStaticTextPainter(window), m_Theme(theme) {
  // The qualified call goes straight to the base version and bypasses any override of SetFont in
  // the window's own class.
  if (window) window->CJWindow::SetFont(theme->GetStaticTextFont());
}

void CAlphaCaptionPainter::GetReach(CRect* reach) {
  CJFrameWindow* f = m_Window;
  if (!f || !reach) return;
  const CBorderReachKey key = CBorderReachKey::Of(f);
  const bool withClose = f->GetCloseButton() != nullptr;
  if (!(key == m_ReachKey) || withClose != m_ReachWithClose) {
    m_ReachKey = key;
    m_ReachWithClose = withClose;
    m_Reach = MeasureBorderReach(f, m_Theme->GetOptions()->m_WindowBorder.Get(), withClose);
    // The heading may be drawn up to 100 pixels above the visible rect.
    const CRect& v = f->GetVisibleRect();
    // The top stops at 0: a visible top of 250 becomes 150, one of 60 becomes 0. An empty visible
    // rect adds nothing.
    if (v.left < v.right && v.top < v.bottom)
      m_Reach = UnionRect(m_Reach, CRect{v.left, std::max(0, v.top - 100), v.right, v.bottom});
  }
  *reach = UnionRect(*reach, m_Reach);
}

void CAlphaCaptionPainter::DrawCaption(CFrameInterface* target) {
  CJFrameWindow* f = m_Window;
  if (!target || !f) return;
  CJButton* close = f->GetCloseButton();
  if (close) {
    CMessage remove(GetRemoveButtonBorderMessageId());
    close->OnMessage(remove);
  }
  const int32_t W = f->GetWidth(), H = f->GetHeight();
  DrawBorder(f, target, CRect{0, 0, W, H}, m_Theme->GetOptions()->m_WindowBorder.Get(), !f->IsTransparent(),
             close != nullptr);
  if (f->GetTextString().IsEmpty()) return;
  CFont* font = m_Theme->GetHeadingFont();
  if (!font) return;
  CRect bounds;
  target->GetBounds(&bounds);
  {
    // The 100 pixels match those GetReach adds above the visible rect; change both together, or
    // the heading is drawn where no reach was reported.
    const CSkinClipScope clip(target, CRect{bounds.left, SaturatingAdd(bounds.top, -100), bounds.right, bounds.bottom});
    // Offset 0 puts the heading at y = 5, and -30 puts it at -25, above the window's top edge,
    // which is why the clip was raised.
    font->DrawText(target, W / 2, SaturatingAdd(m_Theme->GetOptions()->m_HeadingOffset, 5), f->GetTextString(),
                   JustifyCenter, 0);
  }
}

}  // namespace ql
