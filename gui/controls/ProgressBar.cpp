// The progress bar and its label placeholders (see the header).
#include "gui/controls/ProgressBar.h"

#include <cmath>
#include <cstring>

#include "gui/Bevel.h"
#include "image/ProxyFrame.h"
#include "text/Font.h"

namespace ql {

namespace {

// Turns a value and its range into a fraction, a label and a fill width for a sunken bar. SetValue
// does the computing: it stores the fraction that Draw later fills by and rebuilds the label from
// the format. The integer conversions go through SaturatedInt, because casting a double that is
// not a number or out of range is undefined in C++.
int32_t SaturatedInt(double value) {
  if (std::isnan(value)) return 0;
  if (value <= double(INT32_MIN)) return INT32_MIN;
  if (value >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(value);
}

}  // namespace

CJProgressBar::CJProgressBar(CJWindow* themeSource, float maximum) : CJWindow(themeSource, "~CJProgressBar") {
  m_Maximum = maximum;
  if (CFont* font = GetFont()) {
    // With an ascent of 14 the unit is 2, so the height is one line plus 10; Draw takes 5 off the
    // top and the bottom, which leaves the bar one line high.
    const int32_t unit = font->GetAscent() / 5;
    SetSize(int32_t(font->GetTextWidth("XXXXXXXXXXXX", -1)) + 4 * unit + 2, font->GetLineHeight() + 4 * unit + 2);
  }
  SetValue(m_Minimum);
}

void CJProgressBar::SetValue(float value) {
  m_Value = value;
  const float range = m_Maximum - m_Minimum;
  // Not clamped: 150 in a range of 0 to 100 gives 1.5, and GetFillWidth limits the pixels.
  float fraction = range != 0.0f ? (value - m_Minimum) / range : 0.0f;
  if (std::isnan(fraction)) fraction = 0.0f;
  ChangeLook(m_Fraction, fraction);  // the label, a text, invalidates itself
  if (m_LabelFormat.IsEmpty()) return;
  // The string placeholder rules: each fill first turns one "%%" into "%";
  // the value goes into "%f" (else "%g") or "%d" (else "%u", else "%i").
  CTextString label(m_LabelFormat);
  if (label.FindText("%g") >= 0) {
    label.ReplaceFloatPlaceholder(value);
    if (label.FindText("%g") >= 0) label.ReplaceFloatPlaceholder(m_Maximum);
  }
  if (label.FindText("%d") >= 0) {
    // The label rounds while GetValueInt truncates: 2.6 shows as 3 here but reads as 2 there.
    label.ReplaceIntPlaceholder(SaturatedInt(std::nearbyint(double(value))));
    if (label.FindText("%d") >= 0) label.ReplaceIntPlaceholder(SaturatedInt(std::nearbyint(double(m_Maximum))));
  }
  SetText(label.GetText());
}

int32_t CJProgressBar::GetValueInt() const { return SaturatedInt(std::trunc(double(m_Value))); }

int32_t CJProgressBar::GetFillWidth(int32_t innerWidth) const {
  if (innerWidth <= 0) return 0;
  const float fill = float(innerWidth) * m_Fraction;
  // Written as a negation so that a fraction that is not a number also gives 0.
  if (!(fill > 0.0f)) return 0;
  if (fill >= float(innerWidth)) return innerWidth;
  return int32_t(fill);
}

void CJProgressBar::Draw(COffsetClippedProxyFrame* target) {
  CFont* font = GetFont();
  if (!target || !font) return;
  const int32_t w = GetWidth(), h = GetHeight();
  const int32_t t = 2 * (font->GetAscent() / 5) + 1;
  const int32_t fill = GetFillWidth(w - 2);
  if (fill > 0) target->FillRect(CRect{1, t + 1, 1 + fill, h - t - 1}, GetSelectColor());
  DrawBevel(font, target, CRect{0, t, w, h - t}, nullptr, nullptr, BevelSunken, kBevelAllSides, false);
  if (GetTextString().IsNotEmpty())
    font->DrawText(target, w / 2, (h - font->GetLineHeight()) / 2, GetTextString(), JustifyCenter, 0);
}

}  // namespace ql
