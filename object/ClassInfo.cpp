// Class-info records: building a class's table from its parent's, the version
// adjustment, property lookup by name, extra properties and descriptor lists.
#include "object/ClassInfo.h"

#include <cstring>

#include "object/ClassRegistry.h"
#include "object/Object.h"
#include "object/PropertyDescriptor.h"
#include "core/SmallBlockAllocator.h"

namespace ql {

// ------------------------------------------------------------ descriptor lists

CPropertyDescriptorList::CPropertyDescriptorList(bool ownsEntries) : m_OwnsEntries(ownsEntries) {}

// Only an owning list deletes descriptors. The class records build theirs as non-owning, so one
// descriptor can appear in the lists of many classes. The size given to PoolFree must match the
// current capacity of the block.
CPropertyDescriptorList::~CPropertyDescriptorList() {
  if (m_OwnsEntries)
    for (uint32_t i = m_Count; i-- > 0;) delete m_Entries[i].descriptor;
  if (m_Entries) PoolFree(m_Entries, sizeof(Entry) * m_Capacity);
}

// A non-owning list also enters the descriptor in the global list, which owns it from then on. The
// IndexOf test keeps it there once, however many classes share it, as a second entry would be
// deleted twice. The global list is itself owning, so the nested Add goes no deeper.
void CPropertyDescriptorList::Add(CPropertyDescriptor* descriptor, intptr_t data) {
  if (m_Count + 1 > m_Capacity)
    m_Entries = static_cast<Entry*>(GrowPoolEntries(m_Entries, m_Count, &m_Capacity, sizeof(Entry)));
  m_Entries[m_Count++] = Entry{descriptor, data};
  if (!m_OwnsEntries) {
    CPropertyDescriptorList& global = GetGlobalPropertyDescriptorList();
    if (global.IndexOf(descriptor) < 0) global.Add(descriptor, data);
  }
}

// Names are tried across the whole list before any alias, so an item's real name wins over the
// same text used as an earlier item's alias. Empty aliases are skipped so that an empty name
// cannot match them.
CPropertyDescriptor* CPropertyDescriptorList::Find(const CTextString& name) {
  const int index = FindNameText(name.GetText(), -1);
  if (index >= 0) return m_Entries[index].descriptor;
  for (uint32_t i = 0; i < m_Count; ++i) {
    const CTextString& alias = m_Entries[i].descriptor->GetAlias();
    if (alias.IsNotEmpty() && alias.CompareNoCase(name) == 0) return m_Entries[i].descriptor;
  }
  return nullptr;
}

// Identity decides here, not the name: two descriptors with equal names are different entries.
int CPropertyDescriptorList::IndexOf(const CPropertyDescriptor* descriptor) const {
  for (uint32_t i = 0; i < m_Count; ++i)
    if (m_Entries[i].descriptor == descriptor) return int(i);
  return -1;
}

const char* CPropertyDescriptorList::GetName(int index) {
  if (index < 0 || uint32_t(index) >= m_Count) return nullptr;
  return m_Entries[index].descriptor->GetName().GetText();
}

CTextString CPropertyDescriptorList::GetNameString(int index) {
  if (index < 0 || uint32_t(index) >= m_Count) return CTextString();
  return m_Entries[index].descriptor->GetName();
}

// Creation on first call lets static constructors use the list whatever order they run in. Being
// held by a plain pointer, it is not destroyed at exit, so late users still find it.
CPropertyDescriptorList& GetGlobalPropertyDescriptorList() {
  static CPropertyDescriptorList* list = new CPropertyDescriptorList(true);
  return *list;
}

// ------------------------------------------------------------ class-info records

namespace {
// Shared by every class: the index after the property a lookup last matched,
// so that files listing properties in table order match in one comparison.
uint32_t g_PropertyLookupCursor = 0;
}  // namespace

void* CClassInfo::operator new(size_t size) { return PoolAlloc(size); }
// The pool needs the block size back, so the sized form of delete is used.
void CClassInfo::operator delete(void* block, size_t size) { PoolFree(block, size); }

// The parent must be completely built, since its properties are cloned and its version is used
// here. A null parent means CObject's record unless noParent is set, which makes a root.
CClassInfo::CClassInfo(CClassInfo** recordOut, const char* name, float declaredVersion, CClassInfo* parent,
                       uint32_t instanceSize, bool isAbstract, CreateFunction create, CreateArrayFunction createArray,
                       DestroyArrayFunction destroyArray, RegisterFunction registerProperties, bool noParent)
    : m_Name(name),
      m_Version(declaredVersion),
      m_Parent(noParent ? nullptr : (parent ? parent : CObject::GetStaticClassInfo())),
      m_Abstract(isAbstract ? 1 : 0),
      m_InstanceSize(instanceSize),
      m_Create(create),
      m_CreateArray(createArray),
      m_DestroyArray(destroyArray) {
  m_ExtraProperties = new CPropertyDescriptorList(false);
  // Extra properties are shared by pointer, unlike the ordinary ones cloned below. Copying the
  // parent's list here covers those attached before this class existed, and AttachExtraProperty
  // brings later ones down through m_Derived.
  if (m_Parent) {
    m_Parent->m_Derived.Add(this);
    CPropertyDescriptorList* inherited = m_Parent->m_ExtraProperties;
    for (uint32_t i = 0; i < inherited->GetEntryCount(); ++i)
      AttachExtraProperty(inherited->GetDescriptor(i), inherited->GetData(i));
  }
  // The record is published before registerProperties runs, so code called from there can already
  // reach it through recordOut.
  if (recordOut) *recordOut = this;
  try {
    // The clones come first and in the parent's order, so an inherited property has the same index
    // in parent and child. m_InheritedCount marks where the class's own properties begin.
    if (m_Parent) {
      m_Properties.reserve(m_Parent->m_Properties.size());
      for (CPropertyDescriptor* descriptor : m_Parent->m_Properties) m_Properties.push_back(descriptor->Clone());
      m_InheritedCount = uint32_t(m_Properties.size());
    }
    if (registerProperties) registerProperties(this);
    // This has to follow registration, because it counts the properties the class added.
    AdjustVersion();
  } catch (...) {
    // The partly built record is taken back out of the tree and destroyed.
    if (recordOut && *recordOut == this) *recordOut = nullptr;
    // The destructor does not run for an object whose constructor throws, so its work is done by
    // hand here. Without the removal the parent would keep a pointer to freed memory.
    if (m_Parent) {
      CPtrArray& siblings = m_Parent->m_Derived;
      for (uint32_t i = 0; i < siblings.GetCount(); ++i)
        if (siblings.GetAt(i) == this) siblings.RemoveAt(i);
    }
    for (CPropertyDescriptor* descriptor : m_Properties) delete descriptor;
    m_Properties.clear();
    // The list does not own its entries, so the descriptors shared with other classes survive.
    delete m_ExtraProperties;
    m_ExtraProperties = nullptr;
    throw;
  }
}

CClassInfo::~CClassInfo() {
  // A record destroyed before exit (a test's own registry) leaves its parent's tree.
  if (m_Parent) {
    // Derived records must be destroyed before their parent, because this step reaches through
    // m_Parent.
    CPtrArray& siblings = m_Parent->m_Derived;
    for (uint32_t i = 0; i < siblings.GetCount(); ++i)
      if (siblings.GetAt(i) == this) siblings.RemoveAt(i);
  }
  for (CPropertyDescriptor* descriptor : m_Properties) delete descriptor;
  delete m_ExtraProperties;
}

// The version becomes the declared one plus 7 for each own property plus 3 times the parent's
// adjusted version. Declared 1 with 2 own properties under a parent at 10 gives 15 + 30 = 45. A
// change in a class therefore carries into the classes built below it. Call this once per record,
// as a second call would add everything again.
void CClassInfo::AdjustVersion() {
  const uint32_t own = uint32_t(m_Properties.size()) - m_InheritedCount;
  const float sum = float(m_Version + 7.0f * float(own));
  // The sum with the parent's share is rounded to float once, at the end, so changing the types
  // used here may alter the last bits of the version.
  if (m_Parent)
    m_Version = float(3.0L * static_cast<long double>(m_Parent->m_Version) + static_cast<long double>(sum));
  else
    m_Version = sum;
}

// The record takes ownership and deletes the descriptor with itself. The return value is the new
// count, one more than the property's index: the first property of a root class returns 1.
uint32_t CClassInfo::AddProperty(CPropertyDescriptor* descriptor) {
  m_Properties.push_back(descriptor);
  return uint32_t(m_Properties.size());
}

// Until the class has registered a property of its own, this is the last inherited clone.
CPropertyDescriptor* CClassInfo::GetLastProperty() const {
  return m_Properties.empty() ? nullptr : m_Properties.back();
}

// The constructor and AttachExtraProperty use the member directly and so do not set off the
// startup registration that this accessor completes first.
CPropertyDescriptorList* CClassInfo::GetExtraProperties() {
  CompleteStartupRegistration();
  return m_ExtraProperties;
}

uint32_t CClassInfo::GetDepth() const {
  uint32_t depth = 0;
  for (const CClassInfo* info = m_Parent; info; info = info->m_Parent) ++depth;
  return depth;
}

// A class counts as derived from itself, and a null class places no restriction.
bool CClassInfo::IsDerivedFrom(const CClassInfo* other) const {
  if (!other) return true;
  for (const CClassInfo* info = this; info; info = info->m_Parent)
    if (info == other) return true;
  return false;
}

// Although const, a lookup moves the shared cursor. A match at index 4 leaves it at 5, so the next
// call tries index 5 first and falls back to a full scan by name, then by alias.
CPropertyDescriptor* CClassInfo::FindPropertyByName(const CTextString& name, int* indexOut) const {
  const uint32_t count = uint32_t(m_Properties.size());
  if (count) {
    // The cursor may come from a longer table of another class, or stand just past this table's
    // last entry, so it is brought into range before use.
    if (g_PropertyLookupCursor >= count) g_PropertyLookupCursor = 0;
    CPropertyDescriptor* atCursor = m_Properties[g_PropertyLookupCursor];
    if (atCursor->GetName().CompareNoCase(name) == 0) {
      if (indexOut) *indexOut = int(g_PropertyLookupCursor);
      ++g_PropertyLookupCursor;
      return atCursor;
    }
    for (uint32_t i = 0; i < count; ++i) {
      if (m_Properties[i]->GetName().CompareNoCase(name) == 0) {
        g_PropertyLookupCursor = i + 1;
        if (indexOut) *indexOut = int(i);
        return m_Properties[i];
      }
    }
    // An alias match leaves the cursor where it was.
    for (uint32_t i = 0; i < count; ++i) {
      const CTextString& alias = m_Properties[i]->GetAlias();
      if (alias.IsNotEmpty() && alias.CompareNoCase(name) == 0) {
        if (indexOut) *indexOut = int(i);
        return m_Properties[i];
      }
    }
  }
  if (indexOut) *indexOut = -1;
  return nullptr;
}

// The first descriptor that accepts the name wins, and inherited properties stand first in the
// table.
CPropertyDescriptor* CClassInfo::FindPropertyAcceptingName(const CTextString& name) const {
  for (CPropertyDescriptor* descriptor : m_Properties)
    if (descriptor->AcceptsItemName(name)) return descriptor;
  return nullptr;
}

// The same descriptor and data go to this class and, by recursion, to every class now below it.
void CClassInfo::AttachExtraProperty(CPropertyDescriptor* descriptor, intptr_t data) {
  descriptor->SetExtraFlag(true);
  m_ExtraProperties->Add(descriptor, data);
  for (uint32_t i = 0; i < m_Derived.GetCount(); ++i)
    static_cast<CClassInfo*>(m_Derived.GetAt(i))->AttachExtraProperty(descriptor, data);
}

// Only the presence of a create function decides the outcome, as m_Abstract is not consulted.
// Callers must be ready for null.
CObject* CClassInfo::CreateInstance() { return m_Create ? m_Create() : nullptr; }

CObject* CClassInfo::CreateArray(uint32_t count) { return m_CreateArray ? m_CreateArray(count) : nullptr; }

// Pass the array to the record that created it, since the destroy function belongs to that class.
void CClassInfo::DestroyArray(CObject* array) {
  if (array && m_DestroyArray) m_DestroyArray(array);
}

// Negative indexes are turned away before the cast, which would make them huge positive ones.
const char* CClassInfo::GetName(int index) {
  CPropertyDescriptor* descriptor = index >= 0 ? GetProperty(uint32_t(index)) : nullptr;
  return descriptor ? descriptor->GetName().GetText() : nullptr;
}

CTextString CClassInfo::GetNameString(int index) {
  CPropertyDescriptor* descriptor = index >= 0 ? GetProperty(uint32_t(index)) : nullptr;
  return descriptor ? descriptor->GetName() : CTextString();
}

// Null help text keeps what the descriptor has. With a null class nothing is attached, so the
// global list does not take ownership and the descriptor remains the caller's.
CPropertyDescriptor* AttachPropertyToClassTree(CPropertyDescriptor* descriptor, CClassInfo* info, intptr_t data,
                                               const char* helpText) {
  if (helpText) descriptor->SetHelpText(helpText);
  if (info) info->AttachExtraProperty(descriptor, data);
  return descriptor;
}

}  // namespace ql
