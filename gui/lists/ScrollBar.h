// CJScrollBar: a vertical or horizontal bar of two arrows, a track and a thumb
// over a floating-point position between a minimum and a maximum, with line
// and page steps, auto-repeat, thumb dragging and the wheel; it may drive the
// scroll position of a target window. Also the toolkit-wide bar scale and the
// truncation every float-to-pixel step of the lists goes through.
#pragma once

#include <cstdint>

#include "gui/JWindow.h"

namespace ql {

// Truncates toward zero, saturating to the int32 range; NaN gives 0.
int32_t TruncateToInt32(double value);

// The bar's thickness is 15 x the scale, truncated.
void SetSizeScale(float scale);
float GetSizeScale();

class CJScrollBar : public CJWindow {
 public:
  enum EPart : int32_t { PartNone = 0, PartThumb = 1, PartFirstArrow = 2, PartSecondArrow = 3, PartPageDown = 4,
                         PartPageUp = 5 };

  // orientation 1 vertical, 0 horizontal.
  CJScrollBar(CJWindow* themeSource, int32_t orientation);

  static int32_t GetThickness();

  void SetRange(float minimum, float maximum);
  void SetPosition(float value, bool silent);
  float GetPosition() const { return m_Position; }
  float GetMinimum() const { return m_Minimum; }
  float GetMaximum() const { return m_Maximum; }
  void SetLineStep(float step) { m_LineStep = step; }
  void SetPageStep(float step) { m_PageStep = step; }
  float GetLineStep() const { return m_LineStep; }
  float GetPageStep() const { return m_PageStep; }
  float GetScale() const { return m_Scale; }
  bool IsVertical() const { return m_Orientation == 1; }
  int32_t GetPressedPart() const { return m_Pressed; }
  void SetTarget(CJWindow* target) { m_Target = target; }
  CJWindow* GetTarget() const { return m_Target; }
  void SetAutoHide(bool on) { m_AutoHide = on; }

  const CRect& GetTrackRect() const { return m_Track; }
  const CRect& GetFirstArrowRect() const { return m_FirstArrow; }
  const CRect& GetSecondArrowRect() const { return m_SecondArrow; }
  const CRect& GetThumbRect() const { return m_Thumb; }
  // The part under a point in the bar's own coordinates (PartNone outside the track and arrows).
  int32_t PartAt(const CPoint& point) const;

  void SyncWithTarget(CJWindow* target);
  // Trims rect (coordinates whose origin is the absolute point origin) so that
  // it does not cover the bar; true when it was trimmed.
  bool ClipOutScrollBar(CRect* rect, const CPoint& origin) const;

  virtual void DrawTrack(CFrameInterface* target, const CRect& rect, const CColor* unused1, const CColor* unused2,
                         int32_t style);
  virtual void DrawFirstArrow(CFrameInterface* target, const CRect& rect, const CTextString& glyph, int32_t style);
  virtual void DrawSecondArrow(CFrameInterface* target, const CRect& rect, const CTextString& glyph, int32_t style);
  virtual void DrawThumb(CFrameInterface* target, const CRect& rect);
  virtual void Layout();
  // Damages the thumb's old and new places when it moved.
  virtual void LayoutThumb();

  void Draw(COffsetClippedProxyFrame* target) override;
  bool MouseDown(int32_t button, const CPoint& point) override;
  bool MouseUp(int32_t button, const CPoint& point) override;
  bool MouseMove(const CPoint& point, const CPoint& delta, CSequence** cursor) override;
  bool Wheel(int32_t steps, const CPoint& point) override;
  void SetRect(const CRect& rect) override;
  void SetSize(int32_t width, int32_t height) override;
  CSequence* GetCursor(const CPoint& point) override;

 protected:
  void DrawButtonFace(CFrameInterface* target, const CRect& rect, bool offset, const CTextString* text,
                      int32_t style);
  void LayoutThumbOnly();
  // The thumb's face is an opaque texture copied over all of its rectangle on
  // this target: the track beneath it never shows.
  bool ThumbFaceCoversItsRect(CFrameInterface* target);
  // A thumb rectangle (the bar's own coordinates) as damage, inside the visible rect.
  void DamageThumbPlace(const CRect& thumb);

 private:
  CRect m_Track, m_FirstArrow, m_SecondArrow, m_Thumb;
  int32_t m_Orientation;
  float m_Minimum = 0.0f, m_Maximum = 1000.0f, m_Position = 0.0f, m_LineStep = 1.0f, m_PageStep = 10.0f;
  float m_Scale = 0.0f;
  int32_t m_Pressed = PartNone;
  CJWindow* m_Target = nullptr;  // not owned
  bool m_AutoHide = false;
  bool m_Docking = false;
};

}  // namespace ql
