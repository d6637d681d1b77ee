// CJWindow's share of drawing only what changed (the rule at the top of
// JWindow.h): the area a window shows, the damage its changes give its screen,
// the cached areas the screen's draw walk skips by, and z-order changes.
#include <algorithm>

#include "gui/JWindow.h"
#include "gui/ScreenWindow.h"

namespace ql {

namespace {
uint32_t s_GeometrySerial = 1;
// The windows whose geometry changed since serial s_ChangedFrom (one below a
// window noted already is not noted: that one's subtree is refreshed whole);
// more than fit: unknown.
constexpr int kChangedMax = 8;
CJWindow* s_Changed[kChangedMax];
int s_ChangedCount = 0;
bool s_ChangedUnknown = false;
uint32_t s_ChangedFrom = 1;

CRect Intersection(const CRect& a, const CRect& b) {
  CRect r = a;
  if (IsEmptyRect(a) || IsEmptyRect(b) || !ClipRectToBounds(b, &r)) return CRect{};
  return r;
}
}  // namespace

uint32_t CJWindow::GetGeometrySerial() { return s_GeometrySerial; }

void CJWindow::NoteGeometryChange() {
  ++s_GeometrySerial;
  if (s_ChangedUnknown) return;
  for (const CJWindow* w = this; w; w = w->m_Parent)
    for (int i = 0; i < s_ChangedCount; ++i)
      if (s_Changed[i] == w) return;
  if (s_ChangedCount == kChangedMax) {
    s_ChangedUnknown = true;
    return;
  }
  s_Changed[s_ChangedCount++] = this;
}

void CJWindow::ForgetGeometryChange() {
  // Its parent noted the removal; a window below it that changed went with it.
  for (int i = 0; i < s_ChangedCount;) {
    if (s_Changed[i] == this) s_Changed[i] = s_Changed[--s_ChangedCount];
    else ++i;
  }
}

// The drawing pass draws a window (and reaches its children) when it is shown
// and its visible rect is not empty; an area outside that is never drawn.
static bool IsDrawn(const CJWindow* w) {
  const CRect& v = w->GetVisibleRect();
  return w->IsShown() && v.right > 0 && v.bottom > 0 && !IsEmptyRect(v);
}

CRect CJWindow::GetOwnReach() { return m_VisibleRect; }

CRect CJWindow::FocusFrameArea() const {
  // The parent draws it around the rect, one pixel out, in its own clip.
  if (!(m_TabStop || m_Outline) || !m_Parent) return CRect{};
  const CRect& a = m_AbsoluteRect;
  const CRect grown{SaturatingAdd(a.left, -1), SaturatingAdd(a.top, -1), SaturatingAdd(a.right, 1),
                    SaturatingAdd(a.bottom, 1)};
  return Intersection(grown, m_Parent->m_VisibleRect);
}

CRect CJWindow::ComputeSubtreeReach() {
  if (!IsDrawn(this)) return CRect{};
  CRect r = UnionRect(m_VisibleRect, GetOwnReach());
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next)
    if (IsDrawn(c)) r = UnionRect(r, c->ComputeSubtreeReach());
  return r;
}

CRect CJWindow::GetDrawnArea() {
  if (!IsDrawn(this)) return CRect{};
  return UnionRect(ComputeSubtreeReach(), FocusFrameArea());
}

void CJWindow::JoinDrawnArea() {
  if (!IsDrawn(this)) {
    m_DrawnArea = CRect{};
    return;
  }
  CRect r = UnionRect(m_VisibleRect, GetOwnReach());
  for (CJWindow* c = m_FirstChild; c; c = c->m_Next) r = UnionRect(r, c->m_DrawnArea);
  m_DrawnArea = UnionRect(r, FocusFrameArea());
}

void CJWindow::RefreshDrawnAreas() {
  if (IsDrawn(this))
    for (CJWindow* c = m_FirstChild; c; c = c->m_Next) c->RefreshDrawnAreas();
  JoinDrawnArea();
}

void CJWindow::RefreshDrawnAreasSince(CJWindow* root, uint32_t serial) {
  if (s_ChangedUnknown || serial != s_ChangedFrom) {
    root->RefreshDrawnAreas();
  } else {
    for (int i = 0; i < s_ChangedCount; ++i) {
      CJWindow* changed = s_Changed[i];
      if (changed->GetRoot() != root) continue;
      changed->RefreshDrawnAreas();
      for (CJWindow* p = changed->m_Parent; p; p = p->m_Parent) p->JoinDrawnArea();
    }
  }
  s_ChangedCount = 0;
  s_ChangedUnknown = false;
  s_ChangedFrom = s_GeometrySerial;
}

