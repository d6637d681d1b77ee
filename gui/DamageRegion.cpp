// The damage region (see the header).
#include "gui/DamageRegion.h"

namespace ql {

namespace {
int64_t Area(const CRect& r) { return int64_t(r.right - r.left) * (r.bottom - r.top); }
}  // namespace

void CDamageRegion::Remove(int32_t index) {
  m_Rects[index] = m_Rects[--m_Count];
}

void CDamageRegion::Add(const CRect& rect) {
  CRect r = rect;
  if (!ClipRectToBounds(m_Bounds, &r) || r.left >= r.right || r.top >= r.bottom) return;
  for (;;) {
    bool joined = false;
    for (int32_t i = 0; i < m_Count; ++i) {
      const CRect& e = m_Rects[i];
      if (RectContains(e, r)) return;
      // Joined when the joined rectangle costs no more than the two drawn apart
      // (always when r holds e).
      if (Area(UnionRect(e, r)) <= Area(e) + Area(r) + m_PassCost) {
        r = UnionRect(e, r);
        Remove(i);
        joined = true;
        break;
      }
    }
    if (!joined) break;  // the joined rectangle may now join another: look again
  }
  if (m_Count < kCapacity) {
    m_Rects[m_Count++] = r;
    return;
  }
  // Full: join it with the one that grows least.
  int32_t best = 0;
  int64_t bestGrowth = INT64_MAX;
  for (int32_t i = 0; i < m_Count; ++i) {
    const int64_t growth = Area(UnionRect(m_Rects[i], r)) - Area(m_Rects[i]);
    if (growth < bestGrowth) best = i, bestGrowth = growth;
  }
  const CRect joined = UnionRect(m_Rects[best], r);
  Remove(best);
  Add(joined);
}

bool CDamageRegion::Intersects(const CRect& rect) const {
  for (int32_t i = 0; i < m_Count; ++i)
    if (RectsIntersect(m_Rects[i], rect)) return true;
  return false;
}

int64_t CDamageRegion::GetArea() const {
  int64_t area = 0;
  for (int32_t i = 0; i < m_Count; ++i) area += Area(m_Rects[i]);
  return area;
}

}  // namespace ql
