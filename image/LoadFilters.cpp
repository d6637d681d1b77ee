// The pixel load filters: hot-spot centring, alpha threshold, black to
// transparency, dark-pixel threshold, crop to the opaque pixels, un-premultiply
// and the optimal palette.
#include "image/LoadFilters.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <new>

#include "blit/ColorQuantizer.h"
#include "blit/NormalBlitType.h"
#include "image/Frame.h"

namespace ql {

namespace {

// Calls fn on every pixel of a plain frame of the given bits, row by row
// through the row table, at the frame's current size. False (nothing done)
// for other depths and for run-length frames.
template <class Fn>
bool ForEachPixel(CFrame* frame, int bits, Fn fn) {
  if (!frame || frame->BitsPerPixel() != bits || frame->RunLengthKind() != 0) return false;
  uint8_t* pixels = frame->Pixels();
  const int32_t* rows = frame->RowOffsets();
  if (!pixels || !rows) return true;
  const intptr_t bytes = bits / 8;
  for (int32_t y = 0; y < frame->Height(); ++y) {
    uint8_t* p = pixels + intptr_t(rows[y]) * bytes;
    for (int32_t x = 0; x < frame->Width(); ++x, p += bytes) fn(p);
  }
  return true;
}

uint32_t LargestColour(const uint8_t* bgr) { return std::max({bgr[0], bgr[1], bgr[2]}); }

}  // namespace

// ------------------------------------------------------------ centre hot spot

CImageLoadFilter* CCenterHotSpotFilter::Clone() const { return NewLoadFilterNode<CCenterHotSpotFilter>(); }

bool CCenterHotSpotFilter::Apply(CFrame* frame, const CRect& rect) {
  if (!frame) return false;
  const int32_t halfWidth = int32_t(uint32_t(rect.right - rect.left) / 2);
  const int32_t halfHeight = int32_t(uint32_t(rect.bottom - rect.top) / 2);
  frame->OffsetHotSpot(-halfWidth, -halfHeight);
  return true;
}

// ------------------------------------------------------------ alpha threshold

CAlphaThresholdFilter::CAlphaThresholdFilter(float fraction)
    : CImageLoadFilter(LoadFilterAlphaThreshold), m_Fraction(fraction), m_Threshold(uint32_t(fraction * 255.0f)) {}

CImageLoadFilter* CAlphaThresholdFilter::Clone() const { return NewLoadFilterNode<CAlphaThresholdFilter>(m_Fraction); }

bool CAlphaThresholdFilter::Apply(CFrame* frame, const CRect&) {
  return ForEachPixel(frame, 32, [this](uint8_t* p) {
    if (p[3] < m_Threshold) p[3] = 0;
  });
}

// ------------------------------------------------------------ blended with black

CImageLoadFilter* CBlendedWithBlackFilter::Clone() const { return NewLoadFilterNode<CBlendedWithBlackFilter>(); }

bool CBlendedWithBlackFilter::Apply(CFrame* frame, const CRect&) {
  if (!frame || frame->Width() == 0) return false;
  if (frame->RunLengthKind() != 0) return false;
  if (GetTargetDepth() == 8) {
    switch (frame->BitsPerPixel()) {
      case 8: {
        const CColorTable* palette = GetMainPalette();
        ForEachPixel(frame, 8, [palette](uint8_t* p) {
          if (!*p) return;
          int r, g, b;
          palette->GetPaletteEntry(*p, &r, &g, &b);
          if (std::max({r, g, b}) < 40) *p = 0;
        });
        break;
      }
      case 24:
        ForEachPixel(frame, 24, [](uint8_t* p) {
          if (LargestColour(p) < 40) p[0] = p[1] = p[2] = 0;
        });
        break;
      case 32:
        ForEachPixel(frame, 32, [](uint8_t* p) {
          if (LargestColour(p) < 40) p[0] = p[1] = p[2] = p[3] = 0;
        });
        break;
      default: break;
    }
    return true;
  }
  if (frame->BitsPerPixel() == 24 && frame->Pixels()) {
    // Made 32-bit (alpha 255) through "Normal", keeping the hot spot.
    CFrame wide;
    wide.Create(frame->Width(), frame->Height(), 32);
    wide.SetHotSpotOffset(frame->HotSpotX(), frame->HotSpotY());
    const CRect all = frame->PixelBounds();
    wide.BlitThroughType(frame, all, all, g_NormalBlitType);
    frame->CopyFrom(&wide);
  }
  ForEachPixel(frame, 32, [](uint8_t* p) {
    if (p[3] > 5) p[3] = uint8_t(LargestColour(p));
  });
  return true;
}

// ------------------------------------------------------------ crop colour threshold

CImageLoadFilter* CCropColorThresholdFilter::Clone() const {
  return NewLoadFilterNode<CCropColorThresholdFilter>(m_Threshold);
}

bool CCropColorThresholdFilter::Apply(CFrame* frame, const CRect&) {
  return ForEachPixel(frame, 32, [this](uint8_t* p) {
    if (LargestColour(p) < m_Threshold) p[0] = p[1] = p[2] = p[3] = 0;
  });
}

// ------------------------------------------------------------ crop to bounds

CImageLoadFilter* CCropToBoundsFilter::Clone() const { return NewLoadFilterNode<CCropToBoundsFilter>(); }

bool CCropToBoundsFilter::Apply(CFrame* frame, const CRect&) {
  // Run-length frames cannot be copied through "Normal": cropping would lose them.
  if (!frame || frame->RunLengthKind() != 0) return false;
  const int32_t hotX = frame->HotSpotX(), hotY = frame->HotSpotY();
  frame->SetHotSpotOffset(0, 0);
  CRect box;
  frame->GetOpaqueBounds(&box);
  if (box.Width() <= 0) {
    frame->FreePixels();
    return true;
  }
  CFrame cut;
  cut.CopyRegionFrom(frame, box);
  frame->CopyFrom(&cut);
  frame->SetHotSpotOffset(hotX + box.left, hotY + box.top);
  return true;
}

// ------------------------------------------------------------ un-premultiply

CImageLoadFilter* CUnpremultiplyFilter::Clone() const { return NewLoadFilterNode<CUnpremultiplyFilter>(); }

bool CUnpremultiplyFilter::Apply(CFrame* frame, const CRect&) {
  constexpr float kUnit = 0.003921569f;  // 1/255 in single precision
  return ForEachPixel(frame, 32, [](uint8_t* p) {
    const uint32_t a = p[3];
    if (a == 0 || a == 255) return;
    // f is raised to the largest colour component so no channel passes 255.
    float f = float(a) * kUnit;
    for (int k = 2; k >= 0; --k)
      if (float(p[k]) / f > 255.0f) f = float(p[k]) * kUnit;
    if (!(f > 0.0f)) return;
    for (int k = 2; k >= 0; --k) {
      const float v = std::floor(float(p[k]) / f + 0.5f);
      p[k] = uint8_t(v > 255.0f ? 255.0f : v);
    }
  });
}

// ------------------------------------------------------------ optimal palette

CImageLoadFilter* COptimalPaletteFilter::Clone() const { return NewLoadFilterNode<COptimalPaletteFilter>(); }

bool COptimalPaletteFilter::Apply(CFrame* frame, const CRect&) {
  if (!frame) return false;
  // 1 MiB: on the heap, never on the loading thread's stack.
  std::unique_ptr<CColorHistogram> histogram(new (std::nothrow) CColorHistogram);
  if (!histogram) return false;
  histogram->Clear();
  histogram->AddFrame(frame->PixelSurface());
  CColorTable palette;
  if (!palette.BuildPaletteFromHistogram(*histogram, 1, 254)) return false;
  frame->SetPalette(palette);
  return true;
}

}  // namespace ql
