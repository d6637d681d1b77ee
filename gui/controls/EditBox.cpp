// The edit box (see the header).
#include "gui/controls/EditBox.h"

#include <algorithm>

#include "files/Clipboard.h"
#include "gui/Bevel.h"
#include "gui/BlitAlphaScope.h"
#include "gui/GuiMessages.h"
#include "gui/input/CursorTable.h"
#include "gui/input/KeyCodes.h"
#include "gui/input/KeyboardState.h"
#include "image/ProxyFrame.h"
#include "platform/Platform.h"
#include "text/Font.h"

namespace ql {

namespace {
// Turns key and pointer events into caret, selection and text changes for a one-line field. Each
// edit builds a changed copy of the text, stores it through the base window's SetText, places the
// caret, and is then validated: the parent is told, or the text from before the key comes back.
// Positions are character indexes, and TextWidth turns them into pixels wherever something is
// hit-tested, scrolled or drawn. Update settles the scroll and the blink phase each frame, and
// Draw only reads them. This flag is shared by all boxes, so switching the mode in one switches it
// in the others.
bool g_InsertMode = true;

constexpr uint32_t kCaretBlinkBit = 1u << 8;  // 256 ms on, 256 ms off
constexpr int kPageSteps = 20;

// "Transparent Mask" and "Blend Black Bias", looked up again only when the
// registry grew (a lookup by name makes a string; drawing makes none).
struct CDimmedTypes {
  int seenCount = -1;
  CBlitType* mask = nullptr;
  CBlitType* bias = nullptr;
};

const CDimmedTypes& GetDimmedTypes() {
  static CDimmedTypes types;
  CBlitTypeRegistry& registry = CBlitTypeRegistry::GetInstance();
  // The count starts at -1, so the first call does the lookup. A name that is not found leaves a
  // null pointer, which stays until the count changes again.
  if (types.seenCount != registry.GetCount()) {
    types.seenCount = registry.GetCount();
    const int mask = registry.FindNameText("Transparent Mask", -1);
    const int bias = registry.FindNameText("Blend Black Bias", -1);
    types.mask = mask >= 0 ? registry.GetBlitType(mask) : nullptr;
    types.bias = bias >= 0 ? registry.GetBlitType(bias) : nullptr;
  }
  return types;
}
}  // namespace

bool IsEditInsertMode() { return g_InsertMode; }
void SetEditInsertMode(bool on) { g_InsertMode = on; }

CJEditBox::CJEditBox(CJWindow* themeSource, const char* text) : CJWindow(themeSource, text) {
  SetTabStop(true);
  SetOutline(true);
  SetShortcutParsing(false);
  if (CFont* font = GetFont()) {
    const int32_t inset = GetInset();
    int32_t width = GetWidth();
    // Only a box without a width gets one from its text, while the height below comes from the
    // font in either case. With text 40 pixels wide, inset 2 and "XXXX" 32 wide, the width is 40 +
    // 2 + 32 + 1 = 75.
    if (width <= 0) {
      const CTextString& t = GetTextString();
      const int64_t w = t.IsNotEmpty() ? int64_t(font->GetTextWidth(t, -1)) + inset + font->GetTextWidth("XXXX", -1) + 1
                                       : int64_t(font->GetTextWidth("XXXXXXXXXXXX", -1));
      width = int32_t(std::min<int64_t>(w, INT32_MAX / 2));
    }
    SetSize(width, font->GetLineHeight() + 2 * inset + 2);
  }
  SelectAll();
}

// The caret and the selection end move as one, so the selected span runs between the anchor and
// the caret in either order, and equal values mean no selection. Unchanged values return early and
// cost no redraw.
void CJEditBox::SetSelection(int32_t caret, int32_t anchor) {
  if (caret == m_Caret && caret == m_SelectionEnd && anchor == m_Anchor) return;
  m_Caret = m_SelectionEnd = caret;
  m_Anchor = anchor;
  Invalidate();
}

void CJEditBox::SelectAll() { SetSelection(GetTextString().GetLength(), 0); }

int32_t CJEditBox::TextWidth(int32_t count) {
  CFont* font = GetFont();
  // Zero and negative counts must stop here, because the constructor passes the font -1 to measure
  // the whole text.
  if (!font || count <= 0) return 0;
  return int32_t(std::min<uint32_t>(font->GetTextWidth(GetTextString(), count), INT32_MAX / 2));
}

// ------------------------------------------------------------ caret and scrolling

void CJEditBox::SetCaret(int32_t index, int32_t mode) {
  // The Shift key is read at the moment of the call, so keys and presses that pass 0 extend the
  // selection without checking Shift themselves.
  if (mode == 0) mode = GetKeyboardStateInstance().IsShiftDown() ? 2 : 1;
  // Callers may pass an index outside the text: with 5 characters, 9 becomes 5. The text has to be
  // stored before the caret is set, since the limit is the current length.
  const int32_t caret = std::clamp(index, 0, GetTextString().GetLength());
  // Mode 2 keeps the anchor as it is, unclamped. Edits therefore pass mode 1, which brings the
  // anchor along to the new caret.
  SetSelection(caret, mode == 1 ? caret : m_Anchor);
}

int32_t CJEditBox::HitTestCaret(int32_t x) {
  if (x < 0 || x >= GetWidth()) return 0;
  // The largest k whose first k characters, less 2 pixels, reach short of
  // x + scroll (widths grow with k, so a binary search finds it), when that
  // width is at least 2.
  const int64_t reach = int64_t(x) + m_Scroll;
  int32_t low = 0, high = GetTextString().GetLength();  // the answer lies in [low, high]
  while (low < high) {
    // Rounding up matters: with high one above low, a mid rounded down would equal low and the
    // loop would never end. With 8-pixel characters, five of them, no scroll and x = 20, mid goes
    // 3, 1, 2 and the answer is 2, as 16 - 2 is below 20 and 24 - 2 is not.
    const int32_t mid = low + (high - low + 1) / 2;
    if (int64_t(TextWidth(mid)) - 2 < reach) low = mid;
    else high = mid - 1;
  }
  return low > 0 && TextWidth(low) >= 2 ? low : 0;
}

void CJEditBox::AdjustScroll(int32_t caretLeft, int32_t caretRight, int32_t clientWidth, int32_t textWidth) {
  // The steps work on a local copy, so only the final scroll reaches ChangeLook and values in
  // between cause no change of look.
  int32_t scroll = m_Scroll;
  if (textWidth < caretRight) textWidth = caretRight;
  // Text that ends short of the right edge is pulled back to it: text 150 wide in a client of 100
  // with scroll 80 gets scroll 50.
  if (scroll != 0 && int64_t(textWidth) - scroll < clientWidth) scroll = textWidth - clientWidth;
  if (caretLeft < scroll) scroll = caretLeft;
  // This test comes last, so the right end wins when the span is wider than the client. With
  // scroll 0, client 100 and caretRight 121 the scroll becomes 22, which puts that end at 99, just
  // inside.
  if (int64_t(caretRight) - scroll >= clientWidth) scroll = caretRight - clientWidth + 1;
  ChangeLook(m_Scroll, scroll);
}

// ------------------------------------------------------------ text and focus

void CJEditBox::SetText(const char* text) {
  ChangeLook(m_Scroll, 0);
  CJWindow::SetText(text ? text : "");
  // The selection follows the store because it reads the new length. ValidateEdit restores through
  // this method, so a refused edit leaves the old text fully selected.
  SelectAll();
}

void CJEditBox::SetFocus(bool focus) {
  if (focus) SelectAll();
  CJWindow::SetFocus(focus);
}

CSequence* CJEditBox::GetCursor(const CPoint& point) {
  if (IsEnabledInTree()) return GetCursorTableEntry(kCursorText);
  return CJWindow::GetCursor(point);
}

// ------------------------------------------------------------ pointer

bool CJEditBox::MouseDown(int32_t button, const CPoint& point) {
  // The base offers the press to the children, then asks OnDrag for the
  // capture, which places the caret for the first button.
  m_PressPending = button == 0;
  const bool taken = CJWindow::MouseDown(button, point);
  // The flag holds only during the base call. Later OnDrag calls then see it cleared and extend
  // the selection from the anchor instead of starting a new one.
  m_PressPending = false;
  return taken;
}

bool CJEditBox::OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) {
  if (!(buttons & 1u)) return CJWindow::OnDrag(point, delta, buttons, cursor);
  // The subtraction is done in 64 bits and clamped, so extreme coordinates cannot wrap round to
  // the other side of the box.
  const int32_t x = int32_t(std::clamp<int64_t>(int64_t(point.x) - GetAbsoluteRect().left, INT32_MIN, INT32_MAX));
  SetCaret(HitTestCaret(x), m_PressPending ? 0 : 2);
  return true;
}

