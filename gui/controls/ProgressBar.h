// CJProgressBar, a value between a minimum and a maximum shown as a filled,
// sunken bar with an optional label made from a format ("%g" and "%d" take
// the value, then the maximum).
#pragma once

#include <cstdint>

#include "core/TextString.h"
#include "gui/JWindow.h"

namespace ql {

class CJProgressBar : public CJWindow {
 public:
  CJProgressBar(CJWindow* themeSource, float maximum);

  void Draw(COffsetClippedProxyFrame* target) override;
  void SetTextInt(int32_t value) override { SetValue(float(value)); }

  virtual void SetValue(float value);
  // Truncated toward zero (saturated; not a number gives 0).
  virtual int32_t GetValueInt() const;
  virtual float GetValue() const { return m_Value; }

  // Takes effect at the next SetValue.
  void SetLabelFormat(const CTextString& format) { m_LabelFormat = format; }
  void SetMinimum(float minimum) { m_Minimum = minimum; }
  void SetMaximum(float maximum) { m_Maximum = maximum; }
  float GetMinimum() const { return m_Minimum; }
  float GetMaximum() const { return m_Maximum; }
  // 0 when the range is empty or the value is not a number.
  float GetFraction() const { return m_Fraction; }
  // Pixels of fill for an inner width: the fraction's share, within 0 and the width.
  int32_t GetFillWidth(int32_t innerWidth) const;

 private:
  CTextString m_LabelFormat;
  float m_Value = 0.0f;
  float m_Fraction = 0.0f;
  float m_Minimum = 0.0f;
  float m_Maximum = 0.0f;
};

}  // namespace ql
