// The proxy frames: plain forwarding, offset, clip, offset-and-clip and scale.
// Coordinates are moved in 64 bits; nothing a proxy forwards reaches outside
// its clip or its target.
#include "image/ProxyFrame.h"

#include <algorithm>
#include <cmath>

#include "blit/Color.h"
#include "blit/NormalBlitType.h"
#include "image/Frame.h"
#include "image/LineDrawing.h"
#include "image/ScaledFrameCache.h"

namespace ql {

// Stands between drawing code and a target frame, so that the same calls can land moved, cut or
// scaled. A call's coordinates are turned into target coordinates, cut where the class keeps a
// clip, and passed to m_Target, while GetBounds goes the other way and answers in the caller's
// coordinates. CProxyFrame supplies plain forwarding for whatever a subclass does not change, and
// proxies can be stacked because a target is itself a CFrameInterface. Setting a target resets the
// clip of the clipping classes, so the target comes first and the clip second. The offset-and-clip
// proxy also keeps a second limit and a scratch frame, so that cutting a drawing does not alter
// the pixels that remain.
QL_DEFINE_CLASS(CProxyFrame, 1.0f) {}
QL_DEFINE_CLASS(COffsetProxyFrame, 0.0f) {}
QL_DEFINE_CLASS(CClippedProxyFrame, 0.0f) {}
// Two rectangles in target coordinates drive this class: m_Unlimited is the clip the caller asked
// for, and the clip held by m_Clipped is that rectangle cut by m_Limit while m_Limited is set.
// Both must be updated together, because UnlimitedBounds reads the first and the drawing methods
// read the second.
QL_DEFINE_CLASS(COffsetClippedProxyFrame, 1.0f) {}
QL_DEFINE_CLASS(CScaledProxyFrame, 0.0f) {}

// ------------------------------------------------------------ coordinates

CRect MoveRectSaturated(const CRect& r, int64_t dx, int64_t dy) {
  // Each edge saturates by itself, so a rectangle pushed past the int32 range is squeezed against
  // its end instead of wrapping round: a left edge of 2147483000 moved by 1000 becomes 2147483647.
  // The size can shrink, which is why blits, whose source must keep the same size, are not moved
  // this way when they would overflow.
  return CRect{SaturateToInt32(r.left + dx), SaturateToInt32(r.top + dy), SaturateToInt32(r.right + dx),
               SaturateToInt32(r.bottom + dy)};
}

namespace {

bool FitsInt32(int64_t v) { return v >= INT32_MIN && v <= INT32_MAX; }

// (x, y) + (dx, dy) when the sum stays within int32.
bool MovePoint(int32_t x, int32_t y, int64_t dx, int64_t dy, int32_t* tx, int32_t* ty) {
  const int64_t mx = x + dx, my = y + dy;
  // The outputs are written only when both coordinates fit, so on false the caller must not read
  // them.
  if (!FitsInt32(mx) || !FitsInt32(my)) return false;
  *tx = int32_t(mx), *ty = int32_t(my);
  return true;
}

// Moves a segment by (dx, dy). When an end point would leave the int32 range,
// the segment is first clipped (in its own coordinates) to targetBounds moved
// back by (-dx, -dy), where every point moves safely; false when nothing is left.
bool MoveLine(const CRect& targetBounds, int64_t dx, int64_t dy, int32_t* x0, int32_t* y0, int32_t* x1,
              int32_t* y1) {
  // The usual case skips clipping entirely, which leaves the end points, and so the slope the
  // target steps along, exactly as given.
  if (!FitsInt32(*x0 + dx) || !FitsInt32(*y0 + dy) || !FitsInt32(*x1 + dx) || !FitsInt32(*y1 + dy)) {
    if (!ClipLineToRect(MoveRectSaturated(targetBounds, -dx, -dy), x0, y0, x1, y1)) return false;
    // The bounds used for the cut may themselves have been saturated, so the fit is tested again
    // before the narrowing casts below.
    if (!FitsInt32(*x0 + dx) || !FitsInt32(*y0 + dy) || !FitsInt32(*x1 + dx) || !FitsInt32(*y1 + dy)) return false;
  }
  *x0 = int32_t(*x0 + dx), *y0 = int32_t(*y0 + dy), *x1 = int32_t(*x1 + dx), *y1 = int32_t(*y1 + dy);
  return true;
}

CRectF ToRectF(const CRect& r) { return CRectF{float(r.left), float(r.top), float(r.right), float(r.bottom)}; }

// Left and top belong to the rectangle, right and bottom do not, so an empty rectangle contains no
// point.
bool Inside(const CRect& r, int32_t x, int32_t y) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; }

// Toward zero, saturated (NaN gives 0).
int32_t TruncSaturated(double v) {
  // NaN is the one value that differs from itself. It and the two range ends are handled before
  // the cast because converting a double outside the int32 range is undefined in C++; within it,
  // -2.7 gives -2.
  if (!(v == v)) return 0;
  if (v <= double(INT32_MIN)) return INT32_MIN;
  if (v >= double(INT32_MAX)) return INT32_MAX;
  return int32_t(v);
}

}  // namespace