// ------------------------------------------------------------ keys

bool CJEditBox::Validate(const CTextString& text) {
  // The range is tested after each key, so a half-typed number has to lie in it too: with 10 to
  // 99, a first 5 in an empty box is refused. Empty text passes, which lets the field be cleared.
  if ((m_RangeMin == 0.0f && m_RangeMax == 0.0f) || text.IsEmpty()) return true;
  const float value = text.ToFloat();
  if (value >= m_RangeMin && value <= m_RangeMax) return true;
  SendPlaySound(kSoundPlayerError);
  return false;
}

// The earlier text must be a copy made before the edit, not a reference to the live text, or there
// would be nothing to go back to. The parent hears nothing of a refused edit from here.
void CJEditBox::ValidateEdit(const CTextString& before) {
  if (Validate(GetTextString())) NotifyParent(kNotifyChanged);
  else SetText(before.GetText());
}

bool CJEditBox::TypeCharacter(int32_t code, const CTextString& before) {
  // Upper-casing comes before the filters, so the rejected set is compared with the capital: a
  // typed 'a' (97) is looked up as 'A' (65).
  if (m_UpperCase && code >= 'a' && code <= 'z') code -= 'a' - 'A';
  const bool digit = (code >= '0' && code <= '9') || code == '-' || code == '.';
  if ((m_Rejected.IsNotEmpty() && m_Rejected.FindChar(code) >= 0) || (m_DigitsOnly && !digit)) {
    SendPlaySound(kSoundPlayerError);
    return false;
  }
  const CTextString& text = GetTextString();
  const int32_t length = text.GetLength();
  CTextString edited(text);
  // No length check is needed here, as one character replaces at least one and the text cannot
  // grow.
  if (HasSelection()) {
    const int32_t start = GetSelectionStart();
    edited.Replace(start, GetSelectionEnd() - start, CTextString(code, 1));
    // The base SetText is called on purpose: this class's own version would reset the scroll and
    // select everything after each key.
    CJWindow::SetText(edited.GetText());
    SetCaret(start + 1, 1);
  } else if (g_InsertMode || m_Caret >= length) {
    if (m_MaxLength && length >= m_MaxLength) {
      SendPlaySound(kSoundPlayerError);
    } else {
      edited.Replace(m_Caret, 0, CTextString(code, 1));
      CJWindow::SetText(edited.GetText());
      SetCaret(m_Caret + 1, 1);
    }
  } else {
    // Overwriting keeps the length, so the maximum does not apply. At the end of the text there is
    // nothing to overwrite, and the branch above inserts instead.
    edited.SetAt(m_Caret, code);
    CJWindow::SetText(edited.GetText());
    SetCaret(m_Caret + 1, 1);
  }
  ValidateEdit(before);
  return true;
}

