// Helpers shared by the header, the grid and the list box: a scope that
// narrows the clip of the drawing proxy and puts it back, the clip read in the
// proxy's own (window content) coordinates, and the smooth-scroll step.
#pragma once

#include <algorithm>
#include <cstdint>

#include "image/ProxyFrame.h"

namespace ql {

// One frame of a smooth scroll: more than jump away, to jump short of the
// target; more than step away, step closer; else the target.
inline int64_t StepTowards(int64_t current, int64_t target, int64_t step, int64_t jump) {
  const int64_t d = target > current ? target - current : current - target;
  if (d > jump) return target > current ? target - jump : target + jump;
  if (d > step) return target > current ? current + step : current - step;
  return target;
}

// The current clip in the proxy's coordinates, cut to the damaged area being
// drawn: what can change now (for skipping what lies outside it).
inline CRect GetProxyClip(COffsetClippedProxyFrame* target) {
  const CRect& c = target->GetClippedMember().GetClipRect();
  const int32_t ox = target->GetOffsetMember().GetOffsetX(), oy = target->GetOffsetMember().GetOffsetY();
  return OffsetRectSaturating(c, ox, oy);
}

// The clip as set, in the proxy's coordinates, whatever area is being drawn:
// what drawing that is cut must be cut to, so that a damaged area gets the
// pixels of a whole draw.
inline CRect GetProxyWholeClip(COffsetClippedProxyFrame* target) {
  const CRect c = target->GetClipState().unlimited;
  const int32_t ox = target->GetOffsetMember().GetOffsetX(), oy = target->GetOffsetMember().GetOffsetY();
  return OffsetRectSaturating(c, ox, oy);
}

// Narrows the clip to rect (proxy coordinates), kept inside the current clip;
// the clip from before comes back on every way out.
class CClipScope {
 public:
  CClipScope(COffsetClippedProxyFrame* target, const CRect& rect) : m_Target(target), m_Saved(target->GetClipState()) {
    const CRect now = GetProxyWholeClip(target);
    CRect r{std::max(rect.left, now.left), std::max(rect.top, now.top), std::min(rect.right, now.right),
            std::min(rect.bottom, now.bottom)};
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    target->SetClipRect(r);
  }
  ~CClipScope() { m_Target->SetClipState(m_Saved); }
  CClipScope(const CClipScope&) = delete;
  CClipScope& operator=(const CClipScope&) = delete;

 private:
  COffsetClippedProxyFrame* m_Target;
  COffsetClippedProxyFrame::CClipState m_Saved;
};

}  // namespace ql
