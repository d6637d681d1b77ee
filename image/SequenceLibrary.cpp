// The sequence collection and its item references.
#include "image/SequenceLibrary.h"

#include <cmath>

#include "blit/TransparentMaskBlitType.h"
#include "image/ImageLoadFilter.h"
#include "object/ReflectMacros.h"

namespace ql {

CSequenceLibrary g_SequenceLibrary;

CSequenceLibrary::CSequenceLibrary()
    : NamedObjectLibrary<CSequence>(kSequenceLibraryKind), m_Chain(new CImageLoadFilter) {}

// Items are removed here, while the object is still a CSequenceLibrary: once the base destructor
// runs, virtual calls no longer reach this class's overrides.
CSequenceLibrary::~CSequenceLibrary() {
  RemoveAllItems();
  delete m_Chain;
}

CObject* CSequenceLibrary::CreateItemFromFile(const char* folder, const char* name, CObject** out) {
  if (!m_ChainSet) {
    GetDefaultSequenceLoadFilters()->CopyTo(m_Chain);
    m_ChainSet = true;
  }
  auto* sequence = new CSequence;
  // Filled before Load runs, so code running during the load can already find the item through it.
  if (out) *out = sequence;
  sequence->SetOwnedByLibrary(true);
  // Load works on a local copy, so what it does to that chain does not carry over to the next
  // item.
  CImageLoadFilter chain;
  m_Chain->CopyTo(&chain);
  sequence->Load(folder, name, &chain);
  return sequence;
}

void CSequenceLibrary::GetItemPath(int index, CTextString* path) {
  CTextString sub, file;
  GetNameString(index).SplitPath(&sub, &file);
  *path = GetFolder();
  if (sub.IsNotEmpty()) {
    *path += "/";
    *path += sub;
  }
  *path += "/-";
  *path += file;
  *path += "/Properties.txt";
}

CSequence* CSequenceLibrary::FindSequence(const char* name) {
  const int index = FindNameText(name, -1);
  return index >= 0 ? GetSequence(index) : nullptr;
}

ItemReferenceFactory CSequenceLibrary::GetItemReferenceFactory() { return &MakeSequenceReference; }

QL_DEFINE_CLASS_WITH(CSequenceReference, 1.0f, ClassNotRegistered) {}

CSequenceReference::CSequenceReference(CResourceCollection* collection, int index) : m_Index(index) {
  if (!collection) return;
  CObject* object = collection->FetchObject(index);
  // An item of another class leaves m_Sequence null; Advance then holds the position at 0 and Draw
  // draws nothing.
  if (object && object->IsKindOf(CSequence::GetStaticClassInfo())) m_Sequence = static_cast<CSequence*>(object);
}

void CSequenceReference::Advance(float seconds) {
  const uint32_t n = m_Sequence ? m_Sequence->GetFrameCount() : 0;
  if (n == 0) {
    m_Position = 0.0f;
    return;
  }
  // fmod keeps the dividend's sign, so playing backwards needs n added: 8 frames, position 1, rate
  // 10 and -0.5 seconds give -4, which becomes 4.
  const double position =
      std::fmod(double(m_Position) + double(m_Sequence->GetFramesPerSecond()) * double(seconds), double(n));
  m_Position = std::isfinite(position) ? float(position < 0.0 ? position + double(n) : position) : 0.0f;
  // Narrowing to float can round a value just below n up to n, which would make Draw ask for a
  // frame past the last.
  if (m_Position >= float(n)) m_Position = 0.0f;
}

void CSequenceReference::Draw(CFrameInterface* target, int x, int y) const {
  if (!m_Sequence || !target) return;
  // The fraction is dropped: position 2.9 still draws frame 2.
  CFrame* frame = m_Sequence->GetFrame(uint32_t(m_Position));
  if (!frame) return;
  CBlitType* type = m_Sequence->GetBlitType();
  target->BlitFrameAt(frame, x, y, type ? *type : g_TransparentMaskBlitType);
}

CObject* MakeSequenceReference(CResourceCollection* collection, int index) {
  return new CSequenceReference(collection, index);
}

}  // namespace ql