bool CJEditBox::OnKey(uint8_t code) {
  // The whole text, for the restore after a failed validation.
  const CTextString before(GetTextString());
  const int32_t length = before.GetLength();
  // Codes from 32 up are text, and only lower ones reach the switch. A read-only box still reports
  // typed characters as handled.
  if (code >= 32) {
    if (!m_Editable) return true;
    return TypeCharacter(code, before);
  }
  switch (code) {
    case 1: SelectAll(); return true;
    case kKeyHome: SetCaret(0, 0); return true;
    case kKeyEnd: SetCaret(length, 0); return true;
    case kKeyLeft: SetCaret(m_Caret > 0 ? m_Caret - 1 : 0, 0); return true;
    case kKeyRight: SetCaret(m_Caret < length ? m_Caret + 1 : length, 0); return true;
    case kKeyPageUp:
      // Each step goes through OnKey and reads Shift again, so a page move with Shift held extends
      // the selection. Steps past the start of the text stay at 0.
      for (int i = 0; i < kPageSteps; ++i) OnKey(kKeyLeft);
      return true;
    case kKeyPageDown:
      for (int i = 0; i < kPageSteps; ++i) OnKey(kKeyRight);
      return true;
    case kKeyBackspace:
      if (m_Caret == 0) return true;
      // Without Shift the caret steps back and Delete removes the character now at it. With Shift
      // the anchor stays behind, so that character becomes a selection of one, and Delete removes
      // that instead.
      if (!HasSelection()) SetCaret(m_Caret - 1, 0);
      Delete(true);
      ValidateEdit(before);
      return true;
    case kKeyDelete:
      Delete(true);
      ValidateEdit(before);
      return true;
    case kKeyInsert: {
      const CKeyboardState& keys = GetKeyboardStateInstance();
      // False passes the key on. A read-only box answers true and so keeps the paste from going
      // further.
      if (keys.IsShiftDown()) return !m_Editable;  // the screen pastes
      if (keys.IsCtrlDown()) return false;          // the screen copies
      g_InsertMode = !g_InsertMode;
      Invalidate();  // the caret's shape (only a focused box shows one)
      return true;
    }
    default: return false;
  }
}

