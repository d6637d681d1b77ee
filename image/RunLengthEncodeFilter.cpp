// The run-length encoder's load-filter node and its registration.
#include "image/RunLengthEncodeFilter.h"

#include "image/Frame.h"
#include "image/RunLengthEncode.h"

namespace ql {

CImageLoadFilter* CRunLengthEncodeFilter::Clone() const { return NewLoadFilterNode<CRunLengthEncodeFilter>(m_Mode); }

bool CRunLengthEncodeFilter::Apply(CFrame* frame, const CRect&) {
  if (!frame || frame->RunLengthKind() != 0) return true;
  return EncodeRunLengthFrame(*frame, m_Mode, GetTargetDepth());
}

CImageLoadFilter* MakeRunLengthEncodeFilter(int32_t mode) { return NewLoadFilterNode<CRunLengthEncodeFilter>(mode); }

namespace {
[[maybe_unused]] const bool g_RegisteredAtLoad = (SetRunLengthEncodeFilterMaker(&MakeRunLengthEncodeFilter), true);
}  // namespace

}  // namespace ql
