// The push button, the check box and the image button (see the header).
#include "gui/controls/Button.h"

#include "blit/NormalBlitType.h"
#include "gui/Bevel.h"
#include "gui/BlitAlphaScope.h"
#include "gui/GuiMessages.h"
#include "gui/ScreenWindow.h"
#include "gui/SkinTheme.h"
#include "gui/input/CursorTable.h"
#include "gui/input/KeyCodes.h"
#include "gui/input/MouseState.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"

namespace ql {

// ------------------------------------------------------------ construction

CJButton::CJButton(CJWindow* themeSource, const char* text, CJButton* radioPartner) : CJWindow(themeSource, text) {
  Construct(radioPartner);
}

CJButton::CJButton(CJWindow* themeSource, const CTextString& text, CJButton* radioPartner)
    : CJWindow(themeSource, text) {
  Construct(radioPartner);
}

// Shared by both constructors. The painter must exist before FitWindow, which does nothing without
// one. Only a button made without a partner becomes a tab stop here; joining a ring takes the tab
// stop from the partner until SetChecked gives it to a checked member.
void CJButton::Construct(CJButton* radioPartner) {
  SetHoverFlag(true);
  SetOutline(true);
  m_Painter = GetTheme()->CreateButtonPainter(this);
  FitWindow();
  if (radioPartner) radioPartner->SetTabStop(false);
  else SetTabStop(true);
  SetSelfShortcut(true);
  if (radioPartner) {
    // The ring is a circular singly linked list, and a newcomer goes in right after its partner.
    // With A alone, adding B gives A-B-A; adding C with partner A then gives A-C-B-A. A button in
    // no ring has a null m_RingNext.
    m_RingNext = radioPartner->m_RingNext;
    radioPartner->m_RingNext = this;
    if (!m_RingNext) m_RingNext = radioPartner;
  }
}

CJButton::~CJButton() {
  delete m_ClickCallback;
  delete m_DoubleClickCallback;
  delete m_RightClickCallback;
  delete m_HoverCallback;
  delete m_HoverOffCallback;
  delete m_Painter;
  m_Painter = nullptr;
  LeaveRing();
}

// With only forward links, the member before this one is found by walking round. When C leaves
// A-C-B-A, the walk starts at B, stops at A because A points to C, and links A to B.
void CJButton::LeaveRing() {
  if (!m_RingNext) return;
  CJButton* before = m_RingNext;
  while (before->m_RingNext != this) before = before->m_RingNext;
  // A ring of two falls apart; a longer one closes over the gap.
  before->m_RingNext = before == m_RingNext ? nullptr : m_RingNext;
  m_RingNext = nullptr;
}

namespace {
// The button owns its callbacks: the old one is deleted here and the last one in the destructor.
// Null just removes the callback.
template <class T>
void Replace(T*& slot, T* value) {
  delete slot;
  slot = value;
}
}  // namespace

void CJButton::SetClickCallback(CCallback* callback) { Replace(m_ClickCallback, callback); }
void CJButton::SetHoverCallback(CCallback* callback) { Replace(m_HoverCallback, callback); }
void CJButton::SetHoverOffCallback(CCallback* callback) { Replace(m_HoverOffCallback, callback); }
void CJButton::SetDoubleClickCallback(CCallback* callback) { Replace(m_DoubleClickCallback, callback); }
void CJButton::SetRightClickCallback(CCallback* callback) { Replace(m_RightClickCallback, callback); }

// ------------------------------------------------------------ state

bool CJButton::OnMessage(CMessage& message) { return m_Painter && m_Painter->OnMessage(message); }

void CJButton::FitWindow() {
  if (m_Painter) m_Painter->FitWindow();
}

// In a ring the tab stop follows the checked member, so Tab reaches the ring at one place.
// Checking one member unchecks the others through their own SetChecked(0), which returns at the
// zero test and so doesn't walk the ring again.
void CJButton::SetChecked(int32_t value) {
  ChangeLook(m_Checked, value);
  if (!IsInRing()) return;
  SetTabStop(value != 0);
  if (!value) return;
  for (CJButton* b = m_RingNext; b != this; b = b->m_RingNext)
    if (b->IsChecked()) b->SetChecked(0);
}

// Reading the click clears it, so a caller that polls sees a click once; several clicks between
// two calls count as one.
bool CJButton::TakeClicked() {
  const bool clicked = m_Clicked;
  m_Clicked = false;
  return clicked;
}

void CJButton::Click() {
  PlayClickSound();
  DoClick();
}

bool CJButton::DoClick() {
  // The clicked mark and the flash are set before the callback runs, so the callback already finds
  // them. NotifyParent is reached only when there is no click callback.
  m_Clicked = true;
  if (IsShownOnScreen()) {
    // Drawn down in the next frame drawn, and up again after it (Update).
    m_Flash = true;
    m_FlashFrame = CScreenWindow::GetFramesDrawn();
    Invalidate();
  }
  if (m_ClickCallback) return m_ClickCallback->Invoke();
  NotifyParent(kNotifyActivated);
  return true;
}

// Takes a point relative to the window and adds the scroll offset to get the image's own
// coordinates. A null frame is never hit.
bool CJButton::HitTestImage(const CPoint& point, CFrameInterface* frame) {
  return frame && frame->HitTest(point.x + GetScrollX(), point.y + GetScrollY());
}

void CJButton::PlayClickSound() { SendPlaySound(kSoundButtonAction); }

bool CJButton::IsInside(const CPoint& point) {
  const CRect& a = GetAbsoluteRect();
  // From screen to window coordinates. The right and bottom edges are outside: with a content
  // width of 50, x may be 0 to 49.
  const CPoint p{int32_t(int64_t(point.x) - a.left), int32_t(int64_t(point.y) - a.top)};
  if (p.x < 0 || p.y < 0 || p.x >= GetContentWidth() || p.y >= GetContentHeight()) return false;
  if (m_PressedImage && m_HoverImage) return HitTestImage(p, m_PressedImage);
  return true;
}

// ------------------------------------------------------------ pointer

bool CJButton::MouseDown(int32_t button, const CPoint& point) {
  // The base class gets the event first; what it takes never presses the button.
  if (CJWindow::MouseDown(button, point)) return true;
  if (button == 1) {
    if (!m_RightClickCallback) return false;
    m_RightClickCallback->Invoke();
    return true;
  }
  if (button != 0 || !IsInside(point)) return false;
  const CRect& a = GetAbsoluteRect();
  // Kept in content coordinates, scroll offset included, because MouseMove measures the drag
  // distance in the same way.
  m_PressPoint = CPoint{int32_t(int64_t(point.x) - a.left + GetScrollX()), int32_t(int64_t(point.y) - a.top + GetScrollY())};
  if (!m_Pressed || !m_Hot) Invalidate();
  m_Pressed = m_Hot = true;
  if (m_AutoRepeat) RequestAutoRepeat(0, 0);
  return true;
}

bool CJButton::MouseUp(int32_t button, const CPoint& point) {
  if (CJWindow::MouseUp(button, point)) return true;
  if (button != 0 || !m_Pressed) return false;
  // The press ends before Click, so the handlers see the button released. Letting go off the
  // button gives no click but still consumes the event. An auto-repeating press has clicked
  // through MouseRepeat already, so its release adds none.
  ChangeLook(m_Pressed, false);
  if (m_Hot && !IsAutoRepeating()) Click();
  return true;
}

bool CJButton::MouseRepeat(int32_t, const CPoint&) {
  Click();
  return true;
}

bool CJButton::DoubleClick(int32_t button, const CPoint& point, bool* alsoPress) {
  // The children by the window base's rule (shown, enabled, under the point or
  // modal on top), then the button's own callback.
  if (CJWindow::DoubleClick(button, point, alsoPress)) return true;
  if (!m_DoubleClickCallback) return false;
  m_DoubleClickCallback->Invoke();
  return true;
}

bool CJButton::MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor) {
  if (CJWindow::MouseMove(point, delta, cursor)) return true;
  const bool wasHot = m_Hot;
  const CRect& v = GetVisibleRect();
  // Being inside the content rect isn't enough to be hot: the point must also lie in the visible
  // rect, which a parent's view may have cut down.
  const bool inVisible = point.x >= v.left && point.x < v.right && point.y >= v.top && point.y < v.bottom;
  const bool hot = inVisible && IsInside(point);
  // Pressed and hot draws down; a hover alone may change only part of the look.
  if (hot != m_Hot && (m_Pressed || LooksHovered()) && (m_Pressed || !DamageHoverChange())) Invalidate();
  // Set only after the damage above, so DamageHoverChange runs while IsHot still gives the old
  // value. It is tracked for a disabled button too; only the enter and leave calls below are held
  // back.
  m_Hot = hot;
  if (IsEnabledInTree()) {
    if (wasHot && !m_Hot && m_HoverOffCallback) m_HoverOffCallback->Invoke();
    if (!wasHot && m_Hot) {
      OnPointerEnter();
      if (m_HoverCallback) m_HoverCallback->Invoke();
    }
  }
  if (m_Draggable && m_Pressed && !GetCapturedButtons()) {
    const CRect& a = GetAbsoluteRect();
    const int64_t dx = int64_t(point.x) - a.left + GetScrollX() - m_PressPoint.x;
    const int64_t dy = int64_t(point.y) - a.top + GetScrollY() - m_PressPoint.y;
    // Compares squared distances, so no root is needed: a move of (4, 0) gives 16 and is no drag
    // yet, (4, 1) gives 17 and is. Clearing m_Pressed keeps the later MouseUp from clicking.
    if (dx * dx + dy * dy > 16 && StartCapture(point, kMouseButtonLeft, cursor)) {
      m_Pressed = false;
      return true;
    }
  }
  return false;
}

