// CFrameInterface, the abstract image every frame class implements, and the shared
// rectangle and line clippers; used by frames, proxies, blit types and the toolkit.
#pragma once

#include <cstdint>

#include "blit/BlitSurface.h"
#include "object/Object.h"
#include "object/ReflectMacros.h"

namespace ql {

class CBlitType;
class CColor;
class CColorTable;

// {left, top, right, bottom}, right and bottom exclusive; empty when right <= left
// or bottom <= top. The blit routines take the same record.
using CRect = CBlitRect;

struct CRectF {
  float left = 0, top = 0, right = 0, bottom = 0;
};

// Positions come from scaled data and may lie anywhere: clipping arithmetic
// runs in 64 bits and results go back held to the int32 range.
inline int32_t SaturateToInt32(int64_t v) { return v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : int32_t(v); }
inline int32_t SaturatingAdd(int32_t v, int64_t d) { return SaturateToInt32(int64_t(v) + d); }

struct CRect64 {
  int64_t left = 0, top = 0, right = 0, bottom = 0;
};
inline CRect64 ToRect64(const CRect& r) { return CRect64{r.left, r.top, r.right, r.bottom}; }
inline CRect SaturateRect(const CRect64& r) {
  return CRect{SaturateToInt32(r.left), SaturateToInt32(r.top), SaturateToInt32(r.right),
               SaturateToInt32(r.bottom)};
}
inline CRect64 OffsetRect64(const CRect64& r, int64_t dx, int64_t dy) {
  return CRect64{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}
// The rectangle moved by (dx, dy), each edge held to the int32 range.
inline CRect OffsetRectSaturating(const CRect& r, int64_t dx, int64_t dy) {
  return SaturateRect(OffsetRect64(ToRect64(r), dx, dy));
}

// ------------------------------------------------------------ rectangle and line clippers
// Clips destination to bounds (top, bottom, left, right in that order) and moves
// the same edges of source by the same amounts (held to the int32 range); false
// when nothing is left.
bool ClipBlitRects(const CRect& bounds, CRect* source, CRect* destination);
// The same steps on 64-bit rectangles (exact for any int32 inputs and offsets).
bool ClipBlitRects(const CRect& bounds, CRect64* source, CRect64* destination);
// Intersects rect with bounds in place; false when it is or becomes empty.
bool ClipRectToBounds(const CRect& bounds, CRect* rect);
inline bool SameRect(const CRect& a, const CRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
inline bool IsEmptyRect(const CRect& r) { return r.left >= r.right || r.top >= r.bottom; }
// Every pixel of inner lies in outer (edges may meet).
inline bool RectContains(const CRect& outer, const CRect& inner) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
}
// The smallest rectangle holding both; an empty one adds nothing.
inline CRect UnionRect(const CRect& a, const CRect& b) {
  if (IsEmptyRect(a)) return b;
  if (IsEmptyRect(b)) return a;
  return CRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
               a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
// Both not empty and sharing at least one pixel.
inline bool RectsIntersect(const CRect& a, const CRect& b) {
  return a.left < a.right && a.top < a.bottom && b.left < b.right && b.top < b.bottom && a.left < b.right &&
         b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Outcode bits of a point against a rectangle with right and bottom exclusive.
inline constexpr uint32_t kClipAbove = 1, kClipRight = 2, kClipBelow = 4, kClipLeft = 8;

// Cohen-Sutherland clip of the segment to bounds; the points change only when
// the answer is true. Slopes are taken in single precision.
bool ClipLineToRect(const CRect& bounds, int32_t* x0, int32_t* y0, int32_t* x1, int32_t* y1);
bool ClipLineToRectF(const CRectF& bounds, float* x0, float* y0, float* x1, float* y1);
// Moves (px, py) onto the first edge of code that gives an inside point, along
// the line through (ox, oy); keeps the last computed position otherwise.
void IntersectLineWithEdge(const CRect& bounds, int32_t ox, int32_t oy, int32_t* px, int32_t* py, uint32_t code);
void IntersectLineWithEdgeF(const CRectF& bounds, float ox, float oy, float* px, float* py, uint32_t code);

// ------------------------------------------------------------ the frame interface
// Positions are frame coordinates (origin at the hot spot; HotSpotX/Y give the
// frame coordinates of the top-left pixel) except in BlitThroughType and the
// blit routines, which take pixel coordinates.
class CFrameInterface : public CObject {
  QL_CLASS(CFrameInterface, CObject)

 public:
  CFrameInterface() = default;
  ~CFrameInterface() override = default;

  // Copies sourceRect (source frame coordinates) onto destinationRect (own
  // coordinates) through the blit type; both may change. False without pixels
  // or when clipping leaves nothing.
  virtual bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) = 0;
  virtual void ClearRect(const CRect& rect) = 0;
  virtual void Clear() = 0;
  virtual void FillAll(const CColor& color) = 0;
  virtual void FillAllBytes(int value) = 0;
  // Blends when the colour's alpha is below 255 (16 bits).
  virtual void FillRect(const CRect& rect, const CColor& color) = 0;
  virtual int BitsPerPixel() const = 0;
  virtual int BytesPerPixel() const = 0;
  virtual uint8_t* Pixels() const = 0;
  virtual uint8_t* PlaneData1() const = 0;
  virtual uint8_t* PlaneData2() const = 0;
  virtual uint8_t* PlaneData3() const = 0;
  virtual uint8_t* PlaneData4() const = 0;
  virtual void GetBounds(CRect* bounds) const = 0;
  virtual CFrameInterface* GetRealFrame() { return this; }
  virtual uint32_t Flags() const = 0;
  virtual int Height() const = 0;
  virtual int Pitch() const = 0;  // pixels from one row to the next
  virtual int Log2Width() const = 0;
  virtual int Log2Height() const = 0;
  virtual int HotSpotX() const = 0;
  virtual int HotSpotY() const = 0;
  virtual int Width() const = 0;
  virtual const int32_t* RowOffsets() const = 0;
  virtual const int32_t* PlaneRowOffsets1() const = 0;
  virtual const int32_t* PlaneRowOffsets2() const = 0;
  virtual const int32_t* PlaneRowOffsets3() const = 0;
  virtual const int32_t* PlaneRowOffsets4() const = 0;
  // Both end points included.
  virtual void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) = 0;
  virtual void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) = 0;
  // False (and transparent black) outside the frame.
  virtual bool GetPixelColor(int32_t x, int32_t y, CColor* color) const = 0;
  virtual uint32_t GetPixelValue(int32_t x, int32_t y) const = 0;
  virtual void SetPixel(int32_t x, int32_t y, const CColor& color) = 0;
  virtual bool HitTest(int32_t x, int32_t y) const = 0;
  virtual void RemapRect(const CRect& rect, const CColorTable& remap) = 0;
  virtual CColorTable* GetPalette() const { return nullptr; }
  virtual bool HasPalette() const { return false; }

  // ------------------------------------------------------------ convenience
  // The source's hot spot lands at (x, y).
  bool BlitFrameAt(CFrameInterface* source, int32_t x, int32_t y, CBlitType& blitType);
  // Top, bottom, left, right edges along the inside; corners are drawn twice.
  void DrawRectOutline(const CRect& rect, const CColor& color);
  void FillRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const CColor& color);
  // Nothing when right < left or bottom < top.
  void RemapRectangle(int32_t left, int32_t top, int32_t right, int32_t bottom, const CColorTable& remap);

  // What the blit routines read of this frame (pixels, byte pitch, planes...),
  // gathered through the accessors; frames that hold these themselves answer
  // directly.
  virtual CBlitSurface DescribeForBlit();
};

}  // namespace ql
