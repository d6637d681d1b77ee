// The rectangle and line clippers shared by every frame class, and the frame
// interface's convenience operations.
#include "image/FrameInterface.h"

#include <cmath>

#include "blit/Color.h"

namespace ql {

// ------------------------------------------------------------ rectangles

bool ClipBlitRects(const CRect& bounds, CRect64* source, CRect64* destination) {
  CRect64& s = *source;
  CRect64& d = *destination;
  if (d.top < bounds.top) {
    // The shift is read from the old d.top, so the source edge has to move before the destination
    // edge is overwritten. With bounds.top 0, d.top -3 and s.top 10, the source then starts at 13.
    s.top += bounds.top - d.top;
    d.top = bounds.top;
    // Leaving here keeps the edges clipped so far, so after a false answer both rectangles may be
    // partly moved.
    if (d.top >= d.bottom) return false;
  }
  if (bounds.bottom < d.bottom) {
    // The difference is negative here: bounds.bottom 100 against d.bottom 104 moves s.bottom up by
    // 4.
    s.bottom += bounds.bottom - d.bottom;
    d.bottom = bounds.bottom;
    if (d.top >= d.bottom) return false;
  }
  if (d.left < bounds.left) {
    s.left += bounds.left - d.left;
    d.left = bounds.left;
    if (d.left >= d.right) return false;
  }
  if (bounds.right < d.right) {
    s.right += bounds.right - d.right;
    d.right = bounds.right;
    if (d.left >= d.right) return false;
  }
  // Catches a destination that was empty from the start but lies within bounds, where none of the
  // four tests above fired.
  return d.right > d.left && d.bottom > d.top;
}

bool ClipBlitRects(const CRect& bounds, CRect* source, CRect* destination) {
  CRect64 s = ToRect64(*source), d = ToRect64(*destination);
  // The work runs in 64 bits because the distance between two int32 edges may not fit in 32. Both
  // rectangles are written back whatever the answer.
  const bool result = ClipBlitRects(bounds, &s, &d);
  *source = SaturateRect(s);
  *destination = SaturateRect(d);
  return result;
}

// Stops at the first edge that leaves nothing and keeps what it has changed by then. With bounds
// {0, 0, 10, 10}, the rectangle {-5, 2, -1, 4} ends as {0, 2, -1, 4} and the answer is false.
bool ClipRectToBounds(const CRect& bounds, CRect* rect) {
  CRect& r = *rect;
  if (r.top < bounds.top) {
    r.top = bounds.top;
    if (r.top >= r.bottom) return false;
  }
  if (bounds.bottom < r.bottom) {
    r.bottom = bounds.bottom;
    if (r.top >= r.bottom) return false;
  }
  if (r.left < bounds.left) {
    r.left = bounds.left;
    if (r.left >= r.right) return false;
  }
  if (bounds.right < r.right) {
    r.right = bounds.right;
    if (r.left >= r.right) return false;
  }
  return r.right > r.left && r.bottom > r.top;
}

// ------------------------------------------------------------ lines

namespace {

// Toward zero; values beyond the int32 range (and NaN) saturate, so that the
// caller's inside test rejects them.
int32_t TruncToInt32(double v) {
  // Written as a negated test so that NaN, for which every ordered comparison is false, also ends
  // here. The limit is one below INT32_MIN because -2147483648.5 still truncates into range.
  if (!(v > -2147483649.0)) return INT32_MIN;
  if (v >= 2147483648.0) return INT32_MAX;
  return int32_t(v);
}

// Right and bottom are exclusive: with right 10, x = 9 sets no bit and x = 10 sets kClipRight. A
// corner region sets two bits, such as above and right, giving 3.
template <class T, class R>
uint32_t OutCode(const R& b, T x, T y) {
  uint32_t code = 0;
  if (y < T(b.top)) code |= kClipAbove;
  if (x >= T(b.right)) code |= kClipRight;
  if (y >= T(b.bottom)) code |= kClipBelow;
  if (x < T(b.left)) code |= kClipLeft;
  return code;
}

template <class T, class R>
bool Inside(const R& b, T x, T y) {
  return T(b.left) <= x && x < T(b.right) && T(b.top) <= y && y < T(b.bottom);
}

// The clipper of both precisions; Intersect moves one end point onto an edge.
template <class T, class R, class Intersect>
bool ClipLine(const R& b, T* x0, T* y0, T* x1, T* y1, Intersect intersect) {
  if (Inside(b, *x0, *y0) && Inside(b, *x1, *y1)) return true;
  const uint32_t code0 = OutCode(b, *x0, *y0), code1 = OutCode(b, *x1, *y1);
  // A shared bit puts both points beyond the same edge, so no part of the segment can be inside.
  if (code0 & code1) return false;
  // The moves work on copies, which keeps the caller's points as they were when the clip fails
  // later.
  T px0 = *x0, py0 = *y0, px1 = *x1, py1 = *y1;
  // Moves (px, py) toward the unmoved other point (ox, oy).
  auto move = [&](T ox, T oy, T* px, T* py, uint32_t code) {
    // Vertical and horizontal segments are settled without a slope, since dividing by a zero
    // difference has to be avoided. The equal coordinate is already in range, or both points would
    // have shared an outcode bit, so only the other one is set to an edge.
    if (*px == ox)
      *py = *py < T(b.top) ? T(b.top) : T(b.bottom - 1);
    else if (*py == oy)
      *px = *px < T(b.left) ? T(b.left) : T(b.right - 1);
    else
      intersect(b, ox, oy, px, py, code);
  };
  if (code0) move(*x1, *y1, &px0, &py0, code0);
  // Aims at the original first point, not at the moved px0 and py0, so that both ends are cut from
  // the same line.
  if (code1) move(*x0, *y0, &px1, &py1, code1);
  // Rejects segments that pass a corner without entering. In bounds {0, 0, 10, 10}, (-5, 3) to (3,
  // -5) share no bit, but the left edge is met at y = -2.
  if (!Inside(b, px0, py0) || !Inside(b, px1, py1)) return false;
  *x0 = px0, *y0 = py0, *x1 = px1, *y1 = py1;
  return true;
}

}  // namespace

// The two points must differ in x and in y, because both m and its inverse are used; ClipLine
// handles the other cases itself.
void IntersectLineWithEdge(const CRect& b, int32_t ox, int32_t oy, int32_t* px, int32_t* py, uint32_t code) {
  // Slope and intercept rounded to single precision, as the clipper always did.
  const float m = float(double(int64_t(*py) - oy) / double(int64_t(*px) - ox));
  // For (-4, 2) toward (4, 6), m is 0.5 and c is 4, so a left edge at 0 gives (0, 4).
  const float c = float(double(*py) - double(*px) * double(m));
  if (code & kClipAbove) {
    *px = TruncToInt32((double(b.top) - c) / m);
    *py = b.top;
    // When this edge gives an outside point, the next edge in code overwrites both coordinates,
    // again from m and c. In bounds {0, 0, 10, 10}, (14, -1) toward (4, 9) meets the top at x =
    // 13, then the right column 9 at y = 4.
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipRight) {
    *px = b.right - 1;
    *py = TruncToInt32(c + double(m) * (b.right - 1));
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipBelow) {
    *px = TruncToInt32((double(b.bottom - 1) - c) / m);
    *py = b.bottom - 1;
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipLeft) {
    *px = b.left;
    *py = TruncToInt32(c + double(m) * b.left);
  }
}

void IntersectLineWithEdgeF(const CRectF& b, float ox, float oy, float* px, float* py, uint32_t code) {
  const float m = (*py - oy) / (*px - ox);
  const float c = *py - *px * m;
  if (code & kClipAbove) {
    *px = (b.top - c) / m;
    *py = b.top;
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipRight) {
    *px = b.right - 1;
    *py = c + m * (b.right - 1);
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipBelow) {
    *px = (b.bottom - 1 - c) / m;
    *py = b.bottom - 1;
    if (Inside(b, *px, *py)) return;
  }
  if (code & kClipLeft) {
    *px = b.left;
    *py = c + m * b.left;
  }
}

bool ClipLineToRect(const CRect& bounds, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1) {
  return ClipLine(bounds, x0, y0, x1, y1, IntersectLineWithEdge);
}

bool ClipLineToRectF(const CRectF& bounds, float* x0, float* y0, float* x1, float* y1) {
  return ClipLine(bounds, x0, y0, x1, y1, IntersectLineWithEdgeF);
}

// ------------------------------------------------------------ CFrameInterface

bool CFrameInterface::BlitFrameAt(CFrameInterface* source, int32_t x, int32_t y, CBlitType& blitType) {
  CRect sourceRect;
  // The bounds are relative to the hot spot, so adding (x, y) is enough to place it: bounds {-8,
  // -8, 8, 8} at (100, 50) become {92, 42, 108, 58}. Blit may change both rectangles, hence the
  // local copies.
  source->GetBounds(&sourceRect);
  CRect destinationRect = OffsetRectSaturating(sourceRect, x, y);
  return Blit(source, &sourceRect, &destinationRect, blitType);
}

// DrawLine includes its end points, so the exclusive edges are reduced by one: {0, 0, 4, 3} uses
// columns 0 to 3 and rows 0 to 2.
void CFrameInterface::DrawRectOutline(const CRect& r, const CColor& color) {
  DrawLine(r.left, r.top, r.right - 1, r.top, color);
  DrawLine(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, color);
  DrawLine(r.left, r.top, r.left, r.bottom - 1, color);
  DrawLine(r.right - 1, r.top, r.right - 1, r.bottom - 1, color);
}

void CFrameInterface::FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const CColor& color) {
  FillRect(CRect{left, top, right, bottom}, color);
}

