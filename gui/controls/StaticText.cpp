// The static text (see the header).
#include "gui/controls/StaticText.h"

#include <algorithm>
#include <cstdint>

#include "gui/SkinTheme.h"
#include "gui/input/CursorTable.h"
#include "text/Font.h"

namespace ql {

// Sizes a label to its text and draws it from that layout. SetText picks one of three layouts:
// wrapped when a wrap width is set, split lines when the text holds a line feed, and otherwise a
// single line. It leaves the result in m_MultiLine and m_Lines, which Draw reads. The constructor
// and SetFont end in SetText, so the layout follows the font. OnHover offers the whole text when a
// single line is wider than the window, and TextLook numbers the texts shown.
CJStaticText::CJStaticText(CJWindow* themeSource, const char* text) : CJWindow(themeSource, static_cast<const char*>(nullptr)) {
  m_Painter = GetTheme()->CreateStaticTextPainter(this);
  // The single-line layout resizes only a window that is too narrow, so the one-line height is set
  // before it runs.
  if (CFont* font = GetFont()) SetSize(GetWidth(), font->GetLineHeight() + 2 * GetInset() + 2);
  SetText(text);
}

int32_t CJStaticText::TextLook() {
  // Shared by all labels, so two labels do not hand out the same value until the counter wraps.
  static int32_t s_LastValue = 0;
  const CTextString& shown = GetTextString();
  for (CLookText& t : m_LookTexts)
    if (t.value && t.text.Compare(shown) == 0) {
      t.used = ++m_LookClock;
      return t.value;
    }
  // A new text takes the slot used longest ago and a value never given before.
  CLookText* slot = &m_LookTexts[0];
  // An unused slot has a use count of 0 and so is taken before one that holds a text.
  for (CLookText& t : m_LookTexts)
    if (t.used < slot->used) slot = &t;
  slot->text = shown;
  // Wraps to 1 because 0 marks an empty slot in the search above.
  s_LastValue = s_LastValue == INT32_MAX ? 1 : s_LastValue + 1;
  slot->value = s_LastValue;
  slot->used = ++m_LookClock;
  return s_LastValue;
}

CJStaticText::~CJStaticText() {
  delete m_Painter;
  m_Painter = nullptr;
}

void CJStaticText::SetText(const char* text) {
  // A null text counts as empty. An unchanged text is not stored again but is still laid out,
  // which SetFont relies on.
  if (GetTextString().CompareText(text ? text : "") != 0) CJWindow::SetText(text);
  if (!m_AutoSize) return;
  CFont* font = GetFont();
  if (!font) return;
  const CTextString& shown = GetTextString();
  const int32_t inset = GetInset();
  if (m_WrapWidth >= 0) {
    // Takes off the inset and one pixel on each side: a wrap width of 200 with an inset of 3
    // leaves 192. Draw must use the same formula, or the lines would break elsewhere than
    // measured.
    const int32_t width = m_WrapWidth - 2 * inset - 2;
    const int32_t w = font->GetWrappedTextWidth(shown, width, inset, m_Justification, 0, 0, m_Justification, 0, 0);
    const int32_t h = font->GetWrappedTextHeight(shown, width, inset, m_Justification, 0, 0, m_Justification, 0, 0);
    SetSize(w + 2 * inset + 2, h + 2 * inset + 2);
  } else if (shown.IsNotEmpty() && shown.FindChar('\n') >= 0) {
    if (!m_MultiLine) Invalidate();  // drawn as lines from now on
    m_MultiLine = true;
    m_Lines.clear();
    // Empty lines in the middle are kept, but a final line feed adds none: "a\n\nb" gives "a", ""
    // and "b", while "a\n" gives only "a".
    for (int32_t start = 0, length = shown.GetLength(); start < length;) {
      int32_t end = shown.FindChar('\n', start);
      if (end < 0) end = length;
      m_Lines.push_back(shown.Mid(start, end - start));
      start = end + 1;
    }
    // The unsigned measure is capped at half the range so that adding the insets cannot overflow.
    const int32_t w = int32_t(std::min<uint32_t>(font->GetMultiLineTextWidth(shown), INT32_MAX / 2));
    SetSize(w + 2 * inset + 2, font->GetMultiLineTextHeight(shown, 2 * (font->GetAscent() / 5)) + 2 * inset + 2);
  } else {
    if (m_MultiLine) Invalidate();
    m_MultiLine = false;
    m_Lines.clear();
    const uint32_t measured = shown.IsEmpty() ? font->GetTextWidth("XXX", -1) : font->GetTextWidth(shown, -1);
    const int32_t w = int32_t(std::min<uint32_t>(measured, INT32_MAX / 2)) + 2 * inset;
    // Grows only: a label 80 wide stays 80 when its next text needs 50.
    if (GetWidth() < w) SetSize(w, font->GetLineHeight() + 2 * inset + 2);
  }
  if (m_HeightLimit >= 0 && m_HeightLimit < GetHeight()) SetHeight(m_HeightLimit);
}

void CJStaticText::SetFont(CFont* font) {
  CJWindow::SetFont(font);
  // Clears the old width, since the single-line layout would otherwise keep it for a smaller font.
  SetSize(0, 0);
  SetText(GetText());
}

void CJStaticText::Draw(COffsetClippedProxyFrame* target) {
  CFont* font = GetFont();
  if (target && font) {
    const int32_t inset = GetInset();
    if (m_WrapWidth < 0) {
      // The anchor the text is justified around: with a width of 100 and an inset of 3 it is 3, 50
      // or 96 for left, centre and right.
      const int32_t x = m_Justification == 1 ? GetWidth() / 2 : m_Justification == 2 ? GetWidth() - inset - 1 : inset;
      if (m_MultiLine) {
        // The font's multi-line drawing, from the lines split at the layout.
        int32_t y = inset + 1;
        for (const CTextString& line : m_Lines) {
          font->DrawText(target, x, y, line, m_Justification, 0);
          y += font->GetLineHeight() + inset;
        }
      } else {
        DrawCaptionText(target, x, inset + 1, m_Justification);
      }
    } else {
      font->DrawWrappedText(target, inset, inset + 1, GetTextString(), m_WrapWidth - 2 * inset - 2, inset,
                            m_Justification, 0, 0, m_Justification, 0, 0);
    }
  }
  CJWindow::Draw(target);
}

CSequence* CJStaticText::GetCursor(const CPoint& point) {
  if (IsEnabledInTree() && m_FingerCursor) return GetCursorTableEntry(kCursorFinger);
  return CJWindow::GetCursor(point);
}

bool CJStaticText::IsTextCutOff() {
  CFont* font = GetFont();
  // Compared in 64 bits so that a large unsigned text width does not turn negative.
  return font && !m_MultiLine && m_WrapWidth < 0 && int64_t(GetWidth()) < int64_t(font->GetTextWidth(GetTextString(), -1));
}

bool CJStaticText::OnHover(const CPoint& point) {
  const bool cutOff = IsTextCutOff();
  // Only the window's own text: shown as it is, without a copy.
  CTextString combined;
  const char* tooltip = cutOff ? GetText() : "";
  if (m_ExtraTooltip.IsNotEmpty()) {
    combined = tooltip;
    if (combined.IsNotEmpty()) combined += '\n';
    combined += m_ExtraTooltip;
    tooltip = combined.GetText();
  }
  if (!*tooltip) {
    CJWindow::OnHover(point);
    return false;
  }
  int32_t x = -1, y = 0;
  if (cutOff || m_TooltipPlacement == 1) {
    const CRect& a = GetAbsoluteRect();
    const int32_t inset = GetInset();
    CFont* font = GetFont();
    const int64_t width = font ? int64_t(font->GetMultiLineTextWidth(tooltip)) : 0;
    int64_t left = int64_t(a.left) + inset;
    // Centres the tooltip on the label: edges at 100 and 300 with a text 80 wide give 160.
    if (m_Justification == 1) left = (int64_t(a.left) + a.right) / 2 - width / 2;
    else if (m_Justification == 2) left = std::max<int64_t>(a.left, int64_t(a.right) - inset - width - 1);
    x = int32_t(std::clamp<int64_t>(left, INT32_MIN, INT32_MAX));
    y = int32_t(std::clamp<int64_t>(int64_t(a.top) + inset + 1, INT32_MIN, INT32_MAX));
  }
  ShowTooltip(m_TooltipRequest, tooltip, x, y);
  return true;
}

}  // namespace ql