// Moves the destination by (dx, dy), cuts it to b and takes the same number of pixels off the
// matching source edge, so each remaining pixel keeps its partner. With b spanning 0 to 100, a
// destination of -10 to 50 and a source of 0 to 60 become 0 to 50 and 10 to 60. When the answer is
// false, neither rectangle has been written.
bool ClipMovedBlitRects(const CRect& b, int64_t dx, int64_t dy, CRect* source, CRect* destination) {
  int64_t sl = source->left, st = source->top, sr = source->right, sb = source->bottom;
  int64_t dl = destination->left + dx, dt = destination->top + dy;
  int64_t dr = destination->right + dx, db = destination->bottom + dy;
  if (dt < b.top) {
    st += b.top - dt;
    dt = b.top;
    // A rectangle wholly above b has its top pushed down to or past its own bottom, which shows
    // that nothing is left. The other three edges work alike.
    if (dt >= db) return false;
  }
  if (b.bottom < db) {
    sb += b.bottom - db;
    db = b.bottom;
    if (dt >= db) return false;
  }
  if (dl < b.left) {
    sl += b.left - dl;
    dl = b.left;
    if (dl >= dr) return false;
  }
  if (b.right < dr) {
    // The term is negative here, so it shortens the source: a right edge of 120 against a bound of
    // 100 takes 20 off sr.
    sr += b.right - dr;
    dr = b.right;
    if (dl >= dr) return false;
  }
  // The tests above run only for an edge that was cut; this one catches a rectangle that was empty
  // or reversed from the start.
  if (dr <= dl || db <= dt) return false;
  // A source moved this far lies outside every frame (frame coordinates stay
  // within about 2^17); keeping it near zero also keeps the target's own
  // clipping of it within int32.
  constexpr int64_t kFar = int64_t(1) << 30;
  // Both ends of each axis are tested against both sides, so the narrowing casts of the source
  // below cannot overflow even for a reversed source rectangle.
  if (sl < -kFar || st < -kFar || sr > kFar || sb > kFar || sl > kFar || st > kFar || sr < -kFar || sb < -kFar)
    return false;
  *source = CRect{int32_t(sl), int32_t(st), int32_t(sr), int32_t(sb)};
  *destination = CRect{int32_t(dl), int32_t(dt), int32_t(dr), int32_t(db)};
  return true;
}

// ------------------------------------------------------------ CProxyFrame
// Without a target every operation does nothing and answers empty.

uint32_t CProxyFrame::GetInstanceSize() const {
  // The target's answer is included, so a proxy over another proxy that uses this method adds its
  // 4 on top of the inner one's.
  return m_Target ? m_Target->GetInstanceSize() + 4 : CFrameInterface::GetInstanceSize();
}

bool CProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) {
  return m_Target && m_Target->Blit(source, sourceRect, destinationRect, blitType);
}
void CProxyFrame::ClearRect(const CRect& rect) {
  if (m_Target) m_Target->ClearRect(rect);
}
void CProxyFrame::Clear() {
  if (m_Target) m_Target->Clear();
}
void CProxyFrame::FillAll(const CColor& color) {
  if (m_Target) m_Target->FillAll(color);
}
void CProxyFrame::FillAllBytes(int value) {
  if (m_Target) m_Target->FillAllBytes(value);
}
void CProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  if (m_Target) m_Target->FillRect(rect, color);
}
int CProxyFrame::BitsPerPixel() const { return m_Target ? m_Target->BitsPerPixel() : 0; }
int CProxyFrame::BytesPerPixel() const { return m_Target ? m_Target->BytesPerPixel() : 0; }
// This hands out whatever pointer the target answers. Writes through it do not pass through Blit,
// FillRect or SetPixel, nor through the moving and clipping that subclasses do there.
uint8_t* CProxyFrame::Pixels() const { return m_Target ? m_Target->Pixels() : nullptr; }
uint8_t* CProxyFrame::PlaneData1() const { return m_Target ? m_Target->PlaneData1() : nullptr; }
uint8_t* CProxyFrame::PlaneData2() const { return m_Target ? m_Target->PlaneData2() : nullptr; }
uint8_t* CProxyFrame::PlaneData3() const { return m_Target ? m_Target->PlaneData3() : nullptr; }
uint8_t* CProxyFrame::PlaneData4() const { return m_Target ? m_Target->PlaneData4() : nullptr; }
void CProxyFrame::GetBounds(CRect* bounds) const {
  if (m_Target)
    m_Target->GetBounds(bounds);
  else
    *bounds = CRect{};
}
// The call repeats down a chain of proxies until a frame answers for itself. A proxy without a
// target answers itself, so the result is not null here but may still be a proxy.
CFrameInterface* CProxyFrame::GetRealFrame() { return m_Target ? m_Target->GetRealFrame() : this; }
uint32_t CProxyFrame::Flags() const { return m_Target ? m_Target->Flags() : 0; }
int CProxyFrame::Height() const { return m_Target ? m_Target->Height() : 0; }
int CProxyFrame::Pitch() const { return m_Target ? m_Target->Pitch() : 0; }
int CProxyFrame::Log2Width() const { return m_Target ? m_Target->Log2Width() : 0; }
int CProxyFrame::Log2Height() const { return m_Target ? m_Target->Log2Height() : 0; }
int CProxyFrame::HotSpotX() const { return m_Target ? m_Target->HotSpotX() : 0; }
int CProxyFrame::HotSpotY() const { return m_Target ? m_Target->HotSpotY() : 0; }
int CProxyFrame::Width() const { return m_Target ? m_Target->Width() : 0; }
const int32_t* CProxyFrame::RowOffsets() const { return m_Target ? m_Target->RowOffsets() : nullptr; }
const int32_t* CProxyFrame::PlaneRowOffsets1() const { return m_Target ? m_Target->PlaneRowOffsets1() : nullptr; }
const int32_t* CProxyFrame::PlaneRowOffsets2() const { return m_Target ? m_Target->PlaneRowOffsets2() : nullptr; }
const int32_t* CProxyFrame::PlaneRowOffsets3() const { return m_Target ? m_Target->PlaneRowOffsets3() : nullptr; }
const int32_t* CProxyFrame::PlaneRowOffsets4() const { return m_Target ? m_Target->PlaneRowOffsets4() : nullptr; }
void CProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (m_Target) m_Target->DrawLine(x0, y0, x1, y1, color);
}
void CProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  if (m_Target) m_Target->DrawLineAA(x0, y0, x1, y1, color);
}
bool CProxyFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  if (m_Target) return m_Target->GetPixelColor(x, y, color);
  // The colour is set even on failure, so a caller that ignores the answer still reads a defined
  // value.
  color->Set(0, 0, 0, 0);
  return false;
}
uint32_t CProxyFrame::GetPixelValue(int32_t x, int32_t y) const { return m_Target ? m_Target->GetPixelValue(x, y) : 0; }
void CProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  if (m_Target) m_Target->SetPixel(x, y, color);
}
bool CProxyFrame::HitTest(int32_t x, int32_t y) const { return m_Target && m_Target->HitTest(x, y); }
void CProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  if (m_Target) m_Target->RemapRect(rect, remap);
}