// ------------------------------------------------------------ clipboard and deletion

bool CJEditBox::Copy(bool perform) {
  if (!m_ClipboardEnabled || !HasSelection()) return false;
  if (perform) {
    const int32_t start = GetSelectionStart();
    const CTextString selected = GetTextString().Mid(start, GetSelectionEnd() - start);
    GetClipboard().SetText(selected.GetText(), selected.GetByteLength());
  }
  return true;
}

bool CJEditBox::Cut(bool perform) {
  if (!m_ClipboardEnabled || !Copy(false)) return false;
  if (perform) {
    // The copy has to come first, because Delete collapses the selection that Copy reads.
    Copy(true);
    Delete(true);
  }
  return true;
}

bool CJEditBox::Paste(bool perform) {
  if (!m_ClipboardEnabled) return false;
  const char* pasted = GetClipboard().GetText();
  if (!pasted) return false;
  if (!perform) return true;
  // The block lives until the next clipboard read; keep a copy of it.
  const CTextString text(pasted);
  Delete(true);
  const int32_t limit = m_MaxLength ? m_MaxLength : kEditPasteLimit;
  // The limit is on the whole text, not on the pasted part: with a maximum of 10 and 7 characters
  // present, at most 3 are added.
  for (int32_t i = 0; i < text.GetLength() && GetTextString().GetLength() < limit; ++i) {
    const int32_t code = text.GetByteAt(i);
    // Going through OnKey gives each character the same filters, upper-casing and range check as
    // typing. Codes below 32 are dropped, since OnKey would run them as commands: code 1 would
    // select everything.
    if (code >= 32) OnKey(static_cast<uint8_t>(code));
  }
  return true;
}

bool CJEditBox::Delete(bool perform) {
  if (!perform) return true;
  const CTextString& text = GetTextString();
  if (!HasSelection()) {
    if (m_Caret < text.GetLength() && m_Editable) {
      CTextString edited(text);
      edited.Delete(m_Caret, 1);
      const int32_t caret = m_Caret;
      CJWindow::SetText(edited.GetText());
      SetCaret(caret, 1);
      NotifyParent(kNotifyChanged);
    }
    return true;
  }
  const int32_t start = GetSelectionStart();
  // A read-only box keeps its text, but its selection still collapses to the start.
  if (m_Editable) {
    CTextString edited(text);
    // With "abcdef", anchor 4 and caret 1, three characters go from index 1, leaving "aef" and the
    // caret at 1.
    edited.Delete(start, GetSelectionEnd() - start);
    CJWindow::SetText(edited.GetText());
  }
  SetCaret(start, 1);
  NotifyParent(kNotifyChanged);
  return true;
}

