// CDamageRegion: the screen's record of what must be drawn again, a few
// rectangles that cover every area a change touched. Two areas are joined
// when their joined rectangle costs no more to draw than the two apart, a
// drawing pass counted as kPassCost pixels beyond its own (the tree walked and
// every call clipped again); past the capacity the two that grow least when
// joined are.
// The rectangles may overlap: drawing each one whole (background, windows,
// pointer) gives the same pixels however often a pixel is covered.
#pragma once

#include <cstdint>

#include "image/FrameInterface.h"

namespace ql {

class CDamageRegion {
 public:
  static constexpr int32_t kCapacity = 24;
  static constexpr int64_t kPassCost = 4096;

  // Empty rectangles add nothing; everything is kept inside the bounds.
  void SetBounds(const CRect& bounds) { m_Bounds = bounds; }
  // What a pass counts as when joining (0: join only what overlaps enough).
  void SetPassCost(int64_t pixels) { m_PassCost = pixels < 0 ? 0 : pixels; }
  const CRect& GetBounds() const { return m_Bounds; }
  void Add(const CRect& rect);
  void AddAll() { Add(m_Bounds); }
  void Clear() { m_Count = 0; }
  bool IsEmpty() const { return m_Count == 0; }
  int32_t GetCount() const { return m_Count; }
  const CRect& Get(int32_t index) const { return m_Rects[index]; }
  bool Intersects(const CRect& rect) const;
  // The pixels covered (overlaps counted once per rectangle).
  int64_t GetArea() const;

 private:
  void Remove(int32_t index);

  CRect m_Bounds{};
  int64_t m_PassCost = kPassCost;
  CRect m_Rects[kCapacity];
  int32_t m_Count = 0;
};

}  // namespace ql