// ------------------------------------------------------------ COffsetProxyFrame

bool COffsetProxyFrame::ToTarget(int32_t x, int32_t y, int32_t* tx, int32_t* ty) const {
  // Target coordinates are the caller's minus the offset: with an offset of 10, the caller's x of
  // 15 is the target's 5. The offset is widened before it is negated because -INT32_MIN does not
  // fit in int32.
  return MovePoint(x, y, -int64_t(m_OffsetX), -int64_t(m_OffsetY), tx, ty);
}

bool COffsetProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect,
                             CBlitType& blitType) {
  if (!m_Target) return false;
  const int64_t dx = -int64_t(m_OffsetX), dy = -int64_t(m_OffsetY);
  // This is a reference, so the caller's own destination rectangle ends up in target coordinates.
  CRect& d = *destinationRect;
  // When all four edges fit, the rectangle is only moved, and any cutting is left to the target.
  if (FitsInt32(d.left + dx) && FitsInt32(d.top + dy) && FitsInt32(d.right + dx) && FitsInt32(d.bottom + dy)) {
    d = CRect{int32_t(d.left + dx), int32_t(d.top + dy), int32_t(d.right + dx), int32_t(d.bottom + dy)};
  } else {
    CRect bounds;
    m_Target->GetBounds(&bounds);
    // Saturating an edge here would resize the destination without the source, so both are cut
    // together to the target's bounds instead.
    if (!ClipMovedBlitRects(bounds, dx, dy, sourceRect, destinationRect)) return false;
  }
  return m_Target->Blit(source, sourceRect, destinationRect, blitType);
}

void COffsetProxyFrame::ClearRect(const CRect& rect) {
  // A saturated move is enough for clears, fills and remaps: they have no source rectangle that
  // must keep the same size.
  if (m_Target) m_Target->ClearRect(MoveRectSaturated(rect, -int64_t(m_OffsetX), -int64_t(m_OffsetY)));
}

void COffsetProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  if (m_Target) m_Target->FillRect(MoveRectSaturated(rect, -int64_t(m_OffsetX), -int64_t(m_OffsetY)), color);
}

void COffsetProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  if (m_Target) m_Target->RemapRect(MoveRectSaturated(rect, -int64_t(m_OffsetX), -int64_t(m_OffsetY)), remap);
}

void COffsetProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (!m_Target) return;
  CRect bounds;
  // The bounds matter only when an end point would leave the int32 range; otherwise MoveLine
  // ignores them.
  m_Target->GetBounds(&bounds);
  if (MoveLine(bounds, -int64_t(m_OffsetX), -int64_t(m_OffsetY), &x0, &y0, &x1, &y1))
    m_Target->DrawLine(x0, y0, x1, y1, color);
}

void COffsetProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  if (!m_Target) return;
  const float ox = float(m_OffsetX), oy = float(m_OffsetY);
  m_Target->DrawLineAA(x0 - ox, y0 - oy, x1 - ox, y1 - oy, color);
}

bool COffsetProxyFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  int32_t tx, ty;
  // A point that cannot be moved within int32 is treated as if there were no target.
  if (m_Target && ToTarget(x, y, &tx, &ty)) return m_Target->GetPixelColor(tx, ty, color);
  color->Set(0, 0, 0, 0);
  return false;
}

uint32_t COffsetProxyFrame::GetPixelValue(int32_t x, int32_t y) const {
  int32_t tx, ty;
  return m_Target && ToTarget(x, y, &tx, &ty) ? m_Target->GetPixelValue(tx, ty) : 0;
}

void COffsetProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  int32_t tx, ty;
  if (m_Target && ToTarget(x, y, &tx, &ty)) m_Target->SetPixel(tx, ty, color);
}

