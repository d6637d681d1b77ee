// Frame and font properties of skins (see the header).
#include "gui/skins/SkinProperties.h"

#include <cstring>

#include "image/Frame.h"
#include "image/FrameLibrary.h"
#include "text/FontLibrary.h"

namespace ql {

// Moves between a skin property's stored item index and the library it points into. Index 0
// becomes empty text here, and GetSkinFrame and GetSkinFont turn 0 and negatives into null, while
// GetSkinFrameOrFirst falls back to item 0.
void CSkinItemPropertyDescriptor::GetText(const void* object, CTextString* text) const {
  int32_t index;
  std::memcpy(&index, static_cast<const uint8_t*>(object) + GetOffset(), sizeof index);
  if (index == 0) {
    text->Empty();
    return;
  }
  CEnumPropertyDescriptor::GetText(object, text);
}

bool CTileableFrameFilter::IsAcceptable(int index) {
  CFrame* frame = g_FrameLibrary.GetFrame(index);
  if (!frame || (frame->Flags() & 6) != 0) return false;
  const int w = frame->Width(), h = frame->Height();
  // A power of two has one bit set, so w & (w - 1) is 0 for 64 but 32 for 48.
  return w > 0 && h > 0 && (w & (w - 1)) == 0 && (h & (h - 1)) == 0;
}

CNamedList* GetSkinFrameList() { return &g_FrameLibrary; }
CNamedList* GetSkinFontList() { return &g_FontLibrary; }

CFrameInterface* GetSkinFrame(int32_t index) { return index > 0 ? g_FrameLibrary.GetFrame(index) : nullptr; }
CFrameInterface* GetSkinFrameOrFirst(int32_t index) { return g_FrameLibrary.GetFrame(index > 0 ? index : 0); }
CFont* GetSkinFont(int32_t index) { return index > 0 ? g_FontLibrary.GetFont(index) : nullptr; }

}  // namespace ql
