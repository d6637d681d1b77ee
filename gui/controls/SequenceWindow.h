// CJSequenceWindow, an animated sequence played by elapsed time: it takes no
// input, wraps its position at the sequence's end and shows an optional tooltip.
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "gui/JWindow.h"

namespace ql {

class CJSequenceWindow : public CJWindow {
 public:
  // The sequence is not owned; its bounds' right and bottom give the size.
  CJSequenceWindow(CJWindow* themeSource, CSequence* sequence, const char* text);

  // Advances by seconds x rate, wrapping; children are not updated.
  void Update(float seconds) override;
  // The frame at the rounded position at (0, 0); children are not drawn.
  void Draw(COffsetClippedProxyFrame* target) override;
  bool OnHover(const CPoint& point) override;

  void SetTooltip(const CTextString& text) { m_Tooltip = text; }
  void SetRate(float framesPerSecond) { m_Rate = framesPerSecond; }
  // Invalidates when another frame shows.
  void SetPosition(float position);
  float GetPosition() const { return m_Position; }
  float GetRate() const { return m_Rate; }
  CSequence* GetSequence() const { return m_Sequence; }
  // The frame index the position shows (rounded, halves to even).
  int64_t GetFrameIndex() const;

 private:
  CSequence* m_Sequence = nullptr;  // not owned
  float m_Position = 0.0f;
  float m_Rate = 0.0f;
  CTextString m_Tooltip;
};

}  // namespace ql