// The screen of a window whose every ancestor is shown; null otherwise.
static CScreenWindow* ShownScreen(CJWindow* w) {
  CJWindow* root = nullptr;
  for (CJWindow* p = w; p; p = p->GetParent()) {
    if (!p->IsShown()) return nullptr;
    root = p;
  }
  return root && root->IsScreen() ? static_cast<CScreenWindow*>(root) : nullptr;
}

void CJWindow::DamageArea(const CRect& area) {
  if (IsEmptyRect(area)) return;
  if (m_LookTurn) {
    m_LookTurn->m_Damaged = true;
    m_LookTurn->m_Area = UnionRect(m_LookTurn->m_Area, area);
    return;
  }
  if (CScreenWindow* screen = ShownScreen(this)) screen->AddDamage(area);
}

CJWindow::CLookTurn::CLookTurn(CJWindow* window, int32_t from)
    : m_Window(window), m_Outer(window ? window->m_LookTurn : nullptr), m_From(from) {
  if (!window) return;
  m_Area = UnionRect(window->m_DrawnArea, window->GetDrawnArea());
  window->m_LookTurn = this;
}

CJWindow::CLookTurn::~CLookTurn() {
  if (!m_Window) return;
  m_Window->m_LookTurn = m_Outer;
  if (!m_Damaged) return;  // its look did not change
  const CRect area = UnionRect(m_Area, m_Window->GetDrawnArea());
  if (m_From != 0 && m_To != 0 && m_From != m_To && !m_Outer)
    m_Window->DamageLookChange(area, m_From, m_To, &area, 1);
  else
    m_Window->DamageArea(area);
}

void CJWindow::DamageLookChange(const CRect& area, int32_t from, int32_t to, const CRect* damage, int32_t count) {
  if (IsEmptyRect(area)) return;
  if (CScreenWindow* screen = ShownScreen(this)) screen->AddLookChange(this, area, from, to, damage, count);
}

void CJWindow::Invalidate() {
  if (m_LookTurn) {
    DamageArea(UnionRect(m_DrawnArea, GetDrawnArea()));  // gathered by the turn
    return;
  }
  CScreenWindow* screen = ShownScreen(this);
  if (!screen) return;
  // Where it was last drawn and where it is now (the two differ after a move).
  screen->AddDamage(m_DrawnArea);
  screen->AddDamage(GetDrawnArea());
}

void CJWindow::DamageZOrderChange(CJWindow* oldFirst) {
  // After a rotation the children from the new first one up to the old last
  // one are drawn above the rest; only where the two groups overlap did the
  // picture change.
  if (!ShownScreen(this) || !oldFirst || oldFirst == m_FirstChild) return;
  CRect above{}, below{};
  for (CJWindow* c = m_FirstChild; c && c != oldFirst; c = c->m_Next) above = UnionRect(above, c->GetDrawnArea());
  for (CJWindow* c = oldFirst; c; c = c->m_Next) below = UnionRect(below, c->GetDrawnArea());
  if (IsEmptyRect(Intersection(above, below))) return;
  for (CJWindow* a = m_FirstChild; a && a != oldFirst; a = a->m_Next) {
    const CRect areaA = a->GetDrawnArea();
    if (IsEmptyRect(Intersection(areaA, below))) continue;
    for (CJWindow* b = oldFirst; b; b = b->m_Next) DamageArea(Intersection(areaA, b->GetDrawnArea()));
  }
}

void CJWindow::SendCreatedNotices() {
  // The drawing pass reaches every child of a window it draws, bottom first,
  // layer by layer, and notifies it once, even when it then skips it.
  for (int32_t layer = 0; layer < 2; ++layer)
    for (CJWindow* c = m_LastChild; c; c = c->m_Prev) {
      if (c->m_Layer != layer) continue;
      if (!c->m_Created) {
        c->m_Created = true;
        c->OnChildNotify(nullptr, kNotifyCreated);
      }
      if (c->m_VisibleRect.right > 0 && c->m_VisibleRect.bottom > 0 && c->m_Visible) c->SendCreatedNotices();
    }
}

}  // namespace ql