bool COffsetProxyFrame::HitTest(int32_t x, int32_t y) const {
  int32_t tx, ty;
  return m_Target && ToTarget(x, y, &tx, &ty) && m_Target->HitTest(tx, ty);
}

void COffsetProxyFrame::GetBounds(CRect* bounds) const {
  // The offset is added here and subtracted when drawing: a target spanning 0 to 100 with an
  // offset of 10 is seen by the caller as 10 to 110.
  CProxyFrame::GetBounds(bounds);
  *bounds = MoveRectSaturated(*bounds, m_OffsetX, m_OffsetY);
}

// ------------------------------------------------------------ CClippedProxyFrame

void CClippedProxyFrame::SetTarget(CFrameInterface* target) {
  // A new target replaces any earlier clip with the target's whole bounds, and a null target
  // leaves an empty clip.
  CProxyFrame::SetTarget(target);
  if (target)
    target->GetBounds(&m_Clip);
  else
    m_Clip = CRect{};
}

void CClippedProxyFrame::SetTargetAndClip(CFrameInterface* target, const CRect& rect) {
  // The order matters: SetTarget overwrites the clip, so rect has to be set after it.
  SetTarget(target);
  SetClipRect(rect);
}

bool CClippedProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect,
                              CBlitType& blitType) {
  // With a move of (0, 0) this is a pure cut. The caller's two rectangles are trimmed in place on
  // success and keep their values when nothing is left.
  if (!m_Target || !ClipMovedBlitRects(m_Clip, 0, 0, sourceRect, destinationRect)) return false;
  return m_Target->Blit(source, sourceRect, destinationRect, blitType);
}

void CClippedProxyFrame::ClearRect(const CRect& rect) {
  // The cut is made in a copy because the caller's rectangle is const.
  CRect r = rect;
  if (m_Target && ClipRectToBounds(m_Clip, &r)) m_Target->ClearRect(r);
}

void CClippedProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  CRect r = rect;
  if (m_Target && ClipRectToBounds(m_Clip, &r)) m_Target->FillRect(r, color);
}

void CClippedProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  CRect r = rect;
  if (m_Target && ClipRectToBounds(m_Clip, &r)) m_Target->RemapRect(r, remap);
}

void CClippedProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (m_Target && ClipLineToRect(m_Clip, &x0, &y0, &x1, &y1)) m_Target->DrawLine(x0, y0, x1, y1, color);
}

void CClippedProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  if (m_Target && ClipLineToRectF(ToRectF(m_Clip), &x0, &y0, &x1, &y1)) m_Target->DrawLineAA(x0, y0, x1, y1, color);
}

bool CClippedProxyFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  if (m_Target && Contains(x, y)) return m_Target->GetPixelColor(x, y, color);
  return false;  // the colour is left untouched
}

uint32_t CClippedProxyFrame::GetPixelValue(int32_t x, int32_t y) const {
  return m_Target && Contains(x, y) ? m_Target->GetPixelValue(x, y) : 0;
}

void CClippedProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  if (m_Target && Contains(x, y)) m_Target->SetPixel(x, y, color);
}

bool CClippedProxyFrame::HitTest(int32_t x, int32_t y) const {
  return m_Target && Contains(x, y) && m_Target->HitTest(x, y);
}

void CClippedProxyFrame::GetBounds(CRect* bounds) const {
  CRect target;
  // The target's bounds are read afresh and cut with the stored clip, so a target that has shrunk
  // since the clip was set is still respected.
  CProxyFrame::GetBounds(&target);
  CRect r = m_Clip;
  // Without any overlap the answer is collapsed to zero size, so callers get an empty rectangle
  // and not a reversed one.
  if (!ClipRectToBounds(target, &r)) r.right = r.left, r.bottom = r.top;
  *bounds = r;
}

// This is the size of the clip alone, so it exceeds the GetBounds box when the clip reaches past
// the target. The subtraction is done in 64 bits because the distance between two int32 edges can
// be twice the int32 range.
int CClippedProxyFrame::Width() const { return SaturateToInt32(int64_t(m_Clip.right) - m_Clip.left); }
int CClippedProxyFrame::Height() const { return SaturateToInt32(int64_t(m_Clip.bottom) - m_Clip.top); }

// ------------------------------------------------------------ COffsetClippedProxyFrame

COffsetClippedProxyFrame::~COffsetClippedProxyFrame() { delete m_Scratch; }

void COffsetClippedProxyFrame::SetTarget(CFrameInterface* target) {
  // The helpers form a chain from m_Offset through m_Clipped to the target, but this class also
  // keeps the target itself. Its drawing methods use the helpers for their offset and bounds, work
  // out target coordinates once, and then call m_Target directly.
  m_Offset.SetTarget(&m_Clipped);
  m_Clipped.SetTarget(target);
  CProxyFrame::SetTarget(target);
  // Setting m_Clipped's target has just reset its clip to the full bounds, which makes that clip
  // the new unlimited one. Cutting it by the limit again lets a limit outlast a change of target.
  m_Unlimited = m_Clipped.GetClipRect();
  m_Clipped.SetClipRect(Limited(m_Unlimited));
}