// ------------------------------------------------------------ keys

bool CJButton::OnKey(uint8_t code) {
  if (code == ' ') {
    Click();
    return true;
  }
  if (IsInRing() && (code == kKeyRight || code == kKeyLeft)) {
    CJButton* member = m_RingNext;
    // Right takes the next member directly; Left has to go round the ring to the member whose link
    // points back here. The member reached is clicked as well as brought to the front.
    if (code == kKeyLeft) {
      member = this;
      while (member->m_RingNext != this) member = member->m_RingNext;
    }
    if (GetParent()) GetParent()->BringToFront(member);
    member->Click();
    return true;
  }
  return CJWindow::OnKey(code);
}

bool CJButton::Activate() {
  if (!IsEnabled()) return false;
  Click();
  return true;
}

void CJButton::UpdateEnabledStates() {
  // A callback without an enabled query leaves the state as SetEnabled last set it.
  if (m_ClickCallback && m_ClickCallback->HasEnabledQuery()) SetEnabled(m_ClickCallback->QueryEnabled());
}

CSequence* CJButton::GetCursor(const CPoint& point) {
  if (IsEnabledInTree() && m_FingerPointer) return GetCursorTableEntry(kCursorFinger);
  return CJWindow::GetCursor(point);
}

bool CJButton::OnHover(const CPoint& point) {
  if (IsInside(point) && m_Tooltip.IsNotEmpty()) {
    ShowTooltip(m_TooltipMode, m_Tooltip.GetText(), -1, 0);
    return true;
  }
  // Without a tooltip of its own, or off its clickable area, the button lets its parent answer.
  return GetParent() ? GetParent()->OnHover(point) : false;
}

