// The load-filter chain's run-length node: encodes the frame at the depth the
// chain converts to (the conversion node after it, else its own or the frame depth).
#include "image/DepthConversion.h"
#include "image/Frame.h"
#include "image/ImageLoadFilter.h"
#include "image/RunLengthEncode.h"

namespace ql {
namespace {

class CRunLengthEncodeFilter : public CImageLoadFilter {
 public:
  explicit CRunLengthEncodeFilter(int32_t mode) : CImageLoadFilter(LoadFilterRunLengthEncode), m_Mode(mode) {}

  CImageLoadFilter* Clone() const override { return NewLoadFilterNode<CRunLengthEncodeFilter>(m_Mode); }

  bool Apply(CFrame* frame, const CRect&) override {
    if (!frame) return false;
    const auto* convert = dynamic_cast<const CConvertDepthFilter*>(FindFilter(LoadFilterConvertDepth));
    const int32_t target = convert ? convert->GetTargetBits()
                           : GetOwnTargetDepth() > 0 ? GetOwnTargetDepth()
                                                     : GetFrameBitDepth();
    return EncodeRunLengthFrame(*frame, m_Mode, target);
  }

 private:
  int32_t m_Mode;
};

CImageLoadFilter* MakeRunLengthEncodeFilter(int32_t mode) { return NewLoadFilterNode<CRunLengthEncodeFilter>(mode); }

const bool s_MakerRegistered = (SetRunLengthEncodeFilterMaker(&MakeRunLengthEncodeFilter), true);

}  // namespace
}  // namespace ql
