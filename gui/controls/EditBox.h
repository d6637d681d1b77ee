// CJEditBox, the one-line text field: caret and selection, the editing keys,
// insert and overwrite (one mode for every box), character filters, a maximum
// length, an optional numeric range checked after each edit, the clipboard,
// and a caret that blinks on the platform clock.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "gui/JWindow.h"

namespace ql {

// Paste feeds at most this many characters when the box sets no maximum length.
inline constexpr int32_t kEditPasteLimit = 4096;

// The insert-mode flag every edit box shares (on at start).
bool IsEditInsertMode();
void SetEditInsertMode(bool on);

class CJEditBox : public CJWindow {
 public:
  CJEditBox(CJWindow* themeSource, const char* text);

  void Draw(COffsetClippedProxyFrame* target) override;
  // The scroll that keeps the caret in view and the caret's blink, each
  // frame (Draw only shows them).
  void Update(float seconds) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool OnDrag(const CPoint& point, const CPoint& delta, uint32_t buttons, CSequence** cursor) override;
  bool OnKey(uint8_t code) override;
  // Gaining focus selects the whole text.
  void SetFocus(bool focus) override;
  // perform false: only whether the operation applies.
  bool Cut(bool perform) override;
  bool Copy(bool perform) override;
  bool Paste(bool perform) override;
  bool Delete(bool perform) override;
  // Scroll 0, the text (null: empty), everything selected.
  void SetText(const char* text) override;
  CSequence* GetCursor(const CPoint& point) override;

  // Within the range (when one is set) or empty; otherwise the error sound and false.
  virtual bool Validate(const CTextString& text);

  void SetEditable(bool editable) { m_Editable = editable; }
  // mode 1: no selection; 2: the anchor stays; 0: 2 while a Shift key is down, else 1.
  void SetCaret(int32_t index, int32_t mode);
  // The caret index for x pixels right of the window's absolute left.
  int32_t HitTestCaret(int32_t x);
  // Scrolls so that the caret span [caretLeft, caretRight] shows in the client width.
  void AdjustScroll(int32_t caretLeft, int32_t caretRight, int32_t clientWidth, int32_t textWidth);
  // The caret as the last Update left it: whether Draw shows it (the blink).
  bool IsCaretShown() const { return m_CaretShown; }

  void SetDigitsOnly(bool on) { m_DigitsOnly = on; }
  void SetRejectedCharacters(const CTextString& set) { m_Rejected = set; }
  void SetMaxLength(uint8_t length) { m_MaxLength = length; }  // 0: none
  // Both 0: no range.
  void SetRange(float minimum, float maximum) {
    m_RangeMin = minimum;
    m_RangeMax = maximum;
  }
  void SetUpperCase(bool on) { m_UpperCase = on; }
  void SetClipboardEnabled(bool on) { m_ClipboardEnabled = on; }
  void SetBevelStyle(int32_t style) { ChangeLook(m_BevelStyle, style); }

  int32_t GetCaret() const { return m_Caret; }
  int32_t GetAnchor() const { return m_Anchor; }
  int32_t GetScroll() const { return m_Scroll; }
  void SetScroll(int32_t scroll) { ChangeLook(m_Scroll, scroll); }
  bool IsEditable() const { return m_Editable; }
  int32_t GetBevelStyle() const { return m_BevelStyle; }
  bool HasSelection() const { return m_Anchor != m_SelectionEnd; }
  int32_t GetSelectionStart() const { return m_Anchor < m_SelectionEnd ? m_Anchor : m_SelectionEnd; }
  int32_t GetSelectionEnd() const { return m_Anchor < m_SelectionEnd ? m_SelectionEnd : m_Anchor; }

 private:
  void SelectAll();
  // Caret, anchor and selection end to new values, invalidating on a change.
  void SetSelection(int32_t caret, int32_t anchor);
  // A printable character typed into the box; false when it is not taken.
  bool TypeCharacter(int32_t code, const CTextString& before);
  // Valid: NotifyParent (1); else the text from before the key again.
  void ValidateEdit(const CTextString& before);
  int32_t TextWidth(int32_t count);

  int32_t m_Caret = 0;
  int32_t m_Anchor = 0;
  int32_t m_SelectionEnd = 0;
  int32_t m_Scroll = 0;
  bool m_DigitsOnly = false;
  CTextString m_Rejected;
  uint8_t m_MaxLength = 0;
  float m_RangeMin = 0.0f;
  float m_RangeMax = 0.0f;
  bool m_UpperCase = false;
  bool m_ClipboardEnabled = true;
  bool m_Editable = true;
  int32_t m_BevelStyle = 0;
  bool m_PressPending = false;  // the capture asked for by a press places the caret
  bool m_CaretShown = false;    // the blink's phase as Update last found it
};

}  // namespace ql
