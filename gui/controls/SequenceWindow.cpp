// The sequence window (see the header).
#include "gui/controls/SequenceWindow.h"

#include <cmath>

#include "blit/BlitType.h"
#include "blit/TransparentMaskBlitType.h"
#include "image/Frame.h"
#include "image/ProxyFrame.h"
#include "image/Sequence.h"

namespace ql {

CJSequenceWindow::CJSequenceWindow(CJWindow* themeSource, CSequence* sequence, const char* text)
    : CJWindow(themeSource, text), m_Sequence(sequence) {
  SetEnabled(false);
  if (!sequence) return;
  m_Rate = sequence->GetFramesPerSecond();
  CRect bounds;
  sequence->GetBounds(&bounds);
  SetSize(bounds.right, bounds.bottom);
}

int64_t CJSequenceWindow::GetFrameIndex() const {
  const double rounded = std::nearbyint(double(m_Position));
  if (!(rounded > -9.0e18 && rounded < 9.0e18)) return -1;
  return int64_t(rounded);
}

void CJSequenceWindow::SetPosition(float position) {
  const int64_t before = GetFrameIndex();
  m_Position = position;
  if (GetFrameIndex() != before) Invalidate();
}

void CJSequenceWindow::Update(float seconds) {
  const int64_t before = GetFrameIndex();
  const uint32_t count = m_Sequence ? m_Sequence->GetFrameCount() : 0;
  // Without frames the position stays where it is.
  if (count > 0) {
    float position = m_Position + seconds * m_Rate;
    if (!std::isfinite(position)) position = 0.0f;
    const float n = float(count);
    // Many lengths at once: the remainder, as the subtractions would leave it.
    if (position >= 2.0f * n) position = std::fmod(position, n);
    while (std::nearbyint(position) >= n) position -= n;
    m_Position = position;
  }
  if (GetFrameIndex() != before) Invalidate();  // the next frame of the sequence shows
  // The window still goes when it was asked to close.
  if (IsClosingLater()) Close();
}

void CJSequenceWindow::Draw(COffsetClippedProxyFrame* target) {
  if (!target || !m_Sequence) return;
  const int64_t index = GetFrameIndex();
  if (index < 0 || index > int64_t(UINT32_MAX)) return;
  CFrame* frame = m_Sequence->GetFrame(uint32_t(index));
  // A sequence without a blit type of its own draws with "Transparent Mask".
  CBlitType* type = m_Sequence->GetBlitType();
  if (frame) target->BlitFrameAt(frame, 0, 0, type ? *type : g_TransparentMaskBlitType);
}

bool CJSequenceWindow::OnHover(const CPoint& point) {
  if (m_Tooltip.IsEmpty()) return CJWindow::OnHover(point);
  ShowTooltip(1, m_Tooltip.GetText(), -1, 0);
  return true;
}

}  // namespace ql
