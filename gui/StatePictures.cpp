// The screen's kept pictures of windows' looks (see StatePictures.h).
#include "gui/StatePictures.h"

#include <algorithm>

#include "image/DirtyRectFrame.h"
#include "image/Frame.h"

namespace ql {

CStatePictures::~CStatePictures() {
  for (CPicture& p : m_Pictures) delete p.pixels;
}

void CStatePictures::NoteChange(const void* owner, const CRect& area, int32_t from, int32_t to) {
  if (IsEmptyRect(area)) return;
  // Other windows' looks kept over the area change with it; the owner's own
  // stay what they are (each the owner in one look, over its area).
  for (CPicture& p : m_Pictures)
    if (p.valid && p.owner != owner && RectsIntersect(p.area, area)) p.valid = false;
  CBatch& b = m_Next;
  bool usable = from != to;
  for (int32_t i = 0; i < b.changeCount; ++i) {
    CChange& c = b.changes[i];
    if (c.owner == owner && SameRect(c.area, area)) {
      // Turned again before a frame: from the first look to the last.
      c.to = to;
      c.usable = c.usable && c.from != to;
      return;
    }
    // Two changes over one place, or two turns of one window over other
    // areas: the pixels the frame starts from are neither's `from` alone.
    if (c.owner == owner || RectsIntersect(c.area, area)) c.usable = usable = false;
  }
  if (b.changeCount == kChanges) {
    b.overflow = true;
    return;
  }
  b.changes[b.changeCount++] = CChange{owner, area, from, to, usable, false};
}

void CStatePictures::NoteOtherChange(const CRect& rect) {
  if (IsEmptyRect(rect)) return;
  for (CPicture& p : m_Pictures)
    if (p.valid && RectsIntersect(p.area, rect)) p.valid = false;
  // A change while the frame draws: what it keeps there would be stale.
  for (int32_t i = 0; i < m_Frame.changeCount; ++i)
    if (RectsIntersect(m_Frame.changes[i].area, rect)) m_Frame.changes[i].usable = false;
  if (m_Next.otherCount == kOthers) m_Next.overflow = true;
  else m_Next.others[m_Next.otherCount++] = rect;
}

void CStatePictures::Forget() {
  for (CPicture& p : m_Pictures) p.valid = false;
  for (int32_t i = 0; i < m_Frame.changeCount; ++i) m_Frame.changes[i].usable = false;
  m_Next.overflow = true;
}

void CStatePictures::ForgetOwner(const void* owner) {
  for (CPicture& p : m_Pictures)
    if (p.owner == owner) p = CPicture{nullptr, 0, CRect{}, p.pixels, false, 0};
  for (CBatch* b : {&m_Next, &m_Frame})
    for (int32_t i = 0; i < b->changeCount; ++i)
      if (b->changes[i].owner == owner) b->changes[i].usable = false;
}

void CStatePictures::TakeFrame() {
  // Only what was noted is moved: most frames note nothing.
  m_Frame.changeCount = m_Next.changeCount;
  m_Frame.otherCount = m_Next.otherCount;
  m_Frame.overflow = m_Next.overflow;
  std::copy(m_Next.changes, m_Next.changes + m_Next.changeCount, m_Frame.changes);
  std::copy(m_Next.others, m_Next.others + m_Next.otherCount, m_Frame.others);
  m_Next.changeCount = m_Next.otherCount = 0;
  m_Next.overflow = false;
}

CStatePictures::CPicture* CStatePictures::Find(const void* owner, int32_t look, const CRect& area) {
  for (CPicture& p : m_Pictures)
    if (p.valid && p.owner == owner && p.look == look && SameRect(p.area, area)) return &p;
  return nullptr;
}

void CStatePictures::Keep(CDirtyRectFrame* surface, const void* owner, int32_t look, const CRect& area) {
  if (Find(owner, look, area)) return;  // the same pixels are kept already
  // A free picture (the owner's of that look and area first), else the longest unused.
  CPicture* slot = nullptr;
  for (CPicture& p : m_Pictures)
    if (!slot && !p.valid && p.owner == owner && p.look == look && SameRect(p.area, area)) slot = &p;
  for (CPicture& p : m_Pictures)
    if (!slot && !p.valid) slot = &p;
  if (!slot) {
    slot = &m_Pictures[0];
    for (CPicture& p : m_Pictures)
      if (p.used < slot->used) slot = &p;
  }
  if (!slot->pixels) slot->pixels = new CFrame;
  slot->valid = KeepArea(slot->pixels, surface, area);
  slot->owner = owner;
  slot->look = look;
  slot->area = area;
  slot->used = ++m_Clock;
}

void CStatePictures::BeginFrame(CDirtyRectFrame* surface, const CDamageRegion& drawn) {
  CBatch& b = m_Frame;
  CRect bounds;
  surface->GetBounds(&bounds);
  for (int32_t i = 0; i < b.changeCount; ++i) {
    CChange& c = b.changes[i];
    c.usable = c.usable && !b.overflow && RectContains(bounds, c.area);
    // Another change over the area, or one drawn across its edge: its pixels
    // there are not one look's alone.
    for (int32_t k = 0; k < b.otherCount && c.usable; ++k)
      if (RectsIntersect(b.others[k], c.area)) c.usable = false;
    for (int32_t k = 0; k < drawn.GetCount() && c.usable; ++k)
      if (RectsIntersect(drawn.Get(k), c.area) && !RectContains(c.area, drawn.Get(k))) c.usable = false;
    if (!c.usable) continue;
    Keep(surface, c.owner, c.from, c.area);
    if (CPicture* p = Find(c.owner, c.to, c.area)) {
      c.putBack = PutAreaBack(surface, p->pixels, c.area);
      p->used = ++m_Clock;
      if (c.putBack) ++m_PutBack;
    }
  }
}

bool CStatePictures::IsPutBack(const CRect& drawnArea) const {
  for (int32_t i = 0; i < m_Frame.changeCount; ++i)
    if (m_Frame.changes[i].putBack && RectContains(m_Frame.changes[i].area, drawnArea)) return true;
  return false;
}

void CStatePictures::EndFrame(CDirtyRectFrame* surface) {
  for (int32_t i = 0; i < m_Frame.changeCount; ++i) {
    const CChange& c = m_Frame.changes[i];
    if (c.usable && !c.putBack) Keep(surface, c.owner, c.to, c.area);
  }
  m_Frame.changeCount = m_Frame.otherCount = 0;
  m_Frame.overflow = false;
}

}  // namespace ql