// ------------------------------------------------------------ drawing

void CJEditBox::Update(float seconds) {
  // What drawing the box used to adjust as it drew: the scroll that keeps the
  // caret in view (and, while the block caret of overwrite mode shows, the
  // character under it), then the blink.
  bool shown = false;
  CRect client;
  CFont* font = GetFont();
  // A box that is disabled, unfocused or without a visible area keeps its scroll and has its caret
  // switched off.
  if (font && IsEnabledInTree() && HasFocus() && GetVisibleContentRect(1, 1, &client) && client.right > client.left &&
      client.bottom > client.top) {
    const CTextString& text = GetTextString();
    const int32_t clientWidth = client.right - client.left;
    const int32_t caretX = TextWidth(m_Caret);
    // The span is one pixel wide, for the bar caret that Draw puts at this position.
    AdjustScroll(caretX, caretX + 1, clientWidth, TextWidth(text.GetLength()));
    shown = (qlp::TickCount() & kCaretBlinkBit) != 0;
    if (shown && !g_InsertMode && m_Caret < text.GetLength())
      AdjustScroll(caretX, caretX + font->GetCharWidth(text.GetAt(m_Caret)), clientWidth, TextWidth(text.GetLength()));
  }
  ChangeLook(m_CaretShown, shown);
  CJWindow::Update(seconds);
}

void CJEditBox::Draw(COffsetClippedProxyFrame* target) {
  CFont* font = GetFont();
  if (!target || !font) return;
  const bool enabled = IsEnabledInTree();
  // Declared outside the branch so that it lives until the method returns, over the bevel, the
  // text and the base's drawing.
  CBlitAlphaScope dim;
  if (!enabled) {
    const CDimmedTypes& types = GetDimmedTypes();
    dim.Lower(types.mask, 0.4f);
    dim.Lower(types.bias, 0.6f);
  }
  DrawBevel(font, target, CRect{0, 0, GetWidth(), GetHeight()}, nullptr, nullptr, m_BevelStyle, kBevelAllSides, false);
  CRect client;
  if (!GetVisibleContentRect(1, 1, &client) || client.right <= client.left || client.bottom <= client.top) return;
  const CTextString& text = GetTextString();
  const bool active = enabled && HasFocus();
  if (active && HasSelection()) {
    const int32_t left = client.left + TextWidth(GetSelectionStart()) - m_Scroll;
    const int32_t right = client.left + TextWidth(GetSelectionEnd()) - m_Scroll;
    // The fill comes before the text so that the selected characters are drawn on top of it.
    target->FillRect(CRect{left, client.top, right, client.bottom}, GetSelectColor());
  }
  font->DrawText(target, client.left - m_Scroll, client.top + GetInset(), text, 0, 0);
  if (active && m_CaretShown) {
    const int32_t caretX = TextWidth(m_Caret);
    const int32_t x = client.left + caretX - m_Scroll;
    // This is the opposite of the test in Update, so the block is drawn only where Update has made
    // room for it. At the end of the text there is no character to cover, and the bar shows in
    // both modes.
    if (g_InsertMode || m_Caret >= text.GetLength()) {
      target->DrawLine(x, client.top, x, client.bottom - 1, GetShortcutHighlightColor());
    } else {
      const int32_t charWidth = font->GetCharWidth(text.GetAt(m_Caret));
      target->FillRect(CRect{x, client.top, x + charWidth, client.bottom}, GetShortcutHighlightColor());
    }
  }
  CJWindow::Draw(target);
}

}  // namespace ql
