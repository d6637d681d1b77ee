// The scaled-frame cache: the holder class, its "Scaled Frame" property on
// every frame, and the two ways of getting a scaled copy.
#include "image/ScaledFrameCache.h"

#include "blit/NormalBlitType.h"
#include "image/SmoothScale.h"
#include "object/ObjectProperties.h"

namespace ql {

QL_DEFINE_CLASS(CScaledFrameHolder, 1.0f) {}

namespace {

CObjectPropertyDescriptor* NewScaledFrameDescriptor() {
  return new CObjectPropertyDescriptor("Scaled Frame", CMemberLocation{0, uint32_t(sizeof(CObject*))},
                                       CScaledFrameHolder::GetStaticClassInfo(), 1, nullptr, nullptr);
}
CObjectPropertyDescriptor* const g_ScaledFrameDescriptor = NewScaledFrameDescriptor();
const CAttachedPropertyRegistration s_ScaledFrameProperty(&CFrameInterface::GetStaticClassInfo, "CFrameInterface",
                                                          g_ScaledFrameDescriptor, "");

}  // namespace

CObjectPropertyDescriptor* GetScaledFrameDescriptor() { return g_ScaledFrameDescriptor; }

CScaledFrameHolder::CScaledFrameHolder(CFrameInterface* source, int32_t width, int32_t height) {
  if (source) m_Frame = MakeScaledFrame(source, width, height);
}

CScaledFrameHolder::~CScaledFrameHolder() { delete m_Frame; }

CFrame* MakeScaledFrame(CFrameInterface* source, int32_t width, int32_t height) {
  if (!source) return nullptr;
  const int32_t depth = GetFrameBitDepth();
  const int32_t w = source->Width(), h = source->Height();
  auto* scaled = new CFrame;
  scaled->Create(width, height, depth);
  // Run-length and other-depth sources become plain pixels at the frame depth
  // first; a plain frame already at that depth is read as it is when "Normal"
  // would only copy it.
  auto* frame = dynamic_cast<CFrame*>(source);
  if (frame && frame->RunLengthKind() == 0 && frame->BitsPerPixel() == depth && g_NormalBlitType.GetAlpha() == 1.0f) {
    scaled->BlitThroughType(frame, CRect{0, 0, w, h}, CRect{0, 0, width, height}, g_SmoothScaleBlitType);
    return scaled;
  }
  CFrame plain;
  plain.Create(w, h, depth);
  CRect from, to{0, 0, w, h};
  source->GetBounds(&from);
  plain.Blit(source, &from, &to, g_NormalBlitType);
  scaled->BlitThroughType(&plain, CRect{0, 0, w, h}, CRect{0, 0, width, height}, g_SmoothScaleBlitType);
  return scaled;
}

CFrame* GetScaledFrame(CFrameInterface* source, int32_t width, int32_t height) {
  if (!source) return nullptr;
  auto* holder = static_cast<CScaledFrameHolder*>(g_ScaledFrameDescriptor->GetDynamicObject(source));
  if (holder && holder->GetFrame() && holder->Width() == width && holder->Height() == height)
    return holder->GetFrame();
  holder = new CScaledFrameHolder(source, width, height);
  g_ScaledFrameDescriptor->SetDynamicObject(source, holder);  // deletes the previous holder
  return holder->GetFrame();
}

void DropScaledFrame(CFrameInterface* source) {
  if (source && source->HasDynamicValue(g_ScaledFrameDescriptor)) source->RemoveDynamicValue(g_ScaledFrameDescriptor);
}

}  // namespace ql
