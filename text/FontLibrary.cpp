// The font collection and its item references.
#include "text/FontLibrary.h"

#include "core/NamedList.h"
#include "image/Frame.h"

namespace ql {

// Sets up the font collection and resolves its items into references that can draw a sample glyph.
// SetUpFontResources lists the TrueType files before it gives the collection its source. A
// CFontReference looks its font up once, in its constructor, and keeps a plain pointer that it
// never deletes.
CFontLibrary g_FontLibrary;

ItemReferenceFactory CFontLibrary::GetItemReferenceFactory() { return &MakeFontReference; }

void SetUpFontResources() {
  ScanTrueTypeFontFiles();
  g_FontLibrary.SetSource("Fonts", "Resources", 0);
}

QL_DEFINE_CLASS_WITH(CFontReference, 1.0f, ClassNotRegistered) {}

CFontReference::CFontReference(CResourceCollection* collection, int index) : m_Index(index) {
  if (!collection) return;
  const char* first = collection->GetName(0);
  if (index == 0 && first && CompareNameText(first, "none") == 0) return;
  CObject* object = collection->FetchObject(index);
  // An object of another class leaves m_Font null, which Draw takes as nothing to draw.
  if (object && object->IsKindOf(CFont::GetStaticClassInfo())) m_Font = static_cast<CFont*>(object);
}

void CFontReference::Draw(CFrameInterface* target, int x, int y) const {
  if (!m_Font) return;
  m_Font->DrawGlyph(target, m_Font->GetGlyphIfPrintable('A'), x, y);
}

CObject* MakeFontReference(CResourceCollection* collection, int index) {
  return new CFontReference(collection, index);
}

}  // namespace ql
