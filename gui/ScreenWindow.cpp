// The screen window (see the header): construction, the per-frame dispatch,
// key fallbacks, drawing and the tooltip box. Nothing on the frame path
// allocates: the proxy is a member, the input records are fixed arrays, the
// copy of what lies under the pointer grows only for a larger pointer, and
// the tooltip's wrapped text is made only when a new text is shown.
#include "gui/ScreenWindow.h"

#include <algorithm>

#include "gui/GuiMessages.h"
#include "gui/input/KeyboardState.h"
#include "image/DirtyRectFrame.h"
#include "gui/input/MouseState.h"
#include "image/Frame.h"
#include "image/Sequence.h"
#include "platform/Platform.h"
#include "text/Font.h"

namespace ql {
namespace {
CPointerHooks s_PointerHooks;
CScreenWindow* s_CurrentScreen = nullptr;
CScreenWindow* s_LiveScreens = nullptr;
bool s_NewWindows = true;  // a created notice may be due
uint32_t s_FramesDrawn = 0;

// The tooltip's fill, outline and text stay within this many pixels of its box.
constexpr int32_t kTooltipMargin = 8;

bool Inside(const CRect& r, int32_t x, int32_t y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
}  // namespace

void SetPointerHooks(const CPointerHooks& hooks) { s_PointerHooks = hooks; }
const CPointerHooks& GetPointerHooks() { return s_PointerHooks; }
CScreenWindow* GetCurrentScreen() { return s_CurrentScreen; }

CScreenWindow::CScreenWindow(CFrameInterface* target, CFont* font) : CJWindow(nullptr, "~CScreenWindow") {
  if (!s_CurrentScreen) s_CurrentScreen = this;
  m_NextScreen = s_LiveScreens;
  s_LiveScreens = this;
  m_SavedPointerActive = GetMouseState().ActivatePointer();
  if (font) SetDefaultWindowFont(font);
  m_Focus = true;
  GetKeyboardStateInstance().ClearAll();
  m_Proxy.SetTarget(target);
  Resync(target);
  NoteNewWindows();
}

CScreenWindow::~CScreenWindow() {
  GetMouseState().SetPointerActive(m_SavedPointerActive);
  GetKeyboardStateInstance().ClearAll();
  for (CScreenWindow** link = &s_LiveScreens; *link; link = &(*link)->m_NextScreen)
    if (*link == this) {
      *link = m_NextScreen;
      break;
    }
  if (s_CurrentScreen == this) s_CurrentScreen = nullptr;
  delete m_UnderPointer;
  // The CJWindow destructor deletes the tree next.
}

void CScreenWindow::Resync(CFrameInterface* target) {
  CRect bounds;
  if (target) target->GetBounds(&bounds);
  SetRect(CRect{0, 0, target ? bounds.right : 0, target ? bounds.bottom : 0});
  m_Proxy.SetTarget(target);
  m_PointerProxy.SetTarget(target);
  m_Target = target;
  m_Damage.SetBounds(GetRect());
  m_UnderValid = false;
  InvalidateAll();
}

// ------------------------------------------------------------ the frame

void CScreenWindow::Update(float seconds) {
  const uint32_t now = qlp::TickCount();
  DispatchMouseMove();
  CMouseState& mouse = GetMouseState();
  if (const int32_t steps = mouse.TakeWheelSteps()) Wheel(steps, CPoint{mouse.GetX(), mouse.GetY()});
  m_Input.DispatchButtons(mouse, now, *this);
  m_Input.DispatchTypedCodes(GetKeyboardStateInstance(), *this);
  CJWindow::Update(seconds);
}

void CScreenWindow::Render() {
  if (IsShown()) Draw(&m_Proxy);
  ++m_RenderCount;
  ++s_FramesDrawn;
}

uint32_t CScreenWindow::GetFramesDrawn() { return s_FramesDrawn; }

void CScreenWindow::DrawPointer() {
  if (!m_Target) return;
  if (s_PointerHooks.drawPointer) s_PointerHooks.drawPointer(m_Target);
  else GetMouseState().DrawPointer(m_Target);
}

// ------------------------------------------------------------ drawing what changed

void CScreenWindow::AddDamage(const CRect& rect) {
  m_Looks.NoteOtherChange(rect);
  m_Damage.Add(rect);
}

void CScreenWindow::AddLookChange(const void* owner, const CRect& area, int32_t from, int32_t to,
                                  const CRect* damage, int32_t count) {
  m_Looks.NoteChange(owner, area, from, to);
  for (int32_t i = 0; i < count; ++i) m_Damage.Add(damage[i]);
}

void CScreenWindow::InvalidateAll() {
  m_Looks.Forget();
  m_Damage.AddAll();
}
void CScreenWindow::NoteNewWindows() { s_NewWindows = true; }

void CScreenWindow::InvalidateAllScreens() {
  for (CScreenWindow* s = s_LiveScreens; s; s = s->m_NextScreen) s->InvalidateAll();
}

void CScreenWindow::InvalidateFocusFramesInAllScreens() {
  // Only windows on the focus path draw a focus frame.
  for (CScreenWindow* s = s_LiveScreens; s; s = s->m_NextScreen)
    for (CJWindow* w = s->GetFirstChild(); w && w->HasFocus(); w = w->GetFirstChild()) w->DamageArea(w->FocusFrameArea());
}

bool CScreenWindow::TakePointerChange() {
  CRect rect{};
  const void* look = nullptr;
  const CFrameInterface* under = nullptr;
  float underAlpha = 1.0f;
  bool shown = false;
  if (s_PointerHooks.pointerRect) {
    shown = s_PointerHooks.pointerRect(&rect, &look);
  } else if (s_PointerHooks.drawPointer) {
    // A pointer drawn by a hook that does not say where: everything, always.
    InvalidateAll();
    return false;
  } else {
    const CMouseState& mouse = GetMouseState();
    shown = mouse.GetPointerRect(&rect);
    look = mouse.GetPointerFrame();
    // The under-frame is drawn beneath the pointer (not part of its rect).
    if (CFrameInterface* frame = mouse.GetUnderFrame();
        frame && mouse.GetPointerSequence() && mouse.IsPointerActive()) {
      CRect bounds;
      frame->GetBounds(&bounds);
      bounds = OffsetRectSaturating(bounds, mouse.GetX(), mouse.GetY());
      if (shown) GrowRectToInclude(&rect, bounds);
      else rect = bounds;
      shown = true;
    }
    under = mouse.GetUnderFrame();
    underAlpha = mouse.GetUnderFrameAlpha();
  }
  const bool same = shown == m_PointerShown && look == m_PointerLook && under == m_PointerUnder &&
                    underAlpha == m_PointerUnderAlpha && rect.left == m_PointerRect.left &&
                    rect.top == m_PointerRect.top && rect.right == m_PointerRect.right &&
                    rect.bottom == m_PointerRect.bottom;
  m_PointerUnder = under;
  m_PointerUnderAlpha = underAlpha;
  if (same) return false;
  m_PointerShown = shown;
  m_PointerRect = shown ? rect : CRect{};
  m_PointerLook = look;
  return true;
}

void CScreenWindow::NoteContentScrolled(CJWindow* window, int32_t dy) {
  for (int32_t i = 0; i < m_ScrolledCount; ++i)
    if (m_Scrolled[i].window == window) {
      m_Scrolled[i].dy += dy;
      return;
    }
  if (m_ScrolledCount == kMaxScrolled) {
    window->Invalidate();
    return;
  }
  m_Scrolled[m_ScrolledCount++] =
      CScrolledContent{window, window->GetVisibleRect(), window->GetMovingContentArea(), dy};
}

bool CScreenWindow::IsCoveredAbove(CJWindow* w, const CRect& area) {
  // Siblings of w and of each ancestor drawn after it: a higher layer, or the
  // same layer and nearer the front.
  for (CJWindow* child = w; child->GetParent(); child = child->GetParent()) {
    bool front = true;
    for (CJWindow* s = child->GetParent()->GetFirstChild(); s; s = s->GetNextSibling()) {
      if (s == child) {
        front = false;
        continue;
      }
      const bool above = s->GetLayer() > child->GetLayer() || (front && s->GetLayer() == child->GetLayer());
      if (above && RectsIntersect(s->GetDrawnArea(), area)) return true;
    }
  }
  return false;
}

void CScreenWindow::MoveScrolledContent(CDirtyRectFrame* surface) {
  for (int32_t i = 0; i < m_ScrolledCount; ++i) {
    const CScrolledContent m = m_Scrolled[i];
    CJWindow* w = m.window;
    const int32_t height = m.area.bottom - m.area.top;
    // Only a window that still stands where it scrolled, with the same moving
    // area and nothing above it there, moves; anything else draws again.
    if (m.dy == 0) continue;
    if (!w->IsShownOnScreen() || !SameRect(m.visible, w->GetVisibleRect()) || !SameRect(m.area, w->GetMovingContentArea()) ||
        m.dy >= height || -m.dy >= height || IsCoveredAbove(w, m.visible)) {
      w->Invalidate();
      continue;
    }
    m_Looks.NoteOtherChange(m.area);
    surface->MoveRows(m.area, m.dy);
    // What the visible rect shows beside the area did not move: drawn again.
    const CRect& v = m.visible;
    AddDamage(CRect{v.left, v.top, v.right, m.area.top});
    AddDamage(CRect{v.left, m.area.bottom, v.right, v.bottom});
    AddDamage(CRect{v.left, m.area.top, m.area.left, m.area.bottom});
    AddDamage(CRect{m.area.right, m.area.top, v.right, m.area.bottom});
    auto moved = [&](const CRect& r) {
      CRect c = r;
      if (!ClipRectToBounds(m.area, &c)) return;
      c.top -= m.dy;
      c.bottom -= m.dy;
      AddDamage(c);  // AddDamage keeps it inside the screen; the part outside the area is drawn again anyway
    };
    // What the damage covered was moved with the pixels: it is drawn where it went too.
    const CDamageRegion before = m_Damage;
    for (int32_t k = 0; k < before.GetCount(); ++k) moved(before.Get(k));
    // The pointer and the tooltip did not move: their moved copies go, and
    // they are drawn again over what moved under them.
    const auto inArea = [&](const CRect& r) {
      CRect c = r;
      if (ClipRectToBounds(m.area, &c)) AddDamage(c);
    };
    if (m_PointerShown) {
      moved(m_PointerRect);
      inArea(m_PointerRect);
    }
    moved(TooltipArea());
    inArea(TooltipArea());
    // The rows the move uncovered.
    if (m.dy > 0) AddDamage(CRect{m.area.left, m.area.bottom - m.dy, m.area.right, m.area.bottom});
    else AddDamage(CRect{m.area.left, m.area.top, m.area.right, m.area.top - m.dy});
  }
  m_ScrolledCount = 0;
}

void CScreenWindow::SaveUnderPointer(CDirtyRectFrame* surface) {
  CRect bounds, r = m_PointerRect;
  surface->GetBounds(&bounds);
  m_UnderValid = false;
  if (!ClipRectToBounds(bounds, &r) || IsEmptyRect(r)) return;
  if (!m_UnderPointer) m_UnderPointer = new CFrame;
  m_UnderRect = r;
  m_UnderValid = KeepArea(m_UnderPointer, surface, r, 64);
}

bool CScreenWindow::RestoreUnderPointer(CDirtyRectFrame* surface) {
  if (!m_UnderValid || !m_UnderPointer) return false;
  PutAreaBack(surface, m_UnderPointer, m_UnderRect);
  m_UnderValid = false;
  return true;
}

void CScreenWindow::RenderFrame() {
  if (!m_Target) return;
  if (!m_Target->IsKindOf(CDirtyRectFrame::GetStaticClassInfo())) {
    Render();  // a target without a kept picture is drawn whole (and counted)
    DrawPointer();
    return;
  }
  auto* surface = static_cast<CDirtyRectFrame*>(m_Target);
  CRect bounds;
  m_Target->GetBounds(&bounds);
  if (bounds.right != GetRect().right) Resync(m_Target);
  if (s_NewWindows) {
    s_NewWindows = false;
    SendCreatedNotices();
  }
  MoveScrolledContent(surface);  // before the pointer's: its moved copy is damage
  const bool wasShown = m_PointerShown;
  const CRect wasAt = m_PointerRect;
  const bool pointerChanged = TakePointerChange();
  // A pointer drawn by a hook that does not say where is drawn in every area.
  const bool pointerPlaced = s_PointerHooks.pointerRect || !s_PointerHooks.drawPointer;
  if (GetGeometrySerial() != m_AreasSerial) {
    RefreshDrawnAreasSince(this, m_AreasSerial);
    m_AreasSerial = GetGeometrySerial();
  }
  // Damage that drawing itself reports waits for the next frame.
  m_Drawn = m_Damage;
  m_Damage.Clear();
  m_Looks.TakeFrame();
  // The pointer is drawn again when it changed or the tree is drawn under it.
  // First the tree's pixels kept under it go back (the damage then draws
  // over them what changed); without them its old place is drawn as damage.
  bool drawPointer = false;
  if (pointerPlaced) {
    const bool touched = (wasShown && m_Drawn.Intersects(wasAt)) || (m_PointerShown && m_Drawn.Intersects(m_PointerRect));
    drawPointer = m_PointerShown && (pointerChanged || touched);
    if (wasShown && (pointerChanged || touched)) {
      CRect kept = wasAt;
      const bool sameUnder = ClipRectToBounds(bounds, &kept) && SameRect(kept, m_UnderRect);
      if (!sameUnder || !RestoreUnderPointer(surface)) {
        m_Looks.NoteOtherChange(wasAt);
        m_Drawn.Add(wasAt);
      }
    }
  } else {
    m_Looks.Forget();  // the pointer is drawn in every pass: the surface holds it
  }
  m_PointerProxy.SetOffset(0, 0);
  m_Looks.BeginFrame(surface, m_Drawn);
  for (int32_t i = 0; i < m_Drawn.GetCount(); ++i) {
    const CRect& area = m_Drawn.Get(i);
    if (m_Looks.IsPutBack(area)) continue;
    surface->RestoreBackground(area);
    surface->SetMarkedArea(area);  // everything the pass draws lies inside it
    m_Proxy.SetLimit(area);
    if (IsShown()) DrawTreeAndTooltip();
    if (pointerPlaced) continue;
    m_PointerProxy.SetLimit(area);
    m_PointerProxy.SetClipRect(bounds);
    if (s_PointerHooks.drawPointer) s_PointerHooks.drawPointer(&m_PointerProxy);
    else GetMouseState().DrawPointer(&m_PointerProxy);
  }
  surface->SetMarkedArea(CRect{});
  m_Looks.EndFrame(surface);
  if (drawPointer) {
    SaveUnderPointer(surface);
    m_PointerProxy.SetLimit(m_PointerRect);
    m_PointerProxy.SetClipRect(bounds);
    if (s_PointerHooks.drawPointer) s_PointerHooks.drawPointer(&m_PointerProxy);
    else GetMouseState().DrawPointer(&m_PointerProxy);
  } else if (!m_PointerShown || !pointerPlaced) {
    m_UnderValid = false;
  }
  m_Proxy.ClearLimit();
  m_PointerProxy.ClearLimit();
  ++m_RenderCount;
  ++s_FramesDrawn;
}

void CScreenWindow::RenderWholeInto(CFrameInterface* target) {
  if (!target) return;
  m_Proxy.ClearLimit();
  m_Proxy.SetTarget(target);
  if (IsShown()) DrawTreeAndTooltip();
  m_Proxy.SetTarget(m_Target);
  if (s_PointerHooks.drawPointer) s_PointerHooks.drawPointer(target);
  else GetMouseState().DrawPointer(target);
}

CRect CScreenWindow::TooltipArea() const {
  if (m_TooltipText.IsEmpty()) return CRect{};
  const CRect& b = m_TooltipBox;
  return CRect{SaturatingAdd(b.left, -kTooltipMargin), SaturatingAdd(b.top, -kTooltipMargin),
               SaturatingAdd(b.right, kTooltipMargin), SaturatingAdd(b.bottom, kTooltipMargin)};
}

void CScreenWindow::Draw(COffsetClippedProxyFrame*) {
  if (!m_Target) return;
  CRect bounds;
  m_Target->GetBounds(&bounds);
  if (bounds.right != GetRect().right) Resync(m_Target);
  DrawTreeAndTooltip();
}

void CScreenWindow::DrawTreeAndTooltip() {
  m_Proxy.SetOffset(0, 0);
  m_Proxy.SetClipRect(CRect{0, 0, GetContentWidth(), GetContentHeight()});
  CJWindow::Draw(&m_Proxy);
  m_Proxy.SetOffset(-GetAbsoluteRect().left, -GetAbsoluteRect().top);
  m_Proxy.SetClipRect(CRect{0, 0, GetContentWidth(), GetContentHeight()});
  if (m_TooltipText.IsEmpty()) return;
  const CRect& b = m_TooltipBox;
  m_Proxy.FillRectangle(b.left - 1, b.top - 1, b.right + 1, b.bottom + 1, m_TooltipFill);
  m_Proxy.DrawRectOutline(CRect{b.left - 2, b.top - 2, b.right + 2, b.bottom + 2}, m_TooltipOutline);
  if (m_TooltipFont) {
    // The wrapped lines, each one line height and the gap of 2 below the last.
    int32_t y = b.top;
    for (const CTextString& line : m_TooltipLines) {
      m_TooltipFont->DrawText(&m_Proxy, b.left, y, line, JustifyLeft, 0);
      y += m_TooltipFont->GetLineHeight() + 2;
    }
  }
  if (m_Highlight)
    m_Proxy.DrawLine(b.left + m_HighlightLeft, b.top + m_HighlightY, b.left + m_HighlightRight, b.top + m_HighlightY,
                     GetShortcutHighlightColor());
}

// ------------------------------------------------------------ pointer moves

void CScreenWindow::ChangePointer(CSequence* sequence) {
  CMouseState& mouse = GetMouseState();
  // No shape from the tree (nothing under the pointer) keeps the current one.
  if (!sequence || sequence == mouse.GetPointerSequence()) return;
  const int32_t frames =
      s_PointerHooks.frameCount ? s_PointerHooks.frameCount(sequence) : int32_t(sequence->GetFrameCount());
  mouse.SetPointerSequence(sequence, frames, true, false);
}

void CScreenWindow::DispatchMouseMove() {
  const CMouseState& mouse = GetMouseState();
  const CPoint position{mouse.GetX(), mouse.GetY()};
  if (position.x == m_LastPointer.x && position.y == m_LastPointer.y) return;
  CSequence* cursor = nullptr;
  MouseMove(position, CPoint{position.x - m_LastPointer.x, position.y - m_LastPointer.y}, &cursor);
  ChangePointer(cursor);
  m_LastPointer = position;
}

void CScreenWindow::RefreshPointer() {
  CSequence* cursor = nullptr;
  MouseMove(m_LastPointer, CPoint{}, &cursor);
  ChangePointer(cursor);
}

bool CScreenWindow::OnHover(const CPoint&) {
  HideTooltip();
  return true;
}

// ------------------------------------------------------------ the dispatcher's events

bool CScreenWindow::FrameDoubleClick(int32_t button, int32_t x, int32_t y, bool* alsoPress) {
  return DoubleClick(button, CPoint{x, y}, alsoPress);
}

void CScreenWindow::FramePress(int32_t button, int32_t x, int32_t y) {
  SetKeyboardNavigation(false);
  MouseDown(button, CPoint{x, y});
  RefreshPointer();
}

bool CScreenWindow::FrameWindowContains(CJWindow* window, int32_t x, int32_t y) {
  return window && Inside(window->GetVisibleRect(), x, y);
}

void CScreenWindow::FrameRepeat(CJWindow* window, int32_t button, int32_t x, int32_t y) {
  if (window && !window->IsClosingLater()) window->MouseRepeat(button, CPoint{x, y});
}

void CScreenWindow::FrameRelease(int32_t button, int32_t x, int32_t y) {
  MouseUp(button, CPoint{x, y});
  RefreshPointer();
}

bool CScreenWindow::FrameShortcut(uint8_t code) { return OnShortcut(code); }

void CScreenWindow::FrameKey(uint8_t code) {
  OnKey(code);
  RefreshPointer();
}

// ------------------------------------------------------------ keys

bool CScreenWindow::OnKey(uint8_t code) {
  if (CJWindow::OnKey(code)) return true;
  if (OnShortcut(code)) return true;
  if (SendCharacterTyped(code)) return true;
  switch (GetClipboardKeyAction(code, GetKeyboardStateInstance())) {
    case ClipboardKeyAction::Copy: return Copy(true);
    case ClipboardKeyAction::Paste: return Paste(true);
    case ClipboardKeyAction::Cut: return Cut(true);
    case ClipboardKeyAction::Delete: return Delete(true);
    case ClipboardKeyAction::None: break;
  }
  return false;
}

// ------------------------------------------------------------ auto-repeat

void CScreenWindow::RegisterAutoRepeat(CJWindow* window, uint32_t delayMs, uint32_t intervalMs) {
  m_Input.RegisterAutoRepeat(window, delayMs, intervalMs);
}

bool CScreenWindow::IsCurrentButtonRepeated() const {
  return m_Input.GetAutoRepeatRecord(m_Input.GetCurrentButton()).repeated;
}

void CScreenWindow::ForgetWindow(CJWindow* window) {
  m_Input.ForgetWindow(window);
  m_Looks.ForgetOwner(window);
  for (int32_t i = 0; i < m_ScrolledCount; ++i)
    if (m_Scrolled[i].window == window) m_Scrolled[i--] = m_Scrolled[--m_ScrolledCount];
}

void CScreenWindow::ForgetWindowInAllScreens(CJWindow* window) {
  for (CScreenWindow* s = s_LiveScreens; s; s = s->m_NextScreen) s->ForgetWindow(window);
}

// ------------------------------------------------------------ the tooltip

void CScreenWindow::ShowTooltip(int32_t, CJWindow* window, int32_t highlightIndex, const char* text, int32_t x,
                                int32_t y, int32_t highlightCount) {
  // No tooltip delegate exists: the mode only matters to one.
  if (text && !*text) text = nullptr;
  if (text && m_TooltipText.CompareText(text) == 0) return;
  AddDamage(TooltipArea());  // where the old box was (none: nothing)
  m_Highlight = false;
  m_TooltipText.Empty();
  m_WrappedTooltip.Empty();
  m_TooltipLines.clear();
  if (!text || !window) return;

  m_TooltipFont = window->GetFont();
  m_TooltipFill = window->GetTextColor();
  if (m_TooltipFill.Alpha() == 0)
    m_TooltipFill = CColor(m_TooltipFill.Red(), m_TooltipFill.Green(), m_TooltipFill.Blue(), 255);
  m_TooltipOutline = window->GetShortcutHighlightColor();
  m_TooltipText = text;

  int32_t left = x, top = y;
  if (x == -1) {
    const CMouseState& mouse = GetMouseState();
    CSequence* pointer = mouse.GetPointerSequence();
    int32_t below = 20;
    if (pointer && s_PointerHooks.boundsHeight) {
      below = s_PointerHooks.boundsHeight(pointer);
    } else if (pointer) {
      CRect bounds;
      pointer->GetBounds(&bounds);
      below = bounds.bottom > bounds.top ? bounds.bottom - bounds.top : 0;
    }
    left = mouse.GetX();
    top = SaturatingAdd(mouse.GetY(), below);
  }
  int64_t width = 0, height = 0;
  if (m_TooltipFont) {
    m_WrappedTooltip = m_TooltipFont->WrapText(m_TooltipText, static_cast<int>(GetWidth() * 0.8f));
    width = m_TooltipFont->GetMultiLineTextWidth(m_WrappedTooltip);
    height = m_TooltipFont->GetMultiLineTextHeight(m_WrappedTooltip, 2);
    for (int32_t start = 0, length = m_WrappedTooltip.GetLength(); start < length;) {
      int32_t end = m_WrappedTooltip.FindChar('\n', start);
      if (end < 0) end = length;
      m_TooltipLines.push_back(m_WrappedTooltip.Mid(start, end - start));
      start = end + 1;
    }
    if (highlightIndex != -1) {
      m_Highlight = true;
      m_HighlightY = m_TooltipFont->GetAscent() + 1;
      m_HighlightLeft = static_cast<int32_t>(m_TooltipFont->GetTextWidth(m_TooltipText, highlightIndex));
      m_HighlightRight =
          static_cast<int32_t>(m_TooltipFont->GetTextWidth(m_TooltipText, highlightIndex + highlightCount));
      if (height < m_HighlightY + 2) height = m_HighlightY + 2;
    }
  }
  CRect64 box{left, top, left + width, top + height};
  const int64_t screenRight = GetRect().right, screenBottom = GetRect().bottom;
  if (box.right > screenRight - 3) box = OffsetRect64(box, screenRight - 3 - box.right, 0);
  if (box.left < 2) box = OffsetRect64(box, 2 - box.left, 0);
  if (box.bottom > screenBottom - 3) box = OffsetRect64(box, 0, screenBottom - 3 - box.bottom);
  m_TooltipBox = SaturateRect(box);
  AddDamage(TooltipArea());
}

bool CScreenWindow::GetTooltipRect(CRect* rect) const {
  if (m_TooltipText.IsEmpty()) return false;
  if (rect) *rect = CRect{m_TooltipBox.left - 1, m_TooltipBox.top - 1, m_TooltipBox.right + 1, m_TooltipBox.bottom + 1};
  return true;
}

}  // namespace ql
