// CJScrollBar: layout of arrows, track and thumb, position and range, the
// pointer (arrows, paging with auto-repeat, thumb dragging, wheel), the faces,
// following a target window and docking to a parent it scrolls.
#include "gui/lists/ScrollBar.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "blit/TileBlitTypes.h"
#include "gui/Bevel.h"
#include "gui/ScrollBarHooks.h"
#include "gui/input/CursorTable.h"
#include "gui/lists/ListDrawing.h"
#include "text/Font.h"

namespace ql {

namespace {
// Maps a floating-point position within a range to pixel rectangles, and pointer input back to a
// position. Size changes run Layout, which places the arrows and the track and then the thumb;
// range and position changes lay out the thumb alone. The press, drag and wheel handlers work out
// a new position and hand it to SetPosition, which moves the thumb, tells the parent and scrolls
// the target. SyncWithTarget goes the other way and reads range and position from a window.
float g_SizeScale = 1.0f;

bool Inside(const CRect& r, const CPoint& p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }
bool IsEmpty(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }

const CTextString& ArrowGlyph(int32_t which) {
  // Up, down (vertical); first, second (horizontal).
  static const CTextString glyphs[4] = {CTextString(9650, 1), CTextString(9660, 1), CTextString(31, 1),
                                        CTextString(30, 1)};
  return glyphs[which];
}
CJWindow* MakeTargetBar(CJWindow* owner, int32_t orientation) {
  auto* bar = new CJScrollBar(owner, orientation);
  bar->SetTarget(owner);
  return bar;
}

// The window base makes its own bars through these.
const bool g_HooksRegistered = [] {
  CScrollBarHooks hooks;
  hooks.make = &MakeTargetBar;
  // The cast has no run-time check, so the window handed in must be a CJScrollBar, as those from
  // MakeTargetBar are.
  hooks.setRange = [](CJWindow* bar, float minimum, float maximum) {
    static_cast<CJScrollBar*>(bar)->SetRange(minimum, maximum);
  };
  hooks.setPosition = [](CJWindow* bar, float value, bool silent) {
    static_cast<CJScrollBar*>(bar)->SetPosition(value, silent);
  };
  hooks.getMaximum = [](CJWindow* bar) { return static_cast<CJScrollBar*>(bar)->GetMaximum(); };
  hooks.thickness = &CJScrollBar::GetThickness;
  SetScrollBarHooks(hooks);
  return true;
}();
}  // namespace

int32_t TruncateToInt32(double value) {
  // NaN and the limits are tested before the cast, because converting an out-of-range double to
  // int32_t is undefined. 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value >= double(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  if (value <= double(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

void SetSizeScale(float scale) { g_SizeScale = scale; }
float GetSizeScale() { return g_SizeScale; }

int32_t CJScrollBar::GetThickness() { return TruncateToInt32(15.0 * double(g_SizeScale)); }

CJScrollBar::CJScrollBar(CJWindow* themeSource, int32_t orientation)
    : CJWindow(themeSource, "~CJScrollBar"), m_Orientation(orientation) {
  // SetSize runs Layout, which needs the orientation set above. During construction the virtual
  // calls reach this class's versions, not those of a derived bar.
  const int32_t t = GetThickness();
  if (IsVertical()) SetSize(t, 415);
  else SetSize(415, t);
}

void CJScrollBar::SetRange(float minimum, float maximum) {
  m_Minimum = minimum;
  m_Maximum = maximum;
  LayoutThumb();
  // std::clamp needs a lower bound not above the upper one, so the ends are sorted: a range of 10
  // to 0 keeps the position within 0 to 10.
  m_Position = std::clamp(m_Position, std::min(m_Minimum, m_Maximum), std::max(m_Minimum, m_Maximum));
}

void CJScrollBar::SetPosition(float value, bool silent) {
  // Setting the current value again ends here, so a notified window that sets the same position
  // back does not start a loop.
  if (value == m_Position) return;
  // Position and thumb are updated before anyone is told, so a handler that reads the bar sees the
  // new state.
  m_Position = std::clamp(value, std::min(m_Minimum, m_Maximum), std::max(m_Minimum, m_Maximum));
  LayoutThumb();
  if (silent) return;
  NotifyParent(kNotifyChanged);
  if (m_Target) {
    if (IsVertical()) m_Target->SetScrollY(TruncateToInt32(value));
    else m_Target->SetScrollX(TruncateToInt32(value));
  }
}

void CJScrollBar::SetSize(int32_t width, int32_t height) {
  CJWindow::SetSize(width, height);
  Layout();
}

void CJScrollBar::Layout() {
  // The parts follow the bar's size, which invalidated when it changed.
  const int32_t w = GetWidth(), h = GetHeight();
  if (IsVertical()) {
    // The arrows are squares with the bar's thickness as their side. A bar 15 wide and 415 high
    // has arrows at 0 to 15 and 400 to 415, and a track from 15 to 400. A bar shorter than two
    // arrows gets a track of negative length, which LayoutThumbOnly catches.
    m_FirstArrow = CRect{0, 0, w, w};
    m_SecondArrow = CRect{0, h - w, w, h};
    m_Track = CRect{0, w, w, h - w};
  } else {
    m_FirstArrow = CRect{0, 0, h, h};
    m_SecondArrow = CRect{w - h, 0, w, h};
    m_Track = CRect{h, 0, w - h, h};
  }
  LayoutThumb();
}

void CJScrollBar::LayoutThumb() {
  const CRect before = m_Thumb;
  LayoutThumbOnly();
  if (before.left == m_Thumb.left && before.top == m_Thumb.top && before.right == m_Thumb.right &&
      before.bottom == m_Thumb.bottom)
    return;
  // The track is drawn under the thumb: only its old and new places change.
  DamageThumbPlace(before);
  DamageThumbPlace(m_Thumb);
}

void CJScrollBar::DamageThumbPlace(const CRect& thumb) {
  if (IsEmpty(thumb)) return;
  const CRect& a = GetAbsoluteRect();
  // Adding the absolute corner and taking off the scroll turns the bar's coordinates into absolute
  // ones, the reverse of the step in MouseDown. The sums are 64-bit and saturated afterwards, so
  // they cannot overflow.
  const int64_t dx = int64_t(a.left) - GetScrollX(), dy = int64_t(a.top) - GetScrollY();
  CRect r{SaturateToInt32(thumb.left + dx), SaturateToInt32(thumb.top + dy), SaturateToInt32(thumb.right + dx),
          SaturateToInt32(thumb.bottom + dy)};
  if (ClipRectToBounds(GetVisibleRect(), &r)) DamageArea(r);
}

void CJScrollBar::LayoutThumbOnly() {
  const float range = m_Maximum - m_Minimum;
  m_Thumb = m_Track;
  // Tested at each layout, so an auto-hiding bar goes when its range falls below 1 and comes back
  // when the range grows.
  if (m_AutoHide) Show(range >= 1.0f, 0);
  const int32_t length = IsVertical() ? m_Track.bottom - m_Track.top : m_Track.right - m_Track.left;
  const float L = float(length);
  // A range of nothing (or one that cancels the track) leaves the thumb as
  // the track, and dragging it changes nothing.
  if (!(range > 0.0f) || !(range + L > 0.0f) || length <= 0) {
    // MouseMove tests for this zero before it divides by the scale.
    m_Scale = 0.0f;
    return;
  }
  // Single-precision arithmetic throughout, as the stored fields are.
  const float fraction = L / (range + L);
  // A track of 385 with a range of 0 to 1000 gives the fraction 385 / 1385 and a thumb of 107
  // pixels. A range of 100000 would leave 1 pixel, which the minimum raises to 4.
  const int32_t g = std::max(TruncateToInt32(L * fraction), 4);
  // Pixels per unit of position, over the part of the track the thumb leaves free, so that the
  // maximum brings the thumb to the track's end. With the numbers above it is 278 / 1000 = 0.278;
  // position 250 gives 69.5, truncated to 69, and in a track starting at 15 the thumb runs from 84
  // to 191.
  m_Scale = (L - float(g)) / range;
  const float offsetF = m_Scale * (m_Position - m_Minimum);
  const int32_t offset = TruncateToInt32(offsetF);
  if (IsVertical()) {
    m_Thumb.top = m_Track.top + offset;
    m_Thumb.bottom = m_Thumb.top + g;
  } else {
    m_Thumb.left = m_Track.left + offset;
    m_Thumb.right = m_Thumb.left + g;
  }
}

int32_t CJScrollBar::PartAt(const CPoint& p) const {
  if (Inside(m_FirstArrow, p)) return PartFirstArrow;
  if (Inside(m_SecondArrow, p)) return PartSecondArrow;
  if (Inside(m_Thumb, p)) return PartThumb;
  if (!Inside(m_Track, p)) return PartNone;
  // The thumb itself is already ruled out, so a point past its start is past its end. PartPageUp
  // is therefore the stretch below or to the right of the thumb, where a press raises the
  // position.
  const bool beyond = IsVertical() ? p.y > m_Thumb.top : p.x > m_Thumb.left;
  return beyond ? PartPageUp : PartPageDown;
}

bool CJScrollBar::MouseDown(int32_t button, const CPoint& point) {
  if (button != 0) return true;
  const CRect& a = GetAbsoluteRect();
  const CPoint p{point.x - a.left + GetScrollX(), point.y - a.top + GetScrollY()};
  float next = m_Position;
  switch (PartAt(p)) {
    case PartFirstArrow: ChangeLook(m_Pressed, int32_t(PartFirstArrow)); next = m_Position - m_LineStep; break;
    case PartSecondArrow: ChangeLook(m_Pressed, int32_t(PartSecondArrow)); next = m_Position + m_LineStep; break;
    // Returns before the auto-repeat request: pressing the thumb moves nothing by itself, and
    // MouseMove does the dragging.
    case PartThumb: ChangeLook(m_Pressed, int32_t(PartThumb)); return true;
    case PartPageUp: ChangeLook(m_Pressed, int32_t(PartPageUp)); next = m_Position + m_PageStep; break;
    case PartPageDown: ChangeLook(m_Pressed, int32_t(PartPageDown)); next = m_Position - m_PageStep; break;
    default: return true;
  }
  SetPosition(next, false);
  RequestAutoRepeat(0, 0);
  return true;
}

bool CJScrollBar::MouseUp(int32_t button, const CPoint&) {
  if (button != 0 || m_Pressed == PartNone) return false;
  ChangeLook(m_Pressed, int32_t(PartNone));
  return true;
}

bool CJScrollBar::MouseMove(const CPoint&, const CPoint& delta, CSequence** cursor) {
  if (m_Pressed != PartThumb) return false;
  if (m_Scale != 0.0f) {
    const float along = float(IsVertical() ? delta.y : delta.x);
    // Dividing by pixels per unit gives position: at a scale of 0.278, a move of 10 pixels is
    // about 36 units.
    SetPosition(m_Position + along / m_Scale, false);
  }
  if (cursor) *cursor = GetCursorTableEntry(IsVertical() ? kCursorDragUpDown : kCursorDragLeftRight);
  return true;
}

bool CJScrollBar::Wheel(int32_t steps, const CPoint&) {
  // A wheel step counts as twelve line steps, and positive steps lower the position. With
  // SyncWithTarget's line step of 10 that is 120 units.
  SetPosition(m_Position - float(steps) * m_LineStep * 12.0f, false);
  return true;
}

CSequence* CJScrollBar::GetCursor(const CPoint& point) {
  const bool v = IsVertical();
  switch (PartAt(point)) {
    case PartThumb: return GetCursorTableEntry(v ? kCursorHoverUpDown : kCursorHoverLeftRight);
    case PartFirstArrow: return GetCursorTableEntry(v ? 15 : 19);
    case PartSecondArrow: return GetCursorTableEntry(v ? 17 : 21);
    case PartPageDown: return GetCursorTableEntry(v ? 16 : 20);
    case PartPageUp: return GetCursorTableEntry(v ? 18 : 22);
    default: return CJWindow::GetCursor(point);
  }
}

bool CJScrollBar::ThumbFaceCoversItsRect(CFrameInterface* target) {
  // A transparent bar gets no texture in DrawButtonFace, so the track would show through its
  // thumb. Answering false costs no more than drawing the whole track.
  if (IsEmpty(m_Thumb) || IsTransparent() || !target) return false;
  CFrameInterface* background = GetBackgroundFrame();
  CFrameInterface* real = target->GetRealFrame();
  if (!background || !real) return false;
  const CBlitSurface from = background->DescribeForBlit(), to = real->DescribeForBlit();
  if (!from.pixels || !to.pixels || from.width <= 0 || from.height <= 0) return false;
  // The wrapped texture copied over every pixel of the destination.
  const BlitCallback routine = g_WrapTileBlitType.GetBlitFunction(from, to);
  return routine == &WrapTileBlit<1> || routine == &WrapTileBlit<2> || routine == &WrapTileBlit<3>;
}

void CJScrollBar::Draw(COffsetClippedProxyFrame* target) {
  if (!target) return;
  if (IsVertical() && ThumbFaceCoversItsRect(target)) {
    // The thumb's face hides the track across its rows: only the rows above
    // and below it are drawn (a cut across rows leaves every row's pixels
    // as a whole draw sets them).
    {
      const CClipScope above(target, CRect{m_Track.left, m_Track.top, m_Track.right, m_Thumb.top});
      DrawTrack(target, m_Track, nullptr, nullptr, BevelSunken);
    }
    // The first scope must have ended by now. A clip scope narrows the clip already set, so
    // nesting this one in the other would leave nothing to draw.
    const CClipScope below(target, CRect{m_Track.left, m_Thumb.bottom, m_Track.right, m_Track.bottom});
    DrawTrack(target, m_Track, nullptr, nullptr, BevelSunken);
  } else {
    DrawTrack(target, m_Track, nullptr, nullptr, BevelSunken);
  }
  DrawFirstArrow(target, m_FirstArrow, ArrowGlyph(IsVertical() ? 0 : 2), m_Pressed == PartFirstArrow ? 0 : 1);
  DrawSecondArrow(target, m_SecondArrow, ArrowGlyph(IsVertical() ? 1 : 3), m_Pressed == PartSecondArrow ? 0 : 1);
  DrawThumb(target, m_Thumb);
}

void CJScrollBar::DrawButtonFace(CFrameInterface* target, const CRect& r, bool offset, const CTextString* text,
                                 int32_t style) {
  if (IsEmpty(r)) return;
  const int32_t d = style == 0 ? 1 : 0;
  CRect destination{r.left + d, r.top + d, r.right, r.bottom};
  CRect source{0, 0, destination.right - destination.left, destination.bottom - destination.top};
  if (offset) {
    // The source starts at the face's place within the parent, so the wrapped texture runs on from
    // the parent's: an arrow at (0, 400) in a bar at (300, 20) reads from (300, 420). Without the
    // offset it starts at (0, 0), and the thumb's texture travels with the thumb.
    source = CRect{r.left + GetRect().left, r.top + GetRect().top, 0, 0};
    source.right = source.left + (destination.right - destination.left);
    source.bottom = source.top + (destination.bottom - destination.top);
  }
  if (!IsTransparent()) {
    if (CFrameInterface* background = GetBackgroundFrame())
      target->Blit(background, &source, &destination, g_WrapTileBlitType);
  }
  DrawBevel(GetFont(), target, r, nullptr, nullptr, style, kBevelAllSides, false);
  if (text && text->IsNotEmpty() && GetFont())
    GetFont()->DrawText(target, r.left + (r.right - r.left) / 2 + d, r.top + d + 2, *text, 1, 0);
}

void CJScrollBar::DrawTrack(CFrameInterface* target, const CRect& rect, const CColor*, const CColor*,
                            int32_t style) {
  // Windows draw through the screen's proxy, never into the parent itself: the
  // texture always continues the parent's.
  DrawButtonFace(target, rect, true, nullptr, style);
  if (IsEmpty(rect)) return;
  // The fill covers the rectangle whose bevel DrawButtonFace has just drawn, hence the second
  // bevel after it.
  FillBevelColor(target, rect, BevelDark);
  DrawBevel(GetFont(), target, rect, nullptr, nullptr, style, kBevelAllSides, false);
}

void CJScrollBar::DrawFirstArrow(CFrameInterface* target, const CRect& rect, const CTextString& glyph,
                                 int32_t style) {
  DrawButtonFace(target, rect, true, &glyph, style);
}

void CJScrollBar::DrawSecondArrow(CFrameInterface* target, const CRect& rect, const CTextString& glyph,
                                  int32_t style) {
  DrawButtonFace(target, rect, true, &glyph, style);
}

void CJScrollBar::DrawThumb(CFrameInterface* target, const CRect& rect) {
  DrawButtonFace(target, rect, false, nullptr, BevelRaised);
}

void CJScrollBar::SyncWithTarget(CJWindow* t) {
  if (!t) return;
  if (IsVertical()) {
    const int32_t content = t->GetContentHeight();
    // A target scrolled past its end is pulled back first: content of 500 in a view of 300 at
    // scroll 250 would need 550, so the scroll becomes 200.
    if (t->HasScrollRecord() && content && int64_t(content) < int64_t(t->GetScrollY()) + t->GetHeight())
      t->SetScrollY(content - t->GetHeight());
    const int32_t extent = t->HasScrollRecord() ? content : 0;
    if (t->GetHeight() >= extent) {
      SetRange(0, 0);
      SetPosition(0, false);
      return;
    }
    // The largest scroll is content less view, 500 - 300 = 200 in that example. The range goes
    // first because SetPosition clamps to it, and the position is set silently because it came
    // from the target.
    SetRange(0, float(extent - t->GetHeight()));
    SetPosition(float(t->GetScrollY()), true);
    m_PageStep = float(t->GetHeight());
  } else {
    const int32_t extent = t->HasScrollRecord() ? t->GetContentWidth() : 0;
    if (t->GetWidth() >= extent) {
      SetRange(0, 0);
      SetPosition(0, false);
      return;
    }
    SetRange(0, float(extent - t->GetWidth()));
    SetPosition(float(t->GetScrollX()), true);
    m_PageStep = float(t->GetWidth());
  }
  m_LineStep = 10.0f;
}

void CJScrollBar::SetRect(const CRect& rect) {
  CJWindow::SetRect(rect);
  Layout();
  CJWindow* parent = GetParent();
  // Docking is for a bar whose target is its parent. The m_Docking test ends the nested SetRect
  // below after its layout, which would otherwise dock again.
  if (!m_Target || m_Target != parent || m_Docking) return;
  // Docked to the visible area of the parent it scrolls; one of the parent's
  // own bars stands where the parent's bar management puts it.
  CRect want = GetRect();
  bool lengthChanged = false;
  if (parent->GetOwnScrollBarRect(this, &want)) {
    lengthChanged = IsVertical() ? want.bottom - want.top != GetHeight() : want.right - want.left != GetWidth();
  } else if (IsVertical()) {
    const int32_t height = parent->GetVisibleContentHeight();
    // The parent's scroll is added so that the bar stays at the edge of what is visible: scroll
    // 40, visible width 300 and a bar of 15 place it from 325 to 340.
    const int32_t right = parent->GetScrollX() + parent->GetVisibleContentWidth();
    const int32_t top = parent->GetScrollY() + parent->GetTopInset();
    lengthChanged = height != GetHeight();
    want = CRect{right - GetWidth(), top, right, top + height};
  } else {
    const int32_t width = parent->GetVisibleContentWidth();
    const int32_t bottom = parent->GetScrollY() + parent->GetVisibleContentHeight();
    const int32_t left = parent->GetScrollX() + parent->GetLeftInset();
    lengthChanged = width != GetWidth();
    want = CRect{left, bottom - GetHeight(), left + width, bottom};
  }
  const CRect& now = GetRect();
  if (want.left == now.left && want.top == now.top && want.right == now.right && want.bottom == now.bottom) return;
  m_Docking = true;
  SetRect(want);
  if (lengthChanged) SyncWithTarget(m_Target);
  m_Docking = false;
}

bool CJScrollBar::ClipOutScrollBar(CRect* r, const CPoint& origin) const {
  if (!r) return false;
  const CRect& a = GetAbsoluteRect();
  const CRect b{a.left - origin.x, a.top - origin.y, a.right - origin.x, a.bottom - origin.y};
  if (r->left >= b.right || b.left >= r->right || r->top >= b.bottom || b.top >= r->bottom) return false;
  if (IsVertical()) {
    // An edge that falls within the bar moves one pixel beyond it, but not past the rectangle's
    // opposite edge. With the bar at 285 to 300, a rectangle from 0 to 300 ends at 284, and one
    // wholly inside the bar becomes empty. One that sticks out on both sides stays as it is and
    // gives false.
    if (r->left >= b.left && r->left <= b.right) r->left = std::min(b.right + 1, r->right);
    else if (r->right >= b.left && r->right <= b.right) r->right = std::max(b.left - 1, r->left);
    else return false;
  } else {
    if (r->top >= b.top && r->top <= b.bottom) r->top = std::min(b.bottom + 1, r->bottom);
    else if (r->bottom >= b.top && r->bottom <= b.bottom) r->bottom = std::max(b.top - 1, r->top);
    else return false;
  }
  return true;
}

}  // namespace ql