CRect COffsetClippedProxyFrame::Limited(const CRect& targetRect) const {
  if (!m_Limited) return targetRect;
  CRect r = targetRect;
  // Without overlap the result is an empty rectangle at the limit's corner, so nothing is drawn;
  // returning targetRect here would lift the limit.
  if (!ClipRectToBounds(m_Limit, &r)) r = CRect{m_Limit.left, m_Limit.top, m_Limit.left, m_Limit.top};
  return r;
}

void COffsetClippedProxyFrame::SetLimit(const CRect& limit) {
  m_Limit = limit;
  m_Limited = true;
  // The clip is rebuilt from m_Unlimited and not from the current clip, so limits replace one
  // another. With a clip of 0 to 100, a limit of 0 to 50 followed by one of 40 to 80 gives 40 to
  // 80, not 40 to 50.
  m_Clipped.SetClipRect(Limited(m_Unlimited));
}

void COffsetClippedProxyFrame::ClearLimit() {
  m_Limited = false;
  m_Clipped.SetClipRect(m_Unlimited);
}

void COffsetClippedProxyFrame::SetClipRect(const CRect& rect) {
  // The rectangle arrives in the caller's coordinates and is stored in the target's, using the
  // offset in force at this call.
  m_Unlimited = MoveRectSaturated(rect, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()));
  m_Clipped.SetClipRect(Limited(m_Unlimited));
}

void COffsetClippedProxyFrame::SetClipState(const CClipState& state) {
  // Both rectangles are restored as given, without going through Limited; the limit is applied
  // again at the next SetLimit, SetClipRect or SetTarget.
  m_Unlimited = state.unlimited;
  m_Clipped.SetClipRect(state.clip);
}

CRect COffsetClippedProxyFrame::UnlimitedBounds() const {
  // Answers, in target coordinates, where drawing could land if there were no limit. Without a
  // target the bounds stay empty, and so does the answer.
  CRect bounds{}, clip = m_Unlimited;
  if (m_Target) m_Target->GetBounds(&bounds);
  if (!ClipRectToBounds(bounds, &clip)) clip = CRect{clip.left, clip.top, clip.left, clip.top};
  return clip;
}

// Offers a scratch frame for a drawing whose pixels would change if the limit cut it. The span is
// in target coordinates and its top left corner is (0, 0) on the scratch frame. Null means no
// detour is needed or nothing would show, and the caller goes on by its ordinary path. With anyCut
// set, a cut through the rows counts as well as a sideways one. A non-null answer must be followed
// by EndCutSpan with the same span.
CFrame* COffsetClippedProxyFrame::BeginCutSpan(const CRect& span, bool anyCut) {
  if (!m_Limited || !m_Target || span.left >= span.right || span.top >= span.bottom) return nullptr;
  CRect inside = span;
  if (!ClipRectToBounds(m_Limit, &inside)) return nullptr;  // nothing of it is drawn
  // Rows cut whole draw alike (each row is drawn on its own).
  if (!anyCut && inside.left == span.left && inside.right == span.right) return nullptr;
  // One scratch frame is created on first need, reused afterwards and freed by the destructor, so
  // two spans cannot be open at once.
  if (!m_Scratch) m_Scratch = new CFrame;
  // Blending depends on what lies beneath, so the span's area of the target has to be taken over
  // before anything is drawn aside.
  KeepArea(m_Scratch, m_Target, span);
  return m_Scratch;
}

void COffsetClippedProxyFrame::EndCutSpan(const CRect& span) {
  CRect inside = span;
  if (!ClipRectToBounds(m_Limit, &inside)) return;
  // The source is counted from the span's corner: for a span of 8 to 24 and a limit of 10 to 20,
  // scratch columns 2 to 12 go to target columns 10 to 20.
  CRect from = MoveRectSaturated(inside, -int64_t(span.left), -int64_t(span.top)), to = inside;
  // The scratch pixels are already blended, so they are copied plainly; blending them again would
  // apply the alpha twice.
  m_Target->Blit(m_Scratch, &from, &to, PlainCopyBlitType());
}

bool COffsetClippedProxyFrame::ToClippedTarget(int32_t x, int32_t y, int32_t* tx, int32_t* ty) const {
  if (!m_Target || !MovePoint(x, y, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()), tx, ty))
    return false;
  CRect bounds;
  m_Clipped.GetBounds(&bounds);
  // These bounds are the target, the clip and the limit taken together, so the point methods need
  // no further test. A true answer also guarantees a target.
  return Inside(bounds, *tx, *ty);
}