void CFrameInterface::RemapRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom,
                                     const CColorTable& remap) {
  // Equal edges pass this test, so RemapRect can receive an empty rectangle.
  if (right >= left && bottom >= top) RemapRect(CRect{left, top, right, bottom}, remap);
}

CBlitSurface CFrameInterface::DescribeForBlit() {
  CBlitSurface s;
  s.pixels = Pixels();
  s.width = Width();
  s.height = Height();
  s.bitsPerPixel = BitsPerPixel();
  // Pitch() counts pixels and the surface wants bytes: 640 pixels of 2 bytes give 1280.
  s.pitch = Pitch() * BytesPerPixel();
  s.flags = Flags();
  s.rowOffsets = RowOffsets();
  s.planes[0] = PlaneData1();
  s.planes[1] = PlaneData2();
  s.planes[2] = PlaneData3();
  s.planes[3] = PlaneData4();
  s.planeRowOffsets[0] = PlaneRowOffsets1();
  s.planeRowOffsets[1] = PlaneRowOffsets2();
  s.planeRowOffsets[2] = PlaneRowOffsets3();
  s.planeRowOffsets[3] = PlaneRowOffsets4();
  // Only frames that report a palette lend it to 8-bit blits.
  const CColorTable* palette = HasPalette() ? GetPalette() : nullptr;
  // A colour table of another type is not lent either; the palette is then null.
  s.palette = palette && palette->GetType() == ColorTablePalette ? palette->GetData() : nullptr;
  s.frame = this;
  return s;
}

}  // namespace ql
