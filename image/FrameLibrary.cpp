// The frame collection and its item references.
#include "image/FrameLibrary.h"

#include "blit/TransparentMaskBlitType.h"
#include "image/FrameFile.h"
#include "image/ImageLoadFilter.h"
#include "image/StandAloneFrame.h"
#include "object/ReflectMacros.h"

namespace ql {

// Loads frames by name for a resource collection and wraps them in references that can draw
// themselves. Each load runs through a copy of the filter chain the collection owns, which takes
// the default frame filters at the first load unless SetLoadFilters was called before. A reference
// fetches its object once, when constructed, and keeps a plain pointer to it.
CFrameLibrary g_FrameLibrary;

CFrameLibrary::CFrameLibrary() : NamedObjectLibrary<CFrame>(kFrameLibraryKind), m_Chain(new CImageLoadFilter) {}

CFrameLibrary::~CFrameLibrary() {
  // The items go while the object is still a complete CFrameLibrary; in the base destructor,
  // virtual calls no longer reach its overrides.
  RemoveAllItems();
  delete m_Chain;
}

const char* CFrameLibrary::GetFallbackExtension() { return GetFrameFileExtension(); }

// A null chain adds nothing but still sets the flag, which keeps the defaults out. Filters whose
// id is already in m_Chain are not replaced.
void CFrameLibrary::SetLoadFilters(const CImageLoadFilter* chain) {
  if (chain) chain->CopyTo(m_Chain);
  m_ChainSet = true;
}

CObject* CFrameLibrary::CreateItemFromFile(const char* folder, const char* name, CObject** out) {
  if (!m_ChainSet) {
    GetDefaultFrameLoadFilters()->CopyTo(m_Chain);
    m_ChainSet = true;
  }
  // The loader gets a chain of its own, so changes it makes there do not reach m_Chain; the nodes
  // are freed with this local head.
  CImageLoadFilter chain;
  m_Chain->CopyTo(&chain);
  CFrame* frame = LoadFrameResource(folder, name, &chain, true, 0, CStandAloneFrame::GetStaticClassInfo());
  if (out) *out = frame;
  return frame;
}

void CFrameLibrary::GetItemDataPath(int index, CTextString* path) {
  CTextString folder, name;
  GetItemFileParts(index, &folder, &name);
  *path = GetFrameSourcePath(folder.GetText(), name.GetText());
}

CFrame* CFrameLibrary::FindFrame(const char* name) {
  const int index = FindNameText(name, -1);
  return index >= 0 ? GetFrame(index) : nullptr;
}

ItemReferenceFactory CFrameLibrary::GetItemReferenceFactory() { return &MakeFrameReference; }

QL_DEFINE_CLASS_WITH(CFrameReference, 1.0f, ClassNotRegistered) {}

CFrameReference::CFrameReference(CResourceCollection* collection, int index) : m_Index(index) {
  if (!collection) return;
  CObject* object = collection->FetchObject(index);
  // An object of another class leaves m_Frame null, and Draw then does nothing.
  if (object && object->IsKindOf(CFrame::GetStaticClassInfo())) m_Frame = static_cast<CFrame*>(object);
}

CBlitType* CFrameReference::GetBlitType() const {
  if (m_Frame && m_Frame->IsKindOf(CStandAloneFrame::GetStaticClassInfo()))
    if (CBlitType* type = static_cast<CStandAloneFrame*>(m_Frame)->GetBlitType()) return type;
  return &g_TransparentMaskBlitType;
}

void CFrameReference::Draw(CFrameInterface* target, int x, int y) const {
  // GetBlitType falls back to the address of a global, so this dereference never meets null.
  if (m_Frame && target) target->BlitFrameAt(m_Frame, x, y, *GetBlitType());
}

CObject* MakeFrameReference(CResourceCollection* collection, int index) {
  return new CFrameReference(collection, index);
}

}  // namespace ql
