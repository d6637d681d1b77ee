// CJWindow's own scroll bars: made through the scroll-bar hooks when the
// content outgrows the window, kept along its right and bottom edges as it
// scrolls, sized and deleted as the content, the size and the scroll position
// change; the square between two bars, the wheel, and children seen only in
// the area the bars leave.
#include <algorithm>

#include "blit/TileBlitTypes.h"
#include "gui/JWindow.h"
#include "gui/ScrollBarHooks.h"
#include "image/ProxyFrame.h"

namespace ql {

int32_t CJWindow::ScrollBarThickness() const {
  const CScrollBarHooks& hooks = GetScrollBarHooks();
  return hooks.thickness ? std::max(hooks.thickness(), 0) : 0;
}

int32_t CJWindow::GetVisibleContentWidth() const {
  const int64_t bar = GetVerticalScrollBar() ? ScrollBarThickness() : 0;
  return SaturateToInt32(int64_t(GetWidth()) - bar - GetLeftInset());
}

int32_t CJWindow::GetVisibleContentHeight() const {
  const int64_t bar = GetHorizontalScrollBar() ? ScrollBarThickness() : 0;
  return SaturateToInt32(int64_t(GetHeight()) - bar - GetTopInset());
}

void CJWindow::SetAutoScrollBars(bool on) {
  if (on == HasAutoScrollBars()) return;
  if (on) {
    GetScrollRecord()->automatic = true;
    SetRect(m_Rect);  // makes the bars the content needs
    return;
  }
  m_Scroll->automatic = false;
  // Each deletion leaves the list and clears its pointer (RemoveChild).
  delete m_Scroll->vertical;
  delete m_Scroll->horizontal;
  DropScrollRecordIfZero();
  SetRect(m_Rect);
}

bool CJWindow::GetOwnScrollBarRect(const CJWindow* bar, CRect* rect) const {
  if (!m_Scroll || !bar || !rect) return false;
  const bool vertical = bar == m_Scroll->vertical;
  if (!vertical && bar != m_Scroll->horizontal) return false;
  const int64_t t = ScrollBarThickness(), w = GetWidth(), h = GetHeight();
  const int64_t sx = m_Scroll->x, sy = m_Scroll->y;
  // Content coordinates with the scroll offset added: the bars stay put.
  const CRect64 r = vertical ? CRect64{w - t, GetTopInset(), w, h - (m_Scroll->horizontal ? t : 0)}
                             : CRect64{GetLeftInset(), h - t, w - (m_Scroll->vertical ? t : 0), h};
  *rect = SaturateRect(CRect64{r.left + sx, r.top + sy, r.right + sx, r.bottom + sy});
  return true;
}

void CJWindow::UpdateScrollBars() {
  ScrollRecord* s = m_Scroll;
  if (!s || !s->automatic || s->updatingBars) return;
  const CScrollBarHooks& hooks = GetScrollBarHooks();
  if (!hooks.make) return;
  s->updatingBars = true;

  // Which bars the content needs, and which fit.
  const int64_t t = ScrollBarThickness(), w = GetWidth(), h = GetHeight();
  const int64_t cw = m_ContentWidth, ch = m_ContentHeight;
  const bool firstVertical = ch > h || (ch + t > h && cw > w);
  const bool firstHorizontal = cw > w - (firstVertical ? t : 0);
  const bool vertical = firstVertical && t * (firstHorizontal ? 2 : 1) < w && t * (firstHorizontal ? 4 : 3) < h;
  const bool horizontal =
      firstHorizontal && t * (firstVertical ? 2 : 1) < h && t * (firstVertical ? 4 : 3) < w;

  // A bar no longer needed goes, and its scroll offset with it; a missing one
  // is made and added (its hook makes it scroll this window).
  bool changed = false;
  if (!vertical && s->vertical) {
    delete s->vertical;
    s->y = 0;
    changed = true;
  }
  if (!horizontal && s->horizontal) {
    delete s->horizontal;
    s->x = 0;
    changed = true;
  }
  for (const bool isVertical : {true, false}) {
    CJWindow*& bar = isVertical ? s->vertical : s->horizontal;
    if (!(isVertical ? vertical : horizontal) || bar) continue;
    bar = hooks.make(this, isVertical ? 1 : 0);
    if (!bar) continue;
    AddChild(bar, PlaceNone, nullptr, 0, 0, kPlaceNoParentGrowth | kPlaceGrowWithoutMargin);
    changed = true;
  }

  // Their places, ranges and positions.
  for (CJWindow* bar : {s->vertical, s->horizontal}) {
    if (!bar) continue;
    CRect place;
    if (GetOwnScrollBarRect(bar, &place) && !SameRect(place, bar->GetRect())) bar->SetRect(place);
  }
  if (CJWindow* bar = s->vertical) {
    const float maximum = float(int64_t(m_ContentHeight) - GetVisibleContentHeight());
    if (!hooks.getMaximum || hooks.getMaximum(bar) != maximum)
      if (hooks.setRange) hooks.setRange(bar, 0.0f, maximum);
    if (hooks.setPosition) hooks.setPosition(bar, float(s->y), true);
  }
  if (CJWindow* bar = s->horizontal) {
    const float maximum = float(int64_t(m_ContentWidth) - GetVisibleContentWidth());
    if (!hooks.getMaximum || hooks.getMaximum(bar) != maximum)
      if (hooks.setRange) hooks.setRange(bar, 0.0f, maximum);
    if (hooks.setPosition) hooks.setPosition(bar, float(s->x), true);
  }
  s->updatingBars = false;
  // A bar made or gone changes the view the children are seen in, a dropped
  // offset moves them.
  if (changed) SetRect(m_Rect);
}

void CJWindow::DrawScrollBarCorner(COffsetClippedProxyFrame* target) {
  if (!target || !m_Scroll || !m_Scroll->vertical || !m_Scroll->horizontal) return;
  CFrameInterface* background = GetBackgroundFrame();
  if (!background) return;
  const int64_t sx = m_Scroll->x, sy = m_Scroll->y;
  const int64_t left = int64_t(GetLeftInset()) + GetVisibleContentWidth(),
                top = int64_t(GetTopInset()) + GetVisibleContentHeight();
  CRect square = SaturateRect(CRect64{left + sx, top + sy, int64_t(GetWidth()) + sx, int64_t(GetHeight()) + sy});
  if (IsEmptyRect(square)) return;
  CRect source = square;
  target->Blit(background, &source, &square, g_WrapTileBlitType);
}

bool CJWindow::OfferWheelToScrollBars(int32_t steps, const CPoint& point) {
  if (!HasAutoScrollBars()) return false;
  if (CJWindow* bar = m_Scroll->vertical; bar && bar->Wheel(steps, point)) return true;
  if (!m_Scroll) return false;
  if (CJWindow* bar = m_Scroll->horizontal; bar && bar->Wheel(steps, point)) return true;
  return false;
}

void CJWindow::ForgetScrollBar(const CJWindow* child) {
  if (!m_Scroll) return;
  if (child == m_Scroll->vertical) m_Scroll->vertical = nullptr;
  if (child == m_Scroll->horizontal) m_Scroll->horizontal = nullptr;
}

void CJWindow::ClipToParentsScrollView() {
  const CJWindow* parent = m_Parent;
  if (!parent || !parent->HasAutoScrollBars()) return;
  if (this == parent->m_Scroll->vertical || this == parent->m_Scroll->horizontal) return;
  // The parent's content area on the screen, less its bars.
  const int64_t left = int64_t(parent->m_AbsoluteRect.left) + parent->GetLeftInset();
  const int64_t top = int64_t(parent->m_AbsoluteRect.top) + parent->GetTopInset();
  const CRect view = SaturateRect(
      CRect64{left, top, left + parent->GetVisibleContentWidth(), top + parent->GetVisibleContentHeight()});
  if (IsEmptyRect(m_VisibleRect) || !ClipRectToBounds(view, &m_VisibleRect) || IsEmptyRect(m_VisibleRect))
    m_VisibleRect = CRect{};
}

}  // namespace ql
