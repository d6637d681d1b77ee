// The screen's kept pictures of windows' looks (see StatePictures.h).
#include "gui/StatePictures.h"

#include <algorithm>

#include "blit/NormalBlitType.h"
#include "image/DirtyRectFrame.h"
#include "image/Frame.h"

namespace ql {

namespace {
// Pixels copied as they are, whatever alpha the shared "Normal" has.
CBlitType& PictureCopyType() {
  static CNormalBlitType type;
  return type;
}

bool Inside(const CRect& inner, const CRect& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}
}  // namespace

CStatePictures::~CStatePictures() {
  for (CPicture& p : m_Pictures) delete p.pixels;
}

void CStatePictures::NoteChange(const void* owner, const CRect& area, int32_t from, int32_t to) {
  if (IsEmptyRect(area)) return;
  // Other windows' looks kept over the area change with it.
  for (CPicture& p : m_Pictures)
    if (p.valid && (p.owner != owner || !SameRect(p.area, area)) && RectsIntersect(p.area, area)) p.valid = false;
  for (int32_t i = 0; i < m_ChangeCount; ++i) {
    CChange& c = m_Changes[i];
    if (c.owner == owner && SameRect(c.area, area)) {
      // Turned again in the same frame: from the first look to the last.
      c.to = to;
      c.usable = c.usable && c.from != to;
      return;
    }
    if (RectsIntersect(c.area, area)) c.usable = false;
  }
  if (m_ChangeCount == kChanges) {
    m_Overflow = true;
    return;
  }
  m_Changes[m_ChangeCount++] = CChange{owner, area, from, to, from != to, false};
}

void CStatePictures::NoteOtherChange(const CRect& rect) {
  if (IsEmptyRect(rect)) return;
  for (CPicture& p : m_Pictures)
    if (p.valid && RectsIntersect(p.area, rect)) p.valid = false;
  for (int32_t i = 0; i < m_ChangeCount; ++i)
    if (RectsIntersect(m_Changes[i].area, rect)) m_Changes[i].usable = false;
}

void CStatePictures::Forget() {
  for (CPicture& p : m_Pictures) p.valid = false;
  for (int32_t i = 0; i < m_ChangeCount; ++i) m_Changes[i].usable = false;
}

void CStatePictures::ForgetOwner(const void* owner) {
  for (CPicture& p : m_Pictures)
    if (p.owner == owner) p = CPicture{nullptr, 0, CRect{}, p.pixels, false, 0};
  for (int32_t i = 0; i < m_ChangeCount; ++i)
    if (m_Changes[i].owner == owner) m_Changes[i].usable = false;
}

CStatePictures::CPicture* CStatePictures::Find(const void* owner, int32_t look, const CRect& area) {
  for (CPicture& p : m_Pictures)
    if (p.valid && p.owner == owner && p.look == look && SameRect(p.area, area)) return &p;
  return nullptr;
}

void CStatePictures::Keep(CDirtyRectFrame* surface, const void* owner, int32_t look, const CRect& area) {
  if (Find(owner, look, area)) return;  // the same pixels are kept already
  // The owner's picture of that look, else a free one, else the longest unused.
  CPicture* slot = nullptr;
  for (CPicture& p : m_Pictures)
    if (!slot && p.owner == owner && p.look == look) slot = &p;
  for (CPicture& p : m_Pictures)
    if (!slot && !p.valid) slot = &p;
  if (!slot) {
    slot = &m_Pictures[0];
    for (CPicture& p : m_Pictures)
      if (p.used < slot->used) slot = &p;
  }
  const int32_t w = area.right - area.left, h = area.bottom - area.top;
  if (!slot->pixels) slot->pixels = new CFrame;
  CFrame* f = slot->pixels;
  if (f->Width() < w || f->Height() < h || f->BitsPerPixel() != surface->BitsPerPixel())
    f->Create(std::max(w, f->Width()), std::max(h, f->Height()), surface->BitsPerPixel());
  CRect from = area, to{0, 0, w, h};
  slot->valid = f->Pixels() && f->Blit(surface, &from, &to, PictureCopyType()) && SameRect(from, area);
  slot->owner = owner;
  slot->look = look;
  slot->area = area;
  slot->used = ++m_Clock;
}

void CStatePictures::BeginFrame(CDirtyRectFrame* surface, const CDamageRegion& drawn) {
  if (m_Overflow) Forget();
  CRect bounds;
  surface->GetBounds(&bounds);
  for (int32_t i = 0; i < m_ChangeCount; ++i) {
    CChange& c = m_Changes[i];
    if (!c.usable || !Inside(c.area, bounds)) {
      c.usable = false;
      continue;
    }
    // Another change drawn across the area's edge: its pixels there are not
    // one look's alone.
    for (int32_t k = 0; k < drawn.GetCount() && c.usable; ++k)
      if (RectsIntersect(drawn.Get(k), c.area) && !Inside(drawn.Get(k), c.area)) c.usable = false;
    if (!c.usable) continue;
    Keep(surface, c.owner, c.from, c.area);
    if (CPicture* p = Find(c.owner, c.to, c.area)) {
      const CRect& a = c.area;
      CRect from{0, 0, a.right - a.left, a.bottom - a.top}, to = a;
      c.putBack = surface->Blit(p->pixels, &from, &to, PictureCopyType()) && SameRect(to, a);
      p->used = ++m_Clock;
      if (c.putBack) ++m_PutBack;
    }
  }
}

bool CStatePictures::IsPutBack(const CRect& drawnArea) const {
  for (int32_t i = 0; i < m_ChangeCount; ++i)
    if (m_Changes[i].putBack && Inside(drawnArea, m_Changes[i].area)) return true;
  return false;
}

void CStatePictures::EndFrame(CDirtyRectFrame* surface) {
  for (int32_t i = 0; i < m_ChangeCount; ++i) {
    const CChange& c = m_Changes[i];
    if (c.usable && !c.putBack) Keep(surface, c.owner, c.to, c.area);
  }
  m_ChangeCount = 0;
  m_Overflow = false;
}

}  // namespace ql
