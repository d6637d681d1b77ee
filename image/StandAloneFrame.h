// CStandAloneFrame, the frame library's image resource: a frame with the
// options its image is loaded with (run lengths, dithering, hot-spot centring,
// blending with black) and the blit type it is drawn with; LoadFrameResource
// makes one from an optional property file and the frame files.
#pragma once

#include <cstdint>

#include "image/Frame.h"

namespace ql {

class CBlitType;
class CClassInfo;
class CImageLoadFilter;

// Bits of the load flags.
enum EStandAloneFrameFlags : uint32_t {
  StandAloneLossLess = 1,
  StandAloneRunLengthEncode = 2,
  StandAloneCropColor0 = 4,
  StandAloneDoDither = 8,
  StandAloneRleAllCopy = 16,
  StandAloneCenterHotSpot = 32,
  StandAloneLoadBlackBiased = 64,
};

class CStandAloneFrame : public CFrame {
  QL_CLASS(CStandAloneFrame, CFrame)

 public:
  CStandAloneFrame() = default;
  ~CStandAloneFrame() override = default;

  // The chain the options ask for, handed to CFrame::Load.
  bool Load(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache,
            uint32_t openFlags) override;
  void AfterLoad(CPointerResolver* resolver) override;

  // The registry's blit type at the object's index; null for an index it does not hold.
  CBlitType* GetBlitType() const;
  int32_t GetBlitTypeIndex() const { return m_BlitTypeIndex; }
  uint32_t GetLoadFlags() const { return m_LoadFlags; }
  uint32_t GetQuality() const { return m_Quality; }
  bool HasFlag(uint32_t bit) const { return (m_LoadFlags & bit) != 0; }

  void SetLoadBlackBiased(bool on);
  void SetBlitTypeIndex(int32_t index);
  void SetQuality(uint32_t quality) { m_Quality = quality; }

  // The chain Load composes from the caller's chain (or the default frame
  // chain) and the options; the caller deletes it.
  CImageLoadFilter* ComposeLoadFilters(const CImageLoadFilter* chain) const;

 public:  // reflected members
  uint32_t m_LoadFlags = 0;
  uint32_t m_Quality = 0;
  int32_t m_BlitTypeIndex = 0;
};

// folder/name.txt read as the object when it exists (its class must be a frame
// class: anything else is a fatal data error naming the file), else a new
// object of objectClass (CFrame when null) at its defaults; then its Load. Null,
// the object deleted, when the image does not load.
CFrame* LoadFrameResource(const char* folder, const char* name, CImageLoadFilter* chain, bool underCache,
                          uint32_t openFlags, CClassInfo* objectClass);

}  // namespace ql
