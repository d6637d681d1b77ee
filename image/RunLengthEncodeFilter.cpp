// The run-length encoder's load-filter node and its registration.
#include "image/RunLengthEncodeFilter.h"

#include "image/DepthConversion.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"
#include "image/RunLengthEncode.h"

namespace ql {

CImageLoadFilter* CRunLengthEncodeFilter::Clone() const { return NewLoadFilterNode<CRunLengthEncodeFilter>(m_Mode); }

bool CRunLengthEncodeFilter::Apply(CFrame* frame, const CRect&) {
  if (!frame) return false;
  if (frame->RunLengthKind() != 0) return true;
  // The depth the chain converts to: the conversion node after this one, else
  // this node's own target, else the frame depth.
  const auto* convert = dynamic_cast<const CConvertDepthFilter*>(FindFilter(LoadFilterConvertDepth));
  const int32_t target = convert ? convert->GetTargetBits()
                         : GetOwnTargetDepth() > 0 ? GetOwnTargetDepth()
                                                   : GetFrameBitDepth();
  return EncodeRunLengthFrame(*frame, m_Mode, target, convert && convert->IsDithered());
}

CImageLoadFilter* MakeRunLengthEncodeFilter(int32_t mode) { return NewLoadFilterNode<CRunLengthEncodeFilter>(mode); }

namespace {
[[maybe_unused]] const bool g_RegisteredAtLoad = (SetRunLengthEncodeFilterMaker(&MakeRunLengthEncodeFilter), true);
}  // namespace

}  // namespace ql
