// CConvertDepthFilter, the load filter that rewrites a frame's pixels to its
// target depth in place (plain frames and run-length planes), optionally
// dithered; the frame-file code and the encoder's chains use it.
#pragma once

#include <cstdint>

#include "image/ImageLoadFilter.h"

namespace ql {

// Target 16: plain 24/32-bit pixels become Index565 (dithered at 31 levels per
// channel when asked); alpha-plane run-length frames of 3- or 4-byte pixels
// have their main plane and plane 4 rewritten to 565 and plane 3 to bare alpha
// bytes. Target 24: plain 32-bit frames whose alphas are all 250 or more, and
// alpha-plane frames of 4-byte pixels, lose the alpha byte. Target 8: plain
// 16/24/32-bit frames and five-plane run-length frames become indices of
// g_ConversionColorTable (dithered plain frames through the main palette).
// Anything else, and every frame whose run-length data does not hold together,
// is left as it is. Always answers true.
class CConvertDepthFilter : public CImageLoadFilter {
 public:
  CConvertDepthFilter(bool dither, int32_t bits)
      : CImageLoadFilter(LoadFilterConvertDepth), m_TargetBits(bits), m_Dither(dither ? 1 : 0) {}
  CImageLoadFilter* Clone() const override;
  bool Apply(CFrame* frame, const CRect& rect) override;

  int32_t GetTargetBits() const { return m_TargetBits; }
  bool IsDithered() const { return m_Dither != 0; }

 private:
  int32_t m_TargetBits;
  uint8_t m_Dither;
};

// The conversion itself, for callers outside a chain.
void ConvertFrameDepth(CFrame* frame, int32_t targetBits, bool dither);

}  // namespace ql
