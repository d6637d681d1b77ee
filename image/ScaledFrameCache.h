// Scaled copies of frames: MakeScaledFrame resamples a frame to a size with the
// smooth scaler; GetScaledFrame keeps one such copy per source frame, in a
// CScaledFrameHolder stored as the source's "Scaled Frame" value.
#pragma once

#include <cstdint>

#include "image/Frame.h"

namespace ql {

class CObjectPropertyDescriptor;

// Owns one scaled copy (or none).
class CScaledFrameHolder : public CObject {
  QL_CLASS(CScaledFrameHolder, CObject)

 public:
  CScaledFrameHolder() = default;
  // frame := MakeScaledFrame (source, width, height) when a source is given.
  CScaledFrameHolder(CFrameInterface* source, int32_t width, int32_t height);
  ~CScaledFrameHolder() override;

  CFrame* GetFrame() const { return m_Frame; }
  int32_t Width() const { return m_Frame ? m_Frame->Width() : 0; }
  int32_t Height() const { return m_Frame ? m_Frame->Height() : 0; }

 private:
  CFrame* m_Frame = nullptr;
};

// A new frame, owned by the caller: the whole source drawn at the frame depth
// with "Normal", then resampled to width x height; hot spot (0, 0). Null for
// a null source.
CFrame* MakeScaledFrame(CFrameInterface* source, int32_t width, int32_t height);

// The source's cached copy when it is exactly width x height, else a new copy
// that replaces (and deletes) the cached one. Owned by the source: valid until
// the source is destroyed or asked for another size. Null for a null source.
CFrame* GetScaledFrame(CFrameInterface* source, int32_t width, int32_t height);

// Deletes the source's cached copy. Code that changes a frame's pixels in place
// (a reload) calls it so that the next GetScaledFrame resamples the new pixels.
void DropScaledFrame(CFrameInterface* source);

// The dynamic property "Scaled Frame" attached to every frame class.
CObjectPropertyDescriptor* GetScaledFrameDescriptor();

}  // namespace ql
