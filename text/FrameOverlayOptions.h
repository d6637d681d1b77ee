// Text overlays: property data describing text drawn over an image (font,
// string, position, wrapping width, line gap, justification), the sets of them
// kept by g_FrameOverlayOptionsLibrary ("FOO" files), and the justification names.
#pragma once

#include <cstdint>

#include "object/ObjectProperties.h"
#include "object/ReflectMacros.h"
#include "object/ResourceCollection.h"
#include "object/ScalarProperties.h"

namespace ql {

class CNamedList;

// "Justify Left", "Justify Center", "Justify Right" (values 0, 1, 2).
CNamedList& GetJustificationNames();

class CFrameOverlayTextOverlay : public CObject {
  QL_CLASS(CFrameOverlayTextOverlay, CObject)

 public:
  int32_t m_Font = 0;  // index into g_FontLibrary
  int32_t m_Position[2] = {0, 0};
  uint32_t m_Width = 0;
  uint32_t m_LineGap = 0;
  int32_t m_Justification = 0;
  CLocalizedText m_Text;
};

class CFrameOverlayOptions : public CObject {
  QL_CLASS(CFrameOverlayOptions, CObject)

 public:
  int32_t m_Font = 0;
  TObjectArray<CFrameOverlayTextOverlay> m_ListOfTextOverlays;
};

class CFrameOverlayOptionsLibrary : public NamedObjectLibrary<CFrameOverlayOptions> {
 public:
  CFrameOverlayOptionsLibrary() : NamedObjectLibrary<CFrameOverlayOptions>(kFrameOverlayOptionsLibraryKind) {}
  CFrameOverlayOptions* GetOptions(int index) { return GetItem(index); }
};

// Constructed at load; no source is set for it.
extern CFrameOverlayOptionsLibrary g_FrameOverlayOptionsLibrary;

}  // namespace ql
