// The text-overlay classes, their collection and the justification names.
#include "text/FrameOverlayOptions.h"

#include "core/StaticNameList.h"
#include "object/ReflectMacros.h"
#include "text/FontLibrary.h"

namespace ql {

// Ties property names to the members of the two overlay classes and supplies the names offered for
// their enumerated values.
CFrameOverlayOptionsLibrary g_FrameOverlayOptionsLibrary;

CNamedList& GetJustificationNames() {
  // The record with a null name closes the list, so its 0 is not a second value for "Justify
  // Left".
  static const EnumNameRecord kRecords[] = {{0, "Justify Left", nullptr},
                                            {1, "Justify Center", nullptr},
                                            {2, "Justify Right", nullptr},
                                            {0, nullptr, nullptr}};
  // Built on the first call and kept from then on, so the returned reference stays valid and
  // callers need not care about load order between files.
  static CEnumNameTable table(kRecords);
  return table;
}

QL_DEFINE_CLASS(CFrameOverlayTextOverlay, 0.0f) {
  r.LocalizedString("Text String", &CFrameOverlayTextOverlay::m_Text, "* Some cool message to put in the slideshow!");
  r.Enum("Text Font", &CFrameOverlayTextOverlay::m_Font, &g_FontLibrary);
  // One property carries both coordinates, although its name speaks only of the left edge; the
  // alias is a second name for the same member.
  r.IntPair("Text Bounds Left", &CFrameOverlayTextOverlay::m_Position).Alias("Text HotSpot Coordinates");
  r.Unsigned("Text Bounds Width", &CFrameOverlayTextOverlay::m_Width, 350).Alias("Text Wrapping Width");
  r.Unsigned("Pixels Between Lines", &CFrameOverlayTextOverlay::m_LineGap, 2);
  // The default is given by name, so its spelling has to match the entry in kRecords.
  r.Enum("Justification", &CFrameOverlayTextOverlay::m_Justification, &GetJustificationNames(), "Justify Left");
}

QL_DEFINE_CLASS(CFrameOverlayOptions, 0.0f) {
  r.Enum("Text Font", &CFrameOverlayOptions::m_Font, &g_FontLibrary);
  r.ObjectArray("Text Overlays", &CFrameOverlayOptions::m_ListOfTextOverlays, "Array Item")
      .MemberName("m_ListOfTextOverlays");
}

}  // namespace ql