bool COffsetClippedProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect,
                                    CBlitType& blitType) {
  if (!m_Target) return false;
  // Run-length frames and blends by a global alpha are drawn in groups of
  // pixels from where their span starts: a span the limit cuts sideways is
  // drawn whole, aside.
  if (m_Limited && source && ((source->Flags() & FrameRunLengthMask) || blitType.GetAlpha() != 1.0f)) {
    // Copies are used because the straight path below starts again from the caller's rectangles
    // and applies the offset itself; moving the originals here would apply it twice.
    CRect s = *sourceRect, d = *destinationRect;
    if (!ClipMovedBlitRects(UnlimitedBounds(), -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()), &s,
                            &d))
      return false;
    // Each row is drawn on its own: only the rows inside the limit are needed.
    const int32_t top = std::max(d.top, m_Limit.top), bottom = std::min(d.bottom, m_Limit.bottom);
    if (top >= bottom) return false;
    // The source must be trimmed before d changes, since the amounts come from d's old edges: with
    // d.top at 0 and the limit at 5, the source starts 5 rows lower.
    s.top += top - d.top;
    s.bottom -= d.bottom - bottom;
    d.top = top;
    d.bottom = bottom;
    // Null means the limit does not cut the span sideways, and control falls through to the
    // straight path with the caller's rectangles untouched.
    if (CFrame* scratch = BeginCutSpan(d, false)) {
      // This is the destination with its corner moved to (0, 0), as the scratch frame expects.
      CRect aside = MoveRectSaturated(d, -int64_t(d.left), -int64_t(d.top));
      scratch->Blit(source, &s, &aside, blitType);
      EndCutSpan(d);
      *sourceRect = s;
      *destinationRect = d;
      // On this path the caller gets back the whole width that was drawn aside, not the narrower
      // part the limit let through.
      return true;
    }
  }
  CRect bounds;
  m_Clipped.GetBounds(&bounds);
  // The offset and the combined clip are applied in one step, so source and destination are
  // trimmed together once before the target is called.
  if (!ClipMovedBlitRects(bounds, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()), sourceRect,
                          destinationRect))
    return false;
  return m_Target->Blit(source, sourceRect, destinationRect, blitType);
}

void COffsetClippedProxyFrame::ClearRect(const CRect& rect) {
  if (!m_Target) return;
  CRect bounds, r = MoveRectSaturated(rect, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()));
  m_Clipped.GetBounds(&bounds);
  if (ClipRectToBounds(bounds, &r)) m_Target->ClearRect(r);
}

void COffsetClippedProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  if (!m_Target) return;
  CRect bounds, r = MoveRectSaturated(rect, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()));
  // A translucent 565 fill blends in groups of pixels from its left edge.
  if (m_Limited && color.Alpha() < 255 && m_Target->BitsPerPixel() == 16) {
    // The span is a separate copy, so the adjustments below do not reach r, which the straight
    // path at the end still needs.
    CRect span = r;
    if (!ClipRectToBounds(UnlimitedBounds(), &span)) return;
    // Rows on their own, and the groups of four counted from the left edge
    // (the pixels after the last whole group are blended another way): the
    // span starts at the group the limit's left edge falls in, and ends at
    // the group its right edge falls in when the limit stops before the tail.
    span.top = std::max(span.top, m_Limit.top);
    span.bottom = std::min(span.bottom, m_Limit.bottom);
    if (span.top >= span.bottom) return;
    // This is the end of the last whole group of four: a span of 10 to 31 is 21 wide, so its
    // groups end at 30 and pixel 30 is the tail.
    const int64_t groupsEnd = int64_t(span.left) + ((int64_t(span.right) - span.left) & ~int64_t(3));
    // Cut where its own groups would be cut (or only through the pixels after
    // them, each blended alone: a fill narrower than four), the part inside
    // the limit blends as the whole fill does there: drawn straight.
    const int64_t a = std::max(span.left, m_Limit.left), b = std::min(span.right, m_Limit.right);
    // For the span 10 to 31, a limit of 14 to 26 cuts 4 and 16 pixels from the left edge, both
    // multiples of four, so it is exact. A limit of 17 to 25 cuts at 7 and 15 and is not.
    const bool exact = a >= groupsEnd || (((a - span.left) & 3) == 0 && (b >= groupsEnd || ((b - span.left) & 3) == 0));
    // With the limit starting at 17, the 7 pixels before it round down to 4 and the left edge
    // moves from 10 to 14, still on a group boundary. The minimum keeps the left edge from passing
    // the right one.
    if (m_Limit.left > span.left) span.left += std::min((m_Limit.left - span.left) & ~3, span.right - span.left);
    // With the limit ending at 25, the 11 pixels from 14 round up to 12, so the span ends at 26.
    // It then holds three whole groups and covers the limit's 17 to 25.
    if (m_Limit.right <= groupsEnd && m_Limit.right > span.left)
      span.right = int32_t(std::min(groupsEnd, int64_t(span.left) + ((int64_t(m_Limit.right) - span.left + 3) & ~int64_t(3))));
    if (CFrame* scratch = exact ? nullptr : BeginCutSpan(span, false)) {
      scratch->FillRect(MoveRectSaturated(span, -int64_t(span.left), -int64_t(span.top)), color);
      EndCutSpan(span);
      return;
    }
  }
  m_Clipped.GetBounds(&bounds);
  if (ClipRectToBounds(bounds, &r)) m_Target->FillRect(r, color);
}

void COffsetClippedProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  if (!m_Target) return;
  CRect bounds, r = MoveRectSaturated(rect, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()));
  m_Clipped.GetBounds(&bounds);
  if (ClipRectToBounds(bounds, &r)) m_Target->RemapRect(r, remap);
}

void COffsetClippedProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (!m_Target) return;
  CRect bounds;
  m_Clipped.GetBounds(&bounds);
  if (!MoveLine(bounds, -int64_t(m_Offset.GetOffsetX()), -int64_t(m_Offset.GetOffsetY()), &x0, &y0, &x1, &y1)) return;
  // A rectangle is convex, so a line with both ends inside lies wholly inside and needs neither
  // cutting nor masking.
  if (Inside(bounds, x0, y0) && Inside(bounds, x1, y1)) {
    m_Target->DrawLine(x0, y0, x1, y1, color);
    return;
  }
  const int64_t dx = int64_t(x1) - x0, dy = int64_t(y1) - y0;
  if (dx == 0 || dy == 0 || dx == dy || dx == -dy) {
    // Level, upright and diagonal lines step the same from any point on them:
    // cut to the clip, they set the pixels of the whole line inside it.
    if (ClipLineToRect(bounds, &x0, &y0, &x1, &y1)) m_Target->DrawLine(x0, y0, x1, y1, color);
    return;
  }
  // Any other slope: the whole line is walked as the target walks it (in its
  // pixel coordinates, cut to its pixels only) and masked here, so that a clip
  // never changes which pixels of the line are set.
  const int32_t hx = m_Target->HotSpotX(), hy = m_Target->HotSpotY();
  const CRect pixels{0, 0, m_Target->Width(), m_Target->Height()};
  const int64_t px0 = int64_t(x0) - hx, py0 = int64_t(y0) - hy, px1 = int64_t(x1) - hx, py1 = int64_t(y1) - hy;
  if (!FitsInt32(px0) || !FitsInt32(py0) || !FitsInt32(px1) || !FitsInt32(py1)) return;
  WalkLinePixels(pixels, int32_t(px0), int32_t(py0), int32_t(px1), int32_t(py1), [&](int32_t x, int32_t y) {
    const int32_t fx = x + hx, fy = y + hy;
    if (Inside(bounds, fx, fy)) m_Target->SetPixel(fx, fy, color);
  });
}

void COffsetClippedProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  if (!m_Target) return;
  CRect bounds;
  m_Clipped.GetBounds(&bounds);
  const float ox = float(m_Offset.GetOffsetX()), oy = float(m_Offset.GetOffsetY());
  x0 -= ox, y0 -= oy, x1 -= ox, y1 -= oy;
  if (m_Limited) {
    // Its steps start where the clip cuts it: cut by the limit too, it is
    // drawn whole aside (with the pixel beside each step) and copied back.
    if (!ClipLineToRectF(ToRectF(UnlimitedBounds()), &x0, &y0, &x1, &y1)) return;
    // The span leaves a margin round the line for neighbouring pixels: x from 2.5 to 9.2 gives 1
    // to 12, with the right edge excluded.
    CRect span{int32_t(std::floor(std::min(x0, x1))) - 1, int32_t(std::floor(std::min(y0, y1))) - 1,
               int32_t(std::floor(std::max(x0, x1))) + 3, int32_t(std::floor(std::max(y0, y1))) + 3};
    CRect targetBounds, inside;
    m_Target->GetBounds(&targetBounds);
    if (!ClipRectToBounds(targetBounds, &span)) return;
    inside = span;
    if (!ClipRectToBounds(m_Limit, &inside)) return;
    // If the limit contains the whole span, the line cannot be altered by it and is drawn straight
    // on the target.
    if (inside.left == span.left && inside.top == span.top && inside.right == span.right &&
        inside.bottom == span.bottom) {
      m_Target->DrawLineAA(x0, y0, x1, y1, color);
    } else if (CFrame* scratch = BeginCutSpan(span, true)) {
      scratch->DrawLineAA(x0 - float(span.left), y0 - float(span.top), x1 - float(span.left), y1 - float(span.top),
                          color);
      EndCutSpan(span);
    }
    return;
  }
  // Without a limit the clip itself is where the line is meant to be cut, so no detour is needed.
  if (ClipLineToRectF(ToRectF(bounds), &x0, &y0, &x1, &y1)) m_Target->DrawLineAA(x0, y0, x1, y1, color);
}

bool COffsetClippedProxyFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  int32_t tx, ty;
  // For a point outside the combined clip the answer is false and the colour is not written, as in
  // CClippedProxyFrame but unlike COffsetProxyFrame, which sets it to zero.
  return ToClippedTarget(x, y, &tx, &ty) && m_Target->GetPixelColor(tx, ty, color);
}

uint32_t COffsetClippedProxyFrame::GetPixelValue(int32_t x, int32_t y) const {
  int32_t tx, ty;
  return ToClippedTarget(x, y, &tx, &ty) ? m_Target->GetPixelValue(tx, ty) : 0;
}

void COffsetClippedProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  int32_t tx, ty;
  if (ToClippedTarget(x, y, &tx, &ty)) m_Target->SetPixel(tx, ty, color);
}

bool COffsetClippedProxyFrame::HitTest(int32_t x, int32_t y) const {
  int32_t tx, ty;
  return ToClippedTarget(x, y, &tx, &ty) && m_Target->HitTest(tx, ty);
}

void COffsetClippedProxyFrame::GetBounds(CRect* bounds) const {
  m_Clipped.GetBounds(bounds);
  *bounds = MoveRectSaturated(*bounds, m_Offset.GetOffsetX(), m_Offset.GetOffsetY());
}

int COffsetClippedProxyFrame::HotSpotX() const {
  // The hot spot moves with the bounds, so it stays at the same place relative to them in the
  // caller's coordinates.
  return SaturateToInt32(int64_t(CProxyFrame::HotSpotX()) + m_Offset.GetOffsetX());
}

int COffsetClippedProxyFrame::HotSpotY() const {
  return SaturateToInt32(int64_t(CProxyFrame::HotSpotY()) + m_Offset.GetOffsetY());
}

