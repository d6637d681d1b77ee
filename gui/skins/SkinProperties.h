// Skin properties that name frames and fonts: stored as the item's index in the
// frame or font collection, index 0 meaning "not set" and written as an empty
// value. The data reserves "!None" and "!Unused", which sort first.
#pragma once

#include <cstdint>

#include "object/ScalarProperties.h"

namespace ql {

class CFont;
class CFrameInterface;
class CNamedList;

class CSkinItemPropertyDescriptor : public CEnumPropertyDescriptor {
 public:
  CSkinItemPropertyDescriptor(const char* name, CMemberLocation member, CNamedList* list)
      : CEnumPropertyDescriptor(name, member, list, 1, nullptr, nullptr) {}
  CPropertyDescriptor* Clone() const override { return new CSkinItemPropertyDescriptor(*this); }
  void GetText(const void* object, CTextString* text) const override;
};

// Editors only: frames that the wrapping tile blit can take (plain, power-of-two sides).
class CTileableFrameFilter : public CEnumValueFilter {
 public:
  using CEnumValueFilter::CEnumValueFilter;
  bool IsAcceptable(int index) override;
};

CNamedList* GetSkinFrameList();
CNamedList* GetSkinFontList();
// Null for 0 (not set) and when the item does not load.
CFrameInterface* GetSkinFrame(int32_t index);
CFont* GetSkinFont(int32_t index);
// The same, but 0 gives the collection's first frame.
CFrameInterface* GetSkinFrameOrFirst(int32_t index);

// Skin offsets are held within this many pixels either way.
inline constexpr int32_t kMaxSkinOffset = 32767;

}  // namespace ql
