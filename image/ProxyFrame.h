// Proxy frames: CFrameInterface views that own no pixels and pass every
// operation on to a target frame, moved by an offset (COffsetProxyFrame),
// limited to a clip rectangle (CClippedProxyFrame), both at once
// (COffsetClippedProxyFrame, through which every window draws) or scaled
// (CScaledProxyFrame).
#pragma once

#include <cstdint>

#include "image/FrameInterface.h"

namespace ql {

class CFrame;

// Coordinates moved or scaled past the int32 range saturate; a point that would
// leave the range lies outside every frame.
CRect MoveRectSaturated(const CRect& rect, int64_t dx, int64_t dy);

// The 64-bit form of ClipBlitRects on a destination moved by (dx, dy) first:
// the same edge order and the same source moves, without overflow. Both
// rectangles change in place only when the answer is true.
bool ClipMovedBlitRects(const CRect& bounds, int64_t dx, int64_t dy, CRect* source, CRect* destination);

class CProxyFrame : public CFrameInterface {
  QL_CLASS(CProxyFrame, CFrameInterface)

 public:
  CProxyFrame() = default;
  ~CProxyFrame() override = default;  // the target is never deleted

  virtual void SetTarget(CFrameInterface* target) { m_Target = target; }
  CFrameInterface* GetTarget() const { return m_Target; }

  // The target's size plus 4.
  uint32_t GetInstanceSize() const override;

  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void Clear() override;
  void FillAll(const CColor& color) override;
  void FillAllBytes(int value) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  int BitsPerPixel() const override;
  int BytesPerPixel() const override;
  uint8_t* Pixels() const override;
  uint8_t* PlaneData1() const override;
  uint8_t* PlaneData2() const override;
  uint8_t* PlaneData3() const override;
  uint8_t* PlaneData4() const override;
  void GetBounds(CRect* bounds) const override;
  CFrameInterface* GetRealFrame() override;
  uint32_t Flags() const override;
  int Height() const override;
  int Pitch() const override;
  int Log2Width() const override;
  int Log2Height() const override;
  int HotSpotX() const override;
  int HotSpotY() const override;
  int Width() const override;
  const int32_t* RowOffsets() const override;
  const int32_t* PlaneRowOffsets1() const override;
  const int32_t* PlaneRowOffsets2() const override;
  const int32_t* PlaneRowOffsets3() const override;
  const int32_t* PlaneRowOffsets4() const override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  // Not forwarded: a proxy lends no palette.
  CColorTable* GetPalette() const override { return nullptr; }
  bool HasPalette() const override { return false; }

 protected:
  CFrameInterface* m_Target = nullptr;
};

// A point (x, y) of the proxy is the point (x - ox, y - oy) of the target.
class COffsetProxyFrame : public CProxyFrame {
  QL_CLASS(COffsetProxyFrame, CProxyFrame)

 public:
  COffsetProxyFrame() = default;

  void SetOffset(int32_t x, int32_t y) { m_OffsetX = x, m_OffsetY = y; }
  int32_t GetOffsetX() const { return m_OffsetX; }
  int32_t GetOffsetY() const { return m_OffsetY; }

  // The destination rectangle is moved in place (and, where the move would
  // leave the int32 range, clipped to the target first).
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  // The target's bounds moved by (+ox, +oy).
  void GetBounds(CRect* bounds) const override;
  // The offset itself.
  int HotSpotX() const override { return m_OffsetX; }
  int HotSpotY() const override { return m_OffsetY; }

 private:
  // The target point of (x, y); false when it lies outside the int32 range.
  bool ToTarget(int32_t x, int32_t y, int32_t* tx, int32_t* ty) const;

  int32_t m_OffsetX = 0;
  int32_t m_OffsetY = 0;
};

// Drawing limited to the clip rectangle (target coordinates; the target clips
// to itself). The clip is empty until SetTarget or SetClipRect.
class CClippedProxyFrame : public CProxyFrame {
  QL_CLASS(CClippedProxyFrame, CProxyFrame)

 public:
  CClippedProxyFrame() = default;

  // Also clip := the target's bounds.
  void SetTarget(CFrameInterface* target) override;
  void SetClipRect(const CRect& rect) { m_Clip = rect; }
  void SetTargetAndClip(CFrameInterface* target, const CRect& rect);
  const CRect& GetClipRect() const { return m_Clip; }

  // Both rectangles clipped in place; false (nothing forwarded) when nothing is left.
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  // A copy clipped to the clip reaches the target, when anything is left.
  void ClearRect(const CRect& rect) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  // The clip intersected with the target's bounds; an empty intersection keeps
  // its clipped left and top with right := left and bottom := top.
  void GetBounds(CRect* bounds) const override;
  // The clip's size, not limited by the target.
  int Width() const override;
  int Height() const override;

  bool Contains(int32_t x, int32_t y) const {
    return m_Clip.left <= x && x < m_Clip.right && m_Clip.top <= y && y < m_Clip.bottom;
  }

 private:
  CRect m_Clip;
};

// Offset, then clip, applied straight to the real target: the offset member's
// target is the clipped member, whose target is the real target.
class COffsetClippedProxyFrame : public CProxyFrame {
  QL_CLASS(COffsetClippedProxyFrame, CProxyFrame)

