// The font collection g_FontLibrary ("FONT.TXT" property files in "Fonts") and
// its item references, which draw a font's glyph "A".
#pragma once

#include "object/ResourceCollection.h"
#include "text/Font.h"

namespace ql {

class CFrameInterface;

class CFontLibrary : public NamedObjectLibrary<CFont> {
 public:
  CFontLibrary() : NamedObjectLibrary<CFont>(kFontLibraryKind) {}

  CFont* GetFont(int index) { return GetItem(index); }
  ItemReferenceFactory GetItemReferenceFactory() override;
};

// Constructed at load; the first menu session sets its source ("Fonts", "Resources").
extern CFontLibrary g_FontLibrary;

// What the first menu session does for fonts: lists the TrueType files, then
// points the collection at "Resources" (scanned at its first use).
void SetUpFontResources();

// A font item of a collection, resolved when it is made (the rules of GetItem).
class CFontReference : public CObject {
  QL_CLASS(CFontReference, CObject)

 public:
  CFontReference() = default;
  CFontReference(CResourceCollection* collection, int index);

  int GetIndex() const { return m_Index; }
  // Null for index 0 while item 0 is named "none".
  CFont* GetFont() const { return m_Font; }
  // The font's glyph "A" at (x, y) with the font's blit type; nothing without a font.
  void Draw(CFrameInterface* target, int x, int y) const;

 private:
  int m_Index = 0;
  CFont* m_Font = nullptr;
};

// The factory the font collection hands to the registry.
CObject* MakeFontReference(CResourceCollection* collection, int index);

}  // namespace ql