// ------------------------------------------------------------ CScaledProxyFrame

CRect CScaledProxyFrame::ScaleRect(const CRect& r, float sx, float sy) {
  // The corner and the size are scaled separately, so rectangles of equal size stay equal wherever
  // they lie. At a scale of 0.5, 3 to 6 becomes 1 to 2: the corner 1.5 and the width 1.5 both
  // truncate to 1. Scaling the right edge directly would give 3. A width of 1 becomes 0 at that
  // scale.
  const int32_t left = TruncSaturated(double(r.left) * sx), top = TruncSaturated(double(r.top) * sy);
  return CRect{left, top, SaturateToInt32(left + int64_t(TruncSaturated(double(int64_t(r.right) - r.left) * sx))),
               SaturateToInt32(top + int64_t(TruncSaturated(double(int64_t(r.bottom) - r.top) * sy)))};
}

bool CScaledProxyFrame::Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect,
                             CBlitType& blitType) {
  if (!m_Target || !source) return false;
  // The scaled rectangles are local, so this proxy, unlike the others, leaves the caller's
  // rectangles unchanged.
  CRect s = ScaleRect(*sourceRect, m_ScaleX, m_ScaleY);
  CRect d = ScaleRect(*destinationRect, m_ScaleX, m_ScaleY);
  // The whole source is scaled, not just the requested part, and the blit then takes its piece
  // from that copy. Its size truncates: a width of 15 at 0.5 asks for 7.
  CFrameInterface* scaled = GetScaledFrame(source, TruncSaturated(double(source->Width()) * m_ScaleX),
                                           TruncSaturated(double(source->Height()) * m_ScaleY));
  if (!scaled) return false;
  // The copy's hot spot is (0, 0): the unscaled source's hot spot, scaled.
  s = MoveRectSaturated(s, -int64_t(TruncSaturated(double(source->HotSpotX()) * m_ScaleX)),
                        -int64_t(TruncSaturated(double(source->HotSpotY()) * m_ScaleY)));
  return m_Target->Blit(scaled, &s, &d, blitType);
}

void CScaledProxyFrame::ClearRect(const CRect& rect) {
  if (m_Target) m_Target->ClearRect(ScaleRect(rect, m_ScaleX, m_ScaleY));
}

void CScaledProxyFrame::FillRect(const CRect& rect, const CColor& color) {
  if (m_Target) m_Target->FillRect(ScaleRect(rect, m_ScaleX, m_ScaleY), color);
}

void CScaledProxyFrame::RemapRect(const CRect& rect, const CColorTable& remap) {
  if (m_Target) m_Target->RemapRect(ScaleRect(rect, m_ScaleX, m_ScaleY), remap);
}

void CScaledProxyFrame::DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) {
  if (m_Target)
    m_Target->DrawLine(TruncSaturated(double(x0) * m_ScaleX), TruncSaturated(double(y0) * m_ScaleY),
                       TruncSaturated(double(x1) * m_ScaleX), TruncSaturated(double(y1) * m_ScaleY), color);
}

void CScaledProxyFrame::DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) {
  // The ends stay in floating point, so fractions of a pixel produced by the scale reach the
  // target.
  if (m_Target) m_Target->DrawLineAA(x0 * m_ScaleX, y0 * m_ScaleY, x1 * m_ScaleX, y1 * m_ScaleY, color);
}

bool CScaledProxyFrame::GetPixelColor(int32_t x, int32_t y, CColor* color) const {
  if (m_Target)
    return m_Target->GetPixelColor(TruncSaturated(double(x) * m_ScaleX), TruncSaturated(double(y) * m_ScaleY), color);
  color->Set(0, 0, 0, 0);
  return false;
}

uint32_t CScaledProxyFrame::GetPixelValue(int32_t x, int32_t y) const {
  return m_Target ? m_Target->GetPixelValue(TruncSaturated(double(x) * m_ScaleX), TruncSaturated(double(y) * m_ScaleY))
                  : 0;
}

void CScaledProxyFrame::SetPixel(int32_t x, int32_t y, const CColor& color) {
  if (m_Target)
    m_Target->SetPixel(TruncSaturated(double(x) * m_ScaleX), TruncSaturated(double(y) * m_ScaleY), color);
}

bool CScaledProxyFrame::HitTest(int32_t x, int32_t y) const {
  return m_Target &&
         m_Target->HitTest(TruncSaturated(double(x) * m_ScaleX), TruncSaturated(double(y) * m_ScaleY));
}

void CScaledProxyFrame::GetBounds(CRect* bounds) const {
  // Scaling by the inverse leads back to the caller's coordinates: 100 target pixels at 0.5 appear
  // as 200. Truncation in both directions means a round trip need not be exact.
  CProxyFrame::GetBounds(bounds);
  *bounds = ScaleRect(*bounds, 1.0f / m_ScaleX, 1.0f / m_ScaleY);
}

// Dividing undoes the scale in the same way as GetBounds does, so a target hot spot of 5 at 0.5 is
// reported as 10.
int CScaledProxyFrame::HotSpotX() const { return TruncSaturated(double(CProxyFrame::HotSpotX()) / m_ScaleX); }
int CScaledProxyFrame::HotSpotY() const { return TruncSaturated(double(CProxyFrame::HotSpotY()) / m_ScaleY); }

}  // namespace ql