// ------------------------------------------------------------ drawing

void CJButton::DrawWithPainter(COffsetClippedProxyFrame* target) {
  if (m_Painter) m_Painter->Draw(target);
}

void CJButton::Update(float seconds) {
  // DoClick stored the frame count, so the flash lasts until that count has moved on, however many
  // updates run before the next frame. Testing for a difference also works when the counter wraps.
  if (m_Flash && CScreenWindow::GetFramesDrawn() != m_FlashFrame) {
    m_Flash = false;
    Invalidate();
  }
  CJWindow::Update(seconds);
}

bool CJButton::DamageHoverChange() { return m_Painter && m_Painter->DamageHoverChange(); }

// Without a painter the answer is true, and DamageHoverChange is false, so a hover change redraws
// the whole button.
bool CJButton::LooksHovered() const { return !m_Painter || m_Painter->ShowsHover(); }

CRect CJButton::GetOwnReach() {
  CRect reach = CJWindow::GetOwnReach();
  if (m_Painter) m_Painter->GetReach(&reach);
  return reach;
}

void CJButton::Draw(COffsetClippedProxyFrame* target) {
  DrawWithPainter(target);
  CJWindow::Draw(target);
}

// ------------------------------------------------------------ check box

CJCheckBox::CJCheckBox(CJWindow* themeSource, const char* text, CJButton* radioPartner)
    : CJButton(themeSource, text, radioPartner) {
  // The box follows the font's ascent and must be set before Measure, which adds it to the width.
  m_BoxSize = (GetFont() ? GetFont()->GetAscent() : 0) + 2;
  SetOutline(false);
  m_BoxAfterText = false;
  Measure();
  m_BoxStyle = BevelSunken;
}

