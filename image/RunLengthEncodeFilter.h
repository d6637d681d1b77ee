// CRunLengthEncodeFilter, the load-filter node (id 8) that run-length encodes
// a frame (EncodeRunLengthFrame) for the chain's target depth; registered with
// the filter chain at load.
#pragma once

#include <cstdint>

#include "image/ImageLoadFilter.h"

namespace ql {

class CRunLengthEncodeFilter : public CImageLoadFilter {
 public:
  // mode 0: five-plane, 1: alpha-plane.
  explicit CRunLengthEncodeFilter(int32_t mode) : CImageLoadFilter(LoadFilterRunLengthEncode), m_Mode(mode) {}
  CImageLoadFilter* Clone() const override;
  // Encodes for the target depth of the conversion after this node; a frame
  // already encoded is left as it is.
  bool Apply(CFrame* frame, const CRect& rect) override;
  int32_t GetMode() const { return m_Mode; }

 private:
  int32_t m_Mode;
};

CImageLoadFilter* MakeRunLengthEncodeFilter(int32_t mode);

}  // namespace ql
