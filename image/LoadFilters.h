// The pixel load filters of the load-filter chain: hot-spot centring, the alpha
// threshold, black to transparency, the dark-pixel threshold, cropping to the
// opaque pixels, un-premultiplying and the optimal palette.
#pragma once

#include <cstdint>

#include "image/ImageLoadFilter.h"

namespace ql {

// Filters that walk pixels read the frame's current size (a crop before them
// changes it) and its rows through the row table; run-length frames are left
// unchanged with the answer false.

// Hot spot -= half the chain's starting size (rounded down).
class CCenterHotSpotFilter : public CImageLoadFilter {
 public:
  CCenterHotSpotFilter() : CImageLoadFilter(LoadFilterCenterHotSpot) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
};

// 32-bit frames: alpha below the threshold becomes 0.
class CAlphaThresholdFilter : public CImageLoadFilter {
 public:
  // The threshold is fraction x 255 truncated (5 / 255 gives 5).
  explicit CAlphaThresholdFilter(float fraction = 5.0f / 255.0f);
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
  uint32_t GetThreshold() const { return m_Threshold; }

 private:
  float m_Fraction;
  uint32_t m_Threshold;
};

// Black to transparency. At target depth 8: dark pixels become index 0 or
// black. Otherwise the alpha of a 32-bit frame (24-bit frames are made 32-bit
// first) becomes the pixel's largest colour component where it is above 5.
class CBlendedWithBlackFilter : public CImageLoadFilter {
 public:
  CBlendedWithBlackFilter() : CImageLoadFilter(LoadFilterBlendedWithBlack) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
};

// 32-bit frames: pixels whose largest colour component is below the threshold
// become 0 in all four bytes.
class CCropColorThresholdFilter : public CImageLoadFilter {
 public:
  explicit CCropColorThresholdFilter(uint32_t threshold = 15)
      : CImageLoadFilter(LoadFilterCropColorThreshold), m_Threshold(threshold) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
  uint32_t GetThreshold() const { return m_Threshold; }

 private:
  uint32_t m_Threshold;
};

// Cuts the frame to the box of its opaque pixels, which keep their positions
// (the hot spot moves); a frame without any loses its storage.
class CCropToBoundsFilter : public CImageLoadFilter {
 public:
  CCropToBoundsFilter() : CImageLoadFilter(LoadFilterCropToBounds) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
};

// 32-bit frames: colour divided by alpha (raised to the largest component so
// nothing passes 255) for alphas other than 0 and 255.
class CUnpremultiplyFilter : public CImageLoadFilter {
 public:
  CUnpremultiplyFilter() : CImageLoadFilter(LoadFilterUnpremultiply) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
};

// The frame's palette := black, 254 colours of its pixels from entry 1, white at 255.
class COptimalPaletteFilter : public CImageLoadFilter {
 public:
  COptimalPaletteFilter() : CImageLoadFilter(LoadFilterOptimalPalette) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;
};

}  // namespace ql