void CJCheckBox::Measure() {
  CFont* font = GetFont();
  const CTextString& text = GetTextString();
  const int32_t width = font ? int32_t(font->GetTextWidth(text.IsEmpty() ? CTextString("XXX") : text, -1)) : 0;
  const int32_t lineHeight = font ? font->GetLineHeight() : 0;
  // For a text 40 wide, a box of 14 and a line height of 16, the size is 55 by 18. An empty text
  // is measured as "XXX", so the box keeps some room beside it.
  SetSize(width + m_BoxSize + 1, m_BoxSize > lineHeight + 2 ? m_BoxSize : lineHeight + 2);
}

void CJCheckBox::SetText(const char* text) {
  CJWindow::SetText(text);
  Measure();
}

// The byte is not owned and must outlive the link. It is read only here; later changes made to it
// from outside don't reach the box.
void CJCheckBox::SetLinkedValue(uint8_t* value) {
  m_LinkedValue = value;
  if (value) SetChecked(*value);
}

void CJCheckBox::PlayClickSound() { SendPlaySound(kSoundButtonSwitch); }

void CJCheckBox::Click() {
  // A checked ring member can't be clicked off; it goes off only when another member is checked.
  if (IsChecked() && IsInRing()) return;
  PlayClickSound();
  const bool v = !IsChecked();
  // The byte and the check are updated before DoClick, so the click callback finds the new state
  // in both.
  if (m_LinkedValue) *m_LinkedValue = v ? 1 : 0;
  SetChecked(v ? 1 : 0);
  DoClick();
}

void CJCheckBox::DrawBox(CFrameInterface* target, int32_t x, int32_t y) {
  DrawBevel(GetFont(), target, CRect{x, y, x + m_BoxSize, y + m_BoxSize}, nullptr, nullptr, m_BoxStyle,
            kBevelAllSides, false);
}

void CJCheckBox::DrawCheckCross(CFrameInterface* target, int32_t x, int32_t y) {
  if (!target) return;
  const int32_t s = m_BoxSize;
  // Both strokes stay one pixel inside the box: for a size of 14 they run between offsets 1 and
  // 12.
  target->DrawLine(x + 1, y + 1, x + s - 2, y + s - 2, GetFaceColor());
  target->DrawLine(x + s - 2, y + 1, x + 1, y + s - 2, GetFaceColor());
}

void CJCheckBox::DrawCaption(CFrameInterface* target) {
  DrawCaptionText(target, m_BoxAfterText ? -1 : m_BoxSize, 1, 0);
}