 public:
  COffsetClippedProxyFrame() { m_Offset.SetTarget(&m_Clipped); }
  explicit COffsetClippedProxyFrame(CFrameInterface* target) : COffsetClippedProxyFrame() { SetTarget(target); }

  void SetTarget(CFrameInterface* target) override;
  void SetOffset(int32_t x, int32_t y) { m_Offset.SetOffset(x, y); }
  // The rectangle in the proxy's own coordinates (set the offset first); the
  // clip becomes the same area in the target's coordinates, kept inside the
  // limit when one is set.
  void SetClipRect(const CRect& rect);
  // A rectangle of the target that every clip set afterwards is kept inside
  // (the current clip too): the screen draws one damaged area at a time
  // through it. Drawing limited this way sets exactly the pixels inside the
  // limit that drawing without it would set. One-pixel lines are walked as
  // unclipped lines and masked where a clip would move their steps. Routines
  // whose pixels depend on where their span starts and ends (the processor's
  // groups of pixels in translucent fills, in blends by a global alpha and in
  // run-length frames) draw a span the limit cuts sideways whole into a
  // scratch frame holding the target's pixels, and only the part inside the
  // limit is copied back (a fill cut only at its groups' edges, or through
  // the pixels after them, is drawn straight).
  void SetLimit(const CRect& limit);
  void ClearLimit();
  bool HasLimit() const { return m_Limited; }
  const CRect& GetLimit() const { return m_Limit; }

  // The clip as drawing sees it and as it was set (the same without a limit),
  // in target coordinates: what a caller saves and puts back around a clip of its own.
  struct CClipState {
    CRect clip;
    CRect unlimited;
  };
  CClipState GetClipState() const { return CClipState{m_Clipped.GetClipRect(), m_Unlimited}; }
  void SetClipState(const CClipState& state);
  ~COffsetClippedProxyFrame() override;
  COffsetProxyFrame& GetOffsetMember() { return m_Offset; }
  CClippedProxyFrame& GetClippedMember() { return m_Clipped; }

  // Moved by minus the offset, then clipped to the clipped member's bounds;
  // Blit changes the caller's rectangles, the others work on copies.
  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  // The clipped member's bounds moved by (+ox, +oy).
  void GetBounds(CRect* bounds) const override;
  // The target's hot spot plus the offset.
  int HotSpotX() const override;
  int HotSpotY() const override;
  // The clip's size.
  int Width() const override { return m_Clipped.Width(); }
  int Height() const override { return m_Clipped.Height(); }

 private:
  // The target point of (x, y) when it lies inside the clipped bounds.
  bool ToClippedTarget(int32_t x, int32_t y, int32_t* tx, int32_t* ty) const;

  // The clip in target coordinates, inside the limit.
  CRect Limited(const CRect& targetRect) const;
  // The target's bounds and the clip as set, both in target coordinates.
  CRect UnlimitedBounds() const;
  // When the limit cuts the span (target coordinates) sideways (anyCut: or
  // at all): the scratch frame, holding the target's pixels of span at its
  // (0, 0), ready for the operation drawn there moved by (-span.left,
  // -span.top); null otherwise.
  CFrame* BeginCutSpan(const CRect& span, bool anyCut);
  // The part of span inside the limit back from the scratch frame.
  void EndCutSpan(const CRect& span);

  COffsetProxyFrame m_Offset;
  CClippedProxyFrame m_Clipped;
  CRect m_Unlimited{};
  CRect m_Limit{};
  bool m_Limited = false;
  CFrame* m_Scratch = nullptr;  // owned, grown to the largest cut span
};

// A point (x, y) of the proxy is (trunc(x x sx), trunc(y x sy)) of the target;
// sources are drawn through their scaled copies.
class CScaledProxyFrame : public CProxyFrame {
  QL_CLASS(CScaledProxyFrame, CProxyFrame)

 public:
  CScaledProxyFrame() = default;

  float GetScaleX() const { return m_ScaleX; }
  float GetScaleY() const { return m_ScaleY; }

  // left' = trunc(left x sx), right' = left' + trunc(width x sx) (likewise down).
  static CRect ScaleRect(const CRect& rect, float sx, float sy);

  bool Blit(CFrameInterface* source, CRect* sourceRect, CRect* destinationRect, CBlitType& blitType) override;
  void ClearRect(const CRect& rect) override;
  void FillRect(const CRect& rect, const CColor& color) override;
  void RemapRect(const CRect& rect, const CColorTable& remap) override;
  void DrawLine(int32_t x0, int32_t y0, int32_t x1, int32_t y1, const CColor& color) override;
  void DrawLineAA(float x0, float y0, float x1, float y1, const CColor& color) override;
  bool GetPixelColor(int32_t x, int32_t y, CColor* color) const override;
  uint32_t GetPixelValue(int32_t x, int32_t y) const override;
  void SetPixel(int32_t x, int32_t y, const CColor& color) override;
  bool HitTest(int32_t x, int32_t y) const override;
  void GetBounds(CRect* bounds) const override;
  int HotSpotX() const override;
  int HotSpotY() const override;

 private:
  float m_ScaleX = 1.0f;
  float m_ScaleY = 1.0f;
};

}  // namespace ql
