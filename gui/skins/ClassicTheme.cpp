// The classic theme and its painters (see the header).
#include "gui/skins/ClassicTheme.h"

#include "blit/NormalBlitType.h"
#include "blit/TileBlitTypes.h"
#include "gui/Bevel.h"
#include "gui/BlitAlphaScope.h"
#include "gui/controls/Button.h"
#include "gui/controls/FrameWindow.h"
#include "text/Font.h"

namespace ql {

// Draws buttons and frame windows as bevels over tiled background textures, with no skin options
// to read. The theme hands out a new painter for a button, static text or frame window. A painter
// reads the state of its control afresh on each draw, so nothing has to be refreshed when that
// state changes. Painting starts with the background, and the later parts go over it.
QL_DEFINE_CLASS(CJWindowClassicTheme, 0.0f) {}

void CJWindowClassicTheme::ApplyTo(CJWindow* window, CJWindow* themeSource) {
  if (window && themeSource) window->SetFont(themeSource->GetFont());
}

CSkinButtonPainter* CJWindowClassicTheme::CreateButtonPainter(CJButton* button) {
  return new CClassicButtonPainter(button, this);
}
CSkinStaticTextPainter* CJWindowClassicTheme::CreateStaticTextPainter(CJWindow* staticText) {
  return new CClassicStaticTextPainter(staticText, this);
}
CSkinCaptionPainter* CJWindowClassicTheme::CreateCaptionPainter(CJFrameWindow* window) {
  return new CClassicCaptionPainter(window, this);
}

void DrawDisabledImageAndDim(CJButton* button, CFrameInterface* target, CBlitAlphaScope& dim) {
  // This must come before the dimming, which would otherwise fade the disabled image too. The
  // caller owns the scope, so the dimming outlasts this call.
  if (CFrameInterface* disabled = button->GetDisabledImage())
    target->BlitFrameAt(disabled, button->GetInset(), button->GetInset(), g_NormalBlitType);
  dim.Lower(&g_NormalBlitType, 0.4f);
}

namespace {
// The tile blit over a rectangle that is not empty; a null texture draws nothing.
void Tile(CFrameInterface* target, CFrameInterface* texture, CRect source, CRect destination) {
  if (!target || !texture || destination.left >= destination.right || destination.top >= destination.bottom) return;
  target->Blit(texture, &source, &destination, g_WrapTileBlitType);
}
}  // namespace

void CClassicButtonPainter::Draw(CFrameInterface* target) {
  CJButton* b = m_Button;
  if (!target || !b) return;
  const bool down = b->IsDrawnDown();
  const int32_t d = down ? 1 : 0, inset = b->GetInset(), w = b->GetWidth(), h = b->GetHeight();
  CFrameInterface* image = b->GetImage();
  CFrameInterface* pressed = b->GetPressedImage();
  if ((!image || inset != 0) && !b->IsTransparent()) {
    const CRect& r = b->GetRect();
    // Pressed, the face moves by one pixel and loses one, so source and destination stay equal in
    // size: a width of 50 takes 49 texture columns into columns 1 to 49.
    Tile(target, b->GetBackgroundFrame(), CRect{r.left, r.top, r.left + w - d, r.top + h - d}, CRect{d, d, w, h});
  }
  if (image || pressed) {
    // The scope closes with this block, so the caption and the hover image below are not dimmed by
    // it.
    CBlitAlphaScope dim;
    if (!b->IsEnabledInTree()) DrawDisabledImageAndDim(b, target, dim);
    // Without a pressed image the normal one is certainly set, as one of the two is needed to get
    // here.
    if (!pressed) {
      if (b->IsCenterImage()) target->BlitFrameAt(image, d + w / 2, d + h / 2, g_NormalBlitType);
      else target->BlitFrameAt(image, inset + d, inset + d, g_NormalBlitType);
    } else if (down) {
      target->BlitFrameAt(pressed, inset, inset, g_NormalBlitType);
    }
  }
  if (!image || b->IsTextWithImage()) {
    CFont* font = b->GetFont();
    // With a height of 24 and a line height of 14 the text starts at 5, or at 6 when down. A
    // missing font counts as height 0.
    const int32_t y = d + (h - (font ? font->GetLineHeight() : 0)) / 2;
    const int32_t align = b->GetAlignment();
    const int32_t x = align == 0 ? inset + d + 1 : align == 2 ? w - inset - 1 + d : d + w / 2;
    b->DrawCaptionText(target, x, y, align == 0 || align == 2 ? align : 1);
  }
  if (pressed) return;
  if (CFrameInterface* hover = b->GetHoverImage()) {
    target->BlitFrameAt(hover, inset, inset, g_NormalBlitType);
    return;
  }
  DrawBevel(b->GetFont(), target, CRect{0, 0, w, h}, nullptr, nullptr, down ? BevelSunken : BevelRaised,
            kBevelAllSides, false);
}

void CClassicButtonPainter::FitWindow() {
  CJButton* b = m_Button;
  CFont* font = b ? b->GetFont() : nullptr;
  if (!font) return;
  const CTextString& text = b->GetTextString();
  // An empty caption is measured as "XXX" so that the button keeps a usable width. A text of 40
  // with an inset of 3 gives 40 + 6 + 2 = 48.
  const int32_t width = int32_t(font->GetTextWidth(text.IsEmpty() ? CTextString("XXX") : text, -1));
  b->SetSize(width + 2 * b->GetInset() + 2, font->GetLineHeight() + 2 * b->GetInset() + 2);
}

void CClassicCaptionPainter::DrawCaption(CFrameInterface* target) {
  CJFrameWindow* f = m_Window;
  if (!target || !f) return;
  const int32_t W = f->GetWidth(), H = f->GetHeight();
  CFont* font = f->GetFont();
  const int32_t A = font ? font->GetAscent() : 0;
  // The division comes first and drops the remainder: an ascent of 12 gives 12 + 4 * 2 = 20. The
  // title bar then ends at row 20, the text is placed at 5, and the two separator lines fill rows
  // 21 and 22.
  const int32_t U = A + 4 * (A / 5);
  if (!f->IsTransparent()) Tile(target, f->GetBackgroundFrame(), CRect{0, 0, W, H}, CRect{0, 0, W, H});
  DrawBevel(font, target, CRect{0, 0, W, H}, nullptr, nullptr, BevelRaised, kBevelAllSides, false);
  if (f->GetTextString().IsEmpty()) return;
  if (GetWindowSkinFrame(1)) {
    const CRect bar{3, 3, W - 3, U};
    if (bar.left < bar.right && bar.top < bar.bottom && !f->IsTransparent())
      Tile(target, GetWindowSkinFrame(f->IsActive() ? 1 : 3), CRect{0, 0, W - 6, U - 3}, bar);
  }
  if (font) font->DrawText(target, W / 2, 2 * (A / 5) + 1, f->GetTextString(), JustifyCenter, 0);
  FillBevelColor(target, CRect{1, U + 1, W, U + 2}, BevelDark);
  FillBevelColor(target, CRect{1, U + 2, W, U + 3}, BevelLight);
}

}  // namespace ql
