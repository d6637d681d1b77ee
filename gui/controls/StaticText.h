// CJStaticText, a label that sizes itself to its text: one line (never
// shrinking), several lines split at line feeds, or word-wrapped to a width;
// its theme's painter; a tooltip with the whole text when the label cuts it off.
#pragma once

#include <cstdint>
#include <vector>

#include "core/TextString.h"
#include "gui/JWindow.h"

namespace ql {

class CSkinStaticTextPainter;

class CJStaticText : public CJWindow {
 public:
  CJStaticText(CJWindow* themeSource, const char* text);
  ~CJStaticText() override;  // deletes the painter

  void Draw(COffsetClippedProxyFrame* target) override;
  // Stores a changed text, then lays the window out again (see the class comment).
  void SetText(const char* text) override;
  // The font, the size set to 0 x 0, and the current text laid out again.
  void SetFont(CFont* font) override;
  CSequence* GetCursor(const CPoint& point) override;
  bool OnHover(const CPoint& point) override;

  virtual void SetJustification(int32_t justification) { ChangeLook(m_Justification, justification); }
  // The window's own text and font setters, without the layout.
  virtual void SetTextPlain(const char* text) { CJWindow::SetText(text); }
  virtual void SetFontPlain(CFont* font) { CJWindow::SetFont(font); }

  // -1: no wrapping / no limit.
  void SetWrapWidth(int32_t width) { ChangeLook(m_WrapWidth, width); }
  void SetHeightLimit(int32_t height) { m_HeightLimit = height; }
  void SetAutoSize(bool on) { m_AutoSize = on; }
  void SetFingerCursor(bool on) { m_FingerCursor = on; }
  void SetExtraTooltip(const CTextString& text) { m_ExtraTooltip = text; }
  // 1: the tooltip goes over the text instead of at the pointer.
  void SetTooltipPlacement(int32_t placement) { m_TooltipPlacement = placement; }
  void SetTooltipRequest(int32_t request) { m_TooltipRequest = request; }

  int32_t GetJustification() const { return m_Justification; }
  bool IsMultiLine() const { return m_MultiLine; }
  CSkinStaticTextPainter* GetPainter() const { return m_Painter; }
  // Single-line, not wrapped, and narrower than its text.
  bool IsTextCutOff();
  // A value telling the text shown apart from the other texts it showed
  // last (never 0; a text seen again takes its value again): the look a
  // CLookTurn names.
  int32_t TextLook();

 private:
  CTextString m_ExtraTooltip;
  int32_t m_TooltipRequest = 1;
  int32_t m_TooltipPlacement = 0;
  bool m_MultiLine = false;
  bool m_AutoSize = true;
  int32_t m_WrapWidth = -1;
  int32_t m_HeightLimit = -1;
  int32_t m_Justification = 0;
  CSkinStaticTextPainter* m_Painter = nullptr;  // owned
  // The texts of the last looks (a hint line turning between a few), and
  // their values.
  struct CLookText {
    CTextString text;
    int32_t value = 0;
    uint32_t used = 0;
  };
  CLookText m_LookTexts[4];
  uint32_t m_LookClock = 0;
  bool m_FingerCursor = false;
  // A multi-line text split at its line feeds when it is laid out, so that
  // drawing makes no strings.
  std::vector<CTextString> m_Lines;
};

}  // namespace ql