void CJCheckBox::Draw(COffsetClippedProxyFrame* target) {
  if (GetImage() || GetPressedImage() || GetHoverImage()) {
    CJButton::Draw(target);
    return;
  }
  // Declared outside the test so that it lives to the end of Draw and covers caption, box and the
  // base class's drawing alike.
  CBlitAlphaScope dim;
  if (!IsEnabledInTree()) {
    dim.Lower("Transparent Mask", 0.4f);
    dim.Lower("Blend Black Bias", 0.6f);
  }
  DrawCaption(target);
  const CFont* font = GetFont();
  const int32_t boxX =
      m_BoxAfterText && font ? int32_t(const_cast<CFont*>(font)->GetTextWidth(GetTextString(), -1)) + 1 : 0;
  // Tested before the checked state, so a checked box shows no cross while it is held down under
  // the pointer.
  if (IsPressed() && IsHot()) {
    DrawPressedBox(target, boxX, 0);
  } else if (IsChecked()) {
    DrawPressedBox(target, boxX, 0);
    DrawCheckCross(target, boxX, 0);
  } else if (IsHot()) {
    DrawHotBox(target, boxX, 0);
  } else {
    DrawBox(target, boxX, 0);
  }
  CJWindow::Draw(target);
}

// ------------------------------------------------------------ image button

CJImageButton::CJImageButton(CJWindow* themeSource, const char* text, CJButton* radioPartner)
    : CJButton(themeSource, text, radioPartner) {
  // FitToImages only ever enlarges, so the size has to start from zero for the images alone to
  // decide it.
  SetWidth(0);
  SetHeight(0);
  m_State = StateDefault;
}

// These four images are separate from the frames CJButton keeps: IsInside doesn't look at them, so
// setting them leaves the whole content rect clickable.
void CJImageButton::SetPressedImage(CFrameInterface* frame) {
  ChangeLook(m_States[StatePressed], frame);
  FitToImages();
}
void CJImageButton::SetHoverImage(CFrameInterface* frame) {
  ChangeLook(m_States[StateHover], frame);
  FitToImages();
}
void CJImageButton::SetDisabledImage(CFrameInterface* frame) {
  ChangeLook(m_States[StateDisabled], frame);
  FitToImages();
}
void CJImageButton::SetDefaultImage(CFrameInterface* frame) {
  ChangeLook(m_States[StateDefault], frame);
  FitToImages();
}

// Takes the largest width and the largest height separately: images of 20 by 20 and 30 by 16 give
// 30 by 20. A smaller image set later doesn't shrink the button.
void CJImageButton::FitToImages() {
  int32_t width = GetWidth(), height = GetHeight();
  for (CFrameInterface* frame : m_States) {
    if (!frame) continue;
    if (frame->Width() > width) width = frame->Width();
    if (frame->Height() > height) height = frame->Height();
  }
  m_State = StateDefault;
  SetSize(width, height);
}

void CJImageButton::DrawImage(CFrameInterface* target, CFrameInterface* frame, int32_t x, int32_t y) {
  if (target && frame) target->BlitFrameAt(frame, x, y, g_NormalBlitType);
}

void CJImageButton::Draw(COffsetClippedProxyFrame* target) {
  int32_t state;
  // The order decides: disabled beats everything, and a flash shows the pressed image even with
  // the pointer away. A button held down with the pointer off it falls back to checked or default.
  if (!IsEnabledInTree()) {
    state = StateDisabled;
  } else if (IsFlashing()) {
    state = StatePressed;
  } else if (IsHot()) {
    state = IsPressed() || IsChecked() ? StatePressed : StateHover;
  } else {
    state = IsChecked() ? StatePressed : StateDefault;
  }
  if (state != m_State) SetState(state);
  // Uses m_State as SetState left it, so an override must keep it from 0 to 3. A state without an
  // image borrows the default one; without that too, the painter draws the button.
  CFrameInterface* image = m_States[m_State] ? m_States[m_State] : m_States[StateDefault];
  if (!image) {
    CJButton::Draw(target);
    return;
  }
  // Centres an image smaller than the button; an odd remainder goes right and below, so 20 in 31
  // starts at 5 and leaves 6.
  DrawImage(target, image, (GetWidth() - image->Width()) / 2, (GetHeight() - image->Height()) / 2);
  CJWindow::Draw(target);
}

}  // namespace ql
